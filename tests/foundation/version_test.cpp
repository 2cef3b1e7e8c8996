/*
 * Checks that the version strings seen at run time match the build's project version macros: the
 * dotted version, the file and product versions with an extra .0, and the shorter display version.
 */
#include "foundation/version.h"

#include <gtest/gtest.h>

TEST(Version, HasThreeNumbers)
{
    const std::string v = TarvexVersion();
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2);
}

TEST(Version, StringsCarryTheProjectVersion)
{
    const std::string project = TARVEX_PROJECT_VERSION;
    EXPECT_EQ(TarvexVersion(), project);
    EXPECT_EQ(Progver::GetFileInfo("", Progver::viFileVersion), project + ".0");
    EXPECT_EQ(Progver::GetFileInfo("", Progver::viProductVersion), project + ".0");
    // Display version: major "." minor, a minor of 0 followed by the release.
    const std::string minor = TARVEX_PROJECT_VERSION_MINOR;
    // If the minor is 0, the display is the major, then ".0" and the patch. With major 2, minor 0
    // and patch 3, that gives 2.03. Otherwise the display is major.minor.
    const std::string display = std::string(TARVEX_PROJECT_VERSION_MAJOR) + "." +
                                (minor == "0" ? "0" + std::string(TARVEX_PROJECT_VERSION_PATCH) : minor);
    EXPECT_EQ(Progver::ProgramVersion(), display);
}
