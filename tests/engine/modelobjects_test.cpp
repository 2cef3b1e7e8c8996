#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/status.h"
#include "physics/calc.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <malloc.h>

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

// A second CreateTargetOut replaces the separate target, DestroyTargetOut
// frees it and points TargetOut back at Target; neither leaves a target
// behind (the heap in use does not grow over many rounds).
TEST(ModelObjects, ReplacedAndDestroyedOutgoingTargetsAreFreed)
{
    InitEngineGlobals();
    TTarget* const target = Target;
    DestroyTargetOut(); // without a separate target: nothing happens
    EXPECT_EQ(TargetOut, target);
    EXPECT_EQ(Target, target);

    CreateTargetOut();
    TargetOut->TargetOutShift = 100;
    CreateTargetOut();
    EXPECT_NE(TargetOut, target);
    EXPECT_EQ(TargetOut->TargetOutShift, 0.0);
    EXPECT_EQ(Target->TargetOutShift, 0.0);
    DestroyTargetOut();
    EXPECT_EQ(TargetOut, target);

    auto inUse = [] { return mallinfo2().uordblks; };
    const size_t before = inUse();
    constexpr int Rounds = 2000;
    for (int i = 0; i < Rounds; ++i) {
        CreateTargetOut();
        CreateTargetOut();
        DestroyTargetOut();
    }
    const size_t after = inUse();
    EXPECT_EQ(TargetOut, Target);
    // One leaked target per round would be Rounds * sizeof(TTarget) bytes.
    EXPECT_LT(after, before + Rounds * sizeof(TTarget) / 4) << "before " << before << " after " << after;
    DoneEngineGlobals();
}

} // namespace
