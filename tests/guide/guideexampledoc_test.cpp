// The example document as the guide's first chapter walks through it: the
// channels it names for the gold and silicon edges are where the document's
// calculated spectrum has them.

#include "desktopfixture.h"
#include "engine/enginefixture.h"
#include "guidetext.h"

#include "desktop/chart/rbschart.h"
#include "engine/spectrum.h"
#include "engine/modelobjects.h"
#include "physics/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

double Peak(const TSpectrum& S, int lo, int hi)
{
    double top = 0;
    for (int i = lo; i < hi; ++i)
        top = std::max(top, S.Data[size_t(i)]);
    return top;
}

} // namespace

class GuideExampleDocument : public DesktopTest {};

TEST_F(GuideExampleDocument, EdgesLieInTheChannelsTheWalkThroughNames)
{
    const std::string text = GuideChapter("01-getting-started.md");
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(form->OpenTVDFile(std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd", -1));
    TakeMessages();

    // The calibration the walk-through quotes.
    EXPECT_DOUBLE_EQ(::Setup->Calibration.a(), 2);
    EXPECT_DOUBLE_EQ(::Setup->Calibration.b(), 50);
    ASSERT_NE(text.find("E = 50 keV + 2 keV × channel"), std::string::npos);

    TSpectrum S;
    SeriesToSpectrum(form->RBSChart()->SimSeries, &S);
    ASSERT_GT(S.HighChannel, 905);

    // The gold edge: K E0 of 4He on 197Au at 165 degrees, 1846 keV, through
    // the calibration; the calculated spectrum falls to half height there.
    const double M1 = 4.002603, M2 = 196.966569, theta = 165 * std::numbers::pi / 180;
    const double k = (std::sqrt(M2 * M2 - std::pow(M1 * std::sin(theta), 2)) + M1 * std::cos(theta)) / (M1 + M2);
    const double goldChannel = (k * k * 2000 - 50) / 2;
    const double goldHalf = HalfHeightChannel(S, 800, S.HighChannel, Peak(S, 800, 895));
    EXPECT_NEAR(goldHalf, goldChannel, 1.5);
    char quoted[64];
    std::snprintf(quoted, sizeof quoted, "1846 keV lies in channel %.0f", goldChannel);
    EXPECT_NE(text.find(quoted), std::string::npos) << quoted;

    // The silicon edge, below the gold: where the silicon signal falls.
    const double siHalf = HalfHeightChannel(S, 400, 600, Peak(S, 350, 450));
    ASSERT_GT(siHalf, 0);
    std::snprintf(quoted, sizeof quoted, "about %.0f keV, in channel %.0f", std::nearbyint((50 + 2 * siHalf) / 5) * 5,
                  siHalf);
    EXPECT_NE(text.find(quoted), std::string::npos) << quoted;
}
