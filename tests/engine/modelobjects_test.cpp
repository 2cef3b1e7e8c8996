#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/status.h"
#include "physics/calc.h"
#include "physics/target.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelObjects, StartUpAndSeparateOutgoingTarget)
{
    InitEngineGlobals();
    ASSERT_NE(Projectile, nullptr);
    ASSERT_NE(::Setup, nullptr);
    ASSERT_NE(Calc, nullptr);
    ASSERT_NE(Foil, nullptr);
    ASSERT_NE(Window, nullptr);
    ASSERT_NE(Regions, nullptr);
    ASSERT_NE(Status, nullptr);
    EXPECT_EQ(TargetOut, Target);
    // Calc holds zeros until the simulation's Preset resets it.
    EXPECT_EQ(Calc->dEin, 0.0);
    EXPECT_EQ(Calc->AccuracyCrSecStragg, 0);
    EXPECT_EQ(Regions->NumRegions(), 1);
    CreateTargetOut();
    EXPECT_NE(TargetOut, Target);
    EXPECT_EQ(TargetOut->NumLayers(), 0);
    DoneEngineGlobals();
    EXPECT_EQ(Target, nullptr);
    EXPECT_EQ(TargetOut, nullptr);
    EXPECT_EQ(Status, nullptr);
}

} // namespace
