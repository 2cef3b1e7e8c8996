// The older text document (".tvd") read from memory. A document that was
// read is written, read again and written again: both written files must be
// equal.
#include "fuzzsupport.h"

#include "datafiles/legacy/simio.h"
#include "engine/spectrum.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <memory>

namespace {

// Holds every object one reading of a TVD document fills. The first read and the re-read each get
// their own TDoc, so the second read starts from freshly made objects and not from what the first
// left behind.
struct TDoc {
    TSetup setup;
    TCalc calc;
    TElement projectile;
    TTarget target, foil;
    TListOfCrSecs crsecs;
    Simio::TTVDChart chart;
    TListOfSpectra spectra;
    bool crsecsRead = false;
    // Calculation options start from their reset state before a reader fills them.
    TDoc() { calc.Reset(); }
    // Experimental spectrum first, simulated second, then the others in list order. An absent
    // experimental or simulated spectrum goes in as a null pointer, so the two leading slots stay
    // where they are.
    std::vector<const TSpectrum*> Spectra() const
    {
        std::vector<const TSpectrum*> v{spectra.ExpSpectrum.get(), spectra.SimSpectrum.get()};
        for (const auto& s : spectra.Spectrum)
            v.push_back(s.get());
        return v;
    }
    bool Write(const std::string& file) const
    {
        return Simio::WriteTVDFile(file, setup, calc, projectile, target, foil, crsecs, chart, Spectra(), false);
    }
};

} // namespace

int fuzz_tvd(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    auto d = std::make_unique<TDoc>();
    // A document the reader refuses ends the input quietly; only a crash or a broken round trip is
    // a finding.
    if (!Simio::ReadTVDFromMemory(std::string(in.Rest), d->setup, d->calc, d->projectile, d->target, d->foil, d->crsecs,
                                  d->chart, d->spectra, d->crsecsRead))
        return 0;
    // An even selector byte fuzzes reading alone. For example, selector 6 gives Pick(2) = 0 and
    // stops here.
    if (in.Pick(2) == 0)
        return 0;
    const std::string a = Fuzz::ScratchDir() + "input/first.tvd";
    const std::string b = Fuzz::ScratchDir() + "input/second.tvd";
    // A document that was read but cannot be written is not a finding. Once the first file exists,
    // failing to read it or write it again is a finding.
    if (!d->Write(a))
        return 0;
    auto e = std::make_unique<TDoc>();
    if (!Simio::ReadTVDFile(a, e->setup, e->calc, e->projectile, e->target, e->foil, e->crsecs, e->chart, e->spectra,
                            e->crsecsRead))
        Fuzz::RoundTripFailed("fuzz_tvd", Fuzz::ReadScratchFile(a), "(not readable)");
    if (!e->Write(b))
        Fuzz::RoundTripFailed("fuzz_tvd", Fuzz::ReadScratchFile(a), "(not writable)");
    const std::string ta = Fuzz::ReadScratchFile(a), tb = Fuzz::ReadScratchFile(b);
    // The two written texts are compared, not the objects, so text both writes produce alike is
    // not checked against the input.
    if (ta != tb)
        Fuzz::RoundTripFailed("fuzz_tvd", ta, tb);
    return 0;
}
