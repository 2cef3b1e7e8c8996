/*
 * Formats and reads numbers for entry boxes in the user's decimal separator, and decides when an
 * edit is committed. TNumEdit shows a value with SetNumber and reads it with GetNumber, which
 * returns the exact value while the shown text is untouched. TNumEdit and TElEdit both emit Exit
 * on Return, or on leaving the box after typing, with TExitGuard deciding when. Both bracket the
 * signal so that its handlers cannot start it again.
 */
#include "foundation/windowkit/numedit.h"

#include "foundation/globals.h"
#include "foundation/textio.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The user's decimal separator (UTF-8).
std::string DecimalPoint()
{
    const QString point = QLocale().decimalPoint();
    // An empty separator falls back to a point.
    return point.isEmpty() ? std::string(".") : point.toStdString();
}

std::string WithDecimalPoint(std::string text)
{
    const std::string point = DecimalPoint();
    if (point != ".") {
        // Only the first point is replaced.
        const std::size_t at = text.find('.');
        if (at != std::string::npos)
            text.replace(at, 1, point);
    }
    return text;
}

std::string Fixed(double value, int decimals) { return FloatToStrF(value, TFloatFormat::ffFixed, 15, decimals); }

std::string Scientific(double value, int significant)
{
    return FloatToStrF(value, TFloatFormat::ffExponent, significant, 2);
}

// The number of a text as the box reads it; false when it is none.
bool ParseNumber(const std::string& text, double& value)
{
    // "+Inf" or "-Inf" anywhere in the text reads as infinity, and -Inf wins when both appear.
    const bool plusInf = text.find("+Inf") != std::string::npos;
    const bool minusInf = text.find("-Inf") != std::string::npos;
    if (plusInf || minusInf) {
        value = minusInf ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    std::string plain = text;
    const std::string point = DecimalPoint();
    if (point != ".") {
        // Only the user's separator counts as the decimal point.
        if (plain.find('.') != std::string::npos)
            return false;
        // With a comma as separator, "1,5" reads as 1.5 while "1.5" has already been refused.
        const std::size_t at = plain.find(point);
        if (at != std::string::npos)
            plain.replace(at, point.size(), ".");
    }
    double parsed = 0;
    // NaN is refused even when the parser accepts it.
    if (!TryStrToFloat(plain, parsed) || std::isnan(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

namespace Numedit {

std::string FloatToStrX(int NumDec, double Value)
{
    // A negative decimal count is treated as 0.
    NumDec = std::max(NumDec, 0);
    const double a = std::fabs(Value);
    std::string s = Fixed(Value, NumDec);
    // Later tests override earlier ones, so the smallest matching range wins. With NumDec 2, 0.05
    // gets 4 decimals and 0.005 gets 5, while 0.0005 and 2e6 both go to exponent form with 3
    // significant digits.
    if (a >= 1000000)
        s = Scientific(Value, NumDec + 1);
    if (a < 1)
        s = Fixed(Value, NumDec + 1);
    if (a < 0.1)
        s = Fixed(Value, NumDec + 2);
    if (a < 0.01)
        s = Fixed(Value, NumDec + 3);
    if (a < 0.001)
        s = Scientific(Value, NumDec + 1);
    // Zero passes every small-value test, so it is reset to NumDec decimals last.
    if (Value == 0)
        s = Fixed(Value, NumDec);
    return WithDecimalPoint(s);
}

std::string FloatToStr(double Value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Gives up to 15 significant digits, without thousands separators.
    return locale.toString(Value, 'g', 15).toStdString();
}

bool GetNumberX(std::string& Text, std::string& OldText, double& Value)
{
    bool accepted = ParseNumber(Text, Value);
    if (!accepted) {
        if (MessageDlgX)
            MessageDlgX->ShowInputError("The input is not valid: Please enter a number");
        // On bad input the previous text comes back; if that is not a number either, Value is 0.
        Text = OldText;
        if (!ParseNumber(Text, Value))
            Value = 0;
    }
    // OldText always ends as the text now in force, whether accepted or restored.
    OldText = Text;
    return accepted;
}

} // namespace Numedit

// ---------------------------------------------------------------------------

bool TExitGuard::ReturnPressed()
{
    // Return always asks for a commit; callers still check Running before acting on it.
    afterReturn_ = true;
    return true;
}

bool TExitGuard::FocusLost(Qt::FocusReason reason)
{
    // Another window or a popup taking the focus does not leave the box:
    // the box still has the focus within its own window.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    // No commit happens while an Exit handler is running, so a window that handler opens cannot
    // trigger it again.
    if (running_)
        return false;
    // Passing through a box without typing commits nothing: the dialog
    // keeps the value it showed (also after a Return that committed it).
    afterReturn_ = false;
    return edited_;
}

// ---------------------------------------------------------------------------

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QString::fromStdString(oldText_));
    // textEdited fires for user typing only, not for setText, so changes made in code never mark
    // the box as edited.
    connect(this, &QLineEdit::textEdited, this, [this] { guard_.Edited(); });
}

void TNumEdit::SetNumber(int Decimals, double Value)
{
    // The shown text and the exact value are remembered so GetNumber can return the value
    // unrounded: SetNumber(2, 1.23456) shows two decimals, but GetNumber still gives 1.23456.
    oldText_ = Numedit::FloatToStrX(Decimals, Value);
    setText(QString::fromStdString(oldText_));
    shownText_ = oldText_;
    shownValue_ = Value;
    guard_.Reset();
}

double TNumEdit::GetNumber()
{
    // The text as SetNumber showed it stands for the number it was given,
    // not for its rounded digits.
    if (this->text().toStdString() == shownText_ && oldText_ == shownText_)
        return shownValue_;
    // Otherwise the text is parsed, and a bad entry is reported and replaced by the previous text.
    std::string text = this->text().toStdString();
    double value = 0;
    Numedit::GetNumberX(text, oldText_, value);
    const QString shown = QString::fromStdString(text);
    // Only a restored text is written back; an accepted text stays exactly as typed.
    if (shown != this->text())
        setText(shown);
    return value;
}

void TNumEdit::CommitPending()
{
    // Commits an edit the guard reports as pending, for example one the user has neither confirmed
    // nor left; nothing happens while Exit is running.
    if (guard_.Pending() && !guard_.Running())
        RunExit();
}

void TNumEdit::RunExit()
{
    // Exit runs between the guard's Begin and End, and the Running checks before each RunExit keep
    // a handler from starting Exit again.
    guard_.Begin();
    Q_EMIT Exit();
    guard_.End();
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The line edit handles Return first, and only then does Exit run.
        QLineEdit::keyPressEvent(event);
        if (guard_.ReturnPressed() && !guard_.Running())
            RunExit();
        // Accepting the event keeps the key from propagating to the parent widgets.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (guard_.FocusLost(event->reason()))
        RunExit();
}

// ---------------------------------------------------------------------------

TElEdit::TElEdit(QWidget* parent) : QLineEdit(parent)
{
    // Entries are limited to three characters.
    setMaxLength(3);
    connect(this, &QLineEdit::textEdited, this, [this] { guard_.Edited(); });
}

void TElEdit::CommitPending()
{
    if (guard_.Pending() && !guard_.Running())
        RunExit();
}

void TElEdit::RunExit()
{
    guard_.Begin();
    Q_EMIT Exit();
    guard_.End();
}

void TElEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Unlike in TNumEdit, Exit runs before the line edit sees Return.
        if (guard_.ReturnPressed() && !guard_.Running())
            RunExit();
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TElEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (guard_.FocusLost(event->reason()))
        RunExit();
}
