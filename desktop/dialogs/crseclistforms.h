#pragma once
// Windows of the cross-section catalogue and of SigmaCalc runs.
//
// TReactListProgressWindow and TReactIgnoredWindow are the on-screen forms of
// a catalogue run (physics/crseclistio.h keeps their counts and texts); the
// main window installs them when it is made (InstallCrSecListWindows) and
// removes them when it goes, so that every rebuild of "CRSEC.LST" shows its
// progress with "Stop" and, afterwards, the files it had to ignore.
//
// TSigmaCalcProgressForm is the small window that names the reaction
// SigmaCalc is computing while the main window waits for the program.

#include "physics/crseclistio.h"

#include <QDialog>

#include <string>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TReactListProgressWindow : public QDialog, public TReactListProgressForm {
    Q_OBJECT
public:
    explicit TReactListProgressWindow(QWidget* parent = nullptr);
    ~TReactListProgressWindow() override;

    void FormShow() override;
    void Close() override;
    void StopButtonClick() override;
    void ProcessMessages() override;

    QLabel* BaseDirNameLabelControl;
    QLabel* FileNameLabelControl;
    QPushButton* StopButton;
    QProgressBar* ProgressBar;

Q_SIGNALS:
    // The texts or the progress changed (already painted).
    void ProgressChanged();

protected:
    void Changed() override;
    void closeEvent(QCloseEvent* event) override;
};

class TReactIgnoredWindow : public QDialog, public TReactIgnoredForm {
    Q_OBJECT
public:
    explicit TReactIgnoredWindow(QWidget* parent = nullptr);

    // Shows the list modally; with messages switched off (automation) the
    // list is only kept, as nobody would close the window.
    int ShowModal() override;

    QListWidget* ListBoxControl;
    QPushButton* OKButton;
};

void InstallCrSecListWindows(QWidget* parent);
void RemoveCrSecListWindows();

class TSigmaCalcProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TSigmaCalcProgressForm(QWidget* parent = nullptr);

    // Shows the window with Text and paints it at once (the caller then
    // blocks while SigmaCalc runs).
    void ShowText(const std::string& Text);

    QLabel* CrossSectionLabel;
};
