// The record of where a simulated spectrum comes from, one member for each
// thing that happens to the spectrum: calculated (replacing it or added to
// it), the dual-scattering background added, the detector effects applied,
// deleted; what it needs to take the detector effects out of a spectrum
// that was not calculated here; and the record as a document keeps it.

#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace spectrumorigintest {

using Modelcheck::TModelValue;
using Modelcheck::TValueKind;
using TValues = TSpectrumOrigin::TValues;

TModelValue Value(const std::string& Key, double V, TValueKind Kind = TValueKind::Model)
{
    TModelValue v;
    v.Name = Key;
    v.Key = Key;
    v.Value = V;
    v.Kind = Kind;
    return v;
}

// A model of a thickness, the dual-scattering switch and the detector effects.
TValues Model(double Thickness, bool DualScattering = false, double Live = 0.5, bool Pileup = false)
{
    return {Value("Target layer 1 thickness", Thickness),
            Value("Calculation dual scattering", DualScattering ? 1 : 0, TValueKind::DualScattering),
            Value("Setup live-time correction", 1, TValueKind::DetectorEffect),
            Value("Setup pile-up", Pileup ? 1 : 0, TValueKind::DetectorEffect),
            Value("Setup real time", 1, TValueKind::DetectorEffect),
            Value("Setup live time", Live, TValueKind::DetectorEffect)};
}

TSpectrum Counts(const std::vector<double>& C)
{
    TSpectrum s;
    s.HighChannel = int(C.size()) - 1;
    for (size_t i = 0; i < C.size(); ++i)
        s.Data[i] = C[i];
    return s;
}

std::vector<double> CountsOf(const TSpectrum& S) { return {S.Data.begin(), S.Data.begin() + S.HighChannel + 1}; }

std::shared_ptr<TSpectraBeforeDetector> Before(const std::vector<double>& C)
{
    auto b = std::make_shared<TSpectraBeforeDetector>();
    b->Spectrum = Counts(C);
    return b;
}

} // namespace spectrumorigintest

using namespace spectrumorigintest;

TEST(SpectrumOrigin, ACalculationReplacesTheRecordOrJoinsItWhereSpectraAreAdded)
{
    TSpectrumOrigin o;
    EXPECT_FALSE(o.Known());
    o.Calculated(Model(100), false, false, Before({1, 2}));
    EXPECT_EQ(o.Models, std::vector<TValues>{Model(100)});
    EXPECT_EQ(o.Calculations, 1);
    EXPECT_FALSE(o.IsSum());
    ASSERT_TRUE(o.BeforeDetector);
    EXPECT_EQ(CountsOf(o.BeforeDetector->Spectrum), (std::vector<double>{1, 2}));

    // Added: the same model again is listed once, counted twice; another joins.
    o.Calculated(Model(100), true, false, Before({2, 4}));
    EXPECT_EQ(o.Models.size(), 1U);
    EXPECT_EQ(o.Calculations, 2);
    EXPECT_TRUE(o.IsSum());
    o.Calculated(Model(200), true, false, Before({3, 6}));
    EXPECT_EQ(o.Models, (std::vector<TValues>{Model(100), Model(200)}));
    EXPECT_EQ(o.Calculations, 3);
    EXPECT_EQ(CountsOf(o.BeforeDetector->Spectrum), (std::vector<double>{3, 6}));

    // Replaced: the record of the last calculation alone.
    o.Last = std::make_shared<TSpectrum>();
    o.Calculated(Model(300), false, false, nullptr);
    EXPECT_EQ(o.Models, std::vector<TValues>{Model(300)});
    EXPECT_EQ(o.Calculations, 1);
    EXPECT_FALSE(o.BeforeDetector);
    EXPECT_FALSE(o.Last);
}

// A sum holds dual scattering where any of its calculations held it: the
// flag stays through an adding calculation without it, and goes with a
// calculation that replaces the spectrum.
TEST(SpectrumOrigin, TheDualScatteringFlagStaysThroughAnAddingCalculation)
{
    const struct {
        const char* Name;
        bool First, Added, Second, Held;
    } cases[] = {
        {"with it, then added without it", true, true, false, true},
        {"without it, then added with it", false, true, true, true},
        {"without it, then added without it", false, true, false, false},
        {"with it, then replaced without it", true, false, false, false},
        {"without it, then replaced with it", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSpectrumOrigin o;
        o.Calculated(Model(100, c.First), false, c.First);
        EXPECT_EQ(o.DualScattering, c.First);
        o.Calculated(Model(100, c.Second), c.Added, c.Second);
        EXPECT_EQ(o.DualScattering, c.Held);
    }
}

TEST(SpectrumOrigin, ABackgroundAddedMakesTheSpectrumOneWithDualScatteringOfTheModel)
{
    // Of the model shown: its dual-scattering values become the model's,
    // and the background joins the spectra kept before the detector effects.
    TSpectrumOrigin o;
    o.Calculated(Model(100), false, false, Before({10, 20, 30}));
    o.ShownAs(Counts({5, 10, 15}));
    o.Last = std::make_shared<TSpectrum>();
    o.BackgroundAdded(Model(100, true), Counts({1, 1}), true);
    EXPECT_EQ(o.Models, std::vector<TValues>{Model(100, true)});
    EXPECT_EQ(o.Calculations, 1);
    EXPECT_TRUE(o.DualScattering);
    EXPECT_FALSE(o.Last);
    ASSERT_TRUE(o.BeforeDetector);
    EXPECT_EQ(CountsOf(o.BeforeDetector->Spectrum), (std::vector<double>{11, 21, 30}));
    // Known again for the spectrum shown once it is shown.
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({5, 10, 15})));
    o.ShownAs(Counts({6, 11, 15}));
    EXPECT_TRUE(o.BeforeDetectorKeptFor(Counts({6, 11, 15})));

    // Spectra kept before the effects that are not of the spectrum shown go.
    TSpectrumOrigin n;
    n.Calculated(Model(100), false, false, Before({10, 20}));
    n.BackgroundAdded(Model(100, true), Counts({1, 1}), false);
    EXPECT_FALSE(n.BeforeDetector);

    // Of another model (spectra added on purpose): one more model.
    TSpectrumOrigin a;
    a.Calculated(Model(100), false, false);
    a.BackgroundAdded(Model(200, true), Counts({1}), false);
    EXPECT_EQ(a.Models, (std::vector<TValues>{Model(100, true), Model(200, true)}));

    // The background alone, after the spectrum was deleted: one calculation.
    TSpectrumOrigin d;
    d.Calculated(Model(100), false, false);
    d.Deleted();
    d.BackgroundAdded(Model(200, true), Counts({1}), false);
    EXPECT_EQ(d.Models, std::vector<TValues>{Model(200, true)});
    EXPECT_EQ(d.Calculations, 1);
    EXPECT_TRUE(d.DualScattering);
}

TEST(SpectrumOrigin, EffectsAppliedAreThoseOfTheModelInEveryModelHeld)
{
    TSpectrumOrigin o;
    o.Calculated(Model(100, false, 0.5), false, false);
    o.Calculated(Model(200, false, 0.5), true, false);
    o.Last = std::make_shared<TSpectrum>();
    o.ShownAs(Counts({1}));
    o.EffectsApplied(Model(300, false, 0.25, true), Before({7}));
    EXPECT_EQ(o.Models, (std::vector<TValues>{Model(100, false, 0.25, true), Model(200, false, 0.25, true)}));
    EXPECT_EQ(o.Calculations, 2);
    EXPECT_FALSE(o.Last);
    ASSERT_TRUE(o.BeforeDetector);
    EXPECT_EQ(CountsOf(o.BeforeDetector->Spectrum), (std::vector<double>{7}));
    EXPECT_FALSE(o.ShownAfterDetector);

    // Calculated with the effects off (no times listed), then applied: the
    // model's own list, in its order, so that the same model calculated
    // and added is known as the same (listed once); models that became
    // the same are listed once.
    const TValues off = {Value("Target layer 1 thickness", 100),
                         Value("Calculation dual scattering", 0, TValueKind::DualScattering),
                         Value("Setup live-time correction", 0, TValueKind::DetectorEffect),
                         Value("Setup pile-up", 0, TValueKind::DetectorEffect)};
    TValues offThen = off;
    offThen[2].Value = 1;
    TSpectrumOrigin a;
    a.Calculated(off, false, false);
    a.Calculated(offThen, true, false);
    ASSERT_EQ(a.Models.size(), 2U);
    a.EffectsApplied(Model(100, false, 0.5, true), nullptr);
    EXPECT_EQ(a.Models, std::vector<TValues>{Model(100, false, 0.5, true)});
    a.Calculated(Model(100, false, 0.5, true), true, false);
    EXPECT_EQ(a.Models.size(), 1U);
    EXPECT_EQ(a.Calculations, 3);
}

TEST(SpectrumOrigin, ADeletedSpectrumLeavesNoRecord)
{
    TSpectrumOrigin o;
    o.Calculated(Model(100, true), false, true, Before({1}));
    o.Calculated(Model(200), true, false, Before({2}));
    o.ShownAs(Counts({2}));
    o.Last = std::make_shared<TSpectrum>();
    o.Deleted();
    EXPECT_FALSE(o.Known());
    EXPECT_EQ(o.Calculations, 0);
    EXPECT_FALSE(o.DualScattering);
    EXPECT_FALSE(o.BeforeDetector);
    EXPECT_FALSE(o.ShownAfterDetector);
    EXPECT_FALSE(o.Last);
}

// The spectra kept before the detector effects belong to the spectrum shown
// as it was shown after them, channel for channel.
TEST(SpectrumOrigin, TheSpectraBeforeTheEffectsAreOfTheSpectrumShownAsItWasShown)
{
    TSpectrumOrigin o;
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({1, 2})));
    o.Calculated(Model(100), false, false, Before({2, 4}));
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({1, 2})));
    o.ShownAs(Counts({1, 2}));
    EXPECT_TRUE(o.BeforeDetectorKeptFor(Counts({1, 2})));
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({1, 2.0000000001})));
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({1, 2, 0})));
    EXPECT_FALSE(o.BeforeDetectorKeptFor(Counts({1})));
}

// A pile-up spectrum of no counts is one held beside the spectrum: only a
// spectrum without one cannot give back the pile-up it holds.
TEST(SpectrumOrigin, APileupOfNoCountsIsHeldAndNoneIsNot)
{
    const TSpectrum empty = Counts({0, 0, 0, 0, 0});
    const TSpectrum single = Counts({0});
    const TSpectrum counts = Counts({0, 1, 2, 1, 0});
    const struct {
        const char* Name;
        bool Pileup;
        const TSpectrum* Held;
        bool Refused;
    } cases[] = {
        {"pile-up on, none held", true, nullptr, true},
        {"pile-up on, no counts held", true, &empty, false},
        {"pile-up on, one empty channel held", true, &single, false},
        {"pile-up on, counts held", true, &counts, false},
        {"pile-up off, none held", false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSpectrumOrigin o;
        o.Calculated(Model(100, false, 0.5, c.Pileup), false, false);
        const std::string why = o.EffectsCannotBeTakenOut(c.Held);
        EXPECT_EQ(why.empty(), !c.Refused) << why;
        if (c.Refused) {
            EXPECT_EQ(why, "it holds a pile-up that is not shown beside it (the document holds none)");
        }
    }
    // Nothing known: nothing to take out.
    EXPECT_EQ(TSpectrumOrigin().EffectsCannotBeTakenOut(nullptr), "");
}

// Taken out: the pile-up held (all the counts above half its last channel),
// then the live-time correction of the recorded model (live / real 0.5).
TEST(SpectrumOrigin, TheEffectsTakenOutAreThoseOfTheModelLastCalculated)
{
    TSpectrumOrigin o;
    o.Calculated(Model(100, false, 0.5, true), false, false);
    TSpectrum shown = Counts({5, 6, 7, 8, 1});
    const TSpectrum pileup = Counts({0, 1, 2, 3, 1});
    TSpectrum part = Counts({2, 3});
    o.TakeOutEffects(shown, &pileup, {&part, nullptr});
    EXPECT_EQ(CountsOf(shown), (std::vector<double>{10, 10, 10}));
    EXPECT_EQ(CountsOf(part), (std::vector<double>{4, 6}));

    // A pile-up of no counts: only the correction.
    TSpectrum again = Counts({5, 6, 7});
    const TSpectrum zero = Counts({0, 0, 0, 0, 0});
    o.TakeOutEffects(again, &zero, {});
    EXPECT_EQ(CountsOf(again), (std::vector<double>{10, 12, 14}));

    // The effects of the model the record holds, not of another: pile-up off.
    TSpectrumOrigin off;
    off.Calculated(Model(100, false, 0.25, false), false, false);
    TSpectrum plain = Counts({1, 2});
    off.TakeOutEffects(plain, &pileup, {});
    EXPECT_EQ(CountsOf(plain), (std::vector<double>{4, 8}));
}

// The record as a document keeps it: the values in which each model differs
// from the document's, and the keys of the document's model it lacks, so
// that it comes back as it was.
TEST(SpectrumOrigin, TheKeysASpectrumsModelLacksComeBackLacking)
{
    const TValues base = Model(100, false, 0.5, true);
    // Calculated with the live-time correction off: no times listed.
    TValues without = {Value("Target layer 1 thickness", 100),
                       Value("Calculation dual scattering", 0, TValueKind::DualScattering),
                       Value("Setup live-time correction", 0, TValueKind::DetectorEffect),
                       Value("Setup pile-up", 0, TValueKind::DetectorEffect)};
    // And with a value the document's model does not list (a second layer).
    TValues more = Model(100, false, 0.5, true);
    more.push_back(Value("Target layer 2 thickness", 50));
    TSpectrumOrigin o;
    o.Calculated(without, false, false);
    o.Calculated(more, true, false);
    const TStoredSpectrumOrigin stored = o.Stored(base);
    ASSERT_EQ(stored.Models.size(), 2U);
    EXPECT_EQ(stored.Models[0].Absent, (std::vector<std::string>{"Setup real time", "Setup live time"}));
    EXPECT_EQ(stored.Models[1].Absent, std::vector<std::string>{});
    ASSERT_EQ(stored.Models[1].Changed.size(), 1U);
    EXPECT_EQ(stored.Models[1].Changed[0].Key, "Target layer 2 thickness");
    const TSpectrumOrigin back = TSpectrumOrigin::FromStored(stored, base);
    EXPECT_EQ(back.Models, o.Models);
    EXPECT_EQ(back.Calculations, 2);

    // A model of the document's own is recorded by no value at all.
    TSpectrumOrigin own;
    own.Calculated(base, false, false);
    const TStoredSpectrumOrigin none = own.Stored(base);
    ASSERT_EQ(none.Models.size(), 1U);
    EXPECT_TRUE(none.Models[0].Changed.empty());
    EXPECT_TRUE(none.Models[0].Absent.empty());
    EXPECT_EQ(TSpectrumOrigin::FromStored(none, base).Models, own.Models);
}
