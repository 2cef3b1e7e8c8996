#pragma once
// Numbers in edit boxes.
//
// Text of a number (user's decimal separator):
//   Numedit::FloatToStrX(2, 12.3456) == "12.35"     Numedit::FloatToStrX(2, 0.5) == "0.500"
//   Numedit::FloatToStrX(2, 0.05)    == "0.0500"    Numedit::FloatToStrX(2, 0)   == "0.00"
//   Numedit::FloatToStrX(2, 2500000) == "2.50E+06"  Numedit::FloatToStrX(2, 0.0005) == "5.00E-04"
//
// The numeric edit box keeps the last valid text; a dialog reads the box in
// its exit handler:
//   connect(edit, &TNumEdit::Exit, this, [=] { Setup->Theta = edit->GetNumber(); });
//   edit->SetNumber(2, Setup->Theta);
// Text that is no number shows the input error "The input is not valid:
// Please enter a number" (message service), puts the last valid text back and
// gives its value. "+Inf" and "-Inf" anywhere in the text give the infinities.
//
// Exit runs when the box loses the focus to another control of the same
// window after its text was edited, and when Return or Enter is pressed in it
// (the key is swallowed, so it neither moves the focus nor presses the
// dialog's default button). Passing through a box without typing runs no
// Exit (so a dialog confirmed without a change changes nothing), nor does a
// focus loss caused by a message box the handler itself opens. While the text
// is the one SetNumber showed, GetNumber gives the number SetNumber was given
// (not its rounded digits). Before a dialog takes its values on OK, CommitPending() runs Exit for
// a box that was edited but not yet committed (e.g. OK pressed by shortcut).

#include <QLineEdit>

#include <string>

namespace Numedit {
// Display text of Value: fixed with NumDec decimals; one, two or three more
// decimals below 1, 0.1 and 0.01; scientific with NumDec + 1 significant
// digits and a two-digit signed exponent from 1000000 and below 0.001; exactly
// 0 with NumDec decimals.
std::string FloatToStrX(int NumDec, double Value);
// The shortest general form of Value (15 significant digits) with the
// user's decimal separator and no group separators: 26800 -> "26800",
// 2.5 -> "2,5" under a German locale.
std::string FloatToStr(double Value);
// Parses Text into Value. Accepted text (also "+Inf"/"-Inf", and "INF"/"-INF"
// as FloatToStrX shows the infinities) becomes OldText; anything else shows
// the input error, Text becomes OldText and Value its number (0 when that is
// no number either). True when Text was accepted.
bool GetNumberX(std::string& Text, std::string& OldText, double& Value);
} // namespace Numedit

// Keeps one box's exit notifications single: see the rules above.
class TExitGuard {
public:
    // Return pressed: true (always run the exit handler).
    bool ReturnPressed();
    // Focus left with `reason`: true when the exit handler should run.
    bool FocusLost(Qt::FocusReason reason);
    // The user edited the text.
    void Edited() { edited_ = true; }
    // The text was set by the program (nothing pending).
    void Reset() { edited_ = false; }
    bool Pending() const { return edited_; }
    // Around a run of the handler (a focus loss inside it is ignored).
    void Begin()
    {
        running_ = true;
        edited_ = false;
    }
    void End() { running_ = false; }
    bool Running() const { return running_; }

private:
    bool edited_ = false;
    bool afterReturn_ = false;
    bool running_ = false;
};

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // Shows FloatToStrX(Decimals, Value) and remembers it as the last valid text.
    void SetNumber(int Decimals, double Value);
    // The value of the text (see above); the accepted or restored text is
    // shown and remembered.
    double GetNumber();
    // The last valid text.
    QString OldText() const { return QString::fromStdString(oldText_); }
    // Runs Exit when the text was edited since the last Exit or SetNumber.
    void CommitPending();

Q_SIGNALS:
    // The box was left (or Return pressed): take over its value.
    void Exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RunExit();

    std::string oldText_ = "0";
    // The text and the number of the last SetNumber.
    std::string shownText_ = "0";
    double shownValue_ = 0;
    TExitGuard guard_;
};

// Edit box for an element symbol (at most three characters), with the same
// Exit rules as TNumEdit.
class TElEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TElEdit(QWidget* parent = nullptr);
    void CommitPending();

Q_SIGNALS:
    void Exit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RunExit();

    TExitGuard guard_;
};
