#include "companions/charts/chartform.h"

#include "desktop/chartkit/axisdialog.h"
#include "desktop/chartkit/axisscale.h"
#include "foundation/textio.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/scalefactor.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

// The sub-window of a chart in a workspace. When it goes first (with its
// workspace), it tells the chart before its children are freed, so that the
// chart's destructor leaves alone a sub-window that is half destroyed.
class TChartSubWindow final : public QMdiSubWindow {
public:
    TChartSubWindow() = default;
    ~TChartSubWindow() override
    {
        if (auto* form = qobject_cast<TChartForm*>(widget()))
            form->subWindow_ = nullptr;
    }
};

namespace {

// The chart of a window: a rectangle dragged with the left button zooms (the
// ranges before it are kept for UndoZoom); with Shift held the mouse pans.
class TChartPlot : public QCustomPlot {
public:
    explicit TChartPlot(QWidget* parent) : QCustomPlot(parent) {}

    std::vector<std::pair<QCPRange, QCPRange>> ZoomHistory;

protected:
    void processRectZoom(QRect rect, QMouseEvent* event) override
    {
        const std::pair<QCPRange, QCPRange> before(xAxis->range(), yAxis->range());
        QCustomPlot::processRectZoom(rect, event);
        if (before.first != xAxis->range() || before.second != yAxis->range())
            ZoomHistory.push_back(before);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const bool pan = event->modifiers() & Qt::ShiftModifier;
        setSelectionRectMode(pan ? QCP::srmNone : QCP::srmZoom);
        setInteraction(QCP::iRangeDrag, pan);
        QCustomPlot::mousePressEvent(event);
    }
};

} // namespace

const TChartClosedEvent* AsChartClosed(const QEvent* event)
{
    if (event->type() != TChartClosedEvent::XYChartClosed && event->type() != TChartClosedEvent::ContourChartClosed)
        return nullptr;
    return dynamic_cast<const TChartClosedEvent*>(event);
}

std::string ChartNumberText(double Value)
{
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value > 0 ? "INF" : "-INF";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", Value);
    std::string s = buf;
    const QString point = QLocale().decimalPoint();
    const size_t p = s.find('.');
    if (p != std::string::npos && point != ".")
        s.replace(p, 1, point.toStdString());
    return s;
}

TChartForm::TChartForm(QEvent::Type ClosedType, int LeftMargin, QWidget* parent)
    : TPMForm(parent), chart_(new TChartPlot(Body())), closedType_(ClosedType), leftMargin_(LeftMargin)
{
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart_);
    SetDesignSize(934, 611);
    resize(934, 611);

    chart_->setBackground(Qt::white);
    chart_->setSelectionRectMode(QCP::srmZoom);
    chart_->selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));

    QFont labels = chart_->font();
    labels.setPointSize(9);
    QFont titles = labels;
    titles.setPointSize(int(std::nearbyint(1.2 * 9)));
    titles.setBold(true);
    for (QCPAxis* a : {chart_->xAxis, chart_->yAxis, chart_->xAxis2, chart_->yAxis2}) {
        a->grid()->setVisible(false);
        a->setTickLabelFont(labels);
        a->setLabelFont(titles);
    }
    chart_->xAxis->setLabel("x");
    chart_->yAxis->setLabel("y");
    // The right axis follows the left one; it shows no numbers of its own.
    chart_->yAxis2->setTickLabels(false);
    connect(chart_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), chart_->yAxis2,
            qOverload<const QCPRange&>(&QCPAxis::setRange));

    // Legend in a row of its own above the plot.
    chart_->legend->setVisible(true);
    chart_->legend->setFont(labels);
    chart_->legend->setBorderPen(Qt::NoPen);
    chart_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    chart_->legend->setColumnSpacing(12);
    chart_->plotLayout()->insertRow(0);
    chart_->plotLayout()->addElement(0, 0, chart_->legend);
    chart_->plotLayout()->setRowStretchFactor(0, 0.001);
    chart_->legend->setMargins(QMargins(4, 2, 4, 2));
    // A legend without entries would cap the width of its column, and so
    // the plot's, at its margins: it takes any width.
    chart_->legend->setMaximumSize(1 << 20, QWIDGETSIZE_MAX);

    connect(chart_, &QCustomPlot::beforeReplot, this, &TChartForm::FitLegend);
    connect(chart_, &QCustomPlot::axisDoubleClick, this,
            [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*) { ShowAxisDialog(axis); });
    connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& r) { KeepNonNegative(chart_->xAxis, NegativeXAllowed, r); });
    connect(chart_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& r) { KeepNonNegative(chart_->yAxis, NegativeYAllowed, r); });

    SetPixelsPerInch(PixelsPerInch());
}

TChartForm::~TChartForm()
{
    // The sub-window that holds us goes along; one that is being freed itself
    // has cleared subWindow_ already.
    if (subWindow_)
        subWindow_->deleteLater();
}

void TChartForm::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    const double s = Uscalefactor::ScaleFactor(DPI);
    auto px = [s](double v) { return int(std::nearbyint(s * v)); };
    chart_->plotLayout()->setMargins(QMargins(px(leftMargin_), px(2), px(2), px(26)));
    LetChartShrink();
}

void TChartForm::LetChartShrink()
{
    // In a workspace the chart follows its sub-window's size: no scroll bars
    // around a chart squeezed below its design size.
    if (subWindow_)
        Body()->setMinimumSize(160, 120);
}

void TChartForm::FitLegend()
{
    // As many entries in a row as fit beside each other.
    QCPLegend* legend = chart_->legend;
    int widest = 1;
    for (int k = 0; k < legend->itemCount(); ++k)
        if (QCPAbstractLegendItem* item = legend->item(k)) // cells of a wrapped grid may be empty
            widest = std::max(widest, item->minimumOuterSizeHint().width());
    const QMargins m = chart_->plotLayout()->margins();
    const int room = chart_->width() - m.left() - m.right() - legend->margins().left() - legend->margins().right();
    const int wrap = std::max(1, (room + legend->columnSpacing()) / (widest + legend->columnSpacing()));
    if (wrap != legend->wrap()) {
        legend->setWrap(wrap);
        legend->setFillOrder(legend->fillOrder(), true); // lays the entries out again
    }
}

bool TChartForm::UndoZoom()
{
    auto& history = static_cast<TChartPlot*>(chart_)->ZoomHistory;
    if (history.empty())
        return false;
    const auto [x, y] = history.back();
    history.pop_back();
    chart_->xAxis->setRange(x);
    chart_->yAxis->setRange(y);
    chart_->replot();
    return true;
}

void TChartForm::KeepNonNegative(QCPAxis* Axis, bool Allowed, const QCPRange& Range)
{
    if (!Allowed && Range.lower < 0)
        Axis->setRange(0, Range.upper > 0 ? Range.upper : 1);
}

void TChartForm::SetXAxisTitle(const std::string& Title) { chart_->xAxis->setLabel(QString::fromStdString(Title)); }

void TChartForm::SetYAxisTitle(const std::string& Title) { chart_->yAxis->setLabel(QString::fromStdString(Title)); }

std::string TChartForm::GetXAxisTitle() const { return chart_->xAxis->label().toStdString(); }

std::string TChartForm::GetYAxisTitle() const { return chart_->yAxis->label().toStdString(); }

void TChartForm::WriteDataToClipboard() const
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(DataText()));
}

bool TChartForm::WriteDataToFile(const std::string& FileName)
{
    if (SaveFileReplacing(FileName, DataText()))
        return true;
    ShowMessage(QString("Unable to write file %1.").arg(QString::fromStdString(FileName)));
    return false;
}

void TChartForm::SaveDataAs()
{
    const QString name =
        Filedialogs::GetSaveFileName(this, "Text files (*.txt;*.dat)|*.txt;*.dat|All files (*.*)|*.*", "Save data");
    if (!name.isEmpty())
        WriteDataToFile(name.toStdString());
}

void TChartForm::CopyPageToClipboard() const
{
    const QSize size = chart_->size().isEmpty() ? QSize(934, 611) : chart_->size();
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(windowTitle());
        QCPPainter painter(&generator);
        chart_->toPainter(&painter, size.width(), size.height());
    }
    auto* mime = new QMimeData;
    mime->setData("image/svg+xml", svg);
    mime->setImageData(chart_->toPixmap(size.width(), size.height()).toImage());
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool TChartForm::ShowAxisDialog(QCPAxis* Axis)
{
    if (!Axis)
        return false;
    TAxisDialog dialog(this);
    dialog.setWindowTitle(Axis == chart_->xAxis   ? "x-Axis Scale"
                          : Axis == chart_->yAxis ? "y-Axis Scale"
                                                  : "Axis Scale");
    dialog.FromAxis(Axis);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Chartkit::SetAxisScale(Axis, dialog.MinValue, dialog.MaxValue, dialog.IncValue,
                           dialog.LogarithmicCheck->isChecked(), dialog.GridCheck->isChecked());
    chart_->replot();
    return true;
}

QMdiSubWindow* TChartForm::ShowInMdiArea(QMdiArea* Area)
{
    // No delete-on-close: the owner frees the window when told of the closing.
    auto* sub = new TChartSubWindow;
    sub->setWidget(this);
    sub->setWindowTitle(windowTitle());
    connect(this, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    Area->addSubWindow(sub);
    subWindow_ = sub;
    LetChartShrink();

    // The chart at its design size, cascaded from the workspace's corner, as
    // far as the workspace holds it (a hidden workspace has no size yet).
    const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int title = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    QSize size(DesignWidth() + 2 * border + 2, DesignHeight() + title + 2 * border + 2);
    if (Area->isVisible()) {
        const QSize room = Area->viewport()->size();
        size = size.boundedTo(room);
        const int step = title + border;
        const int k = int(Area->subWindowList().size()) - 1;
        const int fit =
            std::max(1, std::min((room.width() - size.width()) / step, (room.height() - size.height()) / step) + 1);
        sub->setGeometry(QRect(QPoint(k % fit * step, k % fit * step), size));
    } else {
        sub->resize(size);
    }
    sub->show();
    return sub;
}

void TChartForm::ShowMessage(const QString& Text)
{
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), Text, QMessageBox::Ok, this);
    box.exec();
}

void TChartForm::closeEvent(QCloseEvent* event)
{
    // Not QDialog's: that would only reject and hide the content of the sub-window.
    if (!closed_) {
        closed_ = true;
        if (ParentFormHandle)
            QCoreApplication::postEvent(ParentFormHandle, new TChartClosedEvent(closedType_, Number));
    }
    event->accept();
}

void TChartForm::showEvent(QShowEvent* event)
{
    closed_ = false;
    TPMForm::showEvent(event);
}

void TChartForm::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo)) {
        UndoZoom();
        return;
    }
    // Escape closes dialogs, not chart windows.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    TPMForm::keyPressEvent(event);
}
