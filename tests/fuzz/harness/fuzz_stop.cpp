// Stopping data: the user's stopping table, the generated Ziegler-Biersack,
// KKK and SRIM tables (2 MeV helium in silicon, models with the nuclear
// part), the atom data "ATOMDATA.DAT", the screening tables
// "Universal_CS.dat" and the small correction tables.
#include "fuzzsupport.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "physics/stopdata.h"
#include "physics/stopgen.h"
#include "physics/universal.h"

#include <memory>

namespace {

// Reads one stopping table of helium-4 in silicon and evaluates it.
void ReadTable(int electronicModel, const std::string& name, std::string_view text)
{
    Fuzz::WriteScratchFile(name, text);
    TStopData stop;
    stop.Z1 = 2;
    stop.M1 = 4.0026;
    stop.Z2 = 14;
    if (stop.ReadData(electronicModel, 1))
        for (double e : {0.0, 1.0, 500.0, 2000.0, 1e9})
            stop.InterpolateXY(e);
}

} // namespace

int fuzz_stop(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    const std::string input = Fuzz::ScratchDir() + "input/";
    // Data files are looked up in the input folder alone.
    Path->UserDataPath = Fuzz::ScratchDir() + "nouser/";
    Path->StopDataPath = input;
    switch (in.Pick(8)) {
    case 0: ReadTable(3, "STOP_2_4_14.DAT", in.Rest); break;
    case 1: ReadTable(1, Zb::ZBStoppingFileName(2, 4.0026, 14), in.Rest); break;
    case 2: ReadTable(2, Kkkns::KKKNSStoppingFileName(2, 4.0026, 14), in.Rest); break;
    case 3: ReadTable(4, Srim2003::SRIM2003StoppingFileName(2, 4.0026, 14), in.Rest); break;
    case 4: {
        Fuzz::WriteScratchFile("ATOMDATA.DAT", in.Rest);
        Path->AtomDataPath = input;
        auto list = std::make_unique<TListOfElements>();
        if (list->ReadData()) {
            list->ElementM(14);
            list->IsotopeAbundantM(2);
        }
        break;
    }
    case 5: {
        auto universal = std::make_unique<TUniversal>(Fuzz::WriteScratchFile("Universal_CS.dat", in.Rest));
        if (universal->Loaded())
            for (double e : {1.0, 100.0, 2000.0})
                universal->ScreeningFactor(2, 4.0026, 79, 196.97, e, 2.8);
        break;
    }
    case 6: {
        Fuzz::WriteScratchFile("LCORRHI.DAT", in.Rest);
        TLambdaCorr corr;
        if (corr.ReadData())
            corr.Factor(8);
        break;
    }
    case 7: {
        Fuzz::WriteScratchFile("YANG_COEFF.DAT", in.Rest);
        TStraggDataYang yang;
        if (yang.ReadData())
            yang.Straggling_Chu(14, 500.0);
        break;
    }
    }
    return 0;
}
