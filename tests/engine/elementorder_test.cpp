// The order in which a layer's elements were given does not change its
// spectrum: the same layers with their elements in every order, with
// multiple scattering, with dual scattering and in a stack of 200 thin
// sublayers, give spectra equal within 1e-12 of the peak; the model keeps
// the order it was given.
#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/spectrum.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using TOrderLayer = std::vector<std::pair<int, double>>; // (Z, atomic fraction)

struct TOrderCase {
    const char* Name;
    std::vector<TOrderLayer> Layers; // a layer is repeated in the stack as given by Repeat
    std::vector<double> Thickness;
    int Repeat;
    bool MultipleScattering, DualScattering;
};

} // namespace

class ElementOrder : public EngineTest {
protected:
    // The spectrum of the case with every layer's elements taken in the order `order` gives (indices into the
    // layer as written; a layer of fewer elements takes the indices it has in that order), reversed in every
    // other repeat of a stack when `alternate` is set.
    TSpectrum SpectrumInOrder(const TOrderCase& c, const std::vector<int>& order, bool alternate)
    {
        Target->Reset();
        ListOfCrSecs->Reset();
        for (int r = 0; r < c.Repeat; ++r)
            for (size_t l = 0; l < c.Layers.size(); ++l) {
                const TOrderLayer& given = c.Layers[l];
                TOrderLayer layer;
                for (int i : order)
                    if (size_t(i) < given.size())
                        layer.push_back(given[size_t(i)]);
                if (alternate && r % 2 == 1)
                    std::reverse(layer.begin(), layer.end());
                AddLayer(*Target, layer, c.Thickness[l]);
            }
        AddLayer(*Target, {{14, 1.0}}, 20000);
        AddRutherford();
        Calc->MultipleScattering = c.MultipleScattering;
        Calc->DualScattering = c.DualScattering;
        Calc->Accuracy = AccuracyLow;
        return Calculate();
    }
};

TEST_F(ElementOrder, EveryOrderGivesTheSameSpectrum)
{
    ::Setup->E0 = 2000;
    ::Setup->SetTheta(165 * Units::DegToRad);
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(15 * Units::DegToRad);
    const TOrderCase cases[] = {
        {"AlF and TiO with multiple scattering",
         {{{13, 0.5}, {9, 0.5}}, {{22, 0.4}, {8, 0.6}}},
         {400, 600},
         1,
         true,
         false},
        {"CO with gold, dual scattering", {{{6, 0.3}, {8, 0.3}, {79, 0.4}}}, {300}, 1, false, true},
        {"200 sublayers of AlF and TiO with multiple scattering",
         {{{13, 0.5}, {9, 0.5}}, {{22, 0.4}, {8, 0.6}}},
         {5, 5},
         100,
         true,
         false},
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t most = 0;
        for (const TOrderLayer& l : c.Layers)
            most = std::max(most, l.size());
        std::vector<int> order(most);
        std::iota(order.begin(), order.end(), 0);
        const TSpectrum first = SpectrumInOrder(c, order, false);
        const double peak = *std::max_element(first.Data.begin(), first.Data.end());
        ASSERT_GT(peak, 0);
        int orders = 0;
        double largest = 0;
        do {
            for (bool alternate : {false, true}) {
                if (alternate && c.Repeat == 1)
                    continue;
                const TSpectrum s = SpectrumInOrder(c, order, alternate);
                ++orders;
                for (size_t ch = 0; ch < s.Data.size(); ++ch)
                    largest = std::max(largest, std::fabs(s.Data[ch] - first.Data[ch]) / peak);
                // The model keeps the order it was given.
                int firstGiven = 0;
                while (size_t(order[size_t(firstGiven)]) >= c.Layers[0].size())
                    ++firstGiven;
                EXPECT_EQ(Target->Layer(1).Element(1).Z, c.Layers[0][size_t(order[size_t(firstGiven)])].first);
            }
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_GE(orders, 2);
        EXPECT_LE(largest, 1e-12) << orders << " orders";
    }
}
