/*
 * Exercises the settings store in a temporary folder: each scope maps to its own file, each
 * version string to its own group, and reads, writes, existence checks and deletion report success
 * as booleans. The fixture points XDG_CONFIG_DIRS at the temporary folder so that the machine
 * scope writes there, and restores the variable afterwards, unsetting it if it had been absent.
 */
#include "platform/settingsstore.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SettingsStoreTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const char* dirs = std::getenv("XDG_CONFIG_DIRS");
        had_ = dirs != nullptr;
        old_ = dirs ? dirs : "";
        // The expected machine file lies under the first entry of this list.
        setenv("XDG_CONFIG_DIRS", (dir() + "/etc:/etc/xdg").c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("XDG_CONFIG_DIRS", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
        TempDirTest::TearDown();
    }

private:
    std::string old_;
    // Kept apart from old_ because an unset variable is restored by unsetting it, not by setting
    // it empty.
    bool had_ = false;
};

TEST_F(SettingsStoreTest, ScopesLiveInTheirOwnFiles)
{
    EXPECT_EQ(TSettingsStore::FileNameFor(TSettingsScope::CurrentUser), dir() + "/config/Orlavik/TARVEX.conf");
    EXPECT_EQ(TSettingsStore::FileNameFor(TSettingsScope::LocalMachine), dir() + "/etc/Orlavik/TARVEX.conf");
    TSettingsStore user(TSettingsScope::CurrentUser, "1.00");
    TSettingsStore machine(TSettingsScope::LocalMachine, "1.00");
    ASSERT_TRUE(user.WriteString("AtomDataPath", "/u/"));
    EXPECT_TRUE(user.KeyExists());
    EXPECT_FALSE(machine.KeyExists());
    std::string v;
    EXPECT_FALSE(machine.ReadString("AtomDataPath", v));
}

TEST_F(SettingsStoreTest, ValuesKeysAndDeletion)
{
    TSettingsStore s(TSettingsScope::CurrentUser, "1.00");
    TSettingsStore other(TSettingsScope::CurrentUser, "1.01");
    std::string text;
    int number = 42;
    EXPECT_FALSE(s.KeyExists());
    EXPECT_FALSE(s.ReadString("x", text));
    // A failed read leaves its output untouched, as the check of 42 below shows.
    EXPECT_FALSE(s.ReadInteger("x", number));
    EXPECT_EQ(number, 42);

    ASSERT_TRUE(s.WriteString("Path With Blanks", "/a b/c\\d/"));
    ASSERT_TRUE(s.WriteInteger("White Background", 1));
    ASSERT_TRUE(s.WriteString("Word", "yes"));
    ASSERT_TRUE(s.WriteString("Empty", ""));
    ASSERT_TRUE(other.WriteInteger("White Background", 0));
    ASSERT_TRUE(s.ReadString("Path With Blanks", text));
    EXPECT_EQ(text, "/a b/c\\d/");
    ASSERT_TRUE(s.ReadInteger("White Background", number));
    EXPECT_EQ(number, 1);
    EXPECT_FALSE(s.ReadInteger("Word", number)); // not a number
    EXPECT_EQ(number, 1);
    ASSERT_TRUE(s.ReadString("Empty", text)); // present though empty
    EXPECT_EQ(text, "");
    EXPECT_TRUE(s.ValueExists("Empty"));
    EXPECT_FALSE(s.ValueExists("Nothing"));

    ASSERT_TRUE(s.DeleteKey());
    EXPECT_FALSE(s.KeyExists());
    EXPECT_FALSE(s.ReadString("Path With Blanks", text));
    // The two version strings are separate groups, so deleting one group leaves the other group's
    // values in place.
    EXPECT_TRUE(other.KeyExists()); // other groups stay
    EXPECT_TRUE(s.DeleteKey());      // deleting a missing key is no failure
}

TEST_F(SettingsStoreTest, UnwritableStoreAnswersFalse)
{
    testsupport::writeFile(dir() + "/config/Orlavik", "a file where the folder should be");
    TSettingsStore s(TSettingsScope::CurrentUser, "1.00");
    EXPECT_FALSE(s.WriteString("AtomDataPath", "/x/"));
    EXPECT_FALSE(s.KeyExists());
}

} // namespace
