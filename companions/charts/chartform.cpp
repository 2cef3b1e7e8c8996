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

namespace {

// A legend entry that shows a text of its own: the curve's title without
// the part all entries share, shortened in the middle to the room it has.
// The curve keeps its full title (data text, files, matching columns).
class TLegendEntry final : public QCPPlottableLegendItem {
public:
    TLegendEntry(QCPLegend* parent, QCPAbstractPlottable* plottable) : QCPPlottableLegendItem(parent, plottable) {}
    QString Text;
    QString Shown() const { return Text.isNull() && mPlottable ? mPlottable->name() : Text; }

protected:
    void draw(QCPPainter* painter) override
    {
        if (!mPlottable)
            return;
        painter->setFont(getFont());
        painter->setPen(QPen(getTextColor()));
        const QSize icon = mParentLegend->iconSize();
        const QRect text = painter->fontMetrics().boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, Shown());
        const QRect iconRect(mRect.topLeft(), icon);
        painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(), text.width(),
                          std::max(text.height(), icon.height()), Qt::TextDontClip, Shown());
        // The icon as the library draws it: its drawing with only the icon's
        // square let through.
        painter->save();
        painter->setClipRect(iconRect, Qt::IntersectClip);
        QCPPlottableLegendItem::draw(painter);
        painter->restore();
    }
    QSize minimumOuterSizeHint() const override
    {
        if (!mPlottable)
            return {};
        const QSize icon = mParentLegend->iconSize();
        const QRect text = QFontMetrics(getFont()).boundingRect(0, 0, 0, icon.height(), Qt::TextDontClip, Shown());
        return {icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() + mMargins.right(),
                std::max(text.height(), icon.height()) + mMargins.top() + mMargins.bottom()};
    }
};

// The legend's first line when every entry names the same reaction: that
// reaction, once, in bold.
class TLegendHeading final : public QCPAbstractLegendItem {
public:
    TLegendHeading(QCPLegend* parent, const QString& text) : QCPAbstractLegendItem(parent), Text(text) {}
    QString Text;

protected:
    QFont Bold() const
    {
        QFont f = mParentLegend->font();
        f.setBold(true);
        return f;
    }
    void draw(QCPPainter* painter) override
    {
        painter->setFont(Bold());
        painter->setPen(QPen(mParentLegend->textColor()));
        painter->drawText(mRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, Text);
    }
    QSize minimumOuterSizeHint() const override
    {
        const QFontMetrics m(Bold());
        return {m.horizontalAdvance(Text) + mMargins.left() + mMargins.right(),
                std::max(m.height(), mParentLegend->iconSize().height()) + mMargins.top() + mMargins.bottom()};
    }
};

// The reaction all titles begin with ("RBS 197Au(4He,4He)197Au" of
// "RBS 197Au(4He,4He)197Au : Detected energy [keV]"), else nothing.
QString SharedReaction(const QStringList& titles)
{
    static const QString separator = QStringLiteral(" : ");
    if (titles.size() < 2)
        return {};
    const qsizetype end = titles.first().indexOf(separator);
    if (end <= 0)
        return {};
    const QString reaction = titles.first().left(end + separator.size());
    for (const QString& t : titles)
        if (!t.startsWith(reaction) || t.size() == reaction.size())
            return {};
    return reaction.left(end);
}

} // namespace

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
    QCPLegend* legend = chart_->legend;
    // The curves in the legend's order, each with an entry of ours.
    std::vector<QCPAbstractPlottable*> curves;
    bool ours = true;
    for (int k = 0; k < legend->itemCount(); ++k) {
        QCPAbstractLegendItem* item = legend->item(k);
        if (!item) // cells of a wrapped grid may be empty
            continue;
        if (auto* p = qobject_cast<QCPPlottableLegendItem*>(item)) {
            curves.push_back(p->plottable());
            ours = ours && dynamic_cast<TLegendEntry*>(item);
        }
    }
    QStringList titles;
    for (const QCPAbstractPlottable* c : curves)
        titles << c->name();
    const QString reaction = SharedReaction(titles);
    const bool headed = legend->itemCount() > 0 && dynamic_cast<TLegendHeading*>(legend->item(0));
    if (!ours || headed != !reaction.isEmpty() ||
        (headed && static_cast<TLegendHeading*>(legend->item(0))->Text != reaction)) {
        legend->clearItems();
        if (!reaction.isEmpty())
            legend->addItem(new TLegendHeading(legend, reaction));
        for (QCPAbstractPlottable* c : curves)
            legend->addItem(new TLegendEntry(legend, c));
    }
    std::vector<TLegendEntry*> entries;
    for (int k = 0; k < legend->itemCount(); ++k)
        if (auto* e = dynamic_cast<TLegendEntry*>(legend->item(k)))
            entries.push_back(e);
    for (TLegendEntry* e : entries)
        e->Text = reaction.isEmpty() ? QString() : e->plottable()->name().mid(reaction.size() + 3);

    // As many entries in a row as fit beside each other; when the rows would
    // take more than a third of the chart, more columns of shortened texts
    // (down to about 180 pixels each).
    const QMargins m = chart_->plotLayout()->margins();
    const int spacing = legend->columnSpacing();
    const int room =
        std::max(1, chart_->width() - m.left() - m.right() - legend->margins().left() - legend->margins().right());
    const int count = legend->itemCount();
    int widest = 1, rowHeight = 1;
    for (int k = 0; k < count; ++k)
        if (QCPAbstractLegendItem* item = legend->item(k)) {
            widest = std::max(widest, item->minimumOuterSizeHint().width());
            rowHeight = std::max(rowHeight, item->minimumOuterSizeHint().height() + legend->rowSpacing());
        }
    int columns = std::clamp((room + spacing) / (widest + spacing), 1, std::max(1, count));
    const int maxRows = std::max(1, chart_->height() / 3 / rowHeight);
    if ((count + columns - 1) / columns > maxRows)
        columns = std::max(columns, std::min((count + maxRows - 1) / maxRows, std::max(1, (room + spacing) / 180)));
    // What an entry's text may take in its column.
    const int cell = (room + spacing) / columns - spacing;
    const int textRoom = cell - legend->iconSize().width() - legend->iconTextPadding() - 8;
    const QFontMetrics metrics(legend->font());
    for (TLegendEntry* e : entries) {
        const QString full = e->Shown();
        if (metrics.horizontalAdvance(full) > textRoom)
            e->Text = metrics.elidedText(full, Qt::ElideMiddle, std::max(textRoom, 20));
    }
    if (columns != legend->wrap() || !ours) {
        legend->setWrap(columns);
        legend->setFillOrder(legend->fillOrder(), true); // lays the entries out again
    }
}

QStringList TChartForm::LegendTexts() const
{
    QStringList texts;
    for (int k = 0; k < chart_->legend->itemCount(); ++k) {
        QCPAbstractLegendItem* item = chart_->legend->item(k);
        if (auto* h = dynamic_cast<TLegendHeading*>(item))
            texts << h->Text;
        else if (auto* e = dynamic_cast<TLegendEntry*>(item))
            texts << e->Shown();
    }
    return texts;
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
