/*
 * Tests how TStatus writes to its three text panels, formats the progress texts, calls EventPump,
 * and counts nested busy scopes. Panels gives each test its own three panels to read back.
 */
#include "engine/status.h"

#include <gtest/gtest.h>

namespace {

struct Panels {
    TStatusTextPanel main, minor, aux;
    void attach(TStatus& s)
    {
        s.StatusPanel = &main;
        s.StatusMinorPanel = &minor;
        s.AuxiliaryPanel = &aux;
    }
};

TEST(Status, EmptyShowResetsAllThreePanels)
{
    TStatus s;
    Panels p;
    p.attach(s);
    s.Show("Calculating");
    s.ShowMinor("minor");
    s.ShowAuxiliary("aux");
    EXPECT_EQ(p.main.Text(), "Calculating");
    // An empty main text shows "Ready" and clears the minor and auxiliary panels, and an empty
    // minor text also clears the auxiliary panel.
    s.Show("");
    EXPECT_EQ(p.main.Text(), "Ready");
    EXPECT_EQ(p.minor.Text(), "");
    EXPECT_EQ(p.aux.Text(), "");
    s.ShowAuxiliary("aux");
    s.ShowMinor("");
    EXPECT_EQ(p.aux.Text(), "");
}

TEST(Status, AbsentPanelsAreSkipped)
{
    TStatus s;
    EXPECT_TRUE(s.ShowProgress);
    EXPECT_FALSE(s.AbortCalculation);
    // With no panel attached, each call must return without touching a panel.
    s.Show("");
    s.ShowInfo1(1000, 10);
    s.ShowInfo2(1, 2);
    s.ShowInfo3(5);
}

TEST(Status, ProgressTextsPumpMessages)
{
    TStatus s;
    Panels p;
    p.attach(s);
    int pumped = 0;
    s.EventPump = [&] { ++pumped; };
    s.ShowInfo1(1999.6, 12.2);
    // The energy is rounded to 2000 and the depth to 12. The cases below show the switch to
    // exponent form for large energies and very small depths.
    EXPECT_EQ(p.minor.Text(), std::string("Incident ion: 2000 keV   12×10¹⁵ at/cm²"));
    struct Case {
        double E, x;
        const char* text;
    } cases[] = {{0, 0, "Incident ion: 0 keV   0×10¹⁵ at/cm²"},
                 {2.4e6, 0.26, "Incident ion: 2E+06 keV   0.3×10¹⁵ at/cm²"},
                 {12, 0.05, "Incident ion: 12 keV   0.05×10¹⁵ at/cm²"},
                 {12, 0.0042, "Incident ion: 12 keV   0.004×10¹⁵ at/cm²"},
                 {12, 0.0002, "Incident ion: 12 keV   2E-04×10¹⁵ at/cm²"}};
    for (const auto& c : cases) {
        s.ShowInfo1(c.E, c.x);
        EXPECT_EQ(p.minor.Text(), c.text);
    }
    // Each ShowInfo call pumps once. The first call and the five loop calls give 6; taking off 5
    // leaves 1, so the next two calls bring it to 3.
    pumped -= 5;
    s.ShowInfo2(30, 45);
    EXPECT_EQ(p.aux.Text(), std::string("Dual scattering: Altitude 30°    Azimuth 45°"));
    s.ShowInfo3(812);
    EXPECT_EQ(p.minor.Text(), "Channel 812");
    EXPECT_EQ(pumped, 3);
}

TEST(Status, BusyScopesNest)
{
    TStatus s;
    EXPECT_FALSE(s.Busy());
    EXPECT_NO_THROW(s.CheckNotBusy());
    {
        // Busy stays true until the outermost scope ends, and CheckNotBusy throws EEngineBusy the
        // whole time.
        TStatus::TBusyScope outer(s);
        {
            TStatus::TBusyScope inner(s);
            EXPECT_TRUE(s.Busy());
        }
        EXPECT_TRUE(s.Busy());
        EXPECT_THROW(s.CheckNotBusy(), EEngineBusy);
    }
    EXPECT_FALSE(s.Busy());
}

} // namespace
