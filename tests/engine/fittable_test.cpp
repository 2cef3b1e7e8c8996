// Fits of problems with known answers and Poisson measurements (fixed seeds)
// from seeded starts, at the fit dialog's defaults (accuracy 0.01, 50
// iterations) and at ten times that accuracy: a fit that says "converged"
// is at the lowest chi-square of its problem, within max(1, reduced
// chi-square); a second fit from there moves no value by more than its error
// and never raises the chi-square.
//
// Each group runs one start here, and the minimum is the best of fits from
// the truth and from one other start; TARVEX_FIT_TABLE_STARTS=10 runs the
// full table (ten starts per group, the minimum from the truth and five
// other starts). The fit benchmark (bench_fit, Table) carries the full table
// as well.

#include "enginefixture.h"
#include "support/fitproblems.h"

#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int FitTableStarts()
{
    const char* e = std::getenv("TARVEX_FIT_TABLE_STARTS");
    return e ? std::max(std::atoi(e), 1) : 1;
}

// Spectra calculated by the fits of the table.
int32_t GFitTableSpectra = 0;

class FitTable : public EngineTest {
protected:
    // The chi-square of a fit of problem k from x with parameter p held at
    // x[p] + d (the others fitted again, accuracy 1e-4: within 1e-3 of their
    // minimum).
    static double Profile(size_t k, const TSpectrum& measured, std::vector<double> x, size_t p, double d)
    {
        x[p] += d;
        fitproblems::SetValues(k, x);
        const fitproblems::TOutcome o = fitproblems::Fit(k, measured, 5000, 1e-4, false, int32_t(p + 1));
        GFitTableSpectra += o.Evaluations;
        EXPECT_FALSE(o.Failed) << o.Reason;
        return o.Chi2;
    }
};

} // namespace

TEST_F(FitTable, ConvergedMeansAtTheMinimum)
{
    using namespace fitproblems;
    GFitTableSpectra = 0;
    const auto Fit = [](size_t k, const TSpectrum& m, int32_t it, double acc, bool err = false) {
        const TOutcome o = fitproblems::Fit(k, m, it, acc, err);
        GFitTableSpectra += o.Evaluations;
        return o;
    };
    for (size_t k = 0; k < NumFirstTableProblems; ++k) {
        const std::string name = Problems()[k].Name;
        SCOPED_TRACE(name);
        const TSpectrum measured = Measured(k, 0);
        const int32_t n = int32_t(Values(k).size());

        // The lowest chi-square: the best of fits at 1e-6 from the truth and
        // from other starts; its errors from a fit with errors from there.
        TOutcome best;
        best.Chi2 = 1e300;
        for (int s = -1; s < std::min(FitTableStarts(), 5); ++s) {
            Model(k, 0);
            if (s >= 0)
                SetValues(k, Start(k, 100 + s));
            const TOutcome o = Fit(k, measured, 5000, 1e-6);
            ASSERT_EQ(o.End, Simfit::TFitEnd::Converged) << o.Reason;
            if (o.Chi2 < best.Chi2)
                best = o;
        }
        SetValues(k, best.x);
        best = Fit(k, measured, 5000, 1e-4, true);
        const double chi2Min = best.Chi2;
        const double reduced = Simfit::ReducedChi2(chi2Min, Simfit::NumDataPoints(measured, 0), n);
        const double bound = std::max(1.0, reduced);
        // confirmed: no step of a tenth of an error of one parameter, the
        // others fitted again, lowers it by more than 0.01
        for (size_t p = 0; p < size_t(n); ++p) {
            ASSERT_GT(best.Errors[p], 0) << p << ": " << Simfit::ErrorWhyText(Simfit::LastFitSummary().Why[p]);
            for (double side : {-0.1, 0.1})
                EXPECT_GE(Profile(k, measured, best.x, p, side * best.Errors[p]), chi2Min - 0.01) << p << " " << side;
        }

        std::vector<std::pair<std::string, double>> groups = {{"", -1}};
        if (name == "Au/Si")
            groups = {{"offset 0", 0}, {"offset +1", 1}, {"offset +5", 5}};
        int convergedAtDefaults = 0, fits = 0;
        for (const auto& [group, offset] : groups)
            for (int s = 0; s < FitTableStarts(); ++s) {
                SCOPED_TRACE(group + " start " + std::to_string(s));
                Model(k, 0);
                const std::vector<double> start = Start(k, s, offset);
                double atDefaults = 0;
                for (double maxError : {0.01, 0.001}) {
                    SCOPED_TRACE(maxError);
                    SetValues(k, start);
                    const TOutcome o = Fit(k, measured, maxError == 0.01 ? 50 : 5000, maxError);
                    ASSERT_TRUE(o.End == Simfit::TFitEnd::Converged || o.End == Simfit::TFitEnd::IterationLimit)
                        << o.Reason;
                    if (maxError == 0.01) {
                        ++fits;
                        convergedAtDefaults += o.End == Simfit::TFitEnd::Converged ? 1 : 0;
                        atDefaults = o.Chi2;
                    } else {
                        // a tighter accuracy never ends worse
                        EXPECT_LE(o.Chi2, atDefaults + Simfit::ConvergenceTolerance(maxError, reduced));
                    }
                    if (o.End != Simfit::TFitEnd::Converged)
                        continue;
                    EXPECT_LE(o.Chi2 - chi2Min, bound);
                    // a second fit from there ends no higher (but for the
                    // rounding of a chi-square calculated once more, some
                    // 1e-15 of it) and within the errors, which a tolerance
                    // in reduced chi-squares widens by the square root of
                    // the reduced chi-square where that is above 1
                    const TOutcome again = Fit(k, measured, maxError == 0.01 ? 50 : 5000, maxError);
                    EXPECT_LE(again.Chi2, o.Chi2 * (1 + 1e-13));
                    for (size_t p = 0; p < size_t(n); ++p)
                        EXPECT_LE(std::fabs(again.x[p] - o.x[p]), best.Errors[p] * std::sqrt(bound)) << p;
                }
            }
        std::printf("%s: minimum %.4f (reduced %.3f); %d of %d fits converged at the defaults\n", name.c_str(), chi2Min,
                    reduced, convergedAtDefaults, fits);
    }
    std::printf("spectra calculated: %d\n", GFitTableSpectra);
}

// The errors at the minimum of Au on Si agree with the chi-square profile:
// with one parameter held one error away (either side) and the others
// fitted again, the chi-square rises by 1 (within 10 % of the error: a rise
// of 0.83 to 1.23).
TEST_F(FitTable, ErrorsAgreeWithTheProfile)
{
    using namespace fitproblems;
    const size_t k = 0;
    const TSpectrum measured = Measured(k, 0);
    const TOutcome m = Fit(k, measured, 5000, 1e-4, true);
    ASSERT_EQ(m.End, Simfit::TFitEnd::Converged) << m.Reason;
    for (size_t p = 0; p < m.x.size(); ++p) {
        SCOPED_TRACE(p);
        ASSERT_GT(m.Errors[p], 0) << Simfit::ErrorWhyText(Simfit::LastFitSummary().Why[p]);
        const double rise =
            0.5 * (Profile(k, measured, m.x, p, m.Errors[p]) + Profile(k, measured, m.x, p, -m.Errors[p])) - m.Chi2;
        const double profileError = m.Errors[p] / std::sqrt(rise);
        EXPECT_NEAR(profileError / m.Errors[p], 1, 0.1) << m.x[p] << " +- " << m.Errors[p];
    }
}

// The same values give the same spectrum to the last bit, whatever was
// calculated before: a fit compares chi-squares of points met at different
// times, and a second fit from a converged point starts where the first ended.
TEST_F(FitTable, SameValuesGiveTheSameSpectrumWhateverCameBefore)
{
    using namespace fitproblems;
    const auto spectrum = [] {
        Simulate->SimulationAborted = false;
        Simulate->DataOverflow = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->StartCalculateSpectrum();
        std::vector<double> v(Spectrum->Data.begin(), Spectrum->Data.begin() + Spectrum->HighChannel + 1);
        Simulate->DoneSpectrum();
        return v;
    };
    for (size_t k = 0; k < Problems().size(); ++k) {
        SCOPED_TRACE(Problems()[k].Name);
        Model(k, 0);
        const std::vector<double> x = Values(k);
        SetValues(k, x);
        const std::vector<double> first = spectrum();
        for (int s = 0; s < 6; ++s) {
            SetValues(k, Start(k, s));
            spectrum();
            SetValues(k, x);
            ASSERT_EQ(Values(k), x) << s;
            ASSERT_EQ(spectrum(), first) << s;
        }
    }
}
