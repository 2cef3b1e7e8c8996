// A sublayer changed by a little changes the spectrum by a little: its
// thickness or one of its amounts is raised in steps of a millionth, and the
// second difference of every channel over the steps stays below a millionth
// of the peak. A change that is smooth passes whatever its size; a channel
// that jumps at one step (a step of the beam, an outgoing path or a fitted
// distribution that tips from one choice to another) does not.

#include "enginefixture.h"
#include "support/referencecases.h"

#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

enum class TEditedStack {
    OxideOnTantalum, // Al2O3-like 10 on Ta 1000 on Si: the top layer is edited
    GradedIronOxide, // 20 sublayers of Fe(x)O(1-x), x from 0.1 to 0.9, on Si: the 11th is edited
};
enum class TEdit { Thickness, Amount };

struct TEditIon {
    const char* name;
    int Z;
    double M;
};
constexpr TEditIon kEditIons[] = {{"H", 1, 1.00782503}, {"He", 2, 4.002603}};
constexpr double kEditEnergies[] = {1500, 2000, 2345}; // keV
constexpr int kEditSteps = 20;
constexpr double kEditStep = 1e-6; // relative

class SmallEdits : public EngineTest {
protected:
    // The setup of case A at 2 keV per channel with the ion and energy given,
    // the default options with the shape and accuracy given, and the stack
    // with its edited layer raised by k steps.
    static void Build(const TEditIon& ion, double E0, int shape, int accuracy, TEditedStack stack, TEdit edit, int k)
    {
        refcases::emptyModel();
        refcases::caseASetup();
        Projectile->Name = ion.name;
        Projectile->Z = ion.Z;
        Projectile->M = ion.M;
        ::Setup->E0 = E0;
        ::Setup->Calibration.Set_a(2);
        Calc->StragglingShape = shape;
        Calc->Accuracy = accuracy;
        const double f = 1 + kEditStep * k;
        const auto add = [&](std::vector<std::pair<int, double>> elements, double D, bool edited) {
            if (edited) {
                if (edit == TEdit::Thickness)
                    D *= f;
                else
                    elements[0].second *= f;
            }
            refcases::addLayer(elements, D);
        };
        if (stack == TEditedStack::OxideOnTantalum) {
            add({{13, 0.4}, {8, 0.6}}, 10, true);
            add({{73, 1.0}}, 1000, false);
        } else {
            constexpr int n = 20;
            for (int i = 1; i <= n; ++i) {
                const double x = 0.1 + 0.8 * (i - 1) / (n - 1);
                add({{26, x}, {8, 1 - x}}, 1000.0 / n, i == n / 2 + 1);
            }
        }
        refcases::addLayer({{14, 1.0}}, 4e6);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
    }

    // The spectra of k = 1 ... kEditSteps: the largest second difference of a
    // channel, as a part of the peak, with its channel and step.
    void ExpectSmooth(const TEditIon& ion, TEditedStack stack)
    {
        for (double E0 : kEditEnergies)
            for (int shape : {StraggShapeGaussian, StraggShapeAsymGaussian})
                for (int accuracy : {AccuracyHigh, AccuracyLow})
                    for (TEdit edit : {TEdit::Thickness, TEdit::Amount}) {
                        SCOPED_TRACE(testing::Message()
                                     << ion.name << " " << E0 << " keV, shape " << shape << ", accuracy " << accuracy
                                     << (edit == TEdit::Thickness ? ", thickness" : ", amount"));
                        std::vector<std::vector<double>> S;
                        for (int k = 1; k <= kEditSteps; ++k) {
                            Build(ion, E0, shape, accuracy, stack, edit, k);
                            const TSpectrum s = Calculate();
                            S.emplace_back(s.Data.begin(), s.Data.end());
                        }
                        const double peak = *std::max_element(S[0].begin(), S[0].end());
                        ASSERT_GT(peak, 0.0);
                        double worst = 0;
                        int channel = -1, step = -1;
                        for (size_t k = 1; k + 1 < S.size(); ++k)
                            for (size_t i = 0; i < S[k].size(); ++i) {
                                const double d2 = std::fabs(S[k + 1][i] - 2 * S[k][i] + S[k - 1][i]);
                                if (d2 > worst) {
                                    worst = d2;
                                    channel = int(i);
                                    step = int(k) + 1;
                                }
                            }
                        EXPECT_LE(worst, 1e-6 * peak)
                            << worst / peak << " of the peak in channel " << channel << " at step " << step;
                    }
    }
};

class SmallEditsOfAnOxideOnTantalum : public SmallEdits {};
class SmallEditsOfAGradedOxide : public SmallEdits {};

TEST_F(SmallEditsOfAnOxideOnTantalum, EveryChannelChangesSmoothly)
{
    for (const TEditIon& ion : kEditIons)
        ExpectSmooth(ion, TEditedStack::OxideOnTantalum);
}

TEST_F(SmallEditsOfAGradedOxide, EveryChannelChangesSmoothly)
{
    for (const TEditIon& ion : kEditIons)
        ExpectSmooth(ion, TEditedStack::GradedIronOxide);
}

} // namespace
