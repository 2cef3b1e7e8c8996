#pragma once
// Sizes that follow the screen resolution (dots per inch).

namespace Uscalefactor {
// DPI / 120.
double ScaleFactor(int DPI);
// Edge of menu images in pixels: 16 below 144 DPI, 24 from 144, 32 from 192,
// 48 from 288, 64 from 384, 72 from 480, 96 from 576.
int MenuImageSize(int DPI);
// Edge of toolbar and button images: 24 below 144 DPI, 32 from 144, 48 from
// 192, 64 from 240, 72 from 288, 96 from 384, 120 from 480, 144 from 576.
int ToolbarImageSize(int DPI);
} // namespace Uscalefactor
