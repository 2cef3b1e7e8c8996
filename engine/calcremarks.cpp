#include "engine/calcremarks.h"

#include "engine/calccontext.h"
#include "physics/calc.h"
#include "physics/layer.h"
#include "physics/target.h"

#include <cstdio>
#include <utility>

namespace {

std::string Fixed2(double Value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", Value);
    return text;
}

} // namespace

namespace Calcremarks {

std::string ThicknessStepsLeaveOut(const TCalcContext& C)
{
    if (!C.Calc)
        return {};
    const int num = C.Calc->NumDVariation;
    std::string lines;
    const std::pair<const TTarget*, const char*> parts[] = {
        {C.Target, "target"}, {C.Foil, "foil"}, {C.Window, "window"}};
    for (const auto& [t, name] : parts) {
        if (!t)
            continue;
        for (int lay = 1; lay <= t->NumLayers(); ++lay) {
            const double share = t->Layer(lay).DDistributionShareLeftOut(num);
            if (TLayer::ShareLeftOutIsNoticeable(share))
                lines += "\r\n" + std::string(name) + " layer " + std::to_string(lay) + ": " + Fixed2(100 * share) +
                         " % of its distribution left out";
        }
    }
    if (lines.empty())
        return {};
    return "The " + std::to_string(num) + " thickness steps cover only a part of the Gamma thickness distribution of " +
           "each layer listed here, leaving out its tails; the calculated counts are that much too low (more "
           "thickness steps cover the tails):" +
           lines;
}

std::string SeparateTargetOut(const TCalcContext& C)
{
    if (!C.TargetOut || C.TargetOut == C.Target)
        return {};
    const TTarget& out = *C.TargetOut;
    std::string what;
    if (out.NumLayers() == 0) {
        what = "which has no layers: they leave the sample without losing energy";
    } else {
        double d = 0;
        for (int lay = 1; lay <= out.NumLayers(); ++lay)
            d += out.Layer(lay).D;
        what = "of " + std::to_string(out.NumLayers()) + (out.NumLayers() == 1 ? " layer" : " layers") + " (" +
               Fixed2(d) + " × 10¹⁵ atoms/cm²), not through the target";
    }
    return "The outgoing particles are calculated through the separate target of outgoing particles, " + what +
           ". The document does not hold that target: saved and opened again it calculates them through its "
           "target. TargetOut.DestroyTargetOut makes the target theirs again.";
}

} // namespace Calcremarks
