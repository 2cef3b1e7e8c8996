// The lists of the cross-section directory: the catalogue "CRSEC.LST" (a
// catalogue that was read is written, read again and written again: both
// written texts must be equal), the lists of replaced cross-section files
// and SigmaCalc's list of reactions "SC.lst".
#include "fuzzsupport.h"

#include "foundation/globals.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "physics/sigmacalc.h"

#include <memory>
#include <vector>

namespace {

// Reads every record of a catalogue and writes them again.
std::string ReadAndWriteCatalogue(const std::string& text)
{
    TTextReader reader{text};
    TTextWriter writer;
    while (!reader.SeekEof()) {
        TCrSecData record(0, false);
        if (!Crseclistio::ReadItemInCrSecList(reader, record))
            break;
        Crseclistio::WriteItemInCrSecList(writer, record);
    }
    return writer.Text();
}

} // namespace

int fuzz_lists(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    switch (in.Pick(3)) {
    case 0: {
        const std::string first = ReadAndWriteCatalogue(std::string(in.Rest));
        const std::string second = ReadAndWriteCatalogue(first);
        if (first != second)
            Fuzz::RoundTripFailed("fuzz_lists", first, second);
        break;
    }
    case 1: {
        TReplaceCrSecFiles list;
        list.ReadDataFromFile(Fuzz::WriteScratchFile("Replace.txt", in.Rest));
        std::string name = "RBS/He_Si.r33";
        list.Replace(name, 0);
        break;
    }
    case 2: {
        Fuzz::WriteScratchFile("SC.lst", in.Rest);
        Path->CrSecDataPath = Fuzz::ScratchDir() + "input/";
        ListOfSigmaCalcCrSecs->Reset();
        Sigmacalc::ReadListOfSigmaCalcCrSecs();
        ListOfSigmaCalcCrSecs->Reset();
        break;
    }
    }
    return 0;
}
