#pragma once
// One isotope: of a target layer, of the projectile, or made for one evaluation.
//
// An isotope knows its atomic number, mass and abundance, holds references to the
// cross-section data sets chosen for it (at most 20, bound from a TListOfCrSecs
// that owns them), and computes for an incident particle (Z1, M1):
//   - elastic and reaction kinematics,
//   - Rutherford cross sections (both kinematic solutions and recoils; unscreened,
//     Andersen, L'Ecuyer and universal screening),
//   - the cross section of any bound data set at one energy, over an energy
//     interval and averaged over a split-normal energy distribution,
//   - the scattering of a particle state.
// Units: keV, amu, radians, mb/sr in the laboratory frame.
//
// Each Rutherford routine keeps the angle-dependent part of its last evaluation
// in a cache keyed by (Z1, M1, Theta); writing Z or M clears the caches.

#include "physics/crsecdata.h"

#include <array>
#include <cstdint>

class TIonState;
class TIsotope;

// A Rutherford routine: (Z1, M1, E, Theta) -> mb/sr.
using TFunc4 = double (TIsotope::*)(int32_t Z1, double M1, double E, double Theta);
// Moments R[j] = integral of sigma(e) * g(e) * e^j de, j = 0..3.
using TArray4 = std::array<double, 4>;

namespace Uisotope {
inline constexpr double RutherfordConst = 1295935.819480309; // (e^2/4)^2, mb keV^2
// (e^2)^2 of the recoil formula, mb keV^2: the same e^2 as the backscattering
// constant (16 * (e^2/4)^2), not the rounded 2.0731e7 that was 0.02 % low.
inline constexpr double RecoilConst = 16 * RutherfordConst;
inline constexpr double TesmerConst = 5183743.6297;
inline constexpr double AndersenCoeff = 0.04873;             // keV
inline constexpr double TwoThirds = 0.6666666666666666;
inline constexpr double LEcuyerExponent = 1.3333333333333;
inline constexpr double EnergyFloor = 1e-6;                  // keV
inline constexpr double AngleFloor = 0.00017453278;          // rad
inline constexpr double MaxAngleFactor = 0.999999;
inline constexpr double RecoilCutoff = 1.570794756;          // unscreened recoil formula
inline constexpr double RecoilKinematicLimit = 1.570795;     // recoil kinematic factors
inline constexpr double RecoilDispatchCutoff = 1.570796327;  // cross-section evaluation
inline constexpr double OneOver4Pi = 0.07957747154594767;
inline constexpr double TailFactor = 1.001394075164;         // (1 - Phi(2))/(Phi(4) - Phi(2))
inline constexpr int MaxCrSecsPerIsotope = 20;

// Whether the reaction of a data set can happen at the scattering angle Theta.
bool ReactionPossible(const TCrSecData& CrSecData, double Theta);
} // namespace Uisotope

// Angle-dependent part of one Rutherford evaluation.
class TRBSCache {
public:
    int32_t Z1 = 0;
    double M1 = 0;
    double Theta = 0;
    double sinTheta = 0, cosTheta = 0;
    double Theta_CM = 0;
    double sinTheta_CM2 = 0; // 1/sin(Theta_CM/2)
    double G = 0;            // centre-of-mass to laboratory factor
    double V1LJ = 0;         // Andersen's V1 (keV)

    void Reset() { *this = TRBSCache(); }
    bool Matches(int32_t z1, double m1, double theta) const { return Z1 == z1 && M1 == m1 && Theta == theta; }
};

class TIsotope {
public:
    double c = 0;           // abundance within the element (0..1)
    int32_t NumCrSecs = 0;  // bound data sets
    // Bound data sets 1..NumCrSecs (slot 0 unused); owned by their list.
    std::array<TCrSecData*, Uisotope::MaxCrSecsPerIsotope + 1> CrSecData{};
    // Caches 1..6: 1 unscreened and L'Ecuyer first solution, 2 Andersen first
    // solution, 3 Andersen second solution, 4 unscreened second solution,
    // 5 unscreened recoil, 6 Andersen recoil (slot 0 unused).
    std::array<TRBSCache, 7> RBSCache{};

    TIsotope();
    virtual ~TIsotope() = default;
    TIsotope(const TIsotope&) = delete;
    TIsotope& operator=(const TIsotope&) = delete;

    // Z -1, M 0, c 0, no data sets (the caches are left alone).
    virtual void Reset();
    // Same Z, M, abundance and data-set references.
    virtual void SetEqual(const TIsotope& Isotope);

    int32_t Z() const { return F_Z; }
    double M() const { return F_M; }
    void Set_Z(int32_t Value);
    void Set_M(double Value);
    void SetZAndM(int32_t Z0, double M0);
    void ResetCaches();

    // Binds the chosen entries of the list whose target is this isotope (or its
    // element, for natural-composition data).
    void Init(const TListOfCrSecs& ListOfCrSecs);
    void AddRBSRutherford(int32_t Z1, double M1, int32_t RBSTyp, TListOfCrSecs& ListOfCrSecs);
    void AddERDRutherford(int32_t Z1, double M1, TListOfCrSecs& ListOfCrSecs);

    // --- Rutherford cross sections (mb/sr, laboratory) ---
    double RBSRutherford0(int32_t Z1, double M1, double E, double Theta); // first solution, unscreened
    double RBSRutherford1(int32_t Z1, double M1, double E, double Theta); // first solution, Andersen
    double RBSRutherford4(int32_t Z1, double M1, double E, double Theta); // first solution, L'Ecuyer
    double RBSRutherford3(int32_t Z1, double M1, double E, double Theta); // second solution, unscreened
    double RBSRutherford2(int32_t Z1, double M1, double E, double Theta); // second solution, Andersen
    double ERDRutherford0(int32_t Z1, double M1, double E, double Theta); // recoil, unscreened
    double ERDRutherford1(int32_t Z1, double M1, double E, double Theta); // recoil, Andersen
    double RBSRutherfordTesmer(int32_t Z1, double M1, double E, double Theta);
    double TestRutherford(int32_t Z1, double M1, double E, double Theta);
    // Universal screening.
    double RBSRutherfordUniversal(int32_t Z1, double M1, double E, double Theta);
    double RBSRutherford2Universal(int32_t Z1, double M1, double E, double Theta);
    double ERDRutherfordUniversal(int32_t Z1, double M1, double E0, double Theta);

    // Five-point Gauss-Legendre integral of F over [Elow, Eup] (mb/sr keV).
    double Rutherford_Integral(double Elow, double Eup, int32_t Z1, double M1, double Theta, TFunc4 F);

    // --- Kinematics ---
    double K_Projectile1(double M1, double Theta) const;
    double K_Projectile2(double M1, double Theta) const;
    double K_Projectile_Deriv(double M1, double Theta) const;
    double K_Recoil(double M1, double Theta) const;
    double K_Recoil_Deriv(double M1, double Theta) const;
    double E_Light(double E, double Theta, int32_t CrSecNumber) const;
    double E_Heavy(double E, double Theta, int32_t CrSecNumber) const;
    double K_NRA_Deriv(double E, double Theta, int32_t CrSecNumber) const;

    // --- Cross sections of bound data sets ---
    // The Rutherford routine for a screening model and entry type (0, 1 or 5);
    // nullptr when there is none.
    static TFunc4 RutherfordRoutine(int32_t ScreeningModel, int32_t Typ);
    double CrossSec(double E0, double Theta, int32_t CrSecNumber, int32_t ScreeningModel);
    double CrossSec_Integral(double Elow, double Eup, double Theta, int32_t CrSecNumber, int32_t ScreeningModel);
    // The mean cross section over [Elow, Eup], CrossSec_Integral over the
    // width; where the two are one, the cross section at that energy (its
    // limit).
    double CrossSec_Mean(double Elow, double Eup, double Theta, int32_t CrSecNumber, int32_t ScreeningModel);
    double CrSecPointToDiff(double CS, double E, double Theta, int32_t CrSecNumber);
    double CrSecTotalToDiff(double CS, double E, double Angle, int32_t CrSecNumber) const;
    double CrSec2Points_Integral(int32_t i, double Angle, int32_t CrSecNumber);
    double CrSecPoints_Integral(double Elow, double Eup, double Angle, int32_t CrSecNumber);
    int32_t CrSecPoints_Index(double E0, int32_t CrSecNumber) const;
    double CrSecPoints(double E0, double Theta, int32_t CrSecNumber);

    // --- Cross sections over split-normal energy distributions ---
    TArray4 Rutherford_aGauss4(int32_t Z1, double M1, double E, double Theta, TFunc4 F, double slow, double sup,
                               double EMin, double EMax);
    TArray4 CrSec2Points_aGauss4(int32_t i, double Angle, int32_t CrSecNumber, double E, double slow, double sup);
    TArray4 CrSecPoints_aGauss4(double Angle, int32_t CrSecNumber, double E, double slow, double sup);
    // A skewed distribution (slow != sup) averaged with a Rutherford cross
    // section is cut at EStop (keV), the energy the calculation stops at, if
    // that lies above the data set's lower limit.
    TArray4 CrossSec_aGauss4(double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double E, double slow,
                             double sup, double EStop = 0);
    double Rutherford_aGauss(int32_t Z1, double M1, double E, double Theta, TFunc4 F, double slow, double sup,
                             double EMin, double EMax, int32_t p);
    double CrSec2Points_aGauss(int32_t i, double Angle, int32_t CrSecNumber, double E, double slow, double sup,
                               int32_t p);
    double CrSecPoints_aGauss(double Angle, int32_t CrSecNumber, double E, double slow, double sup, int32_t p);
    double CrossSec_aGauss(double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double E, double slow, double sup,
                           int32_t p);
    // Integral over [E1, E2] of the averaged cross section, the variances of the
    // distribution varying linearly between the ends. E1, E2 and the energies
    // in between are the distribution's mean energies (not its modes), so a
    // skewed distribution is averaged where it lies.
    double CrossSec_aGauss_Integral(double E1, double Vlow1, double Vup1, double E2, double Vlow2, double Vup2,
                                    double Theta, int32_t CrSecNumber, int32_t ScreeningModel, int32_t p,
                                    double EStop = 0);
    // The mean of the averaged cross section over [E1, E2]: the integral above
    // over |E2 - E1|. Where the two energies are within a billionth of E1 (a
    // particle whose stopping is so small that a step changes its energy by a
    // rounding or two, or not at all) it is the limit, the mean over the step
    // of the values at the middle energy, the variances varying between the
    // ends as along any step: the integral's nodes would fall on one end or
    // the other and take its variance, or there would be no interval.
    double CrossSec_aGauss_Mean(double E1, double Vlow1, double Vup1, double E2, double Vlow2, double Vup2,
                                double Theta, int32_t CrSecNumber, int32_t ScreeningModel, double EStop = 0);
    // Cross section for a particle; with AccuracyCrSecStragg 2 the particle's main
    // distribution becomes the cross-section-weighted one.
    void StragglingByCrossSec(TIonState& Ion, double Theta, double& CrSec, int32_t CrSecNumber, int32_t ScreeningModel,
                              int32_t AccuracyCrSecStragg, double EStop = 0);
    // Turns Ion into the particle leaving a scattering event or reaction on this isotope.
    void Scatter(TIonState& Ion, double Theta, int32_t CrSecNumber) const;

private:
    // Evaluation route of a data set, decided once per call of the averaging routines.
    struct TRoute {
        enum Kind { None, Rutherford, Points } kind = None;
        TFunc4 F = nullptr;
        const TCrSecData* D = nullptr;
    };
    TRoute RouteFor(int32_t CrSecNumber, int32_t ScreeningModel, double Theta) const;
    TArray4 RouteAGauss4(const TRoute& r, int32_t CrSecNumber, double Theta, double E, double slow, double sup,
                         double EStop = 0);
    TArray4 MeanEnergyAGauss4(const TRoute& r, int32_t CrSecNumber, double Theta, double E, double Vlow, double Vup,
                              double EStop);
    // Averages over one data interval from (ea, sa) to (eb, sb), values already in mb/sr.
    TArray4 IntervalAGauss4(double ea, double sa, double eb, double sb, double E, double slow, double sup) const;
    double RBSSecondSolution(int32_t Z1, double M1, double E, double Theta, bool Andersen);

    int32_t F_Z = -1;
    double F_M = 0;
};
