#pragma once
// The spectrum chart's small dialogs: the legend texts and the look of the
// series. The axis dialog is shared with the companions' charts.

#include "desktop/chartkit/axisdialog.h"
#include "foundation/windowkit/pmform.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QCPGraph;
class TRBSChart;
class QLineEdit;
class QPushButton;
class TNumEdit;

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
