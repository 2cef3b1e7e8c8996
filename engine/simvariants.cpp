// Interim definitions of the calculation variants (layer thickness
// distributions, substrate roughness), dual scattering, live time and pile-up
// of TSimulate. They refuse the calculations they cannot do yet instead of
// returning a smooth-target result. This whole file goes away when the full
// implementations of these members land.

#include "engine/simulate.h"
#include "engine/modelobjects.h"
#include "physics/calc.h"
#include "physics/setup.h"

void TSimulate::CalculateSpectrumDDistribution()
{
    throw EEngineError("Layer thickness distributions are not available in this build");
}

void TSimulate::CalculateSpectrumAlphaDistribution()
{
    throw EEngineError("Substrate roughness is not available in this build");
}

void TSimulate::CalculateLifeTimeCorrection()
{
    if (Setup->CalculateLiveTimeCorrection)
        throw EEngineError("Live-time correction is not available in this build");
}

void TSimulate::CalculateDualScattering(int, int, double, double, double, double, double, double)
{
    throw EEngineError("Dual scattering is not available in this build");
}

bool TSimulate::CalculateDSBackground(TSpectrum& DSBackgroundSpectrum)
{
    DSBackgroundSpectrum.ResetData();
    return false;
}

bool TSimulate::CalculateDSBackgroundRough()
{
    return false;
}

bool TSimulate::CalculatePileupOfSpectrum()
{
    throw EEngineError("Pile-up is not available in this build");
}
