#include "foundation/version.h"

#include <cstdio>

int main()
{
    std::printf("Tarvex %s\n", TarvexVersion().c_str());
    return 0;
}
