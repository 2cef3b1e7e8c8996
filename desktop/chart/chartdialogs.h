#pragma once
// The chart's small dialogs: the axis scale (range, increment, logarithmic
// axis, grid) and the legend texts.

#include "foundation/windowkit/pmform.h"

class QCheckBox;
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
