// The user import plug-in double of the import fuzz target: the file it is
// given holds its answer. Bytes 0..3 the last channel (little endian, any
// value, as a careless plug-in might give), then up to 8193 counts of four
// bytes; a file beginning with "E" makes it fail with code 7.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t ReadData(const char16_t* fileName, int32_t* lastChannel,
                                                                   int32_t* counts)
{
    if (!fileName || !lastChannel || !counts)
        return 1;
    std::string name;
    for (const char16_t* p = fileName; *p; ++p)
        name += static_cast<char>(*p < 0x80 ? *p : '?');
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return 2;
    unsigned char head[4] = {};
    const size_t got = std::fread(head, 1, 4, f);
    if (got >= 1 && head[0] == 'E') {
        std::fclose(f);
        return 7;
    }
    int32_t last = 0;
    std::memcpy(&last, head, 4);
    *lastChannel = last;
    int32_t value = 0;
    for (int ch = 0; ch <= 8192 && std::fread(&value, 4, 1, f) == 1; ++ch)
        counts[ch] = value;
    std::fclose(f);
    return 0;
}
