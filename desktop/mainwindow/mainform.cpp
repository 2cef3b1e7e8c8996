#include "desktop/mainwindow/mainform.h"

#include "datafiles/import/dataio.h"
#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "datafiles/xml/xmlio.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/forms.h"
#include "desktop/dialogs/crseclistforms.h"
#include "desktop/calculators/calculatorforms.h"
#include "desktop/mainwindow/busyguard.h"
#include "desktop/mainwindow/commandscopes.h"
#include "desktop/dialogs/calibrationform.h"
#include "desktop/dialogs/chi2form.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/dialogs/geometryform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/resolutionform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/smallforms.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "datafiles/import/camio.h"
#include "foundation/fileutils.h"
#include "foundation/preferences.h"
#include "foundation/safesave.h"
#include "foundation/tpath.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/dialogs/targetsubforms.h"
#include "engine/calccontext.h"
#include "engine/calcremarks.h"
#include "engine/engineerror.h"
#include "engine/fitresult.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"
#include "engine/status.h"
#include "engine/upileup.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/stringutils.h"
#include "foundation/units.h"
#include "foundation/textio.h"
#include "foundation/umessages.h"
#include "foundation/units.h"
#include "foundation/uregistry.h"
#include "platform/automationcall.h"
#include "platform/settingsstore.h"
#include "foundation/version.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/fitresultform.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/scalefactor.h"
#include "foundation/help.h"
#include "datafiles/legacy/rumpio.h"
#include "physics/crseclistio.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/sigmacalc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"

#include <QApplication>
#include <QClipboard>
#include <QPrintDialog>
#include <QPrinter>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QIcon>
#include <QKeyEvent>
#include <QTimer>
#include <QFile>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>

TReactionChoice ReactionsChoosen;
TDataSavedFlag DataSaved;
std::string OLEUser = "User";
TMainForm* MainForm = nullptr;

TDataSavedFlag& TDataSavedFlag::operator=(bool Value)
{
    if (!Value)
        ++changes_;
    Set(Value);
    return *this;
}

void TDataSavedFlag::ModelEdited() { Set(false); }

void TDataSavedFlag::Set(bool Value)
{
    value_ = Value;
    if (MainForm)
        MainForm->setWindowModified(!Value);
}

TReactionChoice::TReactionChoice() = default;
TReactionChoice::~TReactionChoice() = default;

TReactionChoice::TKey TReactionChoice::KeyOfModel()
{
    TKey k;
    if (Projectile) {
        k.Z = Projectile->Z;
        k.M = Projectile->M;
    }
    if (Setup)
        k.Theta = Setup->Theta();
    if (Calc)
        k.Isotopes = Calc->Isotopes;
    return k;
}

TReactionChoice& TReactionChoice::operator=(bool Value)
{
    value_ = Value;
    savedWhy_.clear();
    // While the choice holds, the live list is its selection; a copy is
    // taken only when a change drops it.
    kept_ = Value;
    key_ = KeyOfModel();
    list_.reset();
    limitsNotKept_.clear();
    return *this;
}

namespace {

// Reports every modal window shown (Platform::NoteModalWindow counts those
// shown while an automation member runs). One per application.
//
// For the tests only: while the file TARVEX_TEST_MODAL_ANSWER names exists,
// the modal window waiting for an answer, or else the active window, gets
// the key the file holds ("Escape"; Return otherwise), as if a person
// pressed it there, and the file is removed (a test of a hidden Tarvex has
// no other way into its windows). Never set otherwise.
class TModalWindowWatch : public QObject {
public:
    static void Install()
    {
        static QPointer<TModalWindowWatch> watch;
        if (!watch && QCoreApplication::instance())
            watch = new TModalWindowWatch(QCoreApplication::instance());
    }

private:
    explicit TModalWindowWatch(QObject* Application) : QObject(Application)
    {
        Application->installEventFilter(this);
        answerFile_ = qEnvironmentVariable("TARVEX_TEST_MODAL_ANSWER");
        if (answerFile_.isEmpty())
            return;
        auto* look = new QTimer(this);
        connect(look, &QTimer::timeout, this, [this] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window)
                window = QApplication::activeWindow();
            if (!window || !QFileInfo::exists(answerFile_))
                return;
            QFile answer(answerFile_);
            const bool escape = answer.open(QIODevice::ReadOnly) && answer.readAll().trimmed() == "Escape";
            answer.close();
            QFile::remove(answerFile_);
            const int key = escape ? Qt::Key_Escape : Qt::Key_Return;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        });
        look->start(100);
    }
    QString answerFile_;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(Watched);
            if (w->isWindow() && w->isModal())
                Platform::NoteModalWindow(w->metaObject()->className(), w->windowTitle().toStdString());
        }
        return false;
    }
};

// A status-bar panel for the progress object.
class TLabelPanel : public IStatusPanel {
public:
    explicit TLabelPanel(TStatusPanelLabel* label) : label_(label) {}
    void SetText(const std::string& Text) override
    {
        if (label_)
            label_->SetMessage(QString::fromStdString(Text));
    }

private:
    QPointer<TStatusPanelLabel> label_;
};

// The chi-square panel: "Χ²: 560.8   Χ²ᵣ: 0.614".
QString Chi2PanelText(double Chi2, double Reduced)
{
    return QString::fromStdString("Χ²: " + Numedit::FloatToStrX(1, Chi2) +
                                  "   Χ²ᵣ: " + Numedit::FloatToStrX(3, Reduced));
}

// How the degrees of freedom of the panel's Χ²ᵣ are counted, so that a value
// below 1 can be read: "Χ²ᵣ = Χ² / (581 channels − 3 fitted parameters)".
QString Chi2CountedText(int32_t DataPoints, int Method, int32_t FittedParameters)
{
    return QString::fromStdString("Χ²ᵣ = Χ² / (" + std::to_string(DataPoints) +
                                  (Method == 1 ? " region integrals" : " channels") + " − " +
                                  std::to_string(FittedParameters) + " fitted parameters)");
}

// Restores the message service's setting when a command ends.
class TShowMessageScope {
public:
    explicit TShowMessageScope(bool value) : old_(MessageDlgX->ShowMessage) { MessageDlgX->ShowMessage = value; }
    ~TShowMessageScope() { MessageDlgX->ShowMessage = old_; }

private:
    bool old_;
};

// M[c] -= P[c] for channels 1..Last; a channel left out of M keeps its 0.
void SubtractChannels(TSpectrum& M, const TSpectrum& P, int Last)
{
    Last = std::min(Last, MaxSpectrumChannel);
    for (int c = 1; c <= Last; ++c)
        if (!M.IsLeftOut(c))
            M.Data[size_t(c)] -= P.Data[size_t(c)];
}

bool ProgressVisible() { return AppearancePreferences ? AppearancePreferences->ProgressVisible : true; }

std::string FolderOf(const std::string& FileName)
{
    const QString dir = QFileInfo(QString::fromStdString(FileName)).absolutePath();
    return dir.toStdString() + "/";
}

const char* const kNotYet = "This command is not available yet.";

// The help menu's web pages: settings of the version's group, with defaults.
std::string SettingOr(const char* Name, const char* Default)
{
    std::string value;
    if (Uregistry::VersionStore().ReadString(Name, value) && !value.empty())
        return value;
    return Default;
}

void OpenWebPage(const std::string& URL)
{
    TWebPage page;
    page.URL = URL;
    if (page.Open())
        return;
    // The browser is reached through xdg-open: say which of the two is missing.
    const char* missing = QStandardPaths::findExecutable("xdg-open").isEmpty()
                              ? "xdg-open (package xdg-utils) is not installed. Install it and a web browser, for "
                                "example: sudo apt install xdg-utils firefox-esr"
                              : "No web browser could be started. Install one and make it the default, for "
                                "example: xdg-settings set default-web-browser firefox-esr.desktop";
    MessageDlgX->ShowError("Unable to open web page", "Unable to open the web page " + URL + ".\r\n" + missing);
}

struct TFormat {
    int Code;
    const char* Caption;
    const char* Filter;
};

const char* const kAsciiFilter =
    "Data files (*.dat)|*.dat|Text files (*.txt)|*.txt|ASCII files (*.asc)|*.asc|All files (*.*)|*.*";
const char* const kAllFiles = "All files (*.*)|*.*";

// The spectrum-data menu, in its order; the RUMP entry sits in the RUMP menu.
const TFormat kFormats[] = {
    {SpectrumFormatASCII, "&ASCII...", kAsciiFilter},
    {SpectrumFormatASCIIOneColumn, "ASCII (one co&lumn)...", kAsciiFilter},
    {SpectrumFormatAVA, "Canberra A&VA...", "Canberra AVA files (*.ava)|*.ava|All files (*.*)|*.*"},
    {SpectrumFormatCAM, "Canberra &CAM...", "Canberra CAM files (*.cnf; *.cam)|*.cnf;*.cam|All files (*.*)|*.*"},
    {SpectrumFormatEnergy, "&Energy/Counts...", kAsciiFilter},
    {SpectrumFormatMPA, "&FAST MPA...", "Fast MPA files (*.mpa)|*.mpa|All files (*.*)|*.*"},
    {SpectrumFormatIAEA, "IAEA S&PE...", "IAEA SPE files (*.spe)|*.spe|All files (*.*)|*.*"},
    {SpectrumFormatORV, "&ORV...",
     "All files (*.*)|*.*|*.QEL|*.QEL;*.qel|*.WUX|*.WUX;*.wux|*.CAL|*.CAL;*.cal|*.ORV|*.ORV;*.orv"},
    {SpectrumFormatISI, "IS&I...", "Data files (*.dat)|*.dat|All files (*.*)|*.*"},
    {SpectrumFormatMCERD, "&MCERD....", kAllFiles},
    {SpectrumFormatSwallow, "&Swallow...", kAllFiles},
    {SpectrumFormatUser, "&User...", kAllFiles},
    {SpectrumFormatIDF, "&XTVD and IDF...",
     "xtvd files (*.xtvd)|*.xtvd|idf files (*.idf)|*.idf|xml files (*.xml)|*.xml|All files (*.*)|*.*"},
};
const TFormat kRumpFormat = {SpectrumFormatRUMP, "&Read RBS File...",
                             "Rump RBS files (*.rbs)|*.rbs|All files (*.*)|*.*"};
const char* const kLcmFilter = "RUMP sample description files (*.LCM)|*.LCM;*.lcm|All files (*.*)|*.*";

// The preference that shows a format's entry.
bool TDataPreferences::*FormatFlag(int Format)
{
    switch (Format) {
    case SpectrumFormatORV: return &TDataPreferences::ORVVisible;
    case SpectrumFormatASCII: return &TDataPreferences::ASCIIVisible;
    case SpectrumFormatCAM: return &TDataPreferences::CAMVisible;
    case SpectrumFormatISI: return &TDataPreferences::ISIVisible;
    case SpectrumFormatUser: return &TDataPreferences::UserVisible;
    case SpectrumFormatMCERD: return &TDataPreferences::MCERDVisible;
    case SpectrumFormatSwallow: return &TDataPreferences::SwallowVisible;
    case SpectrumFormatEnergy: return &TDataPreferences::EnergyVisible;
    case SpectrumFormatIDF: return &TDataPreferences::IDFVisible;
    case SpectrumFormatAVA: return &TDataPreferences::AVAVisible;
    case SpectrumFormatMPA: return &TDataPreferences::MPAVisible;
    case SpectrumFormatASCIIOneColumn: return &TDataPreferences::ASCIIOneColumnVisible;
    default: return &TDataPreferences::IAEAVisible;
    }
}

const char* FormatFilter(int Format)
{
    if (Format == kRumpFormat.Code)
        return kRumpFormat.Filter;
    for (const TFormat& f : kFormats)
        if (f.Code == Format)
            return f.Filter;
    return kAllFiles;
}

} // namespace

// The chart values of an opened document.
struct TOpenedChart {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    bool XLog = false, YLog = false;
    bool LegendOutside = true;
    bool ElementSpectra = false, IsotopeSpectra = false;
    bool HaveGraphic = false;
    TSpectrumGraphic Graphic;
    Idfio::TReactionChoiceState Reactions;
    // What the document records of its simulated spectrum's model (null: nothing).
    std::shared_ptr<const TStoredSpectrumOrigin> Origin;
};

TMainForm::TMainForm(QWidget* parent) : TPMMainForm(parent)
{
    MainForm = this;
    chart_ = new TRBSChart(this);
    setCentralWidget(chart_);

    // Status bar: three progress panels sharing the room in the ratio of
    // their design widths (a long progress text is cut), and the chi-square
    // panel at the right, always as wide as its text.
    for (int w : {280, 350, 350}) {
        auto* label = new TStatusPanelLabel(this);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panels_.push_back(label);
        statusBar()->addWidget(label, w);
    }
    auto* chi2 = new TStatusPanelLabel(this);
    chi2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chi2->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    panels_.push_back(chi2);
    statusBar()->addPermanentWidget(chi2, 0);
    panels_[0]->setText("Ready");
    statusBar()->installEventFilter(this);
    TModalWindowWatch::Install();

    CreateMenus();
    // Every long-lived dialog, made once here.
    CreateForms(this);
    InstallCrSecListWindows(this);

    // The toolbar repeats the most used commands.
    QToolBar* tools = addToolBar("TARVEX Toolbar");
    tools->setObjectName("ToolBar");
    toolBar_ = tools;
    struct TButton {
        const char* Path;
        const char* Hint;
        const char* Picture;
    };
    const TButton buttons[] = {
        {"&File/&New", "New (Ctrl+N)", "new"},
        {"&File/&Open...", "Open (Ctrl+O)", "open"},
        {"&File/&Save", "Save (Ctrl+S)", "save"},
        {"&File/&Read spectrum data/&ASCII...", "Read Spectrum Data: ASCII", "readascii"},
        {"&File/&Read spectrum data/Canberra &CAM...", "Read Spectrum Data: Canberra", "readcam"},
        {"&File/&Read spectrum data/&User...", "Read Spectrum Data: User", "readuser"},
        {"&Setup/&Experiment...", "Setup: Experiment", "experiment"},
        {"&Target/&Target...", "Target", "target"},
        {"&Calculate/&Calculate spectrum", "Calculate Spectrum", "calculate"},
        {"&Calculate/Calculate spectrum &fast", "Calculate Spectrum Fast", "calculatefast"},
        {"&Calculate/F&it spectrum...", "Fit Spectrum", "fit"},
    };
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const auto& [path, hint, picture] : buttons)
        if (QAction* a = Action(path)) {
            const QString resource = QString(":/tarvex/pictures/%1.svg").arg(picture);
            QAction* b = tools->addAction(QIcon(resource), QString(a->text()).remove('&').remove("..."));
            pictures_.emplace_back(a, resource);
            b->setToolTip(hint);
            connect(b, &QAction::triggered, a, &QAction::trigger);
            connect(a, &QAction::enabledChanged, b, &QAction::setEnabled);
            toolButtons_[path] = b;
        }

    notices_ = new TChangeNoticeReceiver(this);
    connect(notices_, &TChangeNoticeReceiver::TargetChange, this, &TMainForm::TargetChanged);
    connect(notices_, &TChangeNoticeReceiver::SetupChange, this, &TMainForm::SetupChanged);
    connect(notices_, &TChangeNoticeReceiver::CalcChange, this, &TMainForm::CalcChanged);
    connect(notices_, &TChangeNoticeReceiver::PileupCalculate, this, &TMainForm::DoPileup);
    connect(notices_, &TChangeNoticeReceiver::FitPerform, this, &TMainForm::PerformFit);
    connect(notices_, &TChangeNoticeReceiver::Chi2Change, this, &TMainForm::Chi2Changed);
    connect(notices_, &TChangeNoticeReceiver::SmoothChange, this, &TMainForm::SmoothChange);
    setAcceptDrops(true);
    connect(chart_, &TRBSChart::AxisSettingsChanged, this, [this] {
        logXAction_->setChecked(chart_->XLogarithmic());
        logYAction_->setChecked(chart_->YLogarithmic());
    });

    SetTVDFileName("");
    ReactionsChoosen = false;
    DataSaved = true;
    autoScaleAction_->setChecked(true);
    DeleteSpectrumOnCalculate = true;
    CalculatingSpectrum = false;
    SpectrumChanged = false;
    ResetShowSpectra();
    SetSpectrumDataVisible();
    if (AppearancePreferences && !AppearancePreferences->ToolbarVisible)
        toolBar_->setVisible(false);
    Filedialogs::SetDirectoryDialog(AskDirectory);
    SetPixelsPerInch(PixelsPerInch()); // the pictures at the present resolution

    if (Oleutils::RunningAsOLEServer()) {
        MessageDlgX->ShowMessage = false;
        if (AppearancePreferences)
            AppearancePreferences->ProgressVisible = false;
    }

    // 80 % of the screen, centred.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        const int w = int(std::nearbyint(0.8 * g.width())), h = int(std::nearbyint(0.8 * g.height()));
        SetDesignSize(w, h);
        resize(w, h);
        move(g.x() + (g.width() - w) / 2, g.y() + (g.height() - h) / 2);
    }

    // The progress object writes into panels 0..2 and keeps the window alive.
    if (Status) {
        for (int i = 0; i < 3; ++i)
            statusPanels_.push_back(std::make_unique<TLabelPanel>(panels_[size_t(i)]));
        Status->StatusPanel = statusPanels_[0].get();
        Status->StatusMinorPanel = statusPanels_[1].get();
        Status->AuxiliaryPanel = statusPanels_[2].get();
        Status->EventPump = [] { QCoreApplication::processEvents(); };
        // A running fit shows its lowest chi-square so far in the chi-square
        // panel, per degree of freedom of the parameters it moves.
        Status->FitChi2Display = [this](double Chi2, int32_t DataPoints, int32_t FittedParameters) {
            ShowChi2Texts(Chi2PanelText(Chi2, Simfit::ReducedChi2(Chi2, DataPoints, FittedParameters)),
                          Chi2CountedText(DataPoints, Regions->Chi2Evaluation, FittedParameters));
        };
    }
}

TMainForm::~TMainForm()
{
    RemoveCrSecListWindows();
    if (Status) {
        Status->StatusPanel = Status->StatusMinorPanel = Status->AuxiliaryPanel = nullptr;
        Status->EventPump = nullptr;
        Status->FitChi2Display = nullptr;
    }
    if (MainForm == this)
        MainForm = nullptr;
}

QString TStatusPanelLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

void TStatusPanelLabel::SetMessage(const QString& Text)
{
    setText(Text);
    setToolTip(Text);
}

void TStatusPanelLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, r, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}

void TMainForm::SetPixelsPerInch(int DPI)
{
    TPMMainForm::SetPixelsPerInch(DPI);
    menuImageSize_ = Uscalefactor::MenuImageSize(DPI);
    toolbarImageSize_ = Uscalefactor::ToolbarImageSize(DPI);
    if (toolBar_)
        toolBar_->setIconSize(QSize(toolbarImageSize_, toolbarImageSize_));
    // Menu pictures drawn at the menu size.
    for (const auto& [action, resource] : pictures_)
        action->setIcon(QIcon(QIcon(resource).pixmap(menuImageSize_, menuImageSize_)));
    chart_->SetPixelsPerInch(DPI);
}

// --- menus ---

QAction* TMainForm::AddAction(QMenu* menu, const QString& caption, const QKeySequence& key)
{
    QAction* a = menu->addAction(caption);
    if (!key.isEmpty())
        a->setShortcut(key);
    std::string path = caption.toStdString();
    for (QWidget* w = menu; w; w = qobject_cast<QMenu*>(w->parentWidget()))
        path = static_cast<QMenu*>(w)->title().toStdString() + "/" + path;
    actions_[path] = a;
    return a;
}

QAction* TMainForm::AddNotYet(QMenu* menu, const QString& caption, const QKeySequence& key)
{
    QAction* a = AddAction(menu, caption, key);
    connect(a, &QAction::triggered, this, [] { MessageDlgX->ShowInformation("TARVEX", kNotYet); });
    return a;
}

QAction* TMainForm::Action(const std::string& Path) const
{
    auto it = actions_.find(Path);
    return it == actions_.end() ? nullptr : it->second;
}

void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    auto top = [&](const char* title) {
        QMenu* m = bar->addMenu(title);
        menus_.push_back(m);
        return m;
    };

    QMenu* file = top("&File");
    connect(AddAction(file, "&New", QKeySequence("Ctrl+N")), &QAction::triggered, this, &TMainForm::FileNewClick);
    connect(AddAction(file, "&Open...", QKeySequence("Ctrl+O")), &QAction::triggered, this, &TMainForm::FileOpenClick);
    connect(AddAction(file, "&Save", QKeySequence("Ctrl+S")), &QAction::triggered, this, &TMainForm::FileSaveClick);
    connect(AddAction(file, "Save &as..."), &QAction::triggered, this, &TMainForm::FileSaveAsClick);
    file->addSeparator();
    QMenu* data = file->addMenu("&Read spectrum data");
    data->setToolTipsVisible(true); // an entry that cannot work says why
    for (const TFormat& f : kFormats) {
        const int code = f.Code;
        connect(AddAction(data, f.Caption), &QAction::triggered, this, [this, code] { OpenDataFile(code); });
    }
    connect(AddAction(file, "&Write spectrum data..."), &QAction::triggered, this, &TMainForm::WriteSpectrumDataClick);
    QMenu* rump = file->addMenu("R&UMP");
    connect(AddAction(rump, kRumpFormat.Caption), &QAction::triggered, this,
            [this] { OpenDataFile(SpectrumFormatRUMP); });
    connect(AddAction(rump, "Read &Sample Description File..."), &QAction::triggered, this, [this] {
        if (RefuseWhileBusy())
            return;
        const QString name = Filedialogs::GetOpenFileName(this, kLcmFilter);
        if (!name.isEmpty())
            ReadRUMPSampleFile(name.toStdString());
    });
    connect(AddAction(rump, "&Write Sample Description File..."), &QAction::triggered, this, [this] {
        const QString name = Filedialogs::GetSaveFileName(this, kLcmFilter);
        if (!name.isEmpty())
            Rumpio::WriteRUMP_LCMFile(*Target, *Foil, name.toStdString());
    });
    file->addSeparator();
    connect(AddAction(file, "&Print...", QKeySequence("Ctrl+P")), &QAction::triggered, this,
            &TMainForm::FilePrintClick);
    file->addSeparator();
    connect(AddAction(file, "&Exit", QKeySequence("Ctrl+Q")), &QAction::triggered, this, &QWidget::close);

    QMenu* edit = top("&Edit");
    connect(AddAction(edit, "&Copy data", QKeySequence("Ctrl+C")), &QAction::triggered, this,
            &TMainForm::EditCopyDataClick);
    connect(AddAction(edit, "Copy &page", QKeySequence("Ctrl+J")), &QAction::triggered, this,
            &TMainForm::EditCopyPageClick);

    QMenu* setup = top("&Setup");
    // Opening a model editor changes nothing: its edits post notices, which
    // mark the document changed.
    connect(AddAction(setup, "&Experiment..."), &QAction::triggered, this, [] { SetupExperimentForm->ShowForm(); });
    QMenu* more = setup->addMenu("Experiment: More options");
    connect(AddAction(more, "Detector type..."), &QAction::triggered, this, [] { DetectorForm->ShowForm(); });
    connect(AddAction(more, "Detector geometry..."), &QAction::triggered, this, [] { GeometryForm->ShowForm(); });
    connect(AddAction(more, "Live time and pile-up..."), &QAction::triggered, this, [] { DeadTimeForm->ShowForm(); });
    connect(AddAction(setup, "&Calculation..."), &QAction::triggered, this, [] { SetupCalculationForm->ShowForm(); });

    QMenu* target = top("&Target");
    const std::pair<const char*, int> editors[] = {{"&Target...", 0}, {"&Foil...", 1}, {"&Window...", 2}};
    for (const auto& [caption, which] : editors)
        connect(AddAction(target, caption), &QAction::triggered, this, [which] { ShowTargetForm(which); });
    // The target of the outgoing path, separate only after automation made one.
    targetOutAction_ = AddAction(target, "TargetOut...");
    targetOutAction_->setVisible(false);
    connect(targetOutAction_, &QAction::triggered, this, [] {
        if (!TargetForm || !TargetOut)
            return;
        TargetForm->SetTarget(TargetOut);
        TargetForm->show();
        TargetForm->raise();
    });

    QMenu* reactions = top("&Reactions");
    connect(AddAction(reactions, "&Reactions..."), &QAction::triggered, this, [this] {
        if (!RefuseWhileBusy())
            ReactionsMenuClick();
    });

    QMenu* calc = top("&Calculate");
    connect(AddAction(calc, "&Calculate spectrum", QKeySequence(Qt::Key_F9)), &QAction::triggered, this,
            &TMainForm::CalculateSpectrumClick);
    connect(AddAction(calc, "Calculate spectrum &fast", QKeySequence(Qt::Key_F10)), &QAction::triggered, this,
            &TMainForm::CalculateSpectrumFastClick);
    connect(AddAction(calc, "F&it spectrum..."), &QAction::triggered, this, [] {
        FitForm->show();
        FitForm->raise();
        FitForm->activateWindow();
    });
    calc->addSeparator();
    // The calculators work on copies of the projectile and the setup.
    auto showCalculator = [](QWidget* Dialog) {
        Dialog->show();
        Dialog->raise();
        Dialog->activateWindow();
    };
    auto openScattering = [showCalculator](TScatteringForm* Dialog) {
        Dialog->Projectile->SetEqual(*Projectile);
        Dialog->Setup->SetEqual(*Setup);
        Dialog->Isotopes = Calc->Isotopes;
        const bool visible = Dialog->isVisible();
        showCalculator(Dialog);
        if (visible)
            Dialog->Shown();
    };
    connect(AddAction(calc, "&Kinematics..."), &QAction::triggered, this,
            [openScattering] { openScattering(KinematikForm); });
    connect(AddAction(calc, "&Stopping..."), &QAction::triggered, this, [showCalculator] {
        CalculationStoppingForm->E0 = Setup->E0;
        CalculationStoppingForm->Projectile->SetEqual(*Projectile);
        const bool visible = CalculationStoppingForm->isVisible();
        showCalculator(CalculationStoppingForm);
        if (visible)
            CalculationStoppingForm->Shown();
    });
    connect(AddAction(calc, "C&ross-section..."), &QAction::triggered, this,
            [openScattering] { openScattering(CrossSecForm); });
    connect(AddAction(calc, "&Density..."), &QAction::triggered, this,
            [showCalculator] { showCalculator(ConversionForm); });
    connect(AddAction(calc, "&Particles*sr..."), &QAction::triggered, this,
            [showCalculator] { showCalculator(ParticlesSrForm); });
    connect(AddAction(calc, "Exit angle &beta..."), &QAction::triggered, this, [showCalculator] {
        BetaForm->SetAlphaTheta(Setup->Alpha(), Setup->Theta());
        showCalculator(BetaForm);
    });
    connect(AddAction(calc, "S&ubtract pile-up..."), &QAction::triggered, this, [] { PileupSubtractForm->ShowForm(); });
    calc->addSeparator();
    // Esc aborts over the main window only: in a dialog it cancels the dialog.
    abortAction_ = AddAction(calc, "&Abort calculation", QKeySequence(Qt::Key_Escape));
    abortAction_->setShortcutContext(Qt::WindowShortcut);
    connect(abortAction_, &QAction::triggered, this, &TMainForm::AbortCalculationClick);

    QMenu* tools = top("Too&ls");
    // A tool is shown, then refreshed from the chart.
    auto tool = [this](TSpectrumToolForm* form) {
        form->show();
        form->raise();
        form->activateWindow();
        form->SetValues(chart_);
    };
    connect(AddAction(tools, "&Data reader...", QKeySequence("Ctrl+D")), &QAction::triggered, this,
            [tool] { tool(DataReaderForm); });
    connect(AddAction(tools, "&Integrate spectrum...", QKeySequence("Ctrl+I")), &QAction::triggered, this,
            [tool] { tool(IntegrateForm); });
    connect(AddAction(tools, "&Nearest elements..."), &QAction::triggered, this, [tool] { tool(NearestElementForm); });
    connect(AddAction(tools, "&Smoothed experimental spectrum..."), &QAction::triggered, this, [] {
        SmoothForm->show();
        SmoothForm->raise();
        SmoothForm->activateWindow();
    });
    connect(AddAction(tools, "Χ² &evaluation..."), &QAction::triggered, this, [] {
        Chi2Form->show();
        Chi2Form->raise();
        Chi2Form->activateWindow();
    });
    connect(AddAction(tools, "&Resize experimental spectrum..."), &QAction::triggered, this,
            &TMainForm::ToolsResizeSpectrumClick);

    QMenu* plot = top("&Plot");
    autoScaleAction_ = AddAction(plot, "&Auto scaling");
    autoScaleAction_->setCheckable(true);
    connect(AddAction(plot, "Rescale x-axis"), &QAction::triggered, this, [this] {
        chart_->ScaleX(nullptr);
        Replot();
    });
    connect(AddAction(plot, "Rescale y-axis"), &QAction::triggered, this, [this] {
        chart_->ScaleY(nullptr);
        Replot();
    });
    connect(AddAction(plot, "&Unzoom"), &QAction::triggered, this, &TMainForm::UnzoomClick);
    QMenu* show = plot->addMenu("Show spectrum");
    auto check = [&](const char* caption, void (TMainForm::*set)(bool)) {
        QAction* a = AddAction(show, caption);
        a->setCheckable(true);
        // The entry shows or hides its series; the tools list the shown series.
        connect(a, &QAction::triggered, this, [this, set](bool v) {
            (this->*set)(v);
            UpdateSpectrumForms();
        });
        return a;
    };
    showExpAction_ = check("Show experimental spectrum", &TMainForm::SetExpSpectrumActive);
    showSimAction_ = check("Show simulated spectrum", &TMainForm::SetSimSpectrumActive);
    showSmoothAction_ = check("Show smoothed experimental spectrum", &TMainForm::SetSmoothedSpectrumActive);
    showElementsAction_ = check("Show simulated element spectra", &TMainForm::SetElementSpectraActive);
    showIsotopesAction_ = check("Show simulated isotope spectra", &TMainForm::SetIsotopeSpectraActive);
    logXAction_ = AddAction(plot, "Logarithmic x-axis");
    logXAction_->setCheckable(true);
    connect(logXAction_, &QAction::toggled, this, [this](bool v) {
        chart_->SetXLogarithmic(v);
        Replot();
    });
    logYAction_ = AddAction(plot, "Logarithmic y-axis");
    logYAction_->setCheckable(true);
    connect(logYAction_, &QAction::toggled, this, [this](bool v) {
        chart_->SetYLogarithmic(v);
        Replot();
    });
    QAction* stairs = AddAction(plot, "Stairs");
    stairs->setCheckable(true);
    stairs->setChecked(chart_->Stairs());
    connect(stairs, &QAction::toggled, this, [this](bool v) {
        chart_->SetStairs(v);
        Replot();
    });
    connect(AddAction(plot, "&x-Axis...", QKeySequence("Ctrl+X")), &QAction::triggered, this,
            [this] { chart_->ShowAxisDialog(chart_->xAxis); });
    connect(AddAction(plot, "&y-Axis...", QKeySequence("Ctrl+Y")), &QAction::triggered, this,
            [this] { chart_->ShowAxisDialog(chart_->yAxis); });
    connect(AddAction(plot, "S&pectrum..."), &QAction::triggered, this, &TMainForm::ShowSpectrumDialogClick);
    connect(AddAction(plot, "&Legend..."), &QAction::triggered, this, [this] {
        chart_->ShowLegendDialog();
        UpdateSpectrumForms();
    });
    connect(AddAction(plot, "Delete &experimental data"), &QAction::triggered, this,
            &TMainForm::DeleteExperimentalDataClick);
    connect(AddAction(plot, "Delete &simulated data"), &QAction::triggered, this, &TMainForm::DeleteSimulatedDataClick);

    // The chart's popup menu holds the Plot menu's own entries: a popup entry
    // runs its twin, and marks and enabled states are the same by construction.
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("ChartPopupMenu");
    for (const char* path :
         {"&Plot/Rescale x-axis", "&Plot/Rescale y-axis", "&Plot/&Unzoom", "",
          "&Plot/Show spectrum/Show experimental spectrum", "&Plot/Show spectrum/Show simulated spectrum",
          "&Plot/Show spectrum/Show smoothed experimental spectrum",
          "&Plot/Show spectrum/Show simulated element spectra", "&Plot/Show spectrum/Show simulated isotope spectra",
          "", "&Plot/&x-Axis...", "&Plot/&y-Axis...", "&Plot/S&pectrum...", "&Plot/&Legend..."}) {
        if (!*path)
            popupMenu_->addSeparator();
        else if (QAction* a = Action(path))
            popupMenu_->addAction(a);
    }
    chart_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu_->popup(chart_->mapToGlobal(pos)); });
    // The legend dialog opened by a double click on the legend renames series too.
    connect(chart_, &QCustomPlot::legendDoubleClick, this, [this] { UpdateSpectrumForms(); });

    QMenu* options = top("&Options");
    connect(AddAction(options, "&Create list of cross-sections"), &QAction::triggered, this, [this] {
        if (RefuseWhileBusy())
            return;
        TBusyGuard guard(*this);
        TWaitCursor wait;
        Status->Show("Creating list of cross-sections...");
        Crseclistio::WriteCrSecList();
        Status->Show("");
    });
    connect(AddAction(options, "&Preferences..."), &QAction::triggered, this, &TMainForm::PreferencesClick);

    QMenu* help = top("&Help");
    connect(AddAction(help, "&User's guide", QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [] { Updf::OpenPDF(Path->ManualPath + "TARVEX-Users-Guide.pdf", -1, ""); });
    connect(AddAction(help, "&Home page"), &QAction::triggered, this, [] { OpenWebPage(HomePageURL()); });
    connect(AddAction(help, "&IBANDL cross-sections"), &QAction::triggered, this, [] { OpenWebPage(IBANDLPageURL()); });
    connect(AddAction(help, "&About"), &QAction::triggered, this, [] {
        if (AboutBox)
            AboutBox->exec();
    });
}

std::string HomePageURL() { return SettingOr("HomePageURL", "https://www.orlavik.org/tarvex"); }
std::string IBANDLPageURL() { return SettingOr("IBANDLURL", "https://www-nds.iaea.org/exfor/ibandl.htm"); }

void TMainForm::SetTargetOutVisible(bool Value) { targetOutAction_->setVisible(Value); }

void TMainForm::SetCloseButtonEnabled(bool Value)
{
    closeButtonEnabled_ = Value;
    if (bool(windowFlags() & Qt::WindowCloseButtonHint) == Value)
        return;
    // Changing a flag hides the window: it comes back where it was.
    const bool shown = isVisible();
    const QRect place = geometry();
    setWindowFlag(Qt::WindowCloseButtonHint, Value);
    if (shown) {
        setGeometry(place);
        show();
    }
}

void TMainForm::BringToRear() { lower(); }

void TMainForm::SetMenusEnabled(bool Value)
{
    for (auto& [path, action] : actions_)
        if (action != abortAction_)
            action->setEnabled(Value);
    if (Value)
        SetSpectrumDataVisible(); // entries without their reader stay off
}

QAction* TMainForm::ToolButton(const std::string& Path) const
{
    auto it = toolButtons_.find(Path);
    return it == toolButtons_.end() ? nullptr : it->second;
}

void TMainForm::SetSpectrumDataVisible()
{
    const std::string menu = "&File/&Read spectrum data/";
    const bool camPresent = CAMReaderAvailable();
    const std::string userLibrary = (Path ? Path->UserDllPath : std::string()) + Dataio::UserLibraryName;
    const bool userPresent = QFileInfo::exists(QString::fromStdString(userLibrary));
    for (const TFormat& f : kFormats) {
        QAction* entry = Action(menu + f.Caption);
        if (!entry)
            continue;
        const bool visible = DataPreferences ? DataPreferences->*FormatFlag(f.Code) : true;
        bool offered = true;
        QString reason;
        if (f.Code == SpectrumFormatCAM && !camPresent) {
            offered = false;
            reason = "No reader for Canberra CAM files is installed.";
        } else if (f.Code == SpectrumFormatUser && !userPresent) {
            offered = false;
            reason = QString::fromStdString("The user plug-in " + userLibrary + " was not found.");
        }
        entry->setVisible(visible);
        if (!offered || !Busy())
            entry->setEnabled(offered);
        entry->setToolTip(reason);
        entry->setStatusTip(reason);
        if (QAction* button = ToolButton(menu + f.Caption))
            button->setVisible(visible && offered);
    }
}

void TMainForm::PreferencesClick()
{
    if (!PreferencesForm || PreferencesForm->exec() != QDialog::Accepted)
        return;
    SetSpectrumDataVisible();
    if (toolBar_ && AppearancePreferences)
        toolBar_->setVisible(AppearancePreferences->ToolbarVisible);
}

bool TMainForm::Busy() const
{
    return CalculatingSpectrum || TBusyGuard::Active() || (Status && Status->Busy()) ||
           (Simulate && Simulate->CalculatingSpectrum());
}

std::string TMainForm::BusyWith() const
{
    if (!Busy())
        return {};
    if (reactionDialogOpen_)
        return "the Reactions dialog waits for its choice of cross sections";
    // A message or dialog of the command waits for a person.
    if (const QWidget* modal = QApplication::activeModalWidget())
        return "the window \"" + modal->windowTitle().toStdString() + "\" waits for an answer";
    if (fitting_)
        return "a fit is running";
    if (CalculatingSpectrum || (Simulate && Simulate->CalculatingSpectrum()))
        return "a calculation is running";
    return "a long command is running (the list of cross sections or a SigmaCalc run)";
}

bool TMainForm::RefuseWhileBusy() { return TBusyGuard::RefuseWhileBusy(); }

void TMainForm::Replot() { chart_->replot(); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    // With the close button off only "&Exit" (or the program) closes the window.
    if (!closeButtonEnabled_ && event->spontaneous()) {
        event->ignore();
        return;
    }
    if (Busy()) {
        // The calculation uses the model and the chart: abort it first.
        if (Status)
            Status->AbortCalculation = true;
        event->ignore();
        return;
    }
    // Clients that still hold objects would lose their server.
    if (AutomationObjectsAlive && AutomationObjectsAlive() &&
        MessageDlgX->ShowConfirmation("", "Other programs are still using Tarvex through automation and may fail "
                                          "if it closes now.\r\n\r\nClose Tarvex anyway?") != mrYes) {
        event->ignore();
        return;
    }
    if (!DataSaved) {
        const int answer = MessageDlgX->ShowConfirmation("", "Save changes to document " + TVDFileName + "?");
        if (answer == mrCancel) {
            event->ignore();
            return;
        }
        if (SaveOnYes(answer) == mrCancel) {
            event->ignore();
            return;
        }
    }
    event->accept();
    if (Closed)
        Closed();
}

int TMainForm::StatusPanelAt(int X) const
{
    int right = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        const QRect g = panels_[i]->geometry();
        if (X >= g.left() && X <= g.right())
            return int(i);
        right = std::max(right, g.right());
    }
    // Right of all panels counts as the last one.
    return X > right ? int(panels_.size()) : -1;
}

void TMainForm::StatusBarDoubleClick(const QPoint& Pos)
{
    const int panel = StatusPanelAt(Pos.x());
    if (panel == 3 || panel == int(panels_.size()))
        if (QAction* a = Action("Too&ls/Χ² &evaluation..."))
            a->trigger();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == statusBar() && event->type() == QEvent::MouseButtonDblClick) {
        StatusBarDoubleClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    return TPMMainForm::eventFilter(watched, event);
}

void TMainForm::SetTVDFileName(const std::string& Value)
{
    TVDFileName = Value;
    const QString caption = Value.empty() ? QString("TARVEX") : "TARVEX - " + QString::fromStdString(Value);
    // Qt shows "*" in place of the marker while the window is modified.
    setWindowTitle(caption + "[*]");
    setWindowModified(!DataSaved);
    QApplication::setApplicationDisplayName(QString());
}

QString TMainForm::Caption() const { return QString(windowTitle()).remove("[*]"); }

// --- plot state ---

bool TMainForm::AutoScaling() const { return autoScaleAction_->isChecked(); }
void TMainForm::SetAutoScaling(bool Value) { autoScaleAction_->setChecked(Value); }

void TMainForm::SetExpSpectrumActive(bool Value)
{
    showExpAction_->setChecked(Value);
    chart_->ExpSeries->setVisible(Value);
    Replot();
}

void TMainForm::SetSimSpectrumActive(bool Value)
{
    showSimAction_->setChecked(Value);
    chart_->SimSeries->setVisible(Value);
    Replot();
}

void TMainForm::SetPileupSpectrumActive(bool Value)
{
    chart_->PileupSeries->setVisible(Value);
    Replot();
}

void TMainForm::SetElementSpectraActive(bool Value)
{
    showElementsAction_->setChecked(Value);
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        if (chart_->IsElementSeries(chart_->ElementSeries[size_t(i)]))
            chart_->ElementSeries[size_t(i)]->setVisible(Value);
    Replot();
}

void TMainForm::SetIsotopeSpectraActive(bool Value)
{
    showIsotopesAction_->setChecked(Value);
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        if (chart_->IsIsotopeSeries(chart_->ElementSeries[size_t(i)]))
            chart_->ElementSeries[size_t(i)]->setVisible(Value);
    Replot();
}

void TMainForm::SetSpectraActive(bool Exp, bool Sim, bool Pileup, bool Smoothed, bool Element, bool Isotope)
{
    SetExpSpectrumActive(Exp);
    SetSimSpectrumActive(Sim);
    SetPileupSpectrumActive(Pileup);
    SetSmoothedSpectrumActive(Smoothed);
    SetElementSpectraActive(Element);
    SetIsotopeSpectraActive(Isotope);
}

void TMainForm::ResetShowSpectra()
{
    SetSpectraActive(true, true, false, false, false, false);
    SetSpectraEnabled();
}

namespace {

// Some element series of the kind holds counts.
bool AnyFilledElementSeries(const TRBSChart& Chart, bool (TRBSChart::*Kind)(const QCPAbstractPlottable*) const)
{
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        const TSimSeries* s = Chart.ElementSeries[size_t(i)];
        if ((Chart.*Kind)(s) && TRBSChart::HasCounts(s))
            return true;
    }
    return false;
}

} // namespace

// While a calculation runs every entry stays disabled (the guard enables
// them by content at its end).
void TMainForm::SetExpSpectrumEnabled()
{
    if (!CalculatingSpectrum)
        showExpAction_->setEnabled(TRBSChart::HasCounts(chart_->ExpSeries));
}

void TMainForm::SetSimSpectrumEnabled()
{
    if (!CalculatingSpectrum)
        showSimAction_->setEnabled(TRBSChart::HasCounts(chart_->SimSeries));
}

void TMainForm::SetSmoothedSpectrumEnabled()
{
    if (!CalculatingSpectrum)
        showSmoothAction_->setEnabled(TRBSChart::HasCounts(chart_->ExpSmoothSeries));
}

void TMainForm::SetElementSpectraEnabled()
{
    if (!CalculatingSpectrum)
        showElementsAction_->setEnabled(AnyFilledElementSeries(*chart_, &TRBSChart::IsElementSeries));
}

void TMainForm::SetIsotopeSpectraEnabled()
{
    if (!CalculatingSpectrum)
        showIsotopesAction_->setEnabled(AnyFilledElementSeries(*chart_, &TRBSChart::IsIsotopeSeries));
}

void TMainForm::SetSpectraEnabled()
{
    SetExpSpectrumEnabled();
    SetSimSpectrumEnabled();
    SetSmoothedSpectrumEnabled();
    SetElementSpectraEnabled();
    SetIsotopeSpectraEnabled();
}

void TMainForm::ShowSpectrumDialogClick()
{
    // The first shown of the measured, smoothed and simulated spectra.
    for (const QCPGraph* s :
         std::initializer_list<const QCPGraph*>{chart_->ExpSeries, chart_->ExpSmoothSeries, chart_->SimSeries})
        if (s->visible()) {
            chart_->ShowSeriesDialog(s);
            return;
        }
    MessageDlgX->ShowError("No spectrum",
                           "Problem dispaying spectrum parameters.\rThe graph does not contain any spectra.");
}

void TMainForm::DeleteExperimentalDataClick()
{
    if (RefuseWhileBusy())
        return;
    if (MessageDlgX->ShowConfirmation("", "Do you really want to delete the experimental data?") != mrYes)
        return;
    chart_->ExpSeries->data()->clear();
    chart_->ExpSeries->LeftOut.clear();
    chart_->ExpSeries->setName("Experimental");
    chart_->ExpSmoothSeries->data()->clear();
    chart_->ExpSmoothSeries->setName("Smoothed");
    DataSaved = false;
    SetExpSpectrumEnabled();
    SetSmoothedSpectrumEnabled();
    UpdateSpectrumForms();
    ShowChi2();
    Replot();
}

void TMainForm::DeleteSimulatedSpectrum()
{
    // The measured, smoothed, pile-up and background series stay.
    chart_->SimSeries->data()->clear();
    chart_->ClearAllElementSeries();
    chart_->SimOrigin.Deleted();
}

void TMainForm::DeleteSimulatedDataClick()
{
    if (RefuseWhileBusy())
        return;
    if (MessageDlgX->ShowConfirmation("", "Do you really want to delete all simulated data?") != mrYes)
        return;
    DeleteSimulatedSpectrum();
    SetElementSpectraActive(false);
    SetIsotopeSpectraActive(false);
    DataSaved = false;
    SetSimSpectrumEnabled();
    SetElementSpectraEnabled();
    SetIsotopeSpectraEnabled();
    UpdateSpectrumForms();
    ShowChi2();
    Replot();
}

void TMainForm::UnzoomClick()
{
    if (!chart_->UndoZoom())
        chart_->Scale(nullptr);
    Replot();
}

// --- documents ---

void TMainForm::Reset()
{
    chi2FittedParameters_ = 0;
    Target->Reset();
    Foil->Reset();
    Window->Reset();
    Projectile->Reset();
    ListOfCrSecs->Reset();
    Setup->Reset();
    Calc->Reset();
    Regions->Reset();
    Simulate->Preset();
    ReactionsChoosen = false;
    DataSaved = true;
    SetTVDFileName("");
    if (SmoothForm)
        SmoothForm->Reset();
    chart_->ClearAll();
    chart_->ClearAllElementSeries();
    chart_->Reset();
    autoScaleAction_->setChecked(true);
    logXAction_->setChecked(false);
    logYAction_->setChecked(false);
    ResetShowSpectra();
    panels_[3]->clear();
    Replot();
}

int TMainForm::QuerySaveCurrentFile()
{
    int answer;
    {
        TShowMessageScope on(true);
        answer = MessageDlgX->ShowConfirmation("", "Save changes to document " + TVDFileName + "?");
    }
    return SaveOnYes(answer);
}

int TMainForm::SaveOnYes(int Answer)
{
    if (Answer != mrYes)
        return Answer;
    FileSaveClick();
    // A save that failed or was cancelled keeps the document: the command stops.
    return DataSaved ? Answer : mrCancel;
}

void TMainForm::FileNewClick()
{
    if (RefuseWhileBusy())
        return;
    int answer = mrNo;
    if (!DataSaved) {
        answer = SaveOnYes(MessageDlgX->ShowConfirmation("", "Save changes to document " + TVDFileName + "?"));
    }
    CloseForms();
    if (answer != mrCancel)
        Reset();
    UpdateSpectrumForms();
}

void TMainForm::CloseForms()
{
    if (SetupExperimentForm)
        SetupExperimentForm->CloseForms();
    // The other setup dialogs hold snapshots of the setup as well.
    for (QWidget* d : std::initializer_list<QWidget*>{SetupCalculationForm, ESpreadForm, DetectorForm, GeometryForm,
                                                      DeadTimeForm, PileupSubtractForm, Chi2Form})
        if (d)
            d->hide();
    for (TTargetForm* f : {TargetForm, FoilForm, WindowForm})
        if (f)
            f->CloseForms(0);
}

void TMainForm::FileOpenClick()
{
    if (RefuseWhileBusy())
        return;
    Status->Show("Opening file...");
    if (!DataSaved && QuerySaveCurrentFile() == mrCancel) {
        Status->Show("");
        return;
    }
    TShowMessageScope on(true);
    CloseForms();
    int index = 1;
    const QString name = Filedialogs::GetOpenFileName(
        this,
        "All TARVEX data files (*.xtvd; *.tvd)|*.xtvd;*.tvd|TARVEX data files (*.xtvd)|*.xtvd|TARVEX data files "
        "version 6 and earlier (*.tvd)|*.tvd|IBA data format files (*.xml; *.idf)|*.xml;*.idf",
        index);
    if (!name.isEmpty()) {
        const int types[] = {-1, 2, 0, 1};
        const int type = types[std::clamp(index, 1, 4) - 1];
        if (QFileInfo::exists(name))
            OpenTVDFile(name.toStdString(), type);
        else
            MessageDlgX->ShowInputError(name.toStdString() + "\r\nThe file could not be found.\r\n"
                                                             "Please check the file name and try again.");
    }
    Status->Show("");
}

bool TMainForm::OpenTVDFile(const std::string& FileName, int FileType)
{
    if (FileName.empty() || RefuseWhileBusy())
        return false;
    // Dialogs left open would keep snapshots of the old document.
    CloseForms();
    Status->Show("Opening file...");
    if (FileType < TVDFileTypText || FileType > TVDFileTypNative)
        FileType = TVDFileTypOther;
    if (FileType == TVDFileTypOther)
        FileType = Idfio::TVDFileType(FileName);
    // A missing file, a pipe, a device or a folder is refused before the
    // document is touched, as the File menu's Open refuses a missing file.
    if (const std::string problem = Fileutils::RegularFileProblem(FileName); !problem.empty()) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + ".\r\n" + problem);
        Status->Show("");
        return false;
    }
    TWaitCursor wait;
    const bool ok = ReadDocument(FileName, nullptr, FileType);
    Status->Show("");
    return ok;
}

bool TMainForm::OpenTVDStream(const std::string& Text, int FileType)
{
    if (FileType < TVDFileTypText || FileType > TVDFileTypNative || RefuseWhileBusy())
        return false;
    CloseForms();
    Status->Show("Opening stream...");
    const bool ok = ReadDocument("", &Text, FileType);
    Status->Show("");
    return ok;
}

bool TMainForm::ReadDocument(const std::string& FileName, const std::string* Text, int FileType)
{
    Reset();

    TOpenedChart opened;
    opened.XLog = chart_->XLogarithmic();
    opened.YLog = chart_->YLogarithmic();
    RBSChartToSpectrumGraphic(*chart_, opened.Graphic);
    TListOfSpectra spectra;
    spectra.CreateEmptySpectra();
    // A pile-up series is one the document holds, of no counts or not.
    spectra.PileupSpectrum.reset();

    // A stream has no name and no folder.
    if (!Text) {
        if (FileType == TVDFileTypNative)
            SetTVDFileName(FileName);
        Path->LogFilePath = FolderOf(FileName);
    }

    bool ok = false;
    foreignSource_ = false;
    bool autoScale = AutoScaling();
    // A file of the old kind's name that holds XML goes to the XML reader
    // alone: the old reader's refusal would stand beside an open that
    // succeeds.
    const bool xmlText =
        !Text && FileType != TVDFileTypIDF && FileType != TVDFileTypNative && Idfio::LooksLikeXMLFile(FileName);
    if ((FileType == TVDFileTypText || FileType == TVDFileTypOther) && !xmlText) {
        Simio::TTVDChart old;
        old.ExpColor = opened.Graphic.ExpColor;
        old.ExpSymbol = opened.Graphic.ExpSymbol;
        old.ExpSymbolVisible = opened.Graphic.ExpSymbolVisible;
        old.SimColor = opened.Graphic.SimColor;
        old.SimSymbol = opened.Graphic.SimSymbol;
        old.SimSymbolVisible = opened.Graphic.SimSymbolVisible;
        old.Autoscale = autoScale;
        old.LegendOutside = chart_->LegendOutsideOfChart;
        // Limits the file does not give stay 0: the axis then scales to the data.
        old.XMin = old.XMax = old.YMin = old.YMax = 0;
        bool crSecsRead = false;
        ok = Text ? Simio::ReadTVDFromMemory(*Text, *Setup, *Calc, *Projectile, *Target, *Foil, *ListOfCrSecs, old,
                                             spectra, crSecsRead)
                  : Simio::ReadTVDFile(FileName, *Setup, *Calc, *Projectile, *Target, *Foil, *ListOfCrSecs, old,
                                       spectra, crSecsRead);
        if (ok) {
            opened.XMin = old.XMin;
            opened.XMax = old.XMax;
            opened.YMin = old.YMin;
            opened.YMax = old.YMax;
            opened.Graphic.ExpColor = old.ExpColor;
            opened.Graphic.ExpSymbol = old.ExpSymbol;
            opened.Graphic.ExpSymbolVisible = old.ExpSymbolVisible;
            opened.Graphic.SimColor = old.SimColor;
            opened.Graphic.SimSymbol = old.SimSymbol;
            opened.Graphic.SimSymbolVisible = old.SimSymbolVisible;
            opened.Graphic.PileupActive = false;
            autoScale = old.Autoscale;
            opened.LegendOutside = old.LegendOutside;
        }
    }
    // A stream of old text has no XML fallback, nor has a file that is no XML:
    // the old reader's reason stands.
    if (FileType == TVDFileTypIDF || FileType == TVDFileTypNative || xmlText) {
        Idfio::TChartSettings cs;
        cs.XMin = cs.XMax = cs.YMin = cs.YMax = 0;
        cs.XLogarithmic = opened.XLog;
        cs.YLogarithmic = opened.YLog;
        cs.AutoScale = autoScale;
        cs.LegendOutside = chart_->LegendOutsideOfChart;
        cs.SmoothingWindow = SmoothWindowWidth();
        Idfio::TDocumentObjects o;
        o.Setup = Setup;
        o.Calc = Calc;
        o.Projectile = Projectile;
        o.Target = Target;
        o.Foil = Foil;
        o.Window = Window;
        o.CrossSections = ListOfCrSecs;
        o.Spectra = &spectra;
        o.Graphic = &opened.Graphic;
        o.Regions = Regions;
        o.ReactionChoice = &opened.Reactions;
        ok = (Text ? Idfio::ReadIDFFromMemory(*Text, o, cs) : Idfio::ReadIDFFile(FileName, o, cs)) ==
             Idfio::TReadResult::Ok;
        foreignSource_ = ok && !Text && Idfio::IsForeignIDFFile(FileName);
        if (ok) {
            opened.XMin = cs.XMin;
            opened.XMax = cs.XMax;
            opened.YMin = cs.YMin;
            opened.YMax = cs.YMax;
            opened.XLog = cs.XLogarithmic;
            opened.YLog = cs.YLogarithmic;
            autoScale = cs.AutoScale;
            opened.LegendOutside = cs.LegendOutside;
            opened.ElementSpectra = cs.ElementSpectra;
            opened.IsotopeSpectra = cs.IsotopeSpectra;
            if (cs.SmoothingWindow > 0)
                SetSmoothWindowWidth(cs.SmoothingWindow);
        }
    }

    if (ok) {
        ListOfSpectraToRBSChart(spectra, *chart_);
        opened.Origin = std::move(spectra.SimOrigin);
        AfterOpen(Text ? std::string() : FileName, autoScale, opened);
    } else {
        // What a refused document left in the model goes: the model is the
        // empty one the open started from.
        Reset();
        SetTVDFileName("");
    }
    UpdateSpectrumForms();
    Replot();
    return ok;
}

void TMainForm::AfterOpen(const std::string& FileName, bool AutoScale, const TOpenedChart& opened)
{
    autoScaleAction_->setChecked(AutoScale);
    SetTVDFileName(FileName);
    DataSaved = true;
    ReactionsChoosen = true;
    if (!opened.Reactions.Chosen)
        ReactionsChoosen.SavedWithout(opened.Reactions.WhyNot);
    // A document's simulated spectrum is of the model it records, or of
    // its own model where it records none (documents of older versions and
    // of other programs): without what no document holds (a separate
    // target of outgoing particles set before the open).
    chart_->SimOrigin.Clear();
    if (opened.Origin)
        chart_->SimOrigin = TSpectrumOrigin::FromStored(*opened.Origin, CurrentModelValues());
    else
        chart_->SimOrigin.Calculated(TSpectrumOrigin::DocumentModel(CurrentModelValues()), false, Calc->DualScattering);
    SetSimSeriesHeader();

    chart_->LegendOutsideOfChart = opened.LegendOutside;
    chart_->SetXLogarithmic(opened.XLog);
    logXAction_->setChecked(opened.XLog);
    if (opened.XMin < 0 || opened.XMax <= 0)
        chart_->ScaleX(nullptr);
    else
        chart_->SetXMinMax(opened.XMin, opened.XMax);
    chart_->SetYLogarithmic(opened.YLog);
    logYAction_->setChecked(opened.YLog);
    if (opened.YMin < 0 || opened.YMax <= 0)
        chart_->ScaleY(nullptr);
    else
        chart_->SetYMinMax(opened.YMin, opened.YMax);

    SpectrumGraphicToRBSChart(opened.Graphic, *chart_);
    showExpAction_->setChecked(chart_->ExpSeries->visible());
    showSimAction_->setChecked(chart_->SimSeries->visible());
    SetSmoothedSpectrumActive(chart_->ExpSmoothSeries->visible());
    SetElementSpectraActive(opened.ElementSpectra);
    SetIsotopeSpectraActive(opened.IsotopeSpectra);

    if (TRBSChart::PointCount(chart_->ExpSmoothSeries) <= 2 && TRBSChart::PointCount(chart_->ExpSeries) > 0)
        SmoothExpSeries();
    SetSpectraEnabled();
    ShowChi2();
}

void TMainForm::SetSimSeriesHeader()
{
    chart_->SimSeries->Z = 0;
    chart_->SimSeries->iso = 0;
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        TSimSeries* s = chart_->ElementSeries[size_t(i)];
        std::string symbol;
        int mass = 0;
        Uidf::ParseIsotope(s->name().toStdString(), symbol, mass);
        s->Z = s->name().isEmpty() ? 0 : ListOfElements->ElementZ(symbol);
        if (s->Z < 0)
            s->Z = 0;
        s->iso = mass > 0 && s->Z > 0 ? ListOfElements->IsotopeIso(s->Z, mass) : 0;
        if (s->iso < 0)
            s->iso = 0;
    }
}

void TMainForm::FileSaveClick()
{
    if (TVDFileName.empty()) {
        FileSaveAsClick();
        return;
    }
    if (foreignSource_) {
        // Another program's file keeps what we do not model: ours goes beside it.
        const QFileInfo source(QString::fromStdString(TVDFileName));
        SaveAs(source.dir().filePath(source.completeBaseName() + ".xtvd"));
        return;
    }
    const int kind = Idfio::TVDFileType(TVDFileName);
    if (kind != TVDFileTypIDF && kind != TVDFileTypNative)
        SetTVDFileName(QFileInfo(QString::fromStdString(TVDFileName))
                           .dir()
                           .filePath(QFileInfo(QString::fromStdString(TVDFileName)).completeBaseName() + ".xtvd")
                           .toStdString());
    if (const std::string dropped = Idfio::WhatSavingOverDrops(TVDFileName);
        !dropped.empty() && !MaySaveOver(TVDFileName, dropped))
        return;
    SaveTVDFile(TVDFileName);
}

bool TMainForm::MaySaveOver(const std::string& FileName, const std::string& Dropped)
{
    // The file as it is survives in its backup (made whatever the backup
    // preference says), never replaced by a later save.
    const std::string backup = Idfio::BackupNameFor(FileName, true);
    const std::string kept = backup.empty() ? std::string(" (no name beside it is free for its backup, so "
                                                          "Tarvex will not save over it)")
                                            : ", keeping the file as it is now as " + backup;
    const int answer = MessageDlgX->ShowConfirmation(
        "Saving drops part of the file",
        "The file " + FileName + " holds what Tarvex does not keep: " + Dropped +
            ". Saving the document over it drops them from the file.\r\n\r\nSave the document under another name "
            "instead?\r\nYes: choose another name (Save as). No: save over the file all the same" +
            kept + ". Cancel: save nothing.");
    if (answer == mrYes)
        SaveAs(QString::fromStdString(FileName));
    return answer == mrNo;
}

void TMainForm::FileSaveAsClick() { SaveAs(QString::fromStdString(TVDFileName)); }

void TMainForm::SaveAs(const QString& Proposal)
{
    Status->Show("Saving file...");
    int index = 1;
    QString name = Filedialogs::GetSaveFileName(
        this, "TARVEX data files (*.xtvd)|*.xtvd|IBA data format files (*.xml)|*.xml", index, QString(), Proposal);
    if (!name.isEmpty()) {
        const bool xml = index == 2;
        const int kind = Idfio::TVDFileType(name.toStdString());
        if (!xml && kind != TVDFileTypNative)
            name = QFileInfo(name).dir().filePath(QFileInfo(name).completeBaseName() + ".xtvd");
        else if (xml && kind != TVDFileTypIDF)
            name = QFileInfo(name).dir().filePath(QFileInfo(name).completeBaseName() + ".xml");
        const std::string dropped = Idfio::WhatSavingOverDrops(name.toStdString());
        if (!dropped.empty()) {
            if (MaySaveOver(name.toStdString(), dropped))
                SaveTVDFile(name.toStdString());
        } else if (!QFileInfo::exists(name) ||
                   MessageDlgX->ShowConfirmation("", "File " + name.toStdString() + " already exists. Overwrite?") ==
                       mrYes) {
            SaveTVDFile(name.toStdString());
        }
    }
    Status->Show("");
}

bool TMainForm::SaveTVDFile(const std::string& FileName)
{
    if (FileName.empty())
        return false;
    TWaitCursor wait;
    Status->Show("Saving file...");
    SetTVDFileName(FileName);
    Path->LogFilePath = FolderOf(FileName);
    TListOfSpectra spectra;
    TSpectrumGraphic graphic;
    RBSChartToListOfSpectra(*chart_, spectra);
    // The simulated spectrum keeps its model with it.
    if (chart_->SimOrigin.Known() && TRBSChart::HasCounts(chart_->SimSeries))
        spectra.SimOrigin = std::make_unique<TStoredSpectrumOrigin>(chart_->SimOrigin.Stored(CurrentModelValues()));
    RBSChartToSpectrumGraphic(*chart_, graphic);
    Idfio::TChartSettings cs;
    cs.XMin = chart_->xAxis->range().lower;
    cs.XMax = chart_->xAxis->range().upper;
    cs.XLogarithmic = chart_->XLogarithmic();
    cs.YMin = chart_->yAxis->range().lower;
    cs.YMax = chart_->yAxis->range().upper;
    cs.YLogarithmic = chart_->YLogarithmic();
    cs.AutoScale = AutoScaling();
    cs.LegendOutside = chart_->LegendOutsideOfChart;
    cs.ElementSpectra = showElementsAction_->isChecked();
    cs.IsotopeSpectra = showIsotopesAction_->isChecked();
    cs.SmoothingMethod = "(N-1)2N3Htwice";
    cs.SmoothingWindow = SmoothWindowWidth();
    Idfio::TDocumentObjects o;
    o.Setup = Setup;
    o.Calc = Calc;
    o.Projectile = Projectile;
    o.Target = Target;
    o.Foil = Foil;
    o.Window = Window;
    o.CrossSections = ListOfCrSecs;
    o.Spectra = &spectra;
    o.Graphic = &graphic;
    o.Regions = Regions;
    Idfio::TReactionChoiceState choice{bool(ReactionsChoosen), ReactionsChoosen.WhyMissing()};
    o.ReactionChoice = &choice;
    const bool ok = Idfio::WriteIDFFile(Path->IDFTemplateFileName(), FileName, o, cs,
                                        SavePreferences && SavePreferences->CreateBackup);
    // A failed write keeps the changes marked unsaved: closing still asks.
    if (ok) {
        DataSaved = true;
        foreignSource_ = false;
    }
    Status->Show("");
    return ok;
}

bool TMainForm::ReadRUMPSampleFile(const std::string& FileName)
{
    if (RefuseWhileBusy())
        return false;
    if (!Rumpio::ReadRUMP_LCMFile(*Target, *Foil, FileName))
        return false;
    // New layers and elements: the editors refresh and the reactions are chosen anew.
    DataSaved = false;
    Umessages::SendMessageTargetChange(tcLayers);
    return true;
}

void TMainForm::OpenCommandLineDocument()
{
    const auto& args = Ucmdlineutils::CommandLine();
    if (args.size() >= 2 && !args[1].empty() && args[1][0] != '-' && !Ucmdlineutils::DoRegister() &&
        !Ucmdlineutils::DoUnregister())
        OpenTVDFile(args[1], -1);
}

// --- measured spectra ---

void TMainForm::CalculateSmoothedData(const TSpectrum& Spectrum, TSpectrum& Smoothed, int Width)
{
    Smoothed.Reset();
    Smoothed.FileName = Spectrum.FileName + " (Smoothed)";
    Smoothed.HighChannel = Spectrum.HighChannel;
    const size_t n = size_t(std::max(Spectrum.HighChannel, 0));
    if (n > 0)
        Simmath::SmoothN23HTArray(std::span<const double>(Spectrum.Data.data(), n),
                                  std::span<double>(Smoothed.Data.data(), n), Width - 1);
}

void TMainForm::SmoothExpSeries()
{
    TSpectrum measured, smoothed;
    ExpSeriesToSpectrum(chart_->ExpSeries, &measured);
    CalculateSmoothedData(measured, smoothed, SmoothWindowWidth());
    SpectrumToSeries(&smoothed, chart_->ExpSmoothSeries);
}

void TMainForm::OpenDataFile(int Format)
{
    if (RefuseWhileBusy())
        return;
    Status->Show("Reading spectrum data file...");
    const QString name = Filedialogs::GetOpenFileName(this, FormatFilter(Format));
    if (!name.isEmpty())
        ReadDataFile(name.toStdString(), Format);
    ShowChi2();
    Status->Show("");
}

bool TMainForm::ReadDataFile(const std::string& FileName, int Format)
{
    if (RefuseWhileBusy())
        return false;
    if (Format < 0 || Format >= Dataio::NumSpectrumFormats) {
        MessageDlgX->ShowInputError("Unknown spectrum data format " + std::to_string(Format));
        return false;
    }
    chi2FittedParameters_ = 0;
    Status->Show("Reading spectrum data file...");
    TSpectrum spectrum;
    spectrum.FileName = FileName;
    const TReadResult r = Dataio::ReadSpectrumData(Format, FileName, spectrum, *Projectile, *Setup);
    if (r != TReadResult::Ok) {
        // The import reported the reader's reason and the failure itself.
        Status->Show("");
        return false;
    }
    DataSaved = false;
    SpectrumToExpSeries(&spectrum, chart_->ExpSeries);
    const QString title = QFileInfo(QString::fromStdString(FileName)).fileName();
    chart_->ExpSeries->setName(title);
    TSpectrum smooth;
    CalculateSmoothedData(spectrum, smooth, SmoothWindowWidth());
    SpectrumToSeries(&smooth, chart_->ExpSmoothSeries);
    chart_->ExpSmoothSeries->setName(title + " (Smoothed)");
    if (AutoScaling())
        chart_->Scale(nullptr);
    SetSpectraEnabled();
    UpdateSpectrumForms();
    Replot();
    Status->Show("");
    return true;
}

// --- calculation ---

bool TMainForm::CreateAndSelectCrSecs()
{
    if (!CreateListOfCrSecs())
        return false;
    CreateSigmaCalcCrSecs();
    // A fresh choice starts from the SigmaCalc data that fit the angle; data
    // measured at another angle, kept from a choice made at that angle, are
    // not proposed again.
    if (!ReactionsChoosen) {
        ListOfCrSecs->UnselectOtherAngles(Setup->Theta());
        ListOfCrSecs->SelectSigmaCalc(Setup->Theta(), false);
    }
    return true;
}

bool TMainForm::NobodyToAsk() { return Platform::InAutomationCall() && MessageDlgX && !MessageDlgX->ShowMessage; }

std::string TMainForm::NoChoiceText()
{
    return "No reactions are chosen: " + ReactionsChoosen.WhyMissing() +
           ". Choose the cross sections through CrossSec (SelectRutherfordAll, SelectSigmaCalcAll or Choose); "
           "with messages on the Reactions dialog asks for them";
}

bool TMainForm::ChooseReactionsAndCheckInput(bool Remarks)
{
    // Without the atom data the model holds no element: that is the cause,
    // not the empty target, projectile or choice of reactions it leaves.
    if (const std::string problem = AtomDataProblem("A calculation needs it."); !problem.empty()) {
        MessageDlgX->ShowInputError("Unable to calculate a spectrum: " + problem);
        return false;
    }
    // The reaction dialog is asked once: after Cancel the input check fails.
    // A client with messages off is answered at once instead.
    if (!ReactionsChoosen) {
        if (NobodyToAsk()) {
            MessageDlgX->ShowInputError("Unable to calculate a spectrum: " + NoChoiceText());
            return false;
        }
        ReactionsMenuClick();
    }
    bool error = false;
    CheckSimulateInput(error, Remarks);
    return !error;
}

bool TMainForm::CheckModelBeforeCalculation(const char* Title, const char* Problem, bool Remarks)
{
    if (!ChooseReactionsAndCheckInput(Remarks))
        return false;
    const std::string bad = Modelcheck::FirstInvalidValue(TCalcContext::Program());
    if (bad.empty())
        return true;
    MessageDlgX->ShowError(Title, std::string(Problem) + "\n" + EInvalidValue(bad).what());
    return false;
}

bool TMainForm::CreateListOfCrSecs()
{
    TBusyGuard guard(*this);
    TWaitCursor wait;
    if (!ReactionsChoosen && !Crseclistio::CrSecListExists()) {
        MessageDlgX->ShowInformation("List with available nuclear reactions",
                                     "A list with available nuclear reactions does not exist. It will be created now.");
        Crseclistio::WriteCrSecList();
    }
    Crsecio::MakeListOfCrSecs(*Projectile, *Target, *Setup, *Calc, *ListOfCrSecs);
    if (ListOfCrSecs->NumberOfCrSecs == 0) {
        MessageDlgX->ShowInputError("The Target contains no elements");
        return false;
    }
    return true;
}

void TMainForm::CreateSigmaCalcCrSecs()
{
    TBusyGuard guard(*this);
    // The window is made at the first run; it is freed and the cursor
    // restored at every end, a failed run included.
    TWaitCursor wait;
    std::unique_ptr<TSigmaCalcProgressForm> window;
    Sigmacalc::RunMissingSigmaCalcCrSecs(*Projectile, *Target, *Setup, *Calc, *ListOfCrSecs,
                                         [&](const std::string& Text) {
                                             if (!window)
                                                 window = std::make_unique<TSigmaCalcProgressForm>(this);
                                             window->ShowText(Text);
                                         });
}

void TMainForm::ReactionsMenuClick()
{
    // Nobody could close the dialog: a client with messages off chooses
    // through CrossSec.
    if (NobodyToAsk()) {
        MessageDlgX->ShowInputError("The Reactions dialog is not shown while messages are off: "
                                    "choose the cross sections through CrossSec");
        return;
    }
    TBusyGuard guard(*this);
    if (!CreateAndSelectCrSecs())
        return;
    if (!ReactForm)
        CreateForms(this);
    reactionDialogOpen_ = true;
    const int answer = ReactForm->Execute();
    reactionDialogOpen_ = false;
    if (answer == QDialog::Accepted)
        ReactionsChoosen = true;
}

namespace {

std::string CrSecName(const TCrSecData& d) { return d.FileName.empty() ? d.Reaction : d.FileName; }

std::string Degrees(double Radians) { return Numedit::FloatToStrX(2, Radians * Units::RadToDeg) + "°"; }

std::string OverlapText(int First, int Second)
{
    auto range = [](const TCrSecData& d) {
        return CrSecName(d) + " (" + Numedit::FloatToStrX(2, d.EMin) + " to " + Numedit::FloatToStrX(2, d.EMax) +
               " keV)";
    };
    return "the proposed data " + range(*ListOfCrSecs->CrSecData[size_t(First)]) + " and " +
           range(*ListOfCrSecs->CrSecData[size_t(Second)]) + " overlap in energy";
}

// The energies of the calculation where a nuclide has chosen cross sections
// of a kind but none that covers them ("No SigmaCalc" leaves a Rutherford
// entry ending where the SigmaCalc data began); empty when there are none.
std::string GapsInChosenCrSecsText(const TListOfCrSecs& List, const TTarget& T, double EFrom, double ETo)
{
    int num = 0;
    auto isotopes = std::make_unique<TZandMList>();
    T.MakeListOfIsotopes(num, *isotopes);
    std::string lines;
    for (const auto& g : List.UncoveredRanges(*isotopes, num, EFrom, ETo))
        lines += "\r\n" + std::to_string(RoundMass(g.M)) + Stringutils::Trim(ListOfElements->ElementName(g.Z)) +
                 (g.Recoil ? " recoils: " : " backscattering: ") + Numedit::FloatToStrX(3, g.From) + " to " +
                 Numedit::FloatToStrX(3, g.To) + " keV";
    if (lines.empty())
        return {};
    return "No chosen cross section covers the energies below; the nuclide adds no counts of that kind there "
           "(choose Rutherford or data for them in the Reactions dialog):" +
           lines;
}

} // namespace

void TMainForm::CheckSimulateInput(bool& Error, bool Remarks)
{
    Error = false;
    std::string message;
    auto fail = [&](const std::string& m) {
        Error = true;
        message = "Unable to calculate a spectrum: " + m;
    };
    if (!ReactionsChoosen) {
        // A proposal the dialog refused to take names its overlapping data.
        int32_t first = 0, second = 0;
        if (ListOfCrSecs->Overlap(first, second))
            fail("No cross-sections chosen: " + OverlapText(first, second));
        else
            fail("No cross-sections chosen");
    }
    if (Target->NumLayers() == 0)
        fail("The target consists of 0 layers");
    Target->SetLayerBoundary();
    if (Target->D <= 0 && !Error)
        fail("The total target thickness is 0.0 at/cm2");
    const std::pair<TTarget*, const char*> parts[] = {{Target, "target"}, {Foil, "foil"}, {Window, "window"}};
    for (const auto& [t, name] : parts) {
        int lay = t->ContainsUnknownElement();
        if (lay >= 0)
            fail(std::string("The ") + name + " contains the unknown element XX in layer " + std::to_string(lay));
        lay = t->ConcentrationOK();
        if (lay >= 0)
            fail(std::string("The sum of concentrations is not equal to 1 in ") + name + " layer " +
                 std::to_string(lay));
        for (int l = 1; l <= t->NumLayers(); ++l)
            if (const int el = t->Layer(l).IsotopeMixNotSummingToOne(); el > 0) {
                fail("The isotope abundances of " + Stringutils::Trim(t->Layer(l).Element(el).Name) +
                     " do not sum to 1 in " + name + " layer " + std::to_string(l));
                break;
            }
    }
    if (Projectile->Name == "XX" || Projectile->Z < 0 || Projectile->M <= 0.5)
        fail("Impossible projectile");
    // A document of another program may give none; the user enters it.
    if (Setup->E0 == 0 && !Error)
        fail("No beam energy is set: enter the incident energy in the setup");
    // Only a choice for a nuclide of the target counts: the list may still
    // hold the reactions of elements the target no longer has.
    bool chosen = false;
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i) {
        const TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(i)];
        chosen = chosen || (ListOfCrSecs->Choose[size_t(i)] &&
                            (d.AllIsotopes ? Target->ContainsElement(d.ZAA) : Target->ContainsIsotope(d.ZAA, d.MAA)));
    }
    if (!chosen && !Error)
        fail("No cross-sections given");
    if (Error) {
        MessageDlgX->ShowInputError(message);
        return;
    }
    if (!Remarks)
        return;
    // A chosen data set whose energies all lie outside those of the
    // calculation adds nothing: said as the end of a stopping table is.
    std::string uncovered;
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i) {
        const TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(i)];
        if (ListOfCrSecs->Choose[size_t(i)] && (d.EMin > Setup->E0 || d.EMax < Calc->EMin || d.EMax < d.EMin))
            uncovered += "\r\n" + CrSecName(d) + ": " + Numedit::FloatToStrX(2, d.EMin) + " to " +
                         Numedit::FloatToStrX(2, d.EMax) + " keV";
    }
    // Data measured at one angle hold at that angle: used at another (kept
    // from a choice made there, or chosen by hand) they are named.
    std::string elsewhere;
    for (int i = ListOfCrSecs->NextChosenAtOtherAngle(Setup->Theta()); i > 0;
         i = ListOfCrSecs->NextChosenAtOtherAngle(Setup->Theta(), i)) {
        const TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(i)];
        elsewhere += "\r\n" + CrSecName(d) + ": measured at " + Degrees(d.DataAngle);
    }
    if (!elsewhere.empty())
        MessageDlgX->ShowWarning("Cross-section data of another angle",
                                 "The cross-section data below were measured at another scattering angle than the "
                                 "calculation's " +
                                     Degrees(Setup->Theta()) + " and are used as they are:" + elsewhere);
    std::string text;
    if (!uncovered.empty())
        text = "The cross-section data below lie outside the energies of the calculation (" +
               Numedit::FloatToStrX(2, Calc->EMin) + " to " + Numedit::FloatToStrX(2, Setup->E0) +
               " keV); their reactions add nothing:" + uncovered;
    if (const std::string gaps = GapsInChosenCrSecsText(*ListOfCrSecs, *Target, Calc->EMin, Setup->E0); !gaps.empty())
        text += (text.empty() ? "" : "\r\n\r\n") + gaps;
    if (!text.empty())
        MessageDlgX->ShowWarning("Cross-section data range", text);
    if (Calc->DualScattering && ListOfCrSecs->NonRBSChoosen())
        MessageDlgX->ShowWarning("", "Non-Rutherford cross-sections and dual scattering are selected.\r\n"
                                     "Note that the Rutherford cross-section is used for the dual scattering "
                                     "calculation.\r\nThis may result in inaccurate results.");
    // A spectrum that is not what the document alone gives is said to be so.
    const TCalcContext program = TCalcContext::Program();
    if (const std::string steps = Calcremarks::ThicknessStepsLeaveOut(program); !steps.empty())
        MessageDlgX->ShowWarning("Thickness steps", steps);
    if (const std::string out = Calcremarks::SeparateTargetOut(program); !out.empty())
        MessageDlgX->ShowWarning("Separate target of outgoing particles", out);
    if (const std::string absent = Calcremarks::CorrectionsNotTabulated(program); !absent.empty())
        MessageDlgX->ShowWarning("Correction factor 1", absent);
}

void TMainForm::CalculateSpectrumClick()
{
    if (RefuseWhileBusy())
        return;
    Calc->Accuracy = AccuracyHigh;
    SimulateSpectrum();
}

void TMainForm::CalculateSpectrumFastClick()
{
    if (RefuseWhileBusy())
        return;
    Calc->Accuracy = AccuracyLow;
    SimulateSpectrum();
}

void TMainForm::AbortCalculationClick()
{
    if (Status)
        Status->AbortCalculation = true;
}

bool TMainForm::SimulateSpectrum()
{
    if (Busy())
        return false;
    chi2FittedParameters_ = 0;
    TBusyGuard guard(*this);
    Status->ShowProgress = ProgressVisible();
    if (!CheckModelBeforeCalculation("Problem calculating spectrum",
                                     "A problem occurred while calculating the spectrum."))
        return false;
    // Spectra added on purpose keep the setups they were calculated under.
    const bool adding = !DeleteSpectrumOnCalculate && TRBSChart::HasCounts(chart_->SimSeries);
    // Spectra of other models added to: said once the sum is made.
    bool setupOnly = true;
    const std::string others = adding ? OtherModelsOfShown(std::nullopt, setupOnly) : std::string();

    bool result = true;
    CalculatingSpectrum = true;
    Calc->ElementSpectrum = true;
    Calc->IsotopeSpectrum = true;
    {
        TWaitCursor wait;
        Status->Show("Calculating spectrum....");
        try {
            if (DeleteSpectrumOnCalculate) {
                Simulate->CreateSpectrum(0, {});
            } else {
                int n = 0;
                std::vector<int> list;
                chart_->MakeListOfElements(n, list);
                Simulate->CreateSpectrum(n, list);
            }
            Simulate->DataOverflow = false;
            Simulate->SimulationAborted = false;
            // Added to the spectra shown as they were before their detector
            // effects, which the calculation applies to the sum once.
            if (!DeleteSpectrumOnCalculate)
                ShownSpectraBeforeDetectorToEngine();
            Simulate->OpenLogFile();
            // The spectra before the detector effects are kept for the pile-up command.
            Simulate->KeepBeforeDetector = true;
            struct TKeep {
                bool& Flag;
                ~TKeep() { Flag = false; }
            } keep{Simulate->KeepBeforeDetector};
            Simulate->StartCalculateSpectrum();
        } catch (const std::exception& e) {
            // The engine's text says why (the value it could not use).
            MessageDlgX->ShowError("Problem calculating spectrum",
                                   std::string("A problem occurred while calculating the spectrum.\n") + e.what());
            result = false;
            if (Calc->LogFile)
                Simulate->CloseLogFile();
        }
        DataSaved = false;
        Status->Show("");
    }
    // A geometry (or choice) that yields no count calculates, and says so.
    if (result && !Simulate->SimulationAborted && Spectrum && Calc->CreateSpectrum && Spectrum->Sum() == 0)
        MessageDlgX->ShowWarning(
            "No counts", "The calculated spectrum holds no count in any channel (incident angle " +
                             Numedit::FloatToStrX(2, Setup->Alpha() * Units::RadToDeg) + "\u00B0, exit angle " +
                             Numedit::FloatToStrX(2, Setup->Beta() * Units::RadToDeg) + "\u00B0, scattering angle " +
                             Numedit::FloatToStrX(2, Setup->Theta() * Units::RadToDeg) +
                             "\u00B0): no particle of the chosen reactions reaches the detector from the layers "
                             "calculated.");
    const bool aborted = Simulate->SimulationAborted;
    if (result && !aborted) {
        chart_->SimOrigin.Calculated(CurrentModelValues(), adding, Calc->DualScattering, EngineSpectraBeforeDetector());
        if (!others.empty())
            MessageDlgX->ShowWarning(setupOnly ? "Spectra of other setups" : "Spectra of other models",
                                     std::string("The spectrum of the current ") + (setupOnly ? "setup" : "model") +
                                         " was added to the simulated spectrum shown, which holds spectra "
                                         "calculated " +
                                         (setupOnly ? "under other setups: " : "from other models: ") + others +
                                         ". The chart shows their sum.");
    }
    EndEngineRun(result, "Calculation of spectrum was aborted.");
    if (result && !aborted)
        RememberShownAfterDetector();
    // An aborted calculation leaves the previous spectra: no result.
    return result && !aborted;
}

void TMainForm::EndEngineRun(bool Ok, const char* AbortedText)
{
    // After an engine problem the engine's spectra hold a part of a pass:
    // the chart keeps the previous spectra, as after an abort.
    const bool aborted = Simulate->SimulationAborted;
    if (aborted) {
        MessageDlgX->ShowInputError(AbortedText);
    } else if (Ok) {
        SimulatedSpectraToSeries(true);
        chart_->PileupSeries->setVisible(Setup->CalculatePileup);
    }
    try {
        Simulate->DoneSpectrum();
    } catch (const std::exception&) {
        // Only a second calculation could hold the spectra, and the busy guard keeps it out.
    }
    CalculatingSpectrum = false;
    SpectrumChanged = true;
    // Every shown series stays in view, measured counts included.
    if (AutoScaling() && !aborted && Ok)
        chart_->Scale(nullptr);
    SetSpectraEnabled();
    UpdateSpectrumForms();
    ShowChi2();
    Replot();
}

namespace {
constexpr const char* DSBackgroundTitle = "Problem calculating dual-scattering background";
constexpr const char* DSBackgroundProblem = "A problem occurred while calculating the dual-scattering background.";
constexpr const char* PileupTitle = "Problem calculating pile-up";
constexpr const char* PileupProblem = "A problem occurred while calculating the pile-up spectrum.";
} // namespace

bool TMainForm::CalculateDSBackground(bool AddToSpectrum)
{
    if (RefuseWhileBusy())
        return false;
    TBusyGuard guard(*this);
    // Dual scattering is what the background adds: its switch and options
    // may differ from those of the spectrum shown.
    if (!CheckModelBeforeCalculation(DSBackgroundTitle, DSBackgroundProblem) ||
        !ShownSpectrumFitsSetup("the dual-scattering background", Modelcheck::TValueKind::DualScattering) ||
        !ShownSpectrumTakesBackground(AddToSpectrum))
        return false;
    bool result = true;
    std::string reason;
    TSpectrum background, beforeDetector, pileupOfBackground;
    // The spectrum shown before its detector effects takes the background
    // before them.
    const bool kept = AddToSpectrum && ShownSpectrumBeforeDetectorKept();
    Status->ShowProgress = ProgressVisible();
    Simulate->DataOverflow = false;
    Simulate->SimulationAborted = false;
    CalculatingSpectrum = true;
    {
        TWaitCursor wait;
        TStatusText text("Calculating spectrum....");
        try {
            result = Simulate->CalculateDSBackground(background, &beforeDetector, &pileupOfBackground);
        } catch (const std::exception& e) {
            result = false;
            reason = e.what();
        }
    }
    CalculatingSpectrum = false;
    const bool aborted = Simulate->SimulationAborted;
    if (aborted) {
        MessageDlgX->ShowInputError("Calculation of spectrum was aborted.");
    } else if (result) {
        SpectrumToSeries(&background, chart_->DSBackgroundSeries);
        chart_->DSBackgroundSeries->setName("Dual scattering");
        if (AddToSpectrum) {
            TSpectrum simulated;
            SeriesToSpectrum(chart_->SimSeries, &simulated);
            const bool sum = TRBSChart::HasCounts(chart_->SimSeries);
            simulated.Add(background);
            SpectrumToSimSeries(&simulated, 0, 0, chart_->SimSeries);
            // The pile-up shown beside a spectrum it was added to is that of
            // the sum, as a calculation with dual scattering shows it: the
            // one the sum holds.
            if (sum && TRBSChart::PointCount(chart_->PileupSeries) > 0 && pileupOfBackground.HighChannel > 0) {
                TSpectrum pileup;
                SeriesToSpectrum(chart_->PileupSeries, &pileup);
                pileup.Add(pileupOfBackground);
                const QString name = chart_->PileupSeries->name();
                SpectrumToSeries(&pileup, chart_->PileupSeries);
                chart_->PileupSeries->setName(name);
            }
            chart_->SimOrigin.BackgroundAdded(CurrentModelValues(), beforeDetector, kept);
            if (kept)
                RememberShownAfterDetector();
        }
    }
    // A failed background would chart a part of a pass: the series stay.
    if (!result)
        MessageDlgX->ShowError(DSBackgroundTitle,
                               std::string(DSBackgroundProblem) + (reason.empty() ? "" : "\n" + reason));
    SetSpectraEnabled();
    ShowChi2();
    Replot();
    // Aborted: no background was made.
    return result && !aborted;
}

bool TMainForm::CalculatePileup()
{
    if (RefuseWhileBusy())
        return false;
    TBusyGuard guard(*this);
    // The pile-up is of the spectrum shown: the reaction choice and the
    // values of the model it was calculated from are checked, without the
    // remarks of its calculation. The detector effects are what the command
    // applies: they may differ from those of the calculation.
    if (!CheckModelBeforeCalculation(PileupTitle, PileupProblem, false) ||
        !ShownSpectrumFitsSetup("the pile-up", Modelcheck::TValueKind::DetectorEffect))
        return false;
    if (const std::string why = DetectorEffectsNotTakenOut(); !why.empty()) {
        if (DeleteSpectrumOnCalculate) {
            MessageDlgX->ShowInputError("Unable to calculate the pile-up: the simulated spectrum shown was calculated "
                                        "with the pile-up on, and " +
                                        why + ". Calculate the spectrum first.");
            return false;
        }
        MessageDlgX->ShowWarning("Pile-up added again", "The simulated spectrum shown was calculated with the pile-up "
                                                        "on, and " +
                                                            why + ": the pile-up is added to the one it holds.");
    }
    // The dual-scattering background shown is no spectrum the command applies to: it stays as it is.
    TSpectrum background;
    SeriesToSpectrum(chart_->DSBackgroundSeries, &background);
    const bool backgroundShown = TRBSChart::PointCount(chart_->DSBackgroundSeries) > 0;
    bool result = true;
    std::shared_ptr<TSpectraBeforeDetector> before;
    Status->ShowProgress = ProgressVisible();
    // An abort of an earlier command must not stop this one at its start.
    Status->AbortCalculation = false;
    CalculatingSpectrum = true;
    Calc->ElementSpectrum = true;
    Calc->IsotopeSpectrum = true;
    {
        TWaitCursor wait;
        TStatusText text("Calculating pile-up....");
        try {
            int n = 0;
            std::vector<int> list;
            chart_->MakeListOfElements(n, list);
            Simulate->CreateSpectrum(n, list);
            Simulate->DataOverflow = false;
            Simulate->SimulationAborted = false;
            // The effects are applied to the spectra as calculated before
            // them, never to those shown, which hold them already.
            ShownSpectraBeforeDetectorToEngine();
            Simulate->KeepSpectraBeforeDetector(TCalcContext::Program());
            before = EngineSpectraBeforeDetector();
            if (Setup->CalculatePileup && !Simulate->CalculatePileupOfSpectrum()) {
                Simulate->SimulationAborted = true;
                ::PileupSpectrum->Reset();
            }
            if (!Simulate->SimulationAborted)
                Simulate->CalculateLifeTimeCorrection();
            if (backgroundShown)
                ::DSBackground = std::make_unique<TSpectrum>(background);
        } catch (const std::exception& e) {
            MessageDlgX->ShowError(PileupTitle, std::string(PileupProblem) + "\n" + e.what());
            result = false;
        }
        DataSaved = false;
    }
    const bool aborted = Simulate->SimulationAborted;
    EndEngineRun(result, "Calculation of pile-up spectrum was aborted.");
    if (result && !aborted) {
        // The spectrum shown now holds the detector effects of the setup.
        chart_->SimOrigin.EffectsApplied(CurrentModelValues(), std::move(before));
        RememberShownAfterDetector();
    }
    // Aborted: the spectra shown stay as they were, and no pile-up was made.
    return result && !aborted;
}

bool TMainForm::CalculatePileupExp()
{
    if (RefuseWhileBusy())
        return false;
    // The pile-up follows from the count rate, counts per second of real time.
    if (chart_->ExpSeries->dataCount() == 0) {
        MessageDlgX->ShowWarning("Pile-up not calculated",
                                 "There is no experimental spectrum to calculate the pile-up of.");
        return false;
    }
    if (Setup->TReal < 1e-6) {
        MessageDlgX->ShowWarning("Pile-up not calculated",
                                 "The pile-up of the experimental spectrum needs the real time of the measurement, "
                                 "which is 0.\r\nEnter the real and the live time (s) and calculate again.");
        return false;
    }
    // Nothing is calculated from the model: only the values the pile-up uses count.
    if (const std::string bad = Modelcheck::FirstInvalidPileupValue(*Setup, *Calc); !bad.empty()) {
        MessageDlgX->ShowInputError("Unable to calculate the pile-up of the experimental spectrum: invalid value: " +
                                    bad);
        return false;
    }
    TBusyGuard guard(*this);
    TSpectrum M, P;
    bool aborted = false;
    {
        TWaitCursor wait;
        Status->AbortCalculation = false;
        TStatusText text("Calculating pile-up...");
        ExpSeriesToSpectrum(chart_->ExpSeries, &M);
        // Window events (Esc among them) run between the passes, at most
        // PumpInterval apart; the accurate model lets them run within a pass.
        constexpr std::chrono::milliseconds PumpInterval{50};
        auto pumped = std::chrono::steady_clock::now();
        const int passes = Calc->NumberofPUIterations;
        // Each pass takes the pile-up of the measurement with the previous
        // pass's pile-up removed.
        for (int i = 1; i <= passes && !aborted; ++i) {
            Upileup::CorrectLiveTime(M, Setup->TReal, Setup->TLive);
            aborted = !Upileup::CalculatePileup(M, P, Calc->PUModel, false) || Status->AbortCalculation;
            if (aborted)
                break;
            Upileup::CorrectLiveTime(P, Setup->TLive, Setup->TReal);
            ExpSeriesToSpectrum(chart_->ExpSeries, &M);
            SubtractChannels(M, P, M.HighChannel);
            if (i < passes && std::chrono::steady_clock::now() - pumped >= PumpInterval) {
                Status->ShowMinor("Pass " + std::to_string(i) + " of " + std::to_string(passes));
                Status->ProcessMessages();
                pumped = std::chrono::steady_clock::now();
                aborted = Status->AbortCalculation;
            }
        }
    }
    // Stopped: the pile-up shown stays as it was.
    if (aborted) {
        MessageDlgX->ShowInputError("Calculation of pile-up spectrum was aborted.");
        return false;
    }
    chart_->PileupSeries->setVisible(true);
    SpectrumToSeries(&P, chart_->PileupSeries);
    chart_->PileupSeries->setName("Pile-up");
    // The document's pile-up spectrum changed.
    DataSaved = false;
    Replot();
    return true;
}

void TMainForm::SubtractPileup()
{
    if (RefuseWhileBusy())
        return;
    TSpectrum M, P;
    ExpSeriesToSpectrum(chart_->ExpSeries, &M);
    SeriesToSpectrum(chart_->PileupSeries, &P);
    SubtractChannels(M, P, std::min(M.HighChannel, P.HighChannel));
    const QString name = chart_->ExpSeries->name();
    SpectrumToExpSeries(&M, chart_->ExpSeries);
    chart_->ExpSeries->setName(name);
    chart_->PileupSeries->setVisible(false);
    // The measured spectrum changed.
    DataSaved = false;
    SetSpectraEnabled();
    ShowChi2();
    Replot();
}

void TMainForm::SimulatedSpectraToSeries(bool ElementSpectra)
{
    SpectrumToSimSeries(::Spectrum.get(), 0, 0, chart_->SimSeries);
    if (chart_->SimSeries->name().isEmpty())
        chart_->SimSeries->setName("Simulated");
    SpectrumToSeries(::PileupSpectrum.get(), chart_->PileupSeries);
    chart_->PileupSeries->setName("Pile-up");
    SpectrumToSeries(::DSBackground.get(), chart_->DSBackgroundSeries);
    chart_->DSBackgroundSeries->setName("Dual scattering");
    chart_->ClearAllElementSeries();
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        chart_->ElementSeries[size_t(i)]->setVisible(false);
    if (!ElementSpectra)
        return;
    int next = 1;
    bool overflow = false;
    for (int Z = 1; Z <= MaxSpectrumElementZ; ++Z)
        for (int iso = 0; iso <= MaxIsotopeSlots; ++iso) {
            const TSpectrum* s = SpectrumElements[size_t(Z)][size_t(iso)].get();
            const bool wanted = (iso == 0 && Calc->ElementSpectrum) || (iso > 0 && Calc->IsotopeSpectrum);
            if (!wanted || !s || s->Max() <= 0)
                continue;
            if (next > TRBSChart::NumElementSeries) {
                overflow = true;
                next = TRBSChart::NumElementSeries;
            }
            SpectrumToSimSeries(s, Z, iso, chart_->ElementSeries[size_t(next)]);
            ++next;
        }
    SetElementSpectraActive(showElementsAction_->isChecked());
    SetIsotopeSpectraActive(showIsotopesAction_->isChecked());
    if (overflow && (showElementsAction_->isChecked() || showIsotopesAction_->isChecked()))
        MessageDlgX->ShowWarning(
            "Too many spectra", "Too many individual spectra of elements or isotopes. Some spectra are not displayed.");
}

void TMainForm::SeriesToSimulatedSpectra(bool ElementSpectra)
{
    SeriesToSpectrum(chart_->SimSeries, ::Spectrum.get());
    SeriesToSpectrum(chart_->PileupSeries, ::PileupSpectrum.get());
    SeriesToSpectrum(chart_->DSBackgroundSeries, ::DSBackground.get());
    if (!ElementSpectra)
        return;
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
        const TSimSeries* s = chart_->ElementSeries[size_t(i)];
        if (s->Z > 0 && s->Z <= MaxSpectrumElementZ && s->iso >= 0 && s->iso <= MaxIsotopeSlots)
            SeriesToSpectrum(s, SpectrumElements[size_t(s->Z)][size_t(s->iso)].get());
    }
}

// --- dropped files ---

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    OpenDroppedFile(urls.first().toLocalFile().toStdString());
}

bool TMainForm::OpenDroppedFile(const std::string& FileName)
{
    if (RefuseWhileBusy())
        return false;
    if (!DataSaved && QuerySaveCurrentFile() == mrCancel)
        return false;
    return OpenTVDFile(FileName, -1);
}

// --- chi-square ---

namespace {

// The spectrum a chart series shows (point i is channel i).
TSpectrum SeriesSpectrum(const QCPGraph* Series)
{
    TSpectrum s;
    const int n = std::min(TRBSChart::PointCount(Series), int(NumSpectrumChannels));
    s.HighChannel = n - 1;
    for (int i = 0; i < n; ++i)
        s.Data[size_t(i)] = TRBSChart::PointY(Series, i);
    return s;
}

// The measured spectrum of the chart with the channels left out of it.
TSpectrum MeasuredSeriesSpectrum(const TExpSeries* Series)
{
    TSpectrum s = SeriesSpectrum(Series);
    for (int32_t ch : Series->LeftOut)
        if (ch <= s.HighChannel)
            s.LeaveOut(ch);
    return s;
}

} // namespace

void TMainForm::Chi2(double& Chi2Value, double& Chi2Norm)
{
    // the fit's own chi-square, over the same channels and by the same
    // method (a method but 1 is channel by channel, there as here)
    const int method = Regions->Chi2Evaluation;
    const TSpectrum E = MeasuredSeriesSpectrum(chart_->ExpSeries);
    // A sum of spectra added on purpose is judged by the spectrum of its
    // last model where that is known: the chi-square is of a model.
    const TSpectrumOrigin& o = chart_->SimOrigin;
    const bool last = o.IsSum() && o.Last && ShownSpectrumBeforeDetectorKept();
    const TSpectrum S = last ? *o.Last : SeriesSpectrum(chart_->SimSeries);
    Chi2Value = Simfit::Chi2OfSpectra(E, S, method);
    Chi2Norm = Simfit::ReducedChi2(Chi2Value, Simfit::NumDataPoints(E, method), chi2FittedParameters_);
}

void TMainForm::ShowChi2()
{
    Regions->Chi2 = 0;
    Regions->Chi2Red = 0;
    if (TRBSChart::PointCount(chart_->ExpSeries) > 1 && TRBSChart::PointCount(chart_->SimSeries) > 1) {
        Chi2(Regions->Chi2, Regions->Chi2Red);
        const int method = Regions->Chi2Evaluation;
        const int points = Simfit::NumDataPoints(MeasuredSeriesSpectrum(chart_->ExpSeries), method);
        ShowChi2Texts(Chi2PanelText(Regions->Chi2, Regions->Chi2Red),
                      Chi2CountedText(points, method, chi2FittedParameters_));
    } else {
        ShowChi2Texts(QString(), QString());
    }
}

void TMainForm::ShowChi2Texts(const QString& Value, const QString& Counted)
{
    panels_[3]->setText(Value);
    panels_[3]->setToolTip(
        Value.isEmpty() ? QString() : Counted + "\nDouble-click the Χ² panel for setting regions for Χ² evaluation.");
    if (Chi2Form)
        Chi2Form->ShowChi2(Value, Counted);
}

bool TMainForm::ChartHoldsSpectrumOf(double ModelChi2)
{
    // A chi-square that is not known tells nothing about the chart.
    if (!std::isfinite(ModelChi2))
        return false;
    if (TRBSChart::PointCount(chart_->ExpSeries) <= 1 || TRBSChart::PointCount(chart_->SimSeries) <= 1)
        return false;
    double chi2 = std::numeric_limits<double>::quiet_NaN(), reduced = 0;
    Chi2(chi2, reduced);
    // The same spectrum gives the same sum; a model edited since the chart's
    // calculation moves it far beyond rounding.
    return std::fabs(chi2 - ModelChi2) <= 1e-9 * std::max(1.0, std::fabs(ModelChi2));
}

// --- change notices ---

namespace {

// Every element of the target has entries in the cross-section list: the
// choice made for it still serves. An element without entries (added since
// the choice, by the editor, a layer read or automation) needs a new choice.
bool CrSecsCoverTarget(const TListOfCrSecs* List = ListOfCrSecs)
{
    if (!Target || !List)
        return false;
    int n = 0;
    TElementZList zs{};
    Target->MakeListOfElements(n, zs);
    for (int k = 0; k < n; ++k) {
        if (zs[size_t(k)] <= 0)
            continue;
        bool found = false;
        for (int32_t i = 1; i <= List->NumberOfCrSecs && !found; ++i)
            found = List->CrSecData[size_t(i)] && List->CrSecData[size_t(i)]->ZAA == zs[size_t(k)];
        if (!found)
            return false;
    }
    return true;
}

template <class TForm>
bool ShownForm(TForm* Form)
{
    return Form && Form->isVisible();
}

void RefreshStoppingCalculator()
{
    if (!ShownForm(CalculationStoppingForm))
        return;
    CalculationStoppingForm->FillLayerList();
    CalculationStoppingForm->Recalculate();
}

void RefreshTargetEditors()
{
    for (TTargetForm* f : {TargetForm, FoilForm, WindowForm})
        if (ShownForm(f))
            f->SetValues();
}

} // namespace

void TReactionChoice::SavedWithout(const std::string& Why)
{
    *this = false;
    savedWhy_ = Why;
}

void TReactionChoice::Follow(bool CheckTarget)
{
    const bool sameModel = kept_ && ListOfCrSecs && KeyOfModel() == key_;
    if (value_) {
        if (sameModel && (!CheckTarget || CrSecsCoverTarget()))
            return;
        // Dropped: the selection is kept for the way back.
        value_ = false;
        if (kept_ && ListOfCrSecs) {
            list_ = std::make_unique<TListOfCrSecs>();
            list_->SetEqual(*ListOfCrSecs);
        }
        return;
    }
    if (sameModel && list_ && CrSecsCoverTarget(list_.get())) {
        ListOfCrSecs->SetEqual(*list_);
        value_ = true;
        if (!limitsNotKept_.empty()) {
            std::string names;
            for (const std::string& n : limitsNotKept_)
                names += "\r\n" + n;
            limitsNotKept_.clear();
            MessageDlgX->ShowWarning("Cross-section limits",
                                     "The choice of cross sections came back as it was made: the energy limits put "
                                     "while it was dropped on the data sets below, which it does not hold, are not "
                                     "part of it:" +
                                         names);
        }
    }
}

void TReactionChoice::LimitPut(int Index, double TCrSecData::*Limit)
{
    if (value_ || !list_ || !ListOfCrSecs || Index < 1 || Index > ListOfCrSecs->NumberOfCrSecs)
        return;
    const TCrSecData& edited = *ListOfCrSecs->CrSecData[size_t(Index)];
    if (const int k = list_->CrSecInList(edited); k > 0) {
        list_->CrSecData[size_t(k)].get()->*Limit = edited.*Limit;
        return;
    }
    const std::string name = CrSecName(edited);
    if (std::find(limitsNotKept_.begin(), limitsNotKept_.end(), name) == limitsNotKept_.end())
        limitsNotKept_.push_back(name);
}

namespace {

std::string SymbolOf(int Z)
{
    std::string s = ListOfElements ? ListOfElements->ElementName(Z) : std::string("Z" + std::to_string(Z));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// "4He" for helium-4.
std::string IonName(int Z, double M) { return std::to_string(Round(M)) + SymbolOf(Z); }

} // namespace

std::string TReactionChoice::WhyMissing() const
{
    if (value_)
        return {};
    if (!kept_ && !savedWhy_.empty())
        return savedWhy_;
    if (!kept_)
        return "none was made for this document (a start, a reset or ReactionsChoosen set false leaves none)";
    const TKey now = KeyOfModel();
    std::vector<std::string> changes;
    if (now.Z != key_.Z || now.M != key_.M)
        changes.push_back("the projectile changed from " + IonName(key_.Z, key_.M) + " to " + IonName(now.Z, now.M));
    if (now.Theta != key_.Theta)
        changes.push_back("the scattering angle changed from " + Degrees(key_.Theta) + " to " + Degrees(now.Theta));
    if (now.Isotopes != key_.Isotopes)
        changes.push_back(std::string("the isotopes option was switched ") + (now.Isotopes ? "on" : "off"));
    if (Target && list_) {
        int n = 0;
        TElementZList zs{};
        Target->MakeListOfElements(n, zs);
        std::string missing;
        for (int k = 0; k < n; ++k) {
            const int z = zs[size_t(k)];
            bool found = z <= 0;
            for (int32_t i = 1; i <= list_->NumberOfCrSecs && !found; ++i)
                found = list_->CrSecData[size_t(i)] && list_->CrSecData[size_t(i)]->ZAA == z;
            if (!found)
                missing += (missing.empty() ? "" : ", ") + SymbolOf(z);
        }
        if (!missing.empty())
            changes.push_back("the target now holds " + missing + ", which the choice does not cover");
    }
    if (changes.empty())
        return "a change of the projectile, the scattering angle, the isotopes option or the target's elements "
               "dropped it";
    std::string text = "the choice was dropped because ";
    for (size_t i = 0; i < changes.size(); ++i)
        text += (i == 0 ? "" : i + 1 == changes.size() ? " and " : ", ") + changes[i];
    return text;
}

std::shared_ptr<TSpectraBeforeDetector> TMainForm::EngineSpectraBeforeDetector()
{
    return std::make_shared<TSpectraBeforeDetector>(Simulate->BeforeDetector);
}

void TMainForm::ShownSpectraBeforeDetectorToEngine()
{
    SeriesToSimulatedSpectra(true);
    if (!ShownSpectrumBeforeDetectorKept()) {
        // Taken from a simulated spectrum that was not calculated here
        // (opened with a document): the effects of its model are taken out.
        std::vector<TSpectrum*> parts;
        for (auto& row : SpectrumElements)
            for (auto& e : row)
                if (e)
                    parts.push_back(e.get());
        chart_->SimOrigin.TakeOutEffects(*::Spectrum, PileupShown().get(), parts);
        return;
    }
    const TSpectraBeforeDetector& kept = *chart_->SimOrigin.BeforeDetector;
    ::Spectrum->SetEqual(kept.Spectrum);
    for (auto& row : SpectrumElements)
        for (auto& e : row)
            if (e)
                e->ResetData();
    for (const TSpectraBeforeDetector::TPart& part : kept.Parts)
        if (TSpectrum* e = SpectrumElements[size_t(part.Z)][size_t(part.Iso)].get())
            e->SetEqual(part.Spectrum);
}

std::unique_ptr<TSpectrum> TMainForm::PileupShown() const
{
    // A series of no counts is a pile-up spectrum: none is no series.
    if (TRBSChart::PointCount(chart_->PileupSeries) == 0)
        return nullptr;
    auto pileup = std::make_unique<TSpectrum>();
    SeriesToSpectrum(chart_->PileupSeries, pileup.get());
    return pileup;
}

std::string TMainForm::DetectorEffectsNotTakenOut() const
{
    if (!chart_->SimOrigin.Known() || !TRBSChart::HasCounts(chart_->SimSeries) || ShownSpectrumBeforeDetectorKept())
        return {};
    return chart_->SimOrigin.EffectsCannotBeTakenOut(PileupShown().get());
}

void TMainForm::RememberShownAfterDetector()
{
    TSpectrum shown;
    SeriesToSpectrum(chart_->SimSeries, &shown);
    chart_->SimOrigin.ShownAs(shown);
}

bool TMainForm::ShownSpectrumBeforeDetectorKept() const
{
    const TSpectrumOrigin& o = chart_->SimOrigin;
    if (!o.BeforeDetector || !o.ShownAfterDetector)
        return false;
    TSpectrum shown;
    SeriesToSpectrum(chart_->SimSeries, &shown);
    return o.BeforeDetectorKeptFor(shown);
}

std::vector<Modelcheck::TModelValue> TMainForm::CurrentModelValues()
{
    return Modelcheck::ModelValues(TCalcContext::Program());
}

namespace {

// "165°" beside "150°": six digits, or all that tell two values apart.
std::string SetupNumber(double Value, double Other)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", Value);
    char other[32];
    std::snprintf(other, sizeof other, "%.6g", Other);
    return std::string(buf) == other ? Modelcheck::ValueText(Value) : std::string(buf);
}

} // namespace

namespace {

// The values of the model beside the setup's named above, by the names the
// check before a calculation gives them: "Target layer 1 thickness 590 (now
// 100)". Values of the kind Own (those the command makes itself) do not count.
std::string ModelDifferences(const std::vector<Modelcheck::TModelValue>& Was,
                             const std::vector<Modelcheck::TModelValue>& Now, std::optional<Modelcheck::TValueKind> Own)
{
    // Named by the setup's own words.
    static const std::set<std::string> setupFields = {
        "Projectile atomic number",      "Projectile mass",
        "Setup incident energy",         "Setup incident angle alpha",
        "Setup exit angle beta",         "Setup scattering angle theta",
        "Setup particles * solid angle", "Setup calibration energy per channel",
        "Setup calibration offset",      "Setup calibration quadratic term",
        "Setup detector resolution"};
    std::map<std::string, double> allNow, allWas;
    for (const auto& v : Now)
        allNow[v.Key] = v.Value;
    for (const auto& v : Was)
        allWas[v.Key] = v.Value;
    // A particle's own calibration or resolution that follows the setup's
    // (one not in use takes every value the setup's takes) names nothing
    // beside it.
    auto followsSetup = [&](const Modelcheck::TModelValue& v) {
        const size_t at = v.Key.find(" of Z ");
        if (at == std::string::npos || !setupFields.count(v.Key.substr(0, at)))
            return false;
        const std::string base = v.Key.substr(0, at);
        const auto same = [](const std::map<std::string, double>& m, const std::string& a, const std::string& b) {
            const auto x = m.find(a), y = m.find(b);
            return x != m.end() && y != m.end() && x->second == y->second;
        };
        return same(allWas, v.Key, base) && same(allNow, v.Key, base);
    };
    auto counts = [&](const Modelcheck::TModelValue& v) {
        return v.Kind != Own && !setupFields.count(v.Key) && !followsSetup(v);
    };
    std::map<std::string, const Modelcheck::TModelValue*> now, was;
    for (const auto& v : Now)
        if (counts(v))
            now[v.Key] = &v;
    for (const auto& v : Was)
        if (counts(v))
            was[v.Key] = &v;
    constexpr int MaxNamed = 6;
    std::vector<std::string> named;
    int more = 0;
    auto add = [&](std::string Text) {
        if (int(named.size()) < MaxNamed)
            named.push_back(std::move(Text));
        else
            ++more;
    };
    auto value = [](const Modelcheck::TModelValue& v, const Modelcheck::TModelValue* other) {
        return SetupNumber(v.Value, other ? other->Value : v.Value) + v.Unit;
    };
    // A value the other model does not list: the value it has without it, or none.
    auto unlisted = [](const Modelcheck::TModelValue& v) {
        return std::isnan(v.Unlisted) ? std::string("none") : SetupNumber(v.Unlisted, v.Value) + v.Unit;
    };
    for (const auto& v : Was) {
        if (!counts(v))
            continue;
        const auto n = now.find(v.Key);
        if (n == now.end())
            add(v.Name + " " + value(v, nullptr) + " (now " + unlisted(v) + ")");
        else if (!(*n->second == v))
            add(v.Name + " " + value(v, n->second) + " (now " + value(*n->second, &v) + ")");
    }
    for (const auto& v : Now)
        if (counts(v) && !was.count(v.Key))
            add(v.Name + " " + unlisted(v) + " (now " + value(v, nullptr) + ")");
    std::string text;
    for (const std::string& t : named)
        text += (text.empty() ? "" : ", ") + t;
    if (more > 0)
        text += " and " + std::to_string(more) + (more == 1 ? " more value" : " more values");
    return text;
}

} // namespace

namespace {

// The fields of the setup, named in its own words.
struct TSetupField {
    const char* Key;
    const char* Name;
    const char* Unit;
};
constexpr TSetupField SetupFields[] = {
    {"Setup incident energy", "incident energy", " keV"},
    {"Setup incident angle alpha", "incident angle", "°"},
    {"Setup exit angle beta", "exit angle", "°"},
    {"Setup scattering angle theta", "scattering angle", "°"},
    {"Setup particles * solid angle", "particles * solid angle", ""},
    {"Setup calibration energy per channel", "calibration energy per channel", " keV"},
    {"Setup calibration offset", "calibration offset", " keV"},
    {"Setup calibration quadratic term", "calibration quadratic term", " keV"},
    {"Setup detector resolution", "detector resolution", " keV"},
};

// What differs between the setups of two models: "scattering angle 165° (now 150°)".
std::string SetupDifferences(const std::vector<Modelcheck::TModelValue>& Was,
                             const std::vector<Modelcheck::TModelValue>& Now)
{
    std::string d;
    const double wasZ = ListedValue(Was, "Projectile atomic number"),
                 nowZ = ListedValue(Now, "Projectile atomic number");
    const double wasM = ListedValue(Was, "Projectile mass"), nowM = ListedValue(Now, "Projectile mass");
    if (wasZ != nowZ || wasM != nowM)
        d = "projectile " + IonName(int(wasZ), wasM) + " of " + SetupNumber(wasM, nowM) + " u (now " +
            IonName(int(nowZ), nowM) + " of " + SetupNumber(nowM, wasM) + " u)";
    for (const TSetupField& f : SetupFields) {
        const double was = ListedValue(Was, f.Key), now = ListedValue(Now, f.Key);
        if (was == now || (std::isnan(was) && std::isnan(now)))
            continue;
        d += (d.empty() ? "" : ", ") + std::string(f.Name) + " " + SetupNumber(was, now) + f.Unit + " (now " +
             SetupNumber(now, was) + f.Unit + ")";
    }
    return d;
}

} // namespace

std::string TMainForm::OtherModelsOfShown(std::optional<Modelcheck::TValueKind> Own, bool& SetupOnly) const
{
    SetupOnly = true;
    if (!TRBSChart::HasCounts(chart_->SimSeries))
        return {};
    const std::vector<Modelcheck::TModelValue> now = CurrentModelValues();
    // What differs from the current model, model by model: "scattering angle 165° (now 150°)".
    std::string others;
    for (const std::vector<Modelcheck::TModelValue>& was : chart_->SimOrigin.Models) {
        if (was == now)
            continue;
        std::string d = SetupDifferences(was, now);
        // The rest of the model: the target, the calculation options, the
        // beam spread, the detector, the reactions chosen, ...
        if (const std::string m = ModelDifferences(was, now, Own); !m.empty()) {
            SetupOnly = false;
            d += (d.empty() ? "" : ", ") + m;
        }
        if (!d.empty())
            others += (others.empty() ? "" : "; ") + d;
    }
    return others;
}

bool TMainForm::ShownSpectrumFitsSetup(const char* What, Modelcheck::TValueKind Own)
{
    bool setupOnly = true;
    const std::string others = OtherModelsOfShown(Own, setupOnly);
    if (others.empty())
        return true;
    if (DeleteSpectrumOnCalculate) {
        MessageDlgX->ShowInputError(std::string("Unable to calculate ") + What +
                                    ": the simulated spectrum shown was calculated " +
                                    (setupOnly ? "under another setup: " : "from another model: ") + others +
                                    ". Calculate the spectrum first.");
        return false;
    }
    // Spectra are added on purpose: said, and made.
    std::string what = What;
    what[0] = char(std::toupper(static_cast<unsigned char>(what[0])));
    if (setupOnly)
        MessageDlgX->ShowWarning("Spectra of other setups",
                                 "The simulated spectrum shown holds spectra calculated under other setups than the "
                                 "current one: " +
                                     others + ". " + what + " is calculated for the current setup.");
    else
        MessageDlgX->ShowWarning("Spectra of other models",
                                 "The simulated spectrum shown holds spectra calculated from other models than the "
                                 "current one: " +
                                     others + ". " + what + " is calculated for the current model.");
    return true;
}

bool TMainForm::ShownSpectrumTakesBackground(bool AddToSpectrum)
{
    if (!AddToSpectrum || !TRBSChart::HasCounts(chart_->SimSeries) || !chart_->SimOrigin.DualScattering)
        return true;
    const std::string held = "the simulated spectrum shown holds dual scattering already (calculated with it, or "
                             "with the dual-scattering background added)";
    if (DeleteSpectrumOnCalculate) {
        MessageDlgX->ShowInputError("Unable to add the dual-scattering background: " + held +
                                    ". Calculate the spectrum without dual scattering first.");
        return false;
    }
    MessageDlgX->ShowWarning("Dual scattering added again",
                             "The dual-scattering background is added although " + held + ": the sum holds it twice.");
    return true;
}

void TMainForm::TargetChanged(int Code)
{
    // Layers or elements changed: the choice stays while it still covers
    // every element of the target (a thickness or a foil edit keeps it).
    if (Code & tcLayers)
        ReactionsChoosen.Follow(true);
    if ((Code & tcLayers) && ShownForm(IsotopeForm))
        IsotopeForm->SetValues();
    // The stopping calculator lists the layers and uses the stopping factors.
    RefreshStoppingCalculator();
    RefreshTargetEditors();
    if (ShownForm(RoughnessForm))
        RoughnessForm->SetValues();
    // The layer list of the fit dialog.
    if (ShownForm(FitForm))
        FitForm->SetValues();
    UpdateSpectrumForms();
    DataSaved.ModelEdited();
}

void TMainForm::SetupChanged(int Code)
{
    // A new projectile or scattering angle needs a new cross-section choice;
    // the same values again keep it (or bring it back).
    if (Code & (scProjectile | scTheta))
        ReactionsChoosen.Follow(false);
    if (Code & scCalibration) {
        // The same range again redraws the energy scale with the new calibration.
        const QCPRange r = chart_->xAxis->range();
        chart_->SetXMinMax(r.lower, r.upper);
    } else {
        // A Cancel restores a calibration with a plain value notice: the scale follows as well.
        chart_->DrawTopAxis();
    }
    if (Code & scLiveTime) {
        if (ShownForm(DeadTimeForm))
            DeadTimeForm->SetValues();
        if (ShownForm(PileupSubtractForm))
            PileupSubtractForm->SetValues();
    }
    // The visible setup dialogs show the new values.
    for (TSetupDialogBase* d : std::initializer_list<TSetupDialogBase*>{SetupExperimentForm, ESpreadForm})
        if (ShownForm(d))
            d->SetValues();
    // The data reader shows energies of the calibration.
    UpdateSpectrumForms();
    DataSaved.ModelEdited();
    Replot();
}

namespace {
// Change notices wait for the end of the scope: a notice posted while a
// command runs (a second "&Fit", a pile-up request) is handled after the
// whole command, never inside it.
class TNoticeHold {
public:
    explicit TNoticeHold(TChangeNoticeReceiver* Receiver) : receiver_(Receiver)
    {
        if (receiver_)
            receiver_->Hold();
    }
    ~TNoticeHold()
    {
        if (receiver_)
            receiver_->Release();
    }
    TNoticeHold(const TNoticeHold&) = delete;
    TNoticeHold& operator=(const TNoticeHold&) = delete;

private:
    QPointer<TChangeNoticeReceiver> receiver_;
};
} // namespace

void TMainForm::PerformFit(int)
{
    TNoticeHold hold(notices_);
    Status->ShowProgress = ProgressVisible();
    FitSpectrum();
    QApplication::beep();
    // The open dialogs show the fitted values.
    if (FitForm->CalibCheck->isChecked())
        Umessages::SendMessageSetupChange(scCalibration);
    if (FitForm->NdOCheck->isChecked())
        Umessages::SendMessageSetupChange(ncValue);
    if (FitForm->CompositionCheck->isChecked() || FitForm->RoughnessCheck->isChecked())
        Umessages::SendMessageTargetChange(ncValue);
    DataSaved = false;
}

bool TMainForm::FitSpectrum()
{
    if (RefuseWhileBusy())
        return false;
    TNoticeHold hold(notices_);
    if (!ChooseReactionsAndCheckInput())
        return false;

    bool failed = false;
    std::string reason;
    {
        TBusyGuard guard(*this);
        TWaitCursor wait;
        fitting_ = true;
        struct TFitting {
            bool& flag;
            ~TFitting() { flag = false; }
        } fitting{fitting_};
        // Automation's CalculatingSpectrum reads true while the fit runs.
        CalculatingSpectrum = true;
        struct TCalculating {
            bool& flag;
            ~TCalculating() { flag = false; }
        } calculating{CalculatingSpectrum};
        Status->AbortCalculation = false;
        TSpectrum measured;
        ExpSeriesToSpectrum(chart_->ExpSeries, &measured);
        double chi2 = 0;
        try {
            Simfit::Fit(FitForm->CalibCheck->isChecked(), FitForm->NdOCheck->isChecked(),
                        FitForm->RoughnessCheck->isChecked(), FitForm->CompositionCheck->isChecked(), FitForm->LayerNr,
                        Regions->Chi2Evaluation, measured, FitForm->MaxIterations, FitForm->MaxError,
                        FitForm->ShowErrorCheck->isChecked(), 0, chi2, failed, reason);
        } catch (const std::exception& e) {
            failed = true;
            reason = e.what();
        }
        DataSaved = false;
    }
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    // The chart shows the spectrum of the model the fit leaves: the fitted
    // values, or the values from before the fit where a failure or the
    // user's abort put them back. After the abort the chart keeps its
    // spectra when they are those of the values put back (their chi-square
    // is the one the fit calculated for its start), so that the abort ends
    // the command at once instead of after one more spectrum; a chart whose
    // spectra are of other values (the model was edited after the last
    // calculation) is calculated once more, and so is the chart after an
    // abort in the fit's first spectrum, before the start had a chi-square
    // to compare with.
    const bool restored = failed && s.Restored;
    const bool userAborted = restored && s.End == Simfit::TFitEnd::Aborted;
    bool charted = true; // the chart holds the spectrum of the values the fit left
    if (!userAborted || !ChartHoldsSpectrumOf(s.StartChi2))
        charted = ChartSpectrumOfFit();
    // The chi-square per degree of freedom counts the parameters the fit
    // moved; values put back are counted as after a calculation. The panel
    // shows the chart's chi-square, no longer the fit's lowest.
    chi2FittedParameters_ = restored ? 0 : int(s.Kinds.size());
    ShowChi2();
    if (restored)
        ShowRestoredFitResults(s.Ending);
    // The start's chi-square where the fit ended before it had one: that of
    // the values put back, as the chart now gives it.
    const double startChi2 = std::isfinite(s.StartChi2) || !restored || !charted ? s.StartChi2 : Regions->Chi2;
    const std::string line = ShowFitEnding(failed ? reason : std::string(), startChi2);
    if (failed) {
        MessageDlgX->ShowWarning(userAborted ? "Fit aborted" : "Fit failed", reason);
        // The last message is the status bar's line, whose first words say
        // how the fit ended (not the box's title before its text).
        MessageDlgX->Set_LastMessage(line);
    }
    return !failed;
}

bool TMainForm::ChartSpectrumOfFit()
{
    if (DeleteSpectrumOnCalculate || !TRBSChart::HasCounts(chart_->SimSeries))
        return SimulateSpectrum() && !Simulate->SimulationAborted;
    // Spectra are added on purpose: the fit's spectrum is added to those
    // shown, as any calculation's, and kept alone to judge the fit by.
    struct TSeriesCopy {
        QCPGraph* Series;
        QSharedPointer<QCPGraphDataContainer> Data;
        QString Name;
        bool Visible;
        int Z, Iso;
    };
    std::vector<TSeriesCopy> shown;
    for (QCPGraph* g : chart_->DataSeries()) {
        const auto* sim = dynamic_cast<const TSimSeries*>(g);
        shown.push_back({g, QSharedPointer<QCPGraphDataContainer>::create(*g->data()), g->name(), g->visible(),
                         sim ? sim->Z : 0, sim ? sim->iso : 0});
    }
    const TSpectrumOrigin origin = chart_->SimOrigin;
    DeleteSpectrumOnCalculate = true;
    const bool alone = SimulateSpectrum() && !Simulate->SimulationAborted;
    DeleteSpectrumOnCalculate = false;
    auto fitted = std::make_shared<TSpectrum>();
    SeriesToSpectrum(chart_->SimSeries, fitted.get());
    for (const TSeriesCopy& c : shown) {
        c.Series->setData(c.Data);
        c.Series->setName(c.Name);
        c.Series->setVisible(c.Visible);
        if (auto* sim = dynamic_cast<TSimSeries*>(c.Series)) {
            sim->Z = c.Z;
            sim->iso = c.Iso;
        }
    }
    chart_->SimOrigin = origin;
    if (!alone) {
        ShowChi2();
        Replot();
        return false;
    }
    if (!SimulateSpectrum() || Simulate->SimulationAborted)
        return false;
    chart_->SimOrigin.Last = std::move(fitted);
    ShowChi2();
    return true;
}

void TMainForm::ShowRestoredFitResults(const std::string& Ending)
{
    // An open result window no longer holds results of the model: it names
    // the ending and the chi-square of the values put back, per degree of
    // freedom as in the chi-square panel.
    if (!FitResultWindowForm || !FitResultWindowForm->isVisible())
        return;
    const bool shown = !panels_[3]->text().isEmpty();
    const double chi2 = shown ? Regions->Chi2 : std::numeric_limits<double>::quiet_NaN();
    const double reduced = shown ? Regions->Chi2Red : std::numeric_limits<double>::quiet_NaN();
    const int points = Simfit::NumDataPoints(MeasuredSeriesSpectrum(chart_->ExpSeries), Regions->Chi2Evaluation);
    TFitResultTexts t;
    t.Label1 = Ending;
    t.Label2 = "Chi^2: " + FitNumberText(4, chi2) + "   Reduced Chi^2: " + FitNumberText(4, reduced) +
               "   Quality of fit Q: " +
               FitNumberText(4, shown ? Simfit::QualityOfFit(chi2, points) : std::numeric_limits<double>::quiet_NaN());
    FitResultWindowForm->ShowResults(t);
}

std::string TMainForm::ShowFitEnding(const std::string& Failure, double StartChi2)
{
    // How the fit ended with its iterations, the chi-square of the values at
    // its start and at its end, and whether errors were estimated: in the
    // status bar and, for automation, as the last message. Every ending has
    // the form "<ending>. Χ² <start> → <end>; <errors>", the ending beginning
    // "Fit converged after N iterations", "Fit failed after N iterations" or
    // "Fit aborted after N iterations"; a fitted calibration is named last.
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    const std::string ending = s.Ending.empty() ? Failure : s.Ending;
    auto number = [](double v) { return std::isfinite(v) ? Numedit::FloatToStrX(1, v) : std::string("-"); };
    // Values put back are those of the start; otherwise the chart holds the
    // spectrum of the fitted values.
    double after = std::numeric_limits<double>::quiet_NaN();
    if (s.Restored)
        after = StartChi2;
    else if (TRBSChart::PointCount(chart_->ExpSeries) > 1 && TRBSChart::PointCount(chart_->SimSeries) > 1)
        after = Regions->Chi2;
    std::string detail = "Χ² " + number(StartChi2) + " → " + number(after);
    if (s.ErrorsEstimated)
        detail += "; errors estimated";
    else if (!FitForm->ShowErrorCheck->isChecked())
        detail += "; errors off";
    else if (!s.Restored && s.End == Simfit::TFitEnd::IterationLimit)
        detail += "; errors not estimated: the fit did not converge";
    else
        detail += "; errors not estimated";
    if (!s.Calibration.empty() && !s.Restored && s.Iterations > 0)
        detail += "; " + s.Calibration + " calibration fitted";
    if (chart_->SimOrigin.IsSum() && chart_->SimOrigin.Last)
        detail += "; the chart shows the sum of the spectrum of these values and the simulated spectra shown before "
                  "(spectra are added), the Χ² is of these values alone";
    Status->Show(ending);
    Status->ShowMinor(detail);
    const std::string line = ending + ". " + detail;
    MessageDlgX->Set_LastMessage(line);
    return line;
}

void TMainForm::Chi2Changed(int)
{
    ShowChi2();
    if (FitForm && FitForm->isVisible())
        FitForm->SetValues();
    if (Chi2Form && Chi2Form->isVisible())
        Chi2Form->SetValues();
    DataSaved = false;
}

void TMainForm::DoPileup(int Code)
{
    // A pile-up that could not be calculated is not subtracted either.
    const bool calculated = !(Code & pcCalculate) || CalculatePileupExp();
    if ((Code & pcSubtract) && calculated)
        SubtractPileup();
    UpdateSpectrumForms();
}

void TMainForm::SmoothChange(int Code)
{
    const bool show = SmoothForm && SmoothForm->ShowSmoothedSpectrumCheck->isChecked();
    if (Code & smShowHide)
        SetSmoothedSpectrumActive(show);
    // A measurement put in without its smoothed copy gets one when it is shown.
    const bool missing =
        show && !TRBSChart::HasCounts(chart_->ExpSmoothSeries) && TRBSChart::HasCounts(chart_->ExpSeries);
    if (((Code & smWidth) || missing) && !RefuseWhileBusy()) {
        SmoothExpSeries();
        SetSpectraEnabled();
        Replot();
    }
    UpdateSpectrumForms();
    DataSaved = false;
}

int TMainForm::SmoothWindowWidth() const { return SmoothForm ? SmoothForm->SmoothWindowWidth : 5; }

void TMainForm::SetSmoothWindowWidth(int Value)
{
    if (SmoothForm)
        SmoothForm->SmoothWindowWidth = Value;
}

void TMainForm::SetSmoothedSpectrumActive(bool Value)
{
    showSmoothAction_->setChecked(Value);
    chart_->ExpSmoothSeries->setVisible(Value);
    if (SmoothForm)
        SmoothForm->ShowSmoothedSpectrumCheck->setChecked(Value);
    Replot();
}

void TMainForm::UpdateSpectrumForms()
{
    for (TSpectrumToolForm* f :
         std::initializer_list<TSpectrumToolForm*>{DataReaderForm, IntegrateForm, NearestElementForm})
        if (f)
            f->SetValues(chart_);
}

void TMainForm::CalcChanged(int Code)
{
    // Notices wait for the end of a calculation (TBusyGuard holds them), so
    // nothing below frees data that a running calculation uses.
    if (Code & ccIsotopes) {
        // Natural composition or single isotopes: new atom data, new reactions.
        for (TTarget* t : {Target, Foil, Window})
            if (t)
                t->GetAtomData(Calc->Isotopes);
        // The option it was made for again keeps the choice (or brings it back).
        ReactionsChoosen.Follow(false);
        if (ListOfCrSecs && !ReactionsChoosen)
            ListOfCrSecs->Reset();
        RefreshTargetEditors();
        if (ShownForm(IsotopeForm))
            IsotopeForm->SetValues();
    }
    // The pile-up model decides which live-time fields apply.
    if (Code & ccPileupModel) {
        if (ShownForm(DeadTimeForm))
            DeadTimeForm->SetValues();
        if (ShownForm(PileupSubtractForm))
            PileupSubtractForm->SetValues();
    }
    // A new stopping model or straggling option: the loaded tables are dropped
    // and read again by the next calculation.
    if ((Code & ccStopping) && ListOfStops)
        ListOfStops->Reset();
    if ((Code & ccStraggling) && ListOfStraggs)
        ListOfStraggs->Reset();
    if ((Code & (ccStopping | ccStraggling)) && ShownForm(CalculationStoppingForm))
        CalculationStoppingForm->Recalculate();
    if ((Code & ccScreening) && ShownForm(CrossSecForm))
        CrossSecForm->Recalculate();
    if (ShownForm(SetupCalculationForm))
        SetupCalculationForm->SetValues();
    DataSaved.ModelEdited();
}

// --- exports ---

bool TMainForm::WriteDataFile(const std::string& FileName, bool WriteChannelNumbers, bool WriteExpData,
                              bool WriteExpSmoothData, bool WriteSimData, bool WriteElementData)
{
    Status->Show("Writing spectrum data file...");
    TSpectrum exp, smooth, sim;
    ExpSeriesToSpectrum(chart_->ExpSeries, &exp);
    SeriesToSpectrum(chart_->ExpSmoothSeries, &smooth);
    SeriesToSpectrum(chart_->SimSeries, &sim);
    std::vector<TSpectrum> elements;
    std::string text = WriteChannelNumbers ? "channel" : "";
    if (WriteExpData)
        text += "\texperimental";
    if (WriteExpSmoothData)
        text += "\tsmoothed";
    if (WriteSimData)
        text += "\tsimulated";
    if (WriteElementData)
        for (int i = 1; i <= TRBSChart::NumElementSeries; ++i) {
            const TSimSeries* s = chart_->ElementSeries[size_t(i)];
            if (s->Z == 0)
                continue;
            elements.emplace_back();
            SeriesToSpectrum(s, &elements.back());
            text += "\t" + s->name().toStdString();
        }
    text += "\r\n";
    // Channels beyond a series' end are 0.
    auto value = [](const QCPGraph* g, int c) { return TRBSChart::PointY(g, c); };
    const int last = std::max(exp.HighChannel, sim.HighChannel);
    for (int c = 1; c <= last; ++c) {
        if (WriteChannelNumbers) {
            std::string n = std::to_string(c);
            text += std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n;
        }
        // A channel left out of the measurement is no count: "nan", which the
        // spectrum import leaves out again.
        if (WriteExpData)
            text += "\t" + (exp.IsLeftOut(c) ? std::string("nan") : FloatToExp23(value(chart_->ExpSeries, c)));
        if (WriteExpSmoothData)
            text += "\t" + FloatToExp23(value(chart_->ExpSmoothSeries, c));
        if (WriteSimData)
            text += "\t" + FloatToExp23(value(chart_->SimSeries, c));
        for (const TSpectrum& e : elements)
            text += "\t" + FloatToExp23(c <= e.HighChannel ? e.Data[size_t(c)] : 0.0);
        text += "\r\n";
    }
    // Silent on failure: the command that asked for the file reports it.
    const bool ok = SaveFileReplacing(FileName, text);
    Status->Show("");
    return ok;
}

void TMainForm::WriteSpectrumDataClick()
{
    TStatusText status("Writing spectrum data file...");
    if (!WriteDataForm)
        CreateForms(this);
    if (WriteDataForm->exec() != QDialog::Accepted)
        return;
    const QString name = Filedialogs::GetSaveFileName(this, kAllFiles);
    if (name.isEmpty())
        return;
    const std::string file = name.toStdString();
    if (QFileInfo::exists(name) &&
        MessageDlgX->ShowConfirmation("", "File " + file + " already exists. Overwrite?") != mrYes)
        return;
    const TWriteDataForm& w = *WriteDataForm;
    if (!WriteDataFile(file, w.WriteChannelNumbers(), w.WriteExpData(), w.WriteSmoothData(), w.WriteSimData(),
                       w.WriteElementData()))
        ReportSaveFailure(file);
}

std::string TMainForm::CopyDataText() const
{
    const int last = std::max(TRBSChart::PointCount(chart_->ExpSeries), TRBSChart::PointCount(chart_->SimSeries)) - 1;
    // A channel left out of the measurement is "nan", as in the data file.
    std::vector<bool> leftOut(size_t(std::max(last + 1, 0)), false);
    for (int32_t ch : chart_->ExpSeries->LeftOut)
        if (ch >= 0 && ch <= last)
            leftOut[size_t(ch)] = true;
    std::string text;
    for (int c = 1; c <= last; ++c)
        text +=
            std::to_string(c) + "\t" +
            (leftOut[size_t(c)] ? std::string("nan") : Numedit::FloatToStr(TRBSChart::PointY(chart_->ExpSeries, c))) +
            "\t" + Numedit::FloatToStr(TRBSChart::PointY(chart_->SimSeries, c)) + "\r\n";
    return text;
}

void TMainForm::EditCopyDataClick()
{
    TWaitCursor wait;
    Status->Show("Copying data...");
    QApplication::clipboard()->setText(QString::fromStdString(CopyDataText()));
    Status->Show("");
}
