/*
 * Builds the axis dialog from three number boxes and two check boxes, plus two helpers other
 * dialogs can share. FromAxis copies an axis into MinValue, MaxValue and IncValue, and SetValues
 * writes those fields into the boxes. Leaving a box writes its number back into its field through
 * KeepNumber. OK first commits any box still being typed in, so once the dialog is accepted the
 * caller can read the three fields and the two check boxes.
 */
#include "desktop/chartkit/axisdialog.h"

#include "desktop/chartkit/axisscale.h"
#include "foundation/windowkit/numedit.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace Chartkit {

void KeepNumber(TNumEdit* Edit, double& Value, int Decimals)
{
    // The lambda holds Value by reference and updates the dialog's field directly; only the box is
    // redrawn with Decimals decimals.
    QObject::connect(Edit, &TNumEdit::Exit, Edit, [Edit, &Value, Decimals] {
        Value = Edit->GetNumber();
        Edit->SetNumber(Decimals, Value);
    });
}

QPushButton* AddOkCancel(TPMForm* Dialog, QBoxLayout* Layout, std::initializer_list<TNumEdit*> Edits)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog->Body());
    Layout->addWidget(buttons);
    // The initializer_list is copied into a vector because its array ends with this call, while
    // the lambda runs later, on each OK.
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, [Dialog, edits = std::vector<TNumEdit*>(Edits)] {
        // Commits before accept so that a number typed but not yet left still reaches its field.
        for (TNumEdit* e : edits)
            e->CommitPending();
        Dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons->button(QDialogButtonBox::Ok);
}

} // namespace Chartkit

TAxisDialog::TAxisDialog(QWidget* parent) : TPMForm(parent)
{
    setWindowTitle("Axis Scale");
    auto* layout = new QVBoxLayout(Body());
    auto* form = new QFormLayout;
    MinEdit = new TNumEdit(Body());
    MaxEdit = new TNumEdit(Body());
    IncEdit = new TNumEdit(Body());
    form->addRow("Minimum", MinEdit);
    form->addRow("Maximum", MaxEdit);
    form->addRow("Increment", IncEdit);
    layout->addLayout(form);
    LogarithmicCheck = new QCheckBox("&Logarithmic axis", Body());
    GridCheck = new QCheckBox("&Show grid", Body());
    layout->addWidget(LogarithmicCheck);
    layout->addWidget(GridCheck);
    OkButton = Chartkit::AddOkCancel(this, layout, {MinEdit, MaxEdit, IncEdit});
    // Same 3 decimals as SetValues, so a box looks the same after being left as after being
    // filled.
    Chartkit::KeepNumber(MinEdit, MinValue, 3);
    Chartkit::KeepNumber(MaxEdit, MaxValue, 3);
    Chartkit::KeepNumber(IncEdit, IncValue, 3);
}

void TAxisDialog::SetValues()
{
    MinEdit->SetNumber(3, MinValue);
    MaxEdit->SetNumber(3, MaxValue);
    IncEdit->SetNumber(3, IncValue);
}

void TAxisDialog::FromAxis(const QCPAxis* Axis)
{
    MinValue = Axis->range().lower;
    MaxValue = Axis->range().upper;
    // Reads 0 when the chart chooses the ticks itself, so the box then shows 0.
    IncValue = Chartkit::AxisIncrement(Axis);
    SetValues();
    LogarithmicCheck->setChecked(Axis->scaleType() == QCPAxis::stLogarithmic);
    GridCheck->setChecked(Axis->grid()->visible());
}
