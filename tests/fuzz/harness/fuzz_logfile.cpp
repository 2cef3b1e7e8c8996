// The calculation log "TARVEX.LOG" as the companions read it.
#include "fuzzsupport.h"

#include "companions/common/readlogfile.h"

#include <memory>

int fuzz_logfile(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const std::string file =
        Fuzz::WriteScratchFile("TARVEX.LOG", std::string_view(reinterpret_cast<const char*>(data), size));
    auto sim = std::make_unique<TSimData>();
    try {
        ReadLogFile(file, *sim);
    } catch (const ELogReadError&) {
        // the reader's documented refusal
    }
    return 0;
}
