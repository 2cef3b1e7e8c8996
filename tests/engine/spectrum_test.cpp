/*
 * Tests the channel operations of TSpectrum and the slot handling of TListOfSpectra. Most tests
 * start from ramp, where channel i holds i + 1 up to HighChannel and every channel above holds -7.
 * Because of that marker, an operation that reads or writes past HighChannel changes an expected
 * sum or value. Each test builds its own spectra, so no state passes from one test to another.
 */
#include "engine/spectrum.h"

#include <gtest/gtest.h>

namespace {

// Channel i holds i + 1 for i = 0..high, the rest holds -7 (outside the spectrum).
std::unique_ptr<TSpectrum> ramp(int32_t high)
{
    auto s = std::make_unique<TSpectrum>();
    // The -7 fill goes in before the ramp, so it stays only in the channels above high.
    s->SetConstant(-7);
    for (int32_t i = 0; i <= high; ++i)
        s->Data[i] = i + 1;
    s->HighChannel = high;
    return s;
}

TEST(Spectrum, ResetAndCopy)
{
    auto s = ramp(100);
    s->FileName = "a.dat";
    s->StartAcquisition = 1.5;
    s->EndAcquisition = 2.5;
    TSpectrum c;
    c.SetEqual(*s);
    EXPECT_EQ(c.FileName, "a.dat");
    EXPECT_EQ(c.StartAcquisition, 1.5);
    EXPECT_EQ(c.EndAcquisition, 2.5);
    EXPECT_EQ(c.HighChannel, 100);
    EXPECT_EQ(c.Data, s->Data);
    s->Reset();
    EXPECT_TRUE(s->FileName.empty());
    EXPECT_EQ(s->StartAcquisition, 0);
    EXPECT_EQ(s->HighChannel, 0);
    for (double v : s->Data)
        ASSERT_EQ(v, 0.0);
}

TEST(Spectrum, ShiftMovesContentsAndDropsWhatLeavesTheRange)
{
    auto s = ramp(8190);
    // Shifting 8190 up by 10 would reach 8200, but HighChannel is held at 8192. Old channels
    // 8183..8190 are lost, and channels 0..9 are cleared.
    s->Shift(10);
    EXPECT_EQ(s->HighChannel, 8192);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(s->Data[i], 0.0) << i;
    for (int32_t i = 10; i <= 8192; ++i)
        ASSERT_EQ(s->Data[i], i - 10 + 1) << i; // old channels 0..8182

    auto t = ramp(3);
    // A downward shift larger than HighChannel leaves HighChannel at 0 and channel 0 cleared.
    t->Shift(-5);
    EXPECT_EQ(t->HighChannel, 0);
    EXPECT_EQ(t->Data[0], 0.0);

    auto u = ramp(20);
    u->Shift(-5);
    EXPECT_EQ(u->HighChannel, 15);
    for (int32_t i = 0; i <= 15; ++i)
        EXPECT_EQ(u->Data[i], i + 5 + 1);
    EXPECT_EQ(u->Data[16], 17.0); // above the new HighChannel: untouched

    auto v = ramp(20);
    v->Shift(0);
    EXPECT_EQ(v->Data, ramp(20)->Data);
}

TEST(Spectrum, AddTakesInTheOtherSpectrumsChannelsAboveTheReceiversHighChannel)
{
    auto a = ramp(50); // channels 51..100 hold -7 that must not survive
    auto b = ramp(100);
    // The receiver's -7 in channels 51..100 is replaced by b's counts, not added to them.
    a->Add(*b);
    EXPECT_EQ(a->HighChannel, 100);
    for (int32_t i = 0; i <= 50; ++i)
        EXPECT_EQ(a->Data[i], 2.0 * (i + 1));
    for (int32_t i = 51; i <= 100; ++i)
        EXPECT_EQ(a->Data[i], b->Data[i]) << i;
    EXPECT_EQ(b->HighChannel, 100);

    // The smaller argument's channels beyond its HighChannel count as 0.
    auto c = ramp(100);
    auto d = ramp(50);
    c->Subtract(*d);
    EXPECT_EQ(c->HighChannel, 100);
    for (int32_t i = 0; i <= 50; ++i)
        EXPECT_EQ(c->Data[i], 0.0);
    for (int32_t i = 51; i <= 100; ++i)
        EXPECT_EQ(c->Data[i], i + 1.0);
    EXPECT_EQ(d->HighChannel, 50);
}

TEST(Spectrum, RangeOperationsStopAtHighChannel)
{
    auto s = ramp(9); // 1..10, -7 above
    EXPECT_EQ(s->Sum(), 55.0);
    EXPECT_EQ(s->Min(), 1.0);
    EXPECT_EQ(s->Max(), 10.0);
    // Scale multiplies only channels up to HighChannel: the sum goes from 55 to 110 and channel 10
    // keeps -7.
    s->Scale(2);
    EXPECT_EQ(s->Sum(), 110.0);
    EXPECT_EQ(s->Data[10], -7.0);
}

TEST(Spectrum, SetConstantClampsItsRange)
{
    struct Case {
        int32_t lo, hi, first, last;
    } cases[] = {{-5, 9000, 0, 8192}, {10, 20, 10, 20}, {8000, 9000, 8000, 8192}, {30, 20, 1, 0}};
    for (const auto& c : cases) {
        TSpectrum s;
        s.SetConstant(3.0, c.lo, c.hi);
        for (int32_t i = 0; i <= MaxSpectrumChannel; ++i)
            ASSERT_EQ(s.Data[i], (i >= c.first && i <= c.last) ? 3.0 : 0.0) << c.lo << " " << c.hi << " " << i;
        // Filling a range never moves HighChannel.
        EXPECT_EQ(s.HighChannel, 0);
    }
}

TEST(ListOfSpectra, DeleteKeepsTheListLength)
{
    TListOfSpectra l;
    EXPECT_EQ(l.ExpSpectrum, nullptr);
    l.CreateEmptySpectra();
    ASSERT_NE(l.ExpSpectrum, nullptr);
    ASSERT_NE(l.DSBackgroundSpectrum, nullptr);
    auto src = ramp(5);
    l.AddSpectrum();
    // With a source, AddSpectrum returns a new spectrum holding its counts, not the source itself.
    TSpectrum* copy = l.AddSpectrum(src.get());
    l.AddSpectrum();
    EXPECT_EQ(copy->Sum(), src->Sum());
    EXPECT_NE(copy, src.get());
    EXPECT_EQ(l.NumberOfSpectra(), 3);
    l.DeleteSpectra();
    EXPECT_EQ(l.NumberOfSpectra(), 0);
    EXPECT_EQ(l.ExpSpectrum, nullptr);
    EXPECT_EQ(l.SimSpectrum, nullptr);
    l.AddSpectrum();
    // DeleteSpectra resets the count but keeps the slots, so the next spectrum lands in slot 3.
    ASSERT_EQ(l.Spectrum.size(), 4u);
    EXPECT_NE(l.Spectrum[3], nullptr);
    EXPECT_EQ(l.NumberOfSpectra(), 1);
}

} // namespace
