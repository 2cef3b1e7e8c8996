/*
 * Tests the number entry boxes and their helpers. FloatToStrX turns a value into text, choosing
 * the form by magnitude and the separator by the user's locale. GetNumberX reads typed text back;
 * bad input falls back to the last valid text and shows one input error. Other tests cover when
 * the boxes emit Exit, how they handle Return in a dialog, and which image sizes each screen
 * resolution gets. Each fixture test creates a fresh TMessageDlgX and clears the headless
 * presenter's record, so message counts start at zero. ExitsAfter drives a fresh box through a
 * space-separated script of key and focus events.
 */
#include "foundation/globals.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/scalefactor.h"
#include "testapp.h"

#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Switches the user's number format for one test.
class LocaleScope {
public:
    // Sets the process-wide default locale. saved_ is built before this body runs, so it holds the
    // previous default, which the destructor puts back.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testapp::App();
        // The global message dialog is created per test and deleted in TearDown. Tests that count
        // messages also rely on the clear on the next line.
        MessageDlgX = new TMessageDlgX;
        HeadlessMessagePresenter().Shown.clear();
    }
    void TearDown() override
    {
        delete MessageDlgX;
        MessageDlgX = nullptr;
    }
    static std::vector<TMessageRequest>& Shown() { return HeadlessMessagePresenter().Shown; }
};

TEST_F(NumEditTest, FloatToStrXPicksTheFormByMagnitude)
{
    struct Case {
        int dec;
        double value;
        const char* text;
    } cases[] = {
        {2, 12.3456, "12.35"},
        {2, 0.5, "0.500"},
        {2, 0.05, "0.0500"},
        {2, 0.005, "0.00500"},
        {2, -0.005, "-0.00500"},
        {3, 0.001, "0.001000"},
        {2, 0.0005, "5.00E-04"},
        {2, -0.0005, "-5.00E-04"},
        {2, 0, "0.00"},
        {2, -0.0, "0.00"},
        {0, 0, "0"},
        {2, 999999.994, "999999.99"},
        {2, 1000000, "1.00E+06"},
        {2, 2500000, "2.50E+06"},
        {2, 1234567, "1.23E+06"},
        {2, -1234567, "-1.23E+06"},
        {1, 1e300, "1.0E+300"},
        {4, 1.5, "1.5000"},
        {0, 12.5, "13"},
        {2, 1e-20, "1.00E-20"},
    };
    // Values from 0.001 up to just below one million use fixed notation, with more decimals as the
    // value shrinks: 0.5 gets three decimals, 0.05 four, 0.005 five. Values below 0.001 or from
    // one million up use scientific notation with dec mantissa decimals. Zero prints as fixed with
    // its sign dropped, and 12.5 with dec 0 rounds to 13.
    for (const Case& c : cases)
        EXPECT_EQ(Numedit::FloatToStrX(c.dec, c.value), c.text) << c.dec << " " << c.value;
}

TEST_F(NumEditTest, FloatToStrXUsesTheUsersDecimalSeparator)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // The German comma replaces the point in both the fixed and the scientific forms.
    EXPECT_EQ(Numedit::FloatToStrX(2, 12.3456), "12,35");
    EXPECT_EQ(Numedit::FloatToStrX(2, 0.05), "0,0500");
    EXPECT_EQ(Numedit::FloatToStrX(2, 2500000), "2,50E+06");
}

TEST_F(NumEditTest, GetNumberXAcceptsNumbersAndInfinities)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5},     {"  -2.25 ", -2.25}, {"3e2", 300}, {"+Inf", inf},  {"-Inf", -inf},
        {"x+Inf y", inf}, {"+Inf -Inf", -inf}, {"INF", inf}, {"-INF", -inf}, {".5", 0.5},
    };
    // Surrounding spaces and exponents are accepted, and so is an infinity marker anywhere in the
    // text, in any case; "+Inf -Inf" reads as -inf. On success the text is left as typed and old
    // takes it as the new last valid text.
    for (const Case& c : cases) {
        std::string text = c.text, old = "7";
        double value = 0;
        EXPECT_TRUE(Numedit::GetNumberX(text, old, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(old, c.text) << "the accepted text becomes the last valid one";
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(NumEditTest, GetNumberXRestoresTheLastValidTextOnBadInput)
{
    struct Case {
        const char* text;
        const char* old;
        double value;
    } cases[] = {
        {"abc", "3.25", 3.25},   {"", "1.00", 1.0},       {"1,5", "2", 2.0},     {"nan", "4", 4.0},
        {"1.5.2", "-Inf", -inf}, {"12 3", "5E-04", 5e-4}, {"x", "garbage", 0.0},
    };
    // On failure the text is reset to old and value is read from old, so "-Inf" gives -inf and
    // "5E-04" gives 0.0005. When old cannot be read either, as with "garbage", value becomes 0.
    // Each failure shows exactly one error; a comma under the default locale, "nan" and "12 3" all
    // count as failures.
    for (const Case& c : cases) {
        Shown().clear();
        std::string text = c.text, old = c.old;
        double value = -99;
        EXPECT_FALSE(Numedit::GetNumberX(text, old, value)) << c.text;
        EXPECT_EQ(text, c.old);
        EXPECT_EQ(old, c.old);
        EXPECT_EQ(value, c.value) << c.text;
        ASSERT_EQ(Shown().size(), 1u) << c.text;
        EXPECT_EQ(Shown()[0].Title, "");
        EXPECT_EQ(Shown()[0].Text, "The input is not valid: Please enter a number");
        // The dialog records the empty title and the text joined by a space, hence the leading
        // space.
        EXPECT_EQ(MessageDlgX->PeekLastMessage(), " The input is not valid: Please enter a number");
    }
}

TEST_F(NumEditTest, GetNumberXReadsOnlyTheUsersDecimalSeparator)
{
    // Under German settings only the comma is read, so "2.5" is refused and the text falls back to
    // "1,5" with value 1.5.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    std::string text = "1,5", old = "0";
    double value = 0;
    EXPECT_TRUE(Numedit::GetNumberX(text, old, value));
    EXPECT_EQ(value, 1.5);
    text = "2.5";
    EXPECT_FALSE(Numedit::GetNumberX(text, old, value));
    EXPECT_EQ(text, "1,5");
    EXPECT_EQ(value, 1.5);
}

TEST_F(NumEditTest, InfinitiesShownByTheBoxReadBack)
{
    for (double v : {inf, -inf}) {
        // Round trip: whatever text the formatter gives for plus or minus infinity must read back
        // as the same infinity.
        std::string text = Numedit::FloatToStrX(2, v), old = "0";
        double value = 0;
        EXPECT_TRUE(Numedit::GetNumberX(text, old, value)) << text;
        EXPECT_EQ(value, v);
    }
}

TEST_F(NumEditTest, BoxShowsRemembersAndRestores)
{
    TNumEdit edit;
    // A new box shows "0" and keeps it as its last valid text.
    EXPECT_EQ(edit.text(), "0");
    EXPECT_EQ(edit.OldText(), "0");
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);

    edit.SetNumber(2, 1.5);
    EXPECT_EQ(edit.text(), "1.50");
    EXPECT_EQ(edit.OldText(), "1.50");

    edit.setText("-Inf");
    EXPECT_EQ(edit.GetNumber(), -inf);
    EXPECT_EQ(edit.OldText(), "-Inf");

    edit.setText("4.75");
    EXPECT_EQ(edit.GetNumber(), 4.75);
    // Bad text restores "4.75", keeps it as the last valid text and shows a single input error.
    edit.setText("letters");
    EXPECT_EQ(edit.GetNumber(), 4.75);
    EXPECT_EQ(edit.text(), "4.75");
    EXPECT_EQ(edit.OldText(), "4.75");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text, "The input is not valid: Please enter a number");

    // The shown text stands for the number it shows, not its rounded digits:
    // a box read without an edit gives back what it was given.
    const double nds = 2.03230341086406e10;
    // With 3 decimals the box shows only "2.032E+10", yet reading it without an edit gives back
    // the full value, even twice in a row. After any setText, even to the same digits, the box
    // reads the digits themselves.
    edit.SetNumber(3, nds);
    EXPECT_EQ(edit.text(), "2.032E+10");
    EXPECT_EQ(edit.GetNumber(), nds);
    EXPECT_EQ(edit.GetNumber(), nds);
    edit.setText("2.5E+10");
    EXPECT_EQ(edit.GetNumber(), 2.5e10);
    edit.setText("2.032E+10"); // typed: the digits typed
    EXPECT_EQ(edit.GetNumber(), 2.032e10);
}

// ---------------------------------------------------------------------------
// Exit notifications: a script of user actions and the number of exits.

void Press(QWidget* w, int key, const QString& text = {})
{
    // sendEvent delivers the press at once to the widget's own handler; the text argument is what
    // gets inserted, not the key code.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &event);
}

void FocusOut(QWidget* w, Qt::FocusReason reason)
{
    // The box never really had focus; this only runs its focus-out handler with the given reason.
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(w, &event);
}

// Counts Exit emissions from a fresh box of either type. "Type" inserts one character, the focus
// steps differ only in their reason, and "Pending" calls CommitPending directly.
template <class Edit>
int ExitsAfter(const std::string& script)
{
    Edit edit;
    int exits = 0;
    QObject::connect(&edit, &Edit::Exit, [&] { ++exits; });
    std::istringstream steps(script);
    std::string step;
    // The stream splits the script on whitespace. An unknown step records a failure but the script
    // goes on.
    while (steps >> step) {
        if (step == "Return")
            Press(&edit, Qt::Key_Return);
        else if (step == "Enter")
            Press(&edit, Qt::Key_Enter);
        else if (step == "Type")
            Press(&edit, Qt::Key_1, "1");
        else if (step == "Tab")
            FocusOut(&edit, Qt::TabFocusReason);
        else if (step == "Click")
            FocusOut(&edit, Qt::MouseFocusReason);
        else if (step == "OtherWindow")
            FocusOut(&edit, Qt::ActiveWindowFocusReason);
        else if (step == "Popup")
            FocusOut(&edit, Qt::PopupFocusReason);
        else if (step == "Pending")
            edit.CommitPending();
        else
            ADD_FAILURE() << "unknown step " << step;
    }
    return exits;
}

TEST_F(NumEditTest, ExitRunsOncePerLeaveOrReturn)
{
    struct Case {
        const char* script;
        int exits;
    } cases[] = {
        {"Return", 1},
        {"Enter", 1},
        {"Return Return", 2},
        {"Tab", 0},                  // passing through without typing commits nothing
        {"Click Tab", 0},
        {"Type Tab", 1},
        {"Type Click Tab", 1},       // committed once, then passed through
        {"Type Tab Type Click", 2},
        {"Return Tab", 1},           // the focus leaving after Return commits nothing new
        {"Return Type Tab", 2},      // an edit after Return is committed again
        {"Return Tab Tab", 1},
        {"OtherWindow", 0},          // another window or a popup is no leave
        {"Popup", 0},
        {"Type OtherWindow Tab", 1},
        {"Pending", 0},
        {"Type Pending", 1},
        {"Type Pending Pending", 1},
        {"Type Return Pending", 1},
    };
    // Both box types must follow the same rule. In these cases each Return or Enter emits Exit.
    // Tab or click emits it only after an edit since the last commit. Another window or a popup
    // never emits it. CommitPending commits an outstanding edit once.
    for (const Case& c : cases) {
        EXPECT_EQ(ExitsAfter<TNumEdit>(c.script), c.exits) << "TNumEdit: " << c.script;
        EXPECT_EQ(ExitsAfter<TElEdit>(c.script), c.exits) << "TElEdit: " << c.script;
    }
}

TEST_F(NumEditTest, FocusLostInsideTheExitHandlerIsNoSecondExit)
{
    // A handler that shows a box moves the focus while it runs.
    TNumEdit edit;
    int exits = 0;
    // The handler itself causes focus losses and a pending commit while Exit is still running. The
    // count of 1 shows none of them turns into a second Exit.
    QObject::connect(&edit, &TNumEdit::Exit, [&] {
        ++exits;
        FocusOut(&edit, Qt::ActiveWindowFocusReason);
        FocusOut(&edit, Qt::OtherFocusReason);
        edit.CommitPending();
    });
    Press(&edit, Qt::Key_2, "2");
    FocusOut(&edit, Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);
}

TEST_F(NumEditTest, ReturnIsSwallowedAndOrderedAsTheBoxesDiffer)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* num = new TNumEdit;
    auto* el = new TElEdit;
    auto* ok = new QPushButton("OK");
    layout->addWidget(num);
    layout->addWidget(el);
    layout->addWidget(ok);
    ok->setDefault(true);
    bool accepted = false;
    QObject::connect(ok, &QPushButton::clicked, [&] { accepted = true; });
    dialog.show();

    std::vector<std::string> order;
    QObject::connect(num, &QLineEdit::returnPressed, [&] { order.push_back("num key"); });
    QObject::connect(num, &TNumEdit::Exit, [&] { order.push_back("num exit"); });
    QObject::connect(el, &QLineEdit::returnPressed, [&] { order.push_back("el key"); });
    QObject::connect(el, &TElEdit::Exit, [&] { order.push_back("el exit"); });

    // Neither box lets Return reach the default button, but their order differs. The numeric box
    // emits returnPressed before Exit; the element box emits Exit first.
    Press(num, Qt::Key_Return);
    Press(el, Qt::Key_Return);
    EXPECT_FALSE(accepted) << "Return must not reach the default button";
    EXPECT_EQ(order, (std::vector<std::string>{"num key", "num exit", "el exit", "el key"}));
}

TEST_F(NumEditTest, ElementBoxHoldsThreeCharacters)
{
    TElEdit edit;
    // Every press uses Key_A, so only the text argument decides what is inserted. The fourth
    // character is refused, leaving three.
    for (const char* key : {"A", "b", "c", "d"})
        Press(&edit, Qt::Key_A, key);
    EXPECT_EQ(edit.text(), "Abc");
}

TEST(ScaleFactor, ImageSizesFollowTheResolution)
{
    struct Case {
        int dpi, toolbar, menu;
    } cases[] = {
        {96, 24, 16},  {120, 24, 16}, {143, 24, 16}, {144, 32, 24},  {191, 32, 24},  {192, 48, 32},   {239, 48, 32},
        {240, 64, 32}, {288, 72, 48}, {384, 96, 64}, {480, 120, 72}, {576, 144, 96}, {1000, 144, 96},
    };
    // Image sizes step up at resolution thresholds: 96 to 143 gives 24 and 16, 144 to 191 gives 32
    // and 24, and 192 to 239 gives 48 and 32. From 576 up, including 1000, they stay at 144 and
    // 96. ScaleFactor maps 120 to 1.0 and 180 to 1.5.
    for (const Case& c : cases) {
        EXPECT_EQ(Uscalefactor::ToolbarImageSize(c.dpi), c.toolbar) << c.dpi;
        EXPECT_EQ(Uscalefactor::MenuImageSize(c.dpi), c.menu) << c.dpi;
    }
    EXPECT_DOUBLE_EQ(Uscalefactor::ScaleFactor(120), 1.0);
    EXPECT_DOUBLE_EQ(Uscalefactor::ScaleFactor(180), 1.5);
}

} // namespace
