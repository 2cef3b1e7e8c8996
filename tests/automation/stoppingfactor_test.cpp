// A layer's stopping factor for the beam's ion at 0, 1000 (the largest any
// correction of the stopping needs), just above it, far above any (1.7e308)
// and below 0, on the entries that take it beside the dialog and the
// scripting put (tested with their windows and puts): a document of either
// kind and the check before a calculation (a model changed in memory). Each
// case is refused naming the layer, the ion's atomic number, the factor and
// the limit, or taken and calculated.
#include "automationfixture.h"

#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// 10e15 Au/cm² on nothing else, 2 MeV 4He at 165°, saved by the program.
const char* const StoppingFactorFilm = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";
// Three layers on a substrate, 4He; layer 1 corrects the stopping of 4He by 0.95.
const char* const StoppingFactorRichTVD = TARVEX_TEST_DATA_DIR "/datafiles/golden/rich.tvd";

using desktoptest::Contains;
using desktoptest::Joined;

struct TStoppingFactorCase {
    const char* Text; // as a document gives it
    double Factor;
    bool Allowed;
};

const TStoppingFactorCase StoppingFactorCases[] = {
    {"0", 0, true},        {"1000", 1000, true}, {"1000.001", 1000.001, false}, {"1.7E+308", 1.7e308, false},
    {"-0.5", -0.5, false},
};

std::string StoppingFactorFinding(double Factor)
{
    return "Target layer 1 stopping factor of Z 2 = " + Modelcheck::ValueText(Factor) + " (0 to 1000)";
}

// `text` with its one `from` replaced by `to`.
std::string StoppingFactorReplaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

class StoppingFactorLimitsTest : public AutomationObjectsTest {};

TEST_F(StoppingFactorLimitsTest, AFactorBeyondItsLimitIsRefusedOnOpeningAndAtTheCalculation)
{
    const std::string xtvd = path("factor.xtvd"), tvd = path("factor.tvd");
    int cases = 0, refused = 0, taken = 0;
    for (const TStoppingFactorCase& c : StoppingFactorCases) {
        const std::string finding = StoppingFactorFinding(c.Factor);
        // The program's document, and the old text document whose layer 1 holds 4He's factor.
        testsupport::writeFile(
            xtvd, StoppingFactorReplaced(testsupport::readFile(StoppingFactorFilm), "</layerelements>",
                                         "</layerelements><tarvex:stoppingfactors><tarvex:stoppingfactor>"
                                         "<tarvex:factorion>He</tarvex:factorion><tarvex:factor>" +
                                             std::string(c.Text) +
                                             "</tarvex:factor></tarvex:stoppingfactor></tarvex:stoppingfactors>"));
        char line[40];
        std::snprintf(line, sizeof line, "\n2 %22.14E\r\n", c.Factor);
        testsupport::writeFile(tvd, StoppingFactorReplaced(testsupport::readFile(StoppingFactorRichTVD),
                                                           "\n2  9.50000000000000E-0001\r\n", line));
        for (const std::string& file : {xtvd, tvd}) {
            SCOPED_TRACE(file + " " + c.Text);
            ++cases;
            TakeMessages();
            const bool opened = app->Open(QString::fromStdString(file), -1);
            const std::vector<std::string> messages = TakeMessages();
            EXPECT_EQ(opened, c.Allowed) << Joined(messages);
            if (opened) {
                ++taken;
                EXPECT_EQ(::Target->Layer(1).StopFactor.GetFactor(2), c.Factor);
            } else {
                ++refused;
                EXPECT_TRUE(Contains(messages, "Unable to read file " + file + ".")) << Joined(messages);
                EXPECT_TRUE(Contains(messages, finding)) << Joined(messages);
            }
        }

        // A model changed in memory.
        SCOPED_TRACE(std::string("in memory ") + c.Text);
        ++cases;
        ASSERT_TRUE(app->Open(QString::fromStdString(StoppingFactorFilm), -1)) << Joined(TakeMessages());
        ::Target->Layer(1).StopFactor.SetFactor(2, c.Factor);
        TakeMessages();
        const bool calculated = app->CalculateSpectrum();
        const std::vector<std::string> messages = TakeMessages();
        EXPECT_EQ(calculated, c.Allowed) << Joined(messages);
        if (calculated) {
            ++taken;
        } else {
            ++refused;
            EXPECT_TRUE(Contains(messages, "invalid value: " + finding)) << Joined(messages);
        }
    }
    std::printf("Stopping factor limits: %d cases: %d refused naming the factor and the limit, %d taken\n", cases,
                refused, taken);
}
