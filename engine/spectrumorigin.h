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
    // The model of a calculation joins those it holds (Added) or replaces them.
    void Calculated(const TValues& Model, bool Added, bool WithDualScattering);
    // The values of the kind Kind become those of Model in every model held
    // (the command that applies them has applied them).
    void Take(const TValues& Model, Modelcheck::TValueKind Kind);
    // The record for a document whose model is Base, and back.
    TStoredSpectrumOrigin Stored(const TValues& Base) const;
    static TSpectrumOrigin FromStored(const TStoredSpectrumOrigin& Stored, const TValues& Base);
};

// The value listed under Key in Values (not a number when none is).
double ListedValue(const std::vector<Modelcheck::TModelValue>& Values, const char* Key);
