// Every input that once broke a reader (tests/fuzz/regressions/<target>/) and
// the seed corpus run through the fuzz harness functions in the ordinary
// build: a crash, a sanitizer report or a failed round trip fails the test.
#include "harness/fuzzsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using THarness = int (*)(const uint8_t*, size_t);

struct TTarget {
    const char* Name;
    THarness Harness;
};

const TTarget Targets[] = {
    {"fuzz_idf", fuzz_idf},     {"fuzz_tvd", fuzz_tvd},     {"fuzz_simioparts", fuzz_simioparts},
    {"fuzz_lcm", fuzz_lcm},     {"fuzz_rbs", fuzz_rbs},     {"fuzz_import", fuzz_import},
    {"fuzz_r33", fuzz_r33},     {"fuzz_lists", fuzz_lists}, {"fuzz_logfile", fuzz_logfile},
    {"fuzz_ascii", fuzz_ascii}, {"fuzz_stop", fuzz_stop},
};

// The inputs of a folder, sorted (the notes file describing them is no input).
std::vector<fs::path> Inputs(const fs::path& dir)
{
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename() != "NOTES")
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Bytes(const fs::path& file)
{
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Replay(const TTarget& target, const fs::path& dir)
{
    for (const fs::path& file : Inputs(dir)) {
        SCOPED_TRACE(file.string());
        const std::string bytes = Bytes(file);
        EXPECT_NO_THROW(target.Harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
}

class FuzzReplay : public ::testing::TestWithParam<TTarget> {};

TEST_P(FuzzReplay, RegressionInputsAreHandled)
{
    Replay(GetParam(), fs::path(TARVEX_FUZZ_SOURCE_DIR) / "regressions" / GetParam().Name);
}

TEST_P(FuzzReplay, SeedCorpusIsHandled)
{
    Replay(GetParam(), fs::path(TARVEX_FUZZ_SOURCE_DIR) / "corpus" / GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Targets),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
