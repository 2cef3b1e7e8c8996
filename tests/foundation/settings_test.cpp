/*
 * Tests the settings side of the foundation code: command-line switches, recognising the main
 * program by its executable name, version strings, the default data folders, and how paths and
 * preferences are read from and written to the settings store. The SettingsTest fixture points
 * XDG_CONFIG_DIRS at a folder under the test's temporary directory and fakes the command line, so
 * each test uses a throwaway store and a program named "<tmp>/bin/<exe>". Tests built with plain
 * TEST, such as Version and PathOfTheBuildTree, skip the fixture and see the real process state.
 */
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/preferences.h"
#include "foundation/registration.h"
#include "foundation/tpath.h"
#include "foundation/uregistry.h"
#include "foundation/version.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A temporary settings store (user and machine-wide scope) and a command
// line of our choosing; the running program is "<tmp>/bin/tarvex".
class SettingsTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // hadDirs_ tells an unset variable apart from an empty one, so TearDown can unset it again
        // instead of leaving it set to "".
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        hadDirs_ = dirs != nullptr;
        oldDirs_ = dirs ? dirs : "";
        setenv("XDG_CONFIG_DIRS", (dir() + "/etc").c_str(), 1);
        // The real command line is kept before Run replaces it, so TearDown can put it back for
        // later tests.
        oldArgs_ = Ucmdlineutils::CommandLine();
        // Calling Run with no switches gives every test a known program name, even a test that
        // never calls Run itself.
        Run({});
    }
    void TearDown() override
    {
        Ucmdlineutils::SetCommandLine(oldArgs_);
        // The program file name is cleared rather than restored, because SetUp kept no earlier
        // value for it.
        Ucmdlineutils::SetProgramFileName("");
        if (hadDirs_)
            setenv("XDG_CONFIG_DIRS", oldDirs_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
        // The base class is torn down last, after the command line and the environment are
        // restored.
        TempDirTest::TearDown();
    }
    // Pretends the program `exe` was started with `switches`.
    void Run(std::vector<std::string> switches, const std::string& exe = "tarvex")
    {
        // The program path becomes the first argument, as in argv. For example, Run({"/REGISTER"})
        // sets the command line to {"<tmp>/bin/tarvex", "/REGISTER"}.
        const std::string program = dir() + "/bin/" + exe;
        switches.insert(switches.begin(), program);
        Ucmdlineutils::SetCommandLine(switches);
        Ucmdlineutils::SetProgramFileName(program);
    }
    // Each call returns a fresh store for the current version, so values written earlier in a test
    // are read back through a new object.
    TSettingsStore Store() { return Uregistry::VersionStore(); }
    std::string Value(const std::string& name)
    {
        // The value is preset to "<missing>", so a name that ReadString does not fill in shows up
        // clearly in a failed comparison.
        std::string v = "<missing>";
        Store().ReadString(name, v);
        return v;
    }
    // This is the shipped data tree expected beside bin. With this fixture it is also the user
    // data folder, dir() + "/share/tarvex/".
    std::string ProgramPath() const { return dir() + "/share/tarvex/"; }

private:
    std::vector<std::string> oldArgs_;
    std::string oldDirs_;
    bool hadDirs_ = false;
};

TEST_F(SettingsTest, SwitchesAreWholeArgumentsWithSlashOrDashInAnyCase)
{
    struct Case {
        const char* arg;
        bool reg, unreg, regserver, unregserver, ole;
    };
    // A switch must start with '-' or '/' and match the whole argument, in any letter case. So
    // "/REGISTERX", "/REGSERVERPERUSER" and a bare "REGISTER" set nothing, while "-Embedding" and
    // "/AUTOMATION" both mean running as an OLE server.
    const Case cases[] = {
        {"-register", true, false, false, false, false},    {"/Register", true, false, false, false, false},
        {"/REGISTER", true, false, false, false, false},    {"/REGISTERX", false, false, false, false, false},
        {"REGISTER", false, false, false, false, false},    {"-unregister", false, true, false, false, false},
        {"/regserver", false, false, true, false, false},   {"/REGSERVERPERUSER", false, false, false, false, false},
        {"-UnRegServer", false, false, false, true, false}, {"-Embedding", false, false, false, false, true},
        {"/AUTOMATION", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // "doc.xtvd" comes first, so the switch is found even when it is not the first argument
        // after the program.
        Run({"doc.xtvd", c.arg});
        EXPECT_EQ(Ucmdlineutils::DoRegister(), c.reg);
        EXPECT_EQ(Ucmdlineutils::DoUnregister(), c.unreg);
        EXPECT_EQ(Ucmdlineutils::DoRegServer(), c.regserver);
        EXPECT_EQ(Ucmdlineutils::DoUnregServer(), c.unregserver);
        EXPECT_EQ(Oleutils::RunningAsOLEServer(), c.ole);
    }
    // The program itself is never a switch.
    Ucmdlineutils::SetCommandLine({"/register"});
    // "/register" sits where the program name goes, so it is not read as a switch.
    EXPECT_FALSE(Ucmdlineutils::DoRegister());
}

TEST_F(SettingsTest, IsTarvexByExecutableName)
{
    struct Case {
        const char* exe;
        bool main;
    };
    // The name is compared case-insensitively, with or without ".exe". Other suffixes, as in
    // "tarvex.sh", and longer names, as in "tarvex2", do not count.
    const Case cases[] = {{"tarvex", true},   {"TARVEX.EXE", true}, {"Tarvex.exe", true}, {"TarVex", true},
                          {"tarvex2", false}, {"holvanta", false},  {"brantel", false},   {"tarvex.sh", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        Run({}, c.exe);
        EXPECT_EQ(Ucmdlineutils::IsTARVEX(), c.main);
    }
}

TEST(Version, DisplayVersionAndParts)
{
    struct Case {
        const char* file;
        const char* display;
    };
    const Case cases[] = {{"3.0.2.45", "3.02"}, {"3.4.1.7", "3.4"}, {"2.0.0.9", "2.00"}, {"", "."}, {"7", "."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Progver::DisplayVersion(c.file), c.display);
    }
    EXPECT_EQ(Progver::MajorVersion("3.0.2.45"), "3");
    EXPECT_EQ(Progver::MinorVersion("3.0.2.45"), "0");
    EXPECT_EQ(Progver::ReleaseVersion("3.0.2.45"), "2");
    EXPECT_EQ(Progver::BuildVersion("3.0.2.45"), "45");
    // A part that is not present comes back as an empty string.
    EXPECT_EQ(Progver::ReleaseVersion("3.0"), "");

    // The running program's version comes from the build: "a.b.c" + build.
    const std::string build = TarvexVersion();
    // Empty file names mean the running program. Its file version is the build's version with ".0"
    // added as the fourth part.
    EXPECT_EQ(Progver::GetFileInfo("", Progver::viFileVersion), build + ".0");
    EXPECT_EQ(Progver::ProgramVersion().front(), build.front());
    // The info indexes 0 and 11 give an empty string.
    EXPECT_EQ(Progver::GetFileInfo("", 0), "");
    EXPECT_EQ(Progver::GetFileInfo("", 11), "");
    // A file that cannot be read gives ".", the same as DisplayVersion of an empty string.
    EXPECT_EQ(Progver::ProgramVersion("/no/such/file"), ".");
}

TEST(Version, CopyrightSplit)
{
    std::string l1, l2;
    Progver::SplitCopyright("Copyright 2020 Institut f\xC3\xBCr Physik", l1, l2);
    // The first line keeps its trailing space, and the two-byte UTF-8 "ü" stays whole.
    EXPECT_EQ(l1, "Copyright 2020 Institut f\xC3\xBCr ");
    EXPECT_EQ(l2, "Physik");
    // A short text goes entirely on the first line, and the second line stays empty.
    Progver::SplitCopyright("Copyright Orlavik", l1, l2);
    EXPECT_EQ(l1, "Copyright Orlavik");
    EXPECT_EQ(l2, "");
}

TEST_F(SettingsTest, PathDefaultsHangFromTheDataTreeBesideTheExecutable)
{
    TPath p;
    EXPECT_EQ(p.AtomDataPath, ""); // the constructor leaves everything empty
    // SetDefault takes the shipped folders from ProgramPath() and the writable folders, such as
    // Default/, from UserDataPath.
    p.SetDefault();
    EXPECT_EQ(p.ProgramPath, ProgramPath());
    EXPECT_EQ(p.AtomDataPath, ProgramPath() + "Atom/");
    EXPECT_EQ(p.CrSecDataPath, ProgramPath() + "Crsec/");
    EXPECT_EQ(p.StopDataPath, ProgramPath() + "Stop/");
    EXPECT_EQ(p.UserDllPath, ProgramPath() + "UserDLL/");
    // What the program writes goes to the user's data folder.
    EXPECT_EQ(p.UserDataPath, dir() + "/share/tarvex/");
    EXPECT_EQ(p.DefaultPath, p.UserDataPath + "Default/");
    EXPECT_EQ(p.ShippedFolder(TDataFolder::Default), ProgramPath() + "Default/");
    EXPECT_EQ(p.UserFolder(TDataFolder::Stop), p.UserDataPath + "Stop/");
    EXPECT_EQ(p.ManualPath, ProgramPath());
    EXPECT_EQ(p.SRIM2003Path, "");
    EXPECT_EQ(p.IDFTemplateFileName(), ProgramPath() + "XML/IDF_Template.xml");
    EXPECT_EQ(p.ToolsPath.back(), '/');
    EXPECT_EQ(p.LogFilePath.back(), '/');
    // SRIM2003ModulePath appends "SR Module/" to SRIM2003Path, which already ends in '/'.
    p.SRIM2003Path = "/opt/srim/";
    EXPECT_EQ(p.SRIM2003ModulePath(), "/opt/srim/SR Module/");
}

// This test uses the real test executable, so it passes only when the build tree holds
// build/share/tarvex beside build/tests.
TEST(PathOfTheBuildTree, FindsTheInstalledData)
{
    // The test executables live in build/tests; the data tree is build/share/tarvex.
    TPath p;
    p.SetDefault();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(p.AtomDataPath)).isDir()) << p.AtomDataPath;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(p.StopDataPath)).isDir()) << p.StopDataPath;
}

TEST_F(SettingsTest, FirstRunWritesDefaultDirectoriesButNoSrimValue)
{
    TPath p;
    // On an empty store, ReadData writes the three data folders. It never stores a SRIM2003Path,
    // whose default is empty.
    p.ReadData();
    EXPECT_EQ(Value("AtomDataPath"), ProgramPath() + "Atom/");
    EXPECT_EQ(Value("CrSecDataPath"), ProgramPath() + "Crsec/");
    EXPECT_EQ(Value("StopDataPath"), ProgramPath() + "Stop/");
    EXPECT_FALSE(Store().ValueExists("SRIM2003Path"));
    EXPECT_EQ(p.SRIM2003Path, "");
}

TEST_F(SettingsTest, StoredDirectoriesAreReadAndEmptyOnesRewritten)
{
    // A stored empty value counts as bad. ReadData replaces it with the default and writes that
    // default back.
    ASSERT_TRUE(Store().WriteString("AtomDataPath", ""));
    ASSERT_TRUE(Store().WriteString("CrSecDataPath", "/data/crsec")); // no trailing '/'
    ASSERT_TRUE(Store().WriteString("StopDataPath", "/data/stop/"));
    ASSERT_TRUE(Store().WriteString("SRIM2003Path", "/opt/srim/"));
    TPath p;
    p.ReadData();
    EXPECT_EQ(p.AtomDataPath, ProgramPath() + "Atom/");
    EXPECT_EQ(Value("AtomDataPath"), ProgramPath() + "Atom/"); // empty value replaced
    // A trailing '/' is added only in memory; the stored value keeps its original form.
    EXPECT_EQ(p.CrSecDataPath, "/data/crsec/");
    EXPECT_EQ(Value("CrSecDataPath"), "/data/crsec"); // good values stay as stored
    EXPECT_EQ(p.StopDataPath, "/data/stop/");
    EXPECT_EQ(p.SRIM2003Path, "/opt/srim/");
}

TEST_F(SettingsTest, CompanionsUseTheDefaultsAndTouchNoSettings)
{
    ASSERT_TRUE(Store().WriteString("AtomDataPath", "/elsewhere/"));
    // A companion program ignores the stored "/elsewhere/" and uses the defaults. WriteData
    // reports success but adds nothing to the store.
    Run({}, "holvanta");
    TPath p;
    p.ReadData();
    EXPECT_EQ(p.AtomDataPath, dir() + "/share/tarvex/Atom/");
    EXPECT_FALSE(Store().ValueExists("CrSecDataPath"));
    EXPECT_TRUE(p.WriteData());
    EXPECT_FALSE(Store().ValueExists("CrSecDataPath"));
}

TEST_F(SettingsTest, NoWritesUnderUnregisterOrServerRegistration)
{
    // Under these switches, reads fail and writes report success. Still, neither the store's key
    // nor its file appears.
    for (const char* sw : {"/UNREGISTER", "-regserver", "/UnRegServer"}) {
        SCOPED_TRACE(sw);
        Run({sw});
        TPath p;
        p.ReadData(); // reads fail, yet nothing is written
        TPrintPreferences print;
        TDataPreferences data;
        TSavePreferences save;
        TAppearancePreferences look;
        EXPECT_TRUE(p.WriteAtomDataPath());
        EXPECT_TRUE(data.WriteRegistry());
        EXPECT_FALSE(Store().KeyExists());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Store().FileName())));
    }
    // A longer switch is another switch: writes go ahead.
    Run({"/REGSERVERPERUSER"});
    TPath p;
    p.ReadData();
    EXPECT_TRUE(Store().ValueExists("AtomDataPath"));
}

TEST_F(SettingsTest, PreferencesFirstRunStoresEveryDefault)
{
    // Constructing the preference objects on an empty store writes every default listed below, for
    // example 1 calculation thread.
    TPrintPreferences print;
    TDataPreferences data;
    TSavePreferences save;
    TAppearancePreferences look;
    TCalculationPreferences calculation;
    struct Case {
        const char* name;
        int value;
    };
    const Case expected[] = {
        {"White Background", 1}, {"Print What Visible", 1}, {"ASCII Visible", 1},       {"ASCII One Column Visible", 0},
        {"AVA Visible", 1},      {"CAM Visible", 1},        {"Energy Visible", 1},      {"IAEA Visible", 0},
        {"IDF Visible", 1},      {"ORV Visible", 0},        {"ISI Visible", 0},         {"MCERD Visible", 0},
        {"MPA Visible", 1},      {"Swallow Visible", 0},    {"User Visible", 1},        {"Create Backup", 1},
        {"Toolbar Visible", 1},  {"Progress Visible", 1},   {"Calculation Threads", 1},
    };
    for (const Case& c : expected) {
        SCOPED_TRACE(c.name);
        int v = -1;
        ASSERT_TRUE(Store().ReadInteger(c.name, v));
        EXPECT_EQ(v, c.value);
    }
    EXPECT_TRUE(print.WhiteBackground);
    EXPECT_FALSE(data.IAEAVisible);
    EXPECT_TRUE(save.CreateBackup);
    EXPECT_TRUE(look.ProgressVisible);
}

TEST_F(SettingsTest, PreferencesAreReadAndAGroupWithABadValueIsRewritten)
{
    // Every data value but "IAEA Visible", all opposite to their defaults.
    const char* dataNames[] = {"ASCII Visible",   "ASCII One Column Visible",
                               "AVA Visible",     "CAM Visible",
                               "Energy Visible",  "IDF Visible",
                               "ORV Visible",     "ISI Visible",
                               "MCERD Visible",   "MPA Visible",
                               "Swallow Visible", "User Visible"};
    // Each stored value opposite to its default (true defaults are stored as 0).
    const bool defaultTrue[] = {true, false, true, true, true, true, false, false, false, true, false, true};
    for (std::size_t i = 0; i < std::size(dataNames); ++i)
        ASSERT_TRUE(Store().WriteInteger(dataNames[i], defaultTrue[i] ? 0 : 1));
    ASSERT_TRUE(Store().WriteString("Toolbar Visible", "0"));
    ASSERT_TRUE(Store().WriteString("Progress Visible", "yes")); // not a number
    ASSERT_TRUE(Store().WriteInteger("Create Backup", 0));
    // A negative thread count is read as 0. ReadRegistry then picks up the new value of 2.
    ASSERT_TRUE(Store().WriteInteger("Calculation Threads", -4));
    TCalculationPreferences calculation;
    EXPECT_EQ(calculation.Threads, 0); // no negative count
    ASSERT_TRUE(Store().WriteInteger("Calculation Threads", 2));
    EXPECT_TRUE(calculation.ReadRegistry());
    EXPECT_EQ(calculation.Threads, 2);
    // "IAEA Visible" is missing, so the whole data group falls back to its defaults and is written
    // again. That is why "ORV Visible" reads 0 instead of the stored 1.
    TDataPreferences data;
    TSavePreferences save;
    // "Progress Visible" holds "yes", which is not a number. The appearance group therefore uses
    // its defaults and rewrites "Toolbar Visible" from "0" to 1.
    TAppearancePreferences look;
    // Data: one value missing -> the whole group at its defaults, rewritten.
    EXPECT_TRUE(data.ASCIIVisible);
    EXPECT_FALSE(data.ORVVisible);
    EXPECT_TRUE(data.UserVisible);
    int v = -1;
    ASSERT_TRUE(Store().ReadInteger("ORV Visible", v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(Store().ReadInteger("IAEA Visible", v));
    EXPECT_EQ(v, 0);
    // Save: read as stored.
    EXPECT_FALSE(save.CreateBackup);
    // Appearance: "yes" is no number -> defaults, and "Toolbar Visible" rewritten.
    EXPECT_TRUE(look.ToolbarVisible);
    EXPECT_TRUE(look.ProgressVisible);
    ASSERT_TRUE(Store().ReadInteger("Toolbar Visible", v));
    EXPECT_EQ(v, 1);
}

TEST_F(SettingsTest, RegisterWritesDefaultsAndUnregisterDeletesBothScopes)
{
    Run({"/REGISTER"});
    InitFoundationGlobals();
    InitPreferenceGlobals();
    // These changes exist only in memory. RegisterSettingsDefaults still stores the defaults, so
    // "ORV Visible" reads 0 and AtomDataPath reads the shipped Atom/ folder.
    DataPreferences->ORVVisible = true;
    Path->AtomDataPath = "/changed/";
    RegisterSettingsDefaults();
    EXPECT_EQ(Value("AtomDataPath"), ProgramPath() + "Atom/");
    EXPECT_EQ(Value("SRIM2003Path"), "");
    int v = -1;
    ASSERT_TRUE(Store().ReadInteger("ORV Visible", v));
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(Store().ReadInteger("Progress Visible", v));
    // The globals are released in the reverse order of their setup.
    DonePreferenceGlobals();
    DoneFoundationGlobals();

    TSettingsStore machine = Uregistry::VersionStore(TSettingsScope::LocalMachine);
    ASSERT_TRUE(machine.WriteString("AtomDataPath", "/x/"));
    TSettingsStore otherVersion(TSettingsScope::CurrentUser, "0.1");
    ASSERT_TRUE(otherVersion.WriteString("AtomDataPath", "/y/"));
    Run({"/UNREGISTER"});
    // Unregistering removes this version's key in both the user and the machine scope. The "0.1"
    // key is left alone.
    UnregisterSettings();
    EXPECT_FALSE(Store().KeyExists());
    EXPECT_FALSE(machine.KeyExists());
    EXPECT_TRUE(otherVersion.KeyExists()); // other versions keep their settings
    // The key path ends in the version group, so each version has its own key.
    EXPECT_EQ(Uregistry::TARVEX_VersionKey(), "SOFTWARE\\Orlavik\\TARVEX\\" + Uregistry::VersionGroup());
}

} // namespace
