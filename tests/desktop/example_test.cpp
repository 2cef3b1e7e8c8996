// The example document as the build tree holds it: its model and spectra
// arrive, and a calculation from it asks nothing.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/reactform.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/windowkit/widgetpresenters.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// The document is read from the build tree's data folder, so these tests check the copy the build
// puts there rather than one they write themselves.
const std::string kExample = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";
} // namespace

class ExampleTest : public DesktopTest {};

TEST_F(ExampleTest, OpensWithGoldOnSiliconAndBothSpectra)
{
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kExample))) << kExample;
    ASSERT_TRUE(form->OpenTVDFile(kExample, -1));
    const std::vector<std::string> messages = TakeMessages();
    // The streamed first message is evaluated only when the expectation fails, that is only when
    // there is at least one message.
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(Target->NumLayers(), 2);
    const TLayer& gold = Target->Layer(1);
    ASSERT_EQ(gold.NumElements(), 1);
    EXPECT_EQ(gold.Element(1).Z, 79);
    EXPECT_NEAR(gold.D, 590, 1); // 100 nm of gold, 1e15 atoms/cm^2
    ASSERT_EQ(Target->Layer(2).NumElements(), 1);
    EXPECT_EQ(Target->Layer(2).Element(1).Z, 14);
    EXPECT_DOUBLE_EQ(::Setup->E0, 2000);
    // Theta() is in radians: 165 degrees times pi over 180 is about 2.8798.
    EXPECT_NEAR(::Setup->Theta(), 165 * 3.141592653589793 / 180, 1e-9);
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_GT(desktoptest::SumOf(form->RBSChart()->ExpSeries), 1e4);
    EXPECT_GT(desktoptest::SumOf(form->RBSChart()->SimSeries), 1e4);
    EXPECT_TRUE(form->StatusPanel(3)->text().contains(QString::fromUtf8("\u03A7\u00B2"))) // "Χ²"
        << form->StatusPanel(3)->text().toStdString();
}

TEST_F(ExampleTest, ACalculationFromItOpensNoWindow)
{
    ASSERT_TRUE(form->OpenTVDFile(kExample, -1));
    TakeMessages();
    // As the program runs: real message boxes, nobody at the reaction dialog.
    SetReactDialogHook(nullptr);
    InstallWidgetPresenters();
    MessageDlgX->ShowMessage = true;
    QString opened;
    QTimer watch;
    watch.setInterval(5);
    // The timer fires only while an event loop runs, such as one inside a modal window. It records
    // the first such window's title and closes it, so the test ends instead of waiting.
    QObject::connect(&watch, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            opened = modal->windowTitle();
            modal->close();
        }
    });
    watch.start();
    // The sum is taken before the calculation so that the new simulated spectrum can be compared
    // with it to one part in a million.
    const double before = desktoptest::SumOf(form->RBSChart()->SimSeries);
    const bool ok = form->SimulateSpectrum();
    QApplication::processEvents();
    watch.stop();
    RemoveWidgetPresenters();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(opened.isEmpty()) << "a window opened: " << opened.toStdString();
    // The same model gives the same calculated spectrum.
    EXPECT_NEAR(desktoptest::SumOf(form->RBSChart()->SimSeries), before, 1e-6 * before);
}
