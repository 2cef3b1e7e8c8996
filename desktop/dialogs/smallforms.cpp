/*
 * Builds the program's small dialogs: the about box, the choice of data to write, the choice of
 * what to print, the preferences pages, a directory chooser and the channel-count resize dialog.
 * The about box, write-data, print-what and preferences forms record themselves in a global
 * pointer when constructed, and clear it when destroyed. The preferences form copies each
 * preference object into its widgets on every show. OK copies the widgets back and persists them;
 * Cancel leaves the objects untouched. The directory chooser is a tree over a file-system model
 * that AskDirectory runs modally, and the resize form turns an entered channel count into a valid
 * new size.
 */
#include "desktop/dialogs/smallforms.h"

#include "engine/parallelcalc.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/preferences.h"
#include "foundation/tpath.h"
#include "foundation/version.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/scalefactor.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Each pointer is set by the first form of its type to be constructed. It is cleared by that
// form's destructor only, so a second instance never takes the slot.
TAboutBox* AboutBox = nullptr;
TWriteDataForm* WriteDataForm = nullptr;
TPrintWhatForm* PrintWhatForm = nullptr;
TPreferencesForm* PreferencesForm = nullptr;

namespace {

// autoDefault is off so that a focused button does not become the Enter target in a dialog. Only
// ButtonRow's setDefault picks the default button.
QPushButton* Button(const QString& Caption, QWidget* parent, const char* Name)
{
    auto* b = new QPushButton(Caption, parent);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    return b;
}

// An empty Hint sets no tooltip at all, so the box shows none.
QCheckBox* Check(const QString& Caption, const QString& Hint, QWidget* parent, const char* Name, bool On)
{
    auto* c = new QCheckBox(Caption, parent);
    c->setObjectName(Name);
    if (!Hint.isEmpty())
        c->setToolTip(Hint);
    c->setChecked(On);
    return c;
}

// A row of buttons at the right, the first one the default.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> Buttons)
{
    // The leading stretch pushes the buttons to the right edge.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Only the first button becomes the default. For {OK, Cancel, Help}, Enter presses OK.
    bool first = true;
    for (QPushButton* b : Buttons) {
        if (first)
            b->setDefault(true);
        first = false;
        row->addWidget(b);
    }
    return row;
}

// Only fills an empty slot, so an already registered form of the same type stays registered.
template <class T>
void RegisterSmallForm(T*& Instance, T* Form)
{
    if (!Instance)
        Instance = Form;
}

// Clears the slot only when it holds this very form, so destroying an unregistered duplicate
// leaves the registered one in place.
template <class T>
void UnregisterSmallForm(T*& Instance, T* Form)
{
    if (Instance == Form)
        Instance = nullptr;
}

} // namespace

// An empty text stays empty, so a cleared field does not become "/". For example "/opt/data"
// becomes "/opt/data/", and "/opt/data/" is returned unchanged.
QString IncludeTrailingPathDelimiter(const QString& Text)
{
    if (Text.isEmpty() || Text.endsWith('/'))
        return Text;
    return Text + '/';
}

// --- about box ---

TAboutBox::TAboutBox(QWidget* parent) : TPMForm(parent)
{
    setObjectName("AboutBox");
    RegisterSmallForm(AboutBox, this);
    setWindowTitle("Info");
    auto* layout = new QVBoxLayout(Body());

    auto* panel = new QWidget(Body());
    panel->setAutoFillBackground(true);
    // The panel is forced to black text on white, whatever palette the application uses.
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    auto* grid = new QGridLayout(panel);
    IconImage = new QLabel(panel);
    IconImage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    TARVEXLabel = new QLabel("TARVEX", panel);
    QFont bold = TARVEXLabel->font();
    bold.setBold(true);
    // The title is drawn bold at 1.6 times the label's default point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    TARVEXLabel->setFont(bold);
    VersionLabel = new QLabel(panel);
    BitNumberLabel = new QLabel(panel);
    AuthorLabel = new QLabel("Simulation of ion-beam analysis spectra", panel);
    MakerLabel = new QLabel("Made by the Tarvex developers", panel);
    CopyrightLabel1 = new QLabel(panel);
    CopyrightLabel2 = new QLabel(panel);
    auto* beside = new QVBoxLayout;
    beside->addWidget(TARVEXLabel);
    beside->addStretch(1);
    beside->addWidget(VersionLabel);
    grid->addWidget(IconImage, 0, 0);
    grid->addLayout(beside, 0, 1);
    // Rows start at 1, below the icon and title row, and each of these labels spans both grid
    // columns.
    int row = 1;
    for (QLabel* l : {BitNumberLabel, AuthorLabel, MakerLabel, CopyrightLabel1, CopyrightLabel2})
        grid->addWidget(l, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(panel);

    Memo = new QPlainTextEdit(Body());
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    // Together with the 80-pixel height cap below, the notice stays a small box that always shows
    // its scroll bar.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setPlainText("Most experimental cross-section data are retrieved from the Ion Beam Analysis Nuclear Data "
                       "Library (IBANDL) which is maintained and provided freely by the Nuclear Data Services of "
                       "the IAEA.");
    Memo->setMaximumHeight(80);
    layout->addWidget(Memo);
    OKButton = Button("&OK", Body(), "OKButton");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(ButtonRow({OKButton}));
    resize(420, 330);
    // Called once here so the labels have text and the icon has a size before the first show;
    // showEvent repeats it on every show.
    FormShow();
}

TAboutBox::~TAboutBox() { UnregisterSmallForm(AboutBox, this); }

void TAboutBox::FormShow()
{
    VersionLabel->setText(QString::fromStdString("Version " + Progver::ProgramVersion()));
    BitNumberLabel->setText("64-bit");
    std::string line1, line2;
    Progver::CopyrightStringEx("", line1, line2);
    CopyrightLabel1->setText(QString::fromStdString(line1));
    CopyrightLabel2->setText(QString::fromStdString(line2));
    // Re-applies the current DPI so the icon is rendered at the matching size.
    SetPixelsPerInch(PixelsPerInch());
}

void TAboutBox::showEvent(QShowEvent* event)
{
    FormShow();
    TPMForm::showEvent(event);
}

void TAboutBox::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    // The icon edge is 48 pixels times the scale factor, rounded to the nearest integer. A factor
    // of 1.5 gives 72 pixels.
    const int edge = int(std::lround(48 * Uscalefactor::ScaleFactor(DPI)));
    IconImage->setPixmap(QIcon(":/tarvex/tarvex.svg").pixmap(edge, edge));
    // The label is fixed to the same edge so the layout keeps the icon square.
    IconImage->setFixedSize(edge, edge);
}

// --- write data ---

TWriteDataForm::TWriteDataForm(QWidget* parent) : TPMForm(parent)
{
    setObjectName("WriteDataForm");
    RegisterSmallForm(WriteDataForm, this);
    setWindowTitle("Write which Data?");
    auto* layout = new QVBoxLayout(Body());
    auto* group = new QGroupBox(Body());
    group->setToolTip("Select which data are written to file.");
    auto* checks = new QVBoxLayout(group);
    // All five boxes start checked. Their state persists for as long as the form lives, because
    // the accessors below read and write the boxes themselves.
    ChannelCheck =
        Check("Channel numbers", "Check if channel numbers should be written to file.", group, "ChannelCheck", true);
    ExpDataCheck = Check("Experimental data", "Check if the experimental spectrum should be written to file.", group,
                         "ExpDataCheck", true);
    SmoothDataCheck = Check("Smoothed experimental data", "", group, "SmoothDataCheck", true);
    SimDataCheck = Check("Simulated data (total)", "Check if the simulated spectrum should be written to file.", group,
                         "SimDataCheck", true);
    ElementDataCheck = Check("Simulated data (elements/isotopes)",
                             "Check if simulated spectra of elements and isotopes should be written to file.", group,
                             "ElementDataCheck", true);
    for (QCheckBox* c : {ChannelCheck, ExpDataCheck, SmoothDataCheck, SimDataCheck, ElementDataCheck})
        checks->addWidget(c);
    layout->addWidget(group);
    OKButton = Button("OK", Body(), "OKButton");
    CancelButton = Button("Cancel", Body(), "CancelButton");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(ButtonRow({OKButton, CancelButton}));
}

TWriteDataForm::~TWriteDataForm() { UnregisterSmallForm(WriteDataForm, this); }

// These accessors hold no copy of their own; each one reads or sets the matching check box
// directly.
bool TWriteDataForm::WriteChannelNumbers() const { return ChannelCheck->isChecked(); }
void TWriteDataForm::SetWriteChannelNumbers(bool Value) { ChannelCheck->setChecked(Value); }
bool TWriteDataForm::WriteExpData() const { return ExpDataCheck->isChecked(); }
void TWriteDataForm::SetWriteExpData(bool Value) { ExpDataCheck->setChecked(Value); }
bool TWriteDataForm::WriteSmoothData() const { return SmoothDataCheck->isChecked(); }
void TWriteDataForm::SetWriteSmoothData(bool Value) { SmoothDataCheck->setChecked(Value); }
bool TWriteDataForm::WriteSimData() const { return SimDataCheck->isChecked(); }
void TWriteDataForm::SetWriteSimData(bool Value) { SimDataCheck->setChecked(Value); }
bool TWriteDataForm::WriteElementData() const { return ElementDataCheck->isChecked(); }
void TWriteDataForm::SetWriteElementData(bool Value) { ElementDataCheck->setChecked(Value); }

// --- print what ---

TPrintWhatForm::TPrintWhatForm(QWidget* parent) : TPMForm(parent)
{
    setObjectName("PrintWhatForm");
    RegisterSmallForm(PrintWhatForm, this);
    setWindowTitle("Print what?");
    auto* layout = new QVBoxLayout(Body());
    ConditionsCheck =
        Check("Experimental conditions etc.", "Print all experimental conditions, target composition etc.", Body(),
              "ConditionsCheck", true);
    GraphCheck = Check("Graph", "Print the graph with experimental and simulated spectra.", Body(), "GraphCheck", true);
    layout->addWidget(ConditionsCheck);
    layout->addWidget(GraphCheck);
    OKButton = Button("&OK", Body(), "OKButton");
    CancelButton = Button("&Cancel", Body(), "CancelButton");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(ButtonRow({OKButton, CancelButton}));
}

TPrintWhatForm::~TPrintWhatForm() { UnregisterSmallForm(PrintWhatForm, this); }

// --- preferences ---

namespace {

// The spectrum-data page: caption and flag, in the page's order.
struct TDataFlag {
    // A pointer to a member lets one loop read and write each flag, both in FormShow and in
    // OKButtonClick.
    const char* Caption;
    bool TDataPreferences::*Flag;
};
// Entry i belongs to DataChecks[i]. The count 13 is written out again in the constructor, FormShow
// and OKButtonClick, so those must change together with this table.
const TDataFlag kDataFlags[13] = {
    {"ASCII", &TDataPreferences::ASCIIVisible},
    {"ASCII (one column)", &TDataPreferences::ASCIIOneColumnVisible},
    {"Canberra AVA", &TDataPreferences::AVAVisible},
    {"Canberra CAM", &TDataPreferences::CAMVisible},
    {"Energy/Counts", &TDataPreferences::EnergyVisible},
    {"Fast MPA", &TDataPreferences::MPAVisible},
    {"IAEA SPE", &TDataPreferences::IAEAVisible},
    {"ORV", &TDataPreferences::ORVVisible},
    {"ISI", &TDataPreferences::ISIVisible},
    {"MCERD", &TDataPreferences::MCERDVisible},
    {"Swallow", &TDataPreferences::SwallowVisible},
    {"User", &TDataPreferences::UserVisible},
    {"XTVD and IDF", &TDataPreferences::IDFVisible},
};

// The copy of the document kept by each save, beside the document.
QString BackupHint()
{
    // Both names come from Fileutils::BackupFileName, so the hint always follows that function's
    // naming rule.
    const auto name = [](const char* document) { return QString::fromStdString(Fileutils::BackupFileName(document)); };
    return "During each save the last status is saved beside the document as " + name("<name>.<extension>") + " (" +
           name("run.xtvd") + " for run.xtvd).";
}

} // namespace

TPreferencesForm::TPreferencesForm(QWidget* parent) : TPMForm(parent)
{
    setObjectName("PreferencesForm");
    RegisterSmallForm(PreferencesForm, this);
    setWindowTitle("Preferences");
    auto* layout = new QVBoxLayout(Body());
    Pages = new QTabWidget(Body());
    Pages->setUsesScrollButtons(false); // every page's tab in sight
    layout->addWidget(Pages);

    auto* print = new QWidget;
    auto* printLayout = new QVBoxLayout(print);
    WhiteBackCheck = Check("White background for print", "Graph gets a white background when printed.", print,
                           "WhiteBackCheck", true);
    PrintWhatCheck =
        Check("Show \"Print What?\" dialog ", "Show the \"Print What?\" dialog.", print, "PrintWhatCheck", true);
    printLayout->addWidget(WhiteBackCheck);
    printLayout->addWidget(PrintWhatCheck);
    printLayout->addStretch(1);
    Pages->addTab(print, "Print");

    auto* data = new QWidget;
    auto* dataLayout = new QGridLayout(data);
    for (int i = 0; i < 13; ++i) {
        // The empty name is replaced on the next line, giving DataCheck0 through DataCheck12.
        DataChecks[i] = Check(kDataFlags[i].Caption, "", data, "", false);
        DataChecks[i]->setObjectName(QString("DataCheck%1").arg(i));
        // Seven boxes go in each column: i % 7 is the row and i / 7 the column. Entries 0–6 fill
        // the first column and 7–12 fill rows 0–5 of the second; for example i = 9, "MCERD", sits
        // at row 2, column 1.
        dataLayout->addWidget(DataChecks[i], i % 7, i / 7);
    }
    Pages->addTab(data, "Spectrum Data");

    auto* saving = new QWidget;
    auto* savingLayout = new QVBoxLayout(saving);
    BackupCheck = Check("Create backup file when saving", BackupHint(), saving, "BackupCheck", true);
    savingLayout->addWidget(BackupCheck);
    savingLayout->addStretch(1);
    Pages->addTab(saving, "Saving");

    auto* dirs = new QWidget;
    auto* dirLayout = new QGridLayout(dirs);
    struct TDirRow {
        const char* Label;
        const char* Title;
        QLineEdit** Edit;
        QPushButton** Button;
        const char* Name;
    };
    // Edit and Button point at this form's members, so the loop below stores each widget it
    // creates into its own field.
    const TDirRow rows[] = {
        {"Atomic data directory", "Select TARVEX atomic data directory", &AtomDataEdit, &AtomDataButton, "AtomData"},
        {"Cross-section data directory", "Select TARVEX cross section data directory", &CrSecDataEdit, &CrSecDataButton,
         "CrSecData"},
        {"Stopping power data directory", "Select TARVEX stopping data directory", &StopDataEdit, &StopDataButton,
         "StopData"},
        {"SRIM program directory", "Select SRIM directory", &SRIMEdit, &SRIMButton, "SRIM"},
    };
    int r = 0;
    for (const TDirRow& row : rows) {
        // Each directory takes two grid rows: the label spanning both columns, then the edit
        // beside its "..." button. r steps by 2, so the four entries fill rows 0–7 and row 8 takes
        // the stretch.
        dirLayout->addWidget(new QLabel(row.Label, dirs), r, 0, 1, 2);
        QLineEdit* edit = new QLineEdit(dirs);
        edit->setObjectName(QString(row.Name) + "Edit");
        edit->setMinimumWidth(320);
        QPushButton* b = Button("...", dirs, "");
        b->setObjectName(QString(row.Name) + "Button");
        *row.Edit = edit;
        *row.Button = b;
        dirLayout->addWidget(edit, r + 1, 0);
        dirLayout->addWidget(b, r + 1, 1);
        connect(edit, &QLineEdit::editingFinished, this,
                [edit] { edit->setText(IncludeTrailingPathDelimiter(edit->text())); });
        const QString title = row.Title;
        connect(b, &QPushButton::clicked, this, [this, edit, title] {
            // The chooser opens at the edit's current text. An empty result counts as cancelled
            // and leaves the edit unchanged.
            const QString folder = Filedialogs::GetDirectory(this, title, edit->text());
            if (!folder.isEmpty())
                edit->setText(IncludeTrailingPathDelimiter(folder));
        });
        r += 2;
    }
    dirLayout->setRowStretch(r, 1);
    Pages->addTab(dirs, "Directories");

    auto* look = new QWidget;
    auto* lookLayout = new QVBoxLayout(look);
    ToolbarCheck = Check("Toolbar visible", "Specifies if the toolbar is visible. ", look, "ToolbarCheck", true);
    ProgressCheck = Check("Progress window visible", "Specifies if the progress window is visible during calculations",
                          look, "ProgressCheck", true);
    lookLayout->addWidget(ToolbarCheck);
    lookLayout->addWidget(ProgressCheck);
    lookLayout->addStretch(1);
    Pages->addTab(look, "Appearance");

    auto* calculation = new QWidget;
    auto* calcLayout = new QGridLayout(calculation);
    ThreadsSpin = new QSpinBox(calculation);
    ThreadsSpin->setObjectName("ThreadsSpin");
    // Value 0 is shown as the special text instead of a number. std::max keeps the core count
    // shown at least 1 even if Qt reports none.
    ThreadsSpin->setRange(0, 256);
    ThreadsSpin->setSpecialValueText(QString("All cores (%1)").arg(std::max(1, QThread::idealThreadCount())));
    ThreadsSpin->setToolTip("How many spectra a fit calculates at the same time. 1 calculates one spectrum after "
                            "the other; the fit's result is the same for every number.");
    auto* threadsLabel = new QLabel("Spectra calculated at once in fits:", calculation);
    threadsLabel->setBuddy(ThreadsSpin);
    calcLayout->addWidget(threadsLabel, 0, 0);
    calcLayout->addWidget(ThreadsSpin, 0, 1);
    calcLayout->setColumnStretch(2, 1);
    calcLayout->setRowStretch(1, 1);
    Pages->addTab(calculation, "Calculation");

    OKButton = Button("&OK", Body(), "OKButton");
    CancelButton = Button("&Cancel", Body(), "CancelButton");
    HelpButton = Button("&Help", Body(), "HelpButton");
    // OK goes through OKButtonClick, which accepts only after writing everything back. Cancel
    // rejects without writing, and the next show reloads the widgets from the preference objects.
    connect(OKButton, &QPushButton::clicked, this, &TPreferencesForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { Uhelp::ShowHelp("PreferencesForm"); });
    layout->addLayout(ButtonRow({OKButton, CancelButton, HelpButton}));
}

TPreferencesForm::~TPreferencesForm() { UnregisterSmallForm(PreferencesForm, this); }

void TPreferencesForm::showEvent(QShowEvent* event)
{
    // Reloading on every show discards widget changes left over from a cancelled session.
    FormShow();
    TPMForm::showEvent(event);
}

void TPreferencesForm::FormShow()
{
    // Any preference object may be null. Its page then keeps whatever its widgets already show,
    // and OKButtonClick skips it as well.
    if (PrintPreferences) {
        WhiteBackCheck->setChecked(PrintPreferences->WhiteBackground);
        PrintWhatCheck->setChecked(PrintPreferences->PrintWhatVisible);
    }
    if (DataPreferences)
        for (int i = 0; i < 13; ++i)
            DataChecks[i]->setChecked(DataPreferences->*kDataFlags[i].Flag);
    if (SavePreferences)
        BackupCheck->setChecked(SavePreferences->CreateBackup);
    if (Path) {
        AtomDataEdit->setText(QString::fromStdString(Path->AtomDataPath));
        CrSecDataEdit->setText(QString::fromStdString(Path->CrSecDataPath));
        StopDataEdit->setText(QString::fromStdString(Path->StopDataPath));
        SRIMEdit->setText(QString::fromStdString(Path->SRIM2003Path));
    }
    if (AppearancePreferences) {
        ToolbarCheck->setChecked(AppearancePreferences->ToolbarVisible);
        ProgressCheck->setChecked(AppearancePreferences->ProgressVisible);
    }
    if (CalculationPreferences)
        ThreadsSpin->setValue(CalculationPreferences->Threads);
}

void TPreferencesForm::OKButtonClick()
{
    if (PrintPreferences) {
        PrintPreferences->WhiteBackground = WhiteBackCheck->isChecked();
        PrintPreferences->PrintWhatVisible = PrintWhatCheck->isChecked();
        // Each group is persisted right after its fields are assigned, so groups before a null
        // object are still saved.
        PrintPreferences->WriteRegistry();
    }
    if (DataPreferences) {
        for (int i = 0; i < 13; ++i)
            DataPreferences->*kDataFlags[i].Flag = DataChecks[i]->isChecked();
        DataPreferences->WriteRegistry();
    }
    if (SavePreferences) {
        SavePreferences->CreateBackup = BackupCheck->isChecked();
        SavePreferences->WriteRegistry();
    }
    if (Path) {
        // Taken as typed; a folder that does not exist reports itself when read.
        Path->AtomDataPath = AtomDataEdit->text().toStdString();
        Path->WriteAtomDataPath();
        Path->CrSecDataPath = CrSecDataEdit->text().toStdString();
        Path->WriteCrSecDataPath();
        Path->StopDataPath = StopDataEdit->text().toStdString();
        Path->WriteStopDataPath();
        Path->SRIM2003Path = SRIMEdit->text().toStdString();
        Path->WriteSRIM2003Path();
    }
    if (AppearancePreferences) {
        AppearancePreferences->ToolbarVisible = ToolbarCheck->isChecked();
        AppearancePreferences->ProgressVisible = ProgressCheck->isChecked();
        AppearancePreferences->WriteRegistry();
    }
    if (CalculationPreferences) {
        CalculationPreferences->Threads = ThreadsSpin->value();
        CalculationPreferences->WriteRegistry();
        // The new thread count is applied to calculations at once, not only stored; 0 is passed on
        // as it is.
        SetCalculationThreads(CalculationPreferences->Threads);
    }
    // The dialog closes only after every non-null object has been written.
    accept();
}

// --- directory chooser ---

TDirectorySelectForm::TDirectorySelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("DirectorySelectForm");
    setWindowTitle("Select Directory");
    auto* layout = new QVBoxLayout(this);
    model_ = new QFileSystemModel(this);
    // The model lists directories and drives only, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    ShellTreeView = new QTreeView(this);
    ShellTreeView->setObjectName("ShellTreeView");
    ShellTreeView->setModel(model_);
    // Every column but the name column is hidden, and the header is hidden as well, leaving a
    // plain folder tree.
    for (int c = 1; c < model_->columnCount(); ++c)
        ShellTreeView->hideColumn(c);
    ShellTreeView->header()->hide();
    ShellTreeView->setRootIndex(model_->index(QDir::rootPath()));
    layout->addWidget(ShellTreeView);
    AcceptButton = Button("Accept", this, "AcceptButton");
    CancelButton = Button("Cancel", this, "CancelButton");
    connect(AcceptButton, &QPushButton::clicked, this, &TDirectorySelectForm::AcceptButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ShellTreeView, &QTreeView::doubleClicked, this, &TDirectorySelectForm::AcceptButtonClick);
    layout->addLayout(ButtonRow({AcceptButton, CancelButton}));
    resize(380, 440);
    // Starts at the home folder; AskDirectory then moves the selection to the folder the caller
    // asked for.
    SelectFolder(QDir::homePath());
}

void TDirectorySelectForm::SelectFolder(const QString& Folder)
{
    // An empty Folder falls back to home. cleanPath tidies the path first, for example
    // "/tmp//data/" becomes "/tmp/data". A path the model does not know gives an invalid index,
    // and the selection stays where it was.
    const QModelIndex index = model_->index(Folder.isEmpty() ? QDir::homePath() : QDir::cleanPath(Folder));
    if (!index.isValid())
        return;
    ShellTreeView->setCurrentIndex(index);
    ShellTreeView->scrollTo(index);
    // Expanding the chosen folder shows its subfolders straight away.
    ShellTreeView->expand(index);
}

void TDirectorySelectForm::AcceptButtonClick()
{
    // With nothing selected the click does nothing and the dialog stays open. Double-clicking a
    // folder runs this same handler.
    const QModelIndex index = ShellTreeView->currentIndex();
    if (!index.isValid())
        return;
    // Directory is set only on this path, just before accept.
    Directory = model_->filePath(index);
    accept();
}

// Runs a stack-local chooser modally and returns the chosen folder, or an empty string when it is
// cancelled. An empty Title keeps "Select Directory".
QString AskDirectory(QWidget* parent, const QString& Title, const QString& Folder)
{
    TDirectorySelectForm form(parent);
    if (!Title.isEmpty())
        form.setWindowTitle(Title);
    form.SelectFolder(Folder);
    return form.exec() == QDialog::Accepted ? form.Directory : QString();
}

// --- resize ---

TResizeForm::TResizeForm(QWidget* parent) : TPMForm(parent)
{
    setObjectName("ResizeForm");
    setWindowTitle("Resize experimental spectrum");
    auto* layout = new QVBoxLayout(Body());
    SpectrumSizeLabel = new QLabel(Body());
    layout->addWidget(SpectrumSizeLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("New number of channels:", Body()));
    ChannelEdit = new TNumEdit(Body());
    ChannelEdit->setObjectName("ChannelEdit");
    row->addWidget(ChannelEdit);
    layout->addLayout(row);
    ResizeCalibrationCheck = Check("Adjust energy calibration", "", Body(), "ResizeCalibrationCheck", false);
    layout->addWidget(ResizeCalibrationCheck);
    OKButton = Button("&Ok", Body(), "OKButton");
    CancelButton = Button("&Cancel", Body(), "CancelButton");
    HelpButton = Button("&Help", Body(), "HelpButton");
    connect(OKButton, &QPushButton::clicked, this, [this] {
        ChannelEdit->CommitPending();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { Uhelp::ShowHelp("ResizeForm"); });
    connect(ChannelEdit, &TNumEdit::Exit, this, &TResizeForm::ChannelEditExit);
    layout->addLayout(ButtonRow({OKButton, CancelButton, HelpButton}));
}

void TResizeForm::showEvent(QShowEvent* event)
{
    // Refreshes the label and the edit from NumChannels and NumChannelsNew, which the caller sets
    // before showing the form.
    SetValues();
    TPMForm::showEvent(event);
}

void TResizeForm::SetValues()
{
    SpectrumSizeLabel->setText(QString("Current number of channels: %1").arg(NumChannels));
    ChannelEdit->SetNumber(0, NumChannelsNew);
}

void TResizeForm::ChannelEditExit()
{
    // The entry is rounded to a whole channel count, for example 511.6 becomes 512.
    const double value = std::round(ChannelEdit->GetNumber());
    // A count of zero or less, one that is not finite, or one above 1e9 falls back to the current
    // size, so -5 gives NumChannels. The 1e9 bound keeps the int conversion in range.
    NumChannelsNew = value <= 0 || !std::isfinite(value) || value > 1e9 ? NumChannels : int(value);
    // Rewrites the edit, so the number shown is the one that was actually taken.
    SetValues();
}
