// The record of a simulated spectrum's model is of the model as a document
// holds it: what no document holds (a separate target of outgoing
// particles, the shift of outgoing particles) is written in the record
// whatever the program holds at the save, and read back from the record
// alone whatever the program holds at the open.

#include "enginefixture.h"

#include "engine/calccontext.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/spectrumorigin.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TValues = std::vector<Modelcheck::TModelValue>;

TValues Program() { return Modelcheck::ModelValues(TCalcContext::Program()); }

// The values as text, "key = value" a line, in their order or sorted.
std::string Text(const TValues& Values, bool Sorted = false)
{
    std::vector<std::string> lines;
    for (const Modelcheck::TModelValue& v : Values)
        lines.push_back(v.Key + " = " + Modelcheck::ValueText(v.Value) + "\n");
    if (Sorted)
        std::sort(lines.begin(), lines.end());
    std::string r;
    for (const std::string& l : lines)
        r += l;
    return r;
}
std::string Sorted(const TValues& Values) { return Text(Values, true); }

bool Lists(const TValues& Values, const std::string& Key)
{
    return std::any_of(Values.begin(), Values.end(), [&](const Modelcheck::TModelValue& v) { return v.Key == Key; });
}

class RecordModel : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        AddLayer(*Target, {{79, 1.0}}, 200);
    }
    void TearDown() override
    {
        DestroyTargetOut();
        EngineTest::TearDown();
    }
    // A separate target of one silicon layer D thick.
    static void SeparateTarget(double D)
    {
        CreateTargetOut();
        AddLayer(*TargetOut, {{14, 1.0}}, D);
    }
    // The spectrum's model saved while the program holds Saved, read back
    // while it holds Opened.
    static TValues Reopened(const TValues& Calculated, const TValues& Saved, const TValues& Opened)
    {
        TSpectrumOrigin o;
        o.Calculated(Calculated, false, false);
        const TSpectrumOrigin back = TSpectrumOrigin::FromStored(o.Stored(Saved), Opened);
        EXPECT_EQ(back.Models.size(), 1u);
        return back.Models.empty() ? TValues() : back.Models.front();
    }
};

} // namespace

TEST_F(RecordModel, WhatNoDocumentHoldsTravelsInTheRecordAndNothingElseDoes)
{
    const TValues plain = Program();
    ASSERT_FALSE(Lists(plain, "Target of outgoing particles layer 1 thickness"));
    SeparateTarget(50);
    const TValues separate50 = Program();
    ASSERT_TRUE(Lists(separate50, "Target of outgoing particles layer 1 thickness"));
    DestroyTargetOut();
    SeparateTarget(60);
    const TValues separate60 = Program();
    DestroyTargetOut();
    Target->TargetOutShift = 200;
    const TValues shifted = Program();
    Target->TargetOutShift = 0;

    // The document's model: no separate target, no shift.
    EXPECT_EQ(Text(TSpectrumOrigin::DocumentModel(separate50)), Text(plain));
    EXPECT_EQ(Text(TSpectrumOrigin::DocumentModel(shifted)), Text(plain));
    EXPECT_EQ(Text(TSpectrumOrigin::DocumentModel(plain)), Text(plain));

    // Saved while the program holds what the spectrum was calculated with,
    // opened in a program of the document's model (or of another separate
    // target): the spectrum's own model comes back.
    EXPECT_EQ(Sorted(Reopened(separate50, separate50, plain)), Sorted(separate50));
    EXPECT_EQ(Sorted(Reopened(shifted, shifted, plain)), Sorted(shifted));
    // Opened where the program holds a separate target: the values in the
    // program's order, so that the same model is the same list.
    EXPECT_EQ(Text(Reopened(separate50, separate50, separate60)), Text(separate50));
    EXPECT_EQ(Text(Reopened(separate50, separate50, separate50)), Text(separate50));
    EXPECT_EQ(Text(Reopened(separate50, plain, separate50)), Text(separate50));
    EXPECT_EQ(Reopened(separate50, plain, separate50), separate50);
    // Calculated without: opened where the program holds them, still without.
    EXPECT_EQ(Text(Reopened(plain, plain, separate50)), Text(plain));
    EXPECT_EQ(Text(Reopened(plain, separate50, separate60)), Text(plain));
    EXPECT_EQ(Text(Reopened(plain, shifted, shifted)), Text(plain));

    // A record that lists none of them (a save of an earlier version, which
    // listed only what differed from the program's model) is of a model
    // without a separate target and with no shift.
    TStoredSpectrumOrigin earlier;
    earlier.Calculations = 1;
    earlier.Models.push_back({});
    EXPECT_EQ(Text(TSpectrumOrigin::FromStored(earlier, separate50).Models.front()), Text(plain));
    EXPECT_EQ(Text(TSpectrumOrigin::FromStored(earlier, shifted).Models.front()), Text(plain));
}
