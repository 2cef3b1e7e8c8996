/*
 * Tests the widget presenters that InstallWidgetPresenters puts behind the program's message,
 * pick-list, rebin, PDF and web services. It checks the message boxes' icons, buttons, defaults
 * and return codes, the item picking dialog, the rebin dialog's number box and which window a box
 * belongs to. It also checks the fallbacks left after RemoveWidgetPresenters. Each modal window is
 * answered from inside its own event loop through WhenModal. That answer is scheduled before the
 * call that opens the window, because the call returns only after the window closes. The fixture
 * installs the presenters and a fresh TMessageDlgX for each test and removes both afterwards.
 */
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/windowkit/stockdialogs.h"
#include "foundation/windowkit/widgetpresenters.h"
#include "foundation/windowservices.h"
#include "platform/pdfviewer.h"
#include "testapp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>

namespace {

class WidgetPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testapp::App();
        MessageDlgX = new TMessageDlgX;
        InstallWidgetPresenters();
    }
    void TearDown() override
    {
        RemoveWidgetPresenters();
        delete MessageDlgX;
        MessageDlgX = nullptr;
    }
};

// Holds what AnswerBox copies from a box before pressing a button, so the test can check it after
// the modal call has returned.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next message box with `press` and records what it showed.
void AnswerBox(QMessageBox::StandardButton press, BoxSeen& seen)
{
    testapp::WhenModal([press, &seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        // Clicking closes the box and ends its event loop, so the pending Show call returns the
        // code of this button.
        box->button(press)->click();
    });
}

TEST_F(WidgetPresenterTest, MessageServiceShowsMessageBoxesAndReturnsTheButton)
{
    struct Case {
        const char* kind;
        QMessageBox::StandardButton press;
        int result;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    } cases[] = {
        {"confirmation", QMessageBox::No, mrNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {"confirmation", QMessageBox::Cancel, mrCancel, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {"error", QMessageBox::Close, mrClose, QMessageBox::Critical, QMessageBox::Close},
        {"warning", QMessageBox::Close, mrClose, QMessageBox::Warning, QMessageBox::Close},
        {"information", QMessageBox::Ok, mrOk, QMessageBox::Information, QMessageBox::Ok},
    };
    // Each kind has its own icon and buttons. A confirmation has a question icon with Yes, No and
    // Cancel. Errors and warnings have only Close, and information has only OK. The returned mr
    // code matches the pressed button.
    for (const Case& c : cases) {
        BoxSeen seen;
        AnswerBox(c.press, seen);
        const std::string kind = c.kind;
        int result = 0;
        if (kind == "confirmation")
            result = MessageDlgX->ShowConfirmation("Save", "Save changes to <a.xtvd>?");
        else if (kind == "error")
            result = MessageDlgX->ShowError("Save", "Save changes to <a.xtvd>?");
        else if (kind == "warning")
            result = MessageDlgX->ShowWarning("Save", "Save changes to <a.xtvd>?");
        else
            result = MessageDlgX->ShowInformation("Save", "Save changes to <a.xtvd>?");
        EXPECT_EQ(result, c.result) << kind;
        EXPECT_EQ(seen.title, "Save");
        EXPECT_EQ(seen.text, "Save changes to <a.xtvd>?");
        EXPECT_EQ(seen.icon, c.icon) << kind;
        EXPECT_EQ(seen.buttons, c.buttons) << kind;
    }
}

TEST_F(WidgetPresenterTest, ConfirmationDefaultsToYesAndInputErrorHasTheProgramTitle)
{
    QGuiApplication::setApplicationDisplayName("TARVEX");
    BoxSeen seen;
    AnswerBox(QMessageBox::Yes, seen);
    // Yes is the default button, and the Windows line break is shown as a plain newline.
    EXPECT_EQ(MessageDlgX->ShowConfirmation("Q", "Line 1\r\nLine 2"), mrYes);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
    EXPECT_EQ(seen.text, "Line 1\nLine 2");

    AnswerBox(QMessageBox::Close, seen);
    // The input error takes the application's display name as its title and shows no icon.
    MessageDlgX->ShowInputError("The input is not valid: Please enter a number");
    EXPECT_EQ(seen.title, "TARVEX");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);

    // With ShowMessage off no box shows and a confirmation answers mrYes at once. The message is
    // still recorded as title and text joined by a space.
    MessageDlgX->ShowMessage = false; // silent: no box at all
    EXPECT_EQ(MessageDlgX->ShowConfirmation("Q", "silent"), mrYes);
    EXPECT_EQ(MessageDlgX->PeekLastMessage(), "Q silent");
}

TEST_F(WidgetPresenterTest, PickListShowsTheItemsAndReturnsTheChoice)
{
    struct Case {
        int choose; // -1: Cancel
        int result;
        int index;
    } cases[] = {{2, mrOk, 2}, {0, mrOk, 0}, {-1, mrCancel, 0}};
    for (const Case& c : cases) {
        TMultipleSelectForm pick;
        pick.SetFileText("run7.xml");
        pick.SetMultipleItemText("spectra");
        pick.AddItems({"RBS 170", "ERDA 30", "NRA 150"});
        QString fileText, itemText, caption;
        int selectedOnShow = -2;
        int rows = 0;
        // The handler reads the dialog before answering. The first two labels hold the file and
        // item sentences, and row 0 is selected at show. For Cancel it first moves the current row
        // to 1, to show that Cancel discards the move.
        testapp::WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<TMultipleSelectDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            const auto labels = dialog->findChildren<QLabel*>();
            ASSERT_GE(labels.size(), 3);
            fileText = labels[0]->text();
            itemText = labels[1]->text();
            selectedOnShow = dialog->GetItemIndex();
            rows = dialog->List()->count();
            if (c.choose < 0) {
                dialog->List()->setCurrentRow(1);
                dialog->CancelButton()->click();
            } else {
                dialog->List()->setCurrentRow(c.choose);
                dialog->OkButton()->click();
            }
        });
        EXPECT_EQ(pick.ShowModal(), c.result);
        // After Cancel the index stays 0 although row 1 was current in the dialog.
        EXPECT_EQ(pick.GetItemIndex(), c.index);
        EXPECT_EQ(caption, "Select items");
        EXPECT_EQ(fileText, "The file run7.xml");
        EXPECT_EQ(itemText, "contains multiple spectra.");
        EXPECT_EQ(selectedOnShow, 0);
        EXPECT_EQ(rows, 3);
    }
}

TEST_F(WidgetPresenterTest, PickListShowsItsLongestEntryWhole)
{
    const QString longest =
        QString::fromUtf8("Sample 1,  Experimental,  RBS,  2000 keV 4He,  Scattering 165.0\u00B0,  run_0007_rbs.dat");
    TMultipleSelectDialog dialog;
    dialog.AddItems({"Sample 1,  Experimental,  NRA,  2000 keV 1H", longest.toStdString()});
    dialog.show();
    // Lets the layout settle before the list is measured.
    QApplication::processEvents();
    QListWidget* list = dialog.List();
    // The viewport must be at least as wide as the longest entry's text, so no horizontal scroll
    // bar is needed.
    EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(longest));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    dialog.hide();
}

TEST_F(WidgetPresenterTest, RebinDialogProposesAndReturnsTheWidth)
{
    struct Case {
        const char* typed; // nullptr: leave as proposed
        bool ok;
        int result;
        double width;
    } cases[] = {
        {nullptr, true, mrOk, 2.5},
        {"3.75", true, mrOk, 3.75}, // OK taken with the box still edited
        {"3.75", false, mrCancel, 2.5},
    };
    for (const Case& c : cases) {
        TRebinForm rebin;
        rebin.BinWidth = 2.5;
        QString shown, caption;
        testapp::WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<TRebinDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            shown = dialog->BinWidthEdit()->text();
            if (c.typed) {
                dialog->BinWidthEdit()->setText(c.typed);
                // setText alone does not emit textEdited. Emitting it marks the box as edited, so
                // OK must take 3.75 from the box, while Cancel keeps 2.5.
                emit dialog->BinWidthEdit()->textEdited(c.typed);
            }
            (c.ok ? dialog->OkButton() : dialog->CancelButton())->click();
        });
        EXPECT_EQ(rebin.ShowModal(), c.result);
        EXPECT_DOUBLE_EQ(rebin.BinWidth, c.width);
        // The proposed width is shown with four decimals.
        EXPECT_EQ(shown, "2.5000");
        EXPECT_EQ(caption, "Re-bin channels");
    }
}

TEST_F(WidgetPresenterTest, RebinBoxRestoresBadInputAndReformats)
{
    HeadlessMessagePresenter().Shown.clear();
    // With the presenters removed the input error goes to the headless presenter, which records it
    // and opens no box that would need an answer.
    RemoveWidgetPresenters(); // the input error goes to the headless presenter
    TRebinDialog dialog;
    dialog.BinWidth = 1;
    dialog.SetValues();
    dialog.BinWidthEdit()->setText("0.5");
    dialog.BinWidthEditChange();
    EXPECT_EQ(dialog.BinWidth, 0.5);
    // An accepted value is reformatted: 0.5 shows as "0.50000", one decimal more than 2.5 gets.
    EXPECT_EQ(dialog.BinWidthEdit()->text(), "0.50000");
    dialog.BinWidthEdit()->setText("wide");
    dialog.BinWidthEditChange();
    // Unreadable text leaves BinWidth unchanged and restores the last good text, with one error
    // recorded.
    EXPECT_EQ(dialog.BinWidth, 0.5);
    EXPECT_EQ(dialog.BinWidthEdit()->text(), "0.50000");
    ASSERT_EQ(HeadlessMessagePresenter().Shown.size(), 1u);
    EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Text, "The input is not valid: Please enter a number");
}

TEST_F(WidgetPresenterTest, RebinBoxRefusesWidthsNotAboveZero)
{
    HeadlessMessagePresenter().Shown.clear();
    RemoveWidgetPresenters();
    TRebinDialog dialog;
    dialog.BinWidth = 2.5;
    dialog.SetValues();
    // "0" and "-1" read as numbers but fail the rule that the width is above zero. Each one
    // reverts the value and the text and records its own message, giving two.
    for (const char* bad : {"0", "-1"}) {
        dialog.BinWidthEdit()->setText(bad);
        dialog.BinWidthEditChange();
        EXPECT_EQ(dialog.BinWidth, 2.5) << bad;
        EXPECT_EQ(dialog.BinWidthEdit()->text(), "2.5000") << bad;
    }
    ASSERT_EQ(HeadlessMessagePresenter().Shown.size(), 2u);
    EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Text, "The channel width must be larger than 0 keV.");
}

TEST_F(WidgetPresenterTest, BoxesStayInFrontOfTheWindowTheyBelongToAndAboveTheSplashOnly)
{
    // A main window and a tool window above it (its transient, not kept on
    // top of other programs' windows).
    QWidget main;
    main.show();
    QDialog tool(&main, Qt::Dialog);
    tool.show();
    QCoreApplication::processEvents();
    ASSERT_NE(tool.windowHandle(), nullptr);
    EXPECT_EQ(tool.windowHandle()->transientParent(), main.windowHandle());

    struct Shown {
        QWidget* parent = nullptr;
        QWindow* transient = nullptr;
        bool onTop = true;
    };
    // Polls every 5 ms for the active modal message box. It records the box's parent, its
    // transient parent and its on-top flag, then closes it with Close. ShowError blocks until
    // then, so the local timer stays alive for the whole call.
    const auto showBox = [] {
        Shown s;
        QTimer poll; // the box, once it runs its own event loop
        QObject::connect(&poll, &QTimer::timeout, [&s, &poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            s.parent = box->parentWidget();
            s.transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            s.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::Close)->click();
        });
        poll.start(5);
        MessageDlgX->ShowError("Unable to read file", "x");
        return s;
    };
    // The box belongs to the active window; with none active, to the tool
    // window before the main window.
    const std::pair<QWidget*, QWidget*> cases[] = {{&main, &main}, {&tool, &tool}, {nullptr, &tool}};
    for (const auto& [active, owner] : cases) {
        SCOPED_TRACE(active == &main ? "main window active" : active ? "tool window active" : "no window active");
        // Passing null leaves no window active, so the box falls back to the tool window.
        QApplication::setActiveWindow(active);
        const Shown s = showBox();
        EXPECT_EQ(s.parent, owner);
        EXPECT_EQ(s.transient, owner->windowHandle());
        EXPECT_FALSE(s.onTop);
    }

    // A box asked for while a modal dialog waits belongs to that dialog.
    QDialog question(&tool);
    Shown fromModal;
    // A zero-delay shot runs inside question.exec()'s loop, so the box is asked for while question
    // is modal. reject then ends exec.
    QTimer::singleShot(0, [&] {
        fromModal = showBox();
        question.reject();
    });
    question.exec();
    EXPECT_EQ(fromModal.parent, &question);
    EXPECT_FALSE(fromModal.onTop);

    // Only while the start-up picture shows is a box kept on top, in front of it.
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.show();
    QApplication::setActiveWindow(&main);
    // The box is kept on top only while the splash widget is visible; once it is hidden the flag
    // is off again.
    EXPECT_TRUE(showBox().onTop);
    splash.hide();
    EXPECT_FALSE(showBox().onTop);
}

TEST_F(WidgetPresenterTest, MissingGuideReportsWithoutStartingAViewer)
{
    QTemporaryDir dir;
    const std::string missing = QDir(dir.path()).filePath("TARVEX-Users-Guide.pdf").toStdString();
    EXPECT_TRUE(PdfOpener()) << "installed";
    // A missing guide file is refused, and OpenPdf refuses a folder path, filling in why.
    EXPECT_FALSE(Updf::OpenPDF_General(missing, -1, "RebinForm"));
    std::string why;
    EXPECT_FALSE(Pdfviewer::OpenPdf(dir.path().toStdString(), -1, "", why)) << "a folder is no PDF";

    BoxSeen seen;
    AnswerBox(QMessageBox::Close, seen);
    // Opening the missing guide shows a critical box naming the full path.
    Updf::OpenPDF(missing, -1, "");
    EXPECT_EQ(seen.text, QString::fromStdString("Unable to open the file " + missing +
                                                ".\nThe file does not exist; it comes with an installed or a "
                                                "built Tarvex."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST_F(WidgetPresenterTest, WebPagesOpenOnlyWebAddresses)
{
    // Only web addresses open. A file address, a script, an empty text, text that is no address
    // and another scheme are all refused.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "not a url", "smb://host/share"}) {
        TWebPage page;
        page.URL = url;
        EXPECT_FALSE(page.Open()) << url;
    }
}

TEST_F(WidgetPresenterTest, RemovingRestoresTheHeadlessDefaults)
{
    RemoveWidgetPresenters();
    // After removal the getters give back the headless presenter and null or empty openers. A pick
    // list with no presenter returns mrOk with item 0 and opens no dialog.
    EXPECT_EQ(&MessagePresenter(), &HeadlessMessagePresenter());
    EXPECT_EQ(PickListPresenter(), nullptr);
    EXPECT_EQ(RebinPresenter(), nullptr);
    EXPECT_FALSE(PdfOpener());
    EXPECT_FALSE(UrlOpener());
    TMultipleSelectForm pick;
    pick.AddItems({"a", "b"});
    EXPECT_EQ(pick.ShowModal(), mrOk);
    EXPECT_EQ(pick.GetItemIndex(), 0);
}

} // namespace
