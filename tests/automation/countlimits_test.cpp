// The counts of the dual-scattering grid (psi and phi intervals) and of the
// pile-up iterations at 0, -1, 1, the largest allowed, one above it and
// 2^31-1, on every entry that takes them: a document, the pile-up dialog and
// the check before a calculation (a model changed in memory). Each case is
// refused naming the field and the limit, or taken and calculated: a grid
// gives a finite spectrum with dual scattering that differs from the one
// without, iterations give a finite pile-up of the measured spectrum with
// counts above its edge, which differs from a single pass's when there are
// more passes.
#include "automationfixture.h"

#include "datafiles/xml/xmlio.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// 10e15 Au/cm² on nothing else, 2 MeV 4He at 165° (an IBM geometry), saved by the program.
const char* const CountsDocument = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

struct TCountField {
    const char* Element; // in the document
    const char* Part;    // of the finding: "<Part> <field> = <value> (<limits>)"
    const Modelcheck::TOption& Option;
    int32_t& (*Field)();
};

int32_t& CountPsi() { return ::Setup->DS_PsiIntervals; }
int32_t& CountPhi() { return ::Setup->DS_PhiIntervals; }
int32_t& CountIterations() { return Calc->NumberofPUIterations; }

const TCountField CountFields[] = {
    {"psiintervals", "Setup", Modelcheck::Options::DualScatteringPsiIntervals, CountPsi},
    {"phiintervals", "Setup", Modelcheck::Options::DualScatteringPhiIntervals, CountPhi},
    {"pileupiterations", "Calculation", Modelcheck::Options::PileupIterations, CountIterations},
};

using desktoptest::Contains;
using desktoptest::Joined;
using desktoptest::PointsOf;

std::vector<long long> CountsTried(const Modelcheck::TOption& o)
{
    return {0, -1, 1, o.Max, (long long)o.Max + 1, INT_MAX};
}

bool CountsFinite(const std::vector<double>& y)
{
    for (double v : y)
        if (!std::isfinite(v))
            return false;
    return true;
}

double CountsSum(const std::vector<double>& y, size_t from = 0)
{
    double s = 0;
    for (size_t i = from; i < y.size(); ++i)
        s += y[i];
    return s;
}

// The measured spectrum the pile-up is taken of: counts up to this channel.
constexpr size_t MeasuredEdge = 12;

} // namespace

class CountLimitsTest : public AutomationObjectsTest {
protected:
    TRBSChart& Chart() { return *form->RBSChart(); }

    // The document with the field's text replaced.
    std::string DocumentWith(const TCountField& f, long long value) const
    {
        std::string text = testsupport::readFile(CountsDocument);
        const std::string open = std::string("<tarvex:") + f.Element + ">";
        const size_t from = text.find(open), to = text.find("</tarvex:" + std::string(f.Element) + ">");
        EXPECT_NE(from, std::string::npos) << f.Element;
        text.replace(from + open.size(), to - from - open.size(), std::to_string(value));
        return text;
    }

    // The finding the check gives for the field at value.
    static std::string Finding(const TCountField& f, long long value)
    {
        return std::string(f.Part) + " " + f.Option.Field + " = " + std::to_string(value) + " (" +
               Modelcheck::OptionLimits(f.Option) + ")";
    }

    // The spectrum with dual scattering on, as a script calculates it; empty when refused.
    std::vector<double> DualScatteringSpectrum(std::vector<std::string>& messages)
    {
        Calc->DualScattering = true;
        TakeMessages();
        const bool done = app->CalculateSpectrum();
        messages = TakeMessages();
        Calc->DualScattering = false;
        return done ? PointsOf(Chart().SimSeries) : std::vector<double>{};
    }

    // A short measured spectrum with the times of its measurement, and its pile-up by the window's command.
    std::vector<double> MeasuredPileup()
    {
        QCPGraph* g = Chart().ExpSeries;
        g->data()->clear();
        for (int i = 0; i < 24; ++i)
            g->addData(i, i < int(MeasuredEdge) ? 4e4 : 0.0);
        g->setVisible(true);
        ::Setup->TReal = 100;
        ::Setup->TLive = 80;
        Calc->PUModel = 1;
        ::Setup->FastTime = 0.4e-6;
        if (!form->CalculatePileupExp())
            return {};
        return PointsOf(Chart().PileupSeries);
    }

    // A case taken: its calculation gives what the count should give.
    void ExpectCalculated(const TCountField& f, long long value, const std::vector<double>& without,
                          const std::vector<double>& single)
    {
        SCOPED_TRACE("calculated");
        if (&f.Option == &Modelcheck::Options::PileupIterations) {
            const std::vector<double> pileup = MeasuredPileup();
            ASSERT_FALSE(pileup.empty()) << Joined(TakeMessages());
            EXPECT_TRUE(CountsFinite(pileup));
            // pulses summed land above the measured edge
            EXPECT_GT(CountsSum(pileup, MeasuredEdge), 0);
            // more passes take the first pass's pile-up off the measurement
            if (value > 1) {
                EXPECT_NE(pileup, single);
            }
            return;
        }
        std::vector<std::string> messages;
        const std::vector<double> dual = DualScatteringSpectrum(messages);
        ASSERT_FALSE(dual.empty()) << Joined(messages);
        EXPECT_TRUE(CountsFinite(dual));
        EXPECT_GT(CountsSum(dual), CountsSum(without)) << Joined(messages);
    }
};

TEST_F(CountLimitsTest, GridAndPileupIterationsAreRefusedBeyondTheirLimitsOrCalculatedOnEveryEntry)
{
    ASSERT_TRUE(app->Open(QString::fromStdString(CountsDocument), -1)) << Joined(TakeMessages());
    // The references: the spectrum without dual scattering, one pass of pile-up.
    ASSERT_TRUE(app->CalculateSpectrum()) << Joined(TakeMessages());
    const std::vector<double> without = PointsOf(Chart().SimSeries);
    ASSERT_GT(CountsSum(without), 0);
    Calc->NumberofPUIterations = 1;
    const std::vector<double> single = MeasuredPileup();
    ASSERT_GT(CountsSum(single, MeasuredEdge), 0) << Joined(TakeMessages());
    TakeMessages();

    const std::string file = path("counts.xtvd");
    int cases = 0, refused = 0, taken = 0;
    for (const TCountField& f : CountFields) {
        for (const long long value : CountsTried(f.Option)) {
            const bool allowed = f.Option.Allows(value);
            const std::string finding = Finding(f, value);

            // A document.
            {
                SCOPED_TRACE(std::string("document ") + f.Element + " = " + std::to_string(value));
                ++cases;
                testsupport::writeFile(file, DocumentWith(f, value));
                TakeMessages();
                const bool opened = app->Open(QString::fromStdString(file), -1);
                const std::vector<std::string> messages = TakeMessages();
                // (a document's 0 pile-up iterations, which part files of
                // earlier versions hold, opens with the program's count)
                if (value == 0 && &f.Option == &Modelcheck::Options::PileupIterations) {
                    ++taken;
                    EXPECT_TRUE(opened) << Joined(messages);
                    EXPECT_TRUE(Contains(messages, "The number of pile-up iterations 0 is no number of passes"))
                        << Joined(messages);
                    EXPECT_GE(f.Field(), 1);
                } else if (!opened) {
                    EXPECT_FALSE(allowed) << Joined(messages);
                    ++refused;
                    EXPECT_TRUE(Contains(messages, "Unable to read file " + file + ".\r\n")) << Joined(messages);
                    EXPECT_TRUE(Contains(messages, finding)) << Joined(messages);
                } else {
                    EXPECT_TRUE(allowed) << Joined(messages);
                    ++taken;
                    EXPECT_EQ(f.Field(), value);
                    ExpectCalculated(f, value, without, single);
                }
            }

            // A model changed in memory: the check before a calculation.
            {
                SCOPED_TRACE(std::string("in memory ") + f.Element + " = " + std::to_string(value));
                ++cases;
                ASSERT_TRUE(app->Open(QString::fromStdString(CountsDocument), -1)) << Joined(TakeMessages());
                f.Field() = int32_t(value);
                TakeMessages();
                const bool calculated = app->CalculateSpectrumFast();
                const std::vector<std::string> messages = TakeMessages();
                EXPECT_EQ(calculated, allowed) << Joined(messages);
                if (!calculated) {
                    ++refused;
                    EXPECT_TRUE(Contains(messages, "invalid value: " + finding)) << Joined(messages);
                } else {
                    ++taken;
                    ExpectCalculated(f, value, without, single);
                }
            }

            // The pile-up dialog.
            if (&f.Option == &Modelcheck::Options::PileupIterations) {
                SCOPED_TRACE("dialog = " + std::to_string(value));
                ++cases;
                Calc->NumberofPUIterations = 3;
                form->Action("&Calculate/S&ubtract pile-up...")->trigger();
                ASSERT_NE(PileupSubtractForm, nullptr);
                TNumEdit* edit = PileupSubtractForm->NumIterationsEdit;
                edit->setText(QString::number(value));
                TakeMessages();
                Q_EMIT edit->Exit();
                const std::vector<std::string> messages = TakeMessages();
                const bool typed = Calc->NumberofPUIterations == value;
                EXPECT_EQ(typed, allowed) << Joined(messages);
                if (!typed) {
                    ++refused;
                    EXPECT_EQ(Calc->NumberofPUIterations, 3);
                    EXPECT_TRUE(Contains(messages, "The " + std::string(f.Option.Field) + " must be in the range " +
                                                       Modelcheck::OptionLimits(f.Option) + ", not " +
                                                       std::to_string(value)))
                        << Joined(messages);
                    EXPECT_EQ(edit->text().toStdString(), "3");
                } else {
                    ++taken;
                    EXPECT_TRUE(messages.empty()) << Joined(messages);
                    ExpectCalculated(f, value, without, single);
                }
                PileupSubtractForm->OkButton()->click();
                QCoreApplication::sendPostedEvents();
            }
        }
    }
    std::printf("Count limits: %d cases: %d refused naming field and limit, %d taken and calculated\n", cases, refused,
                taken);
}
