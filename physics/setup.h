#pragma once
// The experimental setup: beam, geometry, detector (calibration, resolution,
// sensitivity, active layer, aperture sizes), live time and pile-up settings,
// and the grid of the dual-scattering calculation.

#include <array>
#include <memory>
#include "foundation/textio.h"
#include <string>
#include <vector>

#include "physics/ionstate.h"
#include "physics/layer.h"

// An energy resolution (keV) or a time resolution (s), held as FWHM and variance.
// Both values are 0 until the owner sets them.
class TResolution {
public:
    double FWHM() const { return FWHM_; }
    double Sigma2() const { return Sigma2_; }
    void SetFWHM(double Value);
    void SetSigma2(double Value);

private:
    double FWHM_ = 0;
    double Sigma2_ = 0;
};

// Time resolution of a time-of-flight detector (s).
class TTOFTimeResolution : public TResolution {};

// Energy resolution of a solid-state detector, per detected particle species.
class TDetectorResolution {
public:
    static constexpr int MaxZ = 100;

    TDetectorResolution();
    void Reset();
    void SetEqual(const TDetectorResolution& Other);

    // The default resolution; writing sets every entry without its own value too.
    double FWHM() const { return Default_.FWHM(); }
    double Sigma2() const { return Default_.Sigma2(); }
    void SetFWHM(double Value);
    void SetSigma2(double Value);

    std::array<TResolution, MaxZ + 1> ElementResolution;
    std::array<bool, MaxZ + 1> UseElementResolution{};

    double MaxResolution() const;
    double MinResolution() const;
    int NumResolution() const;
    void WriteFile(TTextWriter& F) const;

private:
    TResolution Default_;
};

// One energy calibration E = a*ch + b + c*ch^2. Writing a keeps its cached
// reciprocal a_1 in step (a_1 = 0 for a = 0, a degenerate calibration).
class TCalibrationData {
public:
    TCalibrationData() { Reset(); }
    void Reset();
    void SetEqual(const TCalibrationData& Other);

    double a() const { return a_; }     // keV per channel
    double b() const { return b_; }     // offset, keV
    double c() const { return c_; }     // keV per channel^2
    double a_1() const { return a_1_; } // 1/a
    void Set_a(double Value);
    void Set_b(double Value) { b_ = Value; }
    void Set_c(double Value) { c_ = Value; }

private:
    double a_ = 1, b_ = 0, c_ = 0, a_1_ = 1;
};

// The two channels x of energy E under the calibration E = (c x + a) x + b
// with c != 0, the roots Minus = (-a - sqrt(D)) / (2c) and Plus = (-a +
// sqrt(D)) / (2c), D = a^2 + 4c(E - b). The root whose numerator would
// cancel is taken from the other as 2(E - b) / (-a -+ sqrt(D)) (the product
// of the roots is -(E - b)/c), so that both are right to the last digits at
// every c: written as above, the root near the linear estimate (E - b)/a
// falls to 0 once 4c(E - b) is below a^2 times the rounding of a double.
// False, the roots untouched, when D < 0 (no channel has the energy).
bool CalibrationRoots(double E, double a, double b, double c, double& Minus, double& Plus);

// Energy calibration per detected particle species.
class TCalibration {
public:
    static constexpr int MaxZ = 100;

    TCalibration();
    void Reset();
    void SetEqual(const TCalibration& Other);

    double a() const { return Default_.a(); }
    double b() const { return Default_.b(); }
    double c() const { return Default_.c(); }
    double a_1() const { return Default_.a_1(); }
    void Set_a(double Value);
    void Set_b(double Value);
    void Set_c(double Value);

    std::array<TCalibrationData, MaxZ + 1> ElementCalibration;
    std::array<bool, MaxZ + 1> UseElementCalibration{};

    double Min_a() const;
    int NumCalibration() const;
    bool MultipleCalibration() const;
    bool NonLinearCalibration() const;
    void WriteFile(TTextWriter& F) const;

private:
    TCalibrationData Default_;
};

// Beam-spot and aperture sizes (mm) for the geometrical energy straggling.
class TDetectorGeometry {
public:
    TDetectorGeometry() { Reset(); }
    void Reset();
    void SetEqual(const TDetectorGeometry& Other);
    void WriteFile(TTextWriter& F) const;

    double BeamWidth = 0, BeamHeight = 0;
    int BeamShape = 1; // 0 circular, 1 rectangular
    double ApertureWidth = 0, ApertureHeight = 0;
    int ApertureShape = 1;
    double Distance = 0; // sample to detector aperture
};

// Detector sensitivity (efficiency factor) versus energy; empty = unity.
class TSensitivity {
public:
    static constexpr int MaxPoints = 1000;
    // A table is interpolated between two points at least: one point would
    // change the count at one energy only.
    static constexpr int MinPoints = 2;
    // The factor by which the detector counts the particles that reach it: 1
    // counts every one, 0 none. Factors up to 10 leave room for a table scaled
    // to another energy; beyond it a table is no sensitivity (one given in
    // per cent counts a hundred times over, 1e300 overflows the counts).
    static constexpr double MaxFactor = 10;

    TSensitivity() { Reset(); }
    void Reset();
    // Appends one point; refused with "Too many data points" when the table is full.
    bool AddPoint(double E0, double S0);
    // Appends pairs of the two arrays, as many as the shorter one holds (capped as above).
    bool AddArray(const std::vector<double>& E0, const std::vector<double>& S0);
    void SetEqual(const TSensitivity& Other);
    // Reads a two-column text file (energy, factor), sorted by energy
    // afterwards (Fileutils::ReadNumberTable: a line that is no point, a
    // value that is not finite or negative, a factor above MaxFactor, an
    // energy given twice, fewer than MinPoints or more than MaxPoints points
    // refuse the file with a message naming file and line, and leave the
    // table empty). Leaves FileName alone.
    bool ReadData(const std::string& FileName);
    double Sensitivity(double E0) const;
    void WriteFile(TTextWriter& F) const;

    int NumPoints() const { return static_cast<int>(E_.size()); }
    // 1-based access to the table.
    double E(int i) const { return E_[i - 1]; }
    double S(int i) const { return S_[i - 1]; }
    const std::vector<double>& EArray() const { return E_; }
    const std::vector<double>& SArray() const { return S_; }

    std::string FileName;

private:
    std::vector<double> E_, S_;
};

class TSetup {
public:
    TSetup();
    TSetup(const TSetup&) = delete;
    TSetup& operator=(const TSetup&) = delete;

    void Reset();
    void ResetDetectorLayer();
    void SetEqual(const TSetup& Other);

    // Angles (radians); writing one caches its sine and cosine and recomputes Phi.
    double Alpha() const { return Alpha_; }
    double Beta() const { return Beta_; }
    double Theta() const { return Theta_; }
    double Phi() const { return Phi_; }
    void SetAlpha(double Value);
    void SetBeta(double Value);
    void SetTheta(double Value);
    void SetPhi(double Value);

    double sinAlpha = 0, cosAlpha = 1, sinBeta = 0, cosBeta = 1;
    double sinTheta = 0, cosTheta = -1, sinPhi = 1, cosPhi = 0;

    double E0 = 0;  // beam energy, keV
    double NdO = 0; // particles times solid angle

    TCalibration Calibration;
    TaGauss BeamSpread; // energy distribution of the beam
    int DetectorType = 0; // 0 solid state, 1 time of flight, 2 electrostatic
    double TOFLength = 1; // m
    TTOFTimeResolution TOFTimeResolution;
    double ESDRatio = 0; // FWHM / E of the electrostatic detector
    TDetectorResolution SSDEnergyResolution;
    TDetectorGeometry DetectorGeometry;
    int ForcedGeometry = 0;
    TLayer DetectorLayer; // active layer of the detector
    TSensitivity DetectorSensitivity;

    bool CalculateLiveTimeCorrection = false;
    bool CalculatePileup = false;
    double TReal = 0, TLive = 0; // s
    double PulseRiseTime = 0;    // s
    bool PUROn = false;
    double PURTime = 4e-7;
    double FastTime = 4e-7;

    int DS_PsiIntervals = 10;
    int DS_PhiIntervals = 12;
    double DS_ThetaCutOffLength = 1.5;
    double DS_ThetaCutOffMin = 0.00017453292519943296;
    double DS_ThetaCutOffMax = 0.3490658402442932;

    // Channels and energies, with the calibration of detected particles of atomic number Z.
    double EnergyMin(double Channel, int Z) const;
    double EnergyMax(double Channel, int Z) const;
    double EnergyMean(double Channel, int Z) const;
    double Energy(double Channel, int Z) const { return EnergyMin(Channel, Z); }
    double RChannel(double Energy, int Z) const;
    int Channel(double Energy, int Z) const;

    // Detector energy variance (keV^2) for a particle of energy E, atomic number Z, mass M.
    double DetectorResolution2(double E, int Z, double M) const;
    bool IsThickDetector() const;
    double PulseLength(int PUModel) const;
    double DS_ThetaCutOff() const;

    void WriteFile(TTextWriter& F, bool WithGeometry) const;

    // --- Geometry classification and angular spreads ---
    bool IsIBM1Geometry() const;
    bool IsIBM2Geometry() const;
    bool IsIBM3Geometry() const;
    bool IsIBM4Geometry() const;
    bool IsIBMGeometry() const;
    bool IsCornellGeometry() const;
    bool IsAmbiguousGeometry() const;
    int Geometry() const;
    bool IsTransmissionGeometry() const;
    double PhiAlphaBeta() const;

    double DeltaThetaDeltaAlphaParallel(double dAlpha) const;
    double DeltaThetaDeltaBetaParallel(double dBeta) const;
    double DeltaThetaDeltaAlphaPerpendicular(double dAlpha) const;
    double DeltaThetaDeltaBetaPerpendicular(double dBeta) const;

    double DeltaBetaWidth() const;
    double DeltaBetaHeight() const;
    double BetaDerivBetaWidth() const;
    double BetaDerivBetaHeight() const;
    double ThetaDerivBetaWidth() const;
    double ThetaDerivBetaHeight() const;

    void AlphaDistribution(int i, int Num, double FWHM, double& Psi, double& Portion) const;

private:
    double Alpha_ = 0, Beta_ = 0, Theta_ = 0, Phi_ = 0;
};

// Geometry codes returned by TSetup::Geometry and held in ForcedGeometry.
enum : int {
    kGeometryIBM1 = 0,
    kGeometryCornell = 1,
    kGeometryGeneral = 2,
    kGeometryIBM2 = 3,
    kGeometryIBM3 = 4,
    kGeometryIBM4 = 5,
};

namespace Usetup {
// Folds an angle into 0..pi (above pi: 2pi - angle; negative: its absolute value).
void AdjustBeta(double& Beta);
// The same folding, then at least 0.01 degree.
void AdjustTheta(double& Theta);
// Azimuth of the exit direction (-pi/2..pi/2).
double PhiFunc(double Alpha, double Beta, double Theta);
// Angle of incidence on a facet whose normal is tilted by Psi towards azimuth Phi.
double LocalAlpha(double Alpha, double Phi, double Psi);
// Exit angle from the same facet.
double LocalBeta(double Alpha, double Beta, double Theta, double Phi, double Psi);
} // namespace Usetup
