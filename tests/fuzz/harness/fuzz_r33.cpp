// Cross-section files in the R33 exchange format: the keyword lines, then the
// data rows (with and without the error points).
#include "fuzzsupport.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/crsecdata.h"
#include "physics/r33io.h"

int fuzz_r33(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    Fuzz::WriteScratchFile("reaction.r33", in.Rest);
    Path->CrSecDataPath = Fuzz::ScratchDir() + "input/";
    const bool errorPoints = in.Pick(2) == 1;
    TCrSecData record(0, errorPoints);
    record.FileName = "reaction.r33";
    record.CreateData(errorPoints);
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(record, error, usable);
    if (!error && usable)
        R33io::ReadR33FileData(record, error, errorPoints);
    return 0;
}
