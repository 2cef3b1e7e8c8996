#pragma once
// The program's unit conversions, in one place.
//
// Inside the model angles are radians, energies keV, areal densities and
// depths 10^15 atoms/cm², and Gaussian widths are held as standard deviations
// (sigma) or variances; files, dialogs and automation show degrees and FWHM.
// The factors below are the ones the data files and the calculation have
// always used, digit for digit: a file written today reads back to the same
// bits, and results do not move in the last place. Write `x * Units::DegToRad`
// rather than an expression of pi, and `w * w * Units::FWHM2ToSigma2` rather
// than `w * w / (8 * ln 2)`, so that every conversion rounds the same way.

namespace Units {

// --- angles -----------------------------------------------------------------
inline constexpr double DegToRad = 0.017453292519943295; // pi / 180
inline constexpr double RadToDeg = 57.29577951308232;    // 180 / pi

// --- Gaussian widths --------------------------------------------------------
inline constexpr double SigmaToFWHM = 2.354820045031;    // 2 sqrt(2 ln 2)
inline constexpr double FWHMToSigma = 0.424660900146;    // 1 / (2 sqrt(2 ln 2))
inline constexpr double FWHM2ToSigma2 = 0.1803368801111; // 1 / (8 ln 2): variance per FWHM²
// Half widths: a split normal's half-width at half maximum per sigma of the
// half, and its reciprocal.
inline constexpr double SigmaToHWHM = 1.177410022515; // sqrt(2 ln 2)
inline constexpr double HWHMToSigma = 0.849321800292; // 1 / sqrt(2 ln 2)

// --- energies ---------------------------------------------------------------
inline constexpr double KeVPerMeV = 1000;
inline constexpr double EVPerKeV = 1000;

// --- areal density ----------------------------------------------------------
// The model's unit of areal density and depth, in atoms/cm².
inline constexpr double ArealDensityUnit = 1e15;

} // namespace Units
