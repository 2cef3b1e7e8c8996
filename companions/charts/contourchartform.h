#pragma once
// A chart window of one matrix drawn as contour lines (Holvanta).
//
// Every level is one QCPCurve holding its segments, a point without value
// (NaN) between them, titled with the level in fixed notation with 2
// decimals. Every fifth level from the lowest is drawn wider in a colour of
// its own and listed in the legend as "Depth resolution " + the level with
// 1 decimal (an empty curve of the same look carries that entry).
//
//   form->DrawContours(m.z, 0, m.nx() - 1, 0, m.ny() - 1, m.x, m.y, m.MinZ(), m.MaxZ(), 25);
//   form->SetTitle(m.Title);

#include "companions/charts/chartform.h"
#include "companions/common/datamatrix.h"

#include <memory>
#include <span>
#include <vector>

class QCPAbstractPlottable;
class QCPCurve;

class TContourChartForm : public TChartForm {
    Q_OBJECT
public:
    explicit TContourChartForm(QWidget* parent = nullptr);
    ~TContourChartForm() override;

    // The matrix last drawn (null before the first drawing); its title stays
    // over later drawings.
    std::unique_ptr<TDataMatrix> M;
    // The number of levels last drawn.
    int32_t NumContours = 0;
    // The level curves (one per level that was crossed, in the order the
    // tracing met them) and the legend entries of the wide levels.
    std::vector<QCPCurve*> LineSeriesArray;
    std::vector<QCPCurve*> LegendSeriesArray;

    // Title of M; "" (and nothing written) without a matrix.
    std::string Title() const;
    void SetTitle(const std::string& Value);

    // Takes a copy of D over the axes x0, y0 as M, then draws nc levels
    // Min + (Max - Min) / (nc + 1) · i, i = 1 .. nc, over the index rectangle
    // ilb..iub × jlb..jub, scales both axes to the lines and replots. D may be
    // M's own values. nc <= 0 draws nothing.
    void DrawContours(const std::vector<std::vector<double>>& D, int ilb, int iub, int jlb, int jub,
                      std::span<const double> x0, std::span<const double> y0, double Min, double Max, int nc);
    // One segment of the level z; the level's curve is made on its first segment.
    void AddLine(double x0, double y0, double x1, double y1, int LineThickness, int32_t LineColor, double z);
    // Removes every level and legend curve.
    void ClearAllSeries();
    // Frees M; the second also removes the curves.
    void DeleteMatrix();
    void DeleteMatrixSeries();

    // Extremes over the drawn segments; 0 when there is none.
    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;
    // Extremes of M; 0 without a matrix.
    double MinZ() const;
    double MaxZ() const;
    // Axes exactly over the drawn segments.
    void ScaleX();
    void ScaleY();
    // Draws M again over its whole range with MinZ, MaxZ and NumContours;
    // nothing without a matrix.
    void ScaleZ();
    // The z-axis dialog with MinZ, MaxZ and NumContours; on OK the contours
    // are drawn again with its values. Nothing without a matrix; true after OK.
    bool ShowZAxisDialog();

    // A row per y index j: z[0][j] .. z[nx-1][j] joined by TAB, ending CR LF.
    std::string DataText() const override;

private:
    QCPCurve* LevelCurve(double z, int LineThickness, int32_t LineColor);
    void ShowLevel(QCPAbstractPlottable* p);
};
