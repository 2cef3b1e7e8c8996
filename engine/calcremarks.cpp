/*
 * Builds the remark texts a calculation shows from its TCalcContext, one function per remark, each
 * returning an empty string when it has nothing to say. The three functions share no state and can
 * be called in any order; they only read the context and the global tables ListOfElements,
 * StraggDataYang and LambdaCorr. Lines within a remark are separated by CR LF.
 */
#include "engine/calcremarks.h"

#include "engine/calccontext.h"
#include "foundation/stringutils.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/physicsio.h"
#include "physics/stopdata.h"
#include "physics/target.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace {

// Two decimals, so a left-out share of 0.0312, multiplied by 100 by the caller, reads "3.12".
std::string Fixed2(double Value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", Value);
    return text;
}

} // namespace

namespace Calcremarks {

// Asks each layer for the share its distribution loses under the calculation's NumDVariation steps
// and keeps only shares TLayer::ShareLeftOutIsNoticeable accepts; a context without Calc gives no
// remark.
std::string ThicknessStepsLeaveOut(const TCalcContext& C)
{
    if (!C.Calc)
        return {};
    const int num = C.Calc->NumDVariation;
    std::string lines;
    const std::pair<const TTarget*, const char*> parts[] = {
        {C.Target, "target"}, {C.Foil, "foil"}, {C.Window, "window"}};
    // Parts are visited as target, foil, window, and an absent part is skipped, so its layers are
    // never numbered.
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
    // Without any listed layer the heading sentence is dropped as well.
    if (lines.empty())
        return {};
    return "The " + std::to_string(num) + " thickness steps cover only a part of the Gamma thickness distribution of " +
           "each layer listed here, leaving out its tails; the calculated counts are that much too low (more "
           "thickness steps cover the tails):" +
           lines;
}

// No remark when there is no target of outgoing particles or it is the target object itself.
std::string SeparateTargetOut(const TCalcContext& C)
{
    if (!C.TargetOut || C.TargetOut == C.Target)
        return {};
    const TTarget& out = *C.TargetOut;
    std::string what;
    if (out.NumLayers() == 0) {
        what = "which has no layers: they leave the sample without losing energy";
    } else {
        // Layer thicknesses are summed, e.g. 100 and 250.5 give "350.50".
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

// Two independent checks, each made only when its table loaded without a Problem text; the second
// line gets a CR LF only when the first exists.
std::string CorrectionsNotTabulated(const TCalcContext& C)
{
    if (!C.Calc)
        return {};
    // Names come sorted by Z from the set; with no ListOfElements only "(Z n)" remains, after an
    // empty name.
    auto names = [](const std::set<int>& Zs) {
        std::string text;
        for (const int z : Zs)
            text += (text.empty() ? "" : ", ") +
                    (ListOfElements ? Stringutils::Trim(ListOfElements->ElementName(z)) : std::string()) + " (Z " +
                    std::to_string(z) + ")";
        return text;
    };
    const bool yang = C.Calc->Straggling && C.Calc->ElectronicStragglingModel == ElStraggYang;
    std::string text;
    // (a table that could not be read refuses the calculation instead)
    if (yang && StraggDataYang && StraggDataYang->Problem.empty()) {
        // All four targets are searched, null ones skipped by the loop condition, and Z below 1 is
        // ignored.
        std::set<int> absent;
        for (const TTarget* t : {C.Target, C.TargetOut, C.Foil, C.Window})
            for (int lay = 1; t && lay <= t->NumLayers(); ++lay)
                for (int el = 1; el <= t->Layer(lay).NumElements(); ++el)
                    if (const int z = t->Layer(lay).Element(el).Z; z >= 1 && !StraggDataYang->Lists(z))
                        absent.insert(z);
        if (!absent.empty())
            text = physicsio::StopDataFile("YANG_COEFF.DAT") + " holds no coefficients for " + names(absent) +
                   ": Chu + Yang straggling in it is calculated with Yang's correction factor 1.";
    }
    const bool heavyFactor = yang || C.Calc->ElectronicStoppingModel == ElStopAndersenZiegler;
    if (heavyFactor && LambdaCorr && LambdaCorr->Problem.empty()) {
        // The incident projectile and every projectile of the cross-section list, duplicates
        // merged by the set.
        std::set<int> projectiles;
        if (C.Projectile)
            projectiles.insert(C.Projectile->Z);
        if (C.ListOfCrSecs) {
            TZandMList list{};
            int n = 0;
            C.ListOfCrSecs->MakeListOfProjectiles(n, list);
            for (int k = 0; k < n; ++k)
                projectiles.insert(int(list[size_t(k)].Z));
        }
        std::set<int> absent;
        // Only Z of 3 and above is looked up in the screening-length table.
        for (const int z : projectiles)
            if (z >= 3 && !LambdaCorr->Lists(z))
                absent.insert(z);
        if (!absent.empty())
            text += std::string(text.empty() ? "" : "\r\n") + physicsio::StopDataFile("LCORRHI.DAT") +
                    " holds no screening-length factor for " + names(absent) + ": it is calculated with the factor 1.";
    }
    return text;
}

} // namespace Calcremarks
