// Building the cross-section list of a document: Rutherford entries by the
// kinematics of projectile, target isotopes and scattering angle, and data
// files offered from the catalogue.

#include "foundation/units.h"
#include "physics/crsecio.h"

#include "crosssection_fixture.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::CrossSectionFixture;

class ListBuildTest : public CrossSectionFixture {
protected:
    void SetUp() override
    {
        CrossSectionFixture::SetUp();
        projectile.GetAtomData("A", false); // helium-4
        setup.SetTheta(170 * Units::DegToRad);
        calc.Isotopes = true;
    }

    // One layer holding single isotopes (symbol, mass number).
    void makeTarget(const std::vector<std::pair<const char*, int>>& isotopes)
    {
        target.Reset();
        target.AddLayer();
        for (const auto& [symbol, massNumber] : isotopes) {
            TElement e;
            e.GetAtomData(symbol, true);
            e.SetToIsotope(massNumber);
            e.c = 1.0 / isotopes.size();
            target.Layer(1).AddElement(&e);
        }
    }

    void build() { Crsecio::MakeListOfCrSecs(projectile, target, setup, calc, list); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= list.NumberOfCrSecs; ++i)
            out.push_back(list.CrSecData[i]->Reaction);
        return out;
    }

    int find(const std::string& reactionStart) const
    {
        for (int i = 1; i <= list.NumberOfCrSecs; ++i)
            if (list.CrSecData[i]->Reaction.rfind(reactionStart, 0) == 0)
                return i;
        return 0;
    }

    TElement projectile;
    TTarget target;
    TSetup setup;
    TCalc calc;
    TListOfCrSecs list;
};

const std::string rbsH = "RBS 1H(4He,4He)1H Rutherford cross section";
const std::string rbs2H = "RBS 1H(4He,4He)1H Rutherford cross section (low energy solution)";
const std::string erdH = "ERD 1H(4He,1H)4He Rutherford cross section";
const std::string rbsSi = "RBS 28Si(4He,4He)28Si Rutherford cross section";
const std::string erdSi = "ERD 28Si(4He,28Si)4He Rutherford cross section";

TEST_F(ListBuildTest, RutherfordEntriesFollowTheKinematics)
{
    // Helium-4 on hydrogen-1 scatters backwards up to arcsin(m_H / m_He) =
    // 14.5836 degrees only, with two energies below that angle; recoils
    // leave below 90 degrees.
    makeTarget({{"H", 1}, {"Si", 28}});
    struct Case {
        double thetaDeg;
        std::vector<std::string> expected;
    } cases[] = {
        {10, {rbsH, rbsSi, rbs2H, erdH, erdSi}},
        {14.58, {rbsH, rbsSi, rbs2H, erdH, erdSi}},
        {14.59, {rbsSi, erdH, erdSi}},
        {89.9, {rbsSi, erdH, erdSi}},
        {90, {rbsSi}}, // the recoil limit lies just below 90 degrees
        {170, {rbsSi}},
        {10, {rbsH, rbsSi, rbs2H, erdH, erdSi}},
    };
    // The same list is rebuilt case after case: entries that became
    // impossible are deleted, new ones appended.
    std::vector<std::string> previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thetaDeg);
        setup.SetTheta(c.thetaDeg * Units::DegToRad);
        build();
        std::vector<std::string> got = names();
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // A fresh list gives the entries in the order of their kinds.
        TListOfCrSecs fresh;
        Crsecio::MakeListOfCrSecs(projectile, target, setup, calc, fresh);
        std::vector<std::string> freshNames;
        for (int i = 1; i <= fresh.NumberOfCrSecs; ++i) {
            freshNames.push_back(fresh.CrSecData[i]->Reaction);
            EXPECT_TRUE(fresh.Choose[i]);
        }
        EXPECT_EQ(freshNames, c.expected);
    }
    setup.SetTheta(10 * Units::DegToRad);
    build();
    EXPECT_EQ(list.CrSecData[find(rbsH)]->Typ, 0);
    EXPECT_EQ(list.CrSecData[find(rbs2H)]->Typ, 5);
    EXPECT_EQ(list.CrSecData[find(erdH)]->Typ, 1);
    EXPECT_EQ(list.CrSecData[find(erdH)]->ZB, 1);
}

TEST_F(ListBuildTest, ProjectileAndTargetChangesPruneTheList)
{
    makeTarget({{"H", 1}, {"Si", 28}});
    setup.SetTheta(10 * Units::DegToRad);
    build();
    ASSERT_EQ(list.NumberOfCrSecs, 5);
    makeTarget({{"Si", 28}});
    build();
    EXPECT_EQ(names(), (std::vector<std::string>{rbsSi, erdSi}));
    projectile.GetAtomData("H", false);
    projectile.SetToIsotope(1);
    build();
    EXPECT_EQ(names(), (std::vector<std::string>{"RBS 28Si(1H,1H)28Si Rutherford cross section",
                                                 "ERD 28Si(1H,28Si)1H Rutherford cross section"}));
    // No projectile: the list is left alone.
    TElement none;
    Crsecio::MakeListOfCrSecs(none, target, setup, calc, list);
    EXPECT_EQ(list.NumberOfCrSecs, 2);
}

TEST_F(ListBuildTest, WithoutTheIsotopeOptionNamesHaveNoMassesAndNoDataAreRead)
{
    writeCrSecFile("si.r33", "Reaction: 28Si(a,a)28Si\nMasses: 4, 28, 4, 28\nTheta: 170\nUnits: rr\n"
                             "Data:\n1000 0 1 0\n3000 0 1.1 0\nEndData:\n");
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    makeTarget({{"Si", 28}});
    calc.Isotopes = false;
    build();
    EXPECT_EQ(names(), std::vector<std::string>{"RBS Si(He,He)Si Rutherford cross section"});
    calc.Isotopes = true;
    list.Reset();
    build();
    EXPECT_EQ(names(), (std::vector<std::string>{rbsSi, "28Si(a,a)28Si   Theta: 170"}));
}

TEST_F(ListBuildTest, CatalogueOffersTheDataOfTheTargetsIsotopes)
{
    // The oxygen sample, helium-3 data on oxygen (another projectile), natural
    // silicon (its mean mass rounds like silicon-28), and carbon (not in the target).
    const std::string rows = "Units: mb\nData:\n1000 0 1 0\n3000 0 1.1 0\nEndData:\n";
    writeCrSecFile("he3/O16_hh.r33", "Reaction: 16O(h,h)16O\nMasses: 3, 16, 3, 16\nTheta: 170\n" + rows);
    writeCrSecFile("nat/Si_aa.r33", "Reaction: natSi(a,a)natSi\nMasses: 4, 28, 4, 28\nTheta: 170\n" + rows);
    writeCrSecFile("C12_aa.r33", "Reaction: 12C(a,a)12C\nMasses: 4, 12, 4, 12\nTheta: 170\n" + rows);
    writeCrSecFile("O16_aa0_160deg_SigmaCalc.r33",
                   testsupport::readFile(testsupport::sourceDataDir() + "/Crsec/IBANDL/O16_aa0_160deg_SigmaCalc.r33"));
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    makeTarget({{"O", 16}, {"Si", 28}});
    build();

    const int o16 = find("16O(a,a0)16O");
    const int si = find("natSi(a,a)natSi");
    ASSERT_GT(o16, 0);
    ASSERT_GT(si, 0);
    EXPECT_EQ(find("16O(h,h)16O"), 0);
    EXPECT_EQ(find("12C(a,a)12C"), 0);
    EXPECT_EQ(list.NumberOfCrSecs, 4); // RBS 16O, RBS 28Si and the two data sets
    EXPECT_EQ(list.CrSecData[o16]->NumPoints, 354);
    EXPECT_EQ(list.CrSecData[o16]->CrSecDataTyp, 2);
    EXPECT_TRUE(list.CrSecData[si]->AllIsotopes);
    EXPECT_EQ(list.CrSecData[si]->NumPoints, 2);
    EXPECT_FALSE(list.Choose[o16]);
    EXPECT_FALSE(list.Choose[si]);
    const int rbsO = find("RBS 16O(4He,4He)16O Rutherford cross section");
    ASSERT_GT(rbsO, 0);
    EXPECT_TRUE(list.Choose[rbsO]);

    // Rebuilding: the user's choices stay, other data entries are unselected
    // and Rutherford entries selected again.
    list.Choose[o16] = true;
    list.UserSelected[o16] = true;
    list.Choose[si] = true;
    const int rbsS = find(rbsSi);
    list.Choose[rbsS] = false;
    list.UserSelected[rbsS] = true;
    list.Choose[rbsO] = false;
    build();
    EXPECT_EQ(list.NumberOfCrSecs, 4);
    EXPECT_TRUE(list.Choose[find("16O(a,a0)16O")]);
    EXPECT_FALSE(list.Choose[find("natSi(a,a)natSi")]);
    EXPECT_FALSE(list.Choose[find(rbsSi)]);
    EXPECT_TRUE(list.Choose[find("RBS 16O(4He,4He)16O Rutherford cross section")]);

    // Without the catalogue only Rutherford entries are made, silently.
    QFile::remove(QString::fromStdString(Path->UserFolder(TDataFolder::CrSec) + "CRSEC.LST"));
    TListOfCrSecs fresh;
    Crsecio::MakeListOfCrSecs(projectile, target, setup, calc, fresh);
    EXPECT_EQ(fresh.NumberOfCrSecs, 2);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
}

TEST_F(ListBuildTest, NaturalDataServeEveryIsotopeOfTheElement)
{
    // Copper's mean mass 63.546 rounds to 64, the mass number of no stable
    // isotope; silicon's 28.0855 rounds like silicon-28.
    const std::string rows = "Units: mb\nData:\n1000 0 1 0\n3000 0 1.1 0\nEndData:\n";
    writeCrSecFile("nat/Cu_aa.r33", "Reaction: natCu(a,a)natCu\nMasses: 4, 63.546, 4, 63.546\nTheta: 170\n" + rows);
    writeCrSecFile("nat/Si_aa.r33", "Reaction: natSi(a,a)natSi\nMasses: 4, 28, 4, 28\nTheta: 170\n" + rows);
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    for (int massNumber : {63, 65}) {
        SCOPED_TRACE(massNumber);
        list.Reset();
        makeTarget({{"Cu", massNumber}, {"Si", 29}});
        build();
        const int cu = find("natCu(a,a)natCu");
        ASSERT_GT(cu, 0);
        EXPECT_TRUE(list.CrSecData[cu]->AllIsotopes);
        EXPECT_GT(find("natSi(a,a)natSi"), 0);
        // The isotope of the target takes the data set when it is chosen.
        list.Choose[cu] = true;
        TIsotope isotope;
        isotope.SetZAndM(29, massNumber == 63 ? 62.9296 : 64.9278);
        isotope.Init(list);
        bool bound = false;
        for (int k = 1; k <= isotope.NumCrSecs; ++k)
            bound = bound || isotope.CrSecData[size_t(k)] == list.CrSecData[cu].get();
        EXPECT_TRUE(bound);
    }
}

TEST_F(ListBuildTest, CatalogueWrittenOnWindowsIsRead)
{
    // CR LF line ends, '\' separators and another letter case in the file name.
    writeCrSecFile("IBANDL/O16_aa0_160deg_SigmaCalc.r33",
                   testsupport::readFile(testsupport::sourceDataDir() + "/Crsec/IBANDL/O16_aa0_160deg_SigmaCalc.r33"));
    writeCrSecFile("CRSEC.LST", "ibandl\\o16_AA0_160deg_SigmaCalc.R33\r\n16O(a,a0)16O   Theta: 160.0\r\n"
                                "File: x   Source: SigmaCalc 2.0\r\n2 2\r\n8 2 2 8\r\n"
                                " 1.59949146200000E+0001  4.00260325000000E+0000  4.00260325000000E+0000 "
                                " 1.59949146200000E+0001  0.00000000000000E+0000\r\n"
                                " 1.76900000000000E+0003  6.89000000000000E+0003\r\n");
    makeTarget({{"O", 16}});
    build();
    const int k = find("16O(a,a0)16O");
    ASSERT_GT(k, 0);
    EXPECT_EQ(list.CrSecData[k]->NumPoints, 354);
}

} // namespace
