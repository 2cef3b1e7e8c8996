/*
 * Edits the detector geometry in Setup and the geometrical-straggling switch in Calc. Each size
 * edit and shape choice writes Setup->DetectorGeometry, and then Changed redisplays through
 * SetValues and posts the ncValue setup notice. The switch instead marks the document edited
 * through DataSaved, and the detector-position choice only sets Setup->ForcedGeometry and
 * redisplays. SetValues derives every label, visibility and radio state from the model, so it can
 * be called at any time. TakeSnapshot, RestoreSnapshot and CheckValues serve the dialog base's
 * Cancel and OK handling.
 */
#include "desktop/dialogs/geometryform.h"

#include "desktop/dialogs/checkbutton.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TGeometryForm* GeometryForm = nullptr;

namespace {
// Fills box with one radio button per item in a horizontal row. It returns a button group owned by
// owner whose ids follow the list order from 0, which is the numbering that BeamShape,
// ApertureShape and ChooseDetectorPosition use.
QButtonGroup* GroupOfRadios(QObject* owner, QGroupBox* box, std::initializer_list<const char*> items)
{
    auto* group = new QButtonGroup(owner);
    auto* l = new QHBoxLayout(box);
    int id = 0;
    for (const char* item : items) {
        auto* r = new QRadioButton(item, box);
        group->addButton(r, id++);
        l->addWidget(r);
    }
    return group;
}

} // namespace

TGeometryForm::TGeometryForm(QWidget* parent) : TSetupDialogBase(parent, "Detector Geometry", "GeometryForm")
{
    setObjectName("GeometryForm");
    if (!GeometryForm)
        GeometryForm = this;
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(new QLabel("The information in this form is only necessary\n"
                                 "if geometrical straggling due to finite beam\n"
                                 "size and detector aperture shall be calculated.",
                                 Body()));
    GeometricalStragglingCheck = new QCheckBox("Calculate geometrical straggling", Body());
    layout->addWidget(GeometricalStragglingCheck);

    auto* beamBox = new QGroupBox("Shape of incident beam", Body());
    BeamShapeGroup = GroupOfRadios(this, beamBox, {"Circular", "Rectangular"});
    layout->addWidget(beamBox);
    auto* grid = new QGridLayout;
    // The lambda captures grid by reference, so after grid is replaced below, the aperture and
    // distance fields go into the second grid. Each label is made without text; SetValues sets the
    // text of the labels whose wording depends on a shape.
    auto field = [&](int row, QLabel** label, const char* name) {
        *label = new QLabel(Body());
        auto* e = new TNumEdit(Body());
        e->setObjectName(name);
        grid->addWidget(*label, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    BeamWidthEdit = field(0, &BeamWidthLabel, "BeamWidthEdit");
    BeamWidthLabel->setToolTip(
        "Width D of the incident beam in mm.\r\nNote that the beam spot size on the sample is D/cos(Alpha).");
    BeamHeightEdit = field(1, &BeamHeightLabel, "BeamHeightEdit");
    layout->addLayout(grid);

    ApertureShapeBox = new QGroupBox("Shape of detector aperture", Body());
    ApertureShapeBox->setToolTip("Shape of the detector aperture.\r\nUse rectangular also for long narrow slits.");
    ApertureShapeGroup = GroupOfRadios(this, ApertureShapeBox, {"Circular", "Rectangular"});
    layout->addWidget(ApertureShapeBox);
    grid = new QGridLayout;
    ApertureWidthEdit = field(0, &ApertureWidthLabel, "ApertureWidthEdit");
    ApertureHeightEdit = field(1, &ApertureHeightLabel, "ApertureHeightEdit");
    QLabel* distanceLabel = nullptr;
    // The distance label's text never changes, so it is set once here and no member keeps the
    // label.
    DistanceEdit = field(2, &distanceLabel, "DistanceEdit");
    distanceLabel->setText("Distance sample -\ndetector aperture (mm)");
    layout->addLayout(grid);

    DetectorPositionBox = new QGroupBox("Detector position", Body());
    DetectorPositionGroup = GroupOfRadios(this, DetectorPositionBox, {"IBM", "Cornell", "General"});
    layout->addWidget(DetectorPositionBox);
    AddButtons(layout);

    connect(GeometricalStragglingCheck, &QCheckBox::clicked, this, [this](bool on) {
        Calc->GeometricalStraggling = on;
        // The switch lives in Calc, not in Setup, and this handler posts no setup notice; it marks
        // the document edited itself.
        DataSaved.ModelEdited();
        SetValues();
    });
    connect(BeamShapeGroup, &QButtonGroup::idClicked, this, &TGeometryForm::ChooseBeamShape);
    connect(ApertureShapeGroup, &QButtonGroup::idClicked, this, &TGeometryForm::ChooseApertureShape);
    connect(DetectorPositionGroup, &QButtonGroup::idClicked, this, &TGeometryForm::ChooseDetectorPosition);
    connect(BeamWidthEdit, &TNumEdit::Exit, this, [this] {
        TDetectorGeometry& g = Setup->DetectorGeometry;
        g.BeamWidth = BeamWidthEdit->GetNumber();
        // A circular beam (shape 0) has one diameter, so the height is kept equal to the width.
        if (g.BeamShape == 0)
            g.BeamHeight = g.BeamWidth;
        Changed();
    });
    connect(BeamHeightEdit, &TNumEdit::Exit, this, [this] {
        TDetectorGeometry& g = Setup->DetectorGeometry;
        g.BeamHeight = BeamHeightEdit->GetNumber();
        Changed();
    });
    connect(ApertureWidthEdit, &TNumEdit::Exit, this, [this] {
        TDetectorGeometry& g = Setup->DetectorGeometry;
        g.ApertureWidth = ApertureWidthEdit->GetNumber();
        // The same rule applies to a circular aperture.
        if (g.ApertureShape == 0)
            g.ApertureHeight = g.ApertureWidth;
        Changed();
    });
    connect(ApertureHeightEdit, &TNumEdit::Exit, this, [this] {
        TDetectorGeometry& g = Setup->DetectorGeometry;
        g.ApertureHeight = ApertureHeightEdit->GetNumber();
        Changed();
    });
    connect(DistanceEdit, &TNumEdit::Exit, this, [this] {
        TDetectorGeometry& g = Setup->DetectorGeometry;
        g.Distance = DistanceEdit->GetNumber();
        Changed();
    });
}

TGeometryForm::~TGeometryForm()
{
    if (GeometryForm == this)
        GeometryForm = nullptr;
}

void TGeometryForm::Changed()
{
    SetValues();
    Umessages::SendMessageSetupChange(ncValue);
}

void TGeometryForm::ChooseBeamShape(int Item)
{
    TDetectorGeometry& g = Setup->DetectorGeometry;
    // Switching to circular copies the width into the height. Switching to rectangular keeps the
    // height as it was, so after a circular 2 mm beam the rectangle starts at 2 mm by 2 mm.
    g.BeamShape = Item;
    if (Item == 0)
        g.BeamHeight = g.BeamWidth;
    Changed();
}

void TGeometryForm::ChooseApertureShape(int Item)
{
    TDetectorGeometry& g = Setup->DetectorGeometry;
    g.ApertureShape = Item;
    if (Item == 0)
        g.ApertureHeight = g.ApertureWidth;
    Changed();
}

void TGeometryForm::ChooseDetectorPosition(int Item)
{
    switch (Item) {
    case 0: {
        // The IBM arrangement the angles fit; the last fitting one wins.
        int forced = Setup->ForcedGeometry;
        if (Setup->IsIBM1Geometry())
            forced = kGeometryIBM1;
        if (Setup->IsIBM2Geometry())
            forced = kGeometryIBM2;
        if (Setup->IsIBM3Geometry())
            forced = kGeometryIBM3;
        if (Setup->IsIBM4Geometry())
            forced = kGeometryIBM4;
        // When no IBM test passes, ForcedGeometry keeps its old value, so a previously forced
        // Cornell stays Cornell.
        Setup->ForcedGeometry = forced;
        break;
    }
    case 1: Setup->ForcedGeometry = kGeometryCornell; break;
    case 2: Setup->ForcedGeometry = kGeometryGeneral; break;
    default: break;
    }
    // Only the display is refreshed here; no setup notice is posted for this choice.
    SetValues();
}

void TGeometryForm::SetValues()
{
    const TDetectorGeometry& g = Setup->DetectorGeometry;
    GeometricalStragglingCheck->setChecked(Calc->GeometricalStraggling);
    CheckButton(BeamShapeGroup, g.BeamShape);
    CheckButton(ApertureShapeGroup, g.ApertureShape);
    BeamWidthEdit->SetNumber(2, g.BeamWidth);
    BeamHeightEdit->SetNumber(2, g.BeamHeight);
    ApertureWidthEdit->SetNumber(2, g.ApertureWidth);
    ApertureHeightEdit->SetNumber(2, g.ApertureHeight);
    DistanceEdit->SetNumber(2, g.Distance);

    const bool circularBeam = g.BeamShape == 0;
    // A circular shape shows one diameter field; the height row is hidden, and its label text is
    // fixed.
    BeamWidthLabel->setText(circularBeam ? "Diameter of incident beam (mm)" : "Width of incident beam (mm)");
    BeamHeightLabel->setText("Height of incident beam (mm)");
    BeamHeightLabel->setVisible(!circularBeam);
    BeamHeightEdit->setVisible(!circularBeam);
    const bool circularAperture = g.ApertureShape == 0;
    ApertureWidthLabel->setText(circularAperture ? "Diameter of detector aperture (mm)"
                                                 : "Width of detector aperture (mm)");
    ApertureHeightLabel->setText("Height of detector aperture (mm)");
    ApertureHeightLabel->setVisible(!circularAperture);
    ApertureHeightEdit->setVisible(!circularAperture);

    const bool ambiguous = Setup->IsAmbiguousGeometry();
    // The position can be picked only when the angles fit more than one arrangement; otherwise the
    // radio shows the geometry that the angles give.
    DetectorPositionBox->setEnabled(ambiguous);
    const int geometry = ambiguous ? Setup->ForcedGeometry : Setup->Geometry();
    // Cornell maps to item 1, General to item 2, and every other value, such as an IBM
    // arrangement, to item 0.
    CheckButton(DetectorPositionGroup, geometry == kGeometryCornell ? 1 : geometry == kGeometryGeneral ? 2 : 0);
}

void TGeometryForm::TakeSnapshot()
{
    // All three values the dialog can change are kept, so the switch and the forced geometry are
    // restored along with the sizes.
    OldDetectorGeometry.SetEqual(Setup->DetectorGeometry);
    OldGeometricalStraggling = Calc->GeometricalStraggling;
    OldForcedGeometry = Setup->ForcedGeometry;
}

void TGeometryForm::RestoreSnapshot()
{
    Setup->DetectorGeometry.SetEqual(OldDetectorGeometry);
    Calc->GeometricalStraggling = OldGeometricalStraggling;
    Setup->ForcedGeometry = OldForcedGeometry;
    // One notice is posted after all three values are back.
    Umessages::SendMessageSetupChange(ncValue);
}

std::string TGeometryForm::CheckValues()
{
    const TDetectorGeometry& g = Setup->DetectorGeometry;
    // Each failing check overwrites failure, so with several negative sizes only the last one's
    // message is returned; a negative beam width and a negative distance give the distance
    // message. Zero passes every check, and an empty result means that no size is negative.
    std::string failure;
    if (g.BeamWidth < 0)
        failure = "The width of the incident beam must be larger or equal to zero.";
    if (g.BeamHeight < 0)
        failure = "The height of the incident beam must be larger or equal to zero.";
    if (g.ApertureWidth < 0)
        failure = "The width of the detector aperture must be larger or equal to zero.";
    if (g.ApertureHeight < 0)
        failure = "The height of the detector aperture must be larger or equal to zero.";
    if (g.Distance < 0)
        failure = "The distance target - detector aperture must be larger or equal to zero.";
    return failure;
}
