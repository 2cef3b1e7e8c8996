// The calculators' routines against independent numbers: closed formulas
// (elastic kinematics, Rutherford, Bohr straggling, momentum and energy
// balance of a reaction) worked out by hand, and NIST ASTAR for stopping.

#include "desktopfixture.h"

#include "desktop/calculators/calcroutines.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/stopdata.h"
#include "physics/target.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace Calcroutines;

namespace {

constexpr double MHe4 = 4.0026032;
constexpr double MH1 = 1.0078250;
constexpr double MSi28 = 27.9769265;
constexpr double E0 = 2000;

double Deg(double d) { return d * DegToRad; }

// One catalogue record as the catalogue run writes it.
std::string Record(const std::string& Reaction, int Typ, int ZAA, int ZA, int ZB, int ZBB, double MAA, double MA,
                   double MB, double MBB, double Q)
{
    auto num = [](double v) { return std::to_string(v); };
    return "file.r33\n" + Reaction + "\nsource\n" + std::to_string(Typ) + " 2\n" + std::to_string(ZAA) + " " +
           std::to_string(ZA) + " " + std::to_string(ZB) + " " + std::to_string(ZBB) + "\n" + num(MAA) + " " + num(MA) +
           " " + num(MB) + " " + num(MBB) + " " + num(Q) + "\n100 5000\n";
}

} // namespace

class CalcRoutinesTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        Calc->ScreeningModel = 0;
    }
};

TEST_F(CalcRoutinesTest, ElasticKinematicFactors)
{
    struct Case {
        double M2, ThetaDeg, K1, K2, KR;
    } cases[] = {
        {MSi28, 165, 0.567524, 0, 0}, {MSi28, 170, 0.564465, 0, 0}, {MH1, 10, 1738.652 / E0, 821.915 / E0, -1},
        {MH1, 20, 0, 0, -1},          {MH1, 30, -1, -1, 0.482058},  {MH1, 90, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ThetaDeg);
        const double th = Deg(c.ThetaDeg);
        if (c.K1 >= 0) {
            EXPECT_NEAR(K1(MHe4, c.M2, th), c.K1, 1e-6);
        }
        if (c.K2 >= 0) {
            EXPECT_NEAR(K2(MHe4, c.M2, th), c.K2, 1e-6);
        }
        if (c.KR >= 0) {
            EXPECT_NEAR(KRecoil(MHe4, c.M2, th), c.KR, 1e-6);
        }
    }
    // Just below the recoil limit the factor exists (the cross section is infinite there).
    EXPECT_GT(KRecoil(MHe4, MH1, Deg(89.99992)), 0);
}

TEST_F(CalcRoutinesTest, KinematicsRowsShowEnergiesOrNotPossible)
{
    TElement h;
    h.GetAtomData("H", true);
    const std::string gap(16, ' ');
    TResultRows rows = KinematicsRows(h, MHe4, E0, Deg(10), true);
    ASSERT_EQ(rows.Scatter.size(), size_t(h.NumIsotopes));
    EXPECT_EQ(rows.Scatter[0], "1H" + gap + "1738.652   821.915");
    rows = KinematicsRows(h, MHe4, E0, Deg(20), true);
    EXPECT_EQ(rows.Scatter[0], "1H" + gap + "Not possible");
    rows = KinematicsRows(h, MHe4, E0, Deg(30), true);
    EXPECT_EQ(rows.Recoil[0], "1H" + gap + "964.116");
    rows = KinematicsRows(h, MHe4, E0, Deg(90), true);
    EXPECT_EQ(rows.Recoil[0], "1H" + gap + "Not possible");

    TElement si;
    si.GetAtomData("Si", true);
    rows = KinematicsRows(si, MHe4, E0, Deg(165), true);
    EXPECT_EQ(rows.Scatter[0], "28Si" + gap + "1135.048");
    EXPECT_EQ(KinematicsRows(si, MHe4, E0, Deg(170), true).Scatter[0], "28Si" + gap + "1128.929");
    // Isotopes off: one row of the mean mass, no mass in front.
    TElement mean;
    mean.GetAtomData("Si", false);
    rows = KinematicsRows(mean, MHe4, E0, Deg(165), false);
    ASSERT_EQ(rows.Scatter.size(), 1u);
    EXPECT_EQ(rows.Scatter[0].rfind("Si" + gap, 0), 0u) << rows.Scatter[0];
    // An unknown element has no rows.
    TElement none;
    none.GetAtomData("Qq", true);
    EXPECT_TRUE(KinematicsRows(none, MHe4, E0, Deg(165), true).Scatter.empty());
}

TEST_F(CalcRoutinesTest, RutherfordCrossSections)
{
    // The Rutherford formula in the laboratory frame with e^2 = 1.439964 MeV fm
    // (Chu, Mayer and Nicolet, Backscattering Spectrometry, 1978, ch. 2):
    // 2 MeV 4He on 28Si, 252.58 mb/sr at 165 degrees, 247.61 at 170.
    EXPECT_NEAR(RBSRutherford(2, MHe4, 14, MSi28, E0, Deg(165), 0), 252.58, 0.01);
    EXPECT_NEAR(RBSRutherford(2, MHe4, 14, MSi28, E0, Deg(170), 0), 247.61, 0.01);
    // L'Ecuyer: factor 1 - 0.04873 Z1 Z2^(4/3) / E_cm = 0.99812.
    EXPECT_NEAR(RBSRutherford(2, MHe4, 14, MSi28, E0, Deg(170), 2), 247.14, 0.01);
    // Recoils of 1H at 30 degrees: (Z1 Z2 e^2 (M1 + M2) / (2 M2 E))^2 / cos^3(phi).
    EXPECT_NEAR(ERDRutherford(2, MHe4, 1, MH1, E0, Deg(30), 0), 197.26, 0.01);

    // The rows apply "Not possible" and "Infinite".
    TElement si;
    si.GetAtomData("Si", true);
    const std::string gap(14, ' ');
    // The unscreened value above, as the row shows it.
    EXPECT_EQ(CrossSecRows(si, 2, MHe4, E0, Deg(165), true, 0).Scatter[0], "28Si" + gap + "   252.58");
    EXPECT_EQ(CrossSecRows(si, 2, MHe4, E0, Deg(0.005), true, 0).Scatter[0], "28Si" + gap + "Infinite");
    TElement h;
    h.GetAtomData("H", true);
    EXPECT_EQ(CrossSecRows(h, 2, MHe4, E0, Deg(30), true, 0).Recoil[0], "1H" + gap + "   197.26");
    EXPECT_EQ(CrossSecRows(h, 2, MHe4, E0, Deg(90), true, 0).Recoil[0], "1H" + gap + "Not possible");
    EXPECT_EQ(CrossSecRows(h, 2, MHe4, E0, Deg(89.99992), true, 0).Recoil[0], "1H" + gap + "Infinite");
    EXPECT_EQ(KinematicsRows(h, MHe4, E0, Deg(89.99992), true).Recoil[0].find("Not possible"), std::string::npos);
    EXPECT_EQ(CrossSecRows(h, 2, MHe4, E0, Deg(20), true, 0).Scatter[0], "1H" + gap + "Not possible");
    // Below the largest angle both solutions have a cross section.
    const std::string both = CrossSecRows(h, 2, MHe4, E0, Deg(10), true, 0).Scatter[0];
    EXPECT_EQ(std::count(both.begin(), both.end(), '.'), 2) << both;
}

TEST_F(CalcRoutinesTest, ReactionProductsBalanceMomentumAndEnergy)
{
    // 12C(d,p)13C, Q = 2722 keV, at 1000 keV and 150 degrees; the products'
    // energies solve momentum and energy balance (worked out numerically).
    const std::string file = dir() + "/CRSEC.LST";
    testsupport::writeFile(
        file, Record("RBS 12C Theta=165", 2, 6, 2, 2, 6, 12, 4.0026, 4.0026, 12, 0) +
                  Record("12C(d,p)13C Theta=150.0", 4, 6, 1, 1, 6, 12, 2.0141018, 1.007825, 13.0033548, 2722) +
                  Record("14N(d,p)15N", 4, 7, 1, 1, 7, 14.003074, 2.0141018, 1.007825, 15.000109, 8609));
    std::vector<TCrSecData> list;
    std::string error;
    ASSERT_TRUE(ReadReactionList(file, 1, 2.0141018, 6, list, error)) << error;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Reaction, "12C(d,p)13C ");
    double heavy = 0, light = 0;
    ReactionProductEnergies(list[0], 1000, Deg(150), heavy, light);
    EXPECT_NEAR(light, 3005.206, 0.1);
    EXPECT_NEAR(heavy, 24.649, 0.1);
    // E + Q within 1e-6 keV of 0: both 0.
    TCrSecData endo(list[0]);
    endo.Q = -1000 + 5e-7;
    ReactionProductEnergies(endo, 1000, Deg(150), heavy, light);
    EXPECT_EQ(heavy, 0);
    EXPECT_EQ(light, 0);
    // A projectile of another mass (hydrogen-1) finds nothing.
    ASSERT_TRUE(ReadReactionList(file, 1, 1.007825, 6, list, error));
    EXPECT_TRUE(list.empty());

    // An unreadable catalogue: an error naming it, an empty list.
    testsupport::writeFile(file, Record("12C(d,p)13C", 4, 6, 1, 1, 6, 12, 2.0141018, 1.007825, 13.0033548, 2722) +
                                     "broken.r33\nx\ny\nfour two\n");
    EXPECT_FALSE(ReadReactionList(file, 1, 2.0141018, 6, list, error));
    EXPECT_TRUE(list.empty());
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_FALSE(ReadReactionList(dir() + "/missing/CRSEC.LST", 1, 2.0141018, 6, list, error));
    EXPECT_NE(error.find("missing/CRSEC.LST"), std::string::npos);
}

TEST_F(CalcRoutinesTest, StoppingInSiliconAgreesWithAstar)
{
    // NIST ASTAR: 2 MeV alpha in silicon, 47.71 eV/(1e15 at/cm2).
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        Calc->ElectronicStoppingModel = model;
        const double S = StoppingInElement(2, MHe4, 2000, 14, *Calc) * 1000;
        EXPECT_NEAR(S, 47.71, 0.05 * 47.71);
    }
    EXPECT_EQ(StoppingInElement(0, 1, 2000, 14, *Calc), 0);
    EXPECT_EQ(StoppingInElement(2, MHe4, 2000, 0, *Calc), 0);
}

TEST_F(CalcRoutinesTest, LayerLossWithConstantStoppingAndBohrStraggling)
{
    // A constant user stopping table: loss = S * D exactly, no straggling.
    const double S = 0.05;
    std::string text = "Energy Stopping\n";
    for (int E = 0; E <= 20000; E += 1000)
        text += std::to_string(E) + " " + std::to_string(S) + "\n";
    testsupport::writeFile(Path->StopDataPath + "STOP_2_4_14.DAT", text);
    Calc->ElectronicStoppingModel = 3;
    Calc->NuclearStoppingModel = 0;
    Calc->Straggling = false;
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 500);
    AddLayer(*Target, {{14, 1.0}}, 1000);
    const int stopsBefore = ListOfStops->NumberOfStops;
    const int boundBefore = Target->Layer(2).Element(1).NumStops;

    EXPECT_NEAR(StoppingInLayer(2, MHe4, 2000, *Target, 2, *Calc), S, 1e-12);
    double loss = -1, variance = -1;
    EnergyLossInLayer(2, MHe4, 2000, *Target, 2, *Calc, loss, variance);
    EXPECT_NEAR(loss, S * 1000, 1e-9);
    EXPECT_EQ(variance, 0);
    EnergyLossInFoil(2, MHe4, 2000, *Target, *Calc, loss, variance);
    EXPECT_NEAR(loss, S * 1500, 1e-9);
    EXPECT_EQ(variance, 0);
    // Layer numbers outside the target give 0.
    EXPECT_EQ(StoppingInLayer(2, MHe4, 2000, *Target, 3, *Calc), 0);
    EnergyLossInLayer(2, MHe4, 2000, *Target, 0, *Calc, loss, variance);
    EXPECT_EQ(loss, 0);
    // No layers: nothing lost.
    TTarget empty;
    EnergyLossInFoil(2, MHe4, 2000, empty, *Calc, loss, variance);
    EXPECT_EQ(loss, 0);
    EXPECT_EQ(variance, 0);

    // Bohr straggling through 1000e15 Si atoms/cm2: 4 pi e^4 Z1^2 Z2 N t =
    // 14.59 keV2 (FWHM 9.0 keV).
    Calc->ElectronicStoppingModel = 1;
    Calc->Straggling = true;
    Calc->ElectronicStragglingModel = 1;
    Calc->StragglingShape = 0;
    EnergyLossInLayer(2, MHe4, 2000, *Target, 2, *Calc, loss, variance);
    EXPECT_NEAR(variance, 14.588, 0.03 * 14.588);
    EXPECT_NEAR(std::sqrt(variance) * Units::SigmaToFWHM, 9.0, 0.15);

    // The shared lists and the target's bindings are as they were.
    EXPECT_EQ(ListOfStops->NumberOfStops, stopsBefore);
    EXPECT_EQ(Target->Layer(2).Element(1).NumStops, boundBefore);
}

TEST_F(CalcRoutinesTest, ExitAngleDensityAndParticlesSr)
{
    struct Case {
        double Alpha, Theta;
        int Geometry;
        double Beta;
    } cases[] = {{0, 165, 0, 15}, {0, 165, 1, 15}, {30, 150, 1, 41.4096}, {30, 150, 2, -90}};
    for (const Case& c : cases)
        EXPECT_NEAR(CalculateBeta(Deg(c.Alpha), Deg(c.Theta), c.Geometry) * RadToDeg, c.Beta, 1e-3);

    TElement si;
    si.GetAtomData("Si", true);
    si.Rho = 2.321;
    const double n = si.ARho();
    EXPECT_NEAR(n / 1e22, 4.9767, 0.0005);
    EXPECT_NEAR(NanometresPer1e15(n), 0.2009, 0.00005);
    EXPECT_NEAR(NanogramsPer1e15(si.M), 46.637, 0.002);
    EXPECT_EQ(NanometresPer1e15(0), 0);

    // 1 uC of singly charged ions into 1 msr: 6.2415e9 (not 6.2415e12).
    EXPECT_NEAR(ParticlesSr(1, 1, 1), 6.2415e9, 0.0001e9);
    EXPECT_NEAR(ParticlesSr(2, 1, 1), 3.12075e9, 0.0001e9);
}

TEST_F(CalcRoutinesTest, SolidAngleListKeepsOneOfEqualValuesAndReportsWriteFailures)
{
    std::vector<double> list = AddSolidAngle({}, 2.5);
    list = AddSolidAngle(list, 1.0);
    list = AddSolidAngle(list, 2.5 * (1 + 5e-7)); // equal within 1e-6
    ASSERT_EQ(list, (std::vector<double>{1.0, 2.5}));
    std::string error;
    ASSERT_TRUE(WriteSolidAngles(list, error)) << error;
    const std::string file = Path->UserFolder(TDataFolder::Tools) + SolidAnglesFileName;
    EXPECT_EQ(SolidAnglesReadFile(), file);
    std::vector<double> back;
    ASSERT_TRUE(ReadSolidAngles(file, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0], 0.001);
    EXPECT_DOUBLE_EQ(back[1], 0.0025);

    // Deleting every entry leaves an empty file.
    list = DeleteSolidAngle(list, 1.0 * (1 - 5e-7));
    list = DeleteSolidAngle(list, 2.5);
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(WriteSolidAngles(list, error));
    EXPECT_EQ(testsupport::readFile(file), "");

    // Text that is no number is passed over, zero too.
    EXPECT_EQ(ParseSolidAngles("1e-3\r\nabc\n0\n\n  2.5E-3 \n+4e-3"), (std::vector<double>{1e-3, 2.5e-3, 4e-3}));
}

TEST_F(CalcRoutinesTest, SolidAnglesFallBackToTheInstalledListAndFailWhereTheFolderIsBlocked)
{
    Path->ToolsPath = dir() + "/installed/";
    QDir().mkpath(QString::fromStdString(Path->ToolsPath));
    testsupport::writeFile(Path->ToolsPath + SolidAnglesFileName, "0.001\n");
    EXPECT_EQ(SolidAnglesReadFile(), Path->ToolsPath + SolidAnglesFileName);

    // The user's Tools folder is blocked by a plain file (root may write anywhere else).
    QDir().mkpath(QString::fromStdString(Path->UserDataPath));
    testsupport::writeFile(Path->UserDataPath + "Tools", "in the way\n");
    std::string error;
    EXPECT_FALSE(WriteSolidAngles({1.0, 3.0}, error));
    EXPECT_NE(error.find("SolidAngles.dat"), std::string::npos) << error;
    std::vector<double> values;
    ASSERT_TRUE(ReadSolidAngles(SolidAnglesReadFile(), values));
    EXPECT_EQ(values, std::vector<double>{0.001});
}
