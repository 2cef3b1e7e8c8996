#include "physics/crsecdata.h"

#include "foundation/globals.h"
#include "foundation/textio.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

TCrSecData DataSet(const std::string& file, int32_t typ = CrSecTypRBSData, double Q = 0)
{
    TCrSecData d(2, false);
    d.FileName = file;
    d.Typ = typ;
    d.ZA = 2;
    d.MA = 4.0026;
    d.ZB = 2;
    d.MB = 4.0026;
    d.ZAA = 8;
    d.MAA = 15.995;
    d.ZBB = 8;
    d.MBB = 15.995;
    d.Q = Q;
    d.EMin = 1000;
    d.EMax = 3000;
    return d;
}

TCrSecData SigmaCalcSet(double Q, const std::string& version, double angleDeg = 165)
{
    TCrSecData d = DataSet("SigmaCalc\\o16_" + version + ".r33", CrSecTypNRA, Q);
    d.Source = "File: SigmaCalc\\o16.r33   Source: SigmaCalc " + version;
    d.DataAngle = angleDeg * 0.017453292519943295;
    return d;
}

} // namespace

TEST(CrSecData, RutherfordEntriesAndReset)
{
    TCrSecData d(0, false);
    EXPECT_EQ(d.ZA, -1);
    EXPECT_EQ(d.EnFactor, 1);
    d.SetERDRutherford(2, 4.0026, 1, 1.0078);
    EXPECT_EQ(d.Typ, CrSecTypERDRutherford);
    EXPECT_EQ(d.ZB, 1);
    EXPECT_EQ(d.MBB, 4.0026);
    EXPECT_EQ(d.EMin, 0.001);
    EXPECT_EQ(d.EMax, 1000000);
    EXPECT_EQ(d.Source, "File: Internal");
    EXPECT_EQ(d.ReactionTyp(), 3);
    d.SetRBSRutherford(2, 4.0026, 14, 27.977, CrSecTypRBS2Rutherford);
    EXPECT_EQ(d.Typ, 5);
    EXPECT_EQ(d.ZBB, 14);
    EXPECT_EQ(d.ReactionTyp(), 2);
    d.Q = 100;
    EXPECT_EQ(d.ReactionTyp(), 4);
    // Four masses rounding to the same number with Q 0: the recoil test wins.
    TCrSecData e(0, false);
    e.MA = e.MB = e.MAA = e.MBB = 1.0078;
    EXPECT_EQ(e.ReactionTyp(), 3);
}

TEST(CrSecData, PointsGrowSortDeleteAndCopyWithErrors)
{
    TCrSecData d(2, true);
    ASSERT_TRUE(d.HasErrorData());
    d.AddDataPoint(300, 3, 0.3, 0.03, true);
    d.AddDataPoint(100, 1, 0.1, 0.01, true);
    d.AddDataPoint(200, 2, 0.2, 0.02, true);
    d.AddDataPoint(100, 1.5, 0.15, 0.015, true);
    d.Sort();
    ASSERT_EQ(d.NumPoints, 4);
    const double e[] = {100, 100, 200, 300}, s[] = {1, 1.5, 2, 3}, se[] = {0.01, 0.015, 0.02, 0.03};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d.PointE(i), e[i - 1]);
        EXPECT_EQ(d.PointS(i), s[i - 1]); // stable: the first 100 keV point stays first
        EXPECT_EQ(d.PointSErr(i), se[i - 1]);
    }
    d.DeleteDataPoint(2);
    d.DeleteDataPoint(0);
    d.DeleteDataPoint(9);
    ASSERT_EQ(d.NumPoints, 3);
    EXPECT_EQ(d.PointS(2), 2);
    EXPECT_EQ(d.PointEErr(2), 0.2);

    TCrSecData c(2, false);
    c.EnFactor = 1000;
    c.SetEqual(d);
    EXPECT_TRUE(c.HasErrorData());
    EXPECT_EQ(c.NumPoints, 3);
    EXPECT_EQ(c.PointS(3), 3);
    EXPECT_EQ(c.EnFactor, 1000); // the receiver keeps its own factors
    d.PointS(3) = 99;
    EXPECT_EQ(c.PointS(3), 3);

    for (int i = 0; i < TCrSecData::MaxPoints + 100; ++i)
        c.AddDataPoint(400 + i, 1, 0, 0, false);
    EXPECT_EQ(c.NumPoints, TCrSecData::MaxPoints);
}

TEST(CrSecData, IdentityOfDataSets)
{
    const TCrSecData a = DataSet("o16.r33", 2, 0);
    struct Case {
        std::string file;
        double Q;
        int32_t tagA, tagB;
        bool identical;
    } cases[] = {
        {"O16.R33", 0.5, 0, 0, true},     // letter case of the name and 0.5 keV in Q do not count
        {"o16.r33", 1.5, 0, 0, false},    // 1.5 keV do
        {"o16.r33", 0, 1, 2, true},       // tags matter only for CRSDA.DAT
        {"other.r33", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        TCrSecData x = DataSet("o16.r33"), y = DataSet(c.file, 2, c.Q);
        x.TagNr = c.tagA;
        y.TagNr = c.tagB;
        EXPECT_EQ(Ucrosssec::IdenticalCrSecData(x, y), c.identical) << c.file << " " << c.Q;
    }
    TCrSecData x = DataSet("crsda.dat"), y = DataSet("CRSDA.DAT");
    x.TagNr = 1;
    y.TagNr = 2;
    EXPECT_FALSE(Ucrosssec::IdenticalCrSecData(x, y));
    y.TagNr = 1;
    EXPECT_TRUE(Ucrosssec::IdenticalCrSecData(x, y));
    (void)a;
}

TEST(CrSecData, SigmaCalcMatchingAndVersions)
{
    const double theta = 165 * 0.017453292519943295;
    struct Case {
        double Q, Q0;
        bool match;
    } cases[] = {
        {0, 0, true},          {0, 0.5, false},        {-4730, -4730, true},   // negative Q values match
        {-4730, -4733, true},   // within 0.1 %
        {-4730, -4740, false}, {2721.6, 2721.6, true}, {2721.6, -2721.6, false},
    };
    for (const Case& c : cases) {
        const TCrSecData d = SigmaCalcSet(c.Q, "2.0");
        EXPECT_EQ(d.IsSigmaCalc(8, 2, 2, 8, 16, 4, 4, 16, c.Q0, false, theta), c.match) << c.Q << " " << c.Q0;
    }
    TCrSecData d = SigmaCalcSet(0, "1.5");
    EXPECT_EQ(d.SigmaCalcVersionNr(), 1.5);
    EXPECT_EQ(SigmaCalcSet(0, "2.1").SigmaCalcVersionNr(), 2.1); // minor versions count
    EXPECT_FALSE(d.IsSigmaCalc(theta + 0.01));
    d.Source = "File: SigmaCalc\\x.r33   Source: Gurbich";
    EXPECT_TRUE(d.IsSigmaCalc()); // the folder name counts
    EXPECT_EQ(d.SigmaCalcVersionNr(), 0);
}

TEST(ListOfCrSecs, AddingIdenticalEntriesAndUserSelections)
{
    TListOfCrSecs list;
    EXPECT_TRUE(list.AddCrSec(DataSet("a.r33"), true));
    EXPECT_TRUE(list.AddCrSec(DataSet("b.r33"), true));
    EXPECT_FALSE(list.AddCrSec(DataSet("A.R33"), false));
    EXPECT_FALSE(list.Choose[1]);
    list.UserSelected[1] = true;
    list.Choose[1] = true;
    EXPECT_FALSE(list.AddCrSec(DataSet("a.r33"), false));
    EXPECT_TRUE(list.Choose[1]); // a user's choice stays
    EXPECT_EQ(list.NumberOfCrSecs, 2);
    EXPECT_EQ(list.CrSecInList(DataSet("b.r33")), 2);

    TListOfCrSecs copy;
    copy.SetEqual(list);
    EXPECT_EQ(copy.NumberOfCrSecs, 2);
    EXPECT_TRUE(copy.UserSelected[1]);
    EXPECT_NE(copy.CrSecData[1].get(), list.CrSecData[1].get());
}

TEST(ListOfCrSecs, AFullListRefusesFurtherEntriesWithOneMessage)
{
    InitFoundationGlobals();
    MessageDlgX->ShowMessage = false;
    MessageDlgX->Set_LastMessage("");
    TListOfCrSecs list;
    for (int i = 1; i <= TListOfCrSecs::MaxCrSecs; ++i)
        ASSERT_TRUE(list.AddCrSec(DataSet("f" + std::to_string(i) + ".r33"), false));
    EXPECT_EQ(MessageDlgX->PeekLastMessage(), "");
    // Even an identical entry is refused and its flags stay.
    EXPECT_FALSE(list.AddCrSec(DataSet("f1.r33"), true));
    EXPECT_FALSE(list.Choose[1]);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), " Cannot add cross section: Maximum number of cross sections reached");
    EXPECT_FALSE(list.AddCrSec(DataSet("new.r33"), true));
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), ""); // reported once
    EXPECT_FALSE(list.ForcedAddCrSec(DataSet("new.r33"), true, true));
    EXPECT_EQ(list.NumberOfCrSecs, TListOfCrSecs::MaxCrSecs);
    list.DeleteCrSec(5);
    EXPECT_TRUE(list.AddCrSec(DataSet("new.r33"), true));
}

TEST(ListOfCrSecs, DeletingKeepsEntryObjectsInTheirSlots)
{
    TListOfCrSecs list;
    for (const char* f : {"1.r33", "2.r33", "3.r33"})
        list.AddCrSec(DataSet(f), true);
    list.Choose[2] = false;
    TCrSecData* slot1 = list.CrSecData[1].get();
    TCrSecData* slot2 = list.CrSecData[2].get();
    list.DeleteCrSec(1);
    list.DeleteCrSec(7);
    ASSERT_EQ(list.NumberOfCrSecs, 2);
    EXPECT_EQ(list.CrSecData[1].get(), slot1);
    EXPECT_EQ(slot1->FileName, "2.r33");
    EXPECT_EQ(slot2->FileName, "3.r33");
    EXPECT_FALSE(list.Choose[1]);
    EXPECT_FALSE(list.CrSecData[3]);
    EXPECT_FALSE(list.Choose[3]);
}

TEST(ListOfCrSecs, KeepAndDeleteByParticles)
{
    TListOfCrSecs list;
    list.AddRBSRutherford(2, 4.0026, 14, 27.977, 0);
    list.AddRBSRutherford(2, 4.0026, 14, 28.976, 0);
    list.AddRBSRutherford(1, 1.0078, 14, 27.977, 0);
    list.AddRBSRutherford(2, 4.0026, 6, 12.0, 0);
    list.KeepProjectile(2, 4.0);
    EXPECT_EQ(list.NumberOfCrSecs, 3);
    TZandMList isotopes{};
    isotopes[0] = {14, 28.0};
    isotopes[1] = {6, 12.01};
    list.KeepIsotopes(isotopes, 2);
    ASSERT_EQ(list.NumberOfCrSecs, 2);
    EXPECT_EQ(list.CrSecData[1]->MAA, 27.977);
    TElementZList elements{};
    elements[0] = 6;
    list.KeepElements(elements, 1);
    ASSERT_EQ(list.NumberOfCrSecs, 1);
    EXPECT_EQ(list.CrSecData[1]->ZAA, 6);
    list.DeleteIsotope(6, 12.4);
    EXPECT_EQ(list.NumberOfCrSecs, 0);
}

TEST(ListOfCrSecs, QueriesOverTheSelection)
{
    TListOfCrSecs list;
    EXPECT_EQ(list.NearestBreakEnergy(1500), 0);
    EXPECT_EQ(list.MaxOutgoingZ(), -1);
    TCrSecData nra = DataSet("nra.r33", CrSecTypNRA, 2000);
    nra.ZB = 1;
    nra.MB = 1.0078;
    nra.EMin = 900;
    nra.EMax = 2500;
    list.AddCrSec(nra, true);
    list.AddCrSec(DataSet("rbs.r33"), true);
    list.AddRBSRutherford(2, 4.0026, 8, 15.995, 0);
    list.Choose[3] = false;
    EXPECT_TRUE(list.NRAChoosen());
    EXPECT_TRUE(list.NRAChoosenLowerEnergy(1000));
    EXPECT_FALSE(list.NRAChoosenLowerEnergy(900));
    EXPECT_TRUE(list.NonRBSChoosen());
    EXPECT_EQ(list.MaxOutgoingZ(), 2);
    EXPECT_EQ(list.NearestBreakEnergy(940), 900);
    EXPECT_EQ(list.NearestBreakEnergy(950), 900); // a tie keeps the first candidate
    EXPECT_EQ(list.NearestBreakEnergy(2600), 2500);
    EXPECT_TRUE(list.CrSecSeleced(8, 16.2));
    EXPECT_FALSE(list.CrSecSeleced(8, 17));

    TZandMList proj{};
    int32_t n = -1;
    list.MakeListOfProjectiles(n, proj);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(proj[0].Z, 2);
    EXPECT_EQ(proj[1].Z, 1);

    list.UnselectAll(8, 16);
    EXPECT_FALSE(list.CrSecSeleced(8));
}

TEST(ListOfCrSecs, OverlapOfSelectedEntriesOfOneReaction)
{
    TListOfCrSecs list;
    list.AddRBSRutherford(2, 4.0026, 8, 15.995, 0); // 0.001..1e6
    list.AddCrSec(DataSet("o.r33"), true);          // 1000..3000, same reaction
    EXPECT_TRUE(list.IdenticalReaction(1, 2));
    EXPECT_FALSE(list.IdenticalReaction(1, 3));
    EXPECT_TRUE(list.Overlap());
    list.Choose[2] = false;
    EXPECT_FALSE(list.Overlap());
    list.Choose[2] = true;
    list.CrSecData[1]->EMax = 999;
    EXPECT_FALSE(list.Overlap());
}

TEST(ListOfCrSecs, RutherfordSelectorsAndRanges)
{
    TListOfCrSecs list;
    list.AddRBSRutherford(2, 4.0026, 8, 15.995, 0);
    list.AddCrSec(DataSet("o.r33"), true);
    list.AddERDRutherford(2, 4.0026, 8, 15.995);
    list.CrSecData[1]->EMax = 5;
    list.UnselectRutherford(8);
    EXPECT_FALSE(list.Choose[1]);
    EXPECT_FALSE(list.Choose[3]);
    EXPECT_TRUE(list.UserSelected[1]);
    list.SelectRBSRutherford(8, 16);
    EXPECT_TRUE(list.Choose[1]);
    EXPECT_FALSE(list.Choose[2]);
    EXPECT_EQ(list.CrSecData[1]->EMax, 1000000);
    EXPECT_EQ(list.FindRutherford(8, 16, 1), 3);
    EXPECT_EQ(list.FindRutherford(8, 16, 2), -1);
    list.SetERDRutherfordEMin(8, 16, 50);
    EXPECT_EQ(list.CrSecData[3]->EMin, 50);
    list.SetRBSRutherfordEMax(8, 2000);
    EXPECT_EQ(list.CrSecData[1]->EMax, 2000);

    list.Choose[2] = true;
    list.UnselectRBSNoRutherford(8, 2000, false);
    EXPECT_TRUE(list.Choose[2]);
    EXPECT_EQ(list.CrSecData[2]->EMin, 2000);
    list.UnselectRBSNoRutherford(8, 3000, false);
    EXPECT_FALSE(list.Choose[2]);
}

TEST(ListOfCrSecs, SigmaCalcSelectionChoosesTheNewestVersion)
{
    const double theta = 165 * 0.017453292519943295;
    TListOfCrSecs list;
    list.AddRBSRutherford(2, 4.0026, 8, 15.995, 0);
    for (const char* v : {"1.0", "2.0", "2.0", "1.9"}) {
        TCrSecData d = SigmaCalcSet(0, v);
        d.Typ = CrSecTypRBSData;
        d.FileName += std::to_string(list.NumberOfCrSecs);
        list.ForcedAddCrSec(d, false, false);
    }
    EXPECT_EQ(list.FindHighestVersionSigmaCalc(8, 2, 2, 8, 16, 4, 4, 16, 0, false, theta), 3);
    list.SelectSigmaCalcByIndex(2, theta, false); // not the newest: nothing happens
    EXPECT_FALSE(list.Choose[2]);
    list.SelectSigmaCalc(theta, false);
    EXPECT_TRUE(list.Choose[3]);
    EXPECT_FALSE(list.Choose[4]);
    // Rutherford covers the energies below the SigmaCalc range.
    EXPECT_TRUE(list.Choose[1]);
    EXPECT_NEAR(list.CrSecData[1]->EMax, 1000 - 0.001, 1e-9);

    // A user's deselection stays unless forced.
    list.Choose[3] = false;
    list.UserSelected[3] = true;
    list.SelectSigmaCalcByIndex(3, theta, false);
    EXPECT_FALSE(list.Choose[3]);
    list.SelectSigmaCalcByIndex(3, theta, true);
    EXPECT_TRUE(list.Choose[3]);
    list.UnselectSigmaCalcAll(true);
    EXPECT_FALSE(list.Choose[3]);
}

TEST(ListOfCrSecs, FindingEntriesByFileAndDuplicateFiles)
{
    TListOfCrSecs list;
    list.AddRBSRutherford(2, 4.0026, 8, 15.995, 0);
    list.CrSecData[1]->Reaction = "O(a,a)O Rutherford";
    list.AddRBSRutherford(2, 4.0026, 6, 12, 0);
    list.AddCrSec(DataSet("dir1\\O16.r33"), true);
    list.AddCrSec(DataSet("dir2/o16.R33"), true);
    EXPECT_EQ(list.FindCrSec("o16.r33", "x"), 3);
    EXPECT_EQ(list.FindCrSec("", "O(a,a)O Rutherford"), 1);
    EXPECT_EQ(list.FindCrSec("", "none"), -1);
    TFileNames a{"stale"}, b;
    list.DuplicateFileNames(a, b);
    ASSERT_EQ(a.size(), 1u); // the two Rutherford entries have no file to share
    EXPECT_EQ(a[0], "dir1\\O16.r33");
    EXPECT_EQ(b[0], "dir2/o16.R33");
}

TEST(ListOfCrSecs, ReportOfTheSelectedReactions)
{
    TListOfCrSecs list;
    TCrSecData d = DataSet("o.r33");
    d.Reaction = "16O(a,a)16O";
    d.Source = "File: o.r33   Source: test";
    list.AddCrSec(d, true);
    list.AddCrSec(DataSet("unused.r33"), false);
    TTextWriter w(TTextWriter::LineEnd::LF);
    list.WriteFile(w);
    EXPECT_EQ(w.Text(), "Reactions in the spectrum\n16O(a,a)16O\nFile: o.r33   Source: test\n"
                        "From Emin (keV):  1000.00   To Emax (keV):  3000.00\n");
}

class ReplaceList : public testsupport::TempDirTest {};

TEST_F(ReplaceList, LinesCaseTagsAndTheLastMatch)
{
    testsupport::writeFile(path("Replace.lst"), "Old.r33, New.r33, 0\r\n"
                                                "a,b.r33, c.r33, 0\n"
                                                "CRSDA.DAT, crsda_3.r33, 3\n"
                                                "old.R33, newer.r33, 0\n"
                                                "no commas here\n");
    TReplaceCrSecFiles r;
    r.ReadDataFromFile(path("Replace.lst"));
    ASSERT_EQ(r.NumberOfFiles, 5);
    EXPECT_EQ(r.FileName1[1], "a,b.r33");
    EXPECT_EQ(r.FileName2[1], "c.r33");
    EXPECT_EQ(r.FileName1[4], "");
    std::string f = "OLD.r33";
    EXPECT_TRUE(r.Replace(f, 0));
    EXPECT_EQ(f, "newer.r33");
    std::string g = "crsda.dat";
    EXPECT_FALSE(r.Replace(g, 2));
    EXPECT_TRUE(r.Replace(g, 3));
    EXPECT_EQ(g, "crsda_3.r33");
    EXPECT_EQ(r.InList("", 0), -1);

    testsupport::writeFile(path("empty.lst"), "");
    r.ReadDataFromFile(path("empty.lst"));
    EXPECT_EQ(r.NumberOfFiles, 1);
    r.ReadDataFromFile(path("missing.lst"));
    EXPECT_EQ(r.NumberOfFiles, 0);
}

// Choosing SigmaCalc data ends the Rutherford entry of their reaction just
// below them; taking the data away again ("No SigmaCalc", for one element or
// all) lets the Rutherford entry reach up again, so that no energy of the
// nuclide is left without a cross section. What other ways leave uncovered
// (a row unticked by hand, a range typed) is found and named.
TEST(ListOfCrSecs, TakingDataAwayLeavesNoEnergyWithoutACrossSection)
{
    const double theta = 160 * 0.017453292519943295;
    constexpr double kWhole = 1000000; // a Rutherford entry's own range ends here
    enum { kRutherford = 1, kRecoil = 2, kSigmaCalc = 3, kAbove = 4 };
    struct TGap {
        bool recoil;
        double from, to;
    };
    struct TCase {
        const char* name;
        bool dataAbove; // a chosen data set of the reaction from 7000 keV on
        std::function<void(TListOfCrSecs&)> change;
        double rutherfordEMax;
        std::vector<TGap> gaps; // between 10 and 3100 keV
    };
    const std::vector<TCase> cases = {
        {"SigmaCalc chosen", false, [](TListOfCrSecs&) {}, 1769 - 0.001, {}},
        {"No SigmaCalc", false, [](TListOfCrSecs& l) { l.UnselectSigmaCalc(8, true); }, kWhole, {}},
        {"No SigmaCalc for all", false, [](TListOfCrSecs& l) { l.UnselectSigmaCalcAll(true); }, kWhole, {}},
        {"No SigmaCalc below other data",
         true,
         [](TListOfCrSecs& l) { l.UnselectSigmaCalc(8, true); },
         7000 - 0.001,
         {}},
        {"No SigmaCalc for another element",
         false,
         [](TListOfCrSecs& l) { l.UnselectSigmaCalc(14, true); },
         1769 - 0.001,
         {}},
        {"SigmaCalc row unticked",
         false,
         [](TListOfCrSecs& l) { l.Choose[kSigmaCalc] = false; },
         1769 - 0.001,
         {{false, 1769 - 0.001, 3100}}},
        {"SigmaCalc row unticked below other data",
         true,
         [](TListOfCrSecs& l) { l.Choose[kSigmaCalc] = false; },
         1769 - 0.001,
         {{false, 1769 - 0.001, 3100}}},
        {"No Rutherford",
         false,
         [](TListOfCrSecs& l) { l.UnselectRBSRutherford(8); },
         1769 - 0.001,
         {{false, 10, 1769}}},
        {"No Rutherford and no SigmaCalc",
         false,
         [](TListOfCrSecs& l) {
             l.UnselectRBSRutherford(8);
             l.UnselectSigmaCalc(8, true);
         },
         1769 - 0.001,
         {}},
        {"Rutherford ended by hand",
         false,
         [](TListOfCrSecs& l) {
             l.CrSecData[kRutherford]->EMax = 1500;
             l.UnselectSigmaCalc(8, true);
         },
         1500,
         {{false, 1500, 3100}}},
        {"Recoils ended by hand",
         false,
         [](TListOfCrSecs& l) { l.CrSecData[kRecoil]->EMax = 2000; },
         1769 - 0.001,
         {{true, 2000, 3100}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TListOfCrSecs list;
        list.AddRBSRutherford(2, 4.0026, 8, 15.995, CrSecTypRBSRutherford);
        list.AddERDRutherford(2, 4.0026, 8, 15.995);
        TCrSecData sigmaCalc = SigmaCalcSet(0, "2.0", 160);
        sigmaCalc.Typ = CrSecTypRBSData;
        sigmaCalc.EMin = 1769;
        sigmaCalc.EMax = 6890;
        list.ForcedAddCrSec(sigmaCalc, false, false);
        TCrSecData above = DataSet("o16_high.r33");
        above.EMin = 7000;
        above.EMax = 9500;
        list.ForcedAddCrSec(above, c.dataAbove, c.dataAbove);
        list.SelectSigmaCalc(8, theta, true);
        ASSERT_TRUE(list.Choose[kSigmaCalc]);
        c.change(list);
        EXPECT_NEAR(list.CrSecData[kRutherford]->EMax, c.rutherfordEMax, 1e-9);
        // The list as the dialog's OK takes it: no two ranges of one reaction meet.
        EXPECT_FALSE(list.Overlap());

        TZandMList nuclides{};
        nuclides[0] = {8, 15.995};
        nuclides[1] = {14, 27.977}; // no data of silicon at all: none of its energies is named
        const auto gaps = list.UncoveredRanges(nuclides, 2, 10, 3100);
        ASSERT_EQ(gaps.size(), c.gaps.size());
        for (size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_EQ(gaps[i].Z, 8);
            EXPECT_EQ(gaps[i].Recoil, c.gaps[i].recoil) << i;
            EXPECT_NEAR(gaps[i].From, c.gaps[i].from, 1e-9) << i;
            EXPECT_NEAR(gaps[i].To, c.gaps[i].to, 1e-9) << i;
        }
    }
}
