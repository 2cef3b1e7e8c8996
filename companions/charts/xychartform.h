#pragma once
// A chart window of titled curves with breaks (Holvanta and Grivola).
//
// Curve n is a QCPCurve (points in insertion order) in colour RBSColor(n + 1)
// and pen style RBSStyle(n + 1), width 2, listed in the legend by its title.
// A break after point i is drawn as a gap: a point without value (NaN)
// follows point i. Extremes, data text and marks skip these gaps.
//
//   form->AddData(col.x, col.y, col.Break, col.Title);
//   form->ScaleX(); form->ScaleY(); form->Chart()->replot();

#include "companions/charts/chartform.h"

#include <span>
#include <vector>

class QCPAbstractPlottable;
class QCPCurve;
class QCPItemText;
class TDataColumn;
class TDataColumnArray;

class TXYChartForm : public TChartForm {
    Q_OBJECT
public:
    explicit TXYChartForm(QWidget* parent = nullptr);
    ~TXYChartForm() override;

    // Adds a new curve titled Title and appends the points to it.
    void AddData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break,
                 const std::string& Title);
    // Appends the points to curve SeriesNr; nothing for fewer than two
    // points or an unknown curve. Break[i] set: no line from point i to the
    // next.
    void AddXYData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break, int SeriesNr);
    // Replaces the points of the last curve titled Title; nothing when no
    // curve has that title.
    void UpdateData(std::span<const double> x, std::span<const double> y, const std::vector<bool>& Break,
                    const std::string& Title);
    // The same with the points, breaks and title of a column.
    void AddColumn(const TDataColumn& Column);
    void UpdateColumn(const TDataColumn& Column);
    // Shown[j]: column j's title contains the title of a curve of the chart.
    std::vector<bool> ShownColumns(const TDataColumnArray& Data) const;
    // Removes every curve.
    void ClearAllSeries();
    int NumberOfSeries() const { return int(LineSeriesArray.size()); }

    // Extreme x or y over all curves; 0 when there is no point.
    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;
    // Bottom axis 0 .. 1.03 MaxX; left axis 1.03 min(MinY, 0) .. 1.03 max(MaxY, 0).
    void ScaleX();
    void ScaleY();
    // Both axes over the curves (the bottom one from 0 unless a curve lies
    // left of it), then a replot.
    void ScaleToData();

    // Point marks ("x: 1.500" over "y: 2.000") of a curve or of all.
    bool MarksVisible() const;
    void ShowAllMarks();
    void HideAllMarks();
    void SetMarksVisible(int SeriesNr, bool Visible);
    // Texts of the marks of curve SeriesNr (none while hidden).
    std::vector<QString> MarkTexts(int SeriesNr) const;

    // A row per point: for each curve x TAB y, "-" TAB "-" at a break and
    // below the end of a shorter curve; cells joined by TAB, rows ending CR LF.
    std::string DataText() const override;

    // The curves, one per AddData.
    std::vector<QCPCurve*> LineSeriesArray;

private:
    int IndexOf(const QCPAbstractPlottable* p) const;
    void ToggleMarks(QCPAbstractPlottable* p);
    void ShowTitle(QCPAbstractPlottable* p);
    std::vector<std::vector<QCPItemText*>> marks_;
};
