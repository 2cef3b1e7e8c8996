#pragma once
// The inputs and outputs of one spectrum calculation: the model it reads
// (projectile, setup, options, target, foil, window, cross sections), the
// spectra it fills and the progress display it reports to.
//
// A calculation never reaches for the program-wide objects: it works through
// the context it was started with. The context of the program's own
// calculation refers to the program-wide objects (TCalcContext::Program());
// a context of private copies lets several spectra be calculated at once.
// Dual scattering and the calculation variants rebind or change the objects
// of their context for nested passes and put them back afterwards.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class TElement;
class TSetup;
class TCalc;
class TTarget;
class TListOfCrSecs;
class TSpectrum;
class TStatus;

// Element and isotope spectra: SpectrumElements[Z][0] the element's spectrum,
// [Z][1..10] its isotopes in the order of the atom data (Z 1..100).
inline constexpr int MaxSpectrumElementZ = 100;
inline constexpr int MaxIsotopeSlots = 10;
using TSpectrumElements =
    std::array<std::array<std::unique_ptr<TSpectrum>, MaxIsotopeSlots + 1>, MaxSpectrumElementZ + 1>;

struct TCalcContext {
    TElement* Projectile = nullptr;
    TSetup* Setup = nullptr;
    TCalc* Calc = nullptr;
    TTarget* Target = nullptr;
    TTarget* TargetOut = nullptr; // Target itself unless outgoing particles see another target
    TTarget* Foil = nullptr;
    TTarget* Window = nullptr;
    TListOfCrSecs* ListOfCrSecs = nullptr;

    // The spectra filled: the total spectrum (none: nothing is added), the
    // element and isotope spectra (slots left empty are not filled), the
    // pile-up spectrum and the slot of the dual-scattering background.
    TSpectrum* Spectrum = nullptr;
    TSpectrumElements* SpectrumElements = nullptr;
    TSpectrum* PileupSpectrum = nullptr;
    std::unique_ptr<TSpectrum>* DSBackground = nullptr;

    // Progress, pending events and the user's abort; none for a calculation
    // that runs beside others (it reports nothing).
    TStatus* Status = nullptr;
    // Set by the caller of a calculation that runs beside others to stop it:
    // the pass ends after the step under way (its spectra then hold a part
    // of a pass). None: only Status can stop it.
    const std::atomic<bool>* Stop = nullptr;
    // A calculation of private copies running beside others: it leaves the
    // shared stopping data lists alone (their data are prepared one
    // calculation at a time) and shows no messages.
    bool Private = false;

    // Whether the user or the caller asked this calculation to stop.
    bool StopAsked() const;

    // The context of the program-wide objects and spectra.
    static TCalcContext Program();
};
