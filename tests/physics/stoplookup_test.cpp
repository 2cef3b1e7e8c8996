// Interval finding of the stopping tables: every energy is interpolated in
// its own interval whatever the grid, the order of the look-ups, or a table
// changed by hand after it was read.

#include "physicsfixture.h"

#include "physics/stopgen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using StopLookupTest = PhysicsDataTest;

namespace {

std::string Table(const std::vector<double>& E, double (*S)(double))
{
    std::string text;
    char line[96];
    for (double e : E) {
        std::snprintf(line, sizeof line, "%.17g %.17g 0\n", e, S(e));
        text += line;
    }
    return text;
}

// The line through the ends of the interval holding E, found by a plain scan
// (the last interval at the upper end; 0 below the table, its last value above).
double LookupReference(const TStopData& t, double E)
{
    const std::vector<double>& X = t.StoppingXY_E;
    const std::vector<double>& Y = t.StoppingXY_S;
    const int n = t.NumXY;
    if (E < X[0])
        return 0;
    if (E > X[n - 1])
        return Y[n - 1]; // held above the table
    int k = 0;
    while (k < n - 2 && X[k + 1] <= E)
        ++k;
    return Y[k] + (Y[k + 1] - Y[k]) * (E - X[k]) / (X[k + 1] - X[k]);
}

// Energies that probe every interval: the table energies, the doubles right
// below and above them, midpoints, and both ends (and beyond).
std::vector<double> LookupProbes(const TStopData& t)
{
    std::vector<double> p;
    const int n = t.NumXY;
    for (int i = 0; i < n; ++i) {
        const double x = t.StoppingXY_E[i];
        p.push_back(x);
        p.push_back(std::nextafter(x, 0.0));
        p.push_back(std::nextafter(x, 1e300));
        if (i + 1 < n)
            p.push_back(0.5 * (x + t.StoppingXY_E[i + 1]));
    }
    p.push_back(0.5 * t.StoppingXY_E[0]);
    p.push_back(2 * t.StoppingXY_E[n - 1]);
    return p;
}

void ExpectAllIntervals(const TStopData& t, const char* what)
{
    const std::vector<double> p = LookupProbes(t);
    // Ascending, then alternating between far-apart energies (as the beam and
    // an outgoing particle do when they share one table).
    for (double e : p)
        ASSERT_EQ(t.InterpolateXY(e), LookupReference(t, e)) << what << " at E = " << e;
    for (std::size_t i = 0, j = p.size() - 1; i < j; ++i, --j) {
        ASSERT_EQ(t.InterpolateXY(p[i]), LookupReference(t, p[i])) << what << " at E = " << p[i];
        ASSERT_EQ(t.InterpolateXY(p[j]), LookupReference(t, p[j])) << what << " at E = " << p[j];
    }
}

double Curved(double e) { return 0.3 * std::sqrt(e) / (1 + 1e-3 * e); }
double Straight(double e) { return 0.01 + 0.001 * e; }

} // namespace

TEST_F(StopLookupTest, EveryEnergyUsesItsOwnInterval)
{
    struct Case {
        const char* what;
        std::vector<double> E;
        double (*S)(double);
    };
    std::vector<double> linear, uneven;
    for (int i = 1; i <= 1000; ++i)
        linear.push_back(i);
    // Dense steps next to wide ones, below 1 keV and beyond 1e5 keV.
    for (double e : {1e-3, 2e-3, 0.5, 0.50001, 0.50002, 3.0, 1e3, 1e3 + 1e-6, 7e4, 2e5, 2.5e5})
        uneven.push_back(e);
    const Case cases[] = {
        {"generated grid", StoppingTableEnergies(2), Curved},
        {"linear grid", linear, Straight},
        {"uneven grid", uneven, Curved},
        {"two points", {10.0, 1000.0}, Straight},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(stopDir + Zb::ZBStoppingFileName(2, 4.0026, 14), Table(c.E, c.S));
        TStopData t;
        t.Z1 = 2;
        t.M1 = 4.0026;
        t.Z2 = 14;
        ASSERT_TRUE(t.ReadData(1, 0)) << c.what;
        ASSERT_EQ(t.NumXY, static_cast<int>(c.E.size())) << c.what;
        ExpectAllIntervals(t, c.what);
    }
    // Where the stopping is a straight line, so is the interpolation.
    testsupport::writeFile(stopDir + Zb::ZBStoppingFileName(2, 4.0026, 14), Table(linear, Straight));
    TStopData t;
    t.Z1 = 2;
    t.M1 = 4.0026;
    t.Z2 = 14;
    ASSERT_TRUE(t.ReadData(1, 0));
    for (double e : {1.0, 1.5, 99.99, 512.0, 777.25, 1000.0})
        EXPECT_NEAR(t.InterpolateXY(e), Straight(e), 1e-15) << e;
}

TEST_F(StopLookupTest, TableChangedAfterReadingStaysRight)
{
    testsupport::writeFile(stopDir + Zb::ZBStoppingFileName(2, 4.0026, 14), Table(StoppingTableEnergies(2), Curved));
    TStopData t;
    t.Z1 = 2;
    t.M1 = 4.0026;
    t.Z2 = 14;
    ASSERT_TRUE(t.ReadData(1, 0));
    // Energies squeezed and shifted, and the table shortened.
    for (double& e : t.StoppingXY_E)
        e = 0.37 * e + 5;
    t.NumXY = 600;
    ExpectAllIntervals(t, "changed table");
    // Prepared anew for the changed table, the look-ups give the same.
    t.PrepareLookup();
    ExpectAllIntervals(t, "prepared anew");
    // A table that is not ascending any more is searched as before.
    std::swap(t.StoppingXY_E[10], t.StoppingXY_E[11]);
    t.PrepareLookup();
    EXPECT_EQ(t.InterpolateXY(t.StoppingXY_E[300]), t.StoppingXY_S[300]);
}
