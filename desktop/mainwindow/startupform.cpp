/*
 * Builds the borderless start-up window from labels and the program icon, which is rendered from
 * its SVG resource, and times how long the window stays up. ShowSplash records the start on the
 * clock it was given, then centres and paints the window. HideSplash measures the time shown,
 * waits out the rest of MinimumShowTime in a local event loop, then hides the window. ShowSplash
 * must run before HideSplash, since both read StartTime. ProgramIcon gathers the same SVG at seven
 * sizes into one icon.
 */
#include "desktop/mainwindow/startupform.h"

#include "foundation/version.h"
#include "foundation/windowkit/scalefactor.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

QPixmap IconPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so it is cleared first; the SVG's transparent parts
    // then stay transparent.
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/tarvex/tarvex.svg"));
    QPainter painter(&pixmap);
    // The renderer scales the SVG to fill the whole pixmap.
    svg.render(&painter);
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(IconPixmap(size));
    return icon;
}

TStartUpForm::TStartUpForm(TClock Clock)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      TARVEXLabel(new QLabel(QStringLiteral("TARVEX"))), VersionLabel(new QLabel), AuthorLabel(new QLabel),
      CopyrightLabel1(new QLabel), CopyrightLabel2(new QLabel), Image(new QLabel), clock_(std::move(Clock))
{
    // Without a given clock, the steady clock in milliseconds is used, so changes to the wall
    // clock cannot shorten or stretch the wait.
    if (!clock_)
        clock_ = [] {
            return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
    setObjectName(QStringLiteral("StartUpForm"));
    // Closing only hides the window; its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* head = new QHBoxLayout;
    const double scale = Uscalefactor::ScaleFactor(int(logicalDpiX()));
    // The scale never goes below 1: a scale of 1.5 gives 84 px, and 0.8 still gives 56 px.
    const int iconSize = int(56 * std::max(scale, 1.0));
    Image->setPixmap(IconPixmap(iconSize));
    Image->setFixedSize(iconSize, iconSize);
    TARVEXLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    head->addWidget(Image, 0, Qt::AlignTop);
    // The name at the icon's top, the version at its bottom.
    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    QFont big = TARVEXLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    TARVEXLabel->setFont(big);
    names->addWidget(TARVEXLabel, 0, Qt::AlignTop);
    names->addStretch(1);
    VersionLabel->setText(QString::fromStdString("Version " + Progver::ProgramVersion()));
    names->addWidget(VersionLabel, 0, Qt::AlignBottom);
    head->setAlignment(Qt::AlignTop);
    head->addLayout(names, 1);
    head->setSpacing(10);
    layout->addLayout(head);
    layout->addStretch(1);
    AuthorLabel->setText(QStringLiteral("Simulation of ion-beam analysis spectra"));
    layout->addWidget(AuthorLabel);
    std::string line1, line2;
    Progver::CopyrightStringEx("", line1, line2);
    CopyrightLabel1->setText(QString::fromStdString(line1));
    CopyrightLabel2->setText(QString::fromStdString(line2));
    for (QLabel* l : {VersionLabel, AuthorLabel, CopyrightLabel1, CopyrightLabel2, TARVEXLabel})
        l->setTextFormat(Qt::PlainText);
    layout->addWidget(CopyrightLabel1);
    layout->addWidget(CopyrightLabel2);
    CopyrightLabel2->setVisible(!line2.empty());

    setMinimumSize(218, 151);
    // The size is fixed here, so ShowSplash can centre the window by its rect().
    adjustSize();
}

void TStartUpForm::ShowSplash()
{
    StartTime = clock_();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        // Puts the window's centre on the centre of the available screen area; with no screen, the
        // position stays as it is.
        move(g.center() - rect().center());
    }
    show();
    raise();
    // Paints at once, and processEvents lets the window system show it before the caller starts
    // its long work.
    repaint();
    QCoreApplication::processEvents();
}

int64_t TStartUpForm::RemainingTime() const
{
    const int64_t shown = clock_() - StartTime;
    // For example, 1200 ms shown gives 1800; 3500 shown gives 0; 0 or a negative value also gives
    // 0.
    return shown > 0 && shown < MinimumShowTime ? MinimumShowTime - shown : 0;
}

void TStartUpForm::HideSplash()
{
    ShowTime = clock_() - StartTime;
    if (const int64_t rest = RemainingTime(); rest > 0) {
        // The timer quits this loop, so events keep running during the wait instead of the thread
        // sleeping.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(rest), &loop, &QEventLoop::quit);
        loop.exec();
    }
    hide();
}
