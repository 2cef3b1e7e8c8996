// The catalogue "CRSEC.LST": scan order, records, ignored files, Stop, and
// the reaction names.

#include "physics/crseclistio.h"

#include "crosssection_fixture.h"
#include "foundation/textio.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/r33io.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::CrossSectionFixture;

// Builds a minimal data-file text with the given reaction and masses line, optional extra header
// lines after the masses, Theta 170, units mb and two data rows at 1000 and 2000. Any catalogue
// record made from it should therefore hold EMin 1000 and EMax 2000. The masses argument must
// carry its own trailing newline.
std::string R33Text(const std::string& reaction, const std::string& masses, const std::string& more = "")
{
    return "Source: hand-made\nReaction: " + reaction + "\n" + masses + more +
           "Theta: 170\nUnits: mb\nData:\n1000 0 1 0\n2000 0 2 0\nEndData:\n";
}

// Reads every record of a catalogue.
std::vector<std::unique_ptr<TCrSecData>> readCatalogue(const std::string& fileName)
{
    // A catalogue that cannot be opened yields an empty vector. The first record that fails to
    // read ends the loop, so later records are dropped rather than reported.
    std::vector<std::unique_ptr<TCrSecData>> out;
    TTextReader r;
    if (!r.OpenFile(fileName))
        return out;
    while (!r.SeekEof()) {
        // Each record is read into a new object, so no field can carry over from the previous
        // record.
        auto d = std::make_unique<TCrSecData>(0, false);
        if (!Crseclistio::ReadItemInCrSecList(r, *d))
            break;
        out.push_back(std::move(d));
    }
    return out;
}

// A progress window whose user presses "Stop" while the given file is read.
class StoppingProgress : public TReactListProgressForm {
public:
    // The Stop button is pressed on each call made while NumFileNames() equals this count.
    explicit StoppingProgress(int stopAt) : stopAt_(stopAt) {}
    void ProcessMessages() override
    {
        if (NumFileNames() == stopAt_)
            StopButtonClick();
    }

private:
    int stopAt_;
};

// Keeps what the ignored-files dialog showed after the run.
struct IgnoredRecord {
    std::vector<std::string> items;
    int shown = 0;
};

// Copies what the dialog would list and counts the calls, then defers to the base ShowModal so its
// result is returned unchanged.
class RecordingIgnored : public TReactIgnoredForm {
public:
    explicit RecordingIgnored(IgnoredRecord& rec) : rec_(rec) {}
    int ShowModal() override
    {
        rec_.items = ListBox;
        ++rec_.shown;
        return TReactIgnoredForm::ShowModal();
    }

private:
    // A reference, so the IgnoredRecord must outlive the form; the fixture's member does.
    IgnoredRecord& rec_;
};

// Installs only the recording ignored-files factory and leaves the progress factory null. TearDown
// clears both factories so that no later test calls a lambda holding this destroyed fixture.
class CatalogueTest : public CrossSectionFixture {
protected:
    void SetUp() override
    {
        CrossSectionFixture::SetUp();
        Crseclistio::SetFormFactories(nullptr, [this] { return std::make_unique<RecordingIgnored>(ignored); });
    }
    void TearDown() override
    {
        Crseclistio::SetFormFactories(nullptr, nullptr);
        CrossSectionFixture::TearDown();
    }
    // The catalogue is written to the user's cross-section folder.
    std::string listName() const { return Path->UserFolder(TDataFolder::CrSec) + "CRSEC.LST"; }

    // Root files, two subfolders (one with a folder of its own), a corrupt
    // file and a gamma file that is left out silently.
    void makeTree()
    {
        // Shared by a_root.r33 and bad.r33. The two files differ only in the reaction, where
        // "28Si(p,p)" lacks the residual nucleus, and the tests expect that file to be ignored.
        const std::string si = "Masses: 1, 28, 1, 28\n";
        writeCrSecFile("a_root.r33", R33Text("28Si(p,p)28Si", si));
        writeCrSecFile("z_root.R33", R33Text("16O(a,a)16O", "Masses: 4, 16, 4, 16\n"));
        writeCrSecFile("bad.r33", R33Text("28Si(p,p)", si));
        // The gamma product has mass 0. The tests expect this file to appear neither in the
        // catalogue nor in the ignored list.
        writeCrSecFile("gamma.r33", R33Text("27Al(p,g)28Si", "Masses: 1, 27, 0, 28\n"));
        writeCrSecFile("notes.txt", "not a data file");
        writeCrSecFile("sub1/b.r33", R33Text("12C(p,p)12C", "Masses: 1, 12, 1, 12\n"));
        writeCrSecFile("sub1/deep/c.r33", R33Text("14N(p,p)14N", "Masses: 1, 14, 1, 14\n"));
        // The extra argument adds a Qvalue line after the masses.
        writeCrSecFile("sub2/d.r33", R33Text("7Li(p,a0)4He", "Masses: 1, 7, 4, 4\n", "Qvalue: 17346.82\n"));
    }

    IgnoredRecord ignored;
};

// Expected order: each subfolder is scanned before its folder's own files, so sub1/deep precedes
// sub1/b.r33, and sub1 and sub2 precede the root files. Files within a folder come in name order,
// .r33 and .R33 are both taken, and notes.txt is skipped.
TEST_F(CatalogueTest, SubfoldersComeBeforeAFoldersOwnFiles)
{
    makeTree();
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    const auto records = readCatalogue(listName());
    std::vector<std::string> names;
    for (const auto& r : records)
        names.push_back(r->FileName);
    const std::vector<std::string> expected = {"sub1/deep/c.r33", "sub1/b.r33", "sub2/d.r33", "a_root.r33",
                                               "z_root.R33"};
    EXPECT_EQ(names, expected);
    // The corrupt file is listed once, after the scan; the gamma file is not.
    EXPECT_EQ(ignored.shown, 1);
    // The ignored list holds the path relative to the data folder, shown in one dialog after the
    // whole scan.
    EXPECT_EQ(ignored.items, std::vector<std::string>{"bad.r33"});
}

TEST_F(CatalogueTest, LinkBackToTheRootIsScannedOnce)
{
    writeCrSecFile("a.r33", R33Text("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\n"));
    writeCrSecFile("sub/b.r33", R33Text("12C(p,p)12C", "Masses: 1, 12, 1, 12\n"));
    // sub/up is a symbolic link back to the data root. The expected list has no sub/up/...
    // entries, so the root's files are catalogued only once.
    ASSERT_TRUE(QFile::link(QString::fromStdString(crSecDir()), QString::fromStdString(crSecDir() + "sub/up")));
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    std::vector<std::string> names;
    for (const auto& r : readCatalogue(listName()))
        names.push_back(r->FileName);
    EXPECT_EQ(names, (std::vector<std::string>{"sub/b.r33", "a.r33"}));
}

TEST_F(CatalogueTest, RecordsHoldTheHeaderFields)
{
    makeTree();
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    const auto records = readCatalogue(listName());
    ASSERT_EQ(records.size(), 5u);
    for (const auto& rec : records) {
        SCOPED_TRACE(rec->FileName);
        // Only FileName is set, so every compared field comes from the header read alone.
        TCrSecData fresh(0, false);
        fresh.FileName = rec->FileName;
        bool error = false, usable = true;
        R33io::ReadR33FileHeader(fresh, error, usable);
        ASSERT_FALSE(error);
        EXPECT_EQ(rec->Reaction, fresh.Reaction);
        EXPECT_EQ(rec->Source, fresh.Source);
        EXPECT_EQ(rec->Typ, fresh.Typ);
        EXPECT_EQ(rec->DataTyp, 2);
        EXPECT_EQ(rec->ZAA, fresh.ZAA);
        EXPECT_EQ(rec->ZA, fresh.ZA);
        EXPECT_EQ(rec->ZB, fresh.ZB);
        EXPECT_EQ(rec->ZBB, fresh.ZBB);
        EXPECT_DOUBLE_EQ(rec->MAA, fresh.MAA);
        EXPECT_DOUBLE_EQ(rec->MA, fresh.MA);
        EXPECT_DOUBLE_EQ(rec->MB, fresh.MB);
        EXPECT_DOUBLE_EQ(rec->MBB, fresh.MBB);
        EXPECT_DOUBLE_EQ(rec->Q, fresh.Q);
        // These equal the first and last energies of the two data rows in R33Text.
        EXPECT_EQ(rec->EMin, 1000);
        EXPECT_EQ(rec->EMax, 2000);
    }
    // Layout of one record: seven lines, integers bare, reals in the 23-character form.
    const std::string text = testsupport::readFile(listName());
    // The first record belongs to sub1/deep/c.r33 because of the scan order. Its lines are the
    // file name, the reaction with "   Theta: 170", the file and source line, "2 2", and the
    // charges 7 1 1 7 of 14N(p,p)14N.
    const std::string expectedStart =
        "sub1/deep/c.r33\n14N(p,p)14N   Theta: 170\nFile: sub1/deep/c.r33   Source: hand-made\n"
        "2 2\n7 1 1 7\n";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    // Reals are written with a leading space in the 23-character exponent form, here the energies
    // 1000 and 2000.
    EXPECT_NE(text.find("\n 1.00000000000000E+0003  2.00000000000000E+0003\n"), std::string::npos);
}

// Writes the same record twice and reads both back. Masses and Q use small tolerances because they
// pass through text. EMax 6890.25 is exact in binary, so it is compared exactly.
TEST_F(CatalogueTest, RecordRoundTrip)
{
    TCrSecData d(2, false);
    d.FileName = "SigmaCalc/SC_16O_4He_4He_16O_165.0.r33";
    d.Reaction = "16O(a,a0)16O   Theta: 165.0";
    d.Source = "File: x   Source: SigmaCalc 2.0";
    d.Typ = 2;
    d.ZAA = 8;
    d.ZA = 2;
    d.ZB = 2;
    d.ZBB = 8;
    d.MAA = 15.99491462;
    d.MA = 4.00260325;
    d.MB = 4.00260325;
    d.MBB = 15.99491462;
    d.Q = -1234.5678901234;
    d.EMin = 1769;
    d.EMax = 6890.25;
    TTextWriter w(TTextWriter::LineEnd::CRLF); // a catalogue written with CR LF reads the same
    Crseclistio::WriteItemInCrSecList(w, d);
    Crseclistio::WriteItemInCrSecList(w, d);
    TTextReader r(w.Text());
    for (int k = 0; k < 2; ++k) {
        TCrSecData e(0, false);
        ASSERT_TRUE(Crseclistio::ReadItemInCrSecList(r, e));
        EXPECT_EQ(e.FileName, d.FileName);
        EXPECT_EQ(e.Reaction, d.Reaction);
        EXPECT_EQ(e.Source, d.Source);
        EXPECT_EQ(e.Typ, 2);
        EXPECT_EQ(e.DataTyp, 2);
        EXPECT_EQ(e.ZAA, 8);
        EXPECT_EQ(e.ZBB, 8);
        EXPECT_NEAR(e.MAA, d.MAA, 1e-12);
        EXPECT_NEAR(e.Q, d.Q, 1e-9);
        EXPECT_EQ(e.EMax, d.EMax);
    }
    TCrSecData e(0, false);
    // After both records the input is exhausted, so a third read fails.
    EXPECT_FALSE(Crseclistio::ReadItemInCrSecList(r, e)); // nothing left
    // An incomplete record and a record with an unreadable number are refused.
    TTextReader cut("a.r33\nname\nsource\n2 2\n8 2 2\n");
    EXPECT_FALSE(Crseclistio::ReadItemInCrSecList(cut, e));
    // The 'x' in the masses line cannot be parsed as a number.
    TTextReader bad("a.r33\nname\nsource\n2 2\n8 2 2 8\n16 4 4 x 0\n1 2\n");
    EXPECT_FALSE(Crseclistio::ReadItemInCrSecList(bad, e));
}

// b.r33 has no Masses, Qvalue or Theta lines. Its record must show zeros, which proves the header
// fields are reset for each file.
TEST_F(CatalogueTest, HeaderFieldsAreNotInheritedFromThePreviousFile)
{
    // The second file lacks MASSES, QVALUE and THETA.
    writeCrSecFile("a.r33", "Reaction: 30Si(p,p)30Si\nMasses: 1, 30, 1, 30\nQvalue: 5\nTheta: 150\nUnits: mb\n"
                            "Data:\n1000 0 1 0\n2000 0 1 0\nEndData:\n");
    writeCrSecFile("b.r33", "Reaction: 28Si(p,p)28Si\nUnits: mb\nData:\n1000 0 1 0\n2000 0 1 0\nEndData:\n");
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    const auto records = readCatalogue(listName());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]->FileName, "b.r33");
    EXPECT_EQ(records[1]->Q, 0);
    EXPECT_EQ(records[1]->MAA, 0); // not the 30Si mass of the previous file
    EXPECT_EQ(records[1]->MA, 0);
}

TEST_F(CatalogueTest, StopKeepsThePreviousCatalogue)
{
    makeTree();
    // SetFormFactories replaces both factories, so the recording ignored-files factory is passed
    // again. Stop is pressed once two file names have been collected.
    Crseclistio::SetFormFactories([] { return std::make_unique<StoppingProgress>(2); },
                                  [this] { return std::make_unique<RecordingIgnored>(ignored); });
    // No catalogue yet: none is created.
    EXPECT_FALSE(Crseclistio::WriteCrSecList());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(listName())));
    // An existing catalogue stays as it was.
    testsupport::writeFile(listName(), "old catalogue\n");
    // An existing catalogue keeps its old text byte for byte.
    EXPECT_FALSE(Crseclistio::WriteCrSecList());
    EXPECT_EQ(testsupport::readFile(listName()), "old catalogue\n");
}

TEST_F(CatalogueTest, ProgressTextsAndNoIgnoredDialogWithoutIgnoredFiles)
{
    writeCrSecFile("one.r33", R33Text("28Si(p,p)28Si", "Masses: 1, 28, 1, 28\n"));
    writeCrSecFile("x/two.r33", R33Text("12C(p,p)12C", "Masses: 1, 12, 1, 12\n"));
    TReactListProgressForm* seen = nullptr;
    std::string caption, label;
    int progress = -1;
    // Values are copied out at Close through pointers, because the form belongs to its caller and
    // may be gone by the time the assertions run.
    class Watch : public TReactListProgressForm {
    public:
        std::string *caption, *label;
        int* progress;
        void Close() override
        {
            *caption = Caption();
            *label = FileNameLabel();
            *progress = Progress();
        }
    };
    Crseclistio::SetFormFactories(
        [&] {
            auto w = std::make_unique<Watch>();
            w->caption = &caption;
            w->label = &label;
            w->progress = &progress;
            // Kept only to check that the factory was called; it is never dereferenced.
            seen = w.get();
            return w;
        },
        [this] { return std::make_unique<RecordingIgnored>(ignored); });
    ASSERT_TRUE(Crseclistio::WriteCrSecList());
    EXPECT_NE(seen, nullptr);
    // Close sees the final state. Two files are counted, and the last one processed is one.r33,
    // because the subfolder x is scanned before the root's own files.
    EXPECT_EQ(caption, "Creating list of cross-section data files: Processing file 2 of 2");
    EXPECT_EQ(label, "Processing file: one.r33");
    EXPECT_EQ(progress, 100);
    // With no ignored files the dialog is never shown.
    EXPECT_EQ(ignored.shown, 0);
}

TEST_F(CatalogueTest, UnwritableCatalogueIsReported)
{
    // The user's folder cannot be made: a file stands in the way.
    testsupport::writeFile(path("blocked"), "a file\n");
    // The user data folder would lie below an ordinary file, so the cross-section folder cannot be
    // created there.
    Path->UserDataPath = path("blocked") + "/";
    EXPECT_FALSE(Crseclistio::WriteCrSecList());
    // rfind at position 0 tests that the message starts with this text.
    EXPECT_EQ(MessageDlgX->Get_LastMessage().rfind("Unable to write file", 0), 0u);
}

// The second case shows that the data path is found inside a longer path, not only at its start.
// No match, or a match differing in letter case, yields an empty string.
TEST_F(CatalogueTest, AbsPathToRelPath)
{
    Path->CrSecDataPath = "/data/Crsec/";
    EXPECT_EQ(Crseclistio::AbsPathToRelPath("/data/Crsec/IBANDL/x.r33"), "IBANDL/x.r33");
    EXPECT_EQ(Crseclistio::AbsPathToRelPath("/mnt/data/Crsec/x.r33"), "x.r33");
    EXPECT_EQ(Crseclistio::AbsPathToRelPath("/data/crsec/x.r33"), ""); // case-sensitive
    EXPECT_EQ(Crseclistio::AbsPathToRelPath("/other/x.r33"), "");
}

// ---------------------------------------------------------------------------
// Reaction names

TEST_F(CatalogueTest, MakeName)
{
    TCrSecData d(0, false);
    d.SetRBSRutherford(2, 4.0026, 14, 27.9769, CrSecTypRBSRutherford);
    // With the isotope flag the rounded masses give mass numbers, 27.9769 to 28 and 4.0026 to 4.
    // Without it only element symbols appear.
    EXPECT_EQ(Crsecio::MakeName("RBS ", d, true), "RBS 28Si(4He,4He)28Si");
    EXPECT_EQ(Crsecio::MakeName("RBS ", d, false), "RBS Si(He,He)Si");
    d.SetERDRutherford(2, 4.0026, 1, 1.00783);
    // An ERD name puts the recoil (1H) as the detected particle and the projectile (4He) as the
    // residual.
    EXPECT_EQ(Crsecio::MakeName("ERD ", d, true), "ERD 1H(4He,1H)4He");
    EXPECT_EQ(Crsecio::MakeName("", d, false), "H(He,H)He");
}

// Spaces around the parentheses and after the comma are removed. Names already in the new form,
// data-file names, text without parentheses and the empty string come back unchanged.
TEST(ReactionNames, OldName2NewName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"RBS 28Si (4He, 4He) 28Si Rutherford cross section", "RBS 28Si(4He,4He)28Si Rutherford cross section"},
        {"ERD 1H (4He,1H) 4He Rutherford cross section", "ERD 1H(4He,1H)4He Rutherford cross section"},
        {"RBS Si(He,He)Si Rutherford cross section", "RBS Si(He,He)Si Rutherford cross section"},
        {"RBS 7Li (1H,1H) 7Li Rutherford cross section (low energy solution)",
         "RBS 7Li(1H,1H)7Li Rutherford cross section (low energy solution)"},
        {"16O(a,a0)16O   Theta: 160.0", "16O(a,a0)16O   Theta: 160.0"},
        {"Rutherford cross section", "Rutherford cross section"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Crsecio::OldName2NewName(in), out) << in;
}

} // namespace
