// The main window's ways out for spectra and pictures: the chart thumbnail,
// printing, the vector copy of the chart, and resizing the measured spectrum.
#include "desktop/mainwindow/mainform.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/smallforms.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/mainwindow/commandscopes.h"
#include "desktop/mainwindow/forms.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/numerics.h"
#include "foundation/preferences.h"
#include "foundation/safesave.h"
#include "foundation/textio.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QBuffer>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cmath>
#include <limits>
#include <vector>

// --- thumbnail ---

bool TMainForm::SaveThumbnailAs(const std::string& FileName, int W)
{
    if (FileName.empty() || W <= 0)
        return false;
    const int cw = chart_->width(), ch = chart_->height();
    if (cw < 1 || ch < 1)
        return false;
    W = std::min(W, cw);
    const double scale = double(W) / cw;
    const int H = std::max(1, int(scale * ch));
    const QImage picture = chart_->toPixmap(cw, ch, 1.0).toImage();
    const QImage thumb = picture.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!thumb.save(&buffer, "BMP")) {
        SetLastSaveError("The picture could not be made.");
        ReportSaveFailure(FileName);
        return false;
    }
    if (!SaveFileReplacing(FileName, std::string_view(bytes.constData(), size_t(bytes.size())))) {
        ReportSaveFailure(FileName);
        return false;
    }
    return true;
}

// --- detector sensitivity ---

bool TMainForm::ReadSensitivityFile(const std::string& FileName, int Format)
{
    if (!DetectorForm)
        CreateForms(this);
    const bool ok = DetectorForm->ReadSensitivityFile(FileName, Format);
    if (DetectorForm->isVisible())
        DetectorForm->SetValues();
    return ok;
}

// --- resize ---

bool TMainForm::ResizeSpectrum(int NumChannels, bool ResizeCalibration)
{
    // A single channel (the series of a document without a measurement) has
    // no width to re-bin.
    const int n = TRBSChart::PointCount(chart_->ExpSeries);
    if (NumChannels <= 0 || n < 2)
        return false;
    if (RefuseWhileBusy())
        return false;
    if (NumChannels > NumSpectrumChannels) {
        MessageDlgX->ShowInputError("A spectrum holds at most " + std::to_string(NumSpectrumChannels) + " channels");
        return false;
    }
    const double f = double(n) / NumChannels, g = 1 / f;

    // Channel i spans i .. i+1; its whole counts are spread over the new channels.
    std::vector<double> x(size_t(n), 0.0);
    std::vector<int> counts(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = i;
        const double v = std::nearbyint(TRBSChart::PointY(chart_->ExpSeries, i));
        counts[size_t(i)] =
            int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    }
    const int len = Simmath::RedistributeArrayLength(x, f);
    if (len <= 0)
        return false;
    std::vector<int> spread(size_t(len), 0);
    if (!Simmath::RedistributeArray(x, counts, spread, f))
        return false;
    QVector<double> nx(len), ny(len);
    for (int i = 0; i < len; ++i) {
        nx[i] = i;
        ny[i] = spread[size_t(i)];
    }
    chart_->ExpSeries->setData(nx, ny, true);
    DataSaved = false;

    if (ResizeCalibration) {
        TCalibration& cal = Setup->Calibration;
        // The per-ion calibrations in use first: setting the default one also
        // sets every calibration that is not in use.
        for (int z = 0; z <= TCalibration::MaxZ; ++z)
            if (cal.UseElementCalibration[size_t(z)]) {
                TCalibrationData& e = cal.ElementCalibration[size_t(z)];
                e.Set_a(e.a() * f);
                e.Set_c(e.c() * f * f);
            }
        cal.Set_a(cal.a() * f);
        cal.Set_c(cal.c() * f * f);
        Umessages::SendMessageSetupChange(scCalibration);
        if (TRBSChart::PointCount(chart_->SimSeries) > 1) {
            const bool autoScale = AutoScaling();
            SetAutoScaling(false);
            SimulateSpectrum();
            SetAutoScaling(autoScale);
        }
    }

    SmoothExpSeries();
    ScaleSpectrumToolChannels(g);

    const QCPRange xr = chart_->xAxis->range(), yr = chart_->yAxis->range();
    chart_->SetXMinMax(xr.lower * g, xr.upper * g);
    chart_->SetYMinMax(yr.lower * f, yr.upper * f);
    Regions->Scale(g);
    Umessages::SendMessageChi2Change(c2Regions);
    SetSpectraEnabled();
    UpdateSpectrumForms();
    Replot();
    return true;
}

void TMainForm::ToolsResizeSpectrumClick()
{
    if (RefuseWhileBusy())
        return;
    TResizeForm form(this);
    form.NumChannels = form.NumChannelsNew = TRBSChart::PointCount(chart_->ExpSeries);
    if (form.exec() == QDialog::Accepted)
        ResizeSpectrum(form.NumChannelsNew, form.ResizeCalibrationCheck->isChecked());
}

// --- printing and the picture copy ---

namespace {

// The chart and its legend on white while printing or copying, when the
// preference asks for it; their colours come back however the command ends.
class TWhiteBackground {
public:
    explicit TWhiteBackground(TRBSChart& Chart)
        : chart_(Chart), back_(Chart.BackgroundBrush()), legend_(Chart.legend->brush())
    {
        if (PrintPreferences && PrintPreferences->WhiteBackground) {
            chart_.setBackground(QBrush(Qt::white));
            chart_.legend->setBrush(QBrush(Qt::white));
        }
    }
    ~TWhiteBackground()
    {
        chart_.setBackground(back_);
        chart_.legend->setBrush(legend_);
    }
    TWhiteBackground(const TWhiteBackground&) = delete;
    TWhiteBackground& operator=(const TWhiteBackground&) = delete;

private:
    TRBSChart& chart_;
    QBrush back_, legend_;
};

// The model reports write some numbers in the 23-character exponent form of
// the text files ("Particles*sr: 2.03230341086406E+0010"); on paper they read
// as the dialogs show them ("2.032E+10"), with the decimals of the dialog's
// box (three where no dialog shows the number).
QString AsDialogsShow(const QString& Report)
{
    struct TField {
        const char* Label;
        int Decimals;
    };
    static constexpr TField fields[] = {{"Particles*sr", 3}, {"Quadratic term", 5}, {"PUR pair resolution", 3}};
    static const QRegularExpression number(R"([ -]\d\.\d{14}E[+-]\d{4})");
    QStringList lines = Report.split('\n');
    for (QString& line : lines) {
        qsizetype from = 0;
        for (;;) {
            const QRegularExpressionMatch m = number.match(line, from);
            if (!m.hasMatch())
                break;
            int decimals = 3;
            const QString before = line.left(m.capturedStart());
            qsizetype labelAt = -1;
            for (const TField& f : fields) {
                const qsizetype at = before.lastIndexOf(QLatin1String(f.Label));
                if (at > labelAt) {
                    labelAt = at;
                    decimals = f.Decimals;
                }
            }
            const QString text = m.captured();
            const double value = text.trimmed().toDouble();
            const QString shown =
                (text.startsWith('-') ? "" : " ") + QString::fromStdString(Numedit::FloatToStrX(decimals, value));
            line.replace(m.capturedStart(), m.capturedLength(), shown);
            from = m.capturedStart() + shown.size();
        }
    }
    return lines.join('\n');
}

// Prints Text line by line in a fixed-width font, page after page; the font
// is made smaller (down to 6 points) until the widest line fits the page.
// Blank lines at the end of the text start no page of their own.
void PrintText(QPainter& Painter, QPrinter& Printer, const QString& Text)
{
    QStringList lines = Text.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    const QRect page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    int widest = 0;
    for (const QString& l : lines)
        widest = std::max(widest, QFontMetrics(font, &Printer).horizontalAdvance(l));
    if (widest > page.width())
        font.setPointSizeF(std::max(6.0, 9.0 * page.width() / widest));
    Painter.setFont(font);
    Painter.setPen(Qt::black);
    const QFontMetrics metrics(font, &Printer);
    const int line = metrics.lineSpacing();
    int y = metrics.ascent();
    for (const QString& l : lines) {
        if (y + metrics.descent() > page.height()) {
            // Blank lines at the foot of a page are left out.
            if (l.trimmed().isEmpty())
                continue;
            Printer.newPage();
            y = metrics.ascent();
        }
        Painter.drawText(0, y, l);
        y += line;
    }
}

} // namespace

std::string TMainForm::ConditionsReport() const
{
    TTextWriter F(TTextWriter::LineEnd::LF);
    F.Writeln("File: " + TVDFileName);
    F.Writeln("Experimental data: " + chart_->ExpSeries->name().toStdString());
    F.Writeln();
    F.Writeln("Incident ion: " + std::to_string(int(std::nearbyint(Projectile->M))) + Projectile->Name);
    F.Writeln();
    Setup->WriteFile(F, Calc->GeometricalStraggling);
    Calc->WriteFile(F);
    const std::pair<const char*, const TTarget*> parts[] = {{"Target", Target}, {"Foil", Foil}, {"Window", Window}};
    for (const auto& [name, t] : parts) {
        F.Writeln(name);
        t->WriteFile(F);
    }
    if (ListOfCrSecs)
        ListOfCrSecs->WriteFile(F);
    return F.Text();
}

bool TMainForm::PrintDocument(QPrinter& Printer, bool Conditions, bool Graph)
{
    TWaitCursor wait;
    // One PDF file cannot take two jobs: both parts become its pages.
    const bool oneFile = Conditions && Graph && Printer.outputFormat() == QPrinter::PdfFormat;
    bool ok = true;
    QCPPainter painter;
    if (Conditions) {
        Printer.setPageOrientation(QPageLayout::Portrait);
        Printer.setDocName("TARVEX_experimental_conditions");
        if (painter.begin(&Printer)) {
            PrintText(painter, Printer, AsDialogsShow(QString::fromStdString(ConditionsReport())));
            if (!oneFile)
                painter.end();
        } else {
            ok = false;
        }
    }
    if (Graph && ok) {
        TWhiteBackground white(*chart_);
        Printer.setPageOrientation(QPageLayout::Landscape);
        if (oneFile) {
            Printer.newPage();
        } else {
            Printer.setDocName("TARVEX_Graph");
            ok = painter.begin(&Printer);
        }
        if (ok)
            chart_->PrintPage(painter, Printer);
    }
    if (painter.isActive())
        ok = painter.end() && ok;
    return ok;
}

void TMainForm::FilePrintClick()
{
    if (RefuseWhileBusy())
        return;
    TStatusText status("Printing...");
    if (!PrintWhatForm)
        CreateForms(this);
    if (PrintPreferences->PrintWhatVisible) {
        if (PrintWhatForm->exec() != QDialog::Accepted)
            return;
    } else {
        PrintWhatForm->ConditionsCheck->setChecked(true);
        PrintWhatForm->GraphCheck->setChecked(true);
    }
    const bool conditions = PrintWhatForm->ConditionsCheck->isChecked();
    const bool graph = PrintWhatForm->GraphCheck->isChecked();
    if (!conditions && !graph)
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!PrintDocument(printer, conditions, graph))
        MessageDlgX->ShowError("Unable to print", "The printer could not be used.");
}

void TMainForm::EditCopyPageClick()
{
    TWaitCursor wait;
    TStatusText status("Copying page...");
    TWhiteBackground white(*chart_);
    const int w = chart_->width(), h = chart_->height();
    QByteArray svg;
    {
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(QSize(w, h));
        generator.setViewBox(QRect(0, 0, w, h));
        // The picture's printed size is the chart's size on the screen.
        generator.setResolution(chart_->logicalDpiX());
        generator.setTitle(chart_->ExpSeries->name().isEmpty() ? "TARVEX" : chart_->ExpSeries->name());
        QCPPainter painter;
        if (painter.begin(&generator)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            chart_->toPainter(&painter, w, h);
            painter.end();
        }
    }
    auto* data = new QMimeData;
    data->setData("image/svg+xml", svg);
    data->setImageData(chart_->toPixmap(w, h, 1.0).toImage());
    QApplication::clipboard()->setMimeData(data);
}
