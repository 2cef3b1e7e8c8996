#pragma once
// Holvanta's results: a data window pairs a result with the chart window
// that shows it (TDataWindow: curves in an XY chart; TContourDataWindow:
// matrices in a contour chart), and the routines that turn the points of a
// scan (one depth profile per incident angle or energy) into curves over
// angle or energy and into matrices over angle and energy.
//
// The data type of a window decides its caption and axis titles:
//    1  resolution over depth            11  over angle (x) and energy (y)
//    2  resolution over incident angle   12  over depth and angle
//    3  resolution over incident energy  13  over depth and energy
// Any other type gives an empty caption.
//
//   TDataWindow w(mainWindow);
//   w.DataType = 2;
//   CombineByAngle(points, *w.Data, 100);
//   w.PutFinalToWindow();
//   w.SetWindowCaption();

#include "companions/charts/contourchartform.h"
#include "companions/charts/xychartform.h"
#include "companions/common/datamatrix.h"
#include "companions/common/simdata.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Holvanta {

// Caption and axis titles of a data type (empty texts for an unknown type).
struct TDataTypeTexts {
    std::string Caption;
    std::string XAxisTitle;
    std::string YAxisTitle;
};
TDataTypeTexts DataTypeTexts(int32_t DataType);

// " - " + energy + " keV", " - " + angle + "°", " - " + depth + "E15 at/cm2"
// for each value that is not negative, numbers with 6 significant digits.
std::string FixedValuesSuffix(double Energy, double Angle, double Depth);

class TDataWindow {
public:
    // An empty result and its chart window (owned by AOwner).
    explicit TDataWindow(QWidget* AOwner);
    virtual ~TDataWindow();
    TDataWindow(const TDataWindow&) = delete;
    TDataWindow& operator=(const TDataWindow&) = delete;

    // Copies the source's data, caption and axis titles and shows the curves
    // the source's chart shows, in column order.
    void SetEqual(const TDataWindow& Source);
    // Selected[j]: column j's title contains the title of a curve now in the chart.
    void MarkSelected(std::vector<bool>& Selected) const;
    // Caption and x-axis title by DataType, with the fixed energy, angle and
    // depth of the data.
    void SetWindowCaption();
    // Lets the user choose the curves in the select dialog, then shows them.
    void SelectDataToWindow();
    // Adds every final depth resolution to the chart, in column order.
    void PutFinalToWindow();

    int32_t DataType = 0;
    QPointer<TXYChartForm> Window;
    std::unique_ptr<TSimData> Data;
};

class TContourDataWindow {
public:
    explicit TContourDataWindow(QWidget* AOwner);
    virtual ~TContourDataWindow();
    TContourDataWindow(const TContourDataWindow&) = delete;
    TContourDataWindow& operator=(const TContourDataWindow&) = delete;

    // Selected[i]: matrix i's title contains the title of the matrix drawn.
    void MarkSelected(std::vector<bool>& Selected) const;
    // Caption and axis titles by DataType, the drawn matrix's title and the
    // fixed energy, angle and depth of the data.
    void SetWindowCaption();
    // Lets the user choose matrices; the last one chosen stays drawn.
    void SelectDataToWindow();
    // Draws the last final depth resolution with 25 levels; nothing when
    // there is none.
    void PutFinalToWindow();

    int32_t DataType = 0;
    QPointer<TContourChartForm> Window;
    std::unique_ptr<TSimMatrixData> Data;
};

// The value at depth D of every curve of the scan's points, as curves over
// the incident angle (CombineByAngle: x = angle, Energy of the result fixed)
// or over the incident energy (CombineByEnergy: x = energy, Angle fixed).
// Points where a curve has no value at D add nothing to it; curves without
// any point are dropped. Empty slots of Points are skipped.
void CombineByAngle(const TSimDataArray& Points, TSimData& Result, double D);
void CombineByEnergy(const TSimDataArray& Points, TSimData& Result, double D);
// The same as matrices over angle (x) and energy (y): the grid takes the
// angles and energies of the points that hold data, in order of first
// appearance (values within a relative 1e-6 are one), unsorted. A grid
// point without a value holds the matrix's largest value.
void CombineByEnergyAndAngle(const TSimDataArray& Points, TSimMatrixData& Result, double D);

} // namespace Holvanta
