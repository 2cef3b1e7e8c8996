#pragma once
// Fit problems with known answers, for the fit tests and the fit benchmark:
// a calculated spectrum with Poisson noise (fixed seed) is the measurement,
// and the fit starts from seeded points around the truth.
//   "Au/Si": case A (2 MeV 4He, theta 165, Au 590 on Si, 1 keV/channel from
//       0 keV, NdO 1e12); slope, offset, NdO and the Au amount;
//   "Ni/Ti/Ni": 1.5 MeV 4He, theta 165, Ni 300 / Ti 300 / Ni 300 on Si,
//       1.2 keV/channel + 30 keV, NdO 1e12; slope, offset, NdO and the Ti
//       layer (its signal lies under the buried Ni);
//   "CoPt/SiO2/Si": case B (NdO 1.1e12) in its regions of the Si and O
//       signals and of Co and Pt; slope, offset, NdO, Co and Pt;
//   "mismatch": Au/Si measured with 12 % more stopping in the silicon than
//       the model's: no values fit every channel (reduced chi-square 50-100).
// Each start draws the calibration within 2 % / 10 keV of the truth (Au/Si:
// its offset set by the caller) and the other values within 20 %.

#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "tests/support/referencecases.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fitproblems {

struct TProblem {
    const char* Name;
    int32_t Layer;                       // the layer whose composition is fitted
    std::vector<std::pair<int, int>> Regions;
    unsigned Seed;                       // of the Poisson draw
    bool Roughness = false;              // the layer's roughness is fitted as well
    int Accuracy = 0;                    // the calculation's accuracy of its fits (Model)
};

// The problems: the first NumFirstTableProblems (those of the table of
// starts around the truth), then
//   "Fe/Ni": the setup of case A at 3 keV/channel + 40 keV, NdO 2e11, Fe 0.5
//       Ni 0.5 1000 on Si 2000; slope, offset, NdO, Fe and Ni (whose signals
//       overlap: the amounts and the calibration are correlated);
//   "thin Au": the setup of case A at 4 keV/channel + 8 keV, NdO 2.5e9, Au 8
//       on Ag 2000: about 20 counts in the top channel of the Au peak, 30
//       channels above the edge of the silver (about 150 counts a channel);
//       slope, offset, NdO and the Au amount;
//   "rough Au": the setup of case A at 4 keV/channel + 20 keV, NdO 2e10, Au
//       150 with a Gamma thickness distribution of variance 25 (a standard
//       deviation of 5, well below the detector's resolution: the best value
//       lies near 0) on Si 2000; slope, offset, NdO, the variance and the Au
//       amount.
// The last three have a few hundred channels, a thin substrate and the
// calculation's low accuracy (their Accuracy), so that their spectra are
// quick.
inline const std::vector<TProblem>& Problems()
{
    static const std::vector<TProblem> p = {
        {"Au/Si", 1, {{800, 1950}}, 1001},
        {"Ni/Ti/Ni", 2, {{450, 1000}}, 1002},
        {"CoPt/SiO2/Si", 1, {{150, 475}, {600, 655}, {725, 790}}, 1003},
        {"mismatch", 1, {{800, 1950}}, 1004},
        {"Fe/Ni", 1, {{430, 512}}, 1005, false, 1},
        {"thin Au", 1, {{380, 470}}, 1006, false, 1},
        {"rough Au", 1, {{430, 470}}, 1007, true, 1},
    };
    return p;
}
constexpr size_t NumFirstTableProblems = 4;

// Builds problem k's model at its truth in the program's objects (the
// calculation accuracy: Accuracy) with its regions.
inline void Model(size_t k, int Accuracy)
{
    using namespace refcases;
    const std::string name = Problems()[k].Name;
    if (name == "Au/Si" || name == "mismatch") {
        caseA();
    } else if (name == "Ni/Ti/Ni") {
        emptyModel();
        Setup->E0 = 1500;
        Setup->SetAlpha(0);
        Setup->SetBeta(15 * refcases::kDeg);
        Setup->SetTheta(165 * refcases::kDeg);
        Setup->Calibration.Set_a(1.2);
        Setup->Calibration.Set_b(30);
        Setup->SSDEnergyResolution.SetFWHM(15);
        Setup->NdO = 1e12;
        addLayer({{28, 1.0}}, 300);
        addLayer({{22, 1.0}}, 300);
        addLayer({{28, 1.0}}, 300);
        addLayer({{14, 1.0}}, 10000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    } else if (name == "CoPt/SiO2/Si") {
        caseB(1.1e12);
    } else {
        emptyModel();
        caseASetup();
        Setup->Calibration.Set_a(4);
        if (name == "Fe/Ni") {
            Setup->Calibration.Set_a(3);
            Setup->Calibration.Set_b(40);
            Setup->NdO = 2e11;
            addLayer({{26, 0.5}, {28, 0.5}}, 1000);
        } else if (name == "thin Au") {
            Setup->Calibration.Set_b(8);
            Setup->NdO = 2.5e9;
            addLayer({{79, 1.0}}, 8);
            addLayer({{47, 1.0}}, 2000);
        } else {
            Setup->Calibration.Set_b(20);
            Setup->NdO = 2e10;
            addLayer({{79, 1.0}}, 150);
            Target->Layer(1).LayerRoughness.RoughnessType = RoughnessTypGamma;
            Target->Layer(1).s2 = 25;
        }
        if (name != "thin Au")
            addLayer({{14, 1.0}}, 2000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    }
    Calc->Accuracy = Accuracy;
    const auto& regions = Problems()[k].Regions;
    Regions->SetNumRegions(int32_t(regions.size()));
    for (size_t r = 0; r < regions.size(); ++r) {
        Regions->Region(int32_t(r + 1)).SetMinChannel(regions[r].first);
        Regions->Region(int32_t(r + 1)).SetMaxChannel(regions[r].second);
    }
    Regions->Chi2Evaluation = 0;
}

// The spectrum of the program's model as it is, calculated by the engine.
inline TSpectrum CalculatedSpectrum()
{
    Simulate->SimulationAborted = false;
    Simulate->DataOverflow = false;
    Simulate->CreateSpectrum(0, {});
    Simulate->StartCalculateSpectrum();
    TSpectrum s;
    s.SetEqual(*Spectrum);
    Simulate->DoneSpectrum();
    return s;
}

// The measurement of problem k: its model's spectrum (for the mismatch, with
// the silicon's stopping raised) with Poisson noise. The model is left at
// its truth.
inline TSpectrum Measured(size_t k, int Accuracy)
{
    Model(k, Accuracy);
    const bool mismatch = std::string(Problems()[k].Name) == "mismatch";
    if (mismatch)
        Target->Layer(2).StopFactor.SetFactor(Projectile->Z, 1.4);
    TSpectrum s = CalculatedSpectrum();
    std::mt19937 rng(Problems()[k].Seed);
    for (int c = 0; c <= s.HighChannel; ++c)
        if (s.Data[size_t(c)] > 0) {
            std::poisson_distribution<long> p(s.Data[size_t(c)]);
            s.Data[size_t(c)] = double(p(rng));
        }
    if (mismatch)
        Target->Layer(2).StopFactor.SetFactor(Projectile->Z, 1.0);
    return s;
}

// The fitted values of problem k in the fit's order: a, b, NdO, the
// layer's thickness variance where it is fitted, the amounts of the layer's
// elements.
inline std::vector<double> Values(size_t k)
{
    const TLayer& layer = Target->Layer(Problems()[k].Layer);
    std::vector<double> x = {Setup->Calibration.a(), Setup->Calibration.b(), Setup->NdO};
    if (Problems()[k].Roughness)
        x.push_back(layer.s2);
    for (int32_t el = 1; el <= layer.NumElements(); ++el)
        x.push_back(layer.GetElementAmount(el));
    return x;
}

inline void SetValues(size_t k, const std::vector<double>& x)
{
    TLayer& layer = Target->Layer(Problems()[k].Layer);
    Setup->Calibration.Set_a(x[0]);
    Setup->Calibration.Set_b(x[1]);
    Setup->NdO = x[2];
    const size_t first = Problems()[k].Roughness ? 4 : 3;
    if (Problems()[k].Roughness)
        layer.s2 = x[3];
    for (int32_t el = 1; el <= layer.NumElements(); ++el)
        layer.SetElementAmount(el, x[first + size_t(el - 1)]);
}

// Start Index (from 0) of problem k around the truth (the model at its truth
// when called): the slope within 2 %, the offset within 10 keV (Offset >= 0:
// that offset instead), the others within 20 %, drawn with a fixed seed.
inline std::vector<double> Start(size_t k, int Index, double Offset = -1)
{
    std::vector<double> x = Values(k);
    std::mt19937 rng(7919u * unsigned(k + 1) + 104729u * unsigned(Index + 1));
    std::uniform_real_distribution<double> u(-1, 1);
    x[0] *= 1 + 0.02 * u(rng);
    const double db = 10 * u(rng);
    x[1] = Offset >= 0 ? Offset : x[1] + db;
    for (size_t p = 2; p < x.size(); ++p)
        x[p] *= 1 + 0.2 * u(rng);
    return x;
}

// Start Index (from 0) of problem k with every value of the truth (the model
// at its truth when called) times a factor drawn from U(0.8, 1.2), the
// calibration's included, with a fixed seed.
inline std::vector<double> WideStart(size_t k, int Index)
{
    std::vector<double> x = Values(k);
    std::mt19937 rng(6053u * unsigned(k + 1) + 99991u * unsigned(Index + 1));
    std::uniform_real_distribution<double> u(0.8, 1.2);
    for (double& v : x)
        v *= u(rng);
    return x;
}

struct TOutcome {
    Simfit::TFitEnd End = Simfit::TFitEnd::IterationLimit;
    double Chi2 = 0;
    int32_t Iterations = 0;
    int32_t Evaluations = 0;
    bool Failed = true;
    std::string Reason;
    std::string Ending;                  // the summary's line
    double StartChi2 = 0;
    std::vector<double> x;
    std::vector<double> Errors;
};

// Fits problem k from the model's present values with the fit command's
// choice (calibration, particles, the layer's roughness where the problem
// fits it, composition of the layer).
// Fixed > 0 holds the parameter of that position (from 1) at its value.
inline TOutcome Fit(size_t k, const TSpectrum& Measured, int32_t MaxIterations, double MaxError, bool CalcError = false,
                    int32_t Fixed = 0)
{
    TOutcome o;
    double chi2 = 0;
    Simfit::Fit(true, true, Problems()[k].Roughness, true, Problems()[k].Layer, 0, Measured, MaxIterations, MaxError,
                CalcError, Fixed, chi2, o.Failed, o.Reason);
    const Simfit::TFitSummary& s = Simfit::LastFitSummary();
    o.End = s.End;
    o.Chi2 = chi2;
    o.Iterations = s.Iterations;
    o.Evaluations = s.Evaluations;
    o.Ending = s.Ending;
    o.StartChi2 = s.StartChi2;
    o.x = Values(k);
    o.Errors = s.Errors;
    return o;
}

} // namespace fitproblems
