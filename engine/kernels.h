#pragma once
// Kernels of the spectrum calculation: the energy spreads of the detected
// particles caused by the finite beam spot and detector aperture and by
// multiple scattering on the way in and out, one depth step of a particle,
// and the spreading of one step's counts over the detector channels.
//
// The routines keep no state; they read the setup, options and targets of the
// calculation context C (and MSData) and add counts to its spectra. A reaction is
// named by layer lay, element el, isotope iso and cross-section number CrsecNr
// of Target. Energies in keV, angles in radians, depths in 1e15 atoms/cm^2.

#include <cstdint>

struct TCalcContext;
class TaGauss;
class TIonState;
class TTarget;

namespace Sim {

// Geometrical spread of the detected energy for the incoming particle Ion at the
// scattering depth; Strag.E0 is the shift of the mode.
void StragglingGeometrical(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& Ion,
                           TaGauss& Strag);

// Spread of the detected energy from the angular spread of the incoming particle.
// Negative is set (never cleared) when an edge energy falls below 0.
void StragglingMSIn(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& Ion, double CosOut,
                    TaGauss& Strag, bool& Negative);

// Spread from the angular spread of the outgoing particle IonOut; IonIn is the
// incoming particle at the scattering depth.
void StragglingMSOut(const TCalcContext& C, int lay, int el, int iso, int CrsecNr, const TIonState& IonIn,
                     const TIonState& IonOut, double CosOut, TaGauss& Strag, bool& Negative);

// Moves Ion by dx (positive: deeper) inside the layer of ATarget that holds it;
// Boundary is set when the step was cut at a layer boundary.
void MoveParticleOneStep(const TCalcContext& C, TIonState& Ion, double dx, double CosAngle, TTarget& ATarget,
                         bool& Boundary, bool EnergyLossOnly);

// Adds the counts of one step to the spectra. Strag1 and Strag2 are the
// detected-energy distributions at the ends of the step, Yield1 and Yield2 the
// yields there; ElementNr (1..100) and IsotopeNr (1..10) select the element and
// isotope spectra, Z the detected particle (calibration). Overflow is set when
// counts fell beyond channel 8191.
void AddToSpectrum(const TCalcContext& C, const TaGauss& Strag1, const TaGauss& Strag2, double Yield1, double Yield2,
                   int ElementNr, int IsotopeNr, int Z, bool& Overflow);

// Integrals of the detected-energy density aGauss(x, y, slow(y), sup(y)) * (f*y + e),
// with slow(y) = bl*y + dl and sup(y) = bu*y + du.
// Double integral over x in [x1, x2], y in [y1, y2], 5 x 5 Gauss-Legendre points.
double Integrate2D5Kernel(double x1, double x2, double y1, double y2, double bl, double dl, double bu, double du,
                          double f, double e);
// Single integral over y in [y1, y2] at fixed x, 5 Gauss-Legendre points.
double Integrate2Dy5Kernel(double x, double y1, double y2, double bl, double dl, double bu, double du, double f,
                           double e);
// Double integral with [y1, y2] cut into panels about as wide as the narrower
// doubled width at the middle (one panel for a zero width, at most
// MaxKernelPanels panels).
double IntegrateKernel(double x1, double x2, double y1, double y2, double bl, double dl, double bu, double du, double f,
                       double e);

inline constexpr int MaxKernelPanels = 200;

} // namespace Sim
