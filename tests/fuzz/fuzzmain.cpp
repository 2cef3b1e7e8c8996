// libFuzzer entry of one target; TARVEX_FUZZ_TARGET names its harness function.
#include "harness/fuzzsupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return TARVEX_FUZZ_TARGET(data, size); }
