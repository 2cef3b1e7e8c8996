// Combining the points of a scan into curves over angle or energy and into
// matrices over angle and energy.

#include "holvantafixture.h"

#include "companions/holvanta/resolutiondata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace holvantatest;
using Holvanta::CombineByAngle;
using Holvanta::CombineByEnergy;
using Holvanta::CombineByEnergyAndAngle;

// The resolution of a point: r(E, a) at the surface, growing linearly with
// depth, y = r·(1 + x/100); at depth 50 it is exactly 1.5·r.
double R(double E, double a) { return 3 + E / 1000 + a / 10; }

// A point of a scan as a calculation leaves it: a depth profile with its
// energy and angle; a failed point has no columns.
TSimData& AddPoint(TSimDataArray& points, double E, double a, bool failed = false)
{
    TSimData& p = *points.SimData[size_t(points.AddSimData())];
    p.Energy = E;
    p.Angle = a;
    if (!failed) {
        AddCurve(p, FinalA, [=](double x) { return R(E, a) * (1 + x / 100); });
        AddCurve(p, FinalB, [=](double x) { return 2 * R(E, a) * (1 + x / 100); });
    }
    return p;
}

TEST(Combine, CurvesOverAngleOrEnergyAtTheDepth)
{
    const struct {
        const char* name;
        bool byAngle;
    } cases[] = {{"angle", true}, {"energy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Scan values 0, 45, 90 (angle) or 500, 1000, 1500 (energy); the
        // last point failed.
        const std::vector<double> values =
            c.byAngle ? std::vector<double>{0, 45, 90} : std::vector<double>{500, 1000, 1500};
        TSimDataArray points;
        auto energy = [&](size_t i) { return c.byAngle ? 2000 : values[i]; };
        auto angle = [&](size_t i) { return c.byAngle ? values[i] : 10; };
        for (size_t i = 0; i < values.size(); ++i)
            AddPoint(points, energy(i), angle(i), i == 2);
        points.SimData.emplace_back(); // an empty slot is skipped

        TSimData result;
        const int old = result.CreateColumn(); // a title no point has
        result.SetTitle(old, "Old : column");
        c.byAngle ? CombineByAngle(points, result, 50) : CombineByEnergy(points, result, 50);

        ASSERT_EQ(result.NumberOfColums(), 2);
        EXPECT_EQ(result.GetTitle(0), FinalA);
        EXPECT_EQ(result.GetTitle(1), FinalB);
        EXPECT_EQ(result.Get_Category(0), cat_DepthResolution);
        EXPECT_EQ(result.Energy, c.byAngle ? 2000 : -1);
        EXPECT_EQ(result.Angle, c.byAngle ? -1 : 10); // the angle of the energy scan
        EXPECT_EQ(result.Depth, 50);
        for (int k = 0; k < 2; ++k) {
            const TDataColumn& col = *result.Column[size_t(k)];
            ASSERT_EQ(col.NumPoints, 2);
            EXPECT_FALSE(col.HasBreak());
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(col.x[size_t(i)], values[size_t(i)]);
                const double expected = (k + 1) * 1.5 * R(energy(size_t(i)), angle(size_t(i)));
                EXPECT_NEAR(col.y[size_t(i)], expected, 1e-12 * expected);
            }
        }
    }
}

TEST(Combine, ACurveWithoutValueAtTheDepthIsDropped)
{
    TSimDataArray points;
    for (double a : {0.0, 30.0}) {
        TSimData& p = AddPoint(points, 2000, a);
        // A curve that ends at depth 40.
        const int k = p.CreateColumn();
        p.SetTitle(k, SurfaceA);
        p.Column[size_t(k)]->AddXYArray(std::vector<double>{0, 40}, std::vector<double>{1, 2});
    }
    TSimData result;
    CombineByAngle(points, result, 50);
    EXPECT_EQ(result.Index(SurfaceA), -1);
    EXPECT_EQ(result.NumberOfColums(), 2);
    CombineByAngle(points, result, 20);
    EXPECT_EQ(result.NumberOfColums(), 3);
    EXPECT_NEAR(result.Column[size_t(result.Index(SurfaceA))]->y[1], 1.5, 1e-12);
}

TEST(Combine, MatricesOverAngleAndEnergyKeepTheScanOrder)
{
    // Energies 1000 then 500 (outer), angles 60, 0, 30 (inner); the second
    // round gives its 30° as 30.0000001, and the point (500 keV, 0°) failed.
    TSimDataArray points;
    for (double E : {1000.0, 500.0})
        for (double a : {60.0, 0.0, 30.0})
            AddPoint(points, E, E == 500 && a == 30 ? 30.0000001 : a, E == 500 && a == 0);
    TSimMatrixData result;
    CombineByEnergyAndAngle(points, result, 50);

    EXPECT_EQ(result.Energy, -1);
    EXPECT_EQ(result.Angle, -1);
    EXPECT_EQ(result.Depth, 50);
    ASSERT_EQ(result.NumberOfMatrices(), 2);
    EXPECT_EQ(result.GetTitle(0), FinalA);
    EXPECT_EQ(result.GetTitle(1), FinalB);
    for (int k = 0; k < 2; ++k) {
        const TDataMatrix& m = *result.Matrix[size_t(k)];
        EXPECT_EQ(m.x, (std::vector<double>{60, 0, 30}));
        EXPECT_EQ(m.y, (std::vector<double>{1000, 500}));
        double top = 0;
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 2; ++j) {
                if (m.x[i] == 0 && m.y[j] == 500)
                    continue;
                const double a = m.y[j] == 500 && m.x[i] == 30 ? 30.0000001 : m.x[i]; // as calculated
                const double expected = (k + 1) * 1.5 * R(m.y[j], a);
                EXPECT_NEAR(m.z[i][j], expected, 1e-12 * expected) << i << " " << j;
                top = std::max(top, expected);
            }
        // The failed point holds the largest value of the matrix.
        EXPECT_NEAR(m.z[1][1], top, 1e-12 * top);
    }
}

TEST(Combine, AFailedPointAddsNoLineToTheGrid)
{
    // The failed point carries no energy and angle at all (-1).
    TSimDataArray points;
    AddPoint(points, 1000, 0);
    AddPoint(points, -1, -1, true);
    AddPoint(points, 1000, 45);
    TSimMatrixData result;
    CombineByEnergyAndAngle(points, result, 50);
    ASSERT_EQ(result.NumberOfMatrices(), 2);
    EXPECT_EQ(result.Matrix[0]->x, (std::vector<double>{0, 45}));
    EXPECT_EQ(result.Matrix[0]->y, (std::vector<double>{1000}));

    // No point with data: no matrix.
    TSimDataArray none;
    AddPoint(none, 1000, 0, true);
    CombineByEnergyAndAngle(none, result, 50);
    EXPECT_EQ(result.NumberOfMatrices(), 0);
}

} // namespace
