#pragma once
// Grivola's main window: the quantities of TARVEX's calculation log as
// curves over depth, in chart windows inside the window.
//
// A ".log" file is read directly. A TARVEX data file (".xtvd", ".tvd",
// ".stvd", and IBA data format files ".xml" and ".idf") is opened in a
// TARVEX of Grivola's own, calculated once with the log switched on, and
// the "TARVEX.LOG" that calculation writes beside the document is read.
// Targets with roughness and calculations with dual scattering are refused.
//
// The window claims its TARVEX when it is made; without one it still opens
// log files, and data files answer "Error reading file " + name.
//
//   Grivola::TLogViewForm form([] { return ConnectTarvex(tcApp | tcTarget | tcCalc); });
//   form.FirstArgument = "run5.xtvd";   // opened when first shown
//   form.show();

#include "companions/common/simdata.h"
#include "companions/charts/menupictures.h"
#include "companions/tarvexclient/claim.h"
#include "foundation/windowkit/pmform.h"

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class TXYChartForm;

namespace Grivola {

// The open and save dialogs' filters.
inline constexpr const char* OpenFilter =
    "All TARVEX data files (*.xtvd; *.tvd)|*.xtvd; *.tvd|TARVEX data files (*.xtvd)|*.xtvd|"
    "TARVEX data files version 6 and earlier (*.tvd)|*.tvd|IBA data format files (*.xml; *.idf)|*.xml; *.idf|"
    "Log-files (*.log)|*.log";
inline constexpr const char* WriteDataFilter = "Data files (*.dat)|*.dat|Text files (*.txt)|*.txt|All files (*.*)|*.*";

inline constexpr const char* NoDataText = "No data available. Use File:Open... to read some data.";
inline constexpr const char* UsersGuideName = "GRIVOLA-Users-Guide.pdf";
inline constexpr const char* DepthAxisTitle = "Depth (10¹⁵ atoms/cm²)";

// How a file is read, by its extension (letter case ignored).
enum class TFileRoute {
    Document, // TARVEX opens and calculates it: the extension contains "TVD", or is "XML" or "IDF"
    Log,      // read directly: the extension contains "LOG"
    None,     // neither
};
TFileRoute FileRoute(const std::string& FileName);

// The user's guide "&User's guide" opens: Grivola's own in the manual
// folder, else TARVEX's guide there, which has a chapter on Grivola.
std::string UsersGuide();

// The first argument of a command line ("" when there is none), whatever it
// begins with.
std::string FirstArgument(const QStringList& Arguments);

class TLogViewForm : public TPMMainForm, public TMenuPictures {
    Q_OBJECT
public:
    // Claims a TARVEX through Connect (see FormCreate).
    explicit TLogViewForm(const TTarvexConnector& Connect, QWidget* parent = nullptr);
    ~TLogViewForm() override;

    // The App, Target and Calc objects of the claimed TARVEX (nullptr when
    // the claim failed).
    std::unique_ptr<TTarvexClient> TARVEX;
    // Why the claim failed ("" when connected).
    std::string ClaimError;
    // The columns of the last log read.
    TSimData Data;
    // The file shown: the name opened, then TARVEX's name of the document.
    std::string ActiveFileName;
    // Every chart window made, at the index that is its Number; a closed
    // one leaves its entry empty until CloseAllDataWindows.
    std::vector<QPointer<TXYChartForm>> DataWindow;
    // Opened when the window is first shown (empty: nothing).
    std::string FirstArgument;

    QMdiArea* MdiArea() const { return mdi_; }

    // Claims a TARVEX as "Grivola" (hidden); a failed claim is shown and
    // the window works without one.
    void FormCreate(const TTarvexConnector& Connect);
    // Closes the chart windows, reads the file, puts its name in the caption
    // and opens a chart window on the first group of curves (ShowFirstGroup).
    // A log that cannot be read is shown and ends the command there.
    void OpenFile(const std::string& FileName);
    // Draws in Window the group of curves the select dialog lists first: the
    // first category of the first reaction (the beam's energies), so that an
    // opened log shows something at once; Plot → Select data chooses others.
    void ShowFirstGroup(TXYChartForm& Window);
    // Reads FileName into Data by its route; a document is opened in TARVEX
    // first when OpenInTarvex. A refused or failed document is shown and
    // leaves Data empty. Throws ELogReadError when the log cannot be read.
    void ReadData(const std::string& FileName, bool OpenInTarvex);
    // The select dialog for the active chart window (one is made when there
    // is none); the window then shows exactly the chosen curves, in order.
    void Selectdata1Click();
    // Reads the file shown again (a document is calculated again in TARVEX,
    // not opened) and replaces the points of every curve shown.
    void UpdateDataClick();
    void UpdateDataWindows();
    // A new empty chart window "Data" + (number + 1).
    TXYChartForm* NewDataWindow();
    void CloseAllDataWindows();
    // "&New": closes every chart window and empties Data.
    void ClearAll();
    // The active chart window (nullptr when there is none).
    TXYChartForm* ActiveChart() const;

    // A menu command by its path, "&File/&Open..." (nullptr when none).
    QAction* Action(const std::string& Path) const;

    // "&Open..." and "&Write data..." through the file dialogs.
    void OpenClick();
    void WriteDataClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void SetPixelsPerInch(int DPI) override;

private:
    void CreateMenus();
    QAction* AddAction(QMenu* Menu, const QString& Caption, const char* Picture = nullptr);
    // Opens (when asked), checks and calculates the document in TARVEX; the
    // text of the failure, or "" with LogName set.
    std::string CalculateInTarvex(const std::string& FileName, bool OpenInTarvex, std::string& LogName);
    // ReadData with a log that cannot be read shown; false then.
    bool ReadDataShown(const std::string& FileName, bool OpenInTarvex);
    void ShowError(const std::string& Text);

    QMdiArea* mdi_;
    std::map<std::string, QAction*> actions_;
    bool shownOnce_ = false;
};

// The program's main window (nullptr when there is none).
extern TLogViewForm* LogViewForm;

} // namespace Grivola
