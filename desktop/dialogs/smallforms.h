#pragma once
// The main window's small dialogs: the about box, the choice of columns for
// the spectrum-data file, the choice of what to print, the preferences, the
// directory chooser and the resize dialog of the measured spectrum.
//
// The about box, write-data, print-what and preferences dialogs live for the
// whole run (forms.cpp), so their check boxes keep the user's last choice;
// the directory chooser and the resize dialog are made for each use.

#include "foundation/windowkit/pmform.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeView;
class QFileSystemModel;
class TNumEdit;

class TAboutBox : public TPMForm {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QLabel* IconImage = nullptr;
    QLabel* TARVEXLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* BitNumberLabel = nullptr;
    QLabel* AuthorLabel = nullptr;
    QLabel* MakerLabel = nullptr;
    QLabel* CopyrightLabel1 = nullptr;
    QLabel* CopyrightLabel2 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* OKButton = nullptr;

    // Fills the labels (also done on every showing).
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void SetPixelsPerInch(int DPI) override;
};
extern TAboutBox* AboutBox;

class TWriteDataForm : public TPMForm {
    Q_OBJECT
public:
    explicit TWriteDataForm(QWidget* parent = nullptr);
    ~TWriteDataForm() override;

    bool WriteChannelNumbers() const;
    void SetWriteChannelNumbers(bool Value);
    bool WriteExpData() const;
    void SetWriteExpData(bool Value);
    bool WriteSmoothData() const;
    void SetWriteSmoothData(bool Value);
    bool WriteSimData() const;
    void SetWriteSimData(bool Value);
    bool WriteElementData() const;
    void SetWriteElementData(bool Value);

    QCheckBox* ChannelCheck = nullptr;
    QCheckBox* ExpDataCheck = nullptr;
    QCheckBox* SmoothDataCheck = nullptr;
    QCheckBox* SimDataCheck = nullptr;
    QCheckBox* ElementDataCheck = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
extern TWriteDataForm* WriteDataForm;

class TPrintWhatForm : public TPMForm {
    Q_OBJECT
public:
    explicit TPrintWhatForm(QWidget* parent = nullptr);
    ~TPrintWhatForm() override;

    QCheckBox* ConditionsCheck = nullptr;
    QCheckBox* GraphCheck = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};
extern TPrintWhatForm* PrintWhatForm;

class TPreferencesForm : public TPMForm {
    Q_OBJECT
public:
    explicit TPreferencesForm(QWidget* parent = nullptr);
    ~TPreferencesForm() override;

    // Loads every control from its preference.
    void FormShow();
    // Stores and writes every preference, closes with OK.
    void OKButtonClick();

    QTabWidget* Pages = nullptr;
    QCheckBox* WhiteBackCheck = nullptr;
    QCheckBox* PrintWhatCheck = nullptr;
    // The thirteen spectrum-data formats in the order of the page.
    QCheckBox* DataChecks[13] = {};
    QCheckBox* BackupCheck = nullptr;
    QLineEdit* AtomDataEdit = nullptr;
    QLineEdit* CrSecDataEdit = nullptr;
    QLineEdit* StopDataEdit = nullptr;
    QLineEdit* SRIMEdit = nullptr;
    QPushButton* AtomDataButton = nullptr;
    QPushButton* CrSecDataButton = nullptr;
    QPushButton* StopDataButton = nullptr;
    QPushButton* SRIMButton = nullptr;
    QCheckBox* ToolbarCheck = nullptr;
    QCheckBox* ProgressCheck = nullptr;
    // Spectra a fit calculates at once; 0 one per core.
    QSpinBox* ThreadsSpin = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
extern TPreferencesForm* PreferencesForm;

// Folders only; Accept puts the selected folder into Directory.
class TDirectorySelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TDirectorySelectForm(QWidget* parent = nullptr);

    QString Directory;
    QTreeView* ShellTreeView = nullptr;
    QPushButton* AcceptButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Selects Folder in the tree (when it exists).
    void SelectFolder(const QString& Folder);
    void AcceptButtonClick();

private:
    QFileSystemModel* model_ = nullptr;
};

// The directory question of the file-dialog seam answered by a
// TDirectorySelectForm ("" when cancelled).
QString AskDirectory(QWidget* parent, const QString& Title, const QString& Folder);

class TResizeForm : public TPMForm {
    Q_OBJECT
public:
    explicit TResizeForm(QWidget* parent = nullptr);

    int NumChannels = 0;
    int NumChannelsNew = 0;

    QLabel* SpectrumSizeLabel = nullptr;
    TNumEdit* ChannelEdit = nullptr;
    QCheckBox* ResizeCalibrationCheck = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void SetValues();
    // The new count from the box: rounded; a count <= 0 becomes NumChannels.
    void ChannelEditExit();

protected:
    void showEvent(QShowEvent* event) override;
};

// The text appended with a path delimiter when it lacks one ("" stays "").
QString IncludeTrailingPathDelimiter(const QString& Text);
