/*
 * Builds the scan set-up dialogs. TScanForm lays out a Parameters group of numeric fields, a
 * Geometry radio group and Calculate and Cancel buttons, and each subclass adds its own fields and
 * wires them. When the user leaves a field, it either writes to the Tarvex setup (WritesTarvex),
 * after which SetValues fills every field again, or keeps its value in a member of the form
 * (Store, StepCount). Showing the dialog saves the setup's energy and angles and fills the fields;
 * Cancel writes the saved values back, and Calculate commits pending edits and accepts. closing_
 * stops the exit and geometry handlers once either button has begun closing the dialog.
 */
#include "companions/holvanta/scanforms.h"

#include "companions/tarvexclient/tarvexclient.h"
#include "foundation/windowkit/numedit.h"
#include "platform/presenters.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <QShowEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Holvanta {

namespace {

const char* const EnergyLabel = "Energy (keV)";
const char* const AlphaLabel = "Incident angle α (deg)";
const char* const BetaLabel = "Exit angle β (deg)";
const char* const DepthLabel = "Depth (10¹⁵ atoms/cm²)";

} // namespace

// GeometryChoices limits how many of the three geometries are offered, never more than three; each
// button's id is its index.
TScanForm::TScanForm(const char* Caption, int GeometryChoices, QWidget* parent) : TPMForm(parent)
{
    setWindowTitle(Caption);

    Fields = new QFormLayout;
    Fields->setLabelAlignment(Qt::AlignLeft);
    Fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    auto* geometryBox = new QGroupBox("Geometry", Body());
    geometryBox->setObjectName("GeometryBox");
    auto* radios = new QVBoxLayout(geometryBox);
    geometry_ = new QButtonGroup(this);
    const char* names[] = {"IBM", "Cornell", "General"};
    for (int i = 0; i < GeometryChoices && i < 3; ++i) {
        auto* b = new QRadioButton(names[i], geometryBox);
        b->setObjectName(QString(names[i]) + "Button");
        geometry_->addButton(b, i);
        radios->addWidget(b);
        GeometryButtons.push_back(b);
    }
    radios->addStretch(1);
    // Picking a geometry fills the fields again, so the beta field's state and value follow the
    // choice (see ShowAngles).
    connect(geometry_, &QButtonGroup::idClicked, this, [this] {
        if (!closing_)
            SetValues();
    });

    CalculateButton = new QPushButton("C&alculate", Body());
    CalculateButton->setObjectName("CalculateButton");
    // As the default button, it is the one Enter presses.
    CalculateButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", Body());
    CancelButton->setObjectName("CancelButton");
    connect(CalculateButton, &QPushButton::clicked, this, &TScanForm::Calculate);
    // Cancel goes through the overridden reject, which also restores the saved setup.
    connect(CancelButton, &QPushButton::clicked, this, &TScanForm::reject);

    auto* top = new QHBoxLayout;
    auto* fieldsBox = new QGroupBox("Parameters", Body());
    fieldsBox->setLayout(Fields);
    top->addWidget(fieldsBox, 1);
    top->addWidget(geometryBox);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(CalculateButton);
    foot->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(Body());
    layout->addLayout(top, 1);
    layout->addLayout(foot);
}

TScanForm::~TScanForm() = default;

TNumEdit* TScanForm::AddField(const QString& Label, const char* Name)
{
    auto* edit = new TNumEdit(Body());
    edit->setObjectName(Name);
    // Wide enough for seven integer digits and three decimals, plus 12 pixels of margin.
    edit->setMinimumWidth(fontMetrics().horizontalAdvance("0000000.000") + 12);
    Fields->addRow(Label, edit);
    return edit;
}

void TScanForm::OnExit(TNumEdit* Edit, std::function<void()> Handler)
{
    // Handler is moved into the lambda, which lives as long as the connection; it is skipped once
    // closing_ is set.
    connect(Edit, &TNumEdit::Exit, this, [this, Handler = std::move(Handler)] {
        if (!closing_)
            Handler();
    });
}

void TScanForm::WritesTarvex(TNumEdit* Edit, void (TTarvexClient::*Put)(double))
{
    // A failed write shows an error box; SetValues runs either way, so the field shows what the
    // setup now holds, which may differ from what was typed.
    OnExit(Edit, [this, Edit, Put] {
        CallTarvex([this, Edit, Put] { (Setup->*Put)(Edit->GetNumber()); });
        SetValues();
    });
}

bool TScanForm::CallTarvex(const std::function<void()>& Call)
{
    // Only ETarvexCallError is caught and shown as an error box. A missing connection raises the
    // same error, so it too ends in the box and false.
    try {
        if (!Setup)
            throw ETarvexCallError("There is no connection to TARVEX.");
        Call();
        return true;
    } catch (const ETarvexCallError& e) {
        MessagePresenter().Present({"Error", e.what(), TMsgDlgType::mtError, mbOK});
        return false;
    }
}

void TScanForm::RestoreInitial()
{
    // Nothing is written back unless SaveInitial succeeded.
    if (initialSaved_)
        CallTarvex([this] {
            Setup->put_Energy(E0);
            Setup->put_Alpha(Alpha0);
            Setup->put_Beta(Beta0);
        });
}

void TScanForm::SaveInitial()
{
    // The three values are read in one call; a failure part-way leaves initialSaved_ false, and
    // Cancel then changes nothing in the setup.
    initialSaved_ = CallTarvex([this] {
        E0 = Setup->get_Energy();
        Alpha0 = Setup->get_Alpha();
        Beta0 = Setup->get_Beta();
    });
}

// checkedId gives -1 when no button is checked.
int TScanForm::Geometry() const { return geometry_->checkedId(); }

void TScanForm::SetGeometry(int Value)
{
    const int n = int(GeometryButtons.size());
    // An index out of range checks the last button offered. Example: with two geometries,
    // SetGeometry(2) checks Cornell.
    GeometryButtons[size_t(Value >= 0 && Value < n ? Value : n - 1)]->setChecked(true);
}

void TScanForm::ShowAngles(TNumEdit* AlphaEdit, TNumEdit* BetaEdit)
{
    const int g = Geometry();
    // IBM and Cornell fix the exit angle: the field is disabled and shows the beta that
    // Setup->SetBeta(g) returns for that geometry; General leaves beta editable and shows the
    // setup's own.
    const bool standard = g == 0 || g == 1;
    BetaEdit->setEnabled(!standard);
    CallTarvex([&] {
        AlphaEdit->SetNumber(2, Setup->get_Alpha());
        BetaEdit->SetNumber(2, standard ? Setup->SetBeta(g) : Setup->get_Beta());
    });
}

void TScanForm::Store(TNumEdit* Edit, double& Value, int Decimals)
{
    Value = Edit->GetNumber();
    // Writes the kept value back with the given decimals, so the field shows what was stored.
    Edit->SetNumber(Decimals, Value);
}

int32_t TScanForm::StepCount(TNumEdit* Edit)
{
    // Rounds to the nearest whole number, clamps to the int32_t range and turns NaN or infinity
    // into 0, then writes the count back. Example: 10.6 gives 11, and 1e12 gives INT_MAX.
    const double v = std::nearbyint(Edit->GetNumber());
    const int32_t n = std::isfinite(v) ? int32_t(std::clamp(v, double(INT_MIN), double(INT_MAX))) : 0;
    Edit->SetNumber(0, n);
    return n;
}

void TScanForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as a restore from minimized; only
    // a show made by the program starts over, saving the setup and filling the fields.
    if (!event->spontaneous()) {
        closing_ = false;
        SaveInitial();
        SetValues();
    }
    TPMForm::showEvent(event);
}

void TScanForm::Calculate()
{
    // Edits are committed while closing_ is still false; with closing_ set first, the exit
    // handlers would skip anything the commit sets off.
    for (TNumEdit* e : findChildren<TNumEdit*>())
        e->CommitPending();
    closing_ = true;
    accept();
}

void TScanForm::reject()
{
    // Set before the restore, so exit handlers that fire while the dialog closes write nothing
    // more to the setup.
    closing_ = true;
    RestoreInitial();
    TPMForm::reject();
}

// ---------------------------------------------------------------------------

TDepthForm::TDepthForm(QWidget* parent) : TScanForm("Function of Depth", 3, parent)
{
    setObjectName("DepthForm");
    EnergyEdit = AddField(EnergyLabel, "EnergyEdit");
    AlphaEdit = AddField(AlphaLabel, "AlphaEdit");
    BetaEdit = AddField(BetaLabel, "BetaEdit");
    // General geometry by default; energy, alpha and beta all go straight to the Tarvex setup.
    SetGeometry(2);
    WritesTarvex(EnergyEdit, &TTarvexClient::put_Energy);
    WritesTarvex(AlphaEdit, &TTarvexClient::put_Alpha);
    WritesTarvex(BetaEdit, &TTarvexClient::put_Beta);
}

void TDepthForm::SetValues()
{
    CallTarvex([this] { EnergyEdit->SetNumber(2, Setup->get_Energy()); });
    ShowAngles(AlphaEdit, BetaEdit);
}

// ---------------------------------------------------------------------------

TAngleForm::TAngleForm(QWidget* parent) : TScanForm("Function of Angle", 2, parent)
{
    setObjectName("AngleForm");
    EnergyEdit = AddField(EnergyLabel, "EnergyEdit");
    AlphaMinEdit = AddField("Minimum incident angle α (deg)", "AlphaMinEdit");
    AlphaMaxEdit = AddField("Maximum incident angle α (deg)", "AlphaMaxEdit");
    AlphaStepEdit = AddField("Number of angles", "AlphaStepEdit");
    DEdit = AddField(DepthLabel, "DEdit");
    // Only IBM and Cornell are offered, Cornell by default; only the energy goes to Tarvex, while
    // the angle range, count and depth stay in the form.
    SetGeometry(1);
    WritesTarvex(EnergyEdit, &TTarvexClient::put_Energy);
    OnExit(AlphaMinEdit, [this] { Store(AlphaMinEdit, AlphaMin, 2); });
    OnExit(AlphaMaxEdit, [this] { Store(AlphaMaxEdit, AlphaMax, 2); });
    OnExit(AlphaStepEdit, [this] { AlphaStep = StepCount(AlphaStepEdit); });
    OnExit(DEdit, [this] { Store(DEdit, D, 3); });
}

void TAngleForm::SetValues()
{
    // This form has no alpha or beta fields, so ShowAngles is not called.
    CallTarvex([this] { EnergyEdit->SetNumber(2, Setup->get_Energy()); });
    AlphaMinEdit->SetNumber(2, AlphaMin);
    AlphaMaxEdit->SetNumber(2, AlphaMax);
    AlphaStepEdit->SetNumber(0, AlphaStep);
    DEdit->SetNumber(3, D);
}

// ---------------------------------------------------------------------------

TEnergyForm::TEnergyForm(QWidget* parent) : TScanForm("Function of Energy", 3, parent)
{
    setObjectName("EnergyForm");
    EMinEdit = AddField("Minimum energy (keV)", "EMinEdit");
    EMaxEdit = AddField("Maximum energy (keV)", "EMaxEdit");
    EStepEdit = AddField("Number of energies", "EStepEdit");
    AlphaEdit = AddField(AlphaLabel, "AlphaEdit");
    BetaEdit = AddField(BetaLabel, "BetaEdit");
    DEdit = AddField(DepthLabel, "DEdit");
    // General geometry by default; alpha and beta go to Tarvex, while the energy range, count and
    // depth stay in the form.
    SetGeometry(2);
    OnExit(EMinEdit, [this] { Store(EMinEdit, EMin, 2); });
    OnExit(EMaxEdit, [this] { Store(EMaxEdit, EMax, 2); });
    OnExit(EStepEdit, [this] { EStep = StepCount(EStepEdit); });
    WritesTarvex(AlphaEdit, &TTarvexClient::put_Alpha);
    WritesTarvex(BetaEdit, &TTarvexClient::put_Beta);
    OnExit(DEdit, [this] { Store(DEdit, D, 3); });
}

void TEnergyForm::SetValues()
{
    EMinEdit->SetNumber(2, EMin);
    EMaxEdit->SetNumber(2, EMax);
    EStepEdit->SetNumber(0, EStep);
    // ShowAngles reads the setup; without a connection it shows an error box, and the other fields
    // are still filled.
    ShowAngles(AlphaEdit, BetaEdit);
    DEdit->SetNumber(3, D);
}

// ---------------------------------------------------------------------------

TAngleEnergyForm::TAngleEnergyForm(QWidget* parent) : TScanForm("Function of Energy and Angle", 2, parent)
{
    setObjectName("AngleEnergyForm");
    EMinEdit = AddField("Minimum energy (keV)", "EMinEdit");
    EMaxEdit = AddField("Maximum energy (keV)", "EMaxEdit");
    EStepEdit = AddField("Number of energies", "EStepEdit");
    AlphaMinEdit = AddField("Minimum incident angle α (deg)", "AlphaMinEdit");
    AlphaMaxEdit = AddField("Maximum incident angle α (deg)", "AlphaMaxEdit");
    AlphaStepEdit = AddField("Number of angles", "AlphaStepEdit");
    DEdit = AddField(DepthLabel, "DEdit");
    // Cornell by default of two; every value stays in the form, though showing the dialog still
    // reads the setup and Cancel still writes it back.
    SetGeometry(1);
    OnExit(EMinEdit, [this] { Store(EMinEdit, EMin, 2); });
    OnExit(EMaxEdit, [this] { Store(EMaxEdit, EMax, 2); });
    OnExit(EStepEdit, [this] { EStep = StepCount(EStepEdit); });
    OnExit(AlphaMinEdit, [this] { Store(AlphaMinEdit, AlphaMin, 2); });
    OnExit(AlphaMaxEdit, [this] { Store(AlphaMaxEdit, AlphaMax, 2); });
    OnExit(AlphaStepEdit, [this] { AlphaStep = StepCount(AlphaStepEdit); });
    OnExit(DEdit, [this] { Store(DEdit, D, 3); });
}

void TAngleEnergyForm::SetValues()
{
    // Fills from members only, so it needs no Tarvex connection.
    EMinEdit->SetNumber(2, EMin);
    EMaxEdit->SetNumber(2, EMax);
    EStepEdit->SetNumber(0, EStep);
    AlphaMinEdit->SetNumber(2, AlphaMin);
    AlphaMaxEdit->SetNumber(2, AlphaMax);
    AlphaStepEdit->SetNumber(0, AlphaStep);
    DEdit->SetNumber(3, D);
}

} // namespace Holvanta
