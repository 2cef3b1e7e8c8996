// A user import plug-in for the tests: counts = 2 * channel for 0..10.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t ReadData(const char16_t* fileName, int32_t* lastChannel,
                                                                   int32_t* counts)
{
    if (!fileName || !lastChannel || !counts)
        return 1;
    *lastChannel = 10;
    for (int32_t ch = 0; ch <= 10; ++ch)
        counts[ch] = 2 * ch;
    return 0;
}
