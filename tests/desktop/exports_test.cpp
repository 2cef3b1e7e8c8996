// The main window's exports and imports: the spectrum-data file, the chart
// thumbnail, printing, the picture copy, import failures, the resize of the
// measured spectrum, the detector sensitivity read for automation.
#include "desktopfixture.h"

#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/dialogs/smallforms.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "physics/element.h"
#include "foundation/globals.h"
#include "foundation/preferences.h"
#include "foundation/textio.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "platform/presenters.h"
#include "engine/simulate.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Puts one point per value at x = 0, 1, 2, ..., so {0, 10, 40} gives (0, 0), (1, 10), (2, 40). The
// keys rise by construction, which is why the data is passed as already sorted.
void Fill(QCPGraph* g, const std::vector<double>& ys)
{
    QVector<double> x, y;
    for (double v : ys) {
        // The size before the push is the index of the new point.
        x.push_back(x.size());
        y.push_back(v);
    }
    g->setData(x, y, true);
}

} // namespace

class ExportsTest : public DesktopTest {
protected:
    TRBSChart& Chart() { return *form->RBSChart(); }
};

TEST_F(ExportsTest, ThumbnailIsTheChartScaledDownAsABitmap)
{
    Fill(Chart().ExpSeries, {0, 10, 40, 30, 20});
    Chart().resize(800, 600);
    // W is the asked width, and w by h the expected bitmap size. From an 800 by 600 chart, 400
    // gives 400 by 300 because the aspect ratio is kept, and 2000 is capped at the chart's 800.
    struct Case {
        std::string name;
        int W;
        bool written;
        int w, h;
    } cases[] = {
        {"big.bmp", 2000, true, 800, 600}, // never wider than the chart
        {"small.bmp", 400, true, 400, 300},
        {"zero.bmp", 0, false, 0, 0},
        {"", 400, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        // An empty name is passed as an empty path and only the return value is checked.
        const std::string file = c.name.empty() ? "" : path(c.name);
        EXPECT_EQ(form->SaveThumbnailAs(file, c.W), c.written);
        if (c.name.empty())
            continue;
        ASSERT_EQ(QFileInfo::exists(QString::fromStdString(file)), c.written);
        if (!c.written)
            continue;
        // "BM" is the signature a BMP file starts with.
        EXPECT_EQ(testsupport::readFile(file).substr(0, 2), "BM");
        const QImage image(QString::fromStdString(file), "BMP");
        EXPECT_EQ(image.size(), QSize(c.w, c.h));
    }
    // A folder that does not exist: one box, no file.
    TakeMessages();
    const std::string missing = path("no/such/dir/t.bmp");
    EXPECT_FALSE(form->SaveThumbnailAs(missing, 100));
    // Exactly one box is expected, and its text ends with the system's reason after a CRLF.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Unable to write to file Unable to write to file " + missing +
                                                       ".\r\nNo such file or directory."});
}

TEST_F(ExportsTest, ResizeRebinsTheSpectrumAndEverythingThatCountsChannels)
{
    // points is the length of the measured spectrum before the resize, and changes is what
    // ResizeSpectrum must return.
    struct Case {
        const char* what;
        int channels;
        bool calibration;
        int points;
        bool changes;
    } cases[] = {
        {"1024 -> 512 with calibration", 512, true, 1024, true},
        {"1024 -> 512 without calibration", 512, false, 1024, true},
        {"0 channels", 0, true, 1024, false},
        {"empty spectrum", 512, true, 0, false},
        // The one point of a document without a measurement.
        {"one channel", 512, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> counts;
        // (i * 37) % 101 gives varied values from 0 to 100, so a channel summed from the wrong
        // pair would show.
        for (int i = 0; i < c.points; ++i)
            counts.push_back(double((i * 37) % 101));
        Fill(Chart().ExpSeries, counts);
        Chart().SimSeries->data()->clear();
        // Calibration, ranges, regions and the tools' channels are set again in every case because
        // a successful resize in the case before halved them.
        TCalibration& cal = ::Setup->Calibration;
        cal.Reset();
        cal.Set_a(2);
        cal.Set_b(50);
        cal.Set_c(0.001);
        cal.UseElementCalibration[1] = true;
        cal.ElementCalibration[1].Set_a(3);
        cal.ElementCalibration[1].Set_b(7);
        cal.ElementCalibration[1].Set_c(0.002);
        Chart().SetXMinMax(100, 900);
        Chart().SetYMinMax(10, 500);
        Regions->SetNumRegions(2);
        Regions->Region(1).SetMinChannel(200);
        Regions->Region(1).SetMaxChannel(601);
        Regions->Region(2).SetMinChannel(0);
        Regions->Region(2).SetMaxChannel(1023);
        DataReaderForm->Channel = 301;
        NearestElementForm->Channel = 403;
        IntegrateForm->Min = 101;
        IntegrateForm->Max = 801;
        DataSaved = true;

        EXPECT_EQ(form->ResizeSpectrum(c.channels, c.calibration), c.changes);
        // f is how much the channel count shrinks (1024 to 512 gives 2), and af the factor applied
        // to the calibration, used only when calibration is asked. In E = b + a i + c i^2 with i =
        // 2 i', a grows by af and c by af squared: a = 2, c = 0.001 become 4 and 0.004.
        const double f = c.changes ? 2 : 1, af = c.changes && c.calibration ? 2 : 1;
        EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSeries), int(counts.size() / f));
        // The total of the counts is kept, whether or not the spectrum changed.
        EXPECT_EQ(desktoptest::SumOf(Chart().ExpSeries), std::accumulate(counts.begin(), counts.end(), 0.0));
        if (c.changes) {
            // Channel k of the half-as-wide spectrum holds old channels 2k and 2k+1.
            for (int k : {0, 1, 100, 511})
                EXPECT_EQ(TRBSChart::PointY(Chart().ExpSeries, k), counts[size_t(2 * k)] + counts[size_t(2 * k + 1)]);
            EXPECT_EQ(TRBSChart::PointCount(Chart().ExpSmoothSeries), 512);
        }
        EXPECT_DOUBLE_EQ(cal.a(), 2 * af);
        EXPECT_DOUBLE_EQ(cal.b(), 50);
        EXPECT_DOUBLE_EQ(cal.c(), 0.001 * af * af);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].a(), 3 * af);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].b(), 7);
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[1].c(), 0.002 * af * af);
        // Ions without a calibration of their own follow the default one.
        EXPECT_DOUBLE_EQ(cal.ElementCalibration[2].a(), 2 * af);
        // The x range is in channels and halves, from 100..900 to 50..450. The y range doubles
        // because each new channel holds two old ones.
        EXPECT_DOUBLE_EQ(Chart().xAxis->range().lower, 100 / f);
        EXPECT_DOUBLE_EQ(Chart().xAxis->range().upper, 900 / f);
        EXPECT_DOUBLE_EQ(Chart().yAxis->range().lower, 10 * f);
        EXPECT_DOUBLE_EQ(Chart().yAxis->range().upper, 500 * f);
        // Halves round to even: 601 / 2 = 300.5 -> 300, 1023 / 2 = 511.5 -> 512.
        EXPECT_EQ(Regions->Region(1).MinChannel(), c.changes ? 100 : 200);
        EXPECT_EQ(Regions->Region(1).MaxChannel(), c.changes ? 300 : 601);
        EXPECT_EQ(Regions->Region(2).MaxChannel(), c.changes ? 512 : 1023);
        // The tools' channels likewise.
        EXPECT_EQ(DataReaderForm->Channel, c.changes ? 150 : 301);
        EXPECT_EQ(NearestElementForm->Channel, c.changes ? 202 : 403);
        EXPECT_EQ(IntegrateForm->Min, c.changes ? 50 : 101);
        EXPECT_EQ(IntegrateForm->Max, c.changes ? 400 : 801);
        // The document is marked as changed only when the resize did something.
        EXPECT_EQ(bool(DataSaved), !c.changes);
    }
}

TEST_F(ExportsTest, ResizeWithCalibrationCalculatesTheSimulationAgainWithoutAutoScaling)
{
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    std::vector<double> counts(1024, 5.0);
    Fill(Chart().ExpSeries, counts);
    Fill(Chart().SimSeries, std::vector<double>(1024, 1.0));
    Chart().SetXMinMax(0, 1000);
    Chart().SetYMinMax(0, 100);
    // Auto scaling is on before the resize. The checks below show it stays on while the ranges are
    // only halved and doubled.
    ASSERT_TRUE(form->AutoScaling());
    const double a = ::Setup->Calibration.a();

    ASSERT_TRUE(form->ResizeSpectrum(512, true));
    EXPECT_DOUBLE_EQ(::Setup->Calibration.a(), 2 * a);
    // The calculated spectrum replaced the flat one: the silicon edge
    // sits at K * E0 / (2 a) channels with the doubled channel width.
    const double MSi = ListOfElements->ElementM(14), t = ::Setup->Theta(), M1 = Projectile->M;
    // K is the elastic kinematic factor from the projectile and silicon masses at the scattering
    // angle. The surface silicon edge is at channel (K E0 - b) / (2 a) once the channel width has
    // doubled.
    const double K =
        std::pow((M1 * std::cos(t) + std::sqrt(MSi * MSi - M1 * M1 * std::sin(t) * std::sin(t))) / (M1 + MSi), 2);
    const int edge = int((K * ::Setup->E0 - ::Setup->Calibration.b()) / (2 * a));
    const QCPGraph* sim = Chart().SimSeries;
    const double top = TRBSChart::SeriesMaxY(sim);
    ASSERT_GT(top, 1.0);
    // Eight channels on either side of the edge, the spectrum is above and below half its maximum.
    EXPECT_GT(TRBSChart::PointY(sim, edge - 8), 0.5 * top);
    EXPECT_LT(TRBSChart::PointY(sim, edge + 8), 0.5 * top);
    EXPECT_EQ(TRBSChart::PointY(sim, edge + 60), 0.0); // above the heaviest isotope's edge
    // The ranges were not scaled to the new spectrum, only halved / doubled.
    EXPECT_DOUBLE_EQ(Chart().xAxis->range().upper, 500);
    EXPECT_DOUBLE_EQ(Chart().yAxis->range().upper, 200);
    EXPECT_TRUE(form->AutoScaling());
    EXPECT_FALSE(DataSaved);
}

TEST_F(ExportsTest, SensitivityIsReadThroughTheDetectorDialog)
{
    testsupport::writeFile(path("sens.dat"), "0 0.5\n10000 0.9\n");
    // The file holds two pairs, so the setup's sensitivity reads two points and keeps the file's
    // name.
    EXPECT_TRUE(form->ReadSensitivityFile(path("sens.dat"), 3));
    EXPECT_EQ(::Setup->DetectorSensitivity.FileName, path("sens.dat"));
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 2);
    // The read goes through the detector dialog, which exists once the read is done.
    ASSERT_NE(DetectorForm, nullptr);
    // A missing file makes the read return false.
    EXPECT_FALSE(form->ReadSensitivityFile(path("missing.dat"), 3));
}

TEST_F(ExportsTest, ConditionsReportListsTheDocumentAndTheModelReports)
{
    form->SetTVDFileName(path("doc.xtvd"));
    Chart().ExpSeries->setName("run.dat");
    // The expected report is built in the same order and with LF line ends, and is compared with
    // the window's report as exact text.
    TTextWriter expected(TTextWriter::LineEnd::LF);
    expected.Writeln("File: " + path("doc.xtvd"));
    expected.Writeln("Experimental data: run.dat");
    expected.Writeln();
    expected.Writeln("Incident ion: 4He");
    expected.Writeln();
    ::Setup->WriteFile(expected, Calc->GeometricalStraggling);
    Calc->WriteFile(expected);
    expected.Writeln("Target");
    Target->WriteFile(expected);
    expected.Writeln("Foil");
    Foil->WriteFile(expected);
    expected.Writeln("Window");
    Window->WriteFile(expected);
    ListOfCrSecs->WriteFile(expected);
    EXPECT_EQ(form->ConditionsReport(), expected.Text());
}

namespace {

// The page sizes of a PDF file in points, in page order.
std::vector<QSizeF> PdfPages(const std::string& Text)
{
    // Each MediaBox whose origin is 0 0 gives one size, width then height in points, in the order
    // the boxes appear in the file.
    std::vector<QSizeF> pages;
    const QRegularExpression box(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])");
    auto it = box.globalMatch(QString::fromLatin1(Text.data(), qsizetype(Text.size())));
    while (it.hasNext()) {
        const auto m = it.next();
        pages.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return pages;
}

} // namespace

// Landscape is judged per page as width greater than height. The "both" case expects a portrait
// page of conditions followed by a landscape graph in one file.
TEST_F(ExportsTest, ConditionsPrintInPortraitAndTheGraphInLandscape)
{
    Fill(Chart().ExpSeries, {0, 10, 40, 30, 20});
    Chart().resize(800, 600);
    struct Case {
        const char* file;
        bool conditions, graph;
        std::vector<bool> landscape; // per page
    } cases[] = {
        {"conditions.pdf", true, false, {false}},
        {"graph.pdf", false, true, {true}},
        {"both.pdf", true, true, {false, true}}, // one file: both parts as its pages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path(c.file)));
        ASSERT_TRUE(form->PrintDocument(printer, c.conditions, c.graph));
        const std::vector<QSizeF> pages = PdfPages(testsupport::readFile(path(c.file)));
        ASSERT_EQ(pages.size(), c.landscape.size());
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i].width() > pages[i].height(), c.landscape[i]) << "page " << i;
    }
    // One default-resolution printer is used twice; its document name reflects whichever part was
    // printed last.
    QPrinter conditions;
    conditions.setOutputFormat(QPrinter::PdfFormat);
    conditions.setOutputFileName(QString::fromStdString(path("c.pdf")));
    ASSERT_TRUE(form->PrintDocument(conditions, true, false));
    EXPECT_EQ(conditions.docName(), "TARVEX_experimental_conditions");
    ASSERT_TRUE(form->PrintDocument(conditions, false, true));
    EXPECT_EQ(conditions.docName(), "TARVEX_Graph");

    // A printer that cannot be written to: false.
    QPrinter broken;
    // Output into a folder that does not exist makes PrintDocument return false.
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(QString::fromStdString(path("no/such/dir/x.pdf")));
    EXPECT_FALSE(form->PrintDocument(broken, true, true));
}

TEST_F(ExportsTest, PrintWhatCancelledPrintsNothing)
{
    // With the print-what question on, the command first asks what to print.
    PrintPreferences->PrintWhatVisible = true;
    // Every window that asks is cancelled: the print dialog must not be one.
    std::vector<std::string> shown;
    QTimer watcher;
    watcher.setInterval(5);
    // Every visible modal dialog is named and rejected, so exactly one name in shown means that
    // cancelling the first question ends the command before any print dialog.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal && modal->isVisible()) {
            shown.push_back(modal->objectName().toStdString());
            modal->reject();
        }
    });
    watcher.start();
    form->Action("&File/&Print...")->trigger();
    watcher.stop();
    ASSERT_EQ(shown, std::vector<std::string>{"PrintWhatForm"});
    // The status panel is back to "Ready" after the cancelled command.
    EXPECT_EQ(form->StatusPanel(0)->text(), "Ready");
}

TEST_F(ExportsTest, CopyPageGivesAVectorPictureAndAnImage)
{
    Fill(Chart().ExpSeries, {0, 10, 40, 30, 20, 15, 12});
    Fill(Chart().SimSeries, {0, 12, 35, 33, 18, 16, 11});
    Chart().RefreshLegend();
    Chart().resize(640, 480);
    const QColor grey(200, 210, 220);
    struct Case {
        bool white;
        QColor corner;
    } cases[] = {{true, Qt::white}, {false, grey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.white);
        PrintPreferences->WhiteBackground = c.white;
        // The chart is set grey each time; the white-background preference changes only the copy.
        Chart().setBackground(QBrush(grey));
        form->EditCopyPageClick();
        // The chart keeps its own colour.
        EXPECT_EQ(Chart().BackgroundBrush().color(), grey);
        EXPECT_EQ(form->StatusPanel(0)->text(), "Ready");

        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasFormat("image/svg+xml"));
        const QByteArray svg = data->data("image/svg+xml");
        QSvgRenderer renderer(svg);
        ASSERT_TRUE(renderer.isValid());
        // The picture's view box matches the chart's 640 by 480 size.
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 640, 480));
        // The series are drawn in their colours.
        for (const QCPGraph* g : {static_cast<QCPGraph*>(Chart().ExpSeries), static_cast<QCPGraph*>(Chart().SimSeries)})
            EXPECT_TRUE(svg.contains(g->pen().color().name().toLatin1())) << g->pen().color().name().toStdString();
        // The SVG is drawn into a transparent image so its corner pixel can be read: white with
        // the preference on, the chart's grey with it off.
        QImage drawn(640, 480, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            renderer.render(&p);
        }
        EXPECT_EQ(drawn.pixelColor(2, 2), c.corner);

        ASSERT_TRUE(data->hasImage());
        const QImage image = qvariant_cast<QImage>(data->imageData());
        EXPECT_EQ(image.size(), QSize(640, 480));
        // Only RGB is compared, so the alpha of the clipboard image does not matter.
        EXPECT_EQ(image.pixelColor(2, 2).rgb(), c.corner.rgb());
    }
}

// A failed import: the reader's own reason and the failure line, each once.
TEST_F(ExportsTest, AFailedImportIsReportedOnce)
{
    // format is the code passed to ReadDataFile, paired with the reader named in each case's text.
    // A missing file and a broken one must each give a single failure box.
    struct Case {
        const char* what;
        int format;
        const char* file;
        const char* content; // nullptr: the file is missing
    } cases[] = {
        {"ASCII missing", 1, "a.dat", nullptr},
        {"IAEA missing", 13, "a.spe", nullptr},
        {"IAEA broken", 13, "b.spe", "$DATA:\nnot numbers\n"},
        {"IDF missing", 9, "a.xml", nullptr},
        {"IDF broken", 9, "b.xml", "<idf><unclosed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path(c.file);
        if (c.content)
            testsupport::writeFile(file, c.content);
        TakeMessages();
        EXPECT_FALSE(form->ReadDataFile(file, c.format));
        const std::vector<std::string> boxes = TakeMessages();
        // One box, naming the file and the reason.
        EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                                [&](const std::string& b) {
                                    return b.rfind("Unable to read file ", 0) == 0 && b.find(file) != std::string::npos;
                                }),
                  1);
        std::vector<std::string> sorted = boxes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a box repeats";
    }
}

TEST_F(ExportsTest, WriteCommandWritesTheChosenColumns)
{
    // Smoothed data is left out by the dialog's answer, so the values 100 and 4 must not appear in
    // the file.
    Fill(Chart().ExpSeries, {0, 125, 3});
    Fill(Chart().ExpSmoothSeries, {0, 100, 4});
    Fill(Chart().SimSeries, {0, 7, 8});
    Filedialogs::TFakeFileDialogs dialogs;
    // Answers the column dialog: experimental and simulated, or Cancel.
    auto choose = [](bool ok) {
        desktoptest::WhenModal([ok](QWidget* w) {
            ASSERT_EQ(w, WriteDataForm);
            WriteDataForm->SetWriteChannelNumbers(true);
            WriteDataForm->SetWriteExpData(true);
            WriteDataForm->SetWriteSmoothData(false);
            WriteDataForm->SetWriteSimData(true);
            WriteDataForm->SetWriteElementData(false);
            (ok ? WriteDataForm->OKButton : WriteDataForm->CancelButton)->click();
        });
    };
    // Runs the menu command and returns the boxes it showed. The status panel returns to "Ready"
    // on every path.
    auto run = [&] {
        TakeMessages();
        form->Action("&File/&Write spectrum data...")->trigger();
        EXPECT_EQ(form->StatusPanel(0)->text(), "Ready");
        return TakeMessages();
    };

    const std::string out = path("out.dat");
    choose(true);
    dialogs.Answer(QString::fromStdString(out));
    EXPECT_EQ(run(), std::vector<std::string>{});
    // Tab-separated with CRLF line ends, numbers in exponent form with a four-digit exponent. Only
    // the points at channels 1 and 2 appear, so the point at channel 0 is not written.
    EXPECT_EQ(testsupport::readFile(out), "channel\texperimental\tsimulated\r\n"
                                          "     1\t 1.25000000000000E+0002\t 7.00000000000000E+0000\r\n"
                                          "     2\t 3.00000000000000E+0000\t 8.00000000000000E+0000\r\n");

    // Cancel in the column dialog: no file dialog, nothing written.
    dialogs.Asked.clear();
    choose(false);
    EXPECT_EQ(run(), std::vector<std::string>{});
    EXPECT_TRUE(dialogs.Asked.empty());

    // An existing file answered No stays as it was.
    const std::string existing = path("existing.dat");
    testsupport::writeFile(existing, "keep me");
    choose(true);
    dialogs.Answer(QString::fromStdString(existing));
    // No is the answer to the overwrite question.
    HeadlessMessagePresenter().Answers = {mrNo};
    EXPECT_EQ(run(), std::vector<std::string>{" File " + existing + " already exists. Overwrite?"});
    EXPECT_EQ(testsupport::readFile(existing), "keep me");

    // A folder that does not exist: one error box with the reason, no file.
    const std::string missing = path("no/such/dir/out.dat");
    choose(true);
    dialogs.Answer(QString::fromStdString(missing));
    // One box, and the file in the missing folder is not created.
    EXPECT_EQ(run(), std::vector<std::string>{"Unable to write to file Unable to write to file " + missing +
                                              ".\r\nNo such file or directory."});
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
}

namespace {

// Output of a poppler tool (pdfinfo, pdftotext); `found` false when missing.
QString Poppler(const QString& tool, const QStringList& args, bool& found)
{
    // The tool is looked up on the PATH. If it is absent, found is false and nothing runs;
    // otherwise the call waits up to 60 seconds and returns standard output only.
    const QString exe = QStandardPaths::findExecutable(tool);
    found = !exe.isEmpty();
    if (!found)
        return {};
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The example printed to PDF with "both": the conditions in portrait on as
// many pages as they take, then the graph in landscape, no page blank; the
// numbers as the dialogs show them, none in the exponent form of the files.
TEST_F(ExportsTest, BothPartsOfTheExamplePrintWithoutABlankPageAndWithDialogNumbers)
{
    const std::string example = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";
    ASSERT_TRUE(form->OpenTVDFile(example, -1));
    ASSERT_TRUE(form->SimulateSpectrum());
    TakeMessages();
    Chart().resize(900, 600);
    bool found = false;
    // -v serves only to find out whether pdfinfo is present; without it the test is skipped.
    Poppler("pdfinfo", {"-v"}, found);
    if (!found)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";

    // Pages of a PDF: their count, whether each is landscape, each one's text.
    auto pagesOf = [&](const std::string& pdf, std::vector<bool>& landscape, std::vector<QString>& texts) {
        const QString info = Poppler("pdfinfo", {"-f", "1", "-l", "999", QString::fromStdString(pdf)}, found);
        landscape.clear();
        texts.clear();
        static const QRegularExpression size(R"(Page\s+\d+\s+size:\s+([\d.]+) x ([\d.]+))");
        for (auto it = size.globalMatch(info); it.hasNext();) {
            const auto m = it.next();
            landscape.push_back(m.captured(1).toDouble() > m.captured(2).toDouble());
            const QString n = QString::number(landscape.size());
            texts.push_back(Poppler("pdftotext", {"-f", n, "-l", n, "-layout", QString::fromStdString(pdf), "-"}, found)
                                .replace(QRegularExpression("[ \\t]+"), " "));
        }
    };

    const std::string pdf = path("both.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        ASSERT_TRUE(form->PrintDocument(printer, true, true));
    }
    std::vector<bool> landscape;
    std::vector<QString> texts;
    pagesOf(pdf, landscape, texts);
    ASSERT_GE(landscape.size(), 2u);
    for (size_t i = 0; i < landscape.size(); ++i) {
        // Only the last page is landscape, and no page is without text.
        EXPECT_EQ(landscape[i], i + 1 == landscape.size()) << "page " << i + 1;
        EXPECT_FALSE(texts[i].trimmed().isEmpty()) << "page " << i + 1 << " is blank";
    }
    EXPECT_TRUE(texts.back().contains("Counts")) << "the graph comes last";
    QString conditions;
    // The conditions are the text of every page but the last.
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        conditions += texts[i];
    // The example's 2e10 particles*sr, no quadratic term and an accuracy of
    // 2e-3 keV, as FloatToStrX shows them with the boxes' decimals.
    for (const char* shown : {"Particles*sr: 2.000E+10", "Quadratic term: (keV/ch^2) 0.00000",
                              "Accuracy of energy loss calculation: 0.002000 keV", "Reactions in the spectrum"})
        EXPECT_TRUE(conditions.contains(shown)) << shown << "\n" << conditions.toStdString();
    // Each number as its dialog's box shows it: the experiment dialog, the
    // target editor's first layer and the reaction dialog's energy range.
    SetupExperimentForm->ShowForm();
    TargetForm->SetTarget(Target);
    TargetForm->show();
    std::vector<QString> boxes = {
        "Energy of incident ion (keV): " + SetupExperimentForm->EnergyEdit->text(),
        "Theta (deg): " + SetupExperimentForm->ThetaEdit->text(),
        "Offset (keV): " + SetupExperimentForm->OffsetEdit->text(),
        "Energy per channel (keV/ch): " + SetupExperimentForm->EpChEdit->text(),
        "Layer thickness (1E15 at/cm2): " + TargetForm->DEdit->text(),
    };
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        if (ListOfCrSecs->Choose[size_t(i)]) {
            TNumEdit box;
            box.SetNumber(3, ListOfCrSecs->CrSecData[size_t(i)]->EMin); // as the reaction dialog's row
            boxes.push_back("From Emin (keV): " + box.text());
        }
    SetupExperimentForm->hide();
    TargetForm->hide();
    for (const QString& shown : boxes)
        EXPECT_TRUE(conditions.contains(shown)) << shown.toStdString() << "\n" << conditions.toStdString();
    // Matches a digit, a point, fourteen digits, E, a sign and four digits, the form the written
    // spectrum data uses, which the printout must not contain.
    EXPECT_FALSE(conditions.contains(QRegularExpression("\\d\\.\\d{14}E[+-]\\d{4}"))) << conditions.toStdString();
    // When TARVEX_SHOTS is set, the PDF is copied into that folder.
    if (const QString shots = qEnvironmentVariable("TARVEX_SHOTS"); !shots.isEmpty())
        QFile::copy(QString::fromStdString(pdf), shots + "/printed-both.pdf");

    // Whatever the length of the conditions, no page is left blank: a line
    // more at a time (in the measurement's name) moves the end of the text
    // across the foot of a page.
    std::string name = "Au on Si";
    // Each round adds one more line to the measured spectrum's name, which the conditions print,
    // so over 90 rounds the end of the text crosses a page foot.
    for (int k = 0; k < 90; ++k) {
        name += "\nline " + std::to_string(k);
        Chart().ExpSeries->setName(QString::fromStdString(name));
        const std::string file = path("conditions-" + std::to_string(k) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        ASSERT_TRUE(form->PrintDocument(printer, true, false));
        pagesOf(file, landscape, texts);
        // No page is blank, and none holds only a few lines that ran over
        // from the page before.
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_FALSE(texts[i].trimmed().isEmpty()) << k << " more lines: page " << i + 1 << " is blank";
            if (texts.size() > 1) {
                // When the conditions take more than one page, each page must hold at least 12
                // lines.
                EXPECT_GE(texts[i].trimmed().count('\n') + 1, 12) << k << " more lines: page " << i + 1;
            }
        }
    }
}
