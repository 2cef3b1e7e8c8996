#pragma once
// Contour lines of a matrix by the CONREC scheme (P. Bourke, 1987): every
// grid cell is cut into four triangles around its centre, whose value is the
// mean of the four corners; inside a triangle a level is a straight segment.
//
// The segments go to a sink, one call per segment, so that the tracing runs
// without a chart:
//   ConRec(M.z, 0, M.nx() - 1, 0, M.ny() - 1, M.x, M.y, nc, levels, widths, colours,
//          [&](double x0, double y0, double x1, double y1, int w, int32_t c, double z) { ... });

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// One segment from (x0, y0) to (x1, y1) on level z, with the level's line
// thickness and colour.
using TConRecSink =
    std::function<void(double x0, double y0, double x1, double y1, int LineThickness, int32_t LineColor, double z)>;

// Traces the nc ascending levels z[0..nc-1] of D over the index rectangle
// ilb..iub × jlb..jub, x[i] being the coordinate of row i and y[j] that of
// column j. Cells are visited for j from jub - 1 down to jlb and i from ilb
// up to iub - 1; a level is traced in a cell when it lies above the cell's
// least value and at or below its greatest. Nothing is traced for nc <= 0;
// the index rectangle is cut to what D, x and y hold, and to the levels,
// thicknesses and colours given.
void ConRec(const std::vector<std::vector<double>>& D, int ilb, int iub, int jlb, int jub, std::span<const double> x,
            std::span<const double> y, int nc, std::span<const double> z, std::span<const int> LineThickness,
            std::span<const int32_t> LineColor, const TConRecSink& AddLine);
