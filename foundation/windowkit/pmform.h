#pragma once
// The base windows of the program: TPMForm for dialogs, TPMMainForm for main
// windows. Both keep their design size, fit into the work area of the screen
// they are on and follow changes of its resolution and geometry.
//
// A dialog builds its controls on Body(), which sits in a scroll area
// filling the window:
//   class TRebinDialog : public TPMForm {
//       TRebinDialog(QWidget* parent) : TPMForm(parent) {
//           auto* layout = new QVBoxLayout(Body());
//           ...
//           resize(320, 180);          // optional: the design size
//       }
//   protected:
//       void SetPixelsPerInch(int DPI) override { TPMForm::SetPixelsPerInch(DPI); ... }
//   };
//
// Design size: the size given to resize() in the constructor, else the size
// the body's layout asks for; it is taken when the window first shows. The
// body never gets smaller than the design size: a window squeezed below it
// scrolls (when scrolling is on) instead of squeezing the controls.
//
// Fitting (SetScrollbars, run on the first show, when the window moves to
// another screen and when the screen's geometry changes): the design size and
// scroll setting come back; a window taller than the work area gets its
// height, scroll bars and the width of a vertical scroll bar more (at most the
// work-area width); a window wider than it gets its width and the height of
// a horizontal scroll bar more (at most the work-area height).
//
// Resolution: PixelsPerInch() is the logical resolution of the window's
// screen. SetPixelsPerInch runs before the first show and whenever that
// resolution changes; a change also scales the design size.
//
// Place: a window the program placed (move) or that shows already is moved
// back into the work area when its frame runs off it.

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QScrollArea;
class QScreen;

// Size of a window fitted into a work area (all sizes are client sizes;
// `frame` is what the window frame adds to them).
struct TWindowFit {
    QSize Size;
    bool AutoScroll = false;
};
TWindowFit FitToWorkArea(QSize design, bool designAutoScroll, QSize workArea, QSize frame, int vScrollBarWidth,
                         int hScrollBarHeight);

// The fitting shared by dialogs and main windows.
class TPMFormFitter {
public:
    TPMFormFitter(QWidget* window, QScrollArea* scrollArea, std::function<void(int)> pixelsPerInchHook);

    void SetDesignSize(QSize size);
    QSize DesignSize() const { return design_; }
    void SetDesignAutoScroll(bool on) { designAutoScroll_ = on; }
    bool DesignAutoScroll() const { return designAutoScroll_; }
    bool AutoScroll() const { return autoScroll_; }
    int PixelsPerInch() const { return ppi_; }

    void SetScrollbars();
    void ChangeResolution(int newPixelsPerInch);
    // From the window's showEvent.
    void Shown();

private:
    void SetAutoScroll(bool on);
    // A window placed by the program whose frame runs off `area` is moved
    // back into it (the fitted size always fits).
    void KeepInWorkArea(const QRect& area, QSize frame);
    void WatchScreen(QScreen* screen);
    QScreen* Screen() const;

    QWidget* window_;
    QScrollArea* scroll_;
    std::function<void(int)> hook_;
    QSize design_;
    bool designKnown_ = false;
    bool designAutoScroll_ = true;
    bool autoScroll_ = false;
    bool shownOnce_ = false;
    int ppi_ = 96;
    QPointer<QScreen> watched_;
    QMetaObject::Connection dpiConnection_, geometryConnection_;
};

class TPMForm : public QDialog {
    Q_OBJECT
public:
    explicit TPMForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The widget that holds the dialog's controls.
    QWidget* Body() const { return body_; }
    QScrollArea* ScrollArea() const { return scroll_; }

    // The design size (client size), when not given by resize() or the layout.
    void SetDesignSize(int width, int height) { fitter_.SetDesignSize(QSize(width, height)); }
    int DesignWidth() const { return fitter_.DesignSize().width(); }
    int DesignHeight() const { return fitter_.DesignSize().height(); }
    // Scroll bars when the window is smaller than the body (on unless a
    // dialog switches them off; fitting switches them on when needed).
    void SetDesignAutoScroll(bool on) { fitter_.SetDesignAutoScroll(on); }
    bool AutoScroll() const { return fitter_.AutoScroll(); }
    int PixelsPerInch() const { return fitter_.PixelsPerInch(); }

    // Fits the window into the work area (see above).
    void SetScrollbars() { fitter_.SetScrollbars(); }
    // The resolution of the window's screen became `newPixelsPerInch`;
    // nothing happens when it is the current one.
    void ChangeResolution(int newPixelsPerInch) { fitter_.ChangeResolution(newPixelsPerInch); }

protected:
    // Layout that depends on the resolution; empty here. Overrides call the
    // base first.
    virtual void SetPixelsPerInch(int DPI);
    void showEvent(QShowEvent* event) override;
    // Esc belongs to the dialog (it cancels it), also in a tool window
    // whose owner has Esc as a shortcut.
    bool event(QEvent* event) override;
    // F1 presses the dialog's Help button, when it has one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QScrollArea* scroll_;
    QWidget* body_;
    TPMFormFitter fitter_;
};

class TPMMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TPMMainForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void SetDesignSize(int width, int height) { fitter_.SetDesignSize(QSize(width, height)); }
    int DesignWidth() const { return fitter_.DesignSize().width(); }
    int DesignHeight() const { return fitter_.DesignSize().height(); }
    int PixelsPerInch() const { return fitter_.PixelsPerInch(); }
    void SetScrollbars() { fitter_.SetScrollbars(); }
    void ChangeResolution(int newPixelsPerInch) { fitter_.ChangeResolution(newPixelsPerInch); }

protected:
    virtual void SetPixelsPerInch(int DPI);
    void showEvent(QShowEvent* event) override;

private:
    TPMFormFitter fitter_;
};
