/*
 * Checks the fit result window in two ways. The first test checks its fixed captions and how its
 * result lines are stacked inside a scrolling box. The second test puts a local adapter into the
 * global FitResultForm pointer and sends one fit's texts through the window call. It checks that
 * the window comes up, that the used lines are filled and that every other line stays hidden. It
 * resets the pointer to null at the end.
 */
#include "engine/fitresult.h"
#include "foundation/windowkit/fitresultform.h"
#include "testapp.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// The desktop's adapter between the fit and the window.
struct TestFitResultWindow : IFitResultWindow {
    // The adapter owns its form, so the form lives exactly as long as the adapter on the test's
    // stack.
    TFitResultForm form;
    void ShowResults(const TFitResultTexts& t) override { form.ShowResults(t); }
};

TEST(FitResultForm, LinesAreStackedFourPixelsApart)
{
    testapp::App();
    TFitResultForm form;
    EXPECT_EQ(form.windowTitle(), "Fit Results");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.Label1->text(), QString::fromUtf8("Number of fit parameters: xx   Chi²: xxxxxx"));
    EXPECT_EQ(form.Label2->text(), "Layer: xx");
    EXPECT_EQ(form.NumResults, 0);
    // The first line sits 4 pixels in from the left and top of the scrolled content. Each later
    // line starts 4 pixels below the bottom of the line above: a line at y 4 with height 17 puts
    // the next one at y 25.
    EXPECT_EQ(form.ResultLabel(1)->pos(), QPoint(4, 4));
    for (int i = 2; i <= TFitResultForm::MaxResults; ++i) {
        const QLabel* above = form.ResultLabel(i - 1);
        EXPECT_EQ(form.ResultLabel(i)->pos(), QPoint(4, above->y() + above->height() + 4)) << i;
        EXPECT_EQ(form.ResultLabel(i)->parentWidget(), form.ScrollBox1->widget());
    }
    const QLabel* last = form.ResultLabel(TFitResultForm::MaxResults);
    // The content must be at least as tall as the bottom of the last line, or the last results
    // could not be scrolled into view.
    EXPECT_GE(form.ScrollBox1->widget()->minimumHeight(), last->y() + last->height());
}

TEST(FitResultForm, FitTextsShowAndTheWindowComesUp)
{
    testapp::App();
    TestFitResultWindow window;
    // FitResultWindow() reaches the form through this global, so it must point at a live adapter
    // for the calls below.
    FitResultForm = &window;

    TFitResultTexts t;
    t.Label1 = "Number of fit parameters: 2";
    t.Label2 = "Chi^2: 1.2345   Quality of fit Q: 0.5000";
    t.ResultLabel[1] = "Energy calibration offset: 12.0000 +- 0.1000";
    t.ResultLabel[2] =
        "Energy calibration slope (keV/ch) with a long line of text that widens the box: 1.5000 +- unknown";
    t.ResultVisible[1] = t.ResultVisible[2] = true;
    t.ResultLabel[3] = "stale";
    t.NumResults = 2;
    FitResultWindow().ShowResults(t);

    TFitResultForm& form = window.form;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label1->text(), "Number of fit parameters: 2");
    EXPECT_EQ(form.Label2->text(), "Chi^2: 1.2345   Quality of fit Q: 0.5000");
    EXPECT_EQ(form.ResultLabel(2)->text().toStdString(), t.ResultLabel[2]);
    EXPECT_FALSE(form.ResultLabel(1)->isHidden());
    EXPECT_FALSE(form.ResultLabel(2)->isHidden());
    EXPECT_TRUE(form.ResultLabel(3)->isHidden());
    // A line well past NumResults is checked too; lines the fit does not use stay hidden.
    EXPECT_TRUE(form.ResultLabel(45)->isHidden());
    EXPECT_EQ(form.NumResults, 2);
    EXPECT_GE(form.ScrollBox1->widget()->minimumWidth(), form.ResultLabel(2)->width())
        << "a long line can be scrolled to";

    // A later fit with fewer parameters hides the lines it no longer uses.
    t.ResultVisible[2] = false;
    t.NumResults = 1;
    FitResultWindow().ShowResults(t);
    EXPECT_TRUE(form.ResultLabel(2)->isHidden());
    EXPECT_EQ(form.NumResults, 1);
    // Cleared before the adapter goes out of scope, so the global does not keep pointing at a
    // destroyed object.
    FitResultForm = nullptr;
}

} // namespace
