// Calculation variants of a rough target (layer thickness distributions,
// substrate roughness), the pile-up of a calculated spectrum and the
// live-time correction of all calculated spectra.

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "engine/upileup.h"
#include "foundation/distributions.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double Degree = std::numbers::pi / 180;
constexpr double HalfDegree = 0.008726646259971648;

// Values of the model that a variant changes for its nested calculations,
// given back however the calculation ends.
struct TLayerVariantRestore {
    TLayer& Layer;
    double D;
    int Roughness;
    double NdO;
    ~TLayerVariantRestore()
    {
        Layer.D = D;
        Layer.LayerRoughness.RoughnessType = Roughness;
        Setup->NdO = NdO;
    }
};

struct TAngleVariantRestore {
    double Alpha, Beta, NdO;
    int SubstrateRoughness;
    ~TAngleVariantRestore()
    {
        Setup->SetAlpha(Alpha);
        Setup->SetBeta(Beta);
        Setup->NdO = NdO;
        Target->SubstrateRoughness = SubstrateRoughness;
    }
};

} // namespace

void TSimulate::CalculateSpectrumDDistribution()
{
    // the first layer with a thickness distribution: in the target, else the
    // foil, else the window (the others are varied by the nested calls)
    TLayer* layer = nullptr;
    for (TTarget* t : {Target, Foil, Window}) {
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
        if (Target->SubstrateRoughness != 0)
            CalculateSpectrumAlphaDistribution();
        else
            CalculateSpectrumSingle();
        return;
    }

    const int num = Calc->NumDVariation;
    for (int i = 1; i <= num; ++i) {
        double Di = 0, wi = 0;
        layer->DDistribution(i, num, Di, wi);
        TLayerVariantRestore restore{*layer, layer->D, layer->LayerRoughness.RoughnessType, Setup->NdO};
        layer->D = Di;
        Setup->NdO = wi * Setup->NdO;
        layer->LayerRoughness.RoughnessType = 0;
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
    switch (SubstrateRoughnessDim) {
    case 0: return 1;
    case 1: return 91;
    case 2: return 180;
    default: return 0;
    }
}

} // namespace Usubstrate

void TSimulate::CalculateSpectrumAlphaDistribution()
{
    TAngleVariantRestore restore{Setup->Alpha(), Setup->Beta(), Setup->NdO, Target->SubstrateRoughness};
    const double alpha0 = Setup->Alpha(), beta0 = Setup->Beta(), theta0 = Setup->Theta();
    const double fwhm = Target->RoughnessFWHM;
    const int model = Target->SubstrateRoughness;
    const double sigma = std::sqrt(fwhm * fwhm * 0.1803368801111);
    const int numPhi = Usubstrate::AzimuthCount(Calc->SubstrateRoughnessDim);

    std::array<double, 181> portion{}, alpha{}, beta{};
    for (int psiDeg = -90; psiDeg <= 90; ++psiDeg) {
        const size_t k = size_t(psiDeg + 90);
        const float psi = float(psiDeg * Degree);
        double L = 0;
        if (model == 1)
            L = Distribution::LorentzDistributionInt(0, fwhm, psi - HalfDegree, psi + HalfDegree);
        else if (model == 2)
            L = Distribution::GaussDistributionInt(0, sigma, psi - HalfDegree, psi + HalfDegree);
        for (int phiDeg = 0; phiDeg < numPhi; ++phiDeg) {
            const float phi = float(phiDeg * Degree);
            const double g = Usetup::LocalAlpha(alpha0, phi, psi);
            if (!(g >= 0 && g <= std::numbers::pi / 2))
                continue;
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

    if (Calc->LogFile) {
        AppendLogFile();
        LogFile.Writeln();
        LogFile.Writeln("Calculation of substrate roughness");
        LogFile.Writeln("Distribution of incident and exit angles [deg]");
        LogFile.Writeln("Psi Alpha   Beta     Portion");
        for (int psiDeg = -90; psiDeg <= 90; ++psiDeg) {
            const size_t k = size_t(psiDeg + 90);
            LogFile.Writeln(Calclog::I(psiDeg) + " " + Calclog::F6(alpha[k] / Degree) + " " +
                            Calclog::F6(beta[k] / Degree) + " " + Calclog::E(portion[k]));
        }
        LogFile.Writeln();
        CloseLogFile();
    }

    const int numGroups = std::max(Calc->NumAlphaVariation, 1);
    const int size = (181 + numGroups - 1) / numGroups;
    const double ndo = Setup->NdO;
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
        Setup->SetAlpha(ga);
        Setup->SetBeta(gb);
        Setup->NdO = w * ndo;
        Target->SubstrateRoughness = 0;
        const double a = Setup->Alpha(), b = Setup->Beta();
        if (a >= 0 && a < std::numbers::pi / 2 && b < std::numbers::pi / 2)
            CalculateSpectrum();
        if (SimulationAborted)
            break;
    }
}

void TSimulate::CalculateLifeTimeCorrection()
{
    if (!Setup->CalculateLiveTimeCorrection || Setup->TReal < 1e-6)
        return;
    const double live = Setup->TLive, real = Setup->TReal;
    if (Spectrum)
        Upileup::CorrectLiveTime(*Spectrum, live, real);
    for (auto& row : SpectrumElements)
        for (auto& s : row)
            if (s)
                Upileup::CorrectLiveTime(*s, live, real);
    if (PileupSpectrum)
        Upileup::CorrectLiveTime(*PileupSpectrum, live, real);
    if (DSBackground)
        Upileup::CorrectLiveTime(*DSBackground, live, real);
}

bool TSimulate::CalculatePileupOfSpectrum()
{
    if (!Spectrum || !PileupSpectrum)
        return true;
    return Upileup::CalculatePileup(*Spectrum, *PileupSpectrum, Calc->PUModel, true);
}
