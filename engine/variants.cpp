// Calculation variants of a rough target (layer thickness distributions,
// substrate roughness), the pile-up of a calculated spectrum and the
// live-time correction of all calculated spectra.

#include "engine/simulate.h"
#include "engine/status.h"
#include "engine/upileup.h"
#include "foundation/distributions.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Each tilt bin psi is integrated from psi - HalfDegree to psi + HalfDegree, so the 181 one-degree
// bins cover -90.5 to 90.5 degrees without gaps.
constexpr double HalfDegree = Units::DegToRad / 2;

// Values of the model that a variant changes for its nested calculations,
// given back however the calculation ends.
struct TLayerVariantRestore {
    TSetup& Setup;
    TLayer& Layer;
    double D;
    int Roughness;
    double NdO;
    // Runs at the end of each loop pass, also on break or an exception, so every step starts from
    // the layer's own thickness, type and NdO; without it NdO factors would compound, weights 0.5
    // then 0.3 giving the second step 0.15 NdO.
    ~TLayerVariantRestore()
    {
        Layer.D = D;
        Layer.LayerRoughness.RoughnessType = Roughness;
        Setup.NdO = NdO;
    }
};

// Built once before anything is changed, so the geometry comes back after all tilt groups, and
// also after the early return or an abort.
struct TAngleVariantRestore {
    TSetup& Setup;
    TTarget& Target;
    double Alpha, Beta, NdO;
    int SubstrateRoughness;
    ~TAngleVariantRestore()
    {
        Setup.SetAlpha(Alpha);
        Setup.SetBeta(Beta);
        Setup.NdO = NdO;
        Target.SubstrateRoughness = SubstrateRoughness;
    }
};

} // namespace

// Splits the run into NumDVariation thickness steps of the first rough layer found, each a nested
// calculation weighted through NdO. With no rough layer left, it hands over to the substrate
// roughness or to a single pass.
void TSimulate::CalculateSpectrumDDistribution()
{
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    // the first layer with a thickness distribution: in the target, else the
    // foil, else the window (the others are varied by the nested calls)
    TLayer* layer = nullptr;
    // Each of the three is dereferenced, so none may be null here; the target's layers are
    // searched first, then the foil's, then the window's.
    for (TTarget* t : {C.Target, C.Foil, C.Window}) {
        for (int lay = 1; lay <= t->NumLayers() && !layer; ++lay) {
            TLayer& l = t->Layer(lay);
            const int type = l.LayerRoughness.RoughnessType;
            if ((type == 3 && l.s2 > 0) || type == 4)
                layer = &l;
        }
        if (layer)
            break;
    }
    if (!layer) {
        // nothing left to vary: the substrate roughness or one pass
        if (C.Target->SubstrateRoughness != SubstrateRoughnessNone)
            CalculateSpectrumAlphaDistribution();
        else
            CalculateSpectrumSingle();
        return;
    }

    const int num = C.Calc->NumDVariation;
    for (int i = 1; i <= num; ++i) {
        double Di = 0, wi = 0;
        layer->DDistribution(i, num, Di, wi);
        // The negated test also skips a NaN weight, before the restore object exists, so nothing
        // changes for that step.
        if (!(wi > 0))
            continue; // a step of no surface adds nothing
        TLayerVariantRestore restore{*C.Setup, *layer, layer->D, layer->LayerRoughness.RoughnessType, C.Setup->NdO};
        layer->D = Di;
        // The step's share of the counts: with NdO 1e10 and wi 0.2 the nested calculation runs
        // with 2e9.
        C.Setup->NdO = wi * C.Setup->NdO;
        // Clearing the type makes the search above pass this layer over if a nested calculation
        // comes back here, so the next rough layer is varied one level deeper.
        layer->LayerRoughness.RoughnessType = RoughnessTypNone;
        CalculateSpectrum();
        if (SimulationAborted)
            break;
    }
}

namespace Usubstrate {

// Azimuths (degrees) over which the surface facets are oriented: the
// scattering plane only (0), a quadrant (1), or every orientation once (2;
// a tilt of -psi at phi is the facet of +psi at phi + 180 degrees).
int AzimuthCount(int SubstrateRoughnessDim)
{
    // phi runs over whole degrees from 0: 91 covers 0 to 90, 180 covers 0 to 179. An unknown
    // dimension gives 0, leaving every tilt portion 0, which is then reported as an empty
    // distribution.
    switch (SubstrateRoughnessDim) {
    case 0: return 1;
    case 1: return 91;
    case 2: return 180;
    default: return 0;
    }
}

} // namespace Usubstrate

// Weights 181 one-degree tilt bins by the Lorentz (model 1) or Gauss (model 2) distribution and
// averages the local angles per bin over the azimuths. It then merges the bins into
// NumAlphaVariation groups and runs one nested calculation per group, with NdO scaled by the
// group's portion.
void TSimulate::CalculateSpectrumAlphaDistribution()
{
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    TAngleVariantRestore restore{*C.Setup,        *C.Target,    C.Setup->Alpha(),
                                 C.Setup->Beta(), C.Setup->NdO, C.Target->SubstrateRoughness};
    const double alpha0 = C.Setup->Alpha(), beta0 = C.Setup->Beta(), theta0 = C.Setup->Theta();
    const double fwhm = C.Target->RoughnessFWHM;
    const int model = C.Target->SubstrateRoughness;
    const double sigma = std::sqrt(fwhm * fwhm * Units::FWHM2ToSigma2);
    const int numPhi = Usubstrate::AzimuthCount(C.Calc->SubstrateRoughnessDim);

    std::array<double, 181> portion{}, alpha{}, beta{};
    for (int psiDeg = -90; psiDeg <= 90; ++psiDeg) {
        const size_t k = size_t(psiDeg + 90);
        const float psi = float(psiDeg * Units::DegToRad);
        // Any other model leaves L at 0 in every bin, so the total is 0 and the warning below is
        // shown.
        double L = 0;
        if (model == 1)
            L = Distribution::LorentzDistributionInt(0, fwhm, psi - HalfDegree, psi + HalfDegree);
        else if (model == 2)
            L = Distribution::GaussDistributionInt(0, sigma, psi - HalfDegree, psi + HalfDegree);
        for (int phiDeg = 0; phiDeg < numPhi; ++phiDeg) {
            const float phi = float(phiDeg * Units::DegToRad);
            const double g = Usetup::LocalAlpha(alpha0, phi, psi);
            if (!(g >= 0 && g <= std::numbers::pi / 2))
                continue;
            // The weight is the tilt probability times cos of the local incident angle; alpha and
            // beta collect the same weights, so the divisions below give weighted means.
            const double w = std::cos(g) * L;
            portion[k] += w;
            alpha[k] += w * g;
            beta[k] += w * Usetup::LocalBeta(alpha0, beta0, theta0, phi, psi);
        }
        if (portion[k] != 0) {
            alpha[k] /= portion[k];
            beta[k] /= portion[k];
        }
    }
    double total = 0;
    for (double p : portion)
        total += p;
    if (!(total > 0) || !std::isfinite(total)) {
        MessageDlgX->ShowWarning("Substrate roughness",
                                 "The distribution of surface tilt angles is empty for this geometry and "
                                 "roughness. No spectrum was calculated.");
        return;
    }
    for (double& p : portion)
        p /= total;

    if (C.Calc->LogFile) {
        AppendLogFile();
        LogFile.Writeln();
        LogFile.Writeln("Calculation of substrate roughness");
        LogFile.Writeln("Distribution of incident and exit angles [deg]");
        LogFile.Writeln("Psi Alpha   Beta     Portion");
        for (int psiDeg = -90; psiDeg <= 90; ++psiDeg) {
            const size_t k = size_t(psiDeg + 90);
            LogFile.Writeln(Calclog::I(psiDeg) + " " + Calclog::F6(alpha[k] / Units::DegToRad) + " " +
                            Calclog::F6(beta[k] / Units::DegToRad) + " " + Calclog::E(portion[k]));
        }
        LogFile.Writeln();
        CloseLogFile();
    }

    // size is 181 divided by the group count, rounded up: with 10 groups, size is 19, group 0
    // holds psi -90..-72 and group 9 only psi 81..90.
    const int numGroups = std::max(C.Calc->NumAlphaVariation, 1);
    const int size = (181 + numGroups - 1) / numGroups;
    const double ndo = C.Setup->NdO;
    for (int g = 0; g < numGroups; ++g) {
        double w = 0, ga = 0, gb = 0;
        for (int psiDeg = g * size - 90; psiDeg <= (g + 1) * size - 91 && psiDeg <= 90; ++psiDeg) {
            const size_t k = size_t(psiDeg + 90);
            w += portion[k];
            ga += portion[k] * alpha[k];
            gb += portion[k] * beta[k];
        }
        if (w != 0) {
            ga /= w;
            gb /= w;
        } else {
            ga = gb = 0;
        }
        C.Setup->SetAlpha(ga);
        C.Setup->SetBeta(gb);
        C.Setup->NdO = w * ndo;
        // Should a nested call reach CalculateSpectrumDDistribution with no rough layer, this
        // cleared value sends it to CalculateSpectrumSingle rather than back here.
        C.Target->SubstrateRoughness = SubstrateRoughnessNone;
        const double a = C.Setup->Alpha(), b = C.Setup->Beta();
        if (a >= 0 && a < std::numbers::pi / 2 && b < std::numbers::pi / 2)
            CalculateSpectrum();
        if (SimulationAborted)
            break;
    }
}

// Every spectrum pointer and element entry is tested, so missing spectra are skipped.
void TSimulate::CalculateLifeTimeCorrection()
{
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    // Below 1e-6 s CorrectLiveTime would multiply by 1 anyway; returning early skips the loops.
    if (!C.Setup->CalculateLiveTimeCorrection || C.Setup->TReal < 1e-6)
        return;
    const double live = C.Setup->TLive, real = C.Setup->TReal;
    if (C.Spectrum)
        Upileup::CorrectLiveTime(*C.Spectrum, live, real);
    if (C.SpectrumElements)
        for (auto& row : *C.SpectrumElements)
            for (auto& s : row)
                if (s)
                    Upileup::CorrectLiveTime(*s, live, real);
    if (C.PileupSpectrum)
        Upileup::CorrectLiveTime(*C.PileupSpectrum, live, real);
    if (C.DSBackground && *C.DSBackground)
        Upileup::CorrectLiveTime(**C.DSBackground, live, real);
}

// A missing spectrum counts as done; the finiteness check runs only when the calculation was not
// aborted.
bool TSimulate::CalculatePileupOfSpectrum()
{
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    if (!C.Spectrum || !C.PileupSpectrum)
        return true;
    const bool done = Upileup::CalculatePileup(*C.Spectrum, *C.PileupSpectrum, C.Calc->PUModel, true,
                                               Upileup::PileupSettings(*C.Setup, C.Calc->PUModel), C.Status);
    if (done)
        CheckFiniteSpectra(C);
    return done;
}
