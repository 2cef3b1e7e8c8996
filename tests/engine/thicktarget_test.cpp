// Thick-target spectra down to their low-energy end: protons on LiF/Si
// against an independent slab calculation, and automatic incident steps
// against fine fixed steps for protons and 4He.

#include "enginefixture.h"
#include "slabreference.h"
#include "support/referencecases.h"

#include "engine/calccontext.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kProtonMass = 1.00782503;
constexpr size_t kChannels = 2000;

class ThickTarget : public EngineTest {
protected:
    // E0 keV protons, theta 160, alpha 0, beta 20, top layer (Z, fraction)
    // of 300e15 at/cm^2 (none when empty) on 4e6 of the substrate, 2 keV per
    // channel from 0, 15 keV FWHM, NdO 1e12; Ziegler-Biersack, Chu, Andersen,
    // natural isotopes.
    static void Protons(double E0, const std::vector<std::pair<int, double>>& top, int substrateZ)
    {
        refcases::emptyModel();
        Projectile->Name = "H";
        Projectile->Z = 1;
        Projectile->M = kProtonMass;
        ::Setup->E0 = E0;
        ::Setup->BeamSpread.Reset();
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(20 * Units::DegToRad);
        ::Setup->SetTheta(160 * Units::DegToRad);
        ::Setup->Calibration.Set_a(2);
        ::Setup->Calibration.Set_b(0);
        ::Setup->SSDEnergyResolution.SetFWHM(15);
        ::Setup->NdO = 1e12;
        Calc->ElectronicStoppingModel = ElStopZieglerBiersack;
        Calc->ElectronicStragglingModel = ElStraggChu;
        Calc->ScreeningModel = ScreeningAndersen;
        if (!top.empty())
            AddLayer(*Target, top, 300);
        AddLayer(*Target, {{substrateZ, 1.0}}, 4e6);
        AddRutherford();
    }

    // One calculation; the spectrum of element Z (0: the total spectrum).
    static std::vector<double> Run(int Z)
    {
        Calc->ElementSpectrum = Z > 0;
        Simulate->SimulationAborted = false;
        Simulate->DataOverflow = false;
        Simulate->CreateSpectrum(0, {});
        Simulate->StartCalculateSpectrum();
        const TSpectrum& s = Z > 0 ? *SpectrumElements[size_t(Z)][0] : *Spectrum;
        std::vector<double> r(kChannels);
        for (size_t i = 0; i < kChannels; ++i)
            r[i] = s.Data[i];
        Simulate->DoneSpectrum();
        return r;
    }
};

// Stopping and straggling of a layer of the program's target as functions of
// the energy, for the range tables.
slabref::TRangeTable RangeTable(const TLayer& l)
{
    return slabref::TRangeTable(
        [&l](double E) {
            return l.Stopping(1, kProtonMass, E, Calc->ElectronicStoppingModel, Calc->NuclearStoppingModel,
                              Calc->HighEStopping);
        },
        [&l](double E) { return l.Straggling(1, kProtonMass, E, Calc->ElectronicStragglingModel); }, 1, 2500, 0.05);
}

// 1.8 MeV protons, 300e15 LiF on thick Si: every channel of the Si signal from
// 100 keV up to 30 keV below its surface edge against the slab calculation
// (Gaussian energy distributions): within 1 % from 150 keV, 3 % below, with
// the Gaussian and with the split-normal shape. (The split normals of the
// deepest steps are skewed, their modes far below their means; the counts
// they add above 100 keV are those of the Gaussians within the bounds.)
TEST_F(ThickTarget, ProtonSpectrumMatchesTheSlabCalculation)
{
    Protons(1800, {{3, 0.5}, {9, 0.5}}, 14);
    Run(14); // prepares the stopping data of the layers
    const TLayer& lif = Target->Layer(1);
    const TLayer& si = Target->Layer(2);
    const slabref::TRangeTable L = RangeTable(lif), T = RangeTable(si);
    slabref::TCase c{1800, 1,    kProtonMass, 0,  20 * Units::DegToRad, 160 * Units::DegToRad, 300, &L, &T, {}, 15, 2,
                     0,    1e12, 40,          0.5};
    const TElement& e = si.Element(1);
    for (int i = 1; i <= e.NumIsotopes; ++i)
        c.atoms.push_back({e.Isotope[size_t(i)]->M(), e.Isotope[size_t(i)]->c, 14});
    const std::vector<double> ref = slabref::SubstrateSpectrum(c, kChannels);
    // The slab calculation has converged in its slice thickness.
    c.dEslice = 0.25;
    const std::vector<double> finer = slabref::SubstrateSpectrum(c, kChannels);
    const double edge = slabref::Kinematic(kProtonMass, 27.9769, 160 * Units::DegToRad) * L.After(1800, 300);
    const size_t top = size_t((edge - 30) / 2);
    for (size_t i = 50; i < top; ++i)
        ASSERT_NEAR(finer[i], ref[i], 1e-3 * ref[i]) << "channel " << i;
    // The slab calculation's counts per channel at 400 keV (channel 200) and
    // 100 keV (channel 50), fixed here so that a change of the reference shows.
    EXPECT_NEAR(ref[200], 11399, 2);
    EXPECT_NEAR(ref[50], 6105, 2);

    struct Shape {
        int shape;
        double from;
    } shapes[] = {{StraggShapeGaussian, 100}, {StraggShapeAsymGaussian, 100}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.shape);
        Protons(1800, {{3, 0.5}, {9, 0.5}}, 14);
        Calc->StragglingShape = sh.shape;
        const std::vector<double> s = Run(14);
        for (size_t i = size_t(sh.from / 2); i < top; ++i) {
            const double tol = 2.0 * double(i) < 150 ? 0.03 : 0.01;
            ASSERT_NEAR(s[i], ref[i], tol * ref[i]) << "channel " << i << " (" << 2 * i << " keV)";
        }
    }
}

// Automatic incident steps give the spectrum of fixed 0.5 keV steps within
// 0.5 % in every channel from 100 keV up to where the signal falls below a
// fifth of its highest count. (For 3 MeV protons on Si fixed 0.5 keV steps
// are not fine enough at the low-energy end: their spectrum at 100 keV lies
// 0.9 % below that of 0.1 keV steps, that of 0.2 keV steps 0.2 %; that case
// is compared with 0.2 keV steps.)
TEST_F(ThickTarget, AutomaticStepsMatchFineFixedSteps)
{
    struct Case {
        std::string what;
        std::function<void()> model;
        int Z;       // the signal compared (0: the total spectrum)
        double from; // lowest detected energy compared (keV)
        double fine = 0.5; // the fixed incident steps (keV)
    };
    const std::vector<Case> cases = {
        {"1.8 MeV p, LiF on Si, Gaussian shape",
         [] {
             Protons(1800, {{3, 0.5}, {9, 0.5}}, 14);
             Calc->StragglingShape = StraggShapeGaussian;
         },
         14, 100},
        {"1.8 MeV p, LiF on Si",
         [] {
             Protons(1800, {{3, 0.5}, {9, 0.5}}, 14);
         },
         14, 100},
        {"1 MeV p, Si", [] { Protons(1000, {}, 14); }, 14, 100},
        {"3 MeV p, Si", [] { Protons(3000, {}, 14); }, 14, 100, 0.2},
        {"1.8 MeV p, C", [] { Protons(1800, {}, 6); }, 6, 100},
        {"2 MeV 4He, case B", [] { refcases::caseB(); }, 0, 100},
        {"2 MeV 4He, C",
         [] {
             refcases::emptyModel();
             refcases::caseASetup();
             refcases::addLayer({{6, 1.0}}, 1e6);
             Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
         },
         0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.model();
        const std::vector<double> automatic = Run(c.Z);
        c.model();
        Calc->AutoStepWidthIn = false;
        Calc->dEin = c.fine;
        const std::vector<double> fixed = Run(c.Z);
        const double highest = *std::max_element(fixed.begin(), fixed.end());
        const double a = ::Setup->Calibration.a(), b = ::Setup->Calibration.b();
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < kChannels; ++i) {
            if (b + a * double(i) < c.from || fixed[i] < 0.2 * highest)
                continue;
            const double d = std::fabs(automatic[i] / fixed[i] - 1);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        EXPECT_LT(worst, 0.005) << "channel " << at << " (" << b + a * double(at) << " keV)";
    }
}

} // namespace
