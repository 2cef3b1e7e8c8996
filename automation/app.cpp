/*
 * Serves the application object's bus members, each inside Automation::guarded through Guarded, so
 * that a thrown exception becomes the member's error reply. Members reach the main window through
 * Form, which throws when there is none, or through IdleForm, which also throws EBusy while
 * ModelInUse holds. ModelInUse combines the main window's and Status's busy flags, calls nested
 * inside another call, and dialogs that another bus client left open. Those dialogs are kept in
 * one process-wide list, which HoldForCaller fills and each WindowHeldByAnotherClient call prunes.
 * Refused arguments and window positions that had to be adjusted are reported through MessageDlgX,
 * so the client reads them as LastMessage.
 */
#include "automation/app.h"
#include "automation/argcheck.h"
#include "automation/bustext.h"

#include "datafiles/xml/idfio.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/fitform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/cmdline.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/safesave.h"
#include "foundation/tpath.h"
#include "foundation/version.h"
#include "physics/calc.h"
#include "platform/dbus/automation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStringDecoder>
#include <QToolBar>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace uOleAuto {

namespace {

// QString::toStdString encodes as UTF-8, which is what Text in bustext.h turns back into a
// QString.
std::string Std(const QString& s) { return s.toStdString(); }

// Puts a value back when the scope ends, however it ends.
template <class T>
class TRestore {
public:
    // The value is copied when the object is made and written back by the destructor, so it is
    // also put back when the scope is left by an exception; copying is deleted so that no two
    // objects write the same value back.
    explicit TRestore(T& value) : value_(value), saved_(value) {}
    ~TRestore() { value_ = saved_; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& value_;
    T saved_;
};

// A member given no file name answers false with the reason in LastMessage.
bool NoFileName(const std::string& Consequence)
{
    MessageDlgX->ShowInputError("No file name given: " + Consequence);
    return false;
}

} // namespace

namespace {

// The windows that clients' members showed and left open, each with the
// unique bus name of its client.
struct THeldWindow {
    QPointer<QWidget> Window;
    QString Client;
};

std::vector<THeldWindow>& HeldWindows()
{
    // A function-local static is made on first use and shared by every call in the process; each
    // entry holds a QPointer, so a destroyed window reads as null and the next erase_if drops it.
    static std::vector<THeldWindow> held;
    return held;
}

std::string WaitsForAnswer(const QWidget& Window)
{
    return "the window \"" + Window.windowTitle().toStdString() + "\" waits for an answer";
}

} // namespace

// The null checks come before each Busy() call. The tests short-circuit, so the held-window list
// is pruned only when nothing before it already answered true.
bool TApp::ModelInUse()
{
    return (MainForm && MainForm->Busy()) || (Status && Status->Busy()) || InsideAnotherCommand() ||
           WindowHeldByAnotherClient();
}

// The count includes the call being answered, so a value of 2 or more means this call came in
// while another call's events were being processed.
bool TApp::InsideAnotherCommand() { return Automation::callsBeingServed() > 1; }

void TApp::HoldForCaller(QWidget* Window)
{
    const QString client = Automation::callerBeingServed();
    if (!Window || client.isEmpty())
        return;
    std::vector<THeldWindow>& held = HeldWindows();
    // Dropping any earlier entry for the same window hands it to the latest caller instead of
    // listing it twice. If W was held by ":1.5" and ":1.7" then holds it, one entry {W, ":1.7"} is
    // left, and dead entries are cleared in the same pass.
    std::erase_if(held, [Window](const THeldWindow& h) { return !h.Window || h.Window == Window; });
    held.push_back({Window, client});
}

const QWidget* TApp::WindowHeldByAnotherClient()
{
    std::vector<THeldWindow>& held = HeldWindows();
    // A window hidden (OK, Cancel, Escape, its frame) holds nothing more.
    std::erase_if(held, [](const THeldWindow& h) { return !h.Window || !h.Window->isVisible(); });
    // HoldForCaller never stores an empty client, so when the caller's name is empty (a C++
    // caller) any held window counts as another client's. When several match, the first in the
    // list is answered.
    const QString caller = Automation::callerBeingServed();
    for (const THeldWindow& h : held)
        if (h.Client != caller)
            return h.Window;
    return nullptr;
}

// The reason is chosen in this order: the main window's own description, then for a nested call
// the title of the active modal widget or a generic text, then a window held by another client,
// and last a running calculation.
std::string TApp::BusyText()
{
    std::string what = MainForm ? MainForm->BusyWith() : std::string();
    if (what.empty() && InsideAnotherCommand()) {
        if (const QWidget* modal = QApplication::activeModalWidget())
            what = WaitsForAnswer(*modal);
        else
            what = "another command is running";
    }
    if (what.empty())
        if (const QWidget* held = WindowHeldByAnotherClient())
            what = WaitsForAnswer(*held);
    if (what.empty())
        what = "a calculation is running";
    return "Tarvex is busy: " + what + ". Call this member again when CalculatingSpectrum is false.";
}

TApp::TApp(QObject* parent) : QObject(parent) {}

template <class F>
auto TApp::Guarded(F&& member)
{
    return Automation::guarded(*this, std::forward<F>(member));
}

TMainForm& TApp::Form()
{
    if (!MainForm)
        throw std::runtime_error("Tarvex has no main window.");
    return *MainForm;
}

// Form() runs first, so a missing main window is reported as such rather than as busy.
TMainForm& TApp::IdleForm()
{
    TMainForm& form = Form();
    if (ModelInUse())
        throw Automation::EBusy(BusyText());
    return form;
}

void TApp::FocusWhenVisible()
{
    TMainForm& form = Form();
    // A hidden window is left as it is; it is neither activated nor given focus.
    if (form.isVisible()) {
        form.activateWindow();
        form.setFocus();
    }
}

bool TApp::Calculate(int Accuracy)
{
    // The busy check comes before Accuracy is written, so a refused call changes nothing. The
    // accuracy that was set stays in Calc after the calculation; it is not put back.
    TMainForm& form = IdleForm();
    Calc->Accuracy = Accuracy;
    FocusWhenVisible();
    const bool ok = form.SimulateSpectrum();
    // An aborted calculation leaves the previous spectra in the chart: for a
    // client that is no result.
    return ok && !Simulate->SimulationAborted;
}

// --- documents ---

bool TApp::Open(const QString& FileName, int)
{
    // The file type argument is ignored; OpenTVDFile is always given -1, whereas OpenAs passes the
    // client's type through.
    return Guarded([&] {
        TMainForm& form = IdleForm();
        // The name is checked after IdleForm, so while the program is busy the client gets EBusy
        // even when the name is empty.
        if (FileName.isEmpty())
            return NoFileName("no document was opened");
        return form.OpenTVDFile(Std(FileName), -1);
    });
}

bool TApp::OpenAs(const QString& FileName, int FileType)
{
    return Guarded([&] {
        TMainForm& form = IdleForm();
        if (FileName.isEmpty())
            return NoFileName("no document was opened");
        return form.OpenTVDFile(Std(FileName), FileType);
    });
}

bool TApp::OpenStream(const QByteArray& Stream, int FileType)
{
    return Guarded([&] {
        TMainForm& form = IdleForm();
        // Only 0, 1 and 2 are accepted. For 3 the client's LastMessage reads "must be 0, 1 or 2,
        // not 3", the answer is false and no document is opened.
        if (FileType < 0 || FileType > 2) {
            MessageDlgX->ShowInputError("The file type of a stream must be 0, 1 or 2, not " + std::to_string(FileType) +
                                        ": no document was opened");
            return false;
        }
        // The document's text is UTF-8; anything else is refused before the
        // document is touched.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(utf8.decode(Stream));
        if (utf8.hasError()) {
            MessageDlgX->ShowInputError("The stream is not UTF-8 text: no document was opened");
            return false;
        }
        // The caller's bytes are copied, and a leading UTF-8 byte-order mark is removed before the
        // text is passed on: a 100-byte stream that starts with the mark reaches OpenTVDStream as
        // 97 bytes.
        QByteArray text = Stream;
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        return form.OpenTVDStream(text.toStdString(), FileType);
    });
}

// The file type argument is ignored; the document is always written by SaveTVDFile.
bool TApp::SaveAs(const QString& FileName, int)
{
    return Guarded([&] {
        TMainForm& form = IdleForm();
        if (FileName.isEmpty())
            return NoFileName("the document was not saved");
        // Nobody is asked over the bus: a file holding what the program does
        // not keep is never saved over.
        if (const std::string dropped = Idfio::WhatSavingOverDrops(Std(FileName)); !dropped.empty()) {
            MessageDlgX->ShowInputError("The document was not saved: the file " + Std(FileName) +
                                        " holds what Tarvex does not keep (" + dropped +
                                        "), which saving over it would drop; save it under another name");
            return false;
        }
        return form.SaveTVDFile(Std(FileName));
    });
}

void TApp::Reset()
{
    Guarded([&] {
        TMainForm& form = IdleForm();
        // Dialogs left open would keep snapshots of the old document.
        form.CloseForms();
        form.Reset();
    });
}

QString TApp::get_FileName()
{
    // This uses Form rather than IdleForm, so the name can be read while a calculation runs.
    return Guarded([&] { return Text(Form().TVDFileName); });
}

// --- measured spectra ---

bool TApp::ReadSpectrumData(const QString& FileName, int Format)
{
    // The name and the format are passed to ReadDataFile as given; only the busy state is checked
    // here.
    return Guarded([&] { return IdleForm().ReadDataFile(Std(FileName), Format); });
}

bool TApp::WriteSpectrumData(const QString& FileName)
{
    return Guarded([&] {
        TMainForm& form = IdleForm();
        if (FileName.isEmpty())
            return NoFileName("no spectrum data were written");
        // The main window's command reports a failed write itself; so does this member.
        const bool ok = form.WriteDataFile(Std(FileName), true, true, true, true, true);
        if (!ok)
            ReportSaveFailure(Std(FileName));
        return ok;
    });
}

void TApp::CopySpectrumData()
{
    // This uses Form rather than IdleForm, so copying works while a calculation runs.
    Guarded([&] { Form().EditCopyDataClick(); });
}

void TApp::SaveThumbnailAs(const QString& FileName, int Width)
{
    // The checks run in order, and the member returns nothing. With a width of 0, the client
    // learns only from LastMessage: "must be larger than 0, not 0".
    Guarded([&] {
        TMainForm& form = IdleForm();
        // Nothing to answer: the reason a thumbnail was not saved is the client's LastMessage.
        if (FileName.isEmpty())
            NoFileName("no thumbnail was saved");
        else if (Width <= 0)
            MessageDlgX->ShowInputError("The width of the thumbnail must be larger than 0, not " +
                                        std::to_string(Width));
        else
            form.SaveThumbnailAs(Std(FileName), Width);
    });
}

void TApp::ResizeSpectrum(int NumChannels, bool ResizeCalibration)
{
    // Both arguments are passed to the main window as given, once the busy check has passed.
    Guarded([&] { IdleForm().ResizeSpectrum(NumChannels, ResizeCalibration); });
}

// --- calculations ---

bool TApp::CalculateSpectrum()
{
    return Guarded([&] { return Calculate(AccuracyHigh); });
}

bool TApp::CalculateSpectrumFast()
{
    return Guarded([&] { return Calculate(AccuracyLow); });
}

bool TApp::CalculateSpectrumToDepth(double Depth)
{
    return Guarded([&] {
        // IdleForm runs first, so a busy program wins over a bad depth. For the depth, -1 and NaN
        // are refused (NaN >= 0 is false) and +Inf is taken.
        IdleForm();
        CheckNumber(Depth, "depth", TAllowed::NonNegativeOrInfinite);
        // The restorer is made after the check, so a refused depth leaves MaxDepth untouched;
        // after Calculate returns or throws, MaxDepth is back to its earlier value.
        TRestore<double> depth(Calc->MaxDepth);
        Calc->MaxDepth = Depth;
        return Calculate(AccuracyHigh);
    });
}

bool TApp::FitSpectrum()
{
    return Guarded([&] {
        TMainForm& form = IdleForm();
        // When there is no FitForm, the fit runs without the option check. When there is one, its
        // ShowErrorCheck is unchecked first and stays unchecked after the member returns.
        if (FitForm) {
            FitForm->ShowErrorCheck->setChecked(false);
            // The options as the dialog's "&Fit" would check them: a refused
            // option answers false with the dialog's message.
            if (!FitForm->CheckInput())
                return false;
        }
        FocusWhenVisible();
        return form.FitSpectrum();
    });
}

bool TApp::CalculatePileup()
{
    return Guarded([&] { return IdleForm().CalculatePileup(); });
}

bool TApp::CalculateDualScatteringBackground(bool AddToSpectrum)
{
    return Guarded([&] { return IdleForm().CalculateDSBackground(AddToSpectrum); });
}

void TApp::CreateListOfCrSecs()
{
    Guarded([&] {
        // The command is looked up by its menu path. A missing action throws, which becomes the
        // error reply; trigger runs the same handler as the menu item.
        QAction* command = IdleForm().Action("&Options/&Create list of cross-sections");
        if (!command)
            throw std::runtime_error("The command to create the list of cross-sections is missing.");
        command->trigger();
    });
}

bool TApp::get_CalculatingSpectrum()
{
    // True whenever the members that calculate, fit or change the model
    // answer Busy: the reaction dialog's wait before a calculation and the
    // fit's own calculations included.
    return Guarded([&] {
        // Form() is called only so that a missing main window throws; its result is not used.
        Form();
        return ModelInUse();
    });
}

bool TApp::get_DeleteSpectrumOnCalculate()
{
    return Guarded([&] { return Form().DeleteSpectrumOnCalculate; });
}

void TApp::put_DeleteSpectrumOnCalculate(bool Value)
{
    Guarded([&] { Form().DeleteSpectrumOnCalculate = Value; });
}

bool TApp::get_SpectrumChanged()
{
    return Guarded([&] { return Form().SpectrumChanged; });
}

void TApp::put_SpectrumChanged(bool Value)
{
    Guarded([&] { Form().SpectrumChanged = Value; });
}

bool TApp::get_IncidentIonEnergyIsZero()
{
    // With no Simulate object, the getter answers false and the put changes nothing.
    return Guarded([&] { return Simulate && Simulate->IncidentIonEnergyIsZero; });
}

void TApp::put_IncidentIonEnergyIsZero(bool Value)
{
    Guarded([&] {
        if (Simulate)
            Simulate->IncidentIonEnergyIsZero = Value;
    });
}

// --- messages ---

bool TApp::get_ShowMessages()
{
    return Guarded([&] { return MessageDlgX->ShowMessage; });
}

void TApp::put_ShowMessages(bool Value)
{
    Guarded([&] {
        MessageDlgX->ShowMessage = Value;
        // The progress display follows, for this run only (not saved).
        if (AppearancePreferences)
            AppearancePreferences->ProgressVisible = Value;
    });
}

QString TApp::get_LastMessage()
{
    return Guarded([&] { return Text(MessageDlgX->Get_LastMessage()); });
}

// --- the main window ---

void TApp::Minimize()
{
    Guarded([&] {
        TMainForm& form = Form();
        // OR-ing in the minimized bit keeps the other state bits, so a maximized window that
        // Restore later brings back is still maximized; Restore clears only that bit, and Maximize
        // clears it and adds maximized.
        form.setWindowState(form.windowState() | Qt::WindowMinimized);
    });
}

void TApp::Restore()
{
    Guarded([&] {
        TMainForm& form = Form();
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
    });
}

void TApp::Maximize()
{
    Guarded([&] {
        TMainForm& form = Form();
        form.setWindowState((form.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    });
}

void TApp::BringToFront()
{
    Guarded([&] {
        TMainForm& form = Form();
        form.raise();
        form.activateWindow();
    });
}

void TApp::BringToRear()
{
    Guarded([&] { Form().BringToRear(); });
}

bool TApp::get_Active()
{
    // This answers whether the application as a whole is active, not whether the main window is.
    return Guarded([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

void TApp::Hide()
{
    Guarded([&] { Form().hide(); });
}

void TApp::Show()
{
    Guarded([&] { Form().show(); });
}

bool TApp::get_Visible()
{
    return Guarded([&] { return Form().isVisible(); });
}

int TApp::get_Left()
{
    // For a top-level widget, x() and y() are the position of the frame, whereas width() and
    // height() below are the size of the widget without its frame.
    return Guarded([&] { return Form().x(); });
}

void TApp::put_Left(int Value)
{
    Guarded([&] { PlaceWindow(TEdge::Left, Value); });
}

int TApp::get_Top()
{
    return Guarded([&] { return Form().y(); });
}

void TApp::put_Top(int Value)
{
    Guarded([&] { PlaceWindow(TEdge::Top, Value); });
}

int TApp::get_Width()
{
    return Guarded([&] { return Form().width(); });
}

void TApp::put_Width(int Value)
{
    Guarded([&] { PlaceWindow(TEdge::Width, Value); });
}

int TApp::get_Height()
{
    return Guarded([&] { return Form().height(); });
}

void TApp::put_Height(int Value)
{
    Guarded([&] { PlaceWindow(TEdge::Height, Value); });
}

void TApp::PlaceWindow(TEdge Edge, int Value)
{
    TMainForm& form = Form();
    // A window that is not yet placed on a screen is measured against the primary screen.
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("Tarvex has no screen to place its window on.");
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds (none before the window was shown).
    const QRect frame = form.frameGeometry();
    // The max with 0 keeps the frame sizes from going negative when frameGeometry is not larger
    // than the widget.
    const int frameW = std::max(0, frame.width() - form.width());
    const int frameH = std::max(0, frame.height() - form.height());
    struct TLimits {
        const char* Name;
        long long Low, High;
        const char* LowWhy;
        const char* HighWhy;
    };
    // The smallest width is the largest of 1, the minimum width and the size hint. A minimum of 0
    // with a hint of 400 gives 400.
    const int minW = std::max({1, form.minimumWidth(), form.minimumSizeHint().width()});
    const int minH = std::max({1, form.minimumHeight(), form.minimumSizeHint().height()});
    // The widest client area that still fits on the screen, but never less than the minimum. A
    // 1920-wide area with a 16-pixel frame gives 1904.
    const int width = std::max(minW, area.width() - frameW);
    const int height = std::max(minH, area.height() - frameH);
    TLimits limits{};
    switch (Edge) {
    case TEdge::Left:
        // The highest left edge still leaves the whole frame on the screen. With an area from 0 to
        // 1919 and a frame 1000 wide, it is 920; for a frame wider than the area, the max keeps it
        // at the left edge.
        limits = {"left edge", area.left(), std::max<long long>(area.left(), area.right() + 1 - frame.width()),
                  "the screen's left edge", "where the window still lies on the screen"};
        break;
    case TEdge::Top:
        limits = {"top edge", area.top(), std::max<long long>(area.top(), area.bottom() + 1 - frame.height()),
                  "the screen's top edge", "where the window still lies on the screen"};
        break;
    case TEdge::Width:
        limits = {"width", minW, width, "the smallest width the window allows", "the width of the screen"};
        break;
    case TEdge::Height:
        limits = {"height", minH, height, "the smallest height the window allows", "the height of the screen"};
        break;
    }
    // std::clamp needs its low bound not above its high bound, which the max guarantees. In long
    // long, the comparison with an int Value cannot overflow. Example: put_Width(5000) on that
    // screen is taken as 1904.
    const long long taken = std::clamp<long long>(Value, limits.Low, std::max(limits.Low, limits.High));
    // The reason is picked by direction: a value taken smaller than the one given was capped by
    // the high limit and quotes HighWhy, otherwise LowWhy.
    if (taken != Value)
        MessageDlgX->Set_LastMessage(" The window's " + std::string(limits.Name) + " " + std::to_string(Value) +
                                     " was taken as " + std::to_string(taken) + ", " +
                                     (taken < Value ? limits.HighWhy : limits.LowWhy) + ".");
    // taken lies between bounds that came from int values, so it fits in an int.
    const int v = int(taken);
    switch (Edge) {
    case TEdge::Left: form.move(v, form.y()); break;
    case TEdge::Top: form.move(form.x(), v); break;
    case TEdge::Width: form.resize(v, form.height()); break;
    case TEdge::Height: form.resize(form.width(), v); break;
    }
    // A new size keeps the whole window on the screen.
    const QRect now = form.frameGeometry();
    const int x = std::clamp(now.x(), area.left(), std::max(area.left(), area.right() + 1 - now.width()));
    const int y = std::clamp(now.y(), area.top(), std::max(area.top(), area.bottom() + 1 - now.height()));
    if (x != now.x() || y != now.y())
        form.move(x, y);
}

bool TApp::get_ToolbarVisible()
{
    // isVisibleTo the main window reports the bar's own setting, so the answer holds even while
    // the main window is hidden.
    return Guarded([&] { return Form().ToolBar()->isVisibleTo(&Form()); });
}

void TApp::put_ToolbarVisible(bool Value)
{
    Guarded([&] { Form().ToolBar()->setVisible(Value); });
}

bool TApp::get_MenuVisible()
{
    return Guarded([&] { return Form().menuBar()->isVisibleTo(&Form()); });
}

void TApp::put_MenuVisible(bool Value)
{
    Guarded([&] { Form().menuBar()->setVisible(Value); });
}

bool TApp::get_StatusbarVisible()
{
    return Guarded([&] { return Form().statusBar()->isVisibleTo(&Form()); });
}

void TApp::put_StatusbarVisible(bool Value)
{
    Guarded([&] { Form().statusBar()->setVisible(Value); });
}

void TApp::put_ControlsVisible(bool Value)
{
    Guarded([&] {
        // Each put runs its own Guarded nested inside this one, so they take effect in this order
        // and an exception in one stops the ones after it.
        put_ToolbarVisible(Value);
        put_MenuVisible(Value);
        put_StatusbarVisible(Value);
    });
}

int TApp::get_BorderStyle()
{
    return Guarded([&] {
        // The answer is 1 for frameless, 0 for a plain Qt::Window without customise or fixed-size
        // hints, and -1 for any other combination.
        const Qt::WindowFlags flags = Form().windowFlags();
        if (flags & Qt::FramelessWindowHint)
            return 1;
        // The normal sizeable frame: a plain window without customised hints.
        const bool customised = flags & (Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
        return (flags & Qt::WindowType_Mask) == Qt::Window && !customised ? 0 : -1;
    });
}

void TApp::put_BorderStyle(int Value)
{
    Guarded([&] {
        // Values other than 0 and 1 are ignored without a message.
        if (Value != 0 && Value != 1)
            return;
        TMainForm& form = Form();
        const bool shown = form.isVisible();
        // Only the frameless hint is switched, and the other flags are kept, so after a put of 0
        // the getter can still answer -1.
        form.setWindowFlag(Qt::FramelessWindowHint, Value == 1);
        // Changing the flags hides a shown window.
        if (shown)
            form.show();
    });
}

void TApp::put_CloseButtonEnabled(bool Value)
{
    Guarded([&] { Form().SetCloseButtonEnabled(Value); });
}

bool TApp::get_TargetOutItemVisible()
{
    return Guarded([&] {
        // A missing action answers false.
        QAction* item = Form().Action("&Target/TargetOut...");
        return item && item->isVisible();
    });
}

void TApp::put_TargetOutItemVisible(bool Value)
{
    Guarded([&] { Form().SetTargetOutVisible(Value); });
}

// --- the chart ---

bool TApp::get_LegendVisible()
{
    return Guarded([&] { return Form().RBSChart()->LegendVisible(); });
}

void TApp::put_LegendVisible(bool Value)
{
    Guarded([&] {
        TRBSChart* chart = Form().RBSChart();
        // The chart is replotted straight away, so the change shows before the member returns.
        chart->SetLegendVisible(Value);
        chart->replot();
    });
}

bool TApp::get_LegendOutsideOfChart()
{
    return Guarded([&] { return Form().RBSChart()->LegendOutsideOfChart; });
}

void TApp::put_LegendOutsideOfChart(bool Value)
{
    Guarded([&] {
        TRBSChart* chart = Form().RBSChart();
        chart->SetLegendOutside(Value);
        chart->replot();
    });
}

QString TApp::get_TopAxisCaption()
{
    return Guarded([&] { return Text(Form().RBSChart()->EnergyAxisCaption); });
}

void TApp::put_TopAxisCaption(const QString& Value)
{
    Guarded([&] {
        TRBSChart* chart = Form().RBSChart();
        // Form runs before the length check, so a missing window is reported first. The caption is
        // checked before it is stored, then the top axis is redrawn before the replot.
        CheckText(Value, "top axis caption", MaxCaptionLength);
        chart->EnergyAxisCaption = Std(Value);
        chart->DrawTopAxis();
        chart->replot();
    });
}

// --- the process ---

QString TApp::get_Version()
{
    return Guarded([&] { return Text(Progver::ProgramVersion()); });
}

bool TApp::Standalone()
{
    // The answer is the negation of whether the process runs as a server.
    return Guarded([&] { return !Oleutils::RunningAsOLEServer(); });
}

QString TApp::get_OLEUser()
{
    return Guarded([&] { return Text(OLEUser); });
}

void TApp::put_OLEUser(const QString& Value)
{
    Guarded([&] {
        // A name of 1001 characters is refused with "is 1001 characters long; at most 1000 are
        // taken", and OLEUser keeps its old value.
        CheckText(Value, "name of the client", MaxCaptionLength);
        OLEUser = Std(Value);
    });
}

QString TApp::get_SRIMDirectory()
{
    return Guarded([&] { return Text(Path->SRIM2003Path); });
}

void TApp::put_SRIMDirectory(const QString& Value)
{
    Guarded([&] {
        // The folder is held to MaxPathLength before Path is changed. The new value is kept in
        // Path even when writing it to the settings store fails.
        CheckText(Value, "SRIM folder", MaxPathLength);
        Path->SRIM2003Path = Std(Value);
        // A settings store that cannot be written is not reported.
        (void)Path->WriteSRIM2003Path();
    });
}

} // namespace uOleAuto
