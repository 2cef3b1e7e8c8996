#pragma once
// The range and number of the contour levels.

#include "foundation/windowkit/pmform.h"

#include <cstdint>

class QPushButton;
class TNumEdit;

// Edit boxes for the least and greatest value (3 decimals) and the number of
// levels (rounded to an integer); leaving a box stores its value and shows it
// again (the other boxes keep what is typed in them, so that OK takes every
// box). Showing the dialog shows the fields. The caller reads the fields
// after OK.
class TzAxisDialog : public TPMForm {
    Q_OBJECT
public:
    explicit TzAxisDialog(QWidget* parent = nullptr);

    double MinValue = 0;
    double MaxValue = 0;
    int32_t NumContours = 0;

    TNumEdit* MinEdit;
    TNumEdit* MaxEdit;
    TNumEdit* NumContoursEdit;
    QPushButton* OkButton;

    // Shows the three values.
    void SetValues();

protected:
    void showEvent(QShowEvent* event) override;
};
