/*
 * Implements the three chart tools over a shared base. The base lists the chart's non-empty
 * series, tracks the chosen one and refreshes on a show made from code. It removes the tool's
 * marks when the tool is hidden or another series is picked. Each edit or arrow handler updates a
 * stored channel and then calls Refresh, which runs the subclass's SetValues on the remembered
 * chart. SetValues clamps the channels to the chosen series, writes the labels and draws the
 * marks. Channel scaling only changes the stored values; redrawing waits for the next SetValues.
 */
#include "desktop/dialogs/spectrumtools.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/updown.h"
#include "engine/modelobjects.h"
#include "foundation/help.h"
#include "foundation/windowkit/numedit.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

// Each pointer is set by the first instance constructed and cleared by that instance's destructor.
TIntegrateForm* IntegrateForm = nullptr;
TDataReaderForm* DataReaderForm = nullptr;
TNearestElementForm* NearestElementForm = nullptr;

namespace {

// The upper limit for the up-downs' initial range and for scaled channels.
constexpr int kMaxChannel = 8192;

QString Fixed3(double Value) { return QString::fromStdString(Numedit::FloatToStrX(3, Value)); }

// A typed channel, rounded and kept within Lowest..Highest.
int TypedChannel(TNumEdit* Edit, int Lowest, int Highest)
{
    const double v = Edit->GetNumber();
    if (!(v > Lowest)) // NaN and -Inf included
        return Lowest;
    if (v >= Highest)
        return Highest;
    return int(std::lround(v));
}

// Factor 0, a negative factor, NaN or infinity leave the channel unchanged. For example, 9 × 0.5 =
// 4.5 gives 4, and 11 × 0.5 = 5.5 gives 6. With Lowest 1, channel 1 × 0.5 = 0.5 gives 0, which is
// then clamped to 1.
int ScaledChannel(int Channel, double Factor, int Lowest)
{
    if (!(Factor > 0) || !std::isfinite(Factor))
        return Channel;
    // Halves go to the even channel, as the fit regions do.
    return std::clamp(int(std::nearbyint(Channel * Factor)), Lowest, kMaxChannel);
}

} // namespace

// --- common ---

TSpectrumToolForm::TSpectrumToolForm(QWidget* parent, const char* Name, const QString& Caption)
    : TPMForm(parent, Qt::Dialog)
{
    setObjectName(Name);
    setWindowTitle(Caption);
    setModal(false);
    SpectrumCombo = new QComboBox(Body());
    SpectrumCombo->setObjectName("SpectrumCombo");
    SpectrumCombo->setMinimumContentsLength(24);
    // Fires only on a choice by the user. The old series' marks are removed before the index
    // changes, and Refresh then draws the marks on the new series.
    connect(SpectrumCombo, &QComboBox::activated, this, [this](int index) {
        HideMarks();
        ActiveSpectrum = index;
        Refresh();
    });
}

QCPGraph* TSpectrumToolForm::FillSpectrumCombo(TRBSChart* Chart)
{
    // Only series with points are listed, so a combo index equals an index into this list.
    std::vector<QCPGraph*> list;
    if (Chart)
        for (QCPGraph* g : Chart->ListActiveSeries())
            if (TRBSChart::PointCount(g) > 0)
                list.push_back(g);
    SpectrumCombo->clear();
    for (const QCPGraph* g : list)
        SpectrumCombo->addItem(g->name().isEmpty() ? QString("(untitled)") : g->name());
    if (list.empty())
        ActiveSpectrum = -1;
    else if (ActiveSpectrum < 0 || ActiveSpectrum >= int(list.size()))
        ActiveSpectrum = 0;
    // With no series ActiveSpectrum is -1, which leaves the combo with no current item.
    SpectrumCombo->setCurrentIndex(ActiveSpectrum);
    return ActiveSpectrum >= 0 ? list[size_t(ActiveSpectrum)] : nullptr;
}

// Writes the new edit and up-down into the caller's pointers. The caller names them and sets their
// range.
void TSpectrumToolForm::AddChannelRow(QGridLayout* grid, int row, const QString& caption, TNumEdit*& edit,
                                      TUpDown*& upDown, const QString& hint)
{
    auto* label = new QLabel(caption, Body());
    edit = new TNumEdit(Body());
    edit->setFixedWidth(70);
    upDown = new TUpDown(Body());
    upDown->setToolTip(hint);
    edit->setToolTip(hint);
    label->setToolTip(hint);
    auto* box = new QHBoxLayout;
    box->setSpacing(0);
    box->addWidget(edit);
    box->addWidget(upDown);
    box->addStretch(1);
    grid->addWidget(label, row, 0);
    grid->addLayout(box, row, 1);
}

void TSpectrumToolForm::AddButtons(QBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton("&Close", Body());
    close->setObjectName("CloseButton");
    auto* help = new QPushButton("&Help", Body());
    help->setObjectName("HelpButton");
    for (QPushButton* b : {close, help}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    // Hiding also runs hideEvent, which removes the tool's marks from the chart.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // The help topic is the form's object name, for example "IntegrateForm".
    connect(help, &QPushButton::clicked, this, [this] { Uhelp::ShowHelp(objectName().toStdString()); });
}

void TSpectrumToolForm::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // RBSChart stays null until a SetValues call has stored a chart, and it also becomes null if
    // that chart is destroyed. In either case showing the tool draws nothing.
    if (!event->spontaneous() && RBSChart)
        Refresh();
}

void TSpectrumToolForm::hideEvent(QHideEvent* event)
{
    TPMForm::hideEvent(event);
    if (!event->spontaneous() && RBSChart)
        HideMarks();
}

void ScaleSpectrumToolChannels(double Factor)
{
    // Tools not yet created are skipped. No tool is redrawn here.
    for (TSpectrumToolForm* f :
         std::initializer_list<TSpectrumToolForm*>{IntegrateForm, DataReaderForm, NearestElementForm})
        if (f)
            f->ScaleChannels(Factor);
}

// --- integrate ---

TIntegrateForm::TIntegrateForm(QWidget* parent) : TSpectrumToolForm(parent, "IntegrateForm", "Integrate Spectrum")
{
    if (!IntegrateForm)
        IntegrateForm = this;
    SpectrumCombo->setToolTip("Select the spectrum to integrate");
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(SpectrumCombo);
    auto* grid = new QGridLayout;
    AddChannelRow(grid, 0, "from channel", FromEdit, FromUpDown, "Lower boundary of the integral");
    AddChannelRow(grid, 1, "to channel", ToEdit, ToUpDown, "Upper boundary of the integral");
    FromEdit->setObjectName("FromEdit");
    FromUpDown->setObjectName("FromUpDown");
    ToEdit->setObjectName("ToEdit");
    ToUpDown->setObjectName("ToUpDown");
    // The arrows and typed values in this tool stay within 1..MaxChannel, inside this range.
    for (TUpDown* u : {FromUpDown, ToUpDown})
        u->SetRange(0, kMaxChannel);
    layout->addLayout(grid);
    IntegralLabel = new QLabel("Integral: -", Body());
    IntegralLabel->setObjectName("IntegralLabel");
    QFont bold = IntegralLabel->font();
    bold.setBold(true);
    IntegralLabel->setFont(bold);
    IntegralLabel->setToolTip("Sum of counts from lower to upper boundary");
    IntegralLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(IntegralLabel);
    AddButtons(layout);

    // Each bound is clamped on its own, so From may end up above To. Integrate swaps such a pair.
    connect(FromEdit, &TNumEdit::Exit, this, [this] {
        Min = TypedChannel(FromEdit, 1, MaxChannel);
        Refresh();
    });
    connect(ToEdit, &TNumEdit::Exit, this, [this] {
        Max = TypedChannel(ToEdit, 1, MaxChannel);
        Refresh();
    });
    // A step at 1 or at MaxChannel is dropped, but the tool is still refreshed.
    auto step = [this](int& bound, int by) {
        if ((by > 0 && bound < MaxChannel) || (by < 0 && bound > 1))
            bound += by;
        Refresh();
    };
    connect(FromUpDown, &TUpDown::Up, this, [this, step] { step(Min, 1); });
    connect(FromUpDown, &TUpDown::Down, this, [this, step] { step(Min, -1); });
    connect(ToUpDown, &TUpDown::Up, this, [this, step] { step(Max, 1); });
    connect(ToUpDown, &TUpDown::Down, this, [this, step] { step(Max, -1); });
}

TIntegrateForm::~TIntegrateForm()
{
    if (IntegrateForm == this)
        IntegrateForm = nullptr;
}

double TIntegrateForm::Integrate(const QCPGraph* Series, int Lower, int Upper)
{
    const int n = TRBSChart::PointCount(Series);
    // For example, with 100 points and the bounds 150 and 90: the bounds swap to 90..150, Upper is
    // cut to 99, and points 90..99 are summed. The bounds 200..300 lie wholly outside, so the
    // result is 0.
    if (Lower > Upper)
        std::swap(Lower, Upper);
    if (n == 0 || Upper < 0 || Lower > n - 1)
        return 0;
    Lower = std::max(Lower, 0);
    Upper = std::min(Upper, n - 1);
    double sum = 0;
    for (int i = Lower; i <= Upper; ++i)
        sum += Series->data()->at(i)->value;
    return sum;
}

void TIntegrateForm::SetValues(TRBSChart* Chart)
{
    // A hidden tool does not even store Chart. The main window's later call with the tool visible
    // supplies it.
    if (!isVisible())
        return;
    RBSChart = Chart;
    // The label is reset first so that an early return leaves "-" rather than an old sum.
    IntegralLabel->setText("Integral: -");
    const QCPGraph* series = FillSpectrumCombo(Chart);
    // The stored bounds are shown even with no series. They are not clamped to the series here.
    FromEdit->SetNumber(0, Min);
    ToEdit->SetNumber(0, Max);
    FromUpDown->SetPosition(Min);
    ToUpDown->SetPosition(Max);
    if (!series) {
        HideMarks();
        return;
    }
    IntegralLabel->setText("Integral: " + Fixed3(Integrate(series, Min, Max)));
    // The marks stand on the channels summed.
    const int last = TRBSChart::PointCount(series) - 1;
    // For example, with 1000 points and Max 8192, the upper mark stands at index 999, the last
    // point summed.
    Chart->DrawIntegrationBoundaries(series, std::min(Min, last), std::min(Max, last));
}

void TIntegrateForm::ScaleChannels(double Factor)
{
    // Both bounds keep channel 1 as their lowest value, the same floor the edit handlers use.
    Min = ScaledChannel(Min, Factor, 1);
    Max = ScaledChannel(Max, Factor, 1);
}

void TIntegrateForm::HideMarks()
{
    if (RBSChart)
        RBSChart->HideIntegrationBoundaries();
}

// --- one channel ---

TChannelToolForm::TChannelToolForm(QWidget* parent, const char* Name, const QString& Caption, int Lowest,
                                   const QString& Hint)
    : TSpectrumToolForm(parent, Name, Caption), lowest_(Lowest)
{
    SpectrumCombo->setToolTip("Select the spectrum");
    Layout = new QVBoxLayout(Body());
    Layout->addWidget(SpectrumCombo);
    auto* grid = new QGridLayout;
    AddChannelRow(grid, 0, "Channel", ChannelEdit, UpDown, Hint);
    ChannelEdit->setObjectName("ChannelEdit");
    UpDown->setObjectName("UpDown");
    UpDown->SetRange(0, kMaxChannel);
    Layout->addLayout(grid);

    // Typed channels are kept within lowest_..MaxChannel. The arrows below stop at the same
    // limits.
    connect(ChannelEdit, &TNumEdit::Exit, this, [this] {
        Channel = TypedChannel(ChannelEdit, lowest_, MaxChannel);
        Refresh();
    });
    connect(UpDown, &TUpDown::Up, this, [this] {
        if (Channel < MaxChannel)
            ++Channel;
        Refresh();
    });
    connect(UpDown, &TUpDown::Down, this, [this] {
        if (Channel > lowest_)
            --Channel;
        Refresh();
    });
}

void TChannelToolForm::ScaleChannels(double Factor) { Channel = ScaledChannel(Channel, Factor, lowest_); }

// --- data reader ---

TDataReaderForm::TDataReaderForm(QWidget* parent)
    : TChannelToolForm(parent, "DataReaderForm", "Data Reader", 0,
                       "Select channel. The selected channel is marked with a small arrow and crosshair.")
{
    if (!DataReaderForm)
        DataReaderForm = this;
    // The labels stack under the channel row in call order, and AddButtons then places the buttons
    // under them.
    auto label = [&](QLabel*& l, const char* name) {
        l = new QLabel(Body());
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Layout->addWidget(l);
    };
    label(CountsLabel, "CountsLabel");
    label(EnergyLabel, "EnergyLabel");
    label(EnergyMinLabel, "EnergyMinLabel");
    label(EnergyMaxLabel, "EnergyMaxLabel");
    CountsLabel->setText("Counts: -");
    EnergyLabel->setText("Energy (keV): -");
    EnergyMinLabel->setText("From (keV): -");
    EnergyMaxLabel->setText("To (keV): -");
    AddButtons(Layout);
}

TDataReaderForm::~TDataReaderForm()
{
    if (DataReaderForm == this)
        DataReaderForm = nullptr;
}

void TDataReaderForm::SetValues(TRBSChart* Chart)
{
    if (!isVisible())
        return;
    RBSChart = Chart;
    CountsLabel->setText("Counts: -");
    EnergyLabel->setText("Energy (keV): -");
    EnergyMinLabel->setText("From (keV): -");
    EnergyMaxLabel->setText("To (keV): -");
    // The previous mark goes before a new one is drawn. With no series the tool is left without a
    // mark.
    HideMarks();
    const QCPGraph* series = FillSpectrumCombo(Chart);
    if (series) {
        // MaxChannel is the last point index. For example, with 1024 points the channels run
        // 0..1023, and a stored channel of 2000 becomes 1023.
        MaxChannel = TRBSChart::PointCount(series) - 1;
        Channel = std::min(Channel, MaxChannel);
        // DrawDataReader places the mark and returns the counts the Counts line shows.
        const double counts = Chart->DrawDataReader(series, Channel);
        CountsLabel->setText("Counts: " + Fixed3(counts));
        EnergyLabel->setText("Energy (keV): " + Fixed3(Setup->EnergyMean(Channel, 0)));
        EnergyMinLabel->setText("From (keV): " + Fixed3(Setup->EnergyMin(Channel, 0)));
        EnergyMaxLabel->setText("To (keV): " + Fixed3(Setup->EnergyMax(Channel, 0)));
    }
    // With no series MaxChannel keeps its previous value, so the range stays as it was.
    UpDown->SetRange(0, MaxChannel);
    UpDown->SetPosition(Channel);
    ChannelEdit->SetNumber(0, Channel);
}

void TDataReaderForm::HideMarks()
{
    if (RBSChart)
        RBSChart->HideDataReader();
}

// --- nearest elements ---

TNearestElementForm::TNearestElementForm(QWidget* parent)
    : TChannelToolForm(parent, "NearestElementForm", "Nearest Elements", 1,
                       "Select channel. The isotopes whose scattered particles reach this channel's energy are "
                       "marked.")
{
    if (!NearestElementForm)
        NearestElementForm = this;
    WarningLabel = new QLabel(Body());
    WarningLabel->setObjectName("WarningLabel");
    Layout->addWidget(WarningLabel);
    AddButtons(Layout);
}

TNearestElementForm::~TNearestElementForm()
{
    if (NearestElementForm == this)
        NearestElementForm = nullptr;
}

void TNearestElementForm::SetValues(TRBSChart* Chart)
{
    if (!isVisible())
        return;
    RBSChart = Chart;
    HideMarks();
    const QCPGraph* series = FillSpectrumCombo(Chart);
    if (series) {
        // Here MaxChannel is the point count itself, one above the last point index. For example,
        // with 1024 points the channel may be 1024.
        MaxChannel = TRBSChart::PointCount(series);
        Channel = std::min(Channel, MaxChannel);
        Chart->DrawNearestElements(series, 0, Channel);
    }
    // The up-down keeps the 0..8192 range set by the constructor. Its Up and Down handlers stop at
    // MaxChannel and 1.
    UpDown->SetPosition(Channel);
    ChannelEdit->SetNumber(0, Channel);
    // A foil with layers takes precedence, so at most one warning is shown. With neither a foil
    // nor a window having layers, the label is empty.
    if (Foil && Foil->NumLayers() > 0)
        WarningLabel->setText("Warning: Stopping in foil is neglected!");
    else if (Window && Window->NumLayers() > 0)
        WarningLabel->setText("Warning: Stopping in window is neglected!");
    else
        WarningLabel->clear();
}

void TNearestElementForm::HideMarks()
{
    if (RBSChart)
        RBSChart->HideNearestElements();
}
