// The fudge time parameter of the fast pile-up model (µs), which stands for
// a pulse length, at 0, a typical 0.4, the largest allowed (1000000 µs, one
// second), just above it, far above any pulse (1e308 µs) and below 0, on
// every entry that takes it: a document, the live-time dialog and the check
// before a calculation and before the pile-up of the measured spectrum (a
// model changed in memory). Each case is refused naming the field as the
// dialog does and the limit in µs, or taken; the largest is saved and
// reopened bit for bit. The scripting objects have no member for it.
#include "automationfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"
#include "support/testsupport.h"

#include <QAction>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// 10e15 Au/cm² on nothing else, 2 MeV 4He at 165°, saved by the program.
const char* const FastTimeDocument = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

using desktoptest::Contains;
using desktoptest::Joined;

struct TFastTimeCase {
    const char* Text; // as typed and as a document gives it in µs
    double Microseconds;
};

const TFastTimeCase FastTimeCases[] = {
    {"0", 0}, {"0.4", 0.4}, {"1000000", 1e6}, {"1000000.001", 1000000.001}, {"1e308", 1e308}, {"-0.001", -0.001},
};

bool FastTimeAllowed(double Microseconds) { return Microseconds >= 0 && Microseconds <= 1e6; }

// The finding of the check for a time given in µs.
std::string FastTimeFinding(const char* Text)
{
    return std::string("Setup ") + Modelcheck::FastTimeField + " = " + Modelcheck::ValueText(std::stod(Text)) +
           " (0 to 1000000 µs)";
}

} // namespace

class FastTimeLimitsTest : public AutomationObjectsTest {
protected:
    // The document with its fast model time given in µs, or in s.
    static std::string DocumentWith(const std::string& Text, const char* Units)
    {
        std::string text = testsupport::readFile(FastTimeDocument);
        const std::string open = "<tarvex:fastmodeltime units=\"s\">", close = "</tarvex:fastmodeltime>";
        const size_t from = text.find(open), to = text.find(close);
        EXPECT_NE(from, std::string::npos);
        text.replace(from, to - from, "<tarvex:fastmodeltime units=\"" + std::string(Units) + "\">" + Text);
        return text;
    }

    void Reopen()
    {
        ASSERT_TRUE(app->Open(QString::fromStdString(FastTimeDocument), -1)) << Joined(TakeMessages());
        Calc->PUModel = 1;
        ::Setup->CalculateLiveTimeCorrection = true;
        ::Setup->CalculatePileup = true;
        ::Setup->TReal = 100;
        ::Setup->TLive = 80;
        TakeMessages();
    }

    // A measured spectrum of a few channels to take the pile-up of.
    void Measured()
    {
        QCPGraph* g = form->RBSChart()->ExpSeries;
        g->data()->clear();
        for (int i = 0; i < 24; ++i)
            g->addData(i, i < 12 ? 4e4 : 0.0);
        g->setVisible(true);
    }
};

TEST_F(FastTimeLimitsTest, TheFudgeTimeIsRefusedBeyondItsLimitOnEveryEntry)
{
    const std::string file = path("fasttime.xtvd");
    int cases = 0, refused = 0, taken = 0;
    for (const TFastTimeCase& c : FastTimeCases) {
        const bool allowed = FastTimeAllowed(c.Microseconds);
        const std::string finding = FastTimeFinding(c.Text);

        // A document, giving the time in µs.
        {
            SCOPED_TRACE(std::string("document ") + c.Text + " us");
            ++cases;
            testsupport::writeFile(file, DocumentWith(c.Text, "us"));
            TakeMessages();
            const bool opened = app->Open(QString::fromStdString(file), -1);
            const std::vector<std::string> messages = TakeMessages();
            EXPECT_EQ(opened, allowed) << Joined(messages);
            if (opened) {
                ++taken;
                EXPECT_NEAR(::Setup->FastTime, c.Microseconds * 1e-6, 1e-15);
            } else {
                ++refused;
                EXPECT_TRUE(Contains(messages, "Unable to read file " + file + ".\r\n")) << Joined(messages);
                EXPECT_TRUE(Contains(messages, finding)) << Joined(messages);
            }
        }

        // A model changed in memory: the calculation with the fast model and
        // the pile-up of the measured spectrum.
        {
            SCOPED_TRACE(std::string("in memory ") + c.Text + " us");
            cases += 2;
            Reopen();
            ::Setup->FastTime = c.Microseconds * 1e-6;
            const bool calculated = app->CalculateSpectrum();
            std::vector<std::string> messages = TakeMessages();
            EXPECT_EQ(calculated, allowed) << Joined(messages);
            if (!calculated) {
                EXPECT_TRUE(Contains(messages, "invalid value: " + finding)) << Joined(messages);
            }
            Measured();
            const bool measured = form->CalculatePileupExp();
            messages = TakeMessages();
            EXPECT_EQ(measured, allowed) << Joined(messages);
            if (!measured) {
                EXPECT_TRUE(Contains(messages, finding)) << Joined(messages);
            }
            (allowed ? taken : refused) += 2;
        }

        // The live-time dialog with the fast model.
        {
            SCOPED_TRACE(std::string("dialog ") + c.Text);
            ++cases;
            Reopen();
            ::Setup->FastTime = 0.3e-6;
            form->Action("&Setup/Experiment: More options/Live time and pile-up...")->trigger();
            ASSERT_NE(DeadTimeForm, nullptr);
            ASSERT_EQ(DeadTimeForm->RiseTimeLabel->text().toStdString(), "Fudge time parameter (µs)");
            TNumEdit* edit = DeadTimeForm->RiseTimeEdit;
            edit->setText(c.Text);
            Q_EMIT edit->Exit();
            const std::vector<std::string> messages = TakeMessages();
            const bool typed = ::Setup->FastTime != 0.3e-6;
            EXPECT_EQ(typed, allowed) << Joined(messages);
            if (typed) {
                ++taken;
                EXPECT_TRUE(messages.empty()) << Joined(messages);
                EXPECT_EQ(::Setup->FastTime, c.Microseconds * 1e-6);
            } else {
                ++refused;
                EXPECT_TRUE(Contains(messages, std::string("The ") + Modelcheck::FastTimeField +
                                                   " must be in the range 0 to 1000000 µs, not " +
                                                   Modelcheck::ValueText(c.Microseconds)))
                    << Joined(messages);
            }
            DeadTimeForm->CancelButton()->click();
        }
    }
    std::printf("Fudge time limits: %d cases: %d refused naming the field and the limit, %d taken\n", cases, refused,
                taken);

    // A document giving a time too long to be written in µs names it in s.
    testsupport::writeFile(file, DocumentWith("1e308", "s"));
    EXPECT_FALSE(app->Open(QString::fromStdString(file), -1));
    EXPECT_TRUE(
        Contains(TakeMessages(), std::string("Setup ") + Modelcheck::FastTimeField + " = 1e+308 s (0 to 1000000 µs)"));
}

// The largest time the dialog takes is saved and reopened bit for bit, and
// calculates a finite pile-up.
TEST_F(FastTimeLimitsTest, TheLargestFudgeTimeReopensAsTyped)
{
    Reopen();
    form->Action("&Setup/Experiment: More options/Live time and pile-up...")->trigger();
    ASSERT_NE(DeadTimeForm, nullptr);
    DeadTimeForm->RiseTimeEdit->setText("1000000");
    Q_EMIT DeadTimeForm->RiseTimeEdit->Exit();
    DeadTimeForm->OkButton()->click();
    const double typed = ::Setup->FastTime;
    EXPECT_EQ(typed, Modelcheck::MaxElectronicsTime);
    EXPECT_TRUE(app->CalculateSpectrum()) << Joined(TakeMessages());
    const std::string saved = path("largest.xtvd");
    ASSERT_TRUE(app->SaveAs(QString::fromStdString(saved), 0)) << Joined(TakeMessages());
    ::Setup->FastTime = 0.4e-6;
    ASSERT_TRUE(app->Open(QString::fromStdString(saved), 0)) << Joined(TakeMessages());
    EXPECT_EQ(std::bit_cast<uint64_t>(::Setup->FastTime), std::bit_cast<uint64_t>(typed));
}
