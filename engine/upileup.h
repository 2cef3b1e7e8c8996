#pragma once
// Detector effects applied to a spectrum after the simulation passes (and by
// the main window to measured spectra): pile-up of pulses and the live-time
// correction.
//
// Pile-up models: 0 accurate (pulse-shape time windows, optional pile-up
// rejector), 1 fast (self-convolution with one pulse length); other model
// numbers give an empty pile-up spectrum.
//
// Channels of a spectrum above its HighChannel count as empty.

#include <cstdint>

class TSetup;
class TSpectrum;
class TStatus;

namespace Upileup {

// The timing values a pile-up calculation uses (seconds).
struct TPileupSettings {
    double TReal = 0;         // real (clock) time of the acquisition
    double PulseRiseTime = 0; // rise time of the amplifier pulse
    bool PUROn = false;       // pile-up rejector in use (accurate model, gain term only)
    double PURTime = 0;       // longest time window the rejector lets through
    double PulseLength = 0;   // tau of the model: rise time (0), fast time (1)
};

// The settings of Setup for the given model.
TPileupSettings PileupSettings(const TSetup& Setup, int32_t PUModel);
// The same for the program-wide Setup.
TPileupSettings SetupPileupSettings(int32_t PUModel);

// Multiplies channels 0..HighChannel by TLive/TReal (by 1 unless both times
// exceed 1e-6 s).
void CorrectLiveTime(TSpectrum& Spectrum, double TLive, double TReal);

// Time window (s) in which two pulses of heights a and b (channels) pile up to
// a pulse of height c; 0 unless a > 0, b > 0 and max(a, b) <= c <= a + b.
// With PUR the two window limits are cut to PURTime.
double PileupTime(int32_t a, int32_t b, int32_t c, bool PUR, double PulseRiseTime, double PURTime);
// The same with the rise time and rejector time of Setup.
double PileupTime(int32_t Channel1, int32_t Channel2, int32_t Channel, bool PUR);

// Fills PileupSpectrum (reset first, named "Pile-up") with the pile-up of
// Spectrum: P[c] = gain into c - loss out of c, for c = 1 .. min(2 HighChannel, 8192).
// With AddToSpectrum the pile-up is added into Spectrum, whose HighChannel
// becomes that of the pile-up spectrum. The accurate model reports progress
// every 100 channels through Status and returns false when the user aborted
// (the pile-up spectrum then holds the channels done so far). No pile-up
// (true, empty spectrum) when TReal is below 1e-6 s.
bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum,
                     const TPileupSettings& Settings);
// The same reporting to Progress (none: no reports, no abort).
bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum,
                     const TPileupSettings& Settings, TStatus* Progress);
// The same with the settings of Setup.
bool CalculatePileup(TSpectrum& Spectrum, TSpectrum& PileupSpectrum, int32_t PUModel, bool AddToSpectrum);

} // namespace Upileup
