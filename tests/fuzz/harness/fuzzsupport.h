#pragma once
// Shared ground of the file-reader fuzz targets: one scratch folder per
// process holding a copy of the shipped data (readers under test never see
// the source tree), the program-wide objects made once with messages off, and
// small helpers to turn an input into a file.
//
// The input folder also holds a named pipe "pipe", which documents may name.
//
// Every harness function `fuzz_<target>(data, size)` takes its first byte as
// the choice of sub-format and the rest as the file's content. A reader that
// answers false or its documented typed error is fine; anything else (another
// exception, a sanitizer report, a hang, a runaway allocation, a round trip
// that does not give back what was read) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Fuzz {

// Makes the scratch folder and the program-wide objects (idempotent).
void Initialize();
// Before each input: clears the last message and puts the data folders back.
void BeginInput();

// The scratch folder (ends with '/').
const std::string& ScratchDir();
// Writes `content` into ScratchDir() + name and returns the full name.
std::string WriteScratchFile(const std::string& name, std::string_view content);
std::string ReadScratchFile(const std::string& fullName);

// The input split into the selector byte and the rest.
struct TInput {
    TInput(const uint8_t* data, size_t size);
    int Selector = 0;
    std::string_view Rest;
    // Selector reduced to one of `n` choices.
    int Pick(int n) const { return Selector % n; }
};

// Whether two written texts hold the same words, numbers compared to within
// `relative` of their size (|a - b| <= relative * max(|a|, |b|)).
bool SameUpToRounding(std::string_view first, std::string_view second, double relative);

// Reports a round trip that did not hold, then aborts (a finding).
[[noreturn]] void RoundTripFailed(const char* target, const std::string& first, const std::string& second);

} // namespace Fuzz

// The harness functions, one per reader family.
int fuzz_idf(const uint8_t* data, size_t size);
int fuzz_tvd(const uint8_t* data, size_t size);
int fuzz_simioparts(const uint8_t* data, size_t size);
int fuzz_lcm(const uint8_t* data, size_t size);
int fuzz_rbs(const uint8_t* data, size_t size);
int fuzz_import(const uint8_t* data, size_t size);
int fuzz_r33(const uint8_t* data, size_t size);
int fuzz_lists(const uint8_t* data, size_t size);
int fuzz_logfile(const uint8_t* data, size_t size);
int fuzz_ascii(const uint8_t* data, size_t size);
int fuzz_stop(const uint8_t* data, size_t size);
