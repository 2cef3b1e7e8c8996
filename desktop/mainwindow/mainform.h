#pragma once
// The main window: menus, the spectrum chart, the status bar and the
// document flags that all commands share.
//
// Commands that run the physics (calculate, pile-up, background, building
// the reaction list) run under a TBusyGuard (busyguard.h): progress reports
// let window events run meanwhile, so every command that would replace or
// free the model or the chart's spectra first asks Busy() and is refused
// while it is true; the menus (except "&Abort calculation") and the model
// dialogs are disabled and change notices wait for the end of the command.
//
// The few commands whose windows do not exist yet (the calculators, the
// resize of the measurement) say so through the message service.

#include "engine/modelcheck.h"
#include "foundation/windowkit/pmform.h"

#include <QLabel>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QPrinter;
class QToolBar;
class TRBSChart;
class TSpectrum;
struct TSpectraBeforeDetector;
class IStatusPanel;
class TChangeNoticeReceiver;
class TReactForm;

class TCrSecData;
class TListOfCrSecs;

// The cross-section selection in ListOfCrSecs matches the model. Reads and
// assigns like a bool. Made true, it keeps a copy of the selection with the
// projectile, scattering angle and isotope option it was made for; assigned
// false it forgets them.
class TReactionChoice {
public:
    TReactionChoice();
    ~TReactionChoice();
    TReactionChoice(const TReactionChoice&) = delete;
    TReactionChoice& operator=(const TReactionChoice&) = delete;
    TReactionChoice& operator=(bool Value);
    operator bool() const { return value_; }
    // After the projectile, the scattering angle, the isotope option or the
    // target's elements may have changed (a change notice): the choice
    // holds while those are the values it was made for and its selection
    // covers every element of the target. A choice dropped by an earlier
    // change comes back, with the kept selection, when they are again what
    // it was made for (a Cancel that restores them, or the old value typed
    // again); a value changed to the one already held drops nothing.
    // CheckTarget: the target's elements may have changed.
    void Follow(bool CheckTarget);
    // Why there is no choice, for a client that cannot be shown the
    // reaction dialog: the change since the choice was made that dropped it
    // ("the scattering angle changed from 165.00° to 150.00°"), or that none
    // was made for this document; empty while the choice holds.
    std::string WhyMissing() const;
    // A document saved without a choice reopens so: no choice, and the
    // reason it was missing when saved (empty: none given) as WhyMissing.
    void SavedWithout(const std::string& Why);
    // A limit (EMin or EMax) put on entry Index of the list while the choice
    // is dropped is the user's edit of that data set: the kept selection's
    // same data set takes it as well, so that the choice comes back with it.
    // One the kept selection does not hold is named when the choice comes
    // back (its edit does not come back with it).
    void LimitPut(int Index, double TCrSecData::*Limit);

private:
    struct TKey {
        int Z = 0;
        double M = 0, Theta = 0;
        bool Isotopes = false;
        bool operator==(const TKey&) const = default;
    };
    static TKey KeyOfModel();
    bool value_ = false;
    bool kept_ = false;
    TKey key_;
    std::string savedWhy_;
    std::unique_ptr<TListOfCrSecs> list_;
    // The data sets, outside the kept selection, whose limits were put while
    // the choice was dropped.
    std::vector<std::string> limitsNotKept_;
};
extern TReactionChoice ReactionsChoosen;
// The document holds no unsaved change. Reads and assigns like a bool; the
// main window's title shows "*" while it is false.
class TDataSavedFlag {
public:
    TDataSavedFlag& operator=(bool Value);
    operator bool() const { return value_; }
    // A dialog's edit reached the main window as a change notice (the
    // document changed; Changes() does not count it: the dialog's Cancel
    // may take it back).
    void ModelEdited();
    // How many times the document was marked changed other than by a
    // dialog's change notice (a calculation, a fit, a read, ...).
    unsigned long long Changes() const { return changes_; }

private:
    void Set(bool Value);
    bool value_ = true;
    unsigned long long changes_ = 0;
};
extern TDataSavedFlag DataSaved;
// The client that holds this instance: "User" for a user start, empty for
// an automation start (set by Tarvex::Startup); automation clients write it.
extern std::string OLEUser;

class TMainForm;
extern TMainForm* MainForm;

// A status-bar panel: text() holds the whole message; a message wider than
// the panel is drawn cut at its end with an ellipsis.
class TStatusPanelLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The text as drawn at the panel's present width.
    QString ShownText() const;
    // Sets the message and makes the whole of it the panel's tooltip.
    void SetMessage(const QString& Text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Addresses of the help menu's web pages: the settings "HomePageURL" and
// "IBANDLURL" of the version's group, else the product's page and IBANDL's.
std::string HomePageURL();
std::string IBANDLPageURL();

class TMainForm : public TPMMainForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- document state ---
    std::string TVDFileName;
    bool DeleteSpectrumOnCalculate = true;
    bool CalculatingSpectrum = false;
    bool SpectrumChanged = false;
    void SetTVDFileName(const std::string& Value);
    // The title as shown, without the modified marker ("TARVEX - name").
    QString Caption() const;

    TRBSChart* RBSChart() const { return chart_; }

    // True while a calculation holds the model and the spectra.
    bool Busy() const;
    // What keeps the window busy, for a client's refusal: "a calculation is
    // running", "a fit is running", "the Reactions dialog waits for its
    // choice of cross sections", "the window \"...\" waits for an answer"
    // (a message or dialog the command shows), ...; empty while not Busy().
    std::string BusyWith() const;

    // --- documents ---
    void Reset();
    // FileType: -1 by extension, 0 old text family, 1 IBA data format,
    // 2 native XML family; any other value counts as -1.
    bool OpenTVDFile(const std::string& FileName, int FileType);
    // A document handed over as its bytes (automation): FileType 0 old text,
    // 1 IBA data format, 2 native XML; any other value returns false and
    // changes nothing. The document has no name afterwards.
    bool OpenTVDStream(const std::string& Text, int FileType);
    bool SaveTVDFile(const std::string& FileName);
    // Yes 6, No 7, Cancel 2; Cancel also when Yes was answered and the save
    // did not succeed.
    int QuerySaveCurrentFile();
    // Closes the dialogs that edit the document (their snapshots belong to it).
    void CloseForms();
    // A RUMP sample description into Target and Foil; a successful read
    // marks the document changed and posts target notice 1.
    bool ReadRUMPSampleFile(const std::string& FileName);

    // --- measured spectra ---
    bool ReadDataFile(const std::string& FileName, int Format);
    static void CalculateSmoothedData(const TSpectrum& Spectrum, TSpectrum& Smoothed, int Width);

    // Spectrum-data text file: a header line, then channels 1..the last
    // channel of the experimental or simulated spectrum, tab-separated, the
    // chosen columns in the 23-character exponent form. False, silently, when
    // the file cannot be written (a previous file then stays as it was, the
    // reason in LastSaveError()).
    bool WriteDataFile(const std::string& FileName, bool WriteChannelNumbers, bool WriteExpData,
                       bool WriteExpSmoothData, bool WriteSimData, bool WriteElementData);
    // Channel, experimental and simulated counts per line: the shortest
    // general form with the user's decimal separator, no group separators.
    std::string CopyDataText() const;

    // The chart as a BMP picture W pixels wide (at most the chart's width),
    // its height in proportion, smoothly scaled. False, and nothing written,
    // for an empty name, W <= 0 or a chart without size; a file that cannot
    // be written is reported ("Unable to write to file ...").
    bool SaveThumbnailAs(const std::string& FileName, int W);
    // The measured spectrum re-binned to NumChannels channels, every count
    // kept. With ResizeCalibration the energy calibrations (the default one
    // and each per-ion one in use) follow: a times f, c times f squared
    // (f = old / new channel count), and a charted simulation is calculated
    // again. Axis ranges, fit regions and the tools' channels follow the new
    // channel width; the document becomes unsaved. False, nothing changed,
    // for NumChannels <= 0, a measured spectrum of fewer than two channels
    // or during a calculation.
    bool ResizeSpectrum(int NumChannels, bool ResizeCalibration);
    // The detector's sensitivity read by the detector dialog (Format 1 or 2
    // a data file or IBA document, 3 a text table); its result.
    bool ReadSensitivityFile(const std::string& FileName, int Format);

    // The printed experimental conditions: document, measurement, ion, then
    // the reports of setup, calculation, target, foil, window and reactions.
    std::string ConditionsReport() const;
    // Prints the conditions (portrait, job "TARVEX_experimental_conditions")
    // and the chart (landscape, job "TARVEX_Graph") on Printer. A printer
    // writing one PDF file receives both parts as pages of that file. False
    // when the printer could not paint.
    bool PrintDocument(QPrinter& Printer, bool Conditions, bool Graph);

    // --- calculation ---
    // Builds the cross-section list for the model (Rutherford offered
    // chosen), runs SigmaCalc for data it lacks; a fresh choice also takes
    // the SigmaCalc data that fit the scattering angle. False when the target
    // holds no element.
    bool CreateAndSelectCrSecs();
    // The list for the model; without a choice a missing catalogue is
    // announced and written first. False (reported) when the list is empty.
    bool CreateListOfCrSecs();
    // SigmaCalc runs for the reactions whose data are missing or outdated,
    // each announced in a small window.
    void CreateSigmaCalcCrSecs();
    // "&Reactions": the list, then the reaction dialog; OK makes the choice.
    void ReactionsMenuClick();
    // The input check; Error is set and the last failing check reported.
    // Remarks: also the remarks on chosen data that add nothing or were
    // measured at another angle.
    void CheckSimulateInput(bool& Error, bool Remarks = true);
    // Runs the reactions command when no choice is made, then the input
    // check. An automation member with messages off gets no dialog that
    // nobody would see: without a choice it fails at once and says why.
    bool ChooseReactionsAndCheckInput(bool Remarks = true);
    // The check every command that calculates from the model passes before
    // it starts (the spectrum, its background, the pile-up of the calculated
    // spectrum): ChooseReactionsAndCheckInput, then the model's values as
    // the engine checks them. A value it refuses is reported under Title,
    // Problem followed by the engine's text naming the field ("Problem
    // calculating spectrum: invalid value: Setup incident energy = unset").
    // False when refused; nothing has changed then.
    bool CheckModelBeforeCalculation(const char* Title, const char* Problem, bool Remarks = true);
    // An automation member runs while messages are off: a window that waits
    // for a person would wait for ever.
    static bool NobodyToAsk();
    // The reason a calculation without a choice is refused when NobodyToAsk().
    static std::string NoChoiceText();
    // The spectrum of the model into the chart. False when refused, after an
    // engine problem (both reported) and when aborted ("Calculation of
    // spectrum was aborted."; the chart keeps the previous spectra).
    bool SimulateSpectrum();
    void SimulatedSpectraToSeries(bool ElementSpectra);
    void SeriesToSimulatedSpectra(bool ElementSpectra);
    // The dual-scattering background into its series; with AddToSpectrum
    // also added to the simulated series, whose pile-up shown beside it
    // becomes that of the sum (the pile-up the background adds joins it,
    // as a calculation with dual scattering shows it). Refused (reported, false) by the
    // check before a calculation and, while DeleteSpectrumOnCalculate is
    // on, when the simulated spectrum shown was calculated under another
    // setup (with it off, spectra are added on purpose: a remark names the
    // setups), and when it is to be added to a spectrum that holds dual
    // scattering already (made with a remark while spectra are added on
    // purpose). False (reported with the engine's reason) after an engine
    // problem, and when aborted (reported; no background is made).
    bool CalculateDSBackground(bool AddToSpectrum);
    // The detector effects of the setup (pile-up when it asks for pile-up,
    // the live-time correction when it asks for that) applied once to the
    // simulated spectrum shown as its calculation made it before them: the
    // spectra a calculation with those options gives, however often it is
    // called. A simulated spectrum opened with a document is taken as
    // calculated from the model the document records with it (its own
    // where it records none): the pile-up shown beside it and the live-time
    // correction that model had on are taken out; a pile-up it holds that
    // is not shown beside it refuses the command (a remark while spectra
    // are added on purpose). Refused as the background is, except that the
    // detector effects themselves may differ from those of the calculation.
    // The dual-scattering background shown stays as it is. False after an
    // engine problem and when aborted (reported; the spectra shown stay).
    bool CalculatePileup();
    // Deletes the simulated spectrum, its element and isotope spectra and
    // its record (what it was calculated from): the window's Delete
    // simulated data and a script's Spectrum.Delete(2) alike.
    void DeleteSimulatedSpectrum();
    // Pile-up of the measured spectrum into the pile-up series. Without a
    // measured spectrum or a real time of the measurement there is nothing
    // to calculate: says so, changes nothing and returns false; so does a
    // time, pile-up model or number of passes the check refuses (the
    // reaction choice plays no part). Esc ends the passes (reported, false)
    // and the pile-up shown stays as it was.
    bool CalculatePileupExp();
    // The pile-up series subtracted from the measured spectrum.
    void SubtractPileup();

    // --- fit ---
    // The fit with the options of the fit dialog: the reaction dialog once
    // when no choice exists, the input check, the fit against the charted
    // measurement (CalculatingSpectrum is true meanwhile), then the spectrum
    // calculated once more unless the user aborted the fit and the chart
    // already holds the spectrum of the values put back (a warning "Fit
    // failed", or "Fit aborted", with the reason after a failure). False
    // when the input check or the fit failed. After every fit the status bar
    // names how it ended, its iterations and the chi-square of the values at
    // its start and at its end, and so does the last message (automation
    // reads it), failures included; the chi-square panel and an open result
    // window show the chi-square of the model the fit leaves.
    bool FitSpectrum();
    // The spectrum of the values a fit left into the chart: calculated as
    // any spectrum, and where spectra are added on purpose (the sum shown
    // as before) also kept alone, whose chi-square the fit ends with. False
    // when refused or aborted.
    bool ChartSpectrumOfFit();

    // --- chi-square of measurement against simulation over Regions (the
    // fit's chi-square; the norm is the chi-square per degree of freedom:
    // over its data points less the parameters of the fit that gave the
    // simulated spectrum, none when no fit gave it) ---
    void Chi2(double& Chi2Value, double& Chi2Norm);
    // Regions->Chi2 and Chi2Red, and the text of status panel 3 (its tooltip
    // says how the degrees of freedom are counted); the chi-square window
    // shows the same.
    void ShowChi2();
    // Whether the chart's simulated spectrum gives ModelChi2 against its
    // measurement (false when ModelChi2 is not a number: nothing to compare).
    bool ChartHoldsSpectrumOf(double ModelChi2);
    // Parameters of the fit whose spectrum the chart shows; 0 after any
    // other calculation, a new measurement or document.
    int Chi2FittedParameters() const { return chi2FittedParameters_; }

    // --- first showing: a document named on the command line ---
    void OpenCommandLineDocument();

    // --- plot ---
    bool AutoScaling() const;
    void SetAutoScaling(bool Value);
    // Show state: the Plot menu's mark (the chart's popup menu holds the
    // same entries) and the series' visibility set together. The pile-up
    // series has no entry; the element and isotope setters act on the
    // element series whose title names an element or an isotope.
    void SetExpSpectrumActive(bool Value);
    void SetSimSpectrumActive(bool Value);
    void SetPileupSpectrumActive(bool Value);
    void SetElementSpectraActive(bool Value);
    void SetIsotopeSpectraActive(bool Value);
    // The six in the order experimental, simulated, pile-up, smoothed, element, isotope.
    void SetSpectraActive(bool Exp, bool Sim, bool Pileup, bool Smoothed, bool Element, bool Isotope);
    // Measured and simulated shown, the rest hidden; entries enabled by content.
    void ResetShowSpectra();
    // The show entries are enabled when their series hold counts (left as
    // they are while a calculation runs).
    void SetExpSpectrumEnabled();
    void SetSimSpectrumEnabled();
    void SetSmoothedSpectrumEnabled();
    void SetElementSpectraEnabled();
    void SetIsotopeSpectraEnabled();
    void SetSpectraEnabled();

    // --- window, for automation ---
    // The close button of the frame; while it is off a close from the frame
    // is refused ("&Exit" still closes). A shown window stays where it was.
    void SetCloseButtonEnabled(bool Value);
    bool CloseButtonEnabled() const { return closeButtonEnabled_; }
    // Puts the window below the other windows.
    void BringToRear();
    // The hidden entry "&Target/TargetOut..." (editing the outgoing path's target).
    void SetTargetOutVisible(bool Value);
    // True while automation clients hold objects of this process: closing
    // the window then asks first whether to close all the same.
    std::function<bool()> AutomationObjectsAlive;
    // Called when the window has accepted its closing (the program ends with
    // it).
    std::function<void()> Closed;

    // Each "&Read spectrum data" entry shown when its format is switched on
    // in the preferences, the toolbar's ASCII, CAM and User buttons with it;
    // CAM and User are offered (enabled, button shown) only while their
    // reader or plug-in is present, the entry saying why it is not.
    void SetSpectrumDataVisible();
    // Shows the preferences; OK adjusts the spectrum-data entries and the toolbar.
    void PreferencesClick();
    QToolBar* ToolBar() const { return toolBar_; }
    // Edges of the menu and toolbar pictures at the window's resolution.
    int MenuImageSize() const { return menuImageSize_; }
    int ToolbarImageSize() const { return toolbarImageSize_; }
    // The toolbar button that repeats a menu action (by caption path).
    QAction* ToolButton(const std::string& Path) const;

    // Menu actions by caption path ("&File/&Open..."), for tests and automation.
    QAction* Action(const std::string& Path) const;
    TStatusPanelLabel* StatusPanel(int i) const { return panels_[size_t(i)]; }
    // A double click on the status bar at Pos (status bar coordinates): on
    // the chi-square panel (3) or right of all panels it opens "Χ² &evaluation...".
    void StatusBarDoubleClick(const QPoint& Pos);
    // The chart's right-click menu.
    QMenu* ChartPopupMenu() const { return popupMenu_; }

    // Smoothing width of the smoothed experimental spectrum: the smoothing
    // dialog's (5 while that dialog does not exist).
    int SmoothWindowWidth() const;
    void SetSmoothWindowWidth(int Value);
    // Shows or hides the smoothed series; the Plot menu's mark and the
    // smoothing dialog's check box follow.
    void SetSmoothedSpectrumActive(bool Value);

    // Refreshes the visible spectrum tools (data reader, integrate, nearest
    // elements) from the chart; run whenever the chart's series change.
    void UpdateSpectrumForms();

public Q_SLOTS:
    void FileNewClick();
    void FileOpenClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void OpenDataFile(int Format);
    void CalculateSpectrumClick();
    void CalculateSpectrumFastClick();
    void AbortCalculationClick();
    void UnzoomClick();
    void WriteSpectrumDataClick();
    void EditCopyDataClick();
    void EditCopyPageClick();
    void FilePrintClick();
    void ToolsResizeSpectrumClick();
    // "S&pectrum...": the series dialog on the first shown of the measured,
    // smoothed and simulated spectra; "No spectrum" when none is shown.
    void ShowSpectrumDialogClick();
    // The deletes ask first; the measured one empties the measured and
    // smoothed series (titles "Experimental", "Smoothed"), the simulated one
    // the simulated and element series (measured, smoothed, pile-up and
    // background kept).
    void DeleteExperimentalDataClick();
    void DeleteSimulatedDataClick();

    // A file dropped on the window (the first of several): opened as a document.
    bool OpenDroppedFile(const std::string& FileName);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void SetPixelsPerInch(int DPI) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TBusyGuard;
    void CreateMenus();
    // The status line and last message after a fit (Failure: its reason,
    // empty after success; StartChi2: the chi-square of the values at its
    // start, NaN where unknown); returns that line.
    std::string ShowFitEnding(const std::string& Failure, double StartChi2);
    // The chi-square panel's text, its tooltip (how the degrees of freedom
    // are counted, Counted) and the chi-square window; empty texts empty them.
    void ShowChi2Texts(const QString& Value, const QString& Counted);
    // A shown result window after a fit that put the start values back.
    void ShowRestoredFitResults(const std::string& Ending);
    QAction* AddAction(QMenu* menu, const QString& caption, const QKeySequence& key = {});
    QAction* AddNotYet(QMenu* menu, const QString& caption, const QKeySequence& key = {});
    // The save question's answer: Yes saves; a save that did not succeed
    // turns it into Cancel.
    int SaveOnYes(int Answer);
    // Asks for a name (proposing Proposal) and saves under it.
    void SaveAs(const QString& Proposal);
    // Saving over a file that holds what the program does not keep drops it:
    // the question names what and offers Save As instead (Yes), saving over
    // it (No) or neither (Cancel). True when the file may be saved over.
    bool MaySaveOver(const std::string& FileName, const std::string& Dropped);
    // The open document came from another program's IBA data format file:
    // Save leaves that file as it is and asks for a name of our own.
    bool foreignSource_ = false;
    // Reads a document from the file or, with Text, from memory.
    bool ReadDocument(const std::string& FileName, const std::string* Text, int FileType);
    void AfterOpen(const std::string& FileName, bool AutoScale, const struct TOpenedChart& chart);
    void SetSimSeriesHeader();
    // The smoothed series calculated from the measured one, titled after it
    // with " (Smoothed)", as many channels as it has.
    void SmoothExpSeries();
    void SetMenusEnabled(bool Value);
    // The end of a calculation or pile-up run: after an abort AbortedText is
    // reported, after a successful run (Ok) the engine's spectra go into the
    // chart; then the engine's spectra are freed, the flags of the end of a
    // run set, the chart scaled, the show entries and the chi-square updated.
    void EndEngineRun(bool Ok, const char* AbortedText);
    // Change notices from the dialogs.
    void TargetChanged(int Code);
    void SetupChanged(int Code);
    void CalcChanged(int Code);
    // Pile-up notice: 1 calculates the measurement's pile-up, 2 subtracts it (in this order).
    void DoPileup(int Code);
    // Fit notice: the fit, a beep, then the notices that show the fitted values.
    void PerformFit(int Code);
    // Chi-square notice: the status bar's chi-square, the fit dialog refreshed.
    void Chi2Changed(int Code);
    // Smoothing notice: 1 shows or hides the smoothed series as the smoothing
    // dialog says, 2 recalculates it with the dialog's width.
    void SmoothChange(int Code);
    // Refuses a command while a calculation runs; true when refused.
    bool RefuseWhileBusy();
    void Replot();
    // The panel under x (status bar coordinates), the panel count right of
    // all panels, -1 between panels.
    int StatusPanelAt(int X) const;

    TRBSChart* chart_;
    std::vector<TStatusPanelLabel*> panels_;
    std::vector<std::unique_ptr<IStatusPanel>> statusPanels_;
    TChangeNoticeReceiver* notices_ = nullptr;
    std::map<std::string, QAction*> actions_;
    std::map<std::string, QAction*> toolButtons_;
    QToolBar* toolBar_ = nullptr;
    // Menu entries with a picture: the entry and the picture's resource name.
    std::vector<std::pair<QAction*, QString>> pictures_;
    int chi2FittedParameters_ = 0;
    int menuImageSize_ = 16;
    int toolbarImageSize_ = 24;
    std::vector<QMenu*> menus_;
    QAction* abortAction_ = nullptr;
    QAction* targetOutAction_ = nullptr;
    bool closeButtonEnabled_ = true;
    QAction* autoScaleAction_ = nullptr;
    QAction* showExpAction_ = nullptr;
    QAction* showSimAction_ = nullptr;
    QAction* showSmoothAction_ = nullptr;
    QAction* showElementsAction_ = nullptr;
    QAction* showIsotopesAction_ = nullptr;
    QAction* logXAction_ = nullptr;
    QAction* logYAction_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    // What runs, for BusyWith().
    bool reactionDialogOpen_ = false;
    bool fitting_ = false;

    // The values of the current model, as a simulated spectrum records them.
    static std::vector<Modelcheck::TModelValue> CurrentModelValues();
    // The engine's spectra before the detector effects of the calculation
    // just made, for the record of the spectrum shown.
    static std::shared_ptr<TSpectraBeforeDetector> EngineSpectraBeforeDetector();
    // The simulated spectrum shown is the one whose spectra before the
    // detector effects are kept.
    bool ShownSpectrumBeforeDetectorKept() const;
    // The simulated series as shown is remembered as the one after them.
    void RememberShownAfterDetector();
    // The engine's spectra become the simulated spectra shown as they were
    // before their detector effects: those kept with their calculation, or
    // those shown with the effects taken out.
    void ShownSpectraBeforeDetectorToEngine();
    // The pile-up spectrum shown beside the simulated spectrum, of no counts
    // or not; nullptr where there is no such series.
    std::unique_ptr<TSpectrum> PileupShown() const;
    // What keeps the detector effects from being taken out of the simulated
    // spectrum shown (a pile-up it holds that is not shown beside it), or empty.
    std::string DetectorEffectsNotTakenOut() const;
    // The dual-scattering background for the simulated spectrum shown, to be
    // added to it (AddToSpectrum): refused (reported) when the spectrum holds
    // dual scattering already, unless spectra are added on purpose, where a
    // remark names it.
    bool ShownSpectrumTakesBackground(bool AddToSpectrum);
    // Whether a background or pile-up (What) may be made for the simulated
    // spectrum shown under the current model: refused (reported) when it
    // was calculated from another one (the setup, the target, the
    // calculation options, the reactions chosen), naming what differs,
    // unless spectra are added on purpose, where a remark names it. The
    // values of the kind Own, which the command itself makes, do not count.
    bool ShownSpectrumFitsSetup(const char* What, Modelcheck::TValueKind Own);
    // What differs between the models of the simulated spectrum shown and
    // the current model ("scattering angle 165° (now 150°); ..."), values of
    // the kind Own left out; empty when it is of the current model alone or
    // holds no counts. SetupOnly: only values of the setup differ.
    std::string OtherModelsOfShown(std::optional<Modelcheck::TValueKind> Own, bool& SetupOnly) const;
};
