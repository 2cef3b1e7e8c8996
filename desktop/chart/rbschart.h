#pragma once
// The spectrum chart of the main window: the document's spectra as line
// series over channel numbers, an energy scale along the top edge from the
// energy calibration, zoom by mouse rectangle with undo, panning with Shift
// held, linear or logarithmic axes and a legend.
//
// Between calculations the data series are the store of the document's
// spectra: point i of a data series is channel i (x = i, y = counts).
// The 45 data series, in creation order: ExpSeries, SimSeries,
// ElementSeries[1..40], PileupSeries, ExpSmoothSeries, DSBackgroundSeries.
// A series is shown when visible. An element series shows an element when its title holds no
// digit ("Si") and an isotope when it does ("28Si"); an empty title is free.
// The legend lists the shown series that hold data.

#include "engine/rbscolors.h"
#include "engine/spectrumorigin.h"

#include <qcustomplot.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QPrinter;
class TSpectrum;
class TListOfSpectra;

// The measured spectrum with its acquisition times (days since 1899-12-30).
class TExpSeries : public QCPGraph {
    Q_OBJECT
public:
    TExpSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}
    double StartAcquisition = 0;
    double EndAcquisition = 0;
    // The channels of the measured spectrum that are left out
    // (TSpectrum::LeaveOut): shown as 0, counted in no chi-square. Set and
    // taken by SpectrumToExpSeries and ExpSeriesToSpectrum; whoever gives
    // the series other data clears it.
    std::vector<int32_t> LeftOut;
};

// A simulated spectrum: the total (Z = iso = 0) or an element (iso = 0) or
// isotope (iso > 0, its index in the atom data).
class TSimSeries : public QCPGraph {
    Q_OBJECT
public:
    TSimSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}
    int Z = 0;
    int iso = 0;
};

class TRBSChart : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int NumElementSeries = 40;
    static constexpr int NumDataSeries = 45;

    explicit TRBSChart(QWidget* parent = nullptr);

    TExpSeries* ExpSeries = nullptr;
    TSimSeries* SimSeries = nullptr;
    std::array<TSimSeries*, NumElementSeries + 1> ElementSeries{}; // [0] unused
    QCPGraph* PileupSeries = nullptr;
    QCPGraph* ExpSmoothSeries = nullptr;
    QCPGraph* DSBackgroundSeries = nullptr;
    // What the simulated spectrum (SimSeries with its element and isotope
    // series) was calculated from and what it holds; cleared with it.
    TSpectrumOrigin SimOrigin;

    std::string EnergyAxisCaption = "Energy [keV]";
    // The legend beside the plot rather than inside it (see SetLegendOutside).
    bool LegendOutsideOfChart = true;

    // Axis fonts, linear axes 0..1000 on both sides, zoom history cleared, series looks reset.
    void Reset();
    // Titles, colours, symbols, line styles and shown states of the data series.
    void ResetSeries();

    // The 45 data series in creation order.
    std::vector<QCPGraph*> DataSeries() const;
    bool IsDataSeries(const QCPAbstractPlottable* Series) const;
    bool IsElementSeries(const QCPAbstractPlottable* Series) const;
    bool IsIsotopeSeries(const QCPAbstractPlottable* Series) const;
    int NumberOfElementSeries() const;
    int NumberOfIsotopeSeries() const;
    int NumberOfFilledElementSeries() const;
    int NumberOfFilledIsotopeSeries() const;
    // The Z of every element series with Z > 0, without repeats.
    void MakeListOfElements(int& TotalNumber, std::vector<int>& ElementZList) const;

    // Every data series emptied (titles kept).
    void ClearAll();
    // The 40 element series emptied, their titles cleared and Z, iso set to 0.
    void ClearAllElementSeries();
    // Stair drawing of the data series (experimental points keep their symbols).
    void SetStairs(bool Stairs);
    bool Stairs() const { return stairs_; }

    // --- ranges and scaling ---
    void SetXMinMax(double Min, double Max);
    void SetYMinMax(double Min, double Max);
    void ScaleX(const QCPGraph* Series);
    void ScaleY(const QCPGraph* Series);
    void Scale(const QCPGraph* Series);
    // Over the shown data series: largest / smallest x or y (0 / +inf when none).
    double MaxXValue() const;
    double MaxYValue() const;
    double MinXValue() const;
    double MinYValue() const;
    // Smallest positive y of Series (or of every shown data series when null).
    double MinYValueGT0(const QCPGraph* Series) const;
    double MinYValueLog() const;
    static double MinXValueLog() { return 0.8; }

    void SetXLogarithmic(bool Value);
    void SetYLogarithmic(bool Value);
    bool XLogarithmic() const;
    bool YLogarithmic() const;

    // --- axis and legend settings ---
    // Range, desired increment (0: automatic), logarithmic scale and grid of
    // the bottom or left axis; a logarithmic axis never gets a minimum <= 0.
    void SetAxisScale(QCPAxis* Axis, double Min, double Max, double Increment, bool Logarithmic, bool Grid);
    double AxisIncrement(const QCPAxis* Axis) const;
    // The axis dialog for the bottom or left axis; true after OK.
    bool ShowAxisDialog(QCPAxis* Axis);
    // The shown data series in creation order.
    std::vector<QCPGraph*> ListActiveSeries() const;
    // The series dialog for the shown data series, Series selected first;
    // nothing when no series is shown.
    void ShowSeriesDialog(const QCPGraph* Series);
    // The legend dialog; true whether OK or Cancel.
    bool ShowLegendDialog();
    // The legend beside the plot (true) or inside its top right corner.
    void SetLegendOutside(bool Value);
    // Whether the legend is wanted; an empty legend is not drawn either way.
    void SetLegendVisible(bool Value);
    bool LegendVisible() const { return legendWanted_; }

    // --- zoom history ---
    // Back to the ranges before the last zoom; false when there was none.
    bool UndoZoom();
    int ZoomDepth() const { return int(zoomHistory_.size()); }
    void ClearZoomHistory() { zoomHistory_.clear(); }
    // Zooms to the given ranges as the mouse rectangle does (with undo).
    void ZoomTo(const QCPRange& x, const QCPRange& y);

    // --- axes ---
    // Energy scale of the top edge with the calibration of detected particles Z.
    void DrawEnergyAxis(int Z);
    void DrawTopAxis() { DrawEnergyAxis(0); }

    // Helpers on series.
    static int PointCount(const QCPGraph* Series);
    static double PointY(const QCPGraph* Series, int i);
    // Some point of the series is not 0.
    static bool HasCounts(const QCPGraph* Series);
    static double SeriesMaxY(const QCPGraph* Series);
    static double SeriesMaxX(const QCPGraph* Series);
    static std::string Title(const QCPGraph* Series) { return Series->name().toStdString(); }

    // Series look as table indexes (engine/rbscolors.h).
    static void SetSeriesColor(QCPGraph* Series, int ColorIndex);
    static int SeriesColorNumber(const QCPGraph* Series);
    void SetSeriesSymbol(QCPGraph* Series, int SymbolIndex, bool Visible);
    static int SeriesSymbolNumber(const QCPGraph* Series);
    static bool SeriesSymbolVisible(const QCPGraph* Series);

    // Symbol sizes and legend symbols follow the resolution (DPI / 120).
    void SetPixelsPerInch(int DPI);

    // --- markers of the spectrum tools ---
    // The data reader's marker at channel chan of Series, labelled with its
    // counts (0 when Series is null or chan outside it); returns the counts.
    double DrawDataReader(const QCPGraph* Series, int chan);
    void HideDataReader();
    // Two markers "Channel: " + number at chan0 and chan1 on Series.
    void DrawIntegrationBoundaries(const QCPGraph* Series, int chan0, int chan1);
    void HideIntegrationBoundaries();
    // A mark at chan and the names of the isotopes near its energy (with the
    // calibration for ion Z and the setup's resolution) at their channels.
    void DrawNearestElements(const QCPGraph* Series, int Z, int chan);
    void HideNearestElements();
    // Texts of a marker group (0 data reader, 1 boundaries, 2 nearest elements), for tests.
    std::vector<std::string> MarkerTexts(int Group) const;

    // Draws the chart onto the printer's page, scaled to fit and centred;
    // nothing for a chart without size. False when the printer cannot paint.
    bool Print(QPrinter& Printer);
    // The chart's back colour (QCustomPlot keeps it without a getter).
    QBrush BackgroundBrush() const { return mBackgroundBrush; }
    // The same onto the current page of a painter that is printing on Printer.
    void PrintPage(QCPPainter& Painter, QPrinter& Printer);

    // The legend lists the shown data series that have a title and data.
    void RefreshLegend();

    // --- series hint ---
    // The title of a series as a label in its colour at one of its points
    // (the point under the mouse). A hint within 1 % of both ranges of the
    // point stays; otherwise it moves there. The timer (every second) takes
    // it away once more than 2000 ms have passed since it appeared.
    void ShowSeriesHint(const QCPGraph* Series, int PointIndex);
    void HideSeriesHint();
    void HintTimerTick();
    // The shown hint's text (empty when none) and the point it stands at.
    QString HintText() const;
    QPointF HintPosition() const;
    // Milliseconds of a steady clock; tests put their own.
    std::function<qint64()> HintClock;

Q_SIGNALS:
    // A zoom, an undo of a zoom or a pan changed the ranges.
    void RangesChangedByUser();
    // The axis dialog changed an axis (the logarithmic flag among others).
    void AxisSettingsChanged();

protected:
    void processRectZoom(QRect rect, QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Names the data series under the mouse.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ApplyLineStyle(QCPGraph* Series);
    bool legendOutside_ = false;
    bool legendWanted_ = true;
    QCPLayoutGrid* legendColumn_ = nullptr;
    void AddMarker(int Group, double x, double y, const QString& text, int arrow);
    void ClearMarkers(int Group);
    struct TMarker {
        QCPItemLine* Arrow;
        QCPItemText* Label;
    };
    std::array<std::vector<TMarker>, 3> markers_;
    void ClampYMinimum();
    void RangesChanged();

    bool stairs_ = true;
    double symbolSize_ = 5;
    bool inRangeUpdate_ = false;
    std::vector<std::pair<QCPRange, QCPRange>> zoomHistory_;
    QSharedPointer<QCPAxisTickerText> energyTicker_;
    QCPItemText* hint_ = nullptr;
    QPointF hintAt_;
    qint64 hintStart_ = 0;
};

// --- spectra and series (channel i <-> point i) ---
// Series emptied and titled with the spectrum's file name; points
// 0..HighChannel from the spectrum (nothing more when it is null).
void SpectrumToSeries(const TSpectrum* Spectrum, QCPGraph* Series);
// Spectrum reset, then channels 0..min(points-1, 8192) and the file name from the series.
void SeriesToSpectrum(const QCPGraph* Series, TSpectrum* Spectrum);
void SpectrumToExpSeries(const TSpectrum* Spectrum, TExpSeries* Series);
void ExpSeriesToSpectrum(const TExpSeries* Series, TSpectrum* Spectrum);
void SpectrumToSimSeries(const TSpectrum* Spectrum, int Z, int iso, TSimSeries* Series);
// The five fixed spectra and one list entry per titled element series.
void RBSChartToListOfSpectra(const TRBSChart& Chart, TListOfSpectra& List);
// The five fixed spectra into their series and list entry k into element series k + 1.
void ListOfSpectraToRBSChart(const TListOfSpectra& List, TRBSChart& Chart);
void RBSChartToSpectrumGraphic(const TRBSChart& Chart, TSpectrumGraphic& Graphic);
void SpectrumGraphicToRBSChart(const TSpectrumGraphic& Graphic, TRBSChart& Chart);
