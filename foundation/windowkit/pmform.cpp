/*
 * Fits dialogs and main windows into the work area of the screen they are on. TPMForm and
 * TPMMainForm each own a TPMFormFitter and call its Shown() from a showEvent the program caused.
 * Shown takes the resolution, takes the design size when none was set, fits the window through
 * SetScrollbars and starts watching the window's screen. SetScrollbars first restores the design
 * size and scroll setting, then applies what FitToWorkArea computes and moves a placed window back
 * into the work area. A later resolution change scales the design size and refits, and a change of
 * screen or of its available geometry refits as well.
 */
#include "foundation/windowkit/pmform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

// The height check runs first, so the vertical scroll bar width it adds counts in the width check.
// Example: design 800x600, frame 16x39, work area 1920x600, bars 17: the whole height 639 exceeds
// 600, so the height becomes 600 and the width min(1920, 816+17) = 833; 833 fits, so the client
// size is 817x561 with scrolling on.
TWindowFit FitToWorkArea(QSize design, bool designAutoScroll, QSize workArea, QSize frame, int vScrollBarWidth,
                         int hScrollBarHeight)
{
    // Compare and fit whole windows (client + frame), as the work area holds them.
    int width = design.width() + frame.width();
    int height = design.height() + frame.height();
    const int W = workArea.width();
    const int H = workArea.height();
    TWindowFit fit;
    fit.AutoScroll = designAutoScroll;
    if (H < height) {
        fit.AutoScroll = true;
        height = H;
        width = std::min(W, width + vScrollBarWidth);
    }
    if (W < width) {
        fit.AutoScroll = true;
        width = W;
        height = std::min(H, height + hScrollBarHeight);
    }
    fit.Size = QSize(width - frame.width(), height - frame.height());
    return fit;
}

namespace {
// Gives 96 when there is no screen.
int LogicalDpi(const QScreen* screen) { return screen ? qRound(screen->logicalDotsPerInch()) : 96; }

// Zero while the window manager has not framed the window yet.
QSize FrameOf(const QWidget* w) { return w->frameGeometry().size() - w->size(); }

// What the frame adds to the window. Before the window manager has framed it
// (a window about to show for the first time) the frame of another visible
// window stands in, as all windows of a desktop carry the same frame.
QSize FrameExtra(const QWidget* window)
{
    // The window's own frame is used only once it shows and has one.
    if (window->isVisible() && !FrameOf(window).isNull())
        return FrameOf(window);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !FrameOf(other).isNull())
            return FrameOf(other);
    // No framed window at all: the fit then compares client sizes only.
    return QSize(0, 0);
}
} // namespace

// The primary screen's resolution stands until the first show. Applying designAutoScroll_ here
// sets the scroll bar policies before anything is shown.
TPMFormFitter::TPMFormFitter(QWidget* window, QScrollArea* scrollArea, std::function<void(int)> pixelsPerInchHook)
    : window_(window), scroll_(scrollArea), hook_(std::move(pixelsPerInchHook)),
      ppi_(LogicalDpi(QGuiApplication::primaryScreen()))
{
    SetAutoScroll(designAutoScroll_);
}

// The body's minimum size is what keeps the controls at design size, so a smaller window scrolls
// instead.
void TPMFormFitter::SetDesignSize(QSize size)
{
    design_ = size;
    designKnown_ = true;
    if (scroll_ && scroll_->widget())
        scroll_->widget()->setMinimumSize(design_);
}

QScreen* TPMFormFitter::Screen() const
{
    // A window without a native handle yet may have no screen.
    QScreen* screen = window_->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Without a scroll area only the flag changes.
void TPMFormFitter::SetAutoScroll(bool on)
{
    autoScroll_ = on;
    if (!scroll_)
        return;
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scroll_->setHorizontalScrollBarPolicy(policy);
    scroll_->setVerticalScrollBarPolicy(policy);
}

void TPMFormFitter::SetScrollbars()
{
    // The design size is taken on the first show.
    if (!designKnown_)
        return; // taken on the first show
    // Each fit starts from the design size, so a window shrunk for a small screen grows back on a
    // larger one.
    if (window_->size() != design_)
        window_->resize(design_);
    if (autoScroll_ != designAutoScroll_)
        SetAutoScroll(designAutoScroll_);
    const QScreen* screen = Screen();
    if (!screen)
        return;
    const QSize frame = FrameExtra(window_);
    // The same extent serves as the vertical bar's width and the horizontal bar's height.
    const int scrollBar = window_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window_);
    const TWindowFit fit =
        FitToWorkArea(design_, designAutoScroll_, screen->availableGeometry().size(), frame, scrollBar, scrollBar);
    if (fit.AutoScroll != autoScroll_)
        SetAutoScroll(fit.AutoScroll);
    if (fit.Size != window_->size())
        window_->resize(fit.Size);
    KeepInWorkArea(screen->availableGeometry(), frame);
}

void TPMFormFitter::KeepInWorkArea(const QRect& area, QSize frame)
{
    // Only a place the program gave (or the shown window's own); an unplaced
    // window is placed by the window manager.
    if (!window_->isWindow() || !(window_->testAttribute(Qt::WA_Moved) || window_->isVisible()))
        return;
    const QSize whole = window_->size() + frame;
    const QPoint at = window_->pos(); // the frame's top-left corner
    // The std::max keeps the upper bound at or above the lower one, which clamp requires; a window
    // wider than the area is pinned to its left edge. Example: area left 0, width 1920, whole
    // width 850, x 1500: bound 1070, so x becomes 1070; x -20 becomes 0.
    const QPoint in(std::clamp(at.x(), area.left(), std::max(area.left(), area.left() + area.width() - whole.width())),
                    std::clamp(at.y(), area.top(), std::max(area.top(), area.top() + area.height() - whole.height())));
    if (in != at)
        window_->move(in);
}

void TPMFormFitter::ChangeResolution(int newPixelsPerInch)
{
    // Zero, negative or unchanged resolutions do nothing.
    if (newPixelsPerInch <= 0 || newPixelsPerInch == ppi_)
        return;
    if (designKnown_) {
        // Example: design 400x300 from 96 to 144 DPI: f = 1.5, design 600x450.
        const double f = double(newPixelsPerInch) / ppi_;
        SetDesignSize(QSize(qRound(design_.width() * f), qRound(design_.height() * f)));
    }
    ppi_ = newPixelsPerInch;
    // The hook runs before the refit, so resolution-dependent layout is in place when the window
    // is fitted.
    if (hook_)
        hook_(ppi_);
    SetScrollbars();
}

void TPMFormFitter::WatchScreen(QScreen* screen)
{
    // Only the current screen's signals reach the fitter; using window_ as context ends both
    // connections with the window.
    QObject::disconnect(dpiConnection_);
    QObject::disconnect(geometryConnection_);
    watched_ = screen;
    if (!screen)
        return;
    dpiConnection_ = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, window_,
                                      [this](qreal dpi) { ChangeResolution(qRound(dpi)); });
    geometryConnection_ =
        QObject::connect(screen, &QScreen::availableGeometryChanged, window_, [this] { SetScrollbars(); });
}

void TPMFormFitter::Shown()
{
    // Later shows keep the size and place the user gave.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Taken directly, without scaling the design size.
    ppi_ = LogicalDpi(Screen());
    if (hook_)
        hook_(ppi_);
    if (!designKnown_) {
        QSize size = window_->size();
        // WA_Resized is set by a resize() in the constructor.
        if (!window_->testAttribute(Qt::WA_Resized)) {
            // Not sized by the constructor: what the layout asks for.
            QWidget* body = scroll_ ? scroll_->widget() : nullptr;
            size = body ? body->sizeHint().expandedTo(body->minimumSizeHint()) : window_->sizeHint();
        }
        SetDesignSize(size);
    }
    SetScrollbars();
    // The native window exists once the window is shown.
    if (QWindow* handle = window_->windowHandle()) {
        WatchScreen(handle->screen());
        QObject::connect(handle, &QWindow::screenChanged, window_, [this](QScreen* screen) {
            WatchScreen(screen);
            ChangeResolution(LogicalDpi(screen));
            // ChangeResolution returns early when both screens have the same resolution, so the
            // new work area is fitted explicitly.
            SetScrollbars();
        });
    }
}

// ---------------------------------------------------------------------------

bool TPMForm::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Escape arrive as a key press, which QDialog turns into
        // reject, before any shortcut of another window takes it.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void TPMForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier)
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isEnabled() && b->text().remove('&') == "Help") {
                event->accept();
                b->click();
                return;
            }
    QDialog::keyPressEvent(event);
}

TPMForm::TPMForm(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), scroll_(new QScrollArea(this)), body_(new QWidget),
      fitter_(this, scroll_, [this](int dpi) { SetPixelsPerInch(dpi); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Lets a small design shrink below the room the scroll bars would take.
    scroll_->setMinimumSize(1, 1); // small designs are not widened to the scroll bars' room
    scroll_->setWidget(body_);
    layout->addWidget(scroll_);
}

void TPMForm::SetPixelsPerInch(int) {}

void TPMForm::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, for example restoring a minimized window, and
    // do not refit.
    if (!event->spontaneous())
        fitter_.Shown();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

TPMMainForm::TPMMainForm(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), fitter_(this, nullptr, [this](int dpi) { SetPixelsPerInch(dpi); })
{}

void TPMMainForm::SetPixelsPerInch(int) {}

void TPMMainForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        fitter_.Shown();
    QMainWindow::showEvent(event);
}
