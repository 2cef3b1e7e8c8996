/*
 * Builds three number boxes with OK and Cancel. Minimum and maximum are tied to their fields
 * through KeepNumber, while the count box rounds and stores into NumContours when left. Each
 * showing refills the boxes from the fields, so callers set the fields before showing the dialog.
 */
#include "companions/charts/zaxisdialog.h"

#include "desktop/chartkit/axisdialog.h"
#include "foundation/windowkit/numedit.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

TzAxisDialog::TzAxisDialog(QWidget* parent) : TPMForm(parent)
{
    setWindowTitle("Contour Lines");
    auto* layout = new QVBoxLayout(Body());
    auto* form = new QFormLayout;
    MinEdit = new TNumEdit(Body());
    MaxEdit = new TNumEdit(Body());
    NumContoursEdit = new TNumEdit(Body());
    form->addRow("Minimum", MinEdit);
    form->addRow("Maximum", MaxEdit);
    form->addRow("Number of contour lines", NumContoursEdit);
    layout->addLayout(form);
    OkButton = Chartkit::AddOkCancel(this, layout, {MinEdit, MaxEdit, NumContoursEdit});
    Chartkit::KeepNumber(MinEdit, MinValue, 3);
    Chartkit::KeepNumber(MaxEdit, MaxValue, 3);
    connect(NumContoursEdit, &TNumEdit::Exit, this, [this] {
        const double n = NumContoursEdit->GetNumber();
        // A count beyond the 32-bit range stops at its ends.
        constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        // 12.6 → 13; NaN → 0; 1e12 → 2147483647.
        NumContours = std::isnan(n) ? 0 : int32_t(std::nearbyint(std::clamp(n, lo, hi)));
        NumContoursEdit->SetNumber(0, NumContours);
    });
}

void TzAxisDialog::SetValues()
{
    MinEdit->SetNumber(3, MinValue);
    MaxEdit->SetNumber(3, MaxValue);
    NumContoursEdit->SetNumber(0, NumContours);
}

void TzAxisDialog::showEvent(QShowEvent* event)
{
    // The boxes are filled before the base class shows the window.
    SetValues();
    TPMForm::showEvent(event);
}
