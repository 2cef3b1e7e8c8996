#pragma once
// The numbers behind the calculator dialogs, without any window: kinematic
// factors and reaction-product energies, Rutherford cross sections, stopping,
// energy loss and straggling in an element, a layer or a whole target,
// density conversions, particles times solid angle, the exit angle of a
// geometry and the list of predefined solid angles ("SolidAngles.dat").
//
// The dialogs call these, and so does the automation server (through the
// dialogs' static members of the same names). Units: keV, amu, radians,
// mb/sr, stopping in keV per 1e15 atoms/cm2, straggling variances in keV2.
//
// Every routine works on private data: temporary isotopes and data sets,
// stopping and straggling lists made for the call and released at its end,
// private copies of layers and targets. The program-wide lists
// (ListOfStops, ListOfStraggs, ListOfCrSecs) and the targets passed in are
// left exactly as they were.

#include "foundation/units.h"
#include "physics/crsecdata.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCalc;
class TElement;
class TTarget;

namespace Calcroutines {

using Units::DegToRad;
using Units::RadToDeg;
// The smallest scattering angle with a finite Rutherford cross section, and
// the largest recoil angle with one (0.999999 * pi/2).
inline constexpr double MinScatteringAngle = 0.00017453278;
inline constexpr double MaxRecoilAngle = 1.5707947559985698;

// --- kinematics -------------------------------------------------------------

// First kinematic solution of elastic scattering (0 where it does not exist).
double K1(double M1, double M2, double Theta);
// Second (low-energy) solution; only when M1 > M2 and Theta is below the
// largest scattering angle, otherwise 0.
double K2(double M1, double M2, double Theta);
// Recoil factor at recoil angle Theta (0 beyond 1.570795).
double KRecoil(double M1, double M2, double Theta);

// Energies of the two products of a nuclear reaction (the data set's
// particles and Q) observed at Theta for incident energy E. Both are 0 when E
// or E + Q is within 1e-6 keV of 0; one is 0 where its kinematics has no
// solution. The heavy product is the residual nucleus when both masses equal.
void ReactionProductEnergies(const TCrSecData& Reaction, double E, double Theta, double& EHeavy, double& ELight);

// The nuclear reactions of the catalogue file (records as in "CRSEC.LST")
// for projectile (Z1, rounded M1) on element Z2 (any isotope), in file
// order, their reaction texts cut before "Theta". False when the file cannot
// be opened or a record cannot be read: Reactions is then empty and Error
// holds the message ("Unable to read file <name>." and the reason).
bool ReadReactionList(const std::string& FileName, int32_t Z1, double M1, int32_t Z2,
                      std::vector<TCrSecData>& Reactions, std::string& Error);

// The texts of the result rows of the kinematics dialog, one per isotope of
// Target (at most 10): scattered ions and recoils.
struct TResultRows {
    std::vector<std::string> Scatter;
    std::vector<std::string> Recoil;
};
TResultRows KinematicsRows(const TElement& Target, double M1, double E0, double Theta, bool Isotopes);
// The rows of the cross-section dialog (screening model as the options say).
TResultRows CrossSecRows(const TElement& Target, int32_t Z1, double M1, double E0, double Theta, bool Isotopes,
                         int32_t ScreeningModel);

// --- what a calculation with the options would refuse ----------------------------
//
// The calculators answer from the tables and the model of a calculation
// with the same options, or not at all: where such a calculation is
// refused, a routine answers 0 and tells why, and its caller names the
// cause as a refused stopping table is named (file and line). A stopping or
// straggling table that cannot be read answers 0 as well; its reader has
// named it already.

// The titles the callers name a cause with.
inline constexpr const char* RefusedCrossSecTitle = "Cross section not calculated";
inline constexpr const char* RefusedLossTitle = "Energy loss not calculated";

// Why no cross section can be calculated with ScreeningModel: universal
// screening without its tables (missing or damaged: file and line); empty
// when it can.
std::string ScreeningProblem(int32_t ScreeningModel);
// Why a particle (Z1) of energy E (keV) is followed through no layer with
// the options: no atom data (ATOMDATA.DAT could not be read), an energy not above the cut-off (Calc.EMin), where particles
// are given up, or straggling (Calc.Straggling) whose model needs a table
// that is missing or damaged (Yang's coefficients, the factors of
// LCORRHI.DAT for heavy ions); empty when it can.
std::string PassageProblem(int32_t Z1, double E, const TCalc& Calc);

// --- cross sections ------------------------------------------------------------

// Rutherford backscattering cross section (mb/sr) of isotope (Z2, M2) for
// projectile (Z1, M1) at E and Theta with the screening model (0 none,
// 1 Andersen, 2 L'Ecuyer, 3 universal). RBSTyp 0 the first kinematic
// solution, 5 the second. 0 where ScreeningProblem names a cause (so do
// ERDRutherford and CrossSecRows).
double RBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta, int32_t ScreeningModel,
                     int32_t RBSTyp = CrSecTypRBSRutherford);
// Rutherford recoil cross section (mb/sr) at recoil angle Phi.
double ERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Phi, int32_t ScreeningModel);
// The highest energy (keV) the universal screening tables cover for the
// pair; 0 without the tables (ScreeningProblem(ScreeningUniversal)).
double UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2);

// --- stopping ------------------------------------------------------------------

// Stopping of (Z1, M1) at E in element Z2 with the options' models; 0 when
// either atomic number is not positive or no data can be loaded.
double StoppingInElement(int32_t Z1, double M1, double E, int32_t Z2, const TCalc& Calc);
// Stopping in layer Layer (1-based) of Target; 0 for a layer number outside it.
double StoppingInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer, const TCalc& Calc);
// Why a loss was not calculated: Cause empty when it was (or when a reader
// refused a table and named it itself).
struct TLossRefusal {
    std::string Cause;
    // The particle entered above the cut-off and was given up on the way:
    // the layer stops it.
    bool GivenUp = false;
};

// Mean energy loss (keV) and straggling variance (keV2) of the particle
// crossing layer Layer of Target at normal incidence, starting with energy E
// (variance 0 when the options' straggling is off). 0 and 0, and the
// cause returned, where PassageProblem names one or where the particle does
// not come through the layer (its energy falls below the cut-off within it,
// where it is given up); 0 and 0 with no cause for a layer number outside
// Target or a table its reader refused.
TLossRefusal EnergyLossInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer, const TCalc& Calc,
                               double& EnergyLoss, double& Variance);
// Loss of the mode (keV) and variance (keV2) of the particle crossing the
// whole of Target (a foil or window) from its back to its surface; 0 and 0
// without layers. Refused as EnergyLossInLayer.
TLossRefusal EnergyLossInFoil(int32_t Z1, double M1, double E, const TTarget& Target, const TCalc& Calc,
                              double& EnergyLoss, double& Variance);

// --- exit angle, densities, particles * sr -------------------------------------

// Exit angle for incident angle Alpha and scattering angle Theta: geometry 0
// (IBM) |pi - (Alpha + Theta)|, 1 (Cornell) arccos(-cos Alpha cos Theta),
// anything else -pi/2.
double CalculateBeta(double Alpha, double Theta, int Geometry);

inline constexpr double Avogadro = 6.02214129e23;
// Thickness (nm) of 1e15 atoms/cm2 at atomic density N (atoms/cm3); 0 for N <= 0.
double NanometresPer1e15(double AtomicDensity);
// Areal mass (ng/cm2) of 1e15 atoms/cm2 of mean mass M (amu).
double NanogramsPer1e15(double M);

// Particles times solid angle (sr) for charge state q, collected charge
// (microcoulomb) and solid angle (msr).
double ParticlesSr(int ChargeState, double ChargeMicroC, double SolidAngleMsr);

// --- the list of predefined solid angles --------------------------------------------

inline constexpr const char* SolidAnglesFileName = "SolidAngles.dat";
// The nonzero numbers of the file's text (one a line, steradians), in file
// order; a line that is no number is passed over.
std::vector<double> ParseSolidAngles(std::string_view Text);
// The same from a file; false (Values empty) when it cannot be read.
bool ReadSolidAngles(const std::string& FileName, std::vector<double>& Values);
// The text the list is saved as: one number a line (steradians), each
// reading back to the same value.
std::string FormatSolidAngles(const std::vector<double>& Values);
// The list (msr) with Value (msr) added: duplicates within 1e-6 relative
// removed, sorted ascending.
std::vector<double> AddSolidAngle(std::vector<double> ListMsr, double ValueMsr);
// The list (msr) without every entry equal to Value within 1e-6 relative.
std::vector<double> DeleteSolidAngle(std::vector<double> ListMsr, double ValueMsr);
// Where the list is read: the user's copy, otherwise the installed one.
std::string SolidAnglesReadFile();
// Saves the list (msr; written in steradians) into the user's data folder
// through SaveFileReplacing. False with Error ("Unable to write to file
// <name>." and the reason) when it cannot be written; the old file then
// stays as it was.
bool WriteSolidAngles(const std::vector<double>& ListMsr, std::string& Error);

} // namespace Calcroutines
