#include "engine/spectrumorigin.h"

#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/upileup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

void TSpectrumOrigin::Calculated(const TValues& Model, bool Added, bool WithDualScattering,
                                 std::shared_ptr<TSpectraBeforeDetector> Before)
{
    if (!Added) {
        Models.clear();
        Calculations = 0;
        DualScattering = false;
    }
    if (std::find(Models.begin(), Models.end(), Model) == Models.end())
        Models.push_back(Model);
    ++Calculations;
    // A sum holds dual scattering where any of its parts does.
    DualScattering = DualScattering || WithDualScattering;
    BeforeDetector = std::move(Before);
    // Known to be the spectrum shown once it is shown.
    ShownAfterDetector.reset();
    Last.reset();
}

void TSpectrumOrigin::BackgroundAdded(const TValues& Model, const TSpectrum& BackgroundBeforeDetector, bool BeforeKept)
{
    // The spectrum now holds dual scattering, of the model's (one more
    // where spectra of others are added).
    Take(Model, Modelcheck::TValueKind::DualScattering);
    if (std::find(Models.begin(), Models.end(), Model) == Models.end())
        Models.push_back(Model);
    Calculations = std::max(Calculations, 1);
    DualScattering = true;
    Last.reset();
    if (BeforeKept && BeforeDetector) {
        auto before = std::make_shared<TSpectraBeforeDetector>(*BeforeDetector);
        TSpectrum background;
        background.SetEqual(BackgroundBeforeDetector);
        before->Spectrum.Add(background);
        BeforeDetector = std::move(before);
    } else {
        BeforeDetector.reset();
    }
    ShownAfterDetector.reset();
}

void TSpectrumOrigin::EffectsApplied(const TValues& Model, std::shared_ptr<TSpectraBeforeDetector> Before)
{
    Take(Model, Modelcheck::TValueKind::DetectorEffect);
    BeforeDetector = std::move(Before);
    ShownAfterDetector.reset();
    Last.reset();
}

void TSpectrumOrigin::ShownAs(const TSpectrum& Shown)
{
    auto shown = std::make_shared<TSpectrum>();
    shown->SetEqual(Shown);
    ShownAfterDetector = std::move(shown);
}

bool TSpectrumOrigin::BeforeDetectorKeptFor(const TSpectrum& Shown) const
{
    if (!BeforeDetector || !ShownAfterDetector)
        return false;
    const TSpectrum& was = *ShownAfterDetector;
    return Shown.HighChannel == was.HighChannel &&
           std::equal(Shown.Data.begin(), Shown.Data.begin() + std::max(Shown.HighChannel, 0) + 1, was.Data.begin());
}

std::string TSpectrumOrigin::EffectsCannotBeTakenOut(const TSpectrum* Pileup) const
{
    // A pile-up of no counts is one held: only a spectrum with none beside
    // it (an older document, a pile-up deleted before the save) cannot give
    // back the pile-up it holds.
    if (Known() && ListedValue(Models.back(), "Setup pile-up") == 1 && !Pileup)
        return "it holds a pile-up that is not shown beside it (the document holds none)";
    return {};
}

void TSpectrumOrigin::TakeOutEffects(TSpectrum& Spectrum, const TSpectrum* Pileup,
                                     const std::vector<TSpectrum*>& Parts) const
{
    if (!Known())
        return;
    const TValues& was = Models.back();
    if (ListedValue(was, "Setup pile-up") == 1 && Pileup) {
        TSpectrum pileup;
        pileup.SetEqual(*Pileup);
        Spectrum.Subtract(pileup);
        // The pile-up reaches twice the last channel of the spectrum it was
        // made of, and held all of the counts above it.
        if (pileup.HighChannel > 0 && pileup.HighChannel < MaxSpectrumChannel)
            Spectrum.HighChannel = std::min(Spectrum.HighChannel, pileup.HighChannel / 2);
    }
    if (ListedValue(was, "Setup live-time correction") == 1) {
        const double real = ListedValue(was, "Setup real time"), live = ListedValue(was, "Setup live time");
        if (real >= 1e-6) {
            // The correction multiplied by live / real.
            Upileup::CorrectLiveTime(Spectrum, real, live);
            for (TSpectrum* e : Parts)
                if (e)
                    Upileup::CorrectLiveTime(*e, real, live);
        }
    }
}

void TSpectrumOrigin::Take(const TValues& Model, Modelcheck::TValueKind Kind)
{
    // In the order of Model, so that a model that now has all of Model's
    // values is Model's list (and known as the same model); the values of
    // its own Model does not list after.
    std::vector<TValues> models;
    for (TValues& was : Models) {
        std::map<std::string, const Modelcheck::TModelValue*> own;
        for (const Modelcheck::TModelValue& v : was)
            if (v.Kind != Kind)
                own[v.Key] = &v;
        TValues now;
        for (const Modelcheck::TModelValue& v : Model) {
            if (v.Kind == Kind) {
                now.push_back(v);
            } else if (const auto o = own.find(v.Key); o != own.end()) {
                now.push_back(*o->second);
                own.erase(o);
            }
        }
        for (const Modelcheck::TModelValue& v : was)
            if (own.count(v.Key))
                now.push_back(v);
        was = std::move(now);
    }
    // Models that became the same are listed once.
    for (TValues& m : Models)
        if (std::find(models.begin(), models.end(), m) == models.end())
            models.push_back(std::move(m));
    Models = std::move(models);
}

namespace {

// A value no document holds: the target of outgoing particles of its own
// (every value listed of it) and the shift of outgoing particles (the
// target's, the foil's, the window's).
bool NotInDocument(const Modelcheck::TModelValue& v) { return v.Key.starts_with("Target of outgoing particles "); }
bool ShiftOfOutgoing(const Modelcheck::TModelValue& v) { return v.Key.ends_with(" shift of outgoing particles"); }

} // namespace

TSpectrumOrigin::TValues TSpectrumOrigin::DocumentModel(const TValues& Program)
{
    TValues r;
    r.reserve(Program.size());
    for (const Modelcheck::TModelValue& v : Program) {
        if (NotInDocument(v))
            continue;
        r.push_back(v);
        if (ShiftOfOutgoing(r.back()))
            r.back().Value = 0;
    }
    return r;
}

TStoredSpectrumOrigin TSpectrumOrigin::Stored(const TValues& Program) const
{
    const TValues Base = DocumentModel(Program);
    TStoredSpectrumOrigin r;
    r.Calculations = Calculations;
    r.DualScattering = DualScattering;
    std::map<std::string, const Modelcheck::TModelValue*> base;
    for (const Modelcheck::TModelValue& v : Base)
        base[v.Key] = &v;
    for (const TValues& m : Models) {
        TStoredSpectrumOrigin::TModel d;
        std::map<std::string, bool> listed;
        for (const Modelcheck::TModelValue& v : m) {
            listed[v.Key] = true;
            const auto b = base.find(v.Key);
            if (b == base.end() || !(*b->second == v))
                d.Changed.push_back(v);
        }
        for (const Modelcheck::TModelValue& v : Base)
            if (!listed.count(v.Key))
                d.Absent.push_back(v.Key);
        r.Models.push_back(std::move(d));
    }
    return r;
}

TSpectrumOrigin TSpectrumOrigin::FromStored(const TStoredSpectrumOrigin& Stored, const TValues& Program)
{
    const TValues Base = DocumentModel(Program);
    std::map<std::string, const Modelcheck::TModelValue*> base;
    for (const Modelcheck::TModelValue& v : Base)
        base[v.Key] = &v;
    TSpectrumOrigin r;
    r.Calculations = Stored.Calculations;
    r.DualScattering = Stored.DualScattering;
    for (const TStoredSpectrumOrigin::TModel& d : Stored.Models) {
        std::map<std::string, const Modelcheck::TModelValue*> changed;
        for (const Modelcheck::TModelValue& v : d.Changed)
            changed[v.Key] = &v;
        TValues m;
        // In the order of the program's model (the values the document does
        // not hold in their place), what it lacks after.
        for (const Modelcheck::TModelValue& p : Program) {
            if (std::find(d.Absent.begin(), d.Absent.end(), p.Key) != d.Absent.end())
                continue;
            const auto c = changed.find(p.Key);
            if (c != changed.end()) {
                m.push_back(*c->second);
                changed.erase(c);
            } else if (const auto b = base.find(p.Key); b != base.end()) {
                m.push_back(*b->second);
            }
        }
        for (const Modelcheck::TModelValue& v : d.Changed)
            if (changed.count(v.Key))
                m.push_back(v);
        if (std::find(r.Models.begin(), r.Models.end(), m) == r.Models.end())
            r.Models.push_back(std::move(m));
    }
    return r;
}

double ListedValue(const std::vector<Modelcheck::TModelValue>& Values, const char* Key)
{
    for (const Modelcheck::TModelValue& v : Values)
        if (v.Key == Key)
            return v.Value;
    return std::numeric_limits<double>::quiet_NaN();
}

std::string UnusableRecord(const TStoredSpectrumOrigin& Stored, const TSpectrumOrigin::TValues& Base)
{
    // A background added of another model joins its model without a
    // calculation: only a record without dual scattering counts them.
    if (!Stored.DualScattering && Stored.Models.size() > size_t(std::max(Stored.Calculations, 0)))
        return std::to_string(Stored.Models.size()) + " models for " + std::to_string(Stored.Calculations) +
               (Stored.Calculations == 1 ? " calculation" : " calculations");
    for (const TStoredSpectrumOrigin::TModel& d : Stored.Models) {
        std::map<std::string, int> given;
        for (const Modelcheck::TModelValue& v : d.Changed) {
            if (given[v.Key]++ > 0)
                return v.Key + " given twice";
            if (std::string f = Modelcheck::ListedValueFinding(v); !f.empty())
                return f;
        }
        for (const std::string& key : d.Absent)
            if (given[key]++ > 0)
                return key + " given twice";
    }
    // Each model as the record rebuilds it against the document's.
    TStoredSpectrumOrigin one;
    one.Calculations = 1;
    for (const TStoredSpectrumOrigin::TModel& d : Stored.Models) {
        one.Models = {d};
        const TSpectrumOrigin m = TSpectrumOrigin::FromStored(one, Base);
        if (std::string f = Modelcheck::ListedModelFinding(m.Models.front()); !f.empty())
            return f;
    }
    return {};
}
