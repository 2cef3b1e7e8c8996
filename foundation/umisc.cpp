#include "foundation/umisc.h"

#include <algorithm>

namespace Umisc {

void AddToElementZList(TElementZList& List, int& Num, int Z, bool DoSort)
{
    const int n = std::clamp(Num, 0, int(List.size()));
    for (int i = 0; i < n; ++i)
        if (List[std::size_t(i)] == Z)
            return;
    if (n >= int(List.size()))
        return;
    List[std::size_t(n)] = Z;
    Num = n + 1;
    if (DoSort)
        std::sort(List.begin(), List.begin() + Num);
}

} // namespace Umisc
