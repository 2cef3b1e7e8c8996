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
#include "foundation/units.h"
#include "foundation/windowkit/numedit.h"
#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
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

#include <algorithm>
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
    // A channel left out was spread as 0 counts: each new channel that takes a
    // part of it holds no whole measurement and is left out in its turn
    // (new channel k spans old channels k*f .. (k+1)*f).
    std::vector<int32_t> leftOut;
    for (int32_t ch : chart_->ExpSeries->LeftOut) {
        if (ch < 0 || ch >= n)
            continue;
        const int lo = std::clamp(int(std::floor(ch * g + 1e-9)), 0, len - 1);
        const int hi = std::clamp(int(std::ceil((ch + 1) * g - 1e-9)) - 1, lo, len - 1);
        for (int k = lo; k <= hi; ++k)
            leftOut.push_back(k);
    }
    std::sort(leftOut.begin(), leftOut.end());
    leftOut.erase(std::unique(leftOut.begin(), leftOut.end()), leftOut.end());
    for (int32_t k : leftOut)
        ny[k] = 0;
    chart_->ExpSeries->setData(nx, ny, true);
    chart_->ExpSeries->LeftOut = std::move(leftOut);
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

// A number of the printed report and the value and decimals a dialog shows
// it with: the k-th number written after the k-th occurrence of Label.
struct TShownNumber {
    QString Label;
    std::vector<double> Values;
    int Decimals;
};

// The numbers of the model reports as the dialogs show them: the reports
// write fixed decimals ("Energy per channel (keV/ch): 2.000" for 1.99972,
// "From Emin (keV): 0.00" for 0.001) or the 23-character exponent form of
// the text files ("Particles*sr: 2.03230341086406E+0010"); on paper each
// reads as its dialog box shows it, taken from the model itself ("1.99972",
// "0.001000", "2.032E+10"). Other numbers in the exponent form get three
// decimals.
std::vector<TShownNumber> ShownNumbers()
{
    std::vector<TShownNumber> shown;
    auto add = [&](const char* label, std::vector<double> values, int decimals) {
        shown.push_back({QString::fromUtf8(label), std::move(values), decimals});
    };
    // Setup: Experiment and its calibration dialog.
    add("Energy of incident ion (keV):", {Setup->E0}, 3);
    add("Alpha (deg):", {Setup->Alpha() * Units::RadToDeg}, 2);
    add("Beta (deg):", {Setup->Beta() * Units::RadToDeg}, 2);
    add("Theta (deg):", {Setup->Theta() * Units::RadToDeg}, 2);
    const TCalibration& cal = Setup->Calibration;
    add("Offset (keV):", {cal.b()}, 3);
    add("Energy per channel (keV/ch):", {cal.a()}, 5);
    add("Quadratic term: (keV/ch^2)", {cal.c()}, 5);
    std::vector<double> b, a, c;
    for (int z = 0; z <= TCalibration::MaxZ; ++z)
        if (cal.UseElementCalibration[size_t(z)]) {
            const auto& e = cal.ElementCalibration[size_t(z)];
            b.push_back(e.b());
            a.push_back(e.a());
            c.push_back(e.c());
        }
    add("Offset ", b, 3);
    add("Energy per channel ", a, 4);
    add("Quadratic term ", c, 4);
    add("Particles*sr:", {Setup->NdO}, 3);
    add("PUR pair resolution time (Accurate model) (microseconds):", {Setup->PURTime * 1e6}, 3);
    // Target, foil and window editors and their layer windows, in the
    // report's order.
    std::vector<double> d, fwhm;
    for (const TTarget* t : {Target, Foil, Window})
        for (int lay = 1; t && lay <= t->NumLayers(); ++lay) {
            const TLayer& L = t->Layer(lay);
            d.push_back(L.D);
            if (L.HasDDistribution())
                fwhm.push_back(std::sqrt(L.s2) * Units::SigmaToFWHM);
        }
    std::vector<double> pores, poreSizes;
    for (const TTarget* t : {Target, Foil, Window})
        for (int lay = 1; t && lay <= t->NumLayers(); ++lay) {
            pores.push_back(t->Layer(lay).Porosity.cV() * 100);
            poreSizes.push_back(t->Layer(lay).Porosity.D());
        }
    add("Layer thickness (1E15 at/cm2):", d, 3);
    add("Thickness variation FWHM(1E15 at/cm2):", fwhm, 3);
    add("Porosity volume fraction (%):", pores, 3);
    add("Porosity diameter:", poreSizes, 3);
    // The reaction dialog.
    std::vector<double> emin, emax;
    for (int32_t i = 1; ListOfCrSecs && i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        if (ListOfCrSecs->Choose[size_t(i)]) {
            emin.push_back(ListOfCrSecs->CrSecData[size_t(i)]->EMin);
            emax.push_back(ListOfCrSecs->CrSecData[size_t(i)]->EMax);
        }
    add("From Emin (keV):", emin, 3);
    add("To Emax (keV):", emax, 3);
    return shown;
}

// The element lines of the layers ("Si 0.5000") with the target editor's
// five decimals of a concentration.
QString ElementLinesAsShown(const QString& Report)
{
    std::vector<double> conc;
    for (const TTarget* t : {Target, Foil, Window})
        for (int lay = 1; t && lay <= t->NumLayers(); ++lay)
            for (int el = 1; el <= t->Layer(lay).NumElements(); ++el)
                conc.push_back(t->Layer(lay).Element(el).c);
    static const QRegularExpression element(R"(^(\S+) +(-?\d+\.\d{4})$)");
    QStringList lines = Report.split('\n');
    size_t k = 0;
    bool inLayer = false;
    for (QString& line : lines) {
        if (line.startsWith("Layer thickness"))
            inLayer = true;
        else if (line.startsWith("Layer ") || line.startsWith("Stopping power") || line.startsWith("Porosity") ||
                 line.isEmpty())
            inLayer = false;
        if (!inLayer || k >= conc.size())
            continue;
        const QRegularExpressionMatch m = element.match(line);
        if (m.hasMatch())
            line = m.captured(1) + " " + QString::fromStdString(Numedit::FloatToStrX(5, conc[k++]));
    }
    return lines.join('\n');
}

QString AsDialogsShow(const QString& Report)
{
    static const QRegularExpression number(R"( *(-?\d+\.\d+(E[+-]\d+)?))");
    static const QRegularExpression exponent(R"([ -]\d\.\d{14}E[+-]\d{4})");
    QString text = ElementLinesAsShown(Report);
    for (const TShownNumber& n : ShownNumbers()) {
        size_t k = 0;
        for (qsizetype at = text.indexOf(n.Label); at >= 0 && k < n.Values.size(); at = text.indexOf(n.Label, at + 1)) {
            const qsizetype from = at + n.Label.size();
            const QRegularExpressionMatch m = number.match(text, from, QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
            // A longer label with this one at its start ("Offset (keV):" for "Offset "): no number here.
            if (!m.hasMatch())
                continue;
            const QString shown = QString::fromStdString(Numedit::FloatToStrX(n.Decimals, n.Values[k++]));
            text.replace(m.capturedStart(1), m.capturedLength(1), shown);
        }
    }
    // What is still in the exponent form of the text files.
    QStringList lines = text.split('\n');
    for (QString& line : lines) {
        for (QRegularExpressionMatch m = exponent.match(line); m.hasMatch(); m = exponent.match(line)) {
            const QString found = m.captured();
            const QString shown = (found.startsWith('-') ? "" : " ") +
                                  QString::fromStdString(Numedit::FloatToStrX(3, found.trimmed().toDouble()));
            line.replace(m.capturedStart(), m.capturedLength(), shown);
        }
    }
    return lines.join('\n');
}

// Prints Text line by line in a fixed-width font, page after page; the font
// is made smaller (down to 6 points) until the widest line fits the page.
// Blank lines at the end of the text start no page of their own, and no
// page holds only a few lines that ran over the page before: such a text is
// set a little smaller (down to 7 points) to fit one page fewer, or else
// shared evenly among its pages.
void PrintText(QPainter& Painter, QPrinter& Printer, const QString& Text)
{
    QStringList lines = Text.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    const QRect page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    double size = 9;
    font.setPointSizeF(size);
    int widest = 0;
    for (const QString& l : lines)
        widest = std::max(widest, QFontMetrics(font, &Printer).horizontalAdvance(l));
    if (widest > page.width())
        size = std::max(6.0, 9.0 * page.width() / widest);
    const qsizetype n = lines.size();
    auto perPage = [&](double points) {
        QFont f = font;
        f.setPointSizeF(points);
        const QFontMetrics m(f, &Printer);
        return std::max<qsizetype>(1, (page.height() - m.ascent() - m.descent()) / m.lineSpacing() + 1);
    };
    auto pages = [&](double points) { return (n + perPage(points) - 1) / perPage(points); };
    qsizetype onPage = perPage(size);
    if (const qsizetype count = pages(size); count > 1 && n - (count - 1) * onPage < onPage / 4) {
        // A short last page: a smaller font that needs one page fewer ...
        double smaller = size;
        while (smaller - 0.25 >= 7 && pages(smaller) == count)
            smaller -= 0.25;
        if (pages(smaller) < count) {
            size = smaller;
            onPage = perPage(size);
        } else {
            // ... or the lines shared evenly among the pages.
            onPage = (n + count - 1) / count;
        }
    }
    font.setPointSizeF(size);
    Painter.setFont(font);
    Painter.setPen(Qt::black);
    const QFontMetrics metrics(font, &Printer);
    const int line = metrics.lineSpacing();
    int y = metrics.ascent();
    qsizetype onThisPage = 0;
    for (const QString& l : lines) {
        if (onThisPage >= onPage || y + metrics.descent() > page.height()) {
            // Blank lines at the foot of a page are left out.
            if (l.trimmed().isEmpty())
                continue;
            Printer.newPage();
            y = metrics.ascent();
            onThisPage = 0;
        }
        Painter.drawText(0, y, l);
        y += line;
        ++onThisPage;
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
