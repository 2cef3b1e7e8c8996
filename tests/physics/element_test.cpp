// Elements and the atom-data table.

#include "physicsfixture.h"

#include "foundation/textio.h"
#include "physics/globals.h"
#include "physics/isotope.h"

#include <cmath>

using ElementTest = PhysicsDataTest;

// Checks look-ups in the table the fixture provides. The count of 93 is one above the highest Z of
// 92 because slots start at 0. Numbers with no record (0, 101, -1) give the name "XX" or a mass of
// 0.
TEST_F(ElementTest, AtomDataTable)
{
    const TListOfElements& L = *ListOfElements;
    EXPECT_EQ(L.NumberOfElements, 93);
    EXPECT_EQ(L.HighestElement(), 92);
    // Standard atomic weight of silicon 28.0855(3).
    EXPECT_NEAR(L.ElementM(14), 28.0855, 0.0005);
    // Names are two characters, and one-letter symbols are padded with a space, as in "H ".
    EXPECT_EQ(L.ElementName(1), "H ");
    EXPECT_EQ(L.ElementName(14), "Si");
    EXPECT_EQ(L.ElementName(0), "XX");
    EXPECT_EQ(L.ElementName(101), "XX");
    EXPECT_NEAR(L.ElementRho(14), 2.33, 0.01);
    EXPECT_EQ(L.ElementM(-1), 0.0);
    // A fractional mass such as 29.2 still finds 29Si, while 31, which silicon's table lacks,
    // gives 0. IsotopeIso likewise gives 30Si's position 3, and 0 for an isotope that is not
    // there.
    EXPECT_NEAR(L.IsotopeM(14, 29.2), 28.9764947, 1e-6);
    EXPECT_EQ(L.IsotopeM(14, 31), 0.0);
    EXPECT_NEAR(L.IsotopeAbundantM(14), 27.9769265, 1e-6);
    EXPECT_EQ(L.IsotopeIso(14, 30), 3);
    EXPECT_EQ(L.IsotopeIso(14, 31), 0);
    // Hydrogen isotopes are named from a mass: 2.014 gives deuterium's "D ", and a mass of 4
    // matches none.
    EXPECT_EQ(L.HydrogenIsotopeName(2.014), "D ");
    EXPECT_EQ(L.HydrogenIsotopeName(4), "XX");
    EXPECT_NEAR(L.MHe4(), 4.0026032497, 1e-9);
}

// A natural element's abundances sum to 1, also where the published
// figures do not: silicon's IUPAC 1997 abundances (92.2297, 4.6832 and
// 3.0872 %) sum to 100.0001 % and are taken in their ratios.
TEST_F(ElementTest, NaturalAbundancesSumToOne)
{
    // Every element from 1 to the highest is checked. The abundances are summed over isotopes
    // 1..NumIsotopes, and the limit of 4e-16 leaves room only for rounding.
    const TListOfElements& L = *ListOfElements;
    for (int z = 1; z <= L.HighestElement(); ++z) {
        const TElement& e = *L.Element[size_t(z)];
        double sum = 0;
        for (int i = 1; i <= e.NumIsotopes; ++i)
            sum += e.Isotope[size_t(i)]->c;
        EXPECT_NEAR(sum, 1.0, 4e-16) << "Z = " << z;
    }
    // Silicon's stored abundances are the published percentages divided by their own total,
    // 100.0001. Its mean mass M is the mean of the three isotope masses weighted in those same
    // ratios.
    const TElement& si = *L.Element[14];
    const double published[] = {92.2297, 4.6832, 3.0872};
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(si.Isotope[size_t(i)]->c, published[i - 1] / 100.0001, 1e-15) << i;
    EXPECT_NEAR(si.M, (27.9769265327 * 92.2297 + 28.97649472 * 4.6832 + 29.97377022 * 3.0872) / 100.0001, 1e-12);
}

TEST_F(ElementTest, LookUpBySymbolAndAliases)
{
    // Each case gives a symbol and what GetAtomData(symbol, true) should leave behind: Z, the
    // two-character name, the isotope count and the mean mass to 1e-3.
    struct Case {
        const char* symbol;
        int Z;
        const char* name;
        int isotopes;    // with isotopes
        double massNear; // mean mass
    };
    // Look-ups ignore case and a leading or trailing space. D, T and A are accepted with Z 1, 1
    // and 2 and keep their own names. Unknown or empty symbols give Z -1, "XX", no isotopes and
    // mass 0.
    const Case cases[] = {
        {"si", 14, "Si", 3, 28.0855}, {" Si", 14, "Si", 3, 28.0855}, {"SI", 14, "Si", 3, 28.0855},
        {"N", 7, "N ", 2, 14.0067},   {"n", 7, "N ", 2, 14.0067},    {"D", 1, "D ", 1, 2.0141},
        {"d ", 1, "D ", 1, 2.0141},   {"T", 1, "T ", 1, 3.0160},     {"A", 2, "A ", 1, 4.0026},
        {"X1", -1, "XX", 0, 0.0},     {"", -1, "XX", 0, 0.0},
    };
    for (const Case& k : cases) {
        TElement el;
        // c is set beforehand so the loop can check that a look-up keeps the element's
        // concentration.
        el.c = 0.25;
        el.GetAtomData(k.symbol, true);
        EXPECT_EQ(el.Z, k.Z) << k.symbol;
        EXPECT_EQ(el.Name, k.name) << k.symbol;
        EXPECT_EQ(el.NumIsotopes, k.isotopes) << k.symbol;
        EXPECT_NEAR(el.M, k.massNear, 1e-3) << k.symbol;
        EXPECT_EQ(el.c, 0.25) << k.symbol;
        // A single-isotope entry (here D, T and A) gets abundance 1. The unknown symbols are
        // skipped because they have no isotope.
        if (k.isotopes == 1 && k.Z > 0) {
            EXPECT_EQ(el.Isotope[1]->c, 1.0) << k.symbol;
        }
    }
    // ElementZ does the same symbol look-up without filling an element, and gives -1 when no
    // record matches.
    EXPECT_EQ(ListOfElements->ElementZ("au"), 79);
    EXPECT_EQ(ListOfElements->ElementZ("Qq"), -1);

    // Without isotopes: one isotope carrying the mean mass.
    TElement si;
    // With false the isotopes are not read: the element gets one isotope that carries the mean
    // mass 28.0855 and the element's Z.
    si.GetAtomData("Si", false);
    ASSERT_EQ(si.NumIsotopes, 1);
    EXPECT_NEAR(si.Isotope[1]->M(), 28.0855, 0.0005);
    EXPECT_EQ(si.Isotope[1]->Z(), 14);
}

TEST_F(ElementTest, AtomDataFromTheElementsOwnSymbol)
{
    // Refreshing an element from its own symbol must not lose the symbol.
    TElement e;
    e.GetAtomData("Au", false);
    // c is set after the first look-up, and the second look-up must keep it, as every look-up in
    // the previous test did.
    e.c = 0.25;
    e.GetAtomData(e.Name, true);
    EXPECT_EQ(e.Z, 79);
    EXPECT_EQ(e.Name, "Au");
    EXPECT_EQ(e.c, 0.25);
    EXPECT_EQ(e.NumIsotopes, 1); // gold has one natural isotope
}

TEST_F(ElementTest, ExactSpellingWinsOverANeutronRecord)
{
    // A table with a neutron record "n " in slot 0 ahead of nitrogen.
    const std::string atom = path("Atom") + "/";
    testsupport::writeFile(atom + "ATOMDATA.DAT",
                           "0 n  Neutron\n0.0\n1.0086649 1.0\n\n"
                           "1 H  Hydrogen\n0.0708\n1.0078250321 0.999885\n2.014101778 0.000115\n\n"
                           "7 N  Nitrogen\n0.808\n14.0030740052 0.99636\n15.0001088984 0.00364\n");
    // SetDirs has to point at the new directory before ReadData, which then replaces the fixture's
    // table with this three-record one.
    SetDirs(atom, stopDir);
    ASSERT_TRUE(ListOfElements->ReadData());
    // Slots 0 to 7 make a count of 8, even though only 0, 1 and 7 hold records.
    EXPECT_EQ(ListOfElements->NumberOfElements, 8);
    EXPECT_EQ(ListOfElements->ElementZ("N"), 7);
    EXPECT_EQ(ListOfElements->ElementZ("N "), 7);
    // Lower-case "n" matches the neutron's exact spelling "n " in slot 0 rather than nitrogen. "h"
    // has no exact match and still finds hydrogen by ignoring case.
    EXPECT_EQ(ListOfElements->ElementZ("n"), 0);
    EXPECT_EQ(ListOfElements->ElementZ("h"), 1);
}

TEST_F(ElementTest, AtomDataFileErrors)
{
    const std::string atom = path("Atom") + "/";
    SetDirs(atom, stopDir);
    // With no ATOMDATA.DAT, ReadData fails, reports the path it tried and leaves the count at 0.
    EXPECT_FALSE(ListOfElements->ReadData());
    EXPECT_EQ(LastMessage(), "Unable to read file File " + atom +
                                 "ATOMDATA.DAT could not be found.\r\nPlease check the path in "
                                 "Options:Preferences:Directories.");
    EXPECT_EQ(ListOfElements->NumberOfElements, 0);

    // The line after the helium header holds "x" instead of a number, so the read fails after
    // hydrogen has been taken in.
    testsupport::writeFile(atom + "ATOMDATA.DAT", "1 H  Hydrogen\n0.0708\n1.0078250321 0.999885\n\n2 He Helium\nx\n");
    EXPECT_FALSE(ListOfElements->ReadData());
    EXPECT_EQ(LastMessage(), "Unable to read file File " + atom +
                                 "ATOMDATA.DAT is either corrupt or has a wrong format.\r\nPlease "
                                 "reinstall TARVEX.");
    // The records read so far stay, but look-ups by symbol or number find nothing.
    EXPECT_EQ(ListOfElements->NumberOfElements, 0);
    // ElementName by number is the exception: it still returns the hydrogen record kept from the
    // failed read.
    EXPECT_EQ(ListOfElements->ElementName(1), "H ");
    TElement h;
    h.GetAtomData(1, true);
    EXPECT_EQ(h.Z, -1);
}

TEST_F(ElementTest, IsotopeOperations)
{
    TElement el;
    el.GetAtomData("Si", true);
    // Isotope indices start at 1. Index 4 is past silicon's three isotopes and gives an empty
    // name.
    EXPECT_EQ(el.IsotopeName(1), "28Si");
    EXPECT_EQ(el.IsotopeName(4), "");
    EXPECT_TRUE(el.Natural());
    // ContainsIsotope matches both Z and mass number, and 29.4 still finds 29Si. GetIsotope
    // likewise returns nullptr for 31.
    EXPECT_TRUE(el.ContainsIsotope(14, 29.4));
    EXPECT_FALSE(el.ContainsIsotope(6, 29));
    ASSERT_NE(el.GetIsotope(30), nullptr);
    EXPECT_EQ(el.GetIsotope(31), nullptr);
    TZandMList list{};
    int32_t n = 0;
    // MakeListOfIsotopes fills the list from index 0 and sets n to the count, so list[2] is the
    // third isotope, 30Si.
    el.MakeListOfIsotopes(n, list);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(list[2].Z, 14);
    EXPECT_NEAR(list[2].M, 29.97377, 1e-4);

    // Normalising 0.2 and 0.6 gives 0.25 and 0.75; all zero restores nature.
    TElement b;
    b.GetAtomData("B", true);
    b.Isotope[1]->c = 0.2;
    b.Isotope[2]->c = 0.6;
    // Moving the abundances away from the table's values makes Natural() false.
    EXPECT_FALSE(b.Natural());
    b.NormaliseIsotopes();
    EXPECT_DOUBLE_EQ(b.Isotope[1]->c, 0.25);
    EXPECT_DOUBLE_EQ(b.Isotope[2]->c, 0.75);
    b.Isotope[1]->c = 0;
    b.Isotope[2]->c = 0;
    b.NormaliseIsotopes();
    EXPECT_TRUE(b.Natural());

    // Capacity of ten isotopes.
    TElement full;
    // Tin fills all ten slots, so AddIsotope reports failure and leaves the count unchanged.
    full.GetAtomData("Sn", true);
    ASSERT_EQ(full.NumIsotopes, 10);
    EXPECT_FALSE(full.AddIsotope());
    EXPECT_EQ(full.NumIsotopes, 10);

    // Insert and delete keep the order.
    TIsotope extra;
    extra.SetZAndM(14, 31.0);
    // Inserting at position 2 moves 29Si and 30Si up by one place.
    el.InsertIsotope(2, &extra);
    ASSERT_EQ(el.NumIsotopes, 4);
    EXPECT_EQ(el.Isotope[2]->M(), 31.0);
    EXPECT_NEAR(el.Isotope[3]->M(), 28.9764947, 1e-6);
    EXPECT_TRUE(el.DeleteIsotope(2));
    // After position 2 is deleted only three isotopes remain, so position 4 is refused.
    EXPECT_FALSE(el.DeleteIsotope(4));
    EXPECT_NEAR(el.Isotope[2]->M(), 28.9764947, 1e-6);

    // Single isotopes.
    el.SetToAbundantIsotope();
    ASSERT_EQ(el.NumIsotopes, 1);
    EXPECT_NEAR(el.M, 27.9769265, 1e-6);
    EXPECT_TRUE(el.SetToIsotope(30.2));
    EXPECT_NEAR(el.M, 29.9737702, 1e-6);
    // An unknown mass number is refused and the mass kept.
    EXPECT_FALSE(el.SetToIsotope(33));
    EXPECT_NEAR(el.M, 29.9737702, 1e-6);
    EXPECT_NEAR(el.Isotope[1]->M(), 29.9737702, 1e-6);
    // The refusal leaves a last message that names the requested mass number.
    EXPECT_NE(LastMessage().find("33"), std::string::npos);

    // Hydrogen isotopes.
    TElement h;
    h.c = 0.5;
    // Unlike GetAtomData, which kept c, GetHydrogenIsotopeData resets c to 0. A mass of 2.01
    // selects deuterium with its single isotope.
    h.GetHydrogenIsotopeData(2.01);
    EXPECT_EQ(h.Name, "D ");
    ASSERT_EQ(h.NumIsotopes, 1);
    EXPECT_NEAR(h.Isotope[1]->M(), 2.014101778, 1e-9);
    EXPECT_EQ(h.c, 0.0);
    // A mass of 4 matches no hydrogen isotope and leaves the element unset, with Z -1 and name
    // "XX".
    h.GetHydrogenIsotopeData(4);
    EXPECT_EQ(h.Z, -1);
    EXPECT_EQ(h.Name, "XX");
}

TEST_F(ElementTest, UpdateKeepsAbundancesByMassNumberAndCopiesAreDeep)
{
    TElement el;
    el.GetAtomData("Si", true);
    el.c = 0.3;
    // 30Si is removed and the two remaining abundances are set, so UpdateAtomData has to restore
    // the third isotope from the table.
    el.DeleteIsotope(3);
    el.Isotope[1]->c = 0.5;
    el.Isotope[2]->c = 0.5;
    // The isotopes are reloaded and each old abundance is carried over by mass number. 28Si keeps
    // 0.5, the restored 30Si gets 0, and the element's c stays 0.3.
    el.UpdateAtomData(true);
    ASSERT_EQ(el.NumIsotopes, 3);
    EXPECT_EQ(el.Isotope[1]->c, 0.5);
    EXPECT_EQ(el.Isotope[3]->c, 0.0);
    EXPECT_EQ(el.c, 0.3);

    TElement copy;
    // SetEqual copies the isotopes as separate objects, so changing the copy's first abundance
    // leaves the original's at 0.5.
    copy.SetEqual(el);
    copy.Isotope[1]->c = 0.9;
    EXPECT_EQ(el.Isotope[1]->c, 0.5);
    EXPECT_EQ(copy.c, 0.3);
    // The expected value is density divided by mean mass times Avogadro's number: 2.33/28.0855 ×
    // 6.022e23 ≈ 4.996e22. It is checked to about 1 %.
    EXPECT_NEAR(el.ARho(), 2.33 / 28.0855 * 6.02214129e23, 0.01 * 4.99e22);
}

TEST_F(ElementTest, KinematicFactors)
{
    TElement el;
    el.GetAtomData("Si", true);
    const double M1 = 4.0026, M2 = el.M, theta = 2.96706; // 170 degrees
    const double mu = M2 / M1;
    // This is the elastic kinematic factor with mass ratio mu = M2/M1 ≈ 7.02. At theta 0 the
    // bracket is (1 + mu)/(1 + mu), so the factor is 1.
    const double k = std::pow((std::cos(theta) + std::sqrt(mu * mu - std::pow(std::sin(theta), 2))) / (1 + mu), 2);
    EXPECT_NEAR(el.K_Projectile(M1, theta), k, 1e-12);
    EXPECT_NEAR(el.K_Projectile(M1, 0.0), 1.0, 1e-12);
    // The recoil factor is 4 M1 M2/(M1 + M2)^2 times the squared cosine of the recoil angle.
    // 1.5708 lies just past pi/2, where the cosine is about -4e-6, and the result is expected to
    // be exactly 0.
    EXPECT_NEAR(el.K_Recoil(M1, 0.5), 4 * M1 * M2 / std::pow(M1 + M2, 2) * std::pow(std::cos(0.5), 2), 1e-12);
    EXPECT_EQ(el.K_Recoil(M1, 1.5708), 0.0);

    // Helium on hydrogen: no backscattering beyond the maximum angle.
    TElement h;
    h.GetAtomData("H", true);
    // For a target lighter than the projectile, mu^2 - sin^2(theta) turns negative beyond
    // asin(M2/M1). That angle is about 14.6 degrees for helium on hydrogen.
    const double maxAngle = std::asin(h.M / M1);
    // Even a millionth below that angle the factor is 0, while at 90 % of it the factor is
    // positive.
    EXPECT_EQ(h.K_Projectile(M1, 0.999999 * maxAngle), 0.0);
    EXPECT_GT(h.K_Projectile(M1, 0.9 * maxAngle), 0.0);
}

TEST_F(ElementTest, RutherfordCrossSectionOfTheMeanMass)
{
    TElement au;
    au.GetAtomData("Au", true);
    const double M1 = 4.0026, E = 2000.0, theta = 170.0 * M_PI / 180.0;
    // Laboratory Rutherford cross section, (e^2/4)^2 = 1295935.8 mb keV^2.
    const double x = M1 / au.M * std::sin(theta);
    const double root = std::sqrt(1 - x * x);
    // This is Z1 Z2/E for helium (2) on gold (79) at 2000, and the cross section scales with its
    // square.
    const double z = 2.0 * 79.0 / E;
    const double expected =
        1295935.819480309 * z * z * 4 / std::pow(std::sin(theta), 4) * std::pow(root + std::cos(theta), 2) / root;
    // The last argument selects the screening, 0 for none. The mass ratio uses the element's mean
    // mass M.
    EXPECT_NEAR(au.CrossSecRutherford(2, M1, E, theta, 0), expected, 1e-9 * expected);
    // Andersen screening lowers it slightly.
    const double screened = au.CrossSecRutherford(2, M1, E, theta, 1);
    EXPECT_LT(screened, expected);
    EXPECT_GT(screened, 0.97 * expected);
}

TEST_F(ElementTest, ReportLines)
{
    TElement el;
    el.GetAtomData("B", true);
    el.c = 0.5;
    TTextWriter w(TTextWriter::LineEnd::LF);
    el.WriteFile(w);
    // The first line holds the name and c to four decimals. The next holds each isotope's name and
    // abundance, each entry followed by three spaces. Boron's table abundances are 0.199 and
    // 0.801.
    EXPECT_EQ(w.Text(), "B  0.5000\n10B  0.1990   11B  0.8010   \n");
}

TEST_F(ElementTest, InitStopReferencesEverySetOfTheElement)
{
    TListOfStops& L = *ListOfStops;
    ASSERT_TRUE(L.AddData(3, 7.016, 14, 0, 0)); // another projectile, still in the list
    ASSERT_TRUE(L.AddData(1, 1.0078, 6, 0, 0)); // another target
    TElement si;
    si.GetAtomData("Si", true);
    si.InitData();
    TZandMList proj{};
    proj[0] = {1, 1.0078};
    proj[1] = {2, 4.0026};
    proj[2] = {0, 1.0087};
    // Three projectiles are requested. Together with the lithium-on-silicon set already in the
    // list, the element references 4 sets: the existing set first and the neutron set (Z 0) last.
    // The hydrogen-on-carbon set is not referenced.
    ASSERT_TRUE(si.InitStop(proj, 3, L, 0, 0));
    ASSERT_EQ(si.NumStops, 4);
    EXPECT_EQ(si.StopData[1]->Z1, 3);
    EXPECT_EQ(si.StopData[4]->Z1, 0);
    // InitStragg finds the straggling set whose target Z is silicon's 14.
    ASSERT_TRUE(si.InitStragg(proj, 3, *ListOfStraggs));
    ASSERT_NE(si.StraggData, nullptr);
    EXPECT_EQ(si.StraggData->Z2, 14);

    // A failing projectile stops the loading; the references are rebuilt anyway.
    QFile::remove(QString::fromStdString(stopDir + "STOPHE.DAT"));
    TElement c;
    c.GetAtomData("C", true);
    c.InitData();
    EXPECT_FALSE(c.InitStop(proj, 3, L, 0, 0));
    EXPECT_EQ(c.NumStops, 1); // the proton set, found before helium failed
}

// Start-up of the physics objects from the installed data tree.
TEST(PhysicsStartUp, CreatesTheSharedObjectsFromTheInstalledData)
{
    // The foundation globals are created first, messages are kept from being shown and default
    // paths are set. Any physics globals are then torn down and created again from the installed
    // data.
    InitFoundationGlobals();
    MessageDlgX->ShowMessage = false;
    Path->SetDefault();
    DonePhysicsGlobals();
    InitPhysicsGlobals();
    ASSERT_NE(ListOfElements, nullptr);
    EXPECT_EQ(ListOfElements->NumberOfElements, 93);
    ASSERT_NE(LambdaCorr, nullptr);
    EXPECT_DOUBLE_EQ(LambdaCorr->Factor(3), 1.1);
    ASSERT_NE(StraggDataYang, nullptr);
    EXPECT_DOUBLE_EQ(StraggDataYang->A1[2], -0.3291);
    ASSERT_NE(MSData, nullptr);
    ASSERT_NE(ListOfStops, nullptr);
    // Start-up loads no stopping sets and leaves no message behind.
    EXPECT_EQ(ListOfStops->NumberOfStops, 0);
    ASSERT_NE(ListOfStraggs, nullptr);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
    DonePhysicsGlobals();
    // After DonePhysicsGlobals the shared pointers are nullptr again.
    EXPECT_EQ(ListOfElements, nullptr);
    EXPECT_EQ(ListOfStops, nullptr);
    EXPECT_EQ(MSData, nullptr);
    DoneFoundationGlobals();
}
