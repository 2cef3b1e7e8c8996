/*
 * Sets up and resets the process-wide ground every fuzz harness stands on. Initialize runs once:
 * it makes a private temporary scratch folder, copies the shipped data into it, points the global
 * Path at those copies, starts the model and keeps a copy of Path. BeginInput calls Initialize and
 * then restores Path from that copy, so a harness that moves a data path for one input does not
 * affect the next. The remaining helpers turn input bytes into files under "input/", split off the
 * selector byte and judge round trips.
 */
#include "fuzzsupport.h"

#include "datafiles/startup.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/tpath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace Fuzz {

namespace {

namespace fs = std::filesystem;

// Stays empty until Initialize has made the folder, so it doubles as the already-initialized flag.
std::string Scratch;
// Taken last in Initialize, after model startup, and copied back by BeginInput.
std::unique_ptr<TPath> InitialPath;

void RemoveScratch()
{
    // The error_code overload reports failure instead of throwing, which matters inside an atexit
    // handler.
    std::error_code ec;
    if (!Scratch.empty())
        fs::remove_all(Scratch, ec);
}

} // namespace

void Initialize()
{
    if (!Scratch.empty())
        return;
    // mkdtemp rewrites the XXXXXX in place, so pattern becomes the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "tarvex-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("tarvex fuzz: no scratch folder");
        std::abort();
    }
    Scratch = pattern + "/";
    std::atexit(RemoveScratch);
    // Settings and per-user data stay inside the scratch folder.
    setenv("XDG_CONFIG_HOME", (Scratch + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Scratch + "userdata").c_str(), 1);
    // A private copy of the shipped data: nothing a reader does can reach the source tree.
    const std::string share = Scratch + "share/";
    fs::create_directories(share);
    for (const char* sub : {"Atom", "Stop", "Crsec", "XML"})
        fs::copy(fs::path(TARVEX_FUZZ_DATA_DIR) / sub, share + sub,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(Scratch + "input");
    // A named pipe beside the inputs: a document may name it as its data file.
    mkfifo((Scratch + "input/pipe").c_str(), 0600);

    InitFoundationGlobals();
    MessageDlgX->ShowMessage = false;
    Path->ProgramPath = share;
    Path->AtomDataPath = share + "Atom/";
    Path->CrSecDataPath = share + "Crsec/";
    Path->StopDataPath = share + "Stop/";
    Path->XMLPath = share + "XML/";
    Path->UserDllPath = share + "UserDLL/";
    Path->SigmaCalcPath = share + "SigmaCalc/";
    Path->ToolsPath = share + "Tools/";
    Path->UserDataPath = Scratch + "userdata/tarvex/";
    Path->DefaultPath = Path->UserFolder(TDataFolder::Default);
    Path->LogFilePath = Scratch + "log/";
    Tarvex::StartupModel();
    // Set again after StartupModel so messages stay off whatever startup did to the flag.
    MessageDlgX->ShowMessage = false;
    InitialPath = std::make_unique<TPath>(*Path);
}

void BeginInput()
{
    Initialize();
    *Path = *InitialPath;
    MessageDlgX->ShowMessage = false;
    // Clears the message left by the previous input.
    MessageDlgX->Get_LastMessage();
}

const std::string& ScratchDir() { return Scratch; }

std::string WriteScratchFile(const std::string& name, std::string_view content)
{
    const std::string full = Scratch + "input/" + name;
    // Truncation replaces any earlier input's file of the same name.
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f.write(content.data(), std::streamsize(content.size()));
    return full;
}

std::string ReadScratchFile(const std::string& fullName)
{
    std::ifstream f(fullName, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TInput::TInput(const uint8_t* data, size_t size)
{
    // Empty input keeps Selector 0 and an empty Rest, so every Pick yields 0.
    if (size > 0) {
        Selector = data[0];
        Rest = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
}

bool SameUpToRounding(std::string_view first, std::string_view second, double relative)
{
    std::istringstream a{std::string(first)}, b{std::string(second)};
    std::string wa, wb;
    while (true) {
        const bool moreA = bool(a >> wa), moreB = bool(b >> wb);
        if (moreA != moreB)
            return false;
        if (!moreA)
            return true;
        // Identical words skip parsing; any other pair must both parse as whole numbers.
        if (wa == wb)
            continue;
        char* endA = nullptr;
        char* endB = nullptr;
        const double x = std::strtod(wa.c_str(), &endA), y = std::strtod(wb.c_str(), &endB);
        // endA at the start catches a word with no number; a nonzero *endA catches trailing text
        // such as "12abc".
        if (*endA != '\0' || *endB != '\0' || endA == wa.c_str() || endB == wb.c_str())
            return false;
        // The negated form rejects NaN. Example: 0.333333333333333 against 0.333333333333334
        // differs by 1e-15, within 1e-13 × 0.333 ≈ 3.3e-14, so they count as equal.
        if (!(std::fabs(x - y) <= relative * std::max(std::fabs(x), std::fabs(y))))
            return false;
    }
}

void RoundTripFailed(const char* target, const std::string& first, const std::string& second)
{
    std::fprintf(stderr, "%s: what was read, written and read again differs\n--- first ---\n%s\n--- second ---\n%s\n",
                 target, first.c_str(), second.c_str());
    // The abort is what makes the fuzzer record the round trip as a finding.
    std::abort();
}

} // namespace Fuzz
