/*
 * Checks the split-normal distribution TaGauss, whose halves below and above the mode E0 have
 * widths slow and sup, against worked values and against an independent Simpson quadrature of its
 * density. It then checks the signed straggling error term and the ion state that sums straggling,
 * porosity and two multiple-scattering parts. NumericMoments integrates Fastexp_libmm::aGauss
 * directly, so the closed-form Mean, Variance and Moment3 are checked against a reference that
 * does not use them. SetMoments is tested as the inverse of those moments, and the ion-state sums
 * and fits are checked against the parts' own methods. The tests share no state.
 */
#include "physics/ionstate.h"

#include "foundation/fastexp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Mean, variance and third central moment of the split-normal density by
// composite Simpson quadrature of each half (out to 14 widths).
struct Moments {
    // mean is absolute, while var and m3 are central moments.
    double mean, var, m3;
};

// Accumulates raw[k], the integral of density × (x − E0)^k for k = 0..3, and converts these to
// moments. Dividing by raw[0] removes any error in the density's normalisation.
Moments NumericMoments(const TaGauss& g)
{
    double raw[4] = {0, 0, 0, 0};
    auto half = [&](double a, double b) {
        // A half of zero width, as when slow or sup is 0, is skipped.
        if (!(b > a))
            return;
        // 20000 intervals is an even number, as Simpson's rule needs, with weights 1, 4, 2, ...,
        // 4, 1 times h/3.
        const int n = 20000;
        const double h = (b - a) / n;
        for (int i = 0; i <= n; ++i) {
            const double x = a + i * h;
            const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            const double d = Fastexp_libmm::aGauss(x, g.E0, g.slow, g.sup) * w * h / 3;
            double p = 1;
            for (double& r : raw) {
                r += d * p;
                p *= x - g.E0; // moments about the mode, to avoid cancellation
            }
        }
    };
    half(g.E0 - 14 * g.slow, g.E0);
    half(g.E0, g.E0 + 14 * g.sup);
    // m is the mean's offset from E0. t is E[y^3] − 3 m E[y^2] + 2 m^3 rewritten with E[y^2] = v +
    // m^2.
    const double m = raw[1] / raw[0];
    const double v = raw[2] / raw[0] - m * m;
    const double t = raw[3] / raw[0] - m * m * m - 3 * m * v;
    return {g.E0 + m, v, t};
}

} // namespace

TEST(SplitNormal, ClosedFormMomentsMatchQuadratureOfTheDensity)
{
    // A symmetric case with a third moment of 0 is included, along with cases skewed either way.
    const TaGauss cases[] = {{0, 1, 1}, {0, 1, 2}, {10, 3, 0.5}, {-5, 0.2, 4}, {100, 2.5, 2.6}};
    for (const TaGauss& g : cases) {
        const Moments q = NumericMoments(g);
        SCOPED_TRACE(testing::Message() << g.E0 << " " << g.slow << " " << g.sup);
        // Tolerances are relative. Floors of 1 for the mean and 1e-3 for the third moment make
        // values near zero compare absolutely.
        EXPECT_NEAR(g.Mean(), q.mean, 1e-8 * std::max(1.0, std::fabs(q.mean)));
        EXPECT_NEAR(g.Variance(), q.var, 1e-8 * q.var);
        // The exact third moment (accuracy 0); 0 for the symmetric case.
        EXPECT_NEAR(g.Moment3(0), q.m3, 1e-8 * std::max(1e-3, std::fabs(q.m3)));
    }
}

TEST(SplitNormal, WorkedExamples)
{
    const TaGauss g(0, 1, 2);
    // Widths 1 and 2 give an FWHM of 3 × 1.177410022515 and an asymmetry of (2 − 1)/(2 + 1) = 1/3.
    // Moment3 differs for arguments 0 and 1 and gives 0 for 2.
    EXPECT_NEAR(g.Moment3(0), 1.8137827357505, 1e-12);
    EXPECT_NEAR(g.Moment3(1), 1.8857045949346, 1e-12);
    EXPECT_EQ(g.Moment3(2), 0.0);
    EXPECT_NEAR(g.FWHM(), 3 * 1.177410022515, 1e-15);
    EXPECT_NEAR(g.Asymmetry(), 1.0 / 3.0, 1e-15);

    TaGauss a(100, 1, 1);
    // Means and variances add: 100 + 0, and 1 + 4 = 5, giving both widths sqrt(5).
    a.Add(TaGauss(0, 2, 2));
    EXPECT_NEAR(a.E0, 100, 1e-12);
    EXPECT_NEAR(a.slow, 2.23606797749979, 1e-12);
    EXPECT_NEAR(a.sup, 2.23606797749979, 1e-12);

    // A half-Gaussian lies on the one-sided limit, inside the blended band.
    TaGauss h(100, 0, 1);
    // Adding zero width still refits the shape, moving E0 up and slow off 0.
    h.AddGauss(0);
    EXPECT_NEAR(h.E0, 100.015829, 2e-6);
    EXPECT_NEAR(h.slow, 0.013241, 2e-6);
    EXPECT_NEAR(h.sup, 0.993403, 2e-6);
}

TEST(SplitNormal, ResetAndDegenerateValues)
{
    TaGauss g(5, 1, 2);
    g.Reset();
    EXPECT_EQ(g.Mean(), 0);
    EXPECT_EQ(g.Variance(), 0);
    EXPECT_EQ(g.FWHM(), 0);
    EXPECT_EQ(g.Asymmetry(), 0);

    // Zero variance gives a point at the mean. Zero skew with variance 4 then gives equal widths
    // of sqrt(4) = 2.
    g.SetMoments(7, 0, 0);
    EXPECT_EQ(g.E0, 7);
    EXPECT_EQ(g.slow, 0);
    EXPECT_EQ(g.sup, 0);

    g.SetMoments(7, 4, 0);
    EXPECT_NEAR(g.slow, 2, 1e-14);
    EXPECT_NEAR(g.sup, 2, 1e-14);
    EXPECT_NEAR(g.E0, 7, 1e-14);

    // More skew than a half-Gaussian can carry: one-sided, with the variance kept.
    g.SetMoments(0, 1, -5);
    EXPECT_EQ(g.sup, 0);
    EXPECT_NEAR(g.Variance(), 1, 1e-12);
}

TEST(SplitNormal, SetMomentsReproducesDistributionsOutsideTheBlendBand)
{
    const TaGauss cases[] = {{0, 1, 1}, {50, 1, 1.5}, {-3, 2, 1}, {1000, 10, 13}, {0, 0.5, 0.3}};
    for (const TaGauss& g : cases) {
        // Each case's mean, variance and third moment with argument 1 go back into SetMoments,
        // which must recover E0 and the widths to 1e-12.
        const double V = g.Variance(), M3 = g.Moment3(1);
        const double Y = 0.5707963267948967 * M3 * M3;
        ASSERT_TRUE(V * V * V > 1.4 * Y) << "case must lie outside the blend band";
        TaGauss f;
        f.SetMoments(g.Mean(), V, M3);
        EXPECT_NEAR(f.E0, g.E0, 1e-12 * std::max(1.0, std::fabs(g.E0)));
        EXPECT_NEAR(f.slow, g.slow, 1e-12 * g.slow);
        EXPECT_NEAR(f.sup, g.sup, 1e-12 * g.sup);
    }
}

TEST(SplitNormal, SetMeanMovesOnlyTheMode)
{
    TaGauss g(10, 1, 3);
    // Only E0 moves, so the mean lands at 50 and the widths 1 and 3 stay.
    g.Set_Mean(50);
    EXPECT_NEAR(g.Mean(), 50, 1e-12);
    EXPECT_EQ(g.slow, 1);
    EXPECT_EQ(g.sup, 3);
}

TEST(SplitNormal, SwapExchangesContents)
{
    TaGauss a(1, 2, 3), b(4, 5, 6);
    TaGauss* pa = &a;
    // The values are exchanged while a and b stay at their addresses.
    Uionstate::Swap(a, b);
    EXPECT_EQ(pa, &a);
    EXPECT_EQ(a.E0, 4);
    EXPECT_EQ(a.sup, 6);
    EXPECT_EQ(b.E0, 1);
    EXPECT_EQ(b.slow, 2);
}

TEST(Straggling, ErrorTermGivesSignedChangeOfTheWidth)
{
    TStraggling s;
    s.slow = s.sup = 3; // variance 9
    s.StraggErr4 = -16;
    // Widths of 3 give a variance of 9. An error term of ±16 gives ±(sqrt(13) − 3) ≈ ±0.606, the
    // sign following StraggErr4, and TPorosityStraggling does the same.
    EXPECT_NEAR(s.StraggErr(), -(std::sqrt(13.0) - 3), 1e-14);
    s.StraggErr4 = 16;
    EXPECT_NEAR(s.StraggErr(), std::sqrt(13.0) - 3, 1e-14);
    TPorosityStraggling p;
    p.slow = p.sup = 3;
    p.StraggErr4 = -16;
    EXPECT_NEAR(p.StraggErr(), -(std::sqrt(13.0) - 3), 1e-14);
}

TEST(IonState, SumsOfTheFourPartsAndADeepCopy)
{
    TIonState ion;
    ion.Z = 2;
    ion.M = 4.0026;
    ion.EInitial = 2000;
    ion.Straggling = TStraggling();
    ion.Straggling.E0 = 1900;
    ion.Straggling.slow = 3;
    ion.Straggling.sup = 4;
    ion.PorosityStraggling.slow = 1;
    ion.PorosityStraggling.sup = 1;
    ion.MSStraggling.EPara = TaGauss(0, 0.5, 2);
    ion.MSStraggling.EPerp = TaGauss(0, 1, 0.2);

    const double mean = ion.Straggling.Mean() + ion.PorosityStraggling.Mean() + ion.MSStraggling.EPara.Mean() +
                        ion.MSStraggling.EPerp.Mean();
    EXPECT_NEAR(ion.EMean(), mean, 1e-12);
    // The first three terms are written out by hand for the straggling (3, 4) and porosity (1, 1)
    // parts. The multiple-scattering parts use their own Variance().
    EXPECT_NEAR(ion.EVariance(),
                3 * 4 + 0.3633802276325 + 1 + ion.MSStraggling.EPara.Variance() + ion.MSStraggling.EPerp.Variance(),
                1e-12);
    // ELoss counts only the straggling part's mean, measured from EInitial.
    EXPECT_NEAR(ion.ELoss(), 2000 - ion.Straggling.Mean(), 1e-12);

    double e0, sl, su;
    // EParameters, slow() and sup() all equal a SetMoments fit to the summed moments. The FWHM is
    // then the fitted widths times the same factor.
    ion.EParameters(e0, sl, su);
    TaGauss fit;
    fit.SetMoments(ion.EMean(), ion.EVariance(), ion.EMoment3(1));
    EXPECT_EQ(e0, fit.E0);
    EXPECT_EQ(ion.slow(), fit.slow);
    EXPECT_EQ(ion.sup(), fit.sup);
    EXPECT_NEAR(ion.FWHM(), (fit.slow + fit.sup) * 1.177410022515, 1e-12);

    // The combined multiple-scattering spread leaves its parts alone.
    const TaGauss comb = ion.MSStraggling.Combined();
    EXPECT_NEAR(comb.Variance(), ion.MSStraggling.Variance(), 1e-12);
    EXPECT_EQ(ion.MSStraggling.EPara.sup, 2);

    TIonState copy;
    // Changes made to ion after SetEqual must not show in copy, in any of its parts.
    copy.SetEqual(ion);
    ion.Straggling.E0 = 0;
    ion.MSStraggling.EPara.sup = 9;
    ion.PorosityStraggling.slow = 7;
    EXPECT_EQ(copy.Straggling.E0, 1900);
    EXPECT_EQ(copy.MSStraggling.EPara.sup, 2);
    EXPECT_EQ(copy.PorosityStraggling.slow, 1);
    EXPECT_EQ(copy.Z, 2);

    copy.Reset();
    EXPECT_EQ(copy.EMean(), 0);
    EXPECT_EQ(copy.EVariance(), 0);
    EXPECT_EQ(copy.Z, 0);
}

TEST(IonState, MeanCosOfTheMultipleScatteringSpread)
{
    TMSStraggling ms;
    // With no spread set, the mean of 1/cos is simply 1/cos(0.5).
    EXPECT_NEAR(ms.MeanCosAngle1(0.5), 1 / std::cos(0.5), 1e-14); // no spread
    ms.AngleMS = 0.1;
    // A spread of angles lengthens the mean path: <1/cos> > 1/cos(mean).
    EXPECT_GT(ms.MeanCosAngle1(0.5), 1 / std::cos(0.5));
}
