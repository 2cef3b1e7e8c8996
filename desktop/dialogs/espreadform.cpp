/*
 * Edits the beam's energy spread, held as two sigmas (slow for the low side, sup for the high
 * side), through either one FWHM field or two HWHM fields. A radio group chooses which fields
 * show. Each field commit converts the typed width to sigma, writes Setup->BeamSpread, redisplays
 * through SetValues and posts the ncValue setup notice. TakeSnapshot copies the spread and picks
 * the shape item that fits it, and RestoreSnapshot writes the copy back and posts the notice
 * again. No field stores the shape item; SetValues reads the radio state to decide which edit
 * boxes show.
 */
#include "desktop/dialogs/espreadform.h"

#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/units.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

// Set to the first form made; later instances leave it alone, and the destructor clears it only
// when it points at the form being destroyed.
TESpreadForm* ESpreadForm = nullptr;

namespace {} // namespace

TESpreadForm::TESpreadForm(QWidget* parent) : TSetupDialogBase(parent, "Energy Spread", std::string())
{
    setObjectName("ESpreadForm");
    if (!ESpreadForm)
        ESpreadForm = this;
    auto* layout = new QVBoxLayout(Body());

    ShapeBox = new QGroupBox("Shape", Body());
    auto* shapeLayout = new QVBoxLayout(ShapeBox);
    ShapeGroup = new QButtonGroup(this);
    const char* items[] = {"Gaussian", "Asymmetric Gaussian"};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(items[i], ShapeBox);
        ShapeGroup->addButton(r, i);
        shapeLayout->addWidget(r);
    }
    // This is the default item, so GaussianShape is true until TakeSnapshot or a click changes it.
    ShapeGroup->button(0)->setChecked(true);
    layout->addWidget(ShapeBox);

    auto* grid = new QGridLayout;
    FWHMLabel = new QLabel("Energy spread of incident beam [keV FWHM]", Body());
    FWHMLabel->setToolTip("Energy spread of the incident beam, full width at half maximum (keV FWHM)");
    FWHMEdit = new TNumEdit(Body());
    FWHMEdit->setObjectName("FWHMEdit");
    LowLabel = new QLabel("Energy spread to low energy [keV HWHM]", Body());
    LowLabel->setToolTip("Energy spread of the incident beam towards the low energy side, half width at half "
                         "maximum (keV HWHM)");
    LowEdit = new TNumEdit(Body());
    LowEdit->setObjectName("LowEdit");
    HighLabel = new QLabel("Energy spread to high energy [keV HWHM]", Body());
    HighLabel->setToolTip("Energy spread of the incident beam towards the high energy side, half width at half "
                          "maximum (keV HWHM)");
    HighEdit = new TNumEdit(Body());
    HighEdit->setObjectName("HighEdit");
    grid->addWidget(FWHMLabel, 0, 0);
    grid->addWidget(FWHMEdit, 0, 1);
    grid->addWidget(LowLabel, 1, 0);
    grid->addWidget(LowEdit, 1, 1);
    grid->addWidget(HighLabel, 2, 0);
    grid->addWidget(HighEdit, 2, 1);
    layout->addLayout(grid);
    AddButtons(layout);

    connect(FWHMEdit, &TNumEdit::Exit, this, [this] {
        const double v = FWHMEdit->GetNumber();
        // A typed FWHM is split evenly: half of it is each side's HWHM, converted to sigma, so
        // slow and sup become equal.
        Setup->BeamSpread.slow = v * 0.5 * Units::HWHMToSigma;
        Setup->BeamSpread.sup = Setup->BeamSpread.slow;
        SetValues();
        Umessages::SendMessageSetupChange(ncValue);
    });
    connect(LowEdit, &TNumEdit::Exit, this, [this] {
        Setup->BeamSpread.slow = LowEdit->GetNumber() * Units::HWHMToSigma;
        SetValues();
        Umessages::SendMessageSetupChange(ncValue);
    });
    connect(HighEdit, &TNumEdit::Exit, this, [this] {
        Setup->BeamSpread.sup = HighEdit->GetNumber() * Units::HWHMToSigma;
        SetValues();
        Umessages::SendMessageSetupChange(ncValue);
    });
    connect(ShapeGroup, &QButtonGroup::idClicked, this, &TESpreadForm::ChooseShape);
}

TESpreadForm::~TESpreadForm()
{
    if (ESpreadForm == this)
        ESpreadForm = nullptr;
}

bool TESpreadForm::GaussianShape() const { return ShapeGroup->checkedId() == 0; }

void TESpreadForm::SetShapeItem(int Item)
{
    if (QAbstractButton* b = ShapeGroup->button(Item))
        b->setChecked(true);
}

void TESpreadForm::ChooseShape(int Item)
{
    SetShapeItem(Item);
    if (Item == 0) {
        TaGauss& s = Setup->BeamSpread;
        // The two half widths together are taken as the FWHM, and that width becomes one symmetric
        // sigma for both sides. For example, 1 keV HWHM low and 3 keV HWHM high give a Gaussian of
        // 4 keV FWHM. Choosing item 1 changes no value.
        s.slow = (s.slow + s.sup) * Units::SigmaToHWHM * Units::FWHMToSigma;
        s.sup = s.slow;
    }
    SetValues();
    Umessages::SendMessageSetupChange(ncValue);
}

void TESpreadForm::SetValues()
{
    const TaGauss& s = Setup->BeamSpread;
    // The shape can be chosen only while the calculation uses asymmetric Gaussian straggling; with
    // no Calc the box is disabled too.
    ShapeBox->setEnabled(Calc && Calc->StragglingShape == StraggShapeAsymGaussian);
    const bool gauss = GaussianShape();
    FWHMLabel->setVisible(gauss);
    FWHMEdit->setVisible(gauss);
    for (QWidget* w : {static_cast<QWidget*>(LowLabel), static_cast<QWidget*>(LowEdit),
                       static_cast<QWidget*>(HighLabel), static_cast<QWidget*>(HighEdit)})
        w->setVisible(!gauss);
    // The FWHM box shows the sum of both half widths, so it matches the asymmetric fields when the
    // shape is switched.
    FWHMEdit->SetNumber(3, (s.slow + s.sup) * Units::SigmaToHWHM);
    LowEdit->SetNumber(3, s.slow * Units::SigmaToHWHM);
    HighEdit->SetNumber(3, s.sup * Units::SigmaToHWHM);
}

void TESpreadForm::TakeSnapshot()
{
    OldBeamSpread.SetEqual(Setup->BeamSpread);
    const TaGauss& s = Setup->BeamSpread;
    // The item is Gaussian when the two sides differ by at most 0.1% of their sum. For example,
    // slow 1.000 and sup 1.002 differ by 0.002, which is within 0.002002, so item 0 is chosen; two
    // zero widths also give item 0. Checking a button from code does not emit idClicked, so
    // ChooseShape does not run and the spread is left as it is.
    SetShapeItem(std::fabs(s.slow - s.sup) <= 0.001 * (s.slow + s.sup) ? 0 : 1);
}

void TESpreadForm::RestoreSnapshot()
{
    Setup->BeamSpread.SetEqual(OldBeamSpread);
    SetValues();
    Umessages::SendMessageSetupChange(ncValue);
}
