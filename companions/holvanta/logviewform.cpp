/*
 * Builds Holvanta's main window, which opens a file in a TARVEX claimed at construction,
 * calculates depth resolution through it and charts the results in MDI data windows. Every
 * calculation runs inside Command, which counts running commands in busy_, greys out the commands
 * that would start another, turns any std::exception into an error box and carries out a close
 * asked for meanwhile. A scan sets TARVEX's energy or angle point by point (PutPointValues) and
 * calculates each point with the log on (CalculateResolutionPoint). It then reads the
 * depth-resolution columns back from TARVEX.LOG and combines the points into one data window, or
 * one contour window per reaction. DataWindow and ContourDataWindow hold the windows at the index
 * that is their Number, which chart-closed events use to empty the slot. The depth windows are
 * also read out column by column through the numbered accessors.
 */
#include "companions/holvanta/logviewform.h"

#include "companions/common/readlogfile.h"
#include "companions/common/usersguide.h"
#include "companions/holvanta/aboutbox.h"
#include "companions/holvanta/scanforms.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/tpath.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/scalefactor.h"
#include "platform/presenters.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Holvanta {

namespace {

const char* const OpenFilter =
    "All TARVEX data files (*.xtvd; *.tvd)|*.xtvd; *.tvd|TARVEX data files (*.xtvd)|*.xtvd|"
    "TARVEX data files version 6 and earlier (*.tvd)|*.tvd|IBA data format files (*.xml; *.idf)|*.xml; *.idf|"
    "Log-files (*.log)|*.log";
const char* const SaveFilter = "Data files (*.dat)|*.dat|Text files (*.txt)|*.txt|All files (*.*)|*.*";

const char* const NoDepthFile = "Cannot calculate depth resolution.\r\nPlease open a TARVEX data file using "
                                "File:Open... before performing depth-resolution calculations.";
const char* const NoAngleFile = "Cannot calculate depth resolution.\r\nPlease open a file using File:Open... "
                                "before performing depth-resolution calculations.";
const char* const NoEnergyFile = "Cannot calculate depth resolution.\r\nPlease open a tvd-file using File:Open... "
                                 "before performing depth-resolution calculations.";

// A message box with one OK button, shown through the platform's message presenter.
void ShowBox(const char* Title, const std::string& Text, TMsgDlgType Kind)
{
    MessagePresenter().Present({Title, Text, Kind, mbOK});
}
void ShowError(const std::string& Text) { ShowBox("Error", Text, TMsgDlgType::mtError); }
void ShowInformation(const std::string& Text) { ShowBox("Information", Text, TMsgDlgType::mtInformation); }

// Formats with at most Digits significant digits, e.g. General(1500, 6) gives "1500" and
// General(12.3456, 3) gives "12.3".
std::string General(double Value, int Digits) { return QString::number(Value, 'g', Digits).toStdString(); }

// Point i of n from a to b; the last lies exactly on b.
double ScanPoint(double a, double b, int i, int n)
{
    // One point or none, or an index at or before the start, gives a.
    if (n <= 1 || i <= 0)
        return a;
    if (i >= n - 1)
        return b;
    // Evenly spaced: a = 0, b = 60, n = 4 gives 20 for i = 1 and 40 for i = 2, while i = 3 returns
    // b from the branch above, so rounding never leaves the last point off b.
    return a + i * (b - a) / (n - 1);
}

// The hourglass while it lives.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Empties a list whose slots are all empty, so that numbering starts at 1.
template <class W>
void CompactWhenEmpty(std::vector<std::unique_ptr<W>>& List)
{
    for (const auto& w : List)
        if (w)
            return;
    // Two windows Data1 and Data2 both closed: the list empties and the next window is titled
    // Data1 again; with only Data1 closed its slot stays empty and the next is Data3.
    List.clear();
}

} // namespace

// The status labels come before anything that calls ShowStatus, which ConnectToMainProgram does at
// the end of construction.
TLogViewForm::TLogViewForm(TTarvexConnector Connector, QWidget* parent) : TPMMainForm(parent)
{
    setWindowTitle(QStringLiteral("Holvanta"));
    MdiArea = new QMdiArea(this);
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(MdiArea);
    StatusPanel1 = new QLabel(this);
    StatusPanel1->setMinimumWidth(500);
    StatusPanel2 = new QLabel(this);
    StatusPanel2->setMinimumWidth(250);
    StatusPanel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(StatusPanel1, 1);
    statusBar()->addPermanentWidget(StatusPanel2);

    auto add = [this](QMenu* m, const char* text, void (TLogViewForm::*slot)()) {
        QAction* a = m->addAction(QString::fromUtf8(text));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    NewItem = add(FileMenu, "&New", &TLogViewForm::NewItemClick);
    OpenItem = add(FileMenu, "&Open...", &TLogViewForm::OpenItemClick);
    WriteDataItem = add(FileMenu, "&Write data...", &TLogViewForm::WriteDataItemClick);
    ExitItem = add(FileMenu, "&Exit", &TLogViewForm::ExitItemClick);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    CopyDataItem = add(edit, "&Copy data", &TLogViewForm::CopyDataItemClick);
    CopyPageItem = add(edit, "Copy &page", &TLogViewForm::CopyPageItemClick);
    QMenu* calc = menuBar()->addMenu(QStringLiteral("&Calculate"));
    DepthItem = add(calc, "Resolution as function of &depth...", &TLogViewForm::CalculateDepthResolutionClick);
    AngleItem = add(calc, "Resolution as function of &angle...", &TLogViewForm::CalculateAngleDistributionClick);
    EnergyItem = add(calc, "Resolution as function of &energy...", &TLogViewForm::CalculateEnergyDistributionClick);
    calc->addSeparator();
    AngleEnergyItem = add(calc, "Resolution as &function of energy and angle...",
                          &TLogViewForm::CalculateAngleEnergyDistributionClick);
    // These two entries are shown greyed and have no command connected.
    calc->addAction(QStringLiteral("Resolution as Function of Depth and Angle..."))->setEnabled(false);
    calc->addAction(QStringLiteral("Resolution as Function of Depth and Energy..."))->setEnabled(false);
    calc->addSeparator();
    AbortItem = add(calc, "Abort calculation", &TLogViewForm::AbortCalculationItemClick);
    // The shortcut works from any window of the program, and UpdateCommands never greys this
    // entry, so it stays usable while a scan runs.
    AbortItem->setShortcut(Qt::Key_Escape);
    AbortItem->setShortcutContext(Qt::ApplicationShortcut);
    PlotMenu = menuBar()->addMenu(QStringLiteral("&Plot"));
    // The check mark of Show marks follows the active chart each time the menu opens.
    connect(PlotMenu, &QMenu::aboutToShow, this, &TLogViewForm::Plot1Click);
    SelectDataItem = add(PlotMenu, "&Select data...", &TLogViewForm::SelectDataClick);
    PlotMenu->addSeparator();
    add(PlotMenu, "Rescale &x-axis", &TLogViewForm::RescalexAxisClick);
    add(PlotMenu, "Rescale &y-axis", &TLogViewForm::RescaleYAxisClick);
    add(PlotMenu, "Rescale &z-axis", &TLogViewForm::RescalezAxisClick);
    PlotMenu->addSeparator();
    add(PlotMenu, "x-axis...", &TLogViewForm::xAxisClick);
    add(PlotMenu, "y-axis...", &TLogViewForm::yAxisClick);
    add(PlotMenu, "z-axis...", &TLogViewForm::zAxisClick);
    PlotMenu->addSeparator();
    ShowMarksItem = add(PlotMenu, "Show &marks", &TLogViewForm::ShowMarksClick);
    ShowMarksItem->setCheckable(true);
    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    DuplicateWindowItem = add(window, "&Duplicate window", &TLogViewForm::DuplicateWindowClick);
    window->addSeparator();
    CloseAllWindowsItem = add(window, "&Close all windows", &TLogViewForm::CloseAllWindowsItemClick);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, "&User's guide", &TLogViewForm::UsersGuideClick);
    help->addSeparator();
    add(help, "&About", &TLogViewForm::AboutClick);

    DepthForm = new TDepthForm(this);
    AngleForm = new TAngleForm(this);
    EnergyForm = new TEnergyForm(this);
    AngleEnergyForm = new TAngleEnergyForm(this);
    AboutBox = new TAboutBox(this);
    // RunDialog shows the scan dialogs only through this function object, which by default runs
    // exec().
    RunScanDialog = [](TScanForm& f) { return f.exec(); };

    const std::pair<QAction*, const char*> pictures[] = {{NewItem, "new"},           {OpenItem, "open"},
                                                         {WriteDataItem, "write"},   {CopyDataItem, "copy"},
                                                         {SelectDataItem, "select"}, {DuplicateWindowItem, "window"}};
    // Each listed entry gets its picture from the program's resources, drawn at the screen's
    // resolution by SetMenuImages.
    for (const auto& [item, picture] : pictures)
        AddMenuPicture(item, QStringLiteral(":/holvanta/pictures/%1.svg").arg(QLatin1String(picture)));
    SetMenuImages(PixelsPerInch());

    setAcceptDrops(true);
    // 80 % of the work area, centred in it (frame included), so that the
    // whole window is on the screen.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // For a work area of 1920 × 1040 this gives 1536 × 832, placed 192 pixels in from the left
        // and 104 down from the top of the area.
        const int w = int(std::nearbyint(a.width() * 0.8)), h = int(std::nearbyint(a.height() * 0.8));
        SetDesignSize(w, h);
        resize(w, h);
        move(a.x() + (a.width() - w) / 2, a.y() + (a.height() - h) / 2);
    }
    // A failed claim is shown and leaves TARVEX empty; the window is still made, and each command
    // that needs TARVEX then fails through Tarvex().
    ConnectToMainProgram(Connector);
    ShowReady();
}

TLogViewForm::~TLogViewForm()
{
    DataWindow.clear();
    ContourDataWindow.clear();
    if (TARVEX) {
        StatusPanel1->setText(QStringLiteral("Closing connection to TARVEX..."));
        TARVEX.reset();
    }
}

void TLogViewForm::ConnectToMainProgram(const TTarvexConnector& Connector)
{
    ShowStatus("Creating connection to TARVEX...", "");
    // An empty result is a failed claim; ConnectionError then holds the text shown.
    TARVEX = ClaimTarvex(Connector, "Holvanta", ConnectionError);
    if (!TARVEX)
        ShowError(ConnectionError);
}

TTarvexClient& TLogViewForm::Tarvex()
{
    // Every use of TARVEX goes through here: without a connection it throws ETarvexCallError with
    // the claim's reason, or a generic text when that reason is empty.
    if (!TARVEX)
        throw ETarvexCallError(ConnectionError.empty() ? "No connection to TARVEX." : ConnectionError);
    return *TARVEX;
}

void TLogViewForm::SetPixelsPerInch(int DPI)
{
    TPMMainForm::SetPixelsPerInch(DPI);
    // The menu picture edge follows the resolution, and the pictures are redrawn at that size.
    const int edge = Uscalefactor::MenuImageSize(DPI);
    setIconSize(QSize(edge, edge));
    SetMenuImages(DPI);
}

void TLogViewForm::ShowStatus(const std::string& Text, const std::string& Hint)
{
    StatusPanel1->setText(QString::fromStdString(Text));
    // The trailing spaces keep the right-aligned hint off the edge of the status bar.
    StatusPanel2->setText(QString::fromStdString(Hint) + QStringLiteral("     "));
    // Lets the labels repaint, and other events be handled, in the middle of a long synchronous
    // call; this is also how the Escape shortcut gets through during a scan.
    QCoreApplication::processEvents();
}

void TLogViewForm::ShowReady() { ShowStatus("Ready", ""); }

void TLogViewForm::UpdateCommands()
{
    // Only the commands that start a file or a calculation are greyed while busy; copying,
    // plotting and aborting stay available.
    const bool free = !Busy();
    for (QAction* a : {NewItem, OpenItem, CloseAllWindowsItem, DepthItem, AngleItem, EnergyItem, AngleEnergyItem})
        a->setEnabled(free);
}

void TLogViewForm::Command(const std::function<void()>& Body)
{
    // busy_ is a counter, so Busy() stays true until every Command that is running has ended.
    ++busy_;
    UpdateCommands();
    // A failure ends only the body; the counter, the commands and the status are restored below in
    // either case.
    try {
        Body();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    --busy_;
    UpdateCommands();
    ShowReady();
    // A close asked for while busy (see closeEvent) is carried out here, once the last command
    // ends.
    if (closePending_ && !Busy()) {
        closePending_ = false;
        close();
    }
}

// ---- data windows -----------------------------------------------------------

std::unique_ptr<TDataWindow> TLogViewForm::MakeDataWindow(int32_t Type)
{
    // DataType is the kind of scan, as the Calculate...Scan methods pass it: 1 depth, 2 angle, 3
    // energy.
    auto w = std::make_unique<TDataWindow>(this);
    w->DataType = Type;
    w->Window->ParentFormHandle = this;
    // Negative x is allowed only for types 2 and 11; negative y for none.
    w->Window->NegativeXAllowed = Type == 2 || Type == 11;
    w->Window->NegativeYAllowed = false;
    return w;
}

void TLogViewForm::AddDataWindow(std::unique_ptr<TDataWindow> W)
{
    // The window's Number is its slot index, which the chart-closed event uses to find it; the
    // title counts from 1, so the third window, index 2, is "Data3".
    const int index = int(DataWindow.size());
    W->Window->Number = index;
    W->Window->setWindowTitle(QStringLiteral("Data%1").arg(index + 1));
    W->PutFinalToWindow();
    W->SetWindowCaption();
    W->Window->ShowInMdiArea(MdiArea);
    DataWindow.push_back(std::move(W));
}

void TLogViewForm::AddContourDataWindow(std::unique_ptr<TContourDataWindow> W)
{
    // Contour windows are numbered in their own list, so a contour window and an XY window can
    // both be titled Data1.
    const int index = int(ContourDataWindow.size());
    W->Window->ParentFormHandle = this;
    W->Window->NegativeXAllowed = false;
    W->Window->NegativeYAllowed = false;
    W->Window->Number = index;
    W->Window->setWindowTitle(QStringLiteral("Data%1").arg(index + 1));
    W->PutFinalToWindow();
    W->SetWindowCaption();
    W->Window->ShowInMdiArea(MdiArea);
    ContourDataWindow.push_back(std::move(W));
}

void TLogViewForm::CloseAllDataWindows()
{
    // Clearing the owning lists destroys the window objects with their data; numbering then
    // restarts at Data1.
    DataWindow.clear();
    ContourDataWindow.clear();
}

bool TLogViewForm::event(QEvent* e)
{
    // A chart that closes sends its number; with WParam 0 the slot of that number is emptied in
    // the list of its kind, leaving the other windows' numbers as they are.
    if (const TChartClosedEvent* c = AsChartClosed(e)) {
        if (c->WParam() == 0) {
            const auto n = size_t(c->Number());
            if (c->type() == TChartClosedEvent::XYChartClosed && n < DataWindow.size()) {
                DataWindow[n].reset();
                CompactWhenEmpty(DataWindow);
            } else if (c->type() == TChartClosedEvent::ContourChartClosed && n < ContourDataWindow.size()) {
                ContourDataWindow[n].reset();
                CompactWhenEmpty(ContourDataWindow);
            }
        }
        // Every chart-closed event is taken here, also one whose number or WParam matched nothing.
        return true;
    }
    return TPMMainForm::event(e);
}

void TLogViewForm::closeEvent(QCloseEvent* e)
{
    if (Busy()) {
        // The scan's data would go with the window: abort, close at its end.
        AbortCalculation = true;
        closePending_ = true;
        e->ignore();
        return;
    }
    TPMMainForm::closeEvent(e);
}

void TLogViewForm::dragEnterEvent(QDragEnterEvent* e)
{
    // Any drag carrying URLs is accepted while idle; dropEvent opens only the first of them.
    if (!Busy() && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TLogViewForm::dropEvent(QDropEvent* e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    if (Busy() || urls.isEmpty())
        return;
    e->acceptProposedAction();
    OpenFile(urls.first().toLocalFile().toStdString());
}

// ---- opening and calculating ------------------------------------------------

bool TLogViewForm::OpenFile(const std::string& FileName)
{
    // No file is opened during a command; false then, without a message.
    if (Busy())
        return false;
    // Relative names are made absolute against the current folder; an empty name stays empty.
    const std::string name =
        FileName.empty() ? FileName : QFileInfo(QString::fromStdString(FileName)).absoluteFilePath().toStdString();
    bool ok = false;
    // The old windows go before the new file is read, also when it then fails to open.
    CloseAllDataWindows();
    Command([&] {
        ShowStatus("Reading file " + name, "");
        ActiveFileName = name;
        {
            TWaitCursor wait;
            ok = Tarvex().OpenAs(name, -1);
            // On success the caption shows TARVEX's own name for the document, which is also the
            // folder where CalculateResolutionPoint looks for TARVEX.LOG.
            if (ok)
                ActiveFileName = Tarvex().get_FileName();
        }
        if (ok) {
            // Opening a file runs a whole-target depth scan at once, so the new file shows a
            // window.
            CalculateDepthScan();
        } else {
            const std::string why = OpenFailureReason(Tarvex());
            ShowError("Error reading file " + name + (why.empty() ? "" : "\r\n" + why));
        }
    });
    // The caption is set even when the open failed, then with the name that was asked for.
    setWindowTitle(QStringLiteral("Holvanta - ") + QString::fromStdString(ActiveFileName));
    return ok;
}

bool TLogViewForm::CalculateResolutionPoint(TSimData& Data, double D)
{
    // An aborted scan skips each remaining point without calling TARVEX.
    if (AbortCalculation)
        return false;
    TTarvexClient& t = Tarvex();
    bool ok = false;
    std::string error;
    {
        // The log and spectrum options are saved to be put back afterwards; the roughness, dual
        // scattering, pile-up and straggling changes below are not put back and stay in TARVEX's
        // document.
        const bool logFile = t.get_LogFile();
        const bool createSpectrum = t.get_CreateSpectrum();
        TWaitCursor wait;
        try {
            bool rough = t.get_HasSubstrateRoughness();
            const int layers = t.get_NumberOfLayers();
            // Stops at the first rough layer; when any layer or the substrate is rough, roughness
            // is then switched off on all of them and the warning shown once.
            for (int i = 1; i <= layers && !rough; ++i)
                rough = t.get_HasLayerRoughness(i);
            if (rough) {
                for (int i = 1; i <= layers; ++i)
                    t.put_HasLayerRoughness(i, false);
                t.put_HasSubstrateRoughness(false);
                ShowBox("Warning",
                        "HOLVANTA does not support target roughness.\r\nTarget roughness has been switched OFF.",
                        TMsgDlgType::mtWarning);
            }
            if (t.get_DualScattering()) {
                t.put_DualScattering(false);
                ShowInformation("Dual scattering has been switched OFF.\r\nDual scattering has no influence on depth "
                                "resolution calculations and slows down the calculation considerably.");
            }
            if (t.get_PUCalculation()) {
                t.put_PUCalculation(false);
                ShowInformation("Pile-up calculation has been switched OFF.\r\nPile-up has no influence on depth "
                                "resolution calculations and slows down the calculation considerably.");
            }
            // Setting 2 is changed to 1, the values the message calls accurate and fast.
            if (t.get_CrossSecStraggling() == 2) {
                t.put_CrossSecStraggling(1);
                ShowInformation("Weighting of cross-sections by straggling has been set to FAST\r\nDepth resolution "
                                "calculations are numerically less stable if \"Weighting of cross-sections by "
                                "straggling\" is set to accurate.");
            }
            // The log must be on, since the result is read from TARVEX.LOG; the spectrum itself is
            // not needed, so its creation is turned off.
            t.put_LogFile(true);
            ShowStatus("Calculating " + General(t.get_Energy(), 6) + " keV   " + General(t.get_Alpha(), 3) + "°",
                       "Press ESC to abort calculation");
            t.put_CreateSpectrum(false);
            if (std::fabs(D - WholeTargetDepth) < 1.7976931348623154e302)
                ok = t.CalculateSpectrum();
            else
                ok = t.CalculateSpectrumToDepth(D);
            // The error text is built while TARVEX can still give its last message; it is shown
            // only after the options are put back.
            if (!ok)
                error = "Error calculating data from file " + ActiveFileName + "\r\n" + t.get_LastMessage();
        } catch (...) {
            // The options go back also after a failed call, as far as Tarvex answers.
            try {
                t.put_LogFile(logFile);
                t.put_CreateSpectrum(createSpectrum);
                t.put_SpectrumChanged(false);
            } catch (const std::exception&) {
            }
            throw;
        }
        t.put_LogFile(logFile);
        t.put_CreateSpectrum(createSpectrum);
        t.put_SpectrumChanged(false);
    }
    if (!ok) {
        ShowError(error);
        return false;
    }
    {
        TWaitCursor wait;
        const QString folder = QFileInfo(QString::fromStdString(ActiveFileName)).absolutePath();
        // The log is read from the folder of ActiveFileName, so Data holds whatever that
        // TARVEX.LOG contains after this point's calculation.
        ReadLogFile((folder + QStringLiteral("/TARVEX.LOG")).toStdString(), Data);
        // Only depth-resolution columns are kept, and of those only columns that have data.
        Data.DeleteAllCategoriesExcept(CategorySet({cat_DepthResolution}));
        Data.DeleteAllNoDataColumns();
    }
    ShowReady();
    // The point carries the energy and angle read back from TARVEX after the calculation.
    Data.Energy = t.get_Energy();
    Data.Angle = t.get_Alpha();
    Data.Depth = -1;
    return true;
}

void TLogViewForm::CalculateDepthScan()
{
    // The window is shown only when the point was calculated and read; otherwise it is dropped.
    auto w = MakeDataWindow(1);
    if (CalculateResolutionPoint(*w->Data, WholeTargetDepth))
        AddDataWindow(std::move(w));
}

void TLogViewForm::CalculateAngleScan(double AlphaMin, double AlphaMax, int32_t AlphaStep, int32_t Geometry0, double D)
{
    if (AlphaStep <= 0)
        return;
    TTarvexClient& t = Tarvex();
    auto w = MakeDataWindow(2);
    TSimDataArray points;
    std::set<std::string> told;
    // One slot per angle, added even when the point fails or is skipped, so slot k always holds
    // angle i = k; e.g. 0° to 60° in 4 steps gives 0°, 20°, 40°, 60°.
    for (int i = 0; i < AlphaStep; ++i) {
        const int k = points.AddSimData();
        if (PutPointValues(
                [&] {
                    t.put_Alpha(ScanPoint(AlphaMin, AlphaMax, i, AlphaStep));
                    t.SetBeta(Geometry0);
                },
                told))
            CalculateResolutionPoint(*points.SimData[size_t(k)], D);
    }
    // CombineByAngle merges the per-angle results into the window's data at depth D, also after an
    // abort; the window is shown only for a finished scan.
    CombineByAngle(points, *w->Data, D);
    if (!AbortCalculation)
        AddDataWindow(std::move(w));
}

void TLogViewForm::CalculateEnergyScan(double EMin, double EMax, int32_t EStep, double D)
{
    if (EStep <= 0)
        return;
    TTarvexClient& t = Tarvex();
    auto w = MakeDataWindow(3);
    TSimDataArray points;
    std::set<std::string> told;
    for (int i = 0; i < EStep; ++i) {
        // As in the angle scan, slot i belongs to energy i whether or not it was calculated.
        const int k = points.AddSimData();
        if (PutPointValues([&] { t.put_Energy(ScanPoint(EMin, EMax, i, EStep)); }, told))
            CalculateResolutionPoint(*points.SimData[size_t(k)], D);
    }
    CombineByEnergy(points, *w->Data, D);
    if (!AbortCalculation)
        AddDataWindow(std::move(w));
}

void TLogViewForm::CalculateAngleEnergyScan(double EMin, double EMax, int32_t EStep, double AlphaMin, double AlphaMax,
                                            int32_t AlphaStep, int32_t Geometry0, double D)
{
    if (EStep <= 0 || AlphaStep <= 0)
        return;
    TTarvexClient& t = Tarvex();
    TSimDataArray points;
    std::set<std::string> told;
    for (int i = 0; i < EStep; ++i) {
        // an energy Tarvex refuses leaves out the whole row of its angles
        const bool energy = PutPointValues([&] { t.put_Energy(ScanPoint(EMin, EMax, i, EStep)); }, told);
        for (int j = 0; j < AlphaStep; ++j) {
            // Slots are added row by row, so energy i and angle j are slot i × AlphaStep + j; 3
            // energies by 4 angles give 12 slots, energy 2, angle 1 in slot 9.
            const int k = points.AddSimData();
            if (energy && PutPointValues(
                              [&] {
                                  t.put_Alpha(ScanPoint(AlphaMin, AlphaMax, j, AlphaStep));
                                  t.SetBeta(Geometry0);
                              },
                              told))
                CalculateResolutionPoint(*points.SimData[size_t(k)], D);
        }
    }
    TSimMatrixData M;
    CombineByEnergyAndAngle(points, M, D);
    M.DeleteMatrixSmaller(0);
    // An aborted scan makes no contour window at all.
    if (AbortCalculation)
        return;
    // One contour window per reaction: the window takes the reaction of the first matrix left, and
    // deleting that reaction from M is what moves the loop on to the next.
    while (M.NumberOfMatrices() > 0) {
        auto w = std::make_unique<TContourDataWindow>(this);
        w->DataType = 11;
        const std::string reaction = M.Get_Reaction(0);
        w->Data->AddReaction(reaction, M);
        w->Data->Energy = M.Energy;
        w->Data->Angle = M.Angle;
        w->Data->Depth = M.Depth;
        M.DeleteReaction(reaction);
        AddContourDataWindow(std::move(w));
    }
}

bool TLogViewForm::PutPointValues(const std::function<void()>& Put, std::set<std::string>& Told)
{
    // After an abort no more values are put, so every later point is skipped.
    if (AbortCalculation)
        return false;
    try {
        Put();
        return true;
    } catch (const ETarvexCallError& refused) {
        // A Tarvex that does not answer a plain question either is gone:
        // the scan ends with the first error, not with one per point.
        try {
            Tarvex().get_FileName();
        } catch (const ETarvexCallError&) {
            throw refused;
        }
        const std::string text = "Error calculating data from file " + ActiveFileName + "\r\n" + refused.what();
        // Each distinct message is shown once per scan, so a value refused at every point gives
        // one box, not one per point; the point is then skipped.
        if (Told.insert(text).second)
            ShowError(text);
        return false;
    }
}

bool TLogViewForm::FileIsOpen(const char* Message)
{
    // A TARVEX without a file name has no document to calculate; without a connection Tarvex()
    // throws instead.
    if (!Tarvex().get_FileName().empty())
        return true;
    ShowError(Message);
    return false;
}

bool TLogViewForm::RunDialog(TScanForm& Form)
{
    // The dialog gets the claimed TARVEX as its Setup; without one Tarvex() throws before the
    // dialog opens.
    Form.Setup = &Tarvex();
    // Any result other than Rejected counts as accepted.
    return RunScanDialog(Form) != QDialog::Rejected;
}

void TLogViewForm::CalculateDepthResolutionClick()
{
    Command([this] {
        if (!FileIsOpen(NoDepthFile))
            return;
        // Geometry is shared by all four scan dialogs: each starts with the last one chosen and
        // stores its own choice when accepted.
        DepthForm->SetGeometry(Geometry);
        if (!RunDialog(*DepthForm))
            return;
        Geometry = DepthForm->Geometry();
        // Clears an abort left over from an earlier scan, which would otherwise skip every point
        // of this one.
        AbortCalculation = false;
        CalculateDepthScan();
        DepthForm->RestoreInitial();
    });
}

void TLogViewForm::CalculateAngleDistributionClick()
{
    Command([this] {
        if (!FileIsOpen(NoAngleFile))
            return;
        // The angle dialog takes only geometry 0 or 1; any other remembered value starts it at 1.
        AngleForm->SetGeometry(Geometry == 0 || Geometry == 1 ? Geometry : 1);
        if (!RunDialog(*AngleForm))
            return;
        Geometry = AngleForm->Geometry();
        AbortCalculation = false;
        CalculateAngleScan(AngleForm->AlphaMin, AngleForm->AlphaMax, AngleForm->AlphaStep, Geometry, AngleForm->D);
        AngleForm->RestoreInitial();
    });
}

void TLogViewForm::CalculateEnergyDistributionClick()
{
    Command([this] {
        if (!FileIsOpen(NoEnergyFile))
            return;
        EnergyForm->SetGeometry(Geometry);
        if (!RunDialog(*EnergyForm))
            return;
        Geometry = EnergyForm->Geometry();
        AbortCalculation = false;
        CalculateEnergyScan(EnergyForm->EMin, EnergyForm->EMax, EnergyForm->EStep, EnergyForm->D);
        EnergyForm->RestoreInitial();
    });
}

void TLogViewForm::CalculateAngleEnergyDistributionClick()
{
    Command([this] {
        if (!FileIsOpen(NoEnergyFile))
            return;
        AngleEnergyForm->SetGeometry(Geometry);
        if (!RunDialog(*AngleEnergyForm))
            return;
        Geometry = AngleEnergyForm->Geometry();
        AbortCalculation = false;
        const TAngleEnergyForm& f = *AngleEnergyForm;
        CalculateAngleEnergyScan(f.EMin, f.EMax, f.EStep, f.AlphaMin, f.AlphaMax, f.AlphaStep, Geometry, f.D);
        AngleEnergyForm->RestoreInitial();
    });
}

// ---- the server's view of the depth windows ---------------------------------

int TLogViewForm::NumberOfDepthResolutions() const
{
    // Counts columns over depth windows (DataType 1) in list order, skipping empty slots; windows
    // of 3 and 2 columns give 5.
    int n = 0;
    for (const auto& w : DataWindow)
        if (w && w->DataType == 1)
            n += w->Data->NumberOfColums();
    return n;
}

std::string TLogViewForm::DepthResolutionTitle(int i) const
{
    // Indexes count from 1 across windows: with windows of 3 and 2 columns, i = 4 is the first
    // column of the second window; out of range gives "".
    int n = 0;
    for (const auto& w : DataWindow)
        if (w && w->DataType == 1)
            for (int j = 0; j < w->Data->NumberOfColums(); ++j)
                if (++n == i)
                    return w->Data->GetTitle(j);
    return "";
}

const TDataColumn* TLogViewForm::FinalColumn(int i) const
{
    // Only final-resolution columns count here, numbered from 1 across the depth windows in the
    // same order, so this numbering can differ from DepthResolutionTitle's.
    int n = 0;
    for (const auto& w : DataWindow)
        if (w && w->DataType == 1)
            for (int j = 0; j < w->Data->NumberOfColums(); ++j)
                if (w->Data->ColumnIsFinalResolution(j) && ++n == i)
                    return w->Data->Column[size_t(j)].get();
    return nullptr;
}

int TLogViewForm::NumberOfFinalDepthResolutions() const
{
    int n = 0;
    for (const auto& w : DataWindow)
        if (w && w->DataType == 1)
            n += w->Data->NumberOfFinalResolutionColums();
    return n;
}

std::string TLogViewForm::FinalDepthResolutionTitle(int i) const
{
    const TDataColumn* c = FinalColumn(i);
    return c ? c->Title : std::string();
}

double TLogViewForm::FinalDepthResolution(int i, double Depth) const
{
    const TDataColumn* c = FinalColumn(i);
    // Interpolated at Depth in the i-th final column; 0 when there is no such column.
    return c ? c->Interpolate(Depth) : 0;
}

int TLogViewForm::NumberOfFinalDepthResolutionNodes(int i) const
{
    const TDataColumn* c = FinalColumn(i);
    return c ? int(c->x.size()) : 0;
}

double TLogViewForm::FinalDepthResolutionNodeX(int i, int n) const
{
    const TDataColumn* c = FinalColumn(i);
    // Nodes count from 1; a node past the end, or a missing column, gives 0.
    return c && n >= 1 && size_t(n) <= c->x.size() ? c->x[size_t(n - 1)] : 0;
}

double TLogViewForm::FinalDepthResolutionNodeY(int i, int n) const
{
    const TDataColumn* c = FinalColumn(i);
    return c && n >= 1 && size_t(n) <= c->y.size() ? c->y[size_t(n - 1)] : 0;
}

bool TLogViewForm::FinalDepthResolutionNodeBreak(int i, int n) const
{
    const TDataColumn* c = FinalColumn(i);
    return c && n >= 1 && size_t(n) <= c->Break.size() && c->Break[size_t(n - 1)];
}

void TLogViewForm::BringToRear() { lower(); }

// ---- the other commands -----------------------------------------------------

TChartForm* TLogViewForm::ActiveChart() const
{
    // Without an active sub-window the last one in the list is used, so commands still find a
    // chart when none is active.
    QMdiSubWindow* s = MdiArea->activeSubWindow();
    if (!s && !MdiArea->subWindowList().isEmpty())
        s = MdiArea->subWindowList().last();
    // A sub-window that is not a chart gives nullptr.
    return s ? qobject_cast<TChartForm*>(s->widget()) : nullptr;
}

TDataWindow* TLogViewForm::ActiveDataWindow() const
{
    TChartForm* c = ActiveChart();
    // Finds the data window whose chart is the active one; a contour chart finds none here.
    for (const auto& w : DataWindow)
        if (w && c && w->Window == c)
            return w.get();
    return nullptr;
}

TContourDataWindow* TLogViewForm::ActiveContourDataWindow() const
{
    TChartForm* c = ActiveChart();
    for (const auto& w : ContourDataWindow)
        if (w && c && w->Window == c)
            return w.get();
    return nullptr;
}

void TLogViewForm::NewItemClick()
{
    if (!Busy())
        CloseAllDataWindows();
}

void TLogViewForm::OpenItemClick()
{
    if (Busy())
        return;
    const QString name = Filedialogs::GetOpenFileName(this, QString::fromLatin1(OpenFilter));
    if (!name.isEmpty())
        OpenFile(name.toStdString());
}

void TLogViewForm::WriteDataItemClick()
{
    TChartForm* c = ActiveChart();
    if (!c)
        return;
    const QString name = Filedialogs::GetSaveFileName(this, QString::fromLatin1(SaveFilter));
    if (!name.isEmpty())
        c->WriteDataToFile(name.toStdString());
}

void TLogViewForm::ExitItemClick() { close(); }

void TLogViewForm::CopyDataItemClick()
{
    if (TChartForm* c = ActiveChart())
        c->WriteDataToClipboard();
}

void TLogViewForm::CopyPageItemClick()
{
    if (TChartForm* c = ActiveChart())
        c->CopyPageToClipboard();
}

void TLogViewForm::Plot1Click()
{
    auto* xy = qobject_cast<TXYChartForm*>(ActiveChart());
    ShowMarksItem->setChecked(xy && xy->MarksVisible());
}

void TLogViewForm::SelectDataClick()
{
    // XY data windows are tried first, then contour windows; each runs its own SelectDataToWindow.
    if (TDataWindow* w = ActiveDataWindow())
        w->SelectDataToWindow();
    else if (TContourDataWindow* cw = ActiveContourDataWindow())
        cw->SelectDataToWindow();
}

void TLogViewForm::RescalexAxisClick()
{
    if (auto* xy = qobject_cast<TXYChartForm*>(ActiveChart()))
        xy->ScaleX();
    else if (auto* ct = qobject_cast<TContourChartForm*>(ActiveChart()))
        ct->ScaleX();
}

void TLogViewForm::RescaleYAxisClick()
{
    if (auto* xy = qobject_cast<TXYChartForm*>(ActiveChart()))
        xy->ScaleY();
    else if (auto* ct = qobject_cast<TContourChartForm*>(ActiveChart()))
        ct->ScaleY();
}

void TLogViewForm::RescalezAxisClick()
{
    if (auto* ct = qobject_cast<TContourChartForm*>(ActiveChart()))
        ct->ScaleZ();
}

void TLogViewForm::xAxisClick()
{
    if (TChartForm* c = ActiveChart())
        c->ShowAxisDialog(c->Chart()->xAxis);
}

void TLogViewForm::yAxisClick()
{
    if (TChartForm* c = ActiveChart())
        c->ShowAxisDialog(c->Chart()->yAxis);
}

void TLogViewForm::zAxisClick()
{
    TChartForm* c = ActiveChart();
    // Only contour charts have a z-axis; other charts get a note, and no chart at all gets
    // nothing.
    if (auto* ct = qobject_cast<TContourChartForm*>(c))
        ct->ShowZAxisDialog();
    else if (c)
        ShowInformation("A z-axis is not available for this plot.");
}

void TLogViewForm::ShowMarksClick()
{
    auto* xy = qobject_cast<TXYChartForm*>(ActiveChart());
    if (!xy)
        return;
    // Toggles: shown marks are hidden, otherwise all are shown.
    if (xy->MarksVisible())
        xy->HideAllMarks();
    else
        xy->ShowAllMarks();
}

void TLogViewForm::DuplicateWindowClick()
{
    const TDataWindow* source = ActiveDataWindow();
    if (!source)
        return;
    // The copy has the source's type and SetEqual's copy of its contents, and is numbered at the
    // end of the list like a new window.
    auto w = MakeDataWindow(source->DataType);
    w->SetEqual(*source);
    const int index = int(DataWindow.size());
    w->Window->Number = index;
    w->Window->ShowInMdiArea(MdiArea);
    DataWindow.push_back(std::move(w));
}

void TLogViewForm::UsersGuideClick()
{
    // Without a guide of its own, Tarvex's covers Holvanta in its companions chapter.
    Updf::OpenPDF(Companions::UsersGuide("HOLVANTA-Users-Guide.pdf"), -1, "");
}

void TLogViewForm::AboutClick()
{
    // This text stays when TARVEX cannot be asked; any std::exception from the query is dropped.
    AboutBox->TARVEXVersion = "x.xx";
    try {
        AboutBox->TARVEXVersion = Tarvex().get_Version();
    } catch (const std::exception&) {
    }
    AboutBox->show();
}

} // namespace Holvanta
