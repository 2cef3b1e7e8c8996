#pragma once
// Energy distributions of moving particles and the state of one particle.
//
// Every energy spread of the program (beam spread, energy-loss straggling,
// porosity, multiple scattering, detector geometry) is a split normal: below the
// mode half of a Gaussian of width `slow`, above it half of a Gaussian of width
// `sup`. Distributions are combined by adding means, variances and third central
// moments and fitting a split normal to the sums (`TaGauss::SetMoments`).
//
// Units: energies, modes and widths in keV, variances in keV^2, third moments in
// keV^3, depths in 10^15 atoms/cm^2, masses in amu, angles in radians.

#include <cstdint>

#include "foundation/units.h"

namespace Uionstate {
inline constexpr double SqrtTwoOverPi = 0.7978845608028;       // sqrt(2/pi)
inline constexpr double OneMinusTwoOverPi = 0.3633802276325;   // 1 - 2/pi
inline constexpr double Moment3Coeff = 0.2180136141449;        // sqrt(2/pi)*(4/pi - 1)
inline constexpr double HalfPiMinusOne = 0.5707963267948967;   // pi/2 - 1
inline constexpr double PiOverPiMinusTwo = 2.751938393883319;  // pi/(pi - 2)
inline constexpr double ThreePiEighthsMinusOne = 0.1780972450963; // 3 pi/8 - 1
inline constexpr double SqrtHalfPiHalf = 0.6266570686578;      // sqrt(pi/2)/2
inline constexpr double Tiny = 1e-6;                           // smallest nonzero variance or width sum
} // namespace Uionstate

// A split-normal energy distribution.
class TaGauss {
public:
    double E0 = 0;   // mode (keV); for offset parts an energy offset
    double slow = 0; // width of the lower half (keV)
    double sup = 0;  // width of the upper half (keV)

    TaGauss() = default;
    TaGauss(double e0, double sl, double su) : E0(e0), slow(sl), sup(su) {}

    void Reset()
    {
        E0 = 0;
        slow = 0;
        sup = 0;
    }
    void SetEqual(const TaGauss& aGauss0)
    {
        E0 = aGauss0.E0;
        slow = aGauss0.slow;
        sup = aGauss0.sup;
    }

    double Get_Mean() const { return E0 + Uionstate::SqrtTwoOverPi * (sup - slow); }
    void Set_Mean(double Value) { E0 += Value - Get_Mean(); }
    double Mean() const { return Get_Mean(); }

    double FWHM() const { return (slow + sup) * Units::SigmaToHWHM; }
    double HWHMlow() const { return slow * Units::SigmaToHWHM; }
    double HWHMup() const { return sup * Units::SigmaToHWHM; }
    double Variance() const
    {
        const double d = sup - slow;
        return slow * sup + Uionstate::OneMinusTwoOverPi * d * d;
    }
    // Third central moment: 0 exact, 1 the approximation the moment fit inverts, other 0.
    double Moment3(int32_t Accuracy) const;
    double Asymmetry() const;

    // The receiver becomes the distribution of the sum of its energy and an
    // independent one distributed as aGauss1.
    void Add(const TaGauss& aGauss1);
    // Adds an independent Gaussian of mean 0 and variance s2.
    void AddGauss(double s2);
    // Adds an independent distribution of mean F, variance V and third moment M.
    void AddParam(double F, double V, double M);
    // Moment fit: mode and widths for the given mean, variance and (approximate) third moment.
    void SetMoments(double Mean, double Variance, double M3);

    // The moment fit as a pure function.
    static void FitMoments(double Mean, double Variance, double M3, double& E0, double& slow, double& sup);
};

namespace Uionstate {
// Exchanges mode and widths of two distributions.
void Swap(TaGauss& a, TaGauss& b);
} // namespace Uionstate

// Electronic energy-loss straggling of a particle; its mode is the particle's energy.
class TStraggling : public TaGauss {
public:
    double StraggErr4 = 0; // accumulated signed error term of the propagation (keV^4)

    void Reset()
    {
        TaGauss::Reset();
        StraggErr4 = 0;
    }
    void SetEqual(const TStraggling& other)
    {
        TaGauss::SetEqual(other);
        StraggErr4 = other.StraggErr4;
    }
    // Change of the standard deviation caused by the accumulated error term (signed).
    double StraggErr() const;
    // The particle has come to rest: the mean energy of the distribution is
    // below the cut-off (or not above zero). Near the end of the range of
    // light ions the split normal is skewed so far that its mode lies well
    // below the mean, and often below zero, while most of the particles still
    // move on.
    bool Stopped(double EMin) const
    {
        const double m = Mean();
        return m < EMin || m <= 0;
    }
};

// Extra spread from the pores of porous layers; E0 is an offset from the main mode.
class TPorosityStraggling : public TaGauss {
public:
    double StraggErr4 = 0;

    void Reset()
    {
        TaGauss::Reset();
        StraggErr4 = 0;
    }
    void SetEqual(const TPorosityStraggling& other)
    {
        TaGauss::SetEqual(other);
        StraggErr4 = other.StraggErr4;
    }
    double StraggErr() const;
};

// Energy spreads from multiple small-angle scattering and the angular state behind them.
class TMSStraggling {
public:
    TaGauss EPara;       // offsets from angular deviations in the scattering plane
    TaGauss EPerp;       // offsets from deviations across the scattering plane
    double AngleMS = 0;  // accumulated angular width, FWHM (rad)
    double Tau_eff = 0;  // effective reduced thickness
    double Mu_eff = 0;   // effective shape parameter
    double Mu_Sum1 = 0;
    double Mu_Sum2 = 0;

    void Reset();
    void SetEqual(const TMSStraggling& other);

    double Mean() const { return EPara.Mean() + EPerp.Mean(); }
    double Variance() const { return EPara.Variance() + EPerp.Variance(); }
    double Moment3(int32_t Accuracy) const { return EPara.Moment3(Accuracy) + EPerp.Moment3(Accuracy); }

    // Values of the combined distribution (EPara with EPerp added); the parts stay unchanged.
    TaGauss Combined() const;
    double E0() const { return Combined().E0; }
    double slow() const { return Combined().slow; }
    double sup() const { return Combined().sup; }
    double FWHM() const { return Combined().FWHM(); }
    double HWHMlow() const { return Combined().HWHMlow(); }
    double HWHMup() const { return Combined().HWHMup(); }
    double Asymmetry() const { return Combined().Asymmetry(); }

    // Mean of 1/cos over the angles around Angle spread by multiple scattering.
    double MeanCosAngle1(double Angle) const;
};

// One particle: beam ion, scattered ion, recoil or reaction product.
class TIonState {
public:
    int32_t Z = 0;
    double M = 0;
    double x = 0;         // depth (10^15 atoms/cm^2)
    double EInitial = 0;  // mean energy at the start of the current path
    TStraggling Straggling;
    TPorosityStraggling PorosityStraggling;
    double ELossErr2 = 0; // summed squared error estimates of the energy loss (keV^2)
    TMSStraggling MSStraggling;

    void Reset();
    void SetEqual(const TIonState& IonState0);

    double ELoss() const { return EInitial - Straggling.Mean(); }
    double EMean() const { return Straggling.Mean() + PorosityStraggling.Mean() + MSStraggling.Mean(); }
    double EVariance() const { return Straggling.Variance() + PorosityStraggling.Variance() + MSStraggling.Variance(); }
    double EMoment3(int32_t Accuracy) const
    {
        return Straggling.Moment3(Accuracy) + PorosityStraggling.Moment3(Accuracy) + MSStraggling.Moment3(Accuracy);
    }
    // Mode and widths of the whole particle's distribution (one moment fit).
    void EParameters(double& E0, double& slow, double& sup) const;

    double E0() const;
    double slow() const;
    double sup() const;
    double HWHMlow() const;
    double HWHMup() const;
    double FWHM() const;
    double Asymmetry() const;
};
