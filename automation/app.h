#pragma once
// "Tarvex.App": the application object. It holds nothing of its own: every
// member acts on the process's main window (MainForm), its chart and the
// program-wide model objects at the time of the call, and runs inside
// Automation::guarded() (an exception becomes an error reply on the bus and
// is passed on to a C++ caller).
//
// Booleans are plain bool, texts QString, a document handed over as bytes a
// QByteArray of UTF-8 text. A property X is the pair get_X / put_X.
//
// Members that calculate, fit, open, save, reset, read, write or resize a
// spectrum, or build the cross-section list, throw Automation::EBusy while a
// calculation or another long command runs (their events let calls in) and
// change nothing; getters and the window members answer as always.
//
// The calculations answer false when the input check fails, the engine
// fails or the calculation was aborted (the chart then keeps its previous
// spectra); LastMessage tells which.

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <string>

class QWidget;
class TMainForm;

namespace uOleAuto {

class TApp : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TApp(QObject* parent = nullptr);

    // The text of the Busy error: what keeps Tarvex busy (a calculation, a
    // fit, the Reactions dialog waiting for its choice, ...) and when to call
    // again. get_CalculatingSpectrum answers true for as long as such a
    // refusal can come.
    static std::string BusyText();
    // True while the members that change or use the model answer Busy: a
    // calculation, fit or other long command runs, or this call runs inside
    // another client's command that waits (for a person at a message box,
    // the remarks box or a dialog it shows, or on the events it lets run),
    // or another client left a window open that waits for a person (see
    // HoldForCaller()), so that no command runs inside another. Members that
    // only read answer meanwhile.
    static bool ModelInUse();
    // The call being answered runs inside another one.
    static bool InsideAnotherCommand();
    // The window `Window` (a dialog), which the call being answered shows
    // and leaves open, waits for a person on behalf of the calling client:
    // until it is hidden, the members of other clients that change or use
    // the model answer Busy naming it, so that its Cancel, which puts back
    // what it found, undoes nothing another client was told was done. The
    // caller's own members are served. Nothing outside a D-Bus call.
    static void HoldForCaller(QWidget* Window);
    // The open window that another client than the caller holds (see
    // HoldForCaller()); null when there is none.
    static const QWidget* WindowHeldByAnotherClient();

public Q_SLOTS:
    bool Open(const QString& FileName, int FileType);
    bool CalculateSpectrum();
    bool SaveAs(const QString& FileName, int FileType);
    bool ReadSpectrumData(const QString& FileName, int Format);
    void Minimize();
    void Restore();
    void BringToFront();
    bool WriteSpectrumData(const QString& FileName);
    void CopySpectrumData();
    bool get_Active();
    void Hide();
    void Show();
    bool FitSpectrum();
    bool get_DeleteSpectrumOnCalculate();
    void put_DeleteSpectrumOnCalculate(bool Value);
    bool get_ShowMessages();
    void put_ShowMessages(bool Value);
    QString get_LastMessage();
    void Maximize();
    bool CalculateSpectrumFast();
    bool get_CalculatingSpectrum();
    bool get_SpectrumChanged();
    void put_SpectrumChanged(bool Value);
    QString get_FileName();
    bool CalculateSpectrumToDepth(double Depth);
    int get_Left();
    void put_Left(int Value);
    int get_Width();
    void put_Width(int Value);
    int get_Top();
    void put_Top(int Value);
    int get_Height();
    void put_Height(int Value);
    QString get_Version();
    void CreateListOfCrSecs();
    void SaveThumbnailAs(const QString& FileName, int Width);
    bool Standalone();
    void BringToRear();
    bool OpenAs(const QString& FileName, int FileType);
    bool get_LegendVisible();
    void put_LegendVisible(bool Value);
    bool get_LegendOutsideOfChart();
    void put_LegendOutsideOfChart(bool Value);
    QString get_TopAxisCaption();
    void put_TopAxisCaption(const QString& Value);
    bool OpenStream(const QByteArray& Stream, int FileType);
    bool get_IncidentIonEnergyIsZero();
    void put_IncidentIonEnergyIsZero(bool Value);
    bool get_Visible();
    void Reset();
    bool get_ToolbarVisible();
    void put_ToolbarVisible(bool Value);
    bool get_MenuVisible();
    void put_MenuVisible(bool Value);
    bool get_StatusbarVisible();
    void put_StatusbarVisible(bool Value);
    void put_ControlsVisible(bool Value);
    void ResizeSpectrum(int NumChannels, bool ResizeCalibration);
    int get_BorderStyle();
    void put_BorderStyle(int Value);
    QString get_OLEUser();
    void put_OLEUser(const QString& Value);
    QString get_SRIMDirectory();
    void put_SRIMDirectory(const QString& Value);
    bool CalculatePileup();
    bool CalculateDualScatteringBackground(bool AddToSpectrum);
    void put_CloseButtonEnabled(bool Value);
    bool get_TargetOutItemVisible();
    void put_TargetOutItemVisible(bool Value);

private:
    template <class F>
    auto Guarded(F&& member);
    // The main window; throws when there is none.
    static TMainForm& Form();
    // The main window, refusing with EBusy while a long command runs.
    static TMainForm& IdleForm();
    // Accuracy 0 or 1, the main window focused when shown, the calculation;
    // false also after an abort.
    bool Calculate(int Accuracy);
    static void FocusWhenVisible();
    // Left, Top, Width or Height of the main window: a value that would put
    // the window beyond the screen it is on, or size it beyond that screen
    // or below its smallest size, is taken as the nearest that fits, and
    // LastMessage says so; a new size moves the window back onto the screen.
    enum class TEdge { Left, Top, Width, Height };
    static void PlaceWindow(TEdge Edge, int Value);
};

} // namespace uOleAuto
