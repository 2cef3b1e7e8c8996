#pragma once
// The chart's small dialogs: the axis scale (range, increment, logarithmic
// axis, grid) and the legend texts.

#include "foundation/windowkit/pmform.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QCPGraph;
class TRBSChart;
class QLineEdit;
class QPushButton;
class TNumEdit;

// "x-Axis Scale" / "y-Axis Scale": edit boxes show 3 decimals; leaving one
// stores its number and shows it again (the other boxes keep what is typed
// in them, so that OK takes every box).
class TAxisDialog : public TPMForm {
    Q_OBJECT
public:
    explicit TAxisDialog(QWidget* parent = nullptr);

    double MinValue = 0;
    double MaxValue = 0;
    double IncValue = 0; // 0: chosen by the chart

    TNumEdit* MinEdit;
    TNumEdit* MaxEdit;
    TNumEdit* IncEdit;
    QCheckBox* LogarithmicCheck;
    QCheckBox* GridCheck;
    QPushButton* OkButton;

    // Shows the three values.
    void SetValues();
};

// "Change Legend": the titles of the experimental and simulated series and
// whether the legend sits outside the plot.
class TLegendDialog : public TPMForm {
    Q_OBJECT
public:
    explicit TLegendDialog(QWidget* parent = nullptr);

    QLineEdit* ExpEdit;
    QLineEdit* SimEdit;
    QCheckBox* OutsideCheck;
};

// "Spectrum": colour and point symbol of the shown data series; every choice
// takes effect at once (the dialog has only OK).
class TSeriesDialogForm : public TPMForm {
    Q_OBJECT
public:
    TSeriesDialogForm(TRBSChart* chart, QWidget* parent = nullptr);

    // The series to offer and the one selected first (matched by title; the
    // first when none matches).
    void Init(const std::vector<QCPGraph*>& ListOfSeries, const QCPGraph* ActiveSeries);

    QComboBox* SeriesBox;
    QComboBox* ColorBox;
    QCheckBox* SymbolCheck;
    QComboBox* SymbolBox;
    QPushButton* OkButton;

private:
    QCPGraph* Current() const;
    void ShowSeries();

    TRBSChart* chart_;
    std::vector<QCPGraph*> list_;
    bool filling_ = false;
};
