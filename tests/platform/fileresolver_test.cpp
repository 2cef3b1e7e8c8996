/*
 * Checks that file names are resolved against the disk without regard to case. Backslashes become
 * slashes, each path component is matched to an existing entry, and an exact spelling wins over
 * variants that differ only in case. A name that cannot be resolved comes back with only its
 * separators normalised.
 */
#include "platform/fileresolver.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

class FileResolverTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        testsupport::writeFile(path("Crsec/RBS/C_Sigma.r33"), "x");
        testsupport::writeFile(path("Crsec/RBS/exact.R33"), "y");
        // Together with exact.R33, this gives two names that differ only in case, so the cases
        // below can show the exact spelling being chosen.
        testsupport::writeFile(path("Crsec/RBS/EXACT.r33"), "z");
    }
};

TEST_F(FileResolverTest, MatchesEachComponentWithoutRegardToCase)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {dir() + "\\CRSEC\\rbs\\c_sigma.R33", dir() + "/Crsec/RBS/C_Sigma.r33"},
        {dir() + "/Crsec/RBS/C_Sigma.r33", dir() + "/Crsec/RBS/C_Sigma.r33"},
        // An exact match wins over others that differ only in case.
        {dir() + "/crsec/rbs/EXACT.r33", dir() + "/Crsec/RBS/EXACT.r33"},
        {dir() + "/crsec/rbs/exact.R33", dir() + "/Crsec/RBS/exact.R33"},
        // Unresolvable: the separator-normalised name comes back.
        {dir() + "\\Crsec\\none.r33", dir() + "/Crsec/none.r33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ResolveFileName(c.in), c.out);
    }
    EXPECT_TRUE(DataFileExists(dir() + "\\crsec\\RBS\\C_SIGMA.R33"));
    EXPECT_FALSE(DataFileExists(dir() + "/crsec/RBS")); // a folder is no file
}

TEST_F(FileResolverTest, ResolvesInsideADirectory)
{
    EXPECT_EQ(ResolveFileNameIn(dir() + "/Crsec/", "rbs\\C_SIGMA.R33"), dir() + "/Crsec/RBS/C_Sigma.r33");
    // The missing last component keeps the spelling it was given while the folders take their
    // on-disk case, and the join inserts one slash whether or not the directory ends in one.
    EXPECT_EQ(ResolveFileNameIn(dir() + "/Crsec", "RBS/missing.r33"), dir() + "/Crsec/RBS/missing.r33");
    EXPECT_EQ(NormalizeSeparators("a\\b\\c"), "a/b/c");
}

} // namespace
