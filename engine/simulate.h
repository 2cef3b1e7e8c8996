#pragma once
// The simulation object and the spectra a calculation fills.
//
// Callers outside the engine use only Preset, CreateSpectrum, OpenLogFile,
// StartCalculateSpectrum, CalculateDSBackground, CalculateLifeTimeCorrection,
// DoneSpectrum and CloseLogFile (plus the pile-up routines and the fit).
// A typical calculation:
//     Simulate->SimulationAborted = Simulate->DataOverflow = false;
//     Simulate->CreateSpectrum(0, {});
//     Simulate->OpenLogFile();
//     Simulate->StartCalculateSpectrum();   // throws EEngineError, ELogFileError
//     ... copy ::Spectrum and ::SpectrumElements ...
//     Simulate->DoneSpectrum();
//
// While StartCalculateSpectrum runs, progress reports let pending events run.
// Commands that would replace the model or the spectra then must be refused:
// Status->Busy() is true, CalculatingSpectrum() is true, and a second
// StartCalculateSpectrum, CreateSpectrum or DoneSpectrum throws EEngineBusy.

#include "engine/calccontext.h"
#include "engine/calclog.h"
#include "engine/engineerror.h"
#include "engine/spectrum.h"
#include "physics/ionstate.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class TTarget;
class TListOfCrSecs;
class TElement;
class TIsotope;
class TExitTables;

// The spectra of the calculation under way; they exist from CreateSpectrum to DoneSpectrum.
extern std::unique_ptr<TSpectrum> Spectrum;
extern TSpectrumElements SpectrumElements;
extern std::unique_ptr<TSpectrum> PileupSpectrum;
extern std::unique_ptr<TSpectrum> DSBackground;

// The spectra of a calculation as its passes made them, before the detector
// effects (pile-up and the live-time correction) are applied: the total
// spectrum and each element and isotope spectrum the calculation filled.
struct TSpectraBeforeDetector {
    struct TPart {
        int Z = 0, Iso = 0; // SpectrumElements[Z][Iso]
        TSpectrum Spectrum;
    };
    TSpectrum Spectrum;
    std::vector<TPart> Parts;
};

// State of the dual-scattering calculation of a primary pass: a copy of the
// target with natural elements and Rutherford backscattering cross sections.
class TDualScattering {
public:
    TDualScattering();
    ~TDualScattering();
    TDualScattering(const TDualScattering&) = delete;
    TDualScattering& operator=(const TDualScattering&) = delete;

    std::unique_ptr<TTarget> DSTarget;
    std::unique_ptr<TListOfCrSecs> DSListOfCrSecs;

    void Init(const TElement& Projectile, const TTarget& Target);
    // Exchanges the two target references and the two list references.
    static void SwapTarget(TTarget*& T1, TTarget*& T2, TListOfCrSecs*& L1, TListOfCrSecs*& L2);
};

// Per-reaction memory of a pass (previous outgoing distribution, cross section
// and the two shifts), reused from pass to pass.
struct TReactionMemory {
    TaGauss PrevOut;
    double PrevCrSec = 0;
    double PrevShift1 = 0;
    double PrevShift2 = 0;
};

// One reaction of the layer a pass is in: element el, isotope iso and
// cross-section data set k of that isotope (iso 0: an element without reactions).
struct TPassReaction {
    int el = 0, iso = 0, k = 0;
    TIsotope* isotope = nullptr;
    int elementZ = 0;
    double weight = 0;  // concentration of the element times abundance of the isotope
    int slot = 0;       // isotope spectrum slot
    bool lastOfElement = false;
};

class TSimulate {
public:
    TSimulate();
    ~TSimulate();
    TSimulate(const TSimulate&) = delete;
    TSimulate& operator=(const TSimulate&) = delete;

    int32_t NumberOfScatters = 1;  // generation of the pass under way
    double StartingDepth = 0;      // depth at which a pass starts its beam
    TaGauss StartingStraggling;    // energy spread of the beam at the start of a pass
    bool SimulationAborted = false;
    bool DataOverflow = false;
    // Set: a calculation of the program-wide spectra keeps them, as the
    // passes made them, in BeforeDetector before it applies the detector
    // effects (so that these can be applied again, once, to the same spectra).
    bool KeepBeforeDetector = false;
    TSpectraBeforeDetector BeforeDetector;
    TLogFile LogFile;
    std::unique_ptr<TDualScattering> DualScattering; // only during a primary pass with dual scattering
    bool IncidentIonEnergyIsZero = false;

    // Log file "TARVEX.LOG" in the log directory (only while Calc->LogFile is on).
    void OpenLogFile();   // creates it with the version line
    void AppendLogFile(); // opens it for appending (creating it when missing)
    void CloseLogFile();
    // The version line: "TARVEX " + display version + " ".
    static std::string LogVersionText();
    // The clock of the log's time lines (calculation, writing the log,
    // progress window) in milliseconds: the steady clock. A test puts in a
    // clock that counts something instead (e.g. the bytes of the log).
    double (*LogClockMs)() = SteadyClockMs;
    static double SteadyClockMs();

    void CreateSpectrum(int NumExternalZ, const std::vector<int>& ExternalZList);
    void ResetSpectrumData(bool ResetPileUpSpectrum, bool ResetDSBackground);
    void DoneSpectrum();

    // Defaults at start-up and after a reset of the document (Target must be empty).
    void Preset();

    // One full spectrum calculation of the program-wide objects into the
    // program-wide spectra (see the header comment).
    void StartCalculateSpectrum();
    // The same calculation for the objects and spectra of Ctx. The spectra of
    // Ctx must exist (their data reset); a context without Status neither
    // reports progress nor can be aborted.
    void StartCalculateSpectrum(TCalcContext& Ctx);
    // Dispatch to the thickness and angle variants; every variant ends in one pass.
    void CalculateSpectrum();
    // One pass of the simulation for the present state of the model objects.
    void CalculateSpectrumSingle();

    // The tables of the way out through whole layers (on by default; off: every
    // particle crosses the layers one by one, the reference for the tests).
    bool UseExitTables = true;
    // The tables of the primary pass under way (kept from pass to pass for their memory).
    TExitTables& ExitTables() { return *FExitTables; }

    // True while StartCalculateSpectrum runs.
    bool CalculatingSpectrum() const { return FCalculating; }

    // The context of the calculation under way.
    TCalcContext& Ctx() { return *FCtx; }

    // --- Thickness and angle variants, live time, dual scattering ---
    void CalculateSpectrumDDistribution();
    void CalculateSpectrumAlphaDistribution();
    void CalculateLifeTimeCorrection();
    void CalculateDualScattering(int lay, int el, double xin0, double xin1, double Ein0, double Ein1, double Straggin0,
                                 double Straggin1);
    // The dual-scattering background of the model: the spectrum with dual
    // scattering less the one without. An engine error (a value the check
    // before a calculation refuses, named in its text) is passed on with the
    // model's options as they were; an abort leaves the background empty.
    // BeforeDetectorBackground (when given) receives the background of the
    // spectra before the detector effects, PileupOfBackground (when given)
    // the pile-up it adds (the pile-up of the spectrum with dual scattering
    // less that of the one without; empty with the pile-up off).
    bool CalculateDSBackground(TSpectrum& DSBackgroundSpectrum, TSpectrum* BeforeDetectorBackground = nullptr,
                               TSpectrum* PileupOfBackground = nullptr);
    bool CalculateDSBackgroundRough();
    // Pile-up of Spectrum into PileupSpectrum with the setup's pulse times and
    // the calculation's model, added to Spectrum; false when aborted.
    bool CalculatePileupOfSpectrum();

    // Copies the context's spectra into BeforeDetector.
    void KeepSpectraBeforeDetector(const TCalcContext& C);

private:
    void CheckNotCalculating() const;
    // A calculation answers with finite counts or not at all: throws
    // EEngineError naming the spectrum, the channel and its count when one
    // of the context's spectra holds a count that is not a finite number.
    static void CheckFiniteSpectra(const TCalcContext& C);
    // Resets the data of the context's total, element and isotope and pile-up spectra.
    void ResetContextSpectra();

    // Makes the program-wide objects the context of a calculation step called
    // from outside when no calculation is under way.
    class TContextScope {
    public:
        explicit TContextScope(TSimulate& S);
        ~TContextScope();
        TContextScope(const TContextScope&) = delete;
        TContextScope& operator=(const TContextScope&) = delete;

    private:
        TSimulate& FS;
        bool FSet = false;
    };
    TCalcContext* FCtx = nullptr;
    TCalcContext FProgramCtx;

    bool FCalculating = false;
    // Working memory of the passes, one block per generation (a deque: a
    // second-generation pass adding its block leaves the primary pass's block
    // where it is).
    std::deque<std::vector<TReactionMemory>> FReactionMemory;
    std::deque<std::vector<TPassReaction>> FReactionLists;
    std::unique_ptr<TExitTables> FExitTables;
    friend class TPassRunner;
};

extern TSimulate* Simulate;
extern TListOfCrSecs* ListOfCrSecs;

// Creates ListOfCrSecs, then Simulate, and runs Preset.
void InitSimulate();
void DoneSimulate();
