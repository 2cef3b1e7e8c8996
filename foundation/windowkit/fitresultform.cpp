/*
 * Builds the fit-result window: two header labels above a scroll area that holds a column of 45
 * result labels placed by hand, not by a layout. SetLabels and SetResultLine change their texts
 * later. The column's minimum size is kept large enough for the labels, so the scroll area can
 * reach all of them.
 */
#include "foundation/windowkit/fitresultform.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Distance of the result lines from the left and top edge and from each other.
constexpr int Gap = 4;
} // namespace

// The header labels show placeholder texts until SetLabels replaces them.
TFitResultForm::TFitResultForm(QWidget* parent)
    : TPMForm(parent), Label1(new QLabel(QString::fromUtf8("Number of fit parameters: xx   Chi²: xxxxxx"))),
      Label2(new QLabel(QStringLiteral("Layer: xx"))), ScrollBox1(new QScrollArea), lines_(new QWidget)
{
    setObjectName(QStringLiteral("FitResultForm"));
    setWindowTitle(QStringLiteral("Fit Results"));
    setModal(false);
    auto* layout = new QVBoxLayout(Body());
    Label1->setTextFormat(Qt::PlainText);
    Label2->setTextFormat(Qt::PlainText);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ScrollBox1, 1);

    // The result lines stacked from the top, each Gap pixels below the last.
    int y = Gap;
    int width = 0;
    // Slots 1..MaxResults are filled, and results_[0] stays null. With labels 16 pixels high, the
    // column ends at y = 4 + 45 * 20 = 904.
    for (int i = 1; i <= MaxResults; ++i) {
        auto* label = new QLabel(QStringLiteral("Result %1").arg(i), lines_);
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
        label->move(Gap, y);
        y += label->height() + Gap;
        width = std::max(width, label->width());
        results_[std::size_t(i)] = label;
    }
    // The labels are not in a layout, so the column's size must be set by hand for the scroll area
    // to know it.
    lines_->setMinimumSize(width + 2 * Gap, y);
    ScrollBox1->setWidget(lines_);
    // Resizable lets the column widen to fill the view but not shrink below its minimum.
    ScrollBox1->setWidgetResizable(true);
    resize(440, 480);
}

void TFitResultForm::SetLabels(const std::string& label1, const std::string& label2)
{
    Label1->setText(QString::fromStdString(label1));
    Label2->setText(QString::fromStdString(label2));
}

void TFitResultForm::SetResultLine(int i, const std::string& text, bool visible)
{
    // Out-of-range indexes are ignored rather than reaching results_.
    if (i < 1 || i > MaxResults)
        return;
    QLabel* label = results_[std::size_t(i)];
    label->setText(QString::fromStdString(text));
    label->adjustSize();
    label->setVisible(visible);
    // The column only ever widens: hidden or shortened lines keep both their slot and the width.
    if (label->x() + label->width() + Gap > lines_->minimumWidth())
        lines_->setMinimumWidth(label->x() + label->width() + Gap);
}
