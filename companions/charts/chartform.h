#pragma once
// What the companions' chart windows share: one chart filling the window
// (white, no grid, legend on top, bold axis titles, zoom by dragging a
// rectangle with undo, panning with Shift held), the axis dialog on a double-click on an axis, negative minima
// kept off the axes that must not show them, the data as text on the
// clipboard or in a file, the chart as a picture on the clipboard, and the
// closing notice to the owner.
//
// The owner keeps the window and the data behind it. It shows the window in
// its MDI area and frees it when the closing notice arrives:
//   form->ParentFormHandle = this;  form->Number = 3;
//   form->ShowInMdiArea(mdiArea);
//   ...
//   bool TOwner::event(QEvent* e) {
//       if (auto* c = AsChartClosed(e)) { delete formOf(c->Number()); ... }
//   }
// Deleting the window removes its MDI sub-window as well.

#include "foundation/windowkit/pmform.h"

#include <QEvent>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <string>

class QCPAxis;
class QCPRange;
class QCustomPlot;
class QMdiArea;
class QMdiSubWindow;
class TChartSubWindow;

// Posted to the owner when a chart window closes: XY windows post type
// User + 1, contour windows User + 2; WParam 0, Number the window's number.
class TChartClosedEvent : public QEvent {
public:
    static constexpr QEvent::Type XYChartClosed = QEvent::Type(QEvent::User + 1);
    static constexpr QEvent::Type ContourChartClosed = QEvent::Type(QEvent::User + 2);

    TChartClosedEvent(QEvent::Type type, int32_t number) : QEvent(type), number_(number) {}
    int WParam() const { return 0; }
    int32_t Number() const { return number_; }

private:
    int32_t number_;
};

// The closing notice an event carries, or nullptr when it is none.
const TChartClosedEvent* AsChartClosed(const QEvent* event);

// A number as the data text writes it: up to 15 significant digits, the
// shortest of fixed and exponent form, with the user's decimal separator.
std::string ChartNumberText(double Value);

class TChartForm : public TPMForm {
    Q_OBJECT
public:
    ~TChartForm() override;

    QCustomPlot* Chart() const { return chart_; }

    // Receiver of the closing notice and the number it carries.
    QPointer<QObject> ParentFormHandle;
    int32_t Number = 0;
    // Whether zooming or scrolling may leave a negative minimum on the left
    // (y) or bottom (x) axis; a forbidden one becomes 0.
    bool NegativeYAllowed = true;
    bool NegativeXAllowed = true;

    void SetXAxisTitle(const std::string& Title);
    void SetYAxisTitle(const std::string& Title);
    std::string GetXAxisTitle() const;
    std::string GetYAxisTitle() const;

    // The data as tab-separated rows ending in CR LF.
    virtual std::string DataText() const = 0;
    void WriteDataToClipboard() const;
    // Writes the data text to FileName, replacing an existing file; a failed
    // write shows a message and gives false.
    bool WriteDataToFile(const std::string& FileName);
    // Asks for a file name and writes the data text there.
    void SaveDataAs();
    // The chart as SVG ("image/svg+xml") and as a bitmap on the clipboard.
    void CopyPageToClipboard() const;

    // The axis dialog for the axis ("x-Axis Scale" for the bottom one,
    // "y-Axis Scale" for the left one, else "Axis Scale"); true after OK.
    bool ShowAxisDialog(QCPAxis* Axis);

    // Back to the ranges before the last zoom (Ctrl+Z in the window); false
    // when there was none.
    bool UndoZoom();

    // Puts the window into a sub-window of Area and shows it at its design
    // size (as far as the workspace holds it), each new one a title bar
    // further from the workspace's corner.
    QMdiSubWindow* ShowInMdiArea(QMdiArea* Area);

    // Margins, fonts and sizes that follow the resolution.
    void SetPixelsPerInch(int DPI) override;

    // What the legend shows, line by line in its order: the reaction all
    // curves share (when they do), then each curve's title without it,
    // shortened in the middle where the chart is too narrow. Refreshed at
    // every replot.
    QStringList LegendTexts() const;

protected:
    // ClosedType: the event type of the closing notice; LeftMargin: the
    // chart's left margin in pixels at 120 DPI.
    TChartForm(QEvent::Type ClosedType, int LeftMargin, QWidget* parent);

    // A plain message box with an OK button.
    void ShowMessage(const QString& Text);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TChartSubWindow;

    void KeepNonNegative(QCPAxis* Axis, bool Allowed, const QCPRange& Range);
    void FitLegend();
    void LetChartShrink();

    QCustomPlot* chart_;
    QEvent::Type closedType_;
    int leftMargin_;
    bool closed_ = false;
    QPointer<QMdiSubWindow> subWindow_;
};
