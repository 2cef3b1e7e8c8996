// RUMP sample descriptions (".LCM"). Target and foil that were read are
// written, read again and written again: both written files must describe
// the same sample (see SameSample).
#include "fuzzsupport.h"

#include "datafiles/legacy/rumpio.h"
#include "physics/target.h"

#include <sstream>
#include <string>

namespace {

// The reader scales a layer's fractions to a sum of 1 (RUMP itself reads them
// as ratios), and the file holds 15 significant digits: the fractions of a
// read file sum to 1 only to within the last digit, so scaling them again may
// move a fraction by one unit in its 15th digit. That is no change of the
// sample. Composition lines are therefore compared to within 1e-13 of each
// fraction; every other line (thicknesses, layer numbers, elements) and any
// larger difference must be equal.
bool SameSample(const std::string& first, const std::string& second)
{
    std::istringstream a(first), b(second);
    std::string la, lb;
    while (true) {
        const bool moreA = bool(std::getline(a, la)), moreB = bool(std::getline(b, lb));
        if (moreA != moreB)
            return false;
        if (!moreA)
            return true;
        if (la == lb)
            continue;
        if (la.rfind("Composition ", 0) != 0 || !Fuzz::SameUpToRounding(la, lb, 1e-13))
            return false;
    }
}

} // namespace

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
    if (!SameSample(ta, tb))
        Fuzz::RoundTripFailed("fuzz_lcm", ta, tb);
    return 0;
}
