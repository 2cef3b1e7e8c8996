#pragma once
// Screening by the universal interatomic potential.
//
// Tables of reduced centre-of-mass cross sections (17 reduced energies by 81
// angles, "Universal_CS.dat" in the folder "Universal" of the cross-section
// directory) are read once at start-up and turned into screening factors
// (screened over unscreened cross section). Above the largest tabulated reduced
// energy the isotope's routines blend into Andersen screening.

#include <array>
#include <cstdint>
#include <string>

namespace Uuniversal {
inline constexpr double E2 = 1.4399643437142792e-10;     // e^2, keV cm
inline constexpr double ScreeningLengthCoeff = 4.6850175191591284e-9; // cm
inline constexpr int NumTables = 17;
inline constexpr int NumAngles = 81;
} // namespace Uuniversal

// One table, for one reduced energy.
class TUniversalData {
public:
    double C = 0;    // reduced energy
    double lnC = 0;
    std::array<double, Uuniversal::NumAngles + 1> T{};  // centre-of-mass angles 1..81 (rad)
    std::array<double, Uuniversal::NumAngles + 1> CS{}; // reduced cross sections 1..81 (a^2/sr)

    static double ScreeningLength(int32_t Z1, int32_t Z2);
    static double Rutherford_CM(int32_t Z1, int32_t Z2, double E, double Theta);
    // This table's screening factor at a centre-of-mass angle.
    double Screening(int32_t Z1, int32_t Z2, double Theta_CM) const;
    // The same for a known screening length a (cm).
    double Screening(int32_t Z1, int32_t Z2, double a, double Theta_CM) const;
    // Prepares the node factors once the table is read.
    void Prepare();

private:
    // Screened over unscreened cross section at each node. The ratio does not
    // depend on the particles: both cross sections scale with (a / (C e^2))^2.
    std::array<double, Uuniversal::NumAngles + 1> NodeFactor_{};
};

class TTextReader;

class TUniversal {
public:
    std::string CSFileName = "Universal_CS.dat";
    std::array<double, Uuniversal::NumTables + 1> C{};   // 1..17
    std::array<double, Uuniversal::NumTables + 1> lnC{}; // 1..17
    std::array<TUniversalData, Uuniversal::NumTables + 1> UniversalData{}; // 1..17

    // Reads the tables from the cross-section directory.
    TUniversal();
    // Reads the tables from the given file (tests).
    explicit TUniversal(const std::string& FullFileName);

    // True when the tables were read; else why not, naming the file (and
    // the line of a damaged one).
    bool Loaded() const { return Loaded_; }
    const std::string& Problem() const { return Problem_; }

    // Screening length (cm), remembered for the last pair of atomic numbers.
    double ScreeningLength(int32_t Z1, int32_t Z2) const;
    double ECMToC(int32_t Z1, int32_t Z2, double E_CM) const;
    double EToC(int32_t Z1, double M1, int32_t Z2, double M2, double E) const;
    double CToE(int32_t Z1, double M1, int32_t Z2, double M2, double C0) const;
    double EMax(int32_t Z1, double M1, int32_t Z2, double M2) const;
    double ScreeningFactorCM(int32_t Z1, int32_t Z2, double E_CM, double Theta_CM) const;
    double ScreeningFactor(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta) const;
    double ScreeningFactor2(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta) const;

private:
    void ReadData(const std::string& FullFileName);
    void Clear();
    bool Loaded_ = false;
    std::string Problem_;
};

// The program-wide tables (nullptr before start-up: every factor is then 0 and
// the universal routines use Andersen screening).
extern TUniversal* Universal;
void InitUniversal();
void DoneUniversal();
// Why a calculation cannot screen as ScreeningModel asks: universal
// screening without its tables (missing or damaged); empty when it can.
std::string UniversalScreeningProblem(int32_t ScreeningModel);

double UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2);
double UniversalScreeningFactor(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta);
double UniversalScreeningFactor2(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta);
