/*
 * Tests window fitting. FitToWorkArea is a pure function that shrinks a design size to a work area
 * and makes room for scroll bars. The TPMForm dialogs and TPMMainForm keep their design size,
 * scroll their body and rescale when the resolution changes. They also refit on screen changes and
 * move back into the work area. TestForm calls the base resolution hook and records each value in
 * hooks, so tests can count when it runs; TestMainForm only records.
 */
#include "foundation/windowkit/pmform.h"
#include "testapp.h"

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FitToWorkArea, ShrinksToTheWorkAreaAndMakesRoomForScrollBars)
{
    struct Case {
        QSize design;
        bool designScroll;
        QSize frame;
        QSize size;
        bool scroll;
    } cases[] = {
        // work area 800 x 600, scroll bars 16 wide / high
        {{400, 300}, false, {0, 0}, {400, 300}, false},   // fits: design kept
        {{400, 300}, true, {0, 0}, {400, 300}, true},     // design scroll setting kept
        {{800, 600}, false, {0, 0}, {800, 600}, false},   // exactly the work area
        {{400, 1000}, false, {0, 0}, {416, 600}, true},   // too tall: room for the vertical bar
        {{790, 1000}, false, {0, 0}, {800, 600}, true},   // ... but never wider than the work area
        {{1000, 300}, false, {0, 0}, {800, 316}, true},   // too wide: room for the horizontal bar
        {{1000, 590}, false, {0, 0}, {800, 600}, true},   // ... never taller than the work area
        {{1000, 1000}, false, {0, 0}, {800, 600}, true},
        {{400, 570}, false, {8, 30}, {400, 570}, false},  // frame included: 600 fits
        {{400, 580}, false, {8, 30}, {416, 570}, true},   // 610 with frame does not
        {{795, 300}, false, {8, 30}, {792, 316}, true},   // 803 with frame is too wide
    };
    // Some traces in an 800 by 600 area. 400 by 1000 is too tall, so the height becomes 600, the
    // width grows by the 16-pixel bar to 416 and scrolling turns on. 790 by 1000 would need 806,
    // so the width is capped at 800. The frame counts before comparing: 580 plus 30 is 610, so the
    // client height becomes 570. 795 plus 8 is 803, so the width becomes 792 and the height 300
    // plus 16.
    for (const Case& c : cases) {
        const TWindowFit fit = FitToWorkArea(c.design, c.designScroll, QSize(800, 600), c.frame, 16, 16);
        EXPECT_EQ(fit.Size, c.size) << c.design.width() << "x" << c.design.height();
        EXPECT_EQ(fit.AutoScroll, c.scroll) << c.design.width() << "x" << c.design.height();
    }
}

class TestForm : public TPMForm {
public:
    explicit TestForm(QSize design)
    {
        auto* layout = new QVBoxLayout(Body());
        layout->addWidget(new QLabel("A row"));
        // An invalid size skips the resize, so the form takes the size its layout asks for.
        if (design.isValid())
            resize(design);
    }
    std::vector<int> hooks;

protected:
    void SetPixelsPerInch(int DPI) override
    {
        // Calls the base first, so its scaling is done before the value is recorded.
        TPMForm::SetPixelsPerInch(DPI);
        hooks.push_back(DPI);
    }
};

class TestMainForm : public TPMMainForm {
public:
    TestMainForm() { resize(500, 5000); }
    std::vector<int> hooks;

protected:
    // The base is not called here; the override only records each resolution.
    void SetPixelsPerInch(int DPI) override { hooks.push_back(DPI); }
};

class PMFormTest : public ::testing::Test {
protected:
    void SetUp() override { testapp::App(); }
    static QSize WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry().size(); }
    // The scroll bar's thickness from the widget's own style; this is what a form adds to its
    // width for the vertical bar.
    static int ScrollBar(QWidget* w) { return w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w); }
};

TEST_F(PMFormTest, DialogThatFitsKeepsItsDesignSize)
{
    TestForm form(QSize(300, 200));
    form.show();
    EXPECT_EQ(form.size(), QSize(300, 200));
    EXPECT_EQ(form.DesignWidth(), 300);
    EXPECT_EQ(form.DesignHeight(), 200);
    // The body's minimum stays at the design size, so a smaller window scrolls its body instead of
    // compressing it.
    EXPECT_EQ(form.Body()->minimumSize(), QSize(300, 200)) << "the body scrolls rather than squeezes";
}

TEST_F(PMFormTest, DialogTallerThanTheWorkAreaGetsItsHeightAndScrollBars)
{
    const QSize work = WorkArea();
    TestForm form(QSize(300, work.height() + 400));
    form.SetDesignAutoScroll(false);
    form.show();
    // The height of the title bar and borders outside the client area, taken before the resize for
    // the check after refitting.
    const int frame = form.frameGeometry().height() - form.height();
    EXPECT_EQ(form.frameGeometry().height(), work.height()) << "the frame is part of the window";
    EXPECT_EQ(form.width(), 300 + ScrollBar(&form));
    EXPECT_TRUE(form.AutoScroll());
    EXPECT_EQ(form.ScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(form.Body()->minimumHeight(), work.height() + 400);

    // Fitting again starts from the design: the user's resize is undone.
    form.resize(200, 100);
    // SetScrollbars refits from the design size and undoes the 200 by 100 resize. The client
    // height is the work area minus the frame.
    form.SetScrollbars();
    EXPECT_EQ(form.size(), QSize(300 + ScrollBar(&form), work.height() - frame));
}

TEST_F(PMFormTest, DialogWithoutASizeTakesWhatItsLayoutAsks)
{
    TestForm form{QSize()};
    const QSize wanted = form.Body()->sizeHint();
    form.show();
    EXPECT_EQ(QSize(form.DesignWidth(), form.DesignHeight()), wanted);
    EXPECT_EQ(form.size(), wanted);
}

TEST_F(PMFormTest, ResolutionHookRunsOnFirstShowAndOnRealChangesOnly)
{
    TestForm form(QSize(300, 200));
    EXPECT_TRUE(form.hooks.empty());
    form.show();
    const int ppi = form.PixelsPerInch();
    // PixelsPerInch is the screen's logical resolution rounded to an integer.
    EXPECT_EQ(ppi, qRound(form.screen()->logicalDotsPerInch()));
    EXPECT_EQ(form.hooks, std::vector<int>{ppi});
    form.hide();
    form.show();
    EXPECT_EQ(form.hooks.size(), 1u) << "a second show is no creation";

    form.ChangeResolution(ppi); // the current resolution: nothing happens
    EXPECT_EQ(form.hooks.size(), 1u);
    EXPECT_EQ(form.size(), QSize(300, 200));

    // A change by 3/2 scales the design: 300 by 200 becomes 450 by 300, the window takes that size
    // and the hook gets the new value.
    form.ChangeResolution(ppi * 3 / 2);
    EXPECT_EQ(form.hooks, (std::vector<int>{ppi, ppi * 3 / 2}));
    EXPECT_EQ(form.PixelsPerInch(), ppi * 3 / 2);
    EXPECT_EQ(form.DesignWidth(), 450);
    EXPECT_EQ(form.DesignHeight(), 300);
    EXPECT_EQ(form.size(), QSize(450, 300));
}

TEST_F(PMFormTest, FollowsTheScreensResolutionAndGeometryChanges)
{
    TestForm form(QSize(300, 200));
    form.show();
    QScreen* screen = form.screen();
    ASSERT_NE(screen, nullptr);
    const int ppi = form.PixelsPerInch();

    form.resize(120, 90); // the user made it smaller
    // The form listens to these signals of its screen. A geometry change refits it from the design
    // size, undoing the user's 120 by 90.
    emit screen->availableGeometryChanged(screen->availableGeometry());
    EXPECT_EQ(form.size(), QSize(300, 200)) << "a display change fits the window again";

    // The current resolution does not run the hook. Double the resolution runs it and doubles the
    // size to 600 by 400.
    emit screen->logicalDotsPerInchChanged(ppi);
    EXPECT_EQ(form.hooks.size(), 1u);
    emit screen->logicalDotsPerInchChanged(2 * ppi);
    EXPECT_EQ(form.hooks.back(), 2 * ppi);
    EXPECT_EQ(form.size(), QSize(600, 400));
}

TEST_F(PMFormTest, MainWindowFitsTheWorkAreaToo)
{
    TestMainForm form;
    form.show();
    // The main form's 5000-pixel design is capped so its frame fills the work area's height, while
    // DesignHeight still reports 5000.
    EXPECT_EQ(form.frameGeometry().height(), WorkArea().height());
    EXPECT_EQ(form.DesignHeight(), 5000);
    EXPECT_EQ(form.hooks.size(), 1u);
}

TEST_F(PMFormTest, AWindowPlacedPartlyOffTheWorkAreaComesBackIntoIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint at;
        QSize design;
    } cases[] = {
        {{area.left() + 40, area.bottom() - 100}, {400, 300}}, // runs off the bottom
        {{area.right() - 50, area.top() + 10}, {400, 300}},    // off the right edge
        {{area.left() - 200, area.top() - 50}, {300, 200}},    // above and left of it
        {{area.left() + 20, area.top() + 30}, {300, 200}},     // inside: stays
    };
    // Each case must end with its frame wholly inside the work area and its size at the design.
    // Only a case whose design rectangle already lay inside keeps its position.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        TestForm form(c.design);
        form.move(c.at);
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
        if (area.contains(QRect(c.at, c.design))) {
            EXPECT_EQ(form.pos(), c.at);
        }
        EXPECT_EQ(form.size(), c.design);
    }
}

} // namespace
