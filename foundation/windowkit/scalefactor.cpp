/*
 * Maps a screen resolution to a scale factor and to image edge sizes through ascending step
 * tables.
 */
#include "foundation/windowkit/scalefactor.h"

namespace {
struct TStep {
    int fromDpi;
    int size;
};

// The last step whose fromDpi is reached wins, as the steps rise. Example: 200 DPI for menus gives
// 32.
template <int N>
int SizeFor(int dpi, const TStep (&steps)[N], int below)
{
    int size = below;
    for (const TStep& s : steps)
        if (dpi >= s.fromDpi)
            size = s.size;
    return size;
}
} // namespace

namespace Uscalefactor {

// 120 DPI gives 1.0.
double ScaleFactor(int DPI) { return DPI * 0.008333333333333333; }

int MenuImageSize(int DPI)
{
    static constexpr TStep steps[] = {{144, 24}, {192, 32}, {288, 48}, {384, 64}, {480, 72}, {576, 96}};
    return SizeFor(DPI, steps, 16);
}

int ToolbarImageSize(int DPI)
{
    static constexpr TStep steps[] = {{144, 32}, {192, 48}, {240, 64}, {288, 72}, {384, 96}, {480, 120}, {576, 144}};
    return SizeFor(DPI, steps, 24);
}

} // namespace Uscalefactor
