// A realistic four-parameter fit: 2 MeV 4He, IBM geometry (alpha 30, theta
// 140), CoPt (1:1) 390 on SiO2 550 on silicon, 2.28 keV/channel + 105.5 keV,
// 15 keV FWHM. The measurement is the calculated spectrum of NdO 1.1e12 with
// Poisson noise; the fit of NdO, both layer thicknesses and the calibration
// slope starts from 1.045e12, 370, 580 and 2.27.

#include "enginefixture.h"
#include "support/referencecases.h"

#include "engine/calccontext.h"
#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simplexfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// NdO, D(CoPt), D(SiO2) and the calibration slope; Threads spectra at once.
class TFourParameters : public TSpectrumFitProblem {
public:
    TFourParameters(const TSpectrum& m, int32_t Threads = 0) : TSpectrumFitProblem(Threads), measured(m) {}
    int32_t NumParameters() const override { return 4; }
    std::vector<double> Values() override
    {
        return {::Setup->NdO, Target->Layer(1).D, Target->Layer(2).D, ::Setup->Calibration.a()};
    }
    const TSpectrum& measured;

protected:
    void Apply(TCalcContext& C, const std::vector<double>& x) override
    {
        C.Setup->NdO = x[0];
        C.Target->Layer(1).D = x[1];
        C.Target->Layer(2).D = x[2];
        C.Setup->Calibration.Set_a(x[3]);
    }
    double Chi2OfSpectrum(const TSpectrum& S) const override { return Simfit::Chi2OfSpectra(measured, S, 0); }
    int32_t NdOParameter() const override { return 0; }
};

class FitCaseB : public EngineTest {
protected:
    void Model(int accuracy)
    {
        refcases::caseB(1.1e12);
        Calc->Accuracy = accuracy;
        // the Si and O signals, Co and Pt
        const int regions[3][2] = {{150, 475}, {600, 655}, {725, 790}};
        Regions->SetNumRegions(3);
        for (int r = 1; r <= 3; ++r) {
            Regions->Region(r).SetMinChannel(regions[r - 1][0]);
            Regions->Region(r).SetMaxChannel(regions[r - 1][1]);
        }
    }

    TSpectrum Measured()
    {
        TSpectrum s = Calculate();
        std::mt19937 rng(4242);
        for (int c = 0; c <= s.HighChannel; ++c)
            if (s.Data[size_t(c)] > 0) {
                std::poisson_distribution<long> p(s.Data[size_t(c)]);
                s.Data[size_t(c)] = double(p(rng));
            }
        return s;
    }

    static void Start()
    {
        ::Setup->NdO = 1.045e12;
        Target->Layer(1).D = 370;
        Target->Layer(2).D = 580;
        ::Setup->Calibration.Set_a(2.27);
    }
};

} // namespace

// The fit ends converged at the truth within the errors it reports, with a
// quality of fit of a Poisson measurement, at both accuracies. (A fit that
// reported convergence while the chi-square still fell stopped short of the
// SiO2 thickness at low accuracy.)
TEST_F(FitCaseB, RecoversTheTruthWithinTheReportedErrors)
{
    const double truth[4] = {1.1e12, 390, 550, 2.28};
    for (int accuracy : {0, 1}) {
        SCOPED_TRACE(accuracy);
        Model(accuracy);
        const TSpectrum measured = Measured();
        Start();
        TFourParameters problem(measured);
        const Simfit::TSimplexResult r = Simfit::RunSimplex(problem, -1, 500, 1e-4);
        ASSERT_EQ(r.End, Simfit::TFitEnd::Converged);
        const Simfit::TErrorResult e = Simfit::ParameterErrors(problem, r.x, r.Chi2, 500, 1e-4);
        const int nu = Simfit::NumDataPoints(measured, 0) - 4;
        EXPECT_GT(e.Chi2M / nu, 0.8);
        EXPECT_LT(e.Chi2M / nu, 1.2);
        for (int p = 0; p < 4; ++p) {
            ASSERT_GT(e.Errors[size_t(p)], 0) << p;
            EXPECT_LT(std::fabs(r.x[size_t(p)] - truth[p]), 3 * e.Errors[size_t(p)])
                << p << ": " << r.x[size_t(p)] << " +- " << e.Errors[size_t(p)];
        }
    }
}

// Spectra calculated side by side on private copies equal the program's own
// calculation in every bit, and a fit with several threads takes the same
// path as with one.
TEST_F(FitCaseB, SeveralThreadsGiveTheSameSpectraAndTheSameFit)
{
    struct Case {
        int accuracy;
        bool dual;
    } cases[] = {{0, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accuracy << c.dual);
        Model(c.accuracy);
        Calc->DualScattering = c.dual;
        const std::vector<std::vector<double>> points = {
            {1.1e12, 390, 550, 2.28}, {1.0e12, 370, 580, 2.27}, {1.2e12, 400, 530, 2.29}, {1.1e12, 380, 560, 2.28}};
        TFourParameters serial(Calculate(), 1), parallel(serial.measured, 3);
        std::vector<TSpectrum> one(points.size()), many(points.size());
        TParallelSpectra workers(3);
        workers.Run(
            int32_t(points.size()),
            [&](TCalcContext& C, int32_t j) {
                C.Setup->NdO = points[size_t(j)][0];
                C.Target->Layer(1).D = points[size_t(j)][1];
                C.Target->Layer(2).D = points[size_t(j)][2];
                C.Setup->Calibration.Set_a(points[size_t(j)][3]);
            },
            [&](const TSpectrum& S, int32_t j) { many[size_t(j)].SetEqual(S); });
        for (size_t j = 0; j < points.size(); ++j) {
            ::Setup->NdO = points[j][0];
            Target->Layer(1).D = points[j][1];
            Target->Layer(2).D = points[j][2];
            ::Setup->Calibration.Set_a(points[j][3]);
            one[j] = Calculate();
            EXPECT_EQ(one[j].HighChannel, many[j].HighChannel) << j;
            EXPECT_EQ(std::memcmp(one[j].Data.data(), many[j].Data.data(), sizeof(double) * one[j].Data.size()), 0)
                << j;
        }
    }

    Model(1);
    const TSpectrum measured = Measured();
    Simfit::TSimplexResult r[2];
    for (int k = 0; k < 2; ++k) {
        Start();
        TFourParameters problem(measured, k == 0 ? 1 : 3);
        r[k] = Simfit::RunSimplex(problem, -1, 500, 1e-4);
    }
    EXPECT_EQ(r[0].End, r[1].End);
    EXPECT_EQ(r[0].Iterations, r[1].Iterations);
    EXPECT_EQ(r[0].x, r[1].x);
    EXPECT_EQ(r[0].Chi2, r[1].Chi2);
}

// A point that differs from the last calculated one in NdO alone takes that
// spectrum scaled: equal to a full calculation to rounding, in every channel;
// one by one and side by side decide alike; with pile-up every point is
// calculated.
TEST_F(FitCaseB, OnlyNdOChangedScalesTheLastSpectrum)
{
    for (int accuracy : {0, 1}) {
        SCOPED_TRACE(accuracy);
        Model(accuracy);
        const TSpectrum full = Calculate(); // NdO 1.1e12
        ::Setup->NdO = 0.7e12;
        TSpectrum scaled = Calculate();
        ScaleToNdO(scaled, 0.7e12, 1.1e12);
        ASSERT_EQ(scaled.HighChannel, full.HighChannel);
        for (int c = 0; c <= full.HighChannel; ++c)
            ASSERT_NEAR(scaled.Data[size_t(c)], full.Data[size_t(c)], 1e-12 * full.Data[size_t(c)]) << c;
    }

    Model(1);
    const TSpectrum measured = Measured();
    const std::vector<std::vector<double>> points = {{1.1e12, 390, 550, 2.28},
                                                     {1.0e12, 390, 550, 2.28},
                                                     {1.2e12, 390, 550, 2.28},
                                                     {1.1e12, 380, 560, 2.28},
                                                     {0.9e12, 380, 560, 2.28}};
    std::vector<double> one;
    TFourParameters serial(measured, 1);
    for (const std::vector<double>& x : points) {
        bool aborted = false;
        one.push_back(serial.Chi2(x, aborted));
    }
    EXPECT_EQ(serial.Evaluations, 2);
    EXPECT_EQ(serial.Scaled, 3);
    EXPECT_EQ(::Setup->NdO, 0.9e12); // the model holds the last point
    TFourParameters parallel(measured, 3);
    bool aborted = false;
    EXPECT_EQ(parallel.Chi2Many(points, aborted), one);
    EXPECT_EQ(parallel.Evaluations, 2);
    // the chi-square of a scaled point is that of its calculation
    ::Setup->NdO = 1.2e12;
    Target->Layer(1).D = 390;
    Target->Layer(2).D = 550;
    EXPECT_NEAR(one[2], Simfit::Chi2OfSpectra(measured, Calculate(), 0), 1e-9 * one[2]);

    ::Setup->CalculatePileup = true;
    TFourParameters pileup(measured, 1);
    for (const std::vector<double>& x : points)
        pileup.Chi2(x, aborted);
    EXPECT_EQ(pileup.Evaluations, 5);
    EXPECT_EQ(pileup.Scaled, 0);
    ::Setup->CalculatePileup = false;
}
