// Which window stays in front of which: the program's tool, setup and
// progress windows stay above the main window (they are its transients) and
// are never kept above the windows of other programs, a modal dialog or a
// message box; only the start-up picture is kept above all windows.
#include "desktopfixture.h"

#include "desktop/dialogs/crseclistforms.h"
#include "desktop/mainwindow/forms.h"
#include "desktop/mainwindow/startupform.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowStackingTest : public DesktopTest {};

// `w` is a window of its own above `main` only.
void ExpectAboveMainWindowOnly(QWidget* w, QWidget* main)
{
    EXPECT_TRUE(w->isWindow());
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->parentWidget(), main);
    w->winId(); // the native window, as showing makes it
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), main->windowHandle());
}

TEST_F(WindowStackingTest, ToolSetupAndProgressWindowsStayAboveTheMainWindowOnly)
{
    form->winId();
    int checked = 0;
    for (const std::string& name : FormNames()) {
        SCOPED_TRACE(name);
        const auto found = form->findChildren<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(found.size(), 1);
        ExpectAboveMainWindowOnly(found[0], form.get());
        ++checked;
    }
    EXPECT_GE(checked, 30);

    // The windows made while a calculation prepares its cross-sections.
    {
        SCOPED_TRACE("SigmaCalc progress");
        TSigmaCalcProgressForm sigmaCalc(form.get());
        ExpectAboveMainWindowOnly(&sigmaCalc, form.get());
    }
    {
        SCOPED_TRACE("reaction list progress");
        TReactListProgressWindow progress(form.get());
        ExpectAboveMainWindowOnly(&progress, form.get());
    }
    {
        SCOPED_TRACE("ignored reactions");
        TReactIgnoredWindow ignored(form.get());
        ExpectAboveMainWindowOnly(&ignored, form.get());
    }
}

TEST_F(WindowStackingTest, OnlyTheStartUpPictureIsKeptAboveAllWindows)
{
    TStartUpForm splash;
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
}

} // namespace
