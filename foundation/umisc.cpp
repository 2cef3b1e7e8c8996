/*
 * Appends to fixed-capacity lists whose fill count is kept by the caller and updated through Num.
 */
#include "foundation/umisc.h"

#include "foundation/textio.h"

#include <algorithm>

namespace Umisc {

void AddToElementZList(TElementZList& List, int& Num, int Z, bool DoSort)
{
    // A negative Num counts as 0 and a Num past the capacity counts as full.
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

void AddToZandMList(TZandMList& List, int& Num, const TZandM& ZM)
{
    const int n = std::clamp(Num, 0, int(List.size()));
    for (int k = 0; k < n; ++k)
        if (List[std::size_t(k)].Z == ZM.Z && Round(List[std::size_t(k)].M) == Round(ZM.M))
            return;
    if (n >= int(List.size()))
        return;
    List[std::size_t(n)] = ZM;
    Num = n + 1;
}

} // namespace Umisc
