// The parts read from older text documents: setup, calculation options,
// target and layer files (the old layer-only form and the document form).
// A layer that was read is written as a layer file and read back.
#include "fuzzsupport.h"

#include "datafiles/legacy/simio.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <memory>

int fuzz_simioparts(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    const int pick = in.Pick(7);
    const std::string file = Fuzz::WriteScratchFile(pick == 2 || pick == 3 ? "part.tar" : "part.lay", in.Rest);
    switch (pick) {
    case 0: {
        auto setup = std::make_unique<TSetup>();
        TElement projectile;
        Simio::ReadSetupFile(file, *setup, projectile);
        break;
    }
    case 1: {
        TCalc calc;
        calc.Reset();
        Simio::ReadCalcFile(file, calc);
        break;
    }
    case 2:
    case 3: {
        TTarget target;
        Simio::ReadTargetFile(file, target, pick == 3);
        break;
    }
    case 4:
    case 5:
    case 6: {
        // Written and read again with the isotope option it was read with.
        const bool isotopes = pick != 6;
        TLayer layer;
        const bool ok = pick == 4   ? Simio::ReadLayerFile(file, layer, true)
                        : pick == 5 ? Simio::ReadLayerFileOld(file, layer)
                                    : Simio::ReadLayerFileNew(file, layer, false);
        if (!ok)
            break;
        const std::string a = Fuzz::ScratchDir() + "input/first.lay";
        const std::string b = Fuzz::ScratchDir() + "input/second.lay";
        if (!Simio::WriteLayerFile(a, layer, isotopes))
            break;
        TLayer again;
        if (!Simio::ReadLayerFile(a, again, isotopes))
            Fuzz::RoundTripFailed("fuzz_simioparts", Fuzz::ReadScratchFile(a), "(not readable)");
        if (!Simio::WriteLayerFile(b, again, isotopes))
            Fuzz::RoundTripFailed("fuzz_simioparts", Fuzz::ReadScratchFile(a), "(not writable)");
        const std::string ta = Fuzz::ReadScratchFile(a), tb = Fuzz::ReadScratchFile(b);
        if (ta != tb)
            Fuzz::RoundTripFailed("fuzz_simioparts", ta, tb);
        break;
    }
    }
    return 0;
}
