/*
 * Builds the spectrum chart's legend dialog and series dialog on the body of a TPMForm. The legend
 * dialog only lays out its fields; the caller fills them before exec and reads them after OK. The
 * series dialog writes every colour and symbol choice straight into the chart's series and replots
 * at once. A filling_ flag is set while the dialog loads a series' look into its boxes, so that
 * their own change signals do not write that look back. Init takes the series list, picks the
 * first selection and calls ShowSeries, which copies the selected series' look into the boxes.
 */
#include "desktop/chart/chartdialogs.h"

#include "desktop/chart/rbschart.h"
#include "engine/rbscolors.h"
#include "foundation/windowkit/numedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLegendDialog::TLegendDialog(QWidget* parent) : TPMForm(parent)
{
    setWindowTitle("Change Legend");
    auto* layout = new QVBoxLayout(Body());
    auto* form = new QFormLayout;
    ExpEdit = new QLineEdit(Body());
    SimEdit = new QLineEdit(Body());
    form->addRow("Enter legend for experimental data", ExpEdit);
    form->addRow("Enter legend for simulated data", SimEdit);
    layout->addLayout(form);
    OutsideCheck = new QCheckBox("Legend outside of chart", Body());
    layout->addWidget(OutsideCheck);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Body());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSeriesDialogForm::TSeriesDialogForm(TRBSChart* chart, QWidget* parent) : TPMForm(parent), chart_(chart)
{
    setWindowTitle("Spectrum");
    auto* layout = new QVBoxLayout(Body());
    auto* form = new QFormLayout;
    SeriesBox = new QComboBox(Body());
    ColorBox = new QComboBox(Body());
    SymbolCheck = new QCheckBox("Symbol", Body());
    SymbolBox = new QComboBox(Body());
    // Both lists start at number 1, so combo index i stands for colour or symbol number i + 1; the
    // handlers below add that 1 back.
    for (int i = 1; i <= NumRBSColors; ++i)
        ColorBox->addItem(QString::fromStdString(RBSColorName(i)));
    for (int i = 1; i <= NumRBSSymbols; ++i)
        SymbolBox->addItem(QString::fromStdString(RBSSymbolName(i)));
    form->addRow("Spectrum", SeriesBox);
    form->addRow("Colour", ColorBox);
    form->addRow(SymbolCheck, SymbolBox);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Body());
    OkButton = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // Choosing another spectrum changes no series; it only loads that series' colour and symbol
    // into the boxes.
    connect(SeriesBox, &QComboBox::currentIndexChanged, this, [this] { ShowSeries(); });
    connect(ColorBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_ || !Current())
            return;
        TRBSChart::SetSeriesColor(Current(), i + 1);
        chart_->replot();
    });
    // Shared by the symbol list and the check box. The list is enabled only while symbols are
    // shown, and its number is passed even when they are hidden.
    auto symbolChanged = [this] {
        if (filling_ || !Current())
            return;
        SymbolBox->setEnabled(SymbolCheck->isChecked());
        chart_->SetSeriesSymbol(Current(), SymbolBox->currentIndex() + 1, SymbolCheck->isChecked());
        chart_->replot();
    };
    connect(SymbolBox, &QComboBox::currentIndexChanged, this, symbolChanged);
    connect(SymbolCheck, &QCheckBox::toggled, this, symbolChanged);
}

void TSeriesDialogForm::Init(const std::vector<QCPGraph*>& ListOfSeries, const QCPGraph* ActiveSeries)
{
    list_ = ListOfSeries;
    // Clearing and refilling the list moves its current index. With filling_ set, ShowSeries
    // returns at once for each of those moves.
    filling_ = true;
    SeriesBox->clear();
    int selected = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        SeriesBox->addItem(list_[i]->name());
        // A series whose title equals the active one's gives the selection; with no match the
        // first entry (index 0) is selected.
        if (ActiveSeries && list_[i]->name() == ActiveSeries->name() && selected == 0)
            selected = int(i);
    }
    // filling_ is cleared before the index is set, so the change signal can load the boxes.
    // setCurrentIndex emits nothing when the index does not change, so ShowSeries is also called
    // directly.
    filling_ = false;
    SeriesBox->setCurrentIndex(selected);
    ShowSeries();
}

QCPGraph* TSeriesDialogForm::Current() const
{
    const int i = SeriesBox->currentIndex();
    // Null when the list is empty (index -1) or the index lies past the stored series.
    return i >= 0 && size_t(i) < list_.size() ? list_[size_t(i)] : nullptr;
}

void TSeriesDialogForm::ShowSeries()
{
    QCPGraph* s = Current();
    if (!s || filling_)
        return;
    // Setting the boxes fires their change signals; the flag keeps those handlers from writing the
    // old box values back into the series.
    filling_ = true;
    // A colour or symbol number below 1 shows as the first list entry, because index max(n, 1) - 1
    // never drops below 0.
    ColorBox->setCurrentIndex(std::max(TRBSChart::SeriesColorNumber(s), 1) - 1);
    SymbolCheck->setChecked(TRBSChart::SeriesSymbolVisible(s));
    SymbolBox->setCurrentIndex(std::max(TRBSChart::SeriesSymbolNumber(s), 1) - 1);
    SymbolBox->setEnabled(SymbolCheck->isChecked());
    filling_ = false;
}
