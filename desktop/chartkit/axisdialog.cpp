#include "desktop/chartkit/axisdialog.h"

#include "desktop/chartkit/axisscale.h"
#include "foundation/windowkit/numedit.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Body());
    OkButton = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        MinEdit->CommitPending();
        MaxEdit->CommitPending();
        IncEdit->CommitPending();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(MinEdit, &TNumEdit::Exit, this, [this] {
        MinValue = MinEdit->GetNumber();
        MinEdit->SetNumber(3, MinValue);
    });
    connect(MaxEdit, &TNumEdit::Exit, this, [this] {
        MaxValue = MaxEdit->GetNumber();
        MaxEdit->SetNumber(3, MaxValue);
    });
    connect(IncEdit, &TNumEdit::Exit, this, [this] {
        IncValue = IncEdit->GetNumber();
        IncEdit->SetNumber(3, IncValue);
    });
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
    IncValue = Chartkit::AxisIncrement(Axis);
    SetValues();
    LogarithmicCheck->setChecked(Axis->scaleType() == QCPAxis::stLogarithmic);
    GridCheck->setChecked(Axis->grid()->visible());
}
