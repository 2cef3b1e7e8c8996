#pragma once
// Calculation options shared by the whole simulation.
//
// A TCalc made without Reset holds 0 and false everywhere (its owner resets it);
// Reset gives the program's defaults. Model codes (named in the constants below):
//   ElectronicStoppingModel 0 Andersen-Ziegler, 1 Ziegler-Biersack, 2 KKK, 3 user table, 4 SRIM
//   NuclearStoppingModel 0 none, 1 universal
//   ElectronicStragglingModel 0 none, 1 Bohr, 2 Chu, 3 Yang
//   StragglingShape 0 Gaussian, 1 asymmetric Gaussian
//   ScreeningModel 0 none, 1 Andersen, 2 L'Ecuyer, 3 universal, 4 test mode (Rutherford = 1)
//   AccuracyCrSecStragg 1 cross section at the mean energy, 2 averaged over the distribution
//   Accuracy 0 high, 1 low, 2 no spreading over channels
//   SubstrateRoughnessDim 0 2D, 1 2.5D, 2 3D; DualScatteringRoughness and PUModel 0 accurate, 1 fast

#include <cstdint>

class TTextWriter;

// Electronic stopping models (`ElectronicStoppingModel`).
enum : int32_t {
    ElStopAndersenZiegler = 0, // tables of Andersen and Ziegler (H) and Ziegler (He)
    ElStopZieglerBiersack = 1,
    ElStopKKK = 2,             // Ziegler-Biersack, Konac-Kalbitzer-Klein values for H and He in C and Si
    ElStopUserTable = 3,
    ElStopSRIM = 4,            // tables computed by SRIM
};

// Nuclear stopping models (`NuclearStoppingModel`).
enum : int32_t {
    NuclStopNone = 0,
    NuclStopUniversal = 1,
};

// Electronic energy-loss straggling models (`ElectronicStragglingModel`).
enum : int32_t {
    ElStraggNone = 0,
    ElStraggBohr = 1,
    ElStraggChu = 2,
    ElStraggYang = 3, // Chu with Yang's correction
};

// Shapes of energy distributions (`StragglingShape`).
enum : int32_t {
    StraggShapeGaussian = 0,
    StraggShapeAsymGaussian = 1, // split normal
};

// Screening of Rutherford cross sections (`ScreeningModel`).
enum : int32_t {
    ScreeningNone = 0,
    ScreeningAndersen = 1,
    ScreeningLEcuyer = 2,
    ScreeningUniversal = 3,
    ScreeningTestMode = 4, // every Rutherford cross section is 1
};

// Accuracy of the spectrum (`Accuracy`).
enum : int32_t {
    AccuracyHigh = 0,
    AccuracyLow = 1,
    AccuracyNoSpreading = 2, // counts are not spread over neighbouring channels
};

class TCalc {
public:
    double dEin = 0;
    double dEout = 0;
    double EMin = 0;
    bool Straggling = false;
    bool GeometricalStraggling = false;
    bool Isotopes = false;
    int32_t ElectronicStoppingModel = 0;
    int32_t NuclearStoppingModel = 0;
    bool HighEStopping = false;
    int32_t ElectronicStragglingModel = 0;
    int32_t StragglingShape = 0;
    int32_t ScreeningModel = 0;
    bool LogFile = false;
    bool ElementSpectrum = false;
    bool IsotopeSpectrum = false;
    bool DualScattering = false;
    int32_t DualScatteringRoughness = 0;
    bool CreateSpectrum = false;
    int32_t CreateSpectrumFromLayerNr = 0;
    int32_t Accuracy = 0;
    double AccuracyRK = 0;
    double AccuracyStragg = 0;
    bool MultipleScattering = false;
    bool AutoStepWidthIn = false;
    bool AutoStepWidthOut = false;
    int32_t AccuracyCrSecStragg = 0;
    int32_t NumDVariation = 0;
    int32_t NumAlphaVariation = 0;
    int32_t SubstrateRoughnessDim = 0;
    int32_t PUModel = 0;
    int32_t NumberofPUIterations = 0;
    double MaxDepth = 0;
    bool CalculateToEMin = false;

    // Every option to its default.
    void Reset();
    // Copies all options.
    void SetEqual(const TCalc& Calc);
    // Writes the "Calculation" section of the printed report.
    void WriteFile(TTextWriter& F) const;
};
