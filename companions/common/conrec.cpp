/*
 * Traces contour levels through a gridded matrix cell by cell. A cell whose value range holds a
 * level is split into four triangles around its centre; each triangle the level crosses yields one
 * straight segment, passed to AddLine with that level's thickness, colour and value. Segments
 * arrive unjoined: rows from the highest j downward, cells left to right, then levels in order.
 * The early cell skip compares only against z[0] and z[nc−1], so z is taken as ascending.
 */
#include "companions/common/conrec.h"

#include <algorithm>
#include <cstddef>

namespace {

// Segment case by the signs of a triangle's vertices (m1, centre, m3), each
// index being sign + 1.
constexpr int kCase[3][3][3] = {
    {{0, 0, 8}, {0, 2, 5}, {7, 6, 9}},
    {{0, 3, 4}, {1, 3, 1}, {4, 3, 0}},
    {{9, 6, 7}, {5, 2, 0}, {8, 0, 0}},
};

// Corners 1..4 of a cell as offsets from (i, j).
constexpr int kDi[5] = {0, 0, 1, 1, 0};
constexpr int kDj[5] = {0, 0, 0, 1, 1};

// A vertex exactly on the level gets 0, and so does NaN, since both comparisons fail.
int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

void ConRec(const std::vector<std::vector<double>>& D, int ilb, int iub, int jlb, int jub, std::span<const double> x,
            std::span<const double> y, int nc, std::span<const double> z, std::span<const int> LineThickness,
            std::span<const int32_t> LineColor, const TConRecSink& AddLine)
{
    // nc is capped by the shortest of z, LineThickness and LineColor; an empty sink draws nothing.
    nc = std::min({nc, int(z.size()), int(LineThickness.size()), int(LineColor.size())});
    if (nc <= 0 || !AddLine)
        return;
    // The rectangle must lie inside the matrix and the axes.
    ilb = std::max(ilb, 0);
    jlb = std::max(jlb, 0);
    // The upper bounds shrink to what D, x and y hold; the inner rows in range with 5 and 4 values
    // cap jub at 3.
    iub = std::min({iub, int(D.size()) - 1, int(x.size()) - 1});
    for (int i = ilb; i <= iub; ++i)
        jub = std::min(jub, int(D[size_t(i)].size()) - 1);
    jub = std::min(jub, int(y.size()) - 1);

    double h[5], xh[5], yh[5];
    int sh[5];
    // Both loops stop one short of the upper bound because each cell also reads i + 1 and j + 1.
    for (int j = jub - 1; j >= jlb; --j) {
        for (int i = ilb; i <= iub - 1; ++i) {
            const double d1 = D[size_t(i)][size_t(j)], d2 = D[size_t(i + 1)][size_t(j)];
            const double d3 = D[size_t(i + 1)][size_t(j + 1)], d4 = D[size_t(i)][size_t(j + 1)];
            const double dmin = std::min({d1, d2, d3, d4});
            const double dmax = std::max({d1, d2, d3, d4});
            if (dmax < z[0] || dmin > z[size_t(nc - 1)])
                continue;
            for (int k = 0; k < nc; ++k) {
                const double level = z[size_t(k)];
                // A half-open test: with corners 1, 2, 2, 3, level 1 is skipped and level 3 is
                // drawn, and a flat cell is never drawn.
                if (!(level > dmin && level <= dmax))
                    continue;
                for (int m = 1; m <= 4; ++m) {
                    // Values are taken relative to the level, so the sign gives the vertex's side.
                    h[m] = D[size_t(i + kDi[m])][size_t(j + kDj[m])] - level;
                    xh[m] = x[size_t(i + kDi[m])];
                    yh[m] = y[size_t(j + kDj[m])];
                }
                // The centre takes the average of the corners and sits at the midpoint of the
                // cell.
                h[0] = 0.25 * (h[1] + h[2] + h[3] + h[4]);
                xh[0] = 0.5 * (x[size_t(i)] + x[size_t(i + 1)]);
                yh[0] = 0.5 * (y[size_t(j)] + y[size_t(j + 1)]);
                for (int m = 0; m <= 4; ++m)
                    sh[m] = Sign(h[m]);

                // The point where the level crosses the edge a-b.
                auto crossX = [&](int a, int b) { return (h[b] * xh[a] - h[a] * xh[b]) / (h[b] - h[a]); };
                auto crossY = [&](int a, int b) { return (h[b] * yh[a] - h[a] * yh[b]) / (h[b] - h[a]); };

                for (int m = 1; m <= 4; ++m) {
                    // m3 wraps from 4 back to 1, so the triangles are corner m, centre, next
                    // corner.
                    const int m1 = m, m2 = 0, m3 = m == 4 ? 1 : m + 1;
                    double x1, y1, x2, y2;
                    switch (kCase[sh[m1] + 1][sh[m2] + 1][sh[m3] + 1]) {
                    case 1: // the edge m1-m2 lies on the level
                        x1 = xh[m1], y1 = yh[m1], x2 = xh[m2], y2 = yh[m2];
                        break;
                    case 2: // the edge m2-m3
                        x1 = xh[m2], y1 = yh[m2], x2 = xh[m3], y2 = yh[m3];
                        break;
                    case 3: // the edge m3-m1
                        x1 = xh[m3], y1 = yh[m3], x2 = xh[m1], y2 = yh[m1];
                        break;
                    case 4: // vertex m1 to the opposite edge
                        x1 = xh[m1], y1 = yh[m1], x2 = crossX(m2, m3), y2 = crossY(m2, m3);
                        break;
                    case 5: x1 = xh[m2], y1 = yh[m2], x2 = crossX(m3, m1), y2 = crossY(m3, m1); break;
                    case 6: x1 = xh[m3], y1 = yh[m3], x2 = crossX(m1, m2), y2 = crossY(m1, m2); break;
                    case 7: // across two edges
                        x1 = crossX(m1, m2), y1 = crossY(m1, m2), x2 = crossX(m2, m3), y2 = crossY(m2, m3);
                        break;
                    case 8: x1 = crossX(m2, m3), y1 = crossY(m2, m3), x2 = crossX(m3, m1), y2 = crossY(m3, m1); break;
                    case 9: x1 = crossX(m3, m1), y1 = crossY(m3, m1), x2 = crossX(m1, m2), y2 = crossY(m1, m2); break;
                    // Any other case gives this triangle no segment.
                    default: continue;
                    }
                    AddLine(x1, y1, x2, y2, LineThickness[size_t(k)], LineColor[size_t(k)], level);
                }
            }
        }
    }
}
