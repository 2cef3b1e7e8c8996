#include "engine/spectrumorigin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

void TSpectrumOrigin::Calculated(const TValues& Model, bool Added, bool WithDualScattering)
{
    if (!Added) {
        Models.clear();
        Calculations = 0;
        DualScattering = false;
    }
    if (std::find(Models.begin(), Models.end(), Model) == Models.end())
        Models.push_back(Model);
    ++Calculations;
    DualScattering = DualScattering || WithDualScattering;
    Last.reset();
}

void TSpectrumOrigin::Take(const TValues& Model, Modelcheck::TValueKind Kind)
{
    for (TValues& was : Models) {
        std::erase_if(was, [&](const Modelcheck::TModelValue& v) { return v.Kind == Kind; });
        for (const Modelcheck::TModelValue& v : Model)
            if (v.Kind == Kind)
                was.push_back(v);
    }
}

TStoredSpectrumOrigin TSpectrumOrigin::Stored(const TValues& Base) const
{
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

TSpectrumOrigin TSpectrumOrigin::FromStored(const TStoredSpectrumOrigin& Stored, const TValues& Base)
{
    TSpectrumOrigin r;
    r.Calculations = Stored.Calculations;
    r.DualScattering = Stored.DualScattering;
    for (const TStoredSpectrumOrigin::TModel& d : Stored.Models) {
        std::map<std::string, const Modelcheck::TModelValue*> changed;
        for (const Modelcheck::TModelValue& v : d.Changed)
            changed[v.Key] = &v;
        TValues m;
        // In the order of the document's model, what it lacks after.
        for (const Modelcheck::TModelValue& v : Base) {
            if (std::find(d.Absent.begin(), d.Absent.end(), v.Key) != d.Absent.end())
                continue;
            const auto c = changed.find(v.Key);
            if (c == changed.end()) {
                m.push_back(v);
            } else {
                m.push_back(*c->second);
                changed.erase(c);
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
