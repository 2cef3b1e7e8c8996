/*
 * Gives the catalogue run's progress and ignored-file forms a Qt face, and adds
 * TSigmaCalcProgressForm. The progress window copies the caption, texts and percentage kept by its
 * TReactListProgressForm base into its controls whenever Changed is called, and hands Stop and
 * frame-close requests back to that base. The ignored window copies the base's ListBox into a list
 * widget and shows it modally. InstallCrSecListWindows stores the parent and registers factories
 * that build both windows on demand. RemoveCrSecListWindows clears the parent and the factories
 * again.
 */
#include "desktop/dialogs/crseclistforms.h"

#include "foundation/globals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Sizes the widget to its layout first, so the width and height used for centring are the final
// ones. For example, a 600×200 window on an available area of 1920×1040 at (0,0) moves to (660,
// 420). Without a primary screen the widget stays where it is.
void CentreOnScreen(QWidget* w)
{
    w->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        w->move(g.x() + (g.width() - w->width()) / 2, g.y() + (g.height() - w->height()) / 2);
    }
}

// Returns a copy of the widget's palette with only the window role set to white. The background is
// painted only where autoFillBackground is also set.
QPalette WhitePalette(const QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    return p;
}

// Holds the parent of the windows the factories build. It is a function-local static, so the
// factory lambdas need no capture. It is a QPointer, so it reads null once that parent is
// destroyed.
QPointer<QWidget>& WindowParent()
{
    static QPointer<QWidget> parent;
    return parent;
}

} // namespace

// --- progress of a catalogue run ---

TReactListProgressWindow::TReactListProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint)
{
    setObjectName("ReactListProgressForm");
    setWindowTitle(QString::fromStdString(Caption()));
    auto* layout = new QVBoxLayout(this);
    // With a fixed-size constraint the dialog always takes its layout's size hint, so the user
    // cannot resize it and it grows with longer texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    BaseDirNameLabelControl = new QLabel(this);
    BaseDirNameLabelControl->setMinimumWidth(520);
    layout->addWidget(BaseDirNameLabelControl);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    panel->setPalette(WhitePalette(panel));
    auto* inner = new QVBoxLayout(panel);
    FileNameLabelControl = new QLabel(panel);
    // Reserves one text line plus a margin, so the panel keeps its height while the file name is
    // still empty.
    FileNameLabelControl->setMinimumHeight(FileNameLabelControl->fontMetrics().height() + 4);
    inner->addWidget(FileNameLabelControl);
    ProgressBar = new QProgressBar(panel);
    // Progress() is shown against this 0..100 range. QProgressBar ignores a value set outside the
    // range.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    inner->addWidget(ProgressBar);
    layout->addWidget(panel);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    StopButton = new QPushButton("Stop", this);
    row->addWidget(StopButton);
    row->addStretch(1);
    layout->addLayout(row);
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
}

// Sets the base's Abort flag when the window is destroyed.
TReactListProgressWindow::~TReactListProgressWindow() { Abort = true; }

// The base prepares first. Changed then fills the controls before centring, so adjustSize measures
// the real texts. repaint paints synchronously instead of waiting for the event loop.
void TReactListProgressWindow::FormShow()
{
    TReactListProgressForm::FormShow();
    Changed();
    CentreOnScreen(this);
    show();
    raise();
    repaint();
}

// Only hides the window. The window stays alive until its owner deletes it.
void TReactListProgressWindow::Close() { hide(); }

// Disabling the button after the base handles the request keeps a second click from requesting the
// stop again.
void TReactListProgressWindow::StopButtonClick()
{
    TReactListProgressForm::StopButtonClick();
    StopButton->setEnabled(false);
}

// Lets pending events, such as Stop clicks and repaints, be handled while the run keeps the thread
// busy.
void TReactListProgressWindow::ProcessMessages() { QCoreApplication::processEvents(); }

// Refreshes each control from the base's getters and repaints only while the window is visible.
// The signal is emitted after painting, so listeners find the window already updated.
void TReactListProgressWindow::Changed()
{
    setWindowTitle(QString::fromStdString(Caption()));
    BaseDirNameLabelControl->setText(QString::fromStdString(BaseDirNameLabel()));
    FileNameLabelControl->setText(QString::fromStdString(FileNameLabel()));
    ProgressBar->setValue(Progress());
    if (isVisible())
        repaint();
    Q_EMIT ProgressChanged();
}

void TReactListProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing by the frame stops the run like "Stop"; the run closes the window.
    StopButtonClick();
    // Ignoring the event keeps the window open until the run itself calls Close.
    event->ignore();
}

// --- files ignored ---

TReactIgnoredWindow::TReactIgnoredWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName("ReactIgnoredForm");
    setWindowTitle("Files Ignored");
    auto* layout = new QVBoxLayout(this);
    ListBoxControl = new QListWidget(this);
    ListBoxControl->setMinimumSize(480, 160);
    layout->addWidget(ListBoxControl);
    layout->addWidget(new QLabel("The above files were ignored.", this));
    layout->addWidget(new QLabel("They are not readable by TARVEX and may be corrupt.", this));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    OKButton = new QPushButton("&OK", this);
    OKButton->setDefault(true);
    row->addWidget(OKButton);
    row->addStretch(1);
    layout->addLayout(row);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// The base's ShowModal runs first. The list is rebuilt from ListBox on each call, so a reused
// window never keeps names from an earlier run. Both paths return mrOk. If MessageDlgX is null,
// the list is shown.
int TReactIgnoredWindow::ShowModal()
{
    TReactIgnoredForm::ShowModal();
    if (MessageDlgX && !MessageDlgX->ShowMessage)
        return mrOk;
    ListBoxControl->clear();
    for (const std::string& name : ListBox)
        ListBoxControl->addItem(QString::fromStdString(name));
    CentreOnScreen(this);
    exec();
    return mrOk;
}

void InstallCrSecListWindows(QWidget* parent)
{
    WindowParent() = parent;
    // Each factory call builds a fresh window under whatever WindowParent holds at that moment,
    // not the parent given at install time.
    Crseclistio::SetFormFactories([] { return std::make_unique<TReactListProgressWindow>(WindowParent().data()); },
                                  [] { return std::make_unique<TReactIgnoredWindow>(WindowParent().data()); });
}

void RemoveCrSecListWindows()
{
    // Clearing both the parent and the factories means later runs create no windows under the
    // departed main window.
    WindowParent() = nullptr;
    Crseclistio::SetFormFactories(nullptr, nullptr);
}

// --- SigmaCalc ---

TSigmaCalcProgressForm::TSigmaCalcProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("SigmaCalcProgressForm");
    setWindowTitle("Calculating SigmaCalc cross-sections");
    setAutoFillBackground(true);
    setPalette(WhitePalette(this));
    auto* layout = new QVBoxLayout(this);
    // Fixed margins and the minimum label width keep the small window from shrinking around short
    // texts.
    layout->setContentsMargins(24, 20, 24, 20);
    CrossSectionLabel = new QLabel(this);
    CrossSectionLabel->setAlignment(Qt::AlignCenter);
    CrossSectionLabel->setMinimumWidth(360);
    layout->addWidget(CrossSectionLabel);
}

// The window is centred only when it is first shown, so a window the user has moved stays put
// while its text changes. raise and the synchronous repaint run on every call, so the new text
// appears even if no events are processed afterwards.
void TSigmaCalcProgressForm::ShowText(const std::string& Text)
{
    CrossSectionLabel->setText(QString::fromStdString(Text));
    if (!isVisible()) {
        CentreOnScreen(this);
        show();
    }
    raise();
    repaint();
}
