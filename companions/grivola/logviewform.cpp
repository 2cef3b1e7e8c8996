/*
 * The Grivola main window. It reads either a calculation log or a TARVEX document into Data. For a
 * document, TARVEX is made to calculate with logging on, and the TARVEX.LOG in the document's
 * folder is then read. Curves are shown in MDI chart windows kept in DataWindow at the index equal
 * to their Number. Opening runs OpenFile → ClearAll → ReadDataShown → ReadData → CalculateInTarvex
 * (documents only) → ReadLogFile, then shows the first group in a new window. Update reads the
 * active file again without reopening it in TARVEX and refreshes every open window. Closed windows
 * report through posted events that free their slot.
 */
#include "companions/grivola/logviewform.h"

#include "companions/charts/xychartform.h"
#include "companions/common/readlogfile.h"
#include "companions/common/usersguide.h"
#include "companions/grivola/aboutbox.h"
#include "companions/grivola/dataselectform.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/scalefactor.h"
#include "foundation/windowkit/waitcursor.h"
#include "platform/presenters.h"

#include <qcustomplot.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace Grivola {

TLogViewForm* LogViewForm = nullptr;

namespace {

// Line break of the messages shown in error dialogs.
const char* const CRLF = "\r\n";

std::string AbsoluteName(const std::string& FileName)
{
    return QFileInfo(QString::fromStdString(FileName)).absoluteFilePath().toStdString();
}

// The folder of a file with its closing separator.
std::string FolderOf(const std::string& FileName)
{
    // absolutePath has no closing separator, so "/" is appended before a file name is joined on.
    // Example: "/data/run/a.xtvd" gives "/data/run/".
    return QFileInfo(QString::fromStdString(FileName)).absolutePath().toStdString() + "/";
}

// The hourglass while TARVEX works on a document; afterwards, however the
// work ended, TARVEX's document counts as unchanged again (Grivola's
// calculations are no edits of the user's).
class TTarvexWork {
public:
    explicit TTarvexWork(TTarvexClient& Tarvex) : tarvex_(Tarvex) {}
    ~TTarvexWork()
    {
        try {
            // A destructor must let no exception escape, so a failing call is swallowed here.
            tarvex_.put_SpectrumChanged(false);
        } catch (const ETarvexCallError&) {
            // TARVEX is gone: nothing is left to mark.
        }
    }
    TTarvexWork(const TTarvexWork&) = delete;
    TTarvexWork& operator=(const TTarvexWork&) = delete;

private:
    // Declared before tarvex_ and therefore destroyed after it, after the destructor body, so the
    // hourglass lasts until the document has been marked unchanged.
    TWaitCursor wait_;
    TTarvexClient& tarvex_;
};

} // namespace

std::string UsersGuide() { return Companions::UsersGuide(UsersGuideName); }

TFileRoute FileRoute(const std::string& FileName)
{
    // The suffix after the last dot, in upper case. Example: "run.xtvd" gives "XTVD", which
    // contains "TVD", so the route is Document; "TARVEX.LOG" gives Log. A name without a suffix
    // gives None.
    const QString ext = QFileInfo(QString::fromStdString(FileName)).suffix().toUpper();
    if (ext.isEmpty())
        return TFileRoute::None;
    if (ext.contains("TVD") || ext == "XML" || ext == "IDF")
        return TFileRoute::Document;
    if (ext.contains("LOG"))
        return TFileRoute::Log;
    return TFileRoute::None;
}

std::string FirstArgument(const QStringList& Arguments)
{
    // Entry 0 is the program itself; an empty string when no argument follows it.
    return Arguments.size() > 1 ? Arguments.at(1).toStdString() : std::string();
}

TLogViewForm::TLogViewForm(const TTarvexConnector& Connect, QWidget* parent) : TPMMainForm(parent)
{
    setObjectName("LogViewForm");
    // Only the first instance is recorded; the destructor clears the global only when it points
    // here.
    if (!LogViewForm)
        LogViewForm = this;
    setWindowTitle("Grivola");
    setWindowIcon(QIcon(ProgramIconResource));
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("MdiArea");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    CreateMenus();
    // Runs after the menus exist, because SetPixelsPerInch in FormCreate sets the menu images.
    FormCreate(Connect);
}

TLogViewForm::~TLogViewForm()
{
    // The chart windows go first, before the TARVEX connection is released.
    CloseAllDataWindows();
    TARVEX.reset(); // lets a TARVEX started for Grivola end
    if (LogViewForm == this)
        LogViewForm = nullptr;
}

void TLogViewForm::FormCreate(const TTarvexConnector& Connect)
{
    {
        // The hourglass covers only the claim, so an error dialog shows with the normal cursor.
        TWaitCursor wait;
        TARVEX = ClaimTarvex(Connect, "Grivola", ClaimError);
    }
    // The window opens even without TARVEX; logs can still be read, and documents fail in
    // CalculateInTarvex.
    if (!TARVEX)
        ShowError(ClaimError);
    setAcceptDrops(true);
    SetPixelsPerInch(PixelsPerInch());
    // 80 % of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        // Example: a 1920×1080 screen gives 1536×864.
        const int w = int(std::nearbyint(0.8 * g.width())), h = int(std::nearbyint(0.8 * g.height()));
        SetDesignSize(w, h);
        resize(w, h);
    }
}

// --- menus ---

QAction* TLogViewForm::AddAction(QMenu* Menu, const QString& Caption, const char* Picture)
{
    QAction* a = Menu->addAction(Caption);
    // The key is the menu title and the caption, ampersands included, such as "&File/&Open...";
    // Action looks actions up by this key.
    actions_[Menu->title().toStdString() + "/" + Caption.toStdString()] = a;
    if (Picture)
        AddMenuPicture(a, QString(":/grivola/pictures/%1.svg").arg(Picture));
    return a;
}

QAction* TLogViewForm::Action(const std::string& Path) const
{
    const auto it = actions_.find(Path);
    return it == actions_.end() ? nullptr : it->second;
}

void TLogViewForm::CreateMenus()
{
    // Runs F on the active chart window; nothing without one.
    auto onChart = [this](auto F) {
        // The chart is looked up at the moment the action is triggered, not when the menu is
        // built.
        return [this, F] {
            if (TXYChartForm* w = ActiveChart())
                F(*w);
        };
    };

    QMenu* file = menuBar()->addMenu("&File");
    connect(AddAction(file, "&New", "new"), &QAction::triggered, this, &TLogViewForm::ClearAll);
    QAction* open = AddAction(file, "&Open...", "open");
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &TLogViewForm::OpenClick);
    connect(AddAction(file, "&Write data...", "write"), &QAction::triggered, this, &TLogViewForm::WriteDataClick);
    file->addSeparator();
    QAction* exit = AddAction(file, "&Exit");
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu("&Edit");
    connect(AddAction(edit, "&Copy data", "copy"), &QAction::triggered, this,
            onChart([](TXYChartForm& w) { w.WriteDataToClipboard(); }));
    connect(AddAction(edit, "Copy &page"), &QAction::triggered, this,
            onChart([](TXYChartForm& w) { w.CopyPageToClipboard(); }));

    QMenu* plot = menuBar()->addMenu("&Plot");
    connect(AddAction(plot, "&Select data...", "select"), &QAction::triggered, this, &TLogViewForm::Selectdata1Click);
    QAction* update = AddAction(plot, "&Update data", "update");
    update->setShortcut(Qt::Key_F5);
    connect(update, &QAction::triggered, this, &TLogViewForm::UpdateDataClick);
    plot->addSeparator();
    connect(AddAction(plot, "Rescale x-axis"), &QAction::triggered, this, onChart([](TXYChartForm& w) {
                w.ScaleX();
                w.Chart()->replot();
            }));
    connect(AddAction(plot, "Rescale y-axis"), &QAction::triggered, this, onChart([](TXYChartForm& w) {
                w.ScaleY();
                w.Chart()->replot();
            }));
    connect(AddAction(plot, "x-axis..."), &QAction::triggered, this,
            onChart([](TXYChartForm& w) { w.ShowAxisDialog(w.Chart()->xAxis); }));
    connect(AddAction(plot, "y-axis..."), &QAction::triggered, this,
            onChart([](TXYChartForm& w) { w.ShowAxisDialog(w.Chart()->yAxis); }));
    plot->addSeparator();
    QAction* marks = AddAction(plot, "Show marks");
    marks->setCheckable(true);
    // The check mark tells whether the active window shows its marks; the
    // command turns them the other way.
    connect(plot, &QMenu::aboutToShow, this, [this, marks] {
        // Runs each time the Plot menu opens, so the check follows whichever window is active.
        const TXYChartForm* w = ActiveChart();
        marks->setChecked(w && w->MarksVisible());
    });
    connect(marks, &QAction::triggered, this, onChart([](TXYChartForm& w) {
                if (w.MarksVisible())
                    w.HideAllMarks();
                else
                    w.ShowAllMarks();
                w.Chart()->replot();
            }));

    QMenu* window = menuBar()->addMenu("&Window");
    connect(AddAction(window, "&New window", "window"), &QAction::triggered, this, [this] { NewDataWindow(); });
    connect(AddAction(window, "&Close all windows"), &QAction::triggered, this, &TLogViewForm::CloseAllDataWindows);

    QMenu* help = menuBar()->addMenu("&Help");
    QAction* guide = AddAction(help, "&User's guide");
    guide->setShortcut(QKeySequence::HelpContents);
    connect(guide, &QAction::triggered, this, [] { Updf::OpenPDF(UsersGuide(), -1, ""); });
    connect(AddAction(help, "&About"), &QAction::triggered, this, [this] {
        // The TAboutBox constructor records itself in AboutBox, so later clicks reuse the same
        // box.
        if (!AboutBox)
            new TAboutBox(this);
        AboutBox->show();
        AboutBox->raise();
    });
}

void TLogViewForm::SetPixelsPerInch(int DPI)
{
    TPMMainForm::SetPixelsPerInch(DPI);
    SetMenuImages(DPI);
}

// --- files ---

void TLogViewForm::ShowError(const std::string& Text)
{
    MessagePresenter().Present({"Grivola", Text, TMsgDlgType::mtError, mbOK});
}

void TLogViewForm::OpenClick()
{
    // An empty name means the dialog was cancelled.
    const QString name = Filedialogs::GetOpenFileName(this, OpenFilter);
    if (!name.isEmpty())
        OpenFile(name.toStdString());
}

void TLogViewForm::WriteDataClick()
{
    TXYChartForm* w = ActiveChart();
    if (!w)
        return;
    const QString name = Filedialogs::GetSaveFileName(this, WriteDataFilter);
    if (!name.isEmpty())
        w->WriteDataToFile(name.toStdString());
}

void TLogViewForm::OpenFile(const std::string& FileName)
{
    // Clears before reading, so the old windows and data are gone even when the new file fails.
    ClearAll();
    if (!ReadDataShown(FileName, true))
        return;
    // ActiveFileName may now be the document name TARVEX reported rather than FileName.
    setWindowTitle(QString::fromStdString("Grivola - " + ActiveFileName));
    ShowFirstGroup(*NewDataWindow());
}

void TLogViewForm::ShowFirstGroup(TXYChartForm& Window)
{
    if (Data.NumberOfColums() == 0)
        return;
    // The reaction and group of column 0 decide what is shown. Example: if column 0 is an energy
    // of "Projectile data", every "Projectile data" column under "Energies" is added.
    const std::string reaction = Data.Get_Reaction(0);
    const std::string group = TDataSelectForm::GroupName(Data.Get_Category(0), Data.Get_DataType(0));
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        if (Data.Get_Reaction(i) == reaction &&
            TDataSelectForm::GroupName(Data.Get_Category(i), Data.Get_DataType(i)) == group)
            Window.AddColumn(*Data.Column[size_t(i)]);
    // Scales once, after all the columns have been added.
    Window.ScaleToData();
    Window.Chart()->replot();
}

bool TLogViewForm::ReadDataShown(const std::string& FileName, bool OpenInTarvex)
{
    // Errors that ReadData shows itself still count as success here, and Data then stays empty
    // after its Reset; only ELogReadError returns false.
    try {
        ReadData(FileName, OpenInTarvex);
        return true;
    } catch (const ELogReadError& e) {
        ShowError(e.what());
        return false;
    }
}

void TLogViewForm::ReadData(const std::string& FileName, bool OpenInTarvex)
{
    // Set before routing, so Update can retry this file; CalculateInTarvex may replace it with
    // TARVEX's name.
    ActiveFileName = FileName;
    std::string logName;
    // Reset first, so every early return below leaves Data empty.
    Data.Reset();
    switch (FileRoute(FileName)) {
    case TFileRoute::Document: {
        const std::string error = CalculateInTarvex(FileName, OpenInTarvex, logName);
        if (!error.empty()) {
            ShowError(error);
            return;
        }
        break;
    }
    case TFileRoute::Log: logName = FileName; break;
    case TFileRoute::None:
        ShowError("Error reading file " + FileName + CRLF +
                  "Grivola reads TARVEX data files (.xtvd, .tvd, .xml, .idf) and calculation logs (.log).");
        return;
    }
    TWaitCursor wait;
    // Throws ELogReadError to ReadDataShown.
    ReadLogFile(logName, Data);
}

std::string TLogViewForm::CalculateInTarvex(const std::string& FileName, bool OpenInTarvex, std::string& LogName)
{
    if (!TARVEX)
        return "Error reading file " + FileName + CRLF + "Grivola has no connection to TARVEX.";
    // The absolute name is handed to TARVEX and is also the fallback document name.
    const std::string name = AbsoluteName(FileName);
    // Made before the first TARVEX call, so every return and every exception below leaves the
    // document unchanged and ends the hourglass.
    TTarvexWork work(*TARVEX);
    // The prefix moves on with each stage, so a message tells which stage failed.
    std::string failure = "Error reading file " + FileName;
    try {
        // With OpenInTarvex false, as on Update, the document already open in TARVEX is calculated
        // again.
        if (OpenInTarvex && !TARVEX->OpenAs(name, -1)) {
            const std::string why = OpenFailureReason(*TARVEX);
            return why.empty() ? failure : failure + CRLF + why;
        }
        const std::string opened = TARVEX->get_FileName();
        const std::string document = opened.empty() ? name : opened;
        ActiveFileName = document;

        failure = "Error using file " + FileName;
        bool rough = TARVEX->get_HasSubstrateRoughness();
        // Layers are numbered from 1; the loop stops at the first rough layer.
        for (int i = 1, n = TARVEX->get_NumberOfLayers(); i <= n && !rough; ++i)
            rough = TARVEX->get_HasLayerRoughness(i);
        if (rough)
            return failure + CRLF + "GRIVOLA does not support target roughness";
        TARVEX->put_LogFile(true); // stays on: later calculations log as well
        if (TARVEX->get_DualScattering())
            return failure + CRLF + "GRIVOLA does not support dual scattering";

        failure = "Error calculating data from file " + FileName;
        if (!TARVEX->CalculateSpectrum())
            return failure;
        // TARVEX writes its log into the document's folder.
        LogName = FolderOf(document) + "TARVEX.LOG";
    } catch (const ETarvexCallError& e) {
        return failure + CRLF + e.what();
    }
    // An empty string means success, with LogName set.
    return {};
}

// --- plot ---

void TLogViewForm::Selectdata1Click()
{
    if (Data.NumberOfColums() == 0) {
        MessagePresenter().Present({"Grivola", NoDataText, TMsgDlgType::mtWarning, mbOK});
        return;
    }
    // A QPointer, so a window deleted while the dialog runs reads as null afterwards.
    QPointer<TXYChartForm> w = ActiveChart();
    if (!w)
        w = NewDataWindow();
    // The window's current columns start out marked in the dialog.
    const std::vector<bool> shown = w->ShownColumns(Data);
    // The dialog is created once; its constructor records it in DataSelectForm.
    if (!DataSelectForm)
        new TDataSelectForm(this);
    {
        TWaitCursor wait;
        DataSelectForm->SetValues(Data, shown);
    }
    DataSelectForm->exec(); // closed by OK or by the window's close button alike
    if (!w) // closed meanwhile
        return;
    w->ClearAllSeries();
    // Titles are added in the selected order; every column whose title matches is added,
    // duplicates included.
    for (const std::string& title : DataSelectForm->SelectedData())
        for (int i = 0; i < Data.NumberOfColums(); ++i)
            if (Data.GetTitle(i) == title)
                w->AddColumn(*Data.Column[size_t(i)]);
    w->ScaleToData();
}

void TLogViewForm::UpdateDataClick()
{
    // No file opened yet: uses the document currently open in TARVEX.
    if (ActiveFileName.empty() && TARVEX) {
        try {
            ActiveFileName = TARVEX->get_FileName();
        } catch (const ETarvexCallError& e) {
            ShowError(e.what());
            return;
        }
    }
    if (ActiveFileName.empty()) {
        MessagePresenter().Present({"Grivola", NoDataText, TMsgDlgType::mtWarning, mbOK});
        return;
    }
    // false: the file is not opened in TARVEX again, only recalculated and read.
    if (ReadDataShown(ActiveFileName, false))
        UpdateDataWindows();
}

void TLogViewForm::UpdateDataWindows()
{
    for (const auto& w : DataWindow) {
        // Slots of closed windows hold null and are skipped.
        if (!w)
            continue;
        for (const auto& column : Data.Column)
            w->UpdateColumn(*column);
        w->Chart()->replot();
    }
}

// --- chart windows ---

TXYChartForm* TLogViewForm::NewDataWindow()
{
    // The new window's Number is its index in DataWindow, and its name counts from 1, as in
    // "Data1" for index 0. DataWindow shrinks only through clear, so a number is not given out
    // twice until then.
    const int n = int(DataWindow.size());
    auto* w = new TXYChartForm(this);
    w->setObjectName(QString("Data%1").arg(n + 1));
    w->ParentFormHandle = this;
    w->Number = n;
    w->setWindowTitle(QString("Data%1").arg(n + 1));
    w->SetXAxisTitle(DepthAxisTitle);
    w->SetYAxisTitle("");
    DataWindow.emplace_back(w);
    QMdiSubWindow* sub = w->ShowInMdiArea(mdi_);
    sub->setWindowIcon(QIcon(":/grivola/pictures/window.svg"));
    mdi_->setActiveSubWindow(sub);
    w->Chart()->replot();
    return w;
}

void TLogViewForm::CloseAllDataWindows()
{
    // Null slots give delete nullptr, which does nothing.
    for (auto& w : DataWindow)
        delete w.data();
    DataWindow.clear();
    // Closing notices still on their way name numbers that are free again.
    QCoreApplication::removePostedEvents(this, TChartClosedEvent::XYChartClosed);
}

void TLogViewForm::ClearAll()
{
    CloseAllDataWindows();
    Data.Reset();
}

TXYChartForm* TLogViewForm::ActiveChart() const
{
    // An active subwindow that is not a chart falls through to the search below.
    if (QMdiSubWindow* sub = mdi_->currentSubWindow())
        if (auto* w = qobject_cast<TXYChartForm*>(sub->widget()))
            return w;
    // Not yet activated (the main window was never shown): the newest open one.
    for (auto it = DataWindow.rbegin(); it != DataWindow.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

// --- events ---

bool TLogViewForm::event(QEvent* event)
{
    if (const TChartClosedEvent* closed = AsChartClosed(event);
        closed && closed->type() == TChartClosedEvent::XYChartClosed) {
        const int n = closed->Number();
        // Only a notice with WParam 0 and a number inside DataWindow frees a slot. The slot is set
        // to null rather than erased, so the other windows keep their numbers.
        if (closed->WParam() == 0 && n >= 0 && n < int(DataWindow.size())) {
            delete DataWindow[size_t(n)].data();
            DataWindow[size_t(n)] = nullptr;
        }
        // A closing notice is consumed even when it frees nothing.
        return true;
    }
    return TPMMainForm::event(event);
}

void TLogViewForm::showEvent(QShowEvent* event)
{
    TPMMainForm::showEvent(event);
    // Only the first show opens the command-line file.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (!FirstArgument.empty())
        // After the window has appeared: a calculation may take a while.
        QTimer::singleShot(0, this, [this] { OpenFile(FirstArgument); });
}

void TLogViewForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted; dropEvent checks them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TLogViewForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL is used, and only when it names a local file.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    OpenFile(urls.first().toLocalFile().toStdString());
}

} // namespace Grivola
