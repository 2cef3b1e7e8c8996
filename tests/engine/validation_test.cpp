// Validation of the spectrum calculation against closed formulas and
// independent numbers: constant-stopping rectangles, the count of a thin film,
// edge positions at K*E0, the peak width and edge height of a real target, and
// the Bohr broadening of the low-energy edge.

#include "enginefixture.h"
#include "slabreference.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "physics/crsecdata.h"
#include "physics/r33io.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Kinematic factor of elastic backscattering (closed formula).
double Kfactor(double M1, double M2, double theta)
{
    const double A = M2 / M1;
    const double s = std::sin(theta);
    const double r = (std::cos(theta) + std::sqrt(A * A - s * s)) / (1 + A);
    return r * r;
}

void setAngles(double alphaDeg, double betaDeg, double thetaDeg)
{
    ::Setup->SetAlpha(alphaDeg * Units::DegToRad);
    ::Setup->SetBeta(betaDeg * Units::DegToRad);
    ::Setup->SetTheta(thetaDeg * Units::DegToRad);
}

class Validation : public EngineTest {};

// A single Au layer with constant stopping, cross section 1, no straggling and
// no resolution gives a rectangle: flat top c*NdO*1e-12*a/(cos(alpha)*[eps])
// between the channels of K*E0 and K*E0 - [eps]*D, and the total c*NdO*1e-12*D/cos(alpha).
TEST_F(Validation, ConstantStoppingGivesARectangle)
{
    struct Case {
        double alpha, beta, theta, a, b, S, D;
        bool autoStep;
        int accuracy;
    } cases[] = {
        {0, 15, 165, 1.0, 0, 0.1, 1000, true, 0},
        {30, 10, 140, 2.0, 50, 0.05, 1500, true, 1},
        {10, 10, 160, 1.5, 0, 0.12, 600, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, c.D);
        UseAnalyticModel();
        Calc->AutoStepWidthIn = c.autoStep;
        Calc->Accuracy = c.accuracy;
        setAngles(c.alpha, c.beta, c.theta);
        ::Setup->Calibration.Set_a(c.a);
        ::Setup->Calibration.Set_b(c.b);
        WriteConstantStopping(2, 4, 79, c.S);
        WriteConstantStopping(2, 4, 14, c.S);
        ListOfStops->SetUnused(); // the tables are read again
        ListOfStops->DeleteUnusedData();
        AddRutherford();
        const TSpectrum s = Calculate();

        const double M2 = Target->Layer(1).Element(1).M;
        const double K = Kfactor(Projectile->M, M2, c.theta * Units::DegToRad);
        const double ca = std::cos(c.alpha * Units::DegToRad), cb = std::fabs(std::cos(c.beta * Units::DegToRad));
        const double eps = K * c.S / ca + c.S / cb;
        const double top = 1e12 * 1e-12 * c.a / (ca * eps);
        const double total = 1e12 * 1e-12 * c.D / ca;
        const double Ehigh = K * ::Setup->E0, Elow = Ehigh - eps * c.D;
        const int chHigh = int((Ehigh - c.b) / c.a), chLow = int((Elow - c.b) / c.a);

        EXPECT_NEAR(s.Sum(), total, 1e-6 * total);
        for (int i = chLow + 1; i < chHigh; ++i)
            ASSERT_NEAR(s.Data[size_t(i)], top, 1e-6 * top) << "channel " << i;
        for (int i = chHigh + 1; i <= MaxSpectrumChannel; ++i)
            ASSERT_EQ(s.Data[size_t(i)], 0.0) << "channel " << i;
        for (int i = 0; i < chLow; ++i)
            ASSERT_EQ(s.Data[size_t(i)], 0.0) << "channel " << i;
        // The channels holding the edges are partly filled.
        EXPECT_NEAR(s.Data[size_t(chHigh)], top * ((Ehigh - c.b) / c.a - chHigh), 1e-6 * top);
        EXPECT_NEAR(s.Data[size_t(chLow)], top * (chLow + 1 - (Elow - c.b) / c.a), 1e-6 * top);
    }
}

// Where the counts of a spectrum lie: from energy Elow to Ehigh (keV), Count
// of them in all.
struct TExpectedBand {
    double Elow, Ehigh, Count;
};

// One energy band per case, each from a closed form with constant stopping
// (cross section 1, or the unscreened recoil cross section), no straggling
// and no resolution: the counts sum up to the expected number and the
// highest and lowest channels that hold counts are those of the band's ends.
TEST_F(Validation, MoreGeometriesAndReactionsAgainstClosedForms)
{
    const double E0 = 2000, He = 4.00260325;
    struct Case {
        const char* what;
        std::function<void()> configure;   // after the analytic model and the angles 0/15/165
        std::function<std::vector<TExpectedBand>()> expected;
    };
    // Constant stoppings (keV per 1e15 atoms/cm^2).
    const double SAu = 0.1, SAg = 0.07, SAl = 0.05, SC = 0.04, SSi = 0.06, SH = 0.02, SpH = 0.008, SLi = 0.03,
                 SpLi = 0.01;
    auto ca = [] { return ::Setup->cosAlpha; };
    auto cb = [] { return std::fabs(::Setup->cosBeta); };
    auto KAu = [&] { return Kfactor(He, Target->Layer(1).Element(1).M, ::Setup->Theta()); };
    auto rectangle = [&](double Etop, double K, double S, double D) {
        return TExpectedBand{Etop - (K * S / ca() + S / cb()) * D, Etop, D / ca()};
    };
    const Case cases[] = {
        {"two layers of different stopping",
         [&] {
             AddLayer(*Target, {{79, 1.0}}, 100);
             ASSERT_TRUE(AddIsotopeLayer(*Target, 47, 107, 1500));
             WriteConstantStopping(2, 4, 79, SAu);
             WriteConstantStopping(2, 4, 47, SAg);
             AddRutherford();
         },
         [&] {
             const double KAg = Kfactor(He, Target->Layer(2).Element(1).M, ::Setup->Theta());
             const double top = KAg * (E0 - SAu * 100 / ca()) - SAu * 100 / cb();
             return std::vector<TExpectedBand>{rectangle(KAu() * E0, KAu(), SAu, 100), rectangle(top, KAg, SAg, 1500)};
         }},
        {"absorber foil in front of the detector",
         [&] {
             AddLayer(*Target, {{79, 1.0}}, 1000);
             AddLayer(*Foil, {{13, 1.0}}, 500);
             WriteConstantStopping(2, 4, 79, SAu);
             WriteConstantStopping(2, 4, 13, SAl);
             AddRutherford();
         },
         [&] { return std::vector<TExpectedBand>{rectangle(KAu() * E0 - SAl * 500, KAu(), SAu, 1000)}; }},
        {"beam window",
         [&] {
             AddLayer(*Target, {{79, 1.0}}, 1000);
             AddLayer(*Window, {{6, 1.0}}, 300);
             WriteConstantStopping(2, 4, 79, SAu);
             WriteConstantStopping(2, 4, 6, SC);
             AddRutherford();
         },
         [&] { return std::vector<TExpectedBand>{rectangle(KAu() * (E0 - SC * 300), KAu(), SAu, 1000)}; }},
        {"thin detector: the energy deposited is detected",
         [&] {
             AddLayer(*Target, {{79, 1.0}}, 1000);
             WriteConstantStopping(2, 4, 79, SAu);
             // 25000e15 Si atoms take 1500 keV; every particle leaves the rest behind.
             ::Setup->DetectorLayer.D = ::Setup->DetectorLayer.x1 = 25000;
             AddRutherford();
         },
         [&] {
             return std::vector<TExpectedBand>{{SSi * 25000, SSi * 25000, 1000 / ca()}};
         }},
        {"transmission",
         [&] {
             setAngles(0, 150, 30);
             AddLayer(*Target, {{79, 1.0}}, 1000);
             WriteConstantStopping(2, 4, 79, SAu);
             AddRutherford();
         },
         [&] {
             // Scattered at depth x the particle crosses the rest, D - x, on the way out.
             const double K = KAu(), D = 1000;
             const double front = K * E0 - SAu * D / cb(), back = K * (E0 - SAu * D / ca());
             return std::vector<TExpectedBand>{{std::min(front, back), std::max(front, back), D / ca()}};
         }},
        {"recoils of hydrogen",
         [&] {
             setAngles(75, 75, 30);
             Calc->ScreeningModel = 0;
             ASSERT_TRUE(AddIsotopeLayer(*Target, 1, 1, 2000));
             WriteConstantStopping(2, 4, 1, SH);
             WriteConstantStopping(1, 1, 1, SpH);
             WriteConstantStopping(1, 1, 14, SSi);
             Target->AddERDRutherford(Projectile->Z, Projectile->M, *ListOfCrSecs);
         },
         [&] {
             const double M2 = Target->Layer(1).Element(1).M, D = 2000, phi = ::Setup->Theta();
             const double K = 4 * He * M2 * std::cos(phi) * std::cos(phi) / ((He + M2) * (He + M2));
             const double Eend = E0 - SH * D / ca();
             // sigma(E) = C / E^2 (mb/sr): [Z1 Z2 e^2 (M1 + M2) / (2 M2 E)]^2 / cos^3(phi).
             const double e2 = 1.4399643437142792e-10; // keV cm
             const double C = std::pow(2 * 1 * e2 * (He + M2) / (2 * M2), 2) / std::pow(std::cos(phi), 3) * 1e27;
             const double count = C / SH * (1 / Eend - 1 / E0); // integral of sigma over the depth
             return std::vector<TExpectedBand>{{K * Eend - SpH * D / cb(), K * E0, count}};
         }},
        {"7Li(p,alpha) peak from the Q value",
         [&] {
             setAngles(0, 20, 160);
             Projectile->Name = "H";
             Projectile->Z = 1;
             Projectile->M = 1.00782503;
             ::Setup->E0 = 1500;
             ::Setup->Calibration.Set_a(2);
             ASSERT_TRUE(AddIsotopeLayer(*Target, 3, 7, 1));
             WriteConstantStopping(1, 1, 3, SpLi);
             WriteConstantStopping(2, 4, 3, SLi);
             WriteConstantStopping(1, 1, 14, SSi);
             WriteConstantStopping(2, 4, 14, SSi);
             // A constant 1 mb/sr data set of the reaction.
             testsupport::writeFile(Path->UserFolder(TDataFolder::CrSec) + "li7pa.r33",
                                    "Reaction: 7Li(p,a)4He\nMasses: 1.00782503, 7.01600344, 4.00260325, 4.00260325\n"
                                    "Qvalue: 17346.82\nTheta: 160\nUnits: mb\nData:\n100 0 1 0\n5000 0 1 0\n"
                                    "EndData:\n");
             TCrSecData d(2, false);
             d.FileName = "li7pa.r33";
             bool error = false, usable = true;
             R33io::ReadR33FileHeader(d, error, usable);
             R33io::ReadR33FileData(d, error, false);
             ASSERT_FALSE(error);
             ListOfCrSecs->AddCrSec(d, true);
         },
         [&] {
             // Relativistic two-body kinematics of 7Li(p,alpha)4He, Q = 17346.82 keV:
             // p3 = [A p1 cos + Et sqrt(A^2 - 4 m3^2 B)] / (2 B), B = Et^2 - p1^2 cos^2,
             // A = Et^2 - p1^2 + m3^2 - m4^2 (energies and momenta in keV).
             const double u = 931494.10242, E = 1500, Q = 17346.82, c = std::cos(160 * Units::DegToRad);
             const double m1 = 1.00782503 * u, m2 = 7.01600344 * u, m3 = 4.00260325 * u, m4 = m1 + m2 - m3 - Q;
             const double Et = E + m1 + m2, p1 = std::sqrt(E * E + 2 * E * m1);
             const double A = Et * Et - p1 * p1 + m3 * m3 - m4 * m4, B = Et * Et - p1 * p1 * c * c;
             const double p3 = (A * p1 * c + Et * std::sqrt(A * A - 4 * m3 * m3 * B)) / (2 * B);
             const double Ea = std::sqrt(p3 * p3 + m3 * m3) - m3; // 7641.1 keV
             return std::vector<TExpectedBand>{{Ea - SLi * 1 / cb(), Ea, 1 / ca()}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Target->Reset();
        Foil->Reset();
        Window->Reset();
        ::Setup->ResetDetectorLayer();
        ListOfCrSecs->Reset();
        Projectile->Name = "He";
        Projectile->Z = 2;
        Projectile->M = He;
        ::Setup->E0 = E0;
        ::Setup->Calibration.Set_a(1);
        ::Setup->Calibration.Set_b(0);
        UseAnalyticModel();
        setAngles(0, 15, 165);
        WriteConstantStopping(2, 4, 14, SSi);
        c.configure();
        ListOfStops->SetUnused(); // the tables are read again
        ListOfStops->DeleteUnusedData();
        const TSpectrum s = Calculate();
        const double a = ::Setup->Calibration.a();
        for (const TExpectedBand& band : c.expected()) {
            SCOPED_TRACE(testing::Message() << band.Elow << ".." << band.Ehigh);
            const int lo = int(band.Elow / a), hi = int(band.Ehigh / a);
            double inside = 0;
            for (int i = lo - 1; i <= hi + 1; ++i)
                inside += s.Data[size_t(i)];
            EXPECT_NEAR(inside, band.Count, 2e-3 * band.Count);
            EXPECT_EQ(s.Data[size_t(hi + 2)], 0.0);
            EXPECT_GT(s.Data[size_t(hi)] + s.Data[size_t(hi - 1)], 0.0);
            if (lo > 2) {
                EXPECT_EQ(s.Data[size_t(lo - 2)], 0.0);
            }
        }
    }
}

// 10e15 Au atoms/cm^2, 2 MeV 4He, 165 degrees, unscreened: the count is
// NdO*sigma(E0)*1e-12*Nt/cos(alpha) = 83640 (sigma = 8364.05 mb/sr), whatever
// straggling, resolution and accuracy.
TEST_F(Validation, ThinFilmCount)
{
    struct Case {
        bool straggling;
        double resolution;
        int accuracy;
        bool multiple, geometrical;
    } cases[] = {{true, 15, 0, false, false},  {true, 15, 1, false, false}, {false, 0, 0, false, false},
                 {false, 15, 0, false, false}, {true, 25, 2, false, false}, {true, 5, 0, false, false},
                 {true, 15, 0, true, true},    {true, 15, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.straggling << " " << c.resolution << " " << c.accuracy << " " << c.multiple
                                        << c.geometrical);
        Target->Reset();
        ListOfCrSecs->Reset();
        AddLayer(*Target, {{79, 1.0}}, 10);
        Calc->ScreeningModel = 0;
        Calc->Straggling = c.straggling;
        Calc->Accuracy = c.accuracy;
        Calc->MultipleScattering = c.multiple;
        Calc->GeometricalStraggling = c.geometrical;
        ::Setup->DetectorGeometry.Distance = 100;
        ::Setup->DetectorGeometry.ApertureWidth = ::Setup->DetectorGeometry.ApertureHeight = 5;
        ::Setup->DetectorGeometry.BeamWidth = ::Setup->DetectorGeometry.BeamHeight = 1;
        ::Setup->SSDEnergyResolution.SetFWHM(c.resolution);
        AddRutherford();
        const TSpectrum s = Calculate();
        EXPECT_NEAR(s.Sum(), 83640.5, 0.002 * 83640.5);
    }
}

// Thin layers on substrates without cross sections: each element's count is
// the closed form of a thin film, NdO*1e-12*c*D/cos(alpha) times the
// Rutherford cross section (Andersen screening, natural isotopes) averaged
// over the energy loss in the layer, at every detector resolution down to
// none and at both accuracies: a spread narrower than a channel brings its
// counts into the channels whole. The split-normal shape (the default) gives
// the Gaussian shape's counts.
TEST_F(Validation, ThinLayerCountsAtEveryResolution)
{
    struct Case {
        double E0;
        int Z1;
        double M1, alpha, beta, theta, a, b;
        std::vector<std::pair<int, double>> layer;
        double D;
        std::vector<std::vector<std::pair<int, double>>> under;
        std::vector<double> underD;
    };
    const Case cases[] = {
        // LiF 300 (1e15 at/cm^2) on Si, 1.8 MeV protons, theta 160.
        {1800, 1, 1.00782503, 0, 20, 160, 2, 0, {{3, 0.5}, {9, 0.5}}, 300, {{{14, 1.0}}}, {4e6}},
        // CoPt 390 on SiO2 550 on Si, 2 MeV 4He, theta 140, alpha 30.
        {2000,
         2,
         4.0026,
         30,
         10,
         140,
         2.28,
         105.5,
         {{27, 0.5}, {78, 0.5}},
         390,
         {{{14, 1.0 / 3}, {8, 2.0 / 3}}, {{14, 1.0}}},
         {550, 4e6}},
        // Au 100 on C, 1 MeV protons, theta 170.
        {1000, 1, 1.00782503, 0, 10, 170, 2, 0, {{79, 1.0}}, 100, {{{6, 1.0}}}, {4e6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.E0 << " keV, " << c.layer.size() << " elements, Z " << c.layer[0].first);
        const auto model = [&](int accuracy, double fwhm, int shape) {
            Target->Reset();
            ListOfCrSecs->Reset();
            Calc->Reset();
            Projectile->Name = c.Z1 == 1 ? "H" : "He";
            Projectile->Z = c.Z1;
            Projectile->M = c.M1;
            ::Setup->E0 = c.E0;
            ::Setup->BeamSpread.Reset();
            setAngles(c.alpha, c.beta, c.theta);
            ::Setup->Calibration.Set_a(c.a);
            ::Setup->Calibration.Set_b(c.b);
            ::Setup->NdO = 1e12;
            ::Setup->SSDEnergyResolution.SetFWHM(fwhm);
            Calc->ScreeningModel = ScreeningAndersen;
            Calc->Accuracy = accuracy;
            Calc->StragglingShape = shape;
            Calc->ElementSpectrum = true;
            AddLayer(*Target, c.layer, c.D);
            AddRutherford(); // the top layer's elements only
            for (size_t k = 0; k < c.under.size(); ++k)
                AddLayer(*Target, c.under[k], c.underD[k]);
        };
        const auto counts = [&] {
            Simulate->SimulationAborted = false;
            Simulate->DataOverflow = false;
            Simulate->CreateSpectrum(0, {});
            Simulate->StartCalculateSpectrum();
            std::vector<double> r;
            for (const auto& [Z, fraction] : c.layer)
                r.push_back(SpectrumElements[size_t(Z)][0]->Sum());
            Simulate->DoneSpectrum();
            return r;
        };

        // The closed form, with the energy loss in the layer from the range
        // of its stopping (prepared by a first calculation).
        model(AccuracyHigh, 15, StraggShapeAsymGaussian);
        const std::vector<double> first = counts();
        const TLayer& top = Target->Layer(1);
        const slabref::TRangeTable L(
            [&](double E) {
                return top.Stopping(c.Z1, c.M1, E, Calc->ElectronicStoppingModel, Calc->NuclearStoppingModel,
                                    Calc->HighEStopping);
            },
            [](double) { return 0.0; }, c.E0 - 400, c.E0 + 10, 0.01);
        const double path = c.D / std::cos(c.alpha * Units::DegToRad);
        const double Eback = L.After(c.E0, path);
        std::vector<double> closed;
        for (int el = 1; el <= top.NumElements(); ++el) {
            const TElement& e = top.Element(el);
            double sigma = 0;
            for (int i = 1; i <= e.NumIsotopes; ++i) {
                const TIsotope& iso = *e.Isotope[size_t(i)];
                const int n = 200;
                const double h = (c.E0 - Eback) / n;
                double integral = 0;
                for (int k = 0; k <= n; ++k) {
                    const double w = (k == 0 || k == n) ? 1 : (k % 2 ? 4 : 2);
                    integral += w * slabref::RutherfordAndersen(c.Z1, c.M1, e.Z, iso.M(), Eback + k * h,
                                                                c.theta * Units::DegToRad);
                }
                sigma += iso.c * integral * h / 3 / (c.E0 - Eback);
            }
            closed.push_back(1e12 * 1e-12 * e.c * path * sigma);
        }

        for (int accuracy : {AccuracyHigh, AccuracyLow}) {
            model(accuracy, 15, StraggShapeAsymGaussian);
            const std::vector<double> wide = counts();
            for (double fwhm : {15.0, 1.0, 0.3, 0.0}) {
                SCOPED_TRACE(testing::Message() << "accuracy " << accuracy << ", FWHM " << fwhm);
                model(accuracy, fwhm, StraggShapeAsymGaussian);
                const std::vector<double> r = counts();
                for (size_t j = 0; j < r.size(); ++j) {
                    EXPECT_NEAR(r[j], wide[j], 1e-4 * wide[j]) << "element " << c.layer[j].first;
                    EXPECT_NEAR(r[j], closed[j], 1e-3 * closed[j]) << "element " << c.layer[j].first;
                }
            }
        }
        model(AccuracyHigh, 15, StraggShapeGaussian);
        const std::vector<double> gaussian = counts();
        for (size_t j = 0; j < first.size(); ++j)
            EXPECT_NEAR(first[j], gaussian[j], 5e-5 * gaussian[j]) << "element " << c.layer[j].first;
    }
}

// Extrapolates a plateau (channels lo..hi) linearly to channel x.
double plateauAt(const TSpectrum& s, int lo, int hi, double x)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int n = hi - lo + 1;
    for (int i = lo; i <= hi; ++i) {
        const double xi = i + 0.5, yi = s.Data[size_t(i)];
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        sxy += xi * yi;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return sy / n + slope * (x - sx / n);
}

// The half height of the surface edge of a thick layer lies at (K*E0 - b)/a.
TEST_F(Validation, SurfaceEdgesAtKE0)
{
    // The main isotope of each element (a single edge).
    struct Case {
        int Z, mass;
        double Kgiven;
    } cases[] = {{79, 197, 0.92320}, {14, 28, 0.56752}, {8, 16, 0.36582}, {6, 12, 0.25551}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Z);
        Target->Reset();
        ListOfCrSecs->Reset();
        ASSERT_TRUE(AddIsotopeLayer(*Target, c.Z, c.mass, 3000));
        ::Setup->Calibration.Set_b(20);
        AddRutherford();
        const TSpectrum s = Calculate();

        const double K = Kfactor(Projectile->M, Target->Layer(1).Element(1).M, ::Setup->Theta());
        EXPECT_NEAR(K, c.Kgiven, 2e-4);
        const double edge = (K * ::Setup->E0 - 20) / 1.0;
        const int ch = int(edge);
        const double H = plateauAt(s, ch - 70, ch - 40, edge);
        EXPECT_NEAR(HalfHeightChannel(s, ch - 30, ch + 30, H), edge, 0.5);
    }
}

// Energy of a particle after a path through element el's stopping
// (independent fourth-order Runge-Kutta, 1e15 at/cm^2 steps of the path).
double slowDown(const TElement& el, double E, double path)
{
    const int n = std::max(1, int(path));
    const double h = path / n;
    auto S = [&](double e) {
        return el.Stopping(2, Projectile->M, e, Calc->ElectronicStoppingModel, Calc->NuclearStoppingModel,
                           Calc->HighEStopping);
    };
    for (int i = 0; i < n; ++i) {
        const double k1 = S(E), k2 = S(E - 0.5 * h * k1), k3 = S(E - 0.5 * h * k2), k4 = S(E - h * k3);
        E -= h * (k1 + 2 * k2 + 2 * k3 + k4) / 6;
    }
    return E;
}

// 2 MeV 4He, 165 degrees, 590e15 Au on Si, default options: the energy width of
// the Au peak matches the energy difference of particles scattered at the front
// and at the back of the film; the height of a bare Si surface edge matches
// sigma(E0)*NdO*1e-12*a/(cos(alpha)*[eps0]).
TEST_F(Validation, GoldOnSiliconPeakWidthAndSiliconEdgeHeight)
{
    AddLayer(*Target, {{79, 1.0}}, 590);
    AddLayer(*Target, {{14, 1.0}}, 10000);
    ::Setup->Calibration.Set_b(0);
    AddRutherford();
    const TSpectrum s = Calculate();

    const TElement& au = Target->Layer(1).Element(1);
    const double K = Kfactor(Projectile->M, au.M, ::Setup->Theta());
    const double ca = ::Setup->cosAlpha, cb = std::fabs(::Setup->cosBeta);
    const double Eback = slowDown(au, K * slowDown(au, ::Setup->E0, 590 / ca), 590 / cb);
    const double width = K * ::Setup->E0 - Eback;

    const int hi = int(K * ::Setup->E0), lo = int(Eback);
    const double Hhi = plateauAt(s, hi - 45, hi - 25, hi);
    const double Hlo = plateauAt(s, lo + 25, lo + 45, lo);
    const double upper = HalfHeightChannel(s, hi - 30, hi + 30, Hhi);
    // Rising edge at the low-energy side: search from below.
    double lower = -1;
    for (int i = lo - 40; i < lo + 40; ++i) {
        const double a = s.Data[size_t(i)], b = s.Data[size_t(i + 1)];
        if (a < Hlo / 2 && b >= Hlo / 2) {
            lower = i + 0.5 + (Hlo / 2 - a) / (b - a);
            break;
        }
    }
    EXPECT_NEAR(upper - lower, width, 0.01 * width);

    // Bare silicon: edge height.
    Target->Reset();
    ListOfCrSecs->Reset();
    Calc->Isotopes = false;
    TLayer layer;
    TElement si;
    si.GetAtomData(14, false);
    si.c = 1;
    layer.AddElement(&si);
    layer.D = 10000;
    Target->AddLayer(&layer);
    AddRutherford();
    const TSpectrum t = Calculate();
    const TElement& e = Target->Layer(1).Element(1);
    const double Ksi = Kfactor(Projectile->M, e.M, ::Setup->Theta());
    auto S = [&](double E) {
        return e.Stopping(2, Projectile->M, E, Calc->ElectronicStoppingModel, Calc->NuclearStoppingModel,
                          Calc->HighEStopping);
    };
    const double eps0 = Ksi * S(::Setup->E0) / ca + S(Ksi * ::Setup->E0) / cb;
    const double sigma = e.Isotope[1]->RBSRutherford1(2, Projectile->M, ::Setup->E0, ::Setup->Theta());
    const double H0 = sigma * ::Setup->NdO * 1e-12 * 1.0 / (ca * eps0);
    const double edge = Ksi * ::Setup->E0;
    const double H = plateauAt(t, int(edge) - 70, int(edge) - 40, edge);
    EXPECT_NEAR(H, H0, 0.02 * H0);
}

// Bohr straggling with constant stopping: the variance of the low-energy edge
// exceeds that of the high-energy edge by K^2*W*D/cos(alpha) + W*D/|cos(beta)|,
// W = 4*pi*e^4*Z1^2*Z2 per 1e15 at/cm^2 (FWHM 9.0 keV after 1000e15 Si for He).
TEST_F(Validation, BohrStragglingBroadensTheLowEnergyEdge)
{
    const double e2 = 1.4399643437142792e-10; // keV cm
    const double W = 4 * M_PI * e2 * e2 * 4 * 14 * 1e15;
    EXPECT_NEAR(std::sqrt(W * 1000) * 2.354820045031, 9.0, 0.01);

    Calc->Isotopes = false;
    TLayer layer;
    TElement si;
    si.GetAtomData(14, false);
    si.c = 1;
    layer.AddElement(&si);
    layer.D = 1000;
    Target->AddLayer(&layer);
    UseAnalyticModel();
    Calc->Straggling = true;
    Calc->ElectronicStragglingModel = 1;
    Calc->StragglingShape = 0;
    ::Setup->SSDEnergyResolution.SetFWHM(12);
    ::Setup->Calibration.Set_a(0.5);
    WriteConstantStopping(2, 4, 14, 0.08);
    AddRutherford();
    const TSpectrum s = Calculate();

    const double K = Kfactor(Projectile->M, si.M, ::Setup->Theta());
    const double ca = ::Setup->cosAlpha, cb = std::fabs(::Setup->cosBeta);
    const double eps = K * 0.08 / ca + 0.08 / cb;
    const double hi = K * ::Setup->E0 / 0.5, lo = (K * ::Setup->E0 - eps * 1000) / 0.5;
    // Variance of an edge from the distribution of the spectrum's slope.
    auto edgeVariance = [&](double centre, double sign) {
        double m0 = 0, m1 = 0, m2 = 0;
        for (int i = int(centre) - 60; i <= int(centre) + 60; ++i) {
            const double d = sign * (s.Data[size_t(i)] - s.Data[size_t(i + 1)]);
            const double x = (i + 1) * 0.5; // keV
            m0 += d;
            m1 += d * x;
            m2 += d * x * x;
        }
        const double mean = m1 / m0;
        return m2 / m0 - mean * mean;
    };
    const double extra = edgeVariance(lo, -1) - edgeVariance(hi, 1);
    const double expected = K * K * W * 1000 / ca + W * 1000 / cb;
    EXPECT_NEAR(extra, expected, 0.05 * expected);
}

// Multiple scattering and the geometrical spread widen the low-energy edge
// of a buried layer and keep the count.
TEST_F(Validation, SpreadsWidenTheLowEnergyEdge)
{
    AddLayer(*Target, {{79, 1.0}}, 590);
    AddLayer(*Target, {{14, 1.0}}, 3000);
    // Oblique incidence: angular spreads change the path lengths to first order.
    setAngles(60, 0, 120);
    ::Setup->DetectorGeometry.Distance = 50;
    ::Setup->DetectorGeometry.ApertureWidth = ::Setup->DetectorGeometry.ApertureHeight = 8;
    ::Setup->DetectorGeometry.BeamWidth = ::Setup->DetectorGeometry.BeamHeight = 2;
    AddRutherford();
    // Variance of the falling edge of the Au peak from the slope of the spectrum.
    auto lowEdge = [](const TSpectrum& s, double& count) {
        int top = 0;
        for (int i = 1500; i < 1900; ++i)
            if (s.Data[size_t(i)] > s.Data[size_t(top)])
                top = i;
        const double H = s.Data[size_t(top)];
        int lo = top;
        while (lo > 0 && s.Data[size_t(lo)] > 0.5 * H)
            --lo;
        double m0 = 0, m1 = 0, m2 = 0;
        count = 0;
        for (int i = lo - 40; i <= lo + 40; ++i) {
            const double d = s.Data[size_t(i + 1)] - s.Data[size_t(i)];
            m0 += d;
            m1 += d * i;
            m2 += d * i * i;
        }
        for (int i = lo - 40; i <= 1900; ++i)
            count += s.Data[size_t(i)];
        return m2 / m0 - (m1 / m0) * (m1 / m0);
    };
    double n0 = 0, n1 = 0, n2 = 0;
    const double v0 = lowEdge(Calculate(), n0);
    Calc->MultipleScattering = true;
    const double v1 = lowEdge(Calculate(), n1);
    Calc->GeometricalStraggling = true;
    const double v2 = lowEdge(Calculate(), n2);
    EXPECT_GT(v1, v0 * 1.02);
    EXPECT_GT(v2, v1 * 1.02);
    EXPECT_NEAR(n1, n0, 0.01 * n0);
    EXPECT_NEAR(n2, n0, 0.01 * n0);
}

} // namespace
