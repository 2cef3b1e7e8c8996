// Takes the pictures of the user's guide from the real windows and draws its
// figures, into the folder given as the first argument (docs/guide/images);
// the second names the example document to show:
//
//   cmake --build build --target guide-images
//
// runs it offscreen with settings and data folders of its own below the
// build tree. The pictures are stored with a small palette to stay small.

#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "foundation/windowkit/application.h"
#include "desktop/mainwindow/mainform.h"
#include "desktop/startup.h"
#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "physics/crsecdata.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

QString folder;

bool Save(const QImage& image, const QString& name)
{
    const QImage small = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    const QString file = QDir(folder).filePath(name);
    if (!small.save(file, "PNG", 9)) {
        std::fprintf(stderr, "guideshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

bool Grab(QWidget* w, const QString& name)
{
    w->show();
    QApplication::processEvents();
    return Save(w->grab().toImage(), name);
}

void AddLayer(int Z, double D)
{
    TLayer layer;
    TElement e;
    e.GetAtomData(Z, true);
    e.c = 1;
    layer.AddElement(&e);
    layer.D = D;
    Target->AddLayer(&layer);
}

// The angles of the experiment: beam, surface normal, detector.
QImage GeometryFigure()
{
    const int W = 620, H = 380;
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    p.setFont(font);
    const double deg = std::numbers::pi / 180;
    const QPointF O(330, 250); // beam spot
    // Target.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc9, 0xd6, 0xe8));
    p.drawRect(QRectF(80, 250, 500, 60));
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRectF(90, 282, 200, 24), "target");
    // Surface normal.
    const auto dir = [&](double angleFromNormal, double length, int side) {
        return O + QPointF(side * length * std::sin(angleFromNormal * deg), -length * std::cos(angleFromNormal * deg));
    };
    QPen dashed(QColor(0x55, 0x55, 0x55), 1.5, Qt::DashLine);
    p.setPen(dashed);
    p.drawLine(O, dir(0, 220, 1));
    p.drawText(dir(0, 230, 1) + QPointF(6, 8), "normal");
    // Incoming beam at alpha = 25 deg, detector at beta = 40 deg (IBM:
    // theta = 180 - alpha - beta = 115 deg).
    const double alpha = 25, beta = 40;
    const QPointF source = dir(alpha, 230, -1), detector = dir(beta, 210, 1);
    QPen beam(QColor(0xb0, 0x1c, 0x1c), 3);
    p.setPen(beam);
    p.drawLine(source, O);
    const QPointF u = (O - source) / std::hypot(O.x() - source.x(), O.y() - source.y());
    const QPointF n(-u.y(), u.x());
    QPolygonF head({O - u * 4, O - u * 18 + n * 7, O - u * 18 - n * 7});
    p.setBrush(QColor(0xb0, 0x1c, 0x1c));
    p.drawPolygon(head);
    p.drawText(source + QPointF(-20, -10), "beam");
    QPen out(QColor(0x1d, 0x3f, 0x72), 3);
    p.setPen(out);
    p.setBrush(QColor(0x1d, 0x3f, 0x72));
    p.drawLine(O, detector);
    p.drawRect(QRectF(detector - QPointF(14, 14), QSizeF(28, 28)));
    p.drawText(detector + QPointF(22, 6), "detector");
    // Extension of the beam, for theta.
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    const QPointF ahead = O + u * 70;
    p.drawLine(O, ahead);
    // Arcs: Qt angles count counter-clockwise from 3 o'clock, in 1/16 degree.
    const auto arc = [&](double radius, double fromDeg, double spanDeg, const QColor& c, const QString& label,
                         double labelDeg, double labelRadius) {
        p.setPen(QPen(c, 2));
        p.drawArc(QRectF(O - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), int(fromDeg * 16),
                  int(spanDeg * 16));
        const QPointF at = O + QPointF(labelRadius * std::cos(labelDeg * deg), -labelRadius * std::sin(labelDeg * deg));
        p.drawText(QRectF(at - QPointF(20, 12), QSizeF(40, 24)), Qt::AlignCenter, label);
    };
    arc(70, 90, alpha, QColor(0xb0, 0x1c, 0x1c), "α", 90 + alpha / 2, 88);
    arc(95, 90 - beta, beta, QColor(0x1d, 0x3f, 0x72), "β", 90 - beta / 2, 113);
    // theta from the beam's forward direction (pointing down-right) to the detector.
    const double forward = -(90 - alpha); // direction of u in Qt's angle convention
    arc(45, forward, (90 - beta) - forward, QColor(0x2e, 0x7d, 0x32), "θ", 20, 62);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRectF(20, 330, 580, 40), Qt::AlignLeft | Qt::TextWordWrap,
               "IBM geometry: beam, normal and detector in one plane, α + β + θ = 180°.");
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: guideshots <images folder> <example document>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    Ucmdlineutils::SetCommandLine(1, argv);
    TTarvexApplication app(argc, argv);
    QApplication::setApplicationName("TARVEX");
    HeadlessMessagePresenter().Echo = true;
    Tarvex::Startup();
    bool ok = Save(GeometryFigure(), "geometry.png");
    // Questions on the way (the reaction dialog of the first calculation)
    // are answered with their OK button.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text().remove('&') == "OK" || b->text().remove('&') == "Ok") {
                b->click();
                return;
            }
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->accept();
    });
    answer.start(200);
    {
        TMainForm form;
        form.resize(900, 560);
        form.show();
        QApplication::processEvents();
        // The first simulation: the start-up setup, 100 nm Au on Si.
        Target->Reset();
        AddLayer(79, 590.7);
        AddLayer(14, 100000);
        Target->AddRBSRutherford(Projectile->Z, Projectile->M, 0, *ListOfCrSecs);
        form.CalculateSpectrumClick();
        QApplication::processEvents();
        ok = Grab(&form, "first-simulation.png") && ok;
        SetupExperimentForm->ShowForm();
        ok = Grab(SetupExperimentForm, "setup-experiment.png") && ok;
        SetupExperimentForm->hide();
        TargetForm->SetTarget(Target);
        ok = Grab(TargetForm, "target-editor.png") && ok;
        TargetForm->hide();
        // The example document as it opens (no question about the
        // document before).
        DataSaved = true;
        ok = form.OpenTVDFile(argv[2], -1) && ok;
        QApplication::processEvents();
        ok = Grab(&form, "example-document.png") && ok;
        DataSaved = true;
    }
    Tarvex::Shutdown();
    return ok ? 0 : 1;
}
