#pragma once
// The reaction dialog: per element of the target, which cross-section data
// sets of ListOfCrSecs a calculation uses and over which energy ranges.
//
// It edits ListOfCrSecs in place: ticking a row sets Choose at once, leaving
// an energy box stores the range. Showing takes a snapshot of the list that
// Cancel copies back; OK refuses overlapping ranges of one reaction and marks
// every data set as chosen by the user.
//
//   TReactForm* f = ...;                   // made once by the main window
//   if (f->Execute() == QDialog::Accepted) ReactionsChoosen = true;
//
// Execute shows the dialog modally every time, also with messages switched
// off and under automation: the caller waits until somebody closes it.
// Tests answer it through an installed hook instead (SetReactDialogHook).

#include "foundation/umisc.h"
#include "foundation/windowkit/pmform.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class TListOfCrSecs;
class TNumEdit;

// One row: a data set of ListOfCrSecs (CrSecNr, 1-based).
class TReactInput : public QObject {
    Q_OBJECT
public:
    TReactInput(QWidget* Owner, int Dpi);
    ~TReactInput() override;

    int CrSecNr = 0;
    QFrame* Panel;
    QCheckBox* CheckBox;
    QLabel* Name2Label;
    QLabel* EMinLabel;
    TNumEdit* EMinEdit;
    QLabel* EMaxLabel;
    TNumEdit* EMaxEdit;

    void SetPixelsPerInch(int Dpi);
    int Top() const;
    void SetTop(int Value);
    void SetLeft(int Value);
    int Height() const;
    int Width() const;
    // Never below twice the left margin plus the width of the check box or
    // of the source label.
    void SetWidth(int Value);
    QColor Color() const;
    void SetColor(const QColor& Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Checked() const;
    void SetChecked(bool Value);
    void SetParent(QWidget* Parent);
    void SetTabOrder(int Value) { FTabOrder = Value; }
    int TabOrder() const { return FTabOrder; }

private:
    int FDpi = 120;
    bool FVisible = true;
    int FTabOrder = 0;
};

// The rows of the dialog, owned.
class TReactInputs {
public:
    std::vector<std::unique_ptr<TReactInput>> ReactInput;

    int Count() const { return int(ReactInput.size()); }
    TReactInput* Add(QWidget* Owner, int Dpi);
    // Row i (0-based) is removed and freed; the rows behind it move up.
    void Delete(int i);
    void DeleteAll();
    void SetPixelsPerInch(int Dpi);
    int GetMaxWidth() const;
    void SetWidth(int Value);
    // Hides rows measured at angles farther than AngleRange (radians) from
    // Angle, except chosen or ticked ones, Rutherford rows, the second
    // Rutherford solution, total cross sections and data without an angle.
    void Filter(double Angle, double AngleRange);
    // Sorts (by kind, target mass, ejectile mass, falling Q, falling angle),
    // colours groups alternately and stacks the visible rows.
    void Arrange(int Dpi);

private:
    void Sort();
    void Colour();
    void Stack(int Dpi);
};

class TReactForm;

// Answers the prepared dialog in place of a user: returns QDialog::Accepted
// or QDialog::Rejected (for instance after OkClick or CancelClick). An empty
// hook (the default) lets the dialog show.
using TReactDialogHook = std::function<int(TReactForm&)>;
void SetReactDialogHook(TReactDialogHook Hook);

class TReactForm : public TPMForm {
    Q_OBJECT
public:
    explicit TReactForm(QWidget* parent = nullptr);
    ~TReactForm() override;

    // Prepares and shows the dialog modally (or asks the hook); QDialog::Accepted
    // only when the choice was accepted.
    int Execute();

    // The steps of showing: snapshot, element list, first element, refresh.
    void Prepare();
    void Refresh();
    // OK: false (and the dialog stays) when chosen ranges of one reaction overlap.
    bool OkClick();
    void CancelClick();

    void PrevElementClick();
    void NextElementClick();
    void RutherfordClick();
    void NoRutherfordClick();
    void SigmaCalcClick();
    void NoSigmaCalcClick();

    int NumElements = 0;
    TElementZList Z{};
    int ActiveElement = 0;
    double AngleRange = 0.0872664600610733;
    TReactInputs ReactInputs;
    const TListOfCrSecs& OldListOfCrSecs() const { return *FOldListOfCrSecs; }

    QLabel* ElLabel;
    QLabel* ElNumLabel;
    QPushButton* PrevButton;
    QPushButton* NextButton;
    QPushButton* RutherfordButton;
    QPushButton* NoRutherfordButton;
    QPushButton* SigmaCalcButton;
    QPushButton* NoSigmaCalcButton;
    QCheckBox* FilterCheck;
    TNumEdit* AngleRangeEdit;
    QScrollArea* ScrollBox;
    QWidget* ScrollContent;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* HelpButton;

public Q_SLOTS:
    void reject() override;

protected:
    void SetPixelsPerInch(int DPI) override;

private:
    void ConnectRow(TReactInput* Row);
    int ActiveZ() const;

    std::unique_ptr<TListOfCrSecs> FOldListOfCrSecs;
};

// The reaction dialog made at start (the first one made).
extern TReactForm* ReactForm;
