#pragma once
// Where a simulated spectrum comes from: the values of each model it was
// calculated from (the list the check before a calculation walks), which
// effects it holds and whether it is a sum of several calculations. The
// record travels with the spectrum: beside the chart's simulated series,
// and in a saved document beside its simulated spectrum, so that every
// command that adds to the spectrum or applies to it can tell what it holds
// instead of guessing it from the model of the moment.

#include "engine/modelcheck.h"

#include <memory>
#include <string>
#include <vector>

class TSpectrum;
struct TSpectraBeforeDetector;

// The record as a document keeps it: each model as the values in which it
// differs from the document's own model, so that the spectrum of the saved
// model is recorded by no value at all.
struct TStoredSpectrumOrigin {
    struct TModel {
        // The values it has and the document's model has not, or has another of.
        std::vector<Modelcheck::TModelValue> Changed;
        // The keys of the document's model's values it does not list.
        std::vector<std::string> Absent;
    };
    std::vector<TModel> Models;
    int Calculations = 0;
    bool DualScattering = false;
};

struct TSpectrumOrigin {
    using TValues = std::vector<Modelcheck::TModelValue>;
    // One list per model whose spectrum it holds (a model added again is
    // listed once), in the order they were added. The detector effects and
    // dual scattering among the values are those applied to the spectrum.
    // Empty: nothing is known of it.
    std::vector<TValues> Models;
    // The number of calculations added up in it; more than one: a sum.
    int Calculations = 0;
    // It holds dual scattering: calculated with it on, or with the
    // dual-scattering background added to it.
    bool DualScattering = false;

    // Kept in memory only: the spectra as their calculation made them before
    // the detector effects, and the spectrum shown after them, by which they
    // are known to belong to the spectrum still shown.
    std::shared_ptr<TSpectraBeforeDetector> BeforeDetector;
    std::shared_ptr<TSpectrum> ShownAfterDetector;
    // Kept in memory only, where it is a sum: the spectrum of the model of
    // its last calculation alone (a fit's end, added to the spectra shown
    // before), while the spectrum shown is still ShownAfterDetector.
    std::shared_ptr<TSpectrum> Last;

    bool Known() const { return !Models.empty(); }
    bool IsSum() const { return Calculations > 1; }
    void Clear() { *this = TSpectrumOrigin(); }

    // What happens to the spectrum, one member each, taken by every road
    // (the window's commands and automation alike).
    //
    // A calculation of Model made the spectrum (Added false) or was added
    // to it (Added: spectra added on purpose); WithDualScattering: with dual
    // scattering on. Before: the spectra as it made them before the detector
    // effects (the sum's, where added), which it applied to them once.
    void Calculated(const TValues& Model, bool Added, bool WithDualScattering,
                    std::shared_ptr<TSpectraBeforeDetector> Before = {});
    // The dual-scattering background of Model was added to the spectrum;
    // BackgroundBeforeDetector: the background before the detector effects,
    // added to the spectra kept before them where these are of the spectrum
    // (BeforeKept).
    void BackgroundAdded(const TValues& Model, const TSpectrum& BackgroundBeforeDetector, bool BeforeKept);
    // The detector effects of Model (live-time correction, pile-up) were
    // applied to Before, the spectra before them.
    void EffectsApplied(const TValues& Model, std::shared_ptr<TSpectraBeforeDetector> Before);
    // The spectrum was deleted: nothing is known of a spectrum that is not
    // there, and no spectra before the detector effects belong to it.
    void Deleted() { Clear(); }
    // The spectrum is shown as Shown, after its detector effects: the
    // spectra kept before them are of it as long as it is shown so.
    void ShownAs(const TSpectrum& Shown);
    bool BeforeDetectorKeptFor(const TSpectrum& Shown) const;

    // Why the detector effects of the model of its last calculation cannot
    // be taken out of the spectrum shown (empty: they can). Pileup: the
    // pile-up spectrum held beside it, of no counts or not; nullptr where
    // none is (a document of an older version that holds none).
    std::string EffectsCannotBeTakenOut(const TSpectrum* Pileup) const;
    // Takes them out of Spectrum and of its Parts (the element and isotope
    // spectra): the pile-up held beside it subtracted, the live-time
    // correction undone.
    void TakeOutEffects(TSpectrum& Spectrum, const TSpectrum* Pileup, const std::vector<TSpectrum*>& Parts) const;

    // The values of the kind Kind become those of Model in every model held
    // (the command that applies them has applied them).
    void Take(const TValues& Model, Modelcheck::TValueKind Kind);
    // The record for a document of the program's model Base, and back (Base
    // then the program's model after the document was read). The record is
    // of the model as the document holds it (DocumentModel), so that what
    // the document does not hold travels in the record.
    TStoredSpectrumOrigin Stored(const TValues& Base) const;
    static TSpectrumOrigin FromStored(const TStoredSpectrumOrigin& Stored, const TValues& Base);
    // The program's model as a document holds it, and as it opens: a
    // document holds no target of outgoing particles of its own and no shift
    // of outgoing particles (it opens with none, and 0).
    static TValues DocumentModel(const TValues& Program);
};

// Why a record read from a document cannot be of a calculation, Base the
// document's model (its values as listed): "" when it can be, else what
// rules it out, "Setup live time = nan", "3 models for 1 calculation",
// "Setup live time given twice", ... A value it gives is held to the limits a
// calculation holds that field to, each model it records to the rules
// between values (Modelcheck::ListedValueFinding, ListedModelFinding).
std::string UnusableRecord(const TStoredSpectrumOrigin& Stored, const TSpectrumOrigin::TValues& Base);

// The value listed under Key in Values (not a number when none is).
double ListedValue(const std::vector<Modelcheck::TModelValue>& Values, const char* Key);
