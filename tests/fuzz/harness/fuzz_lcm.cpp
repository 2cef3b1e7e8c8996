// RUMP sample descriptions (".LCM"). Target and foil that were read are
// written, read again and written again: both written files must be equal.
#include "fuzzsupport.h"

#include "datafiles/legacy/rumpio.h"
#include "physics/target.h"

int fuzz_lcm(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    TTarget target, foil;
    if (!Rumpio::ReadRUMP_LCMFile(target, foil, Fuzz::WriteScratchFile("sample.lcm", in.Rest)))
        return 0;
    if (in.Pick(2) == 0)
        return 0;
    const std::string a = Fuzz::ScratchDir() + "input/first.lcm";
    const std::string b = Fuzz::ScratchDir() + "input/second.lcm";
    Rumpio::WriteRUMP_LCMFile(target, foil, a);
    TTarget target2, foil2;
    if (!Rumpio::ReadRUMP_LCMFile(target2, foil2, a))
        return 0; // nothing to write (no layer at all) reads as nothing
    Rumpio::WriteRUMP_LCMFile(target2, foil2, b);
    const std::string ta = Fuzz::ReadScratchFile(a), tb = Fuzz::ReadScratchFile(b);
    if (ta != tb)
        Fuzz::RoundTripFailed("fuzz_lcm", ta, tb);
    return 0;
}
