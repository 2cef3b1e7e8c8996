#pragma once
// The axis dialog of every chart: range, increment, logarithmic axis, grid.

#include "foundation/windowkit/pmform.h"

#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QCPAxis;
class QPushButton;
class TNumEdit;

namespace Chartkit {
// Leaving Edit stores its number in Value and shows it again with Decimals
// decimals (Value must live as long as Edit).
void KeepNumber(TNumEdit* Edit, double& Value, int Decimals);
// OK and Cancel at the end of Layout; OK first commits the boxes that were
// typed in but not left, then accepts. Returns the OK button.
QPushButton* AddOkCancel(TPMForm* Dialog, QBoxLayout* Layout, std::initializer_list<TNumEdit*> Edits);
} // namespace Chartkit

// "Axis Scale" (callers retitle it "x-Axis Scale" / "y-Axis Scale"): edit
// boxes show 3 decimals; leaving one stores its number and shows it again
// (the other boxes keep what is typed in them, so that OK takes every box).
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
    // Takes range, increment, scale type and grid of the axis and shows them.
    void FromAxis(const QCPAxis* Axis);
};
