#pragma once
// Holvanta's main window: an MDI frame on a Tarvex of its own that opens a
// document there, calculates its depth resolution at once and scans it over
// incident angle, energy or both, one Tarvex calculation per point, reading
// Tarvex's calculation log after each.
//
//   Holvanta::TLogViewForm form([] { return ConnectTarvex(AllTarvexClasses); });
//   form.show();
//   form.OpenFile("/data/sample.xtvd");
//
// Commands that call Tarvex report a failed call in one error box and end.
// While a command runs (Busy()), the commands that would free the data
// window being filled are disabled, a drop is ignored, closing the main
// window aborts first and closes at the end, and the window of a scan shows
// only when the scan is done. Esc ("Abort calculation") acts at the next
// status report: the later points of the scan are skipped and its window is
// not shown. A point whose energy or angle Tarvex refuses (an incidence of
// 90°) is a point that cannot be calculated: the scan shows the curve of the
// others, as for a point whose calculation fails.
//
// Known limit: Tarvex writes "TARVEX.LOG" into the document's folder, so two
// companions calculating documents of one folder read each other's logs.

#include "companions/holvanta/resolutiondata.h"
#include "companions/charts/menupictures.h"
#include "companions/tarvexclient/claim.h"
#include "foundation/windowkit/pmform.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;

namespace Holvanta {

class TAboutBox;
class TScanForm;
class TDepthForm;
class TAngleForm;
class TEnergyForm;
class TAngleEnergyForm;

// The depth of a calculation of the whole target.
inline constexpr double WholeTargetDepth = DBL_MAX;

class TLogViewForm : public TPMMainForm, public TMenuPictures {
    Q_OBJECT
public:
    // Connector: how a Tarvex is reached; the claim runs at once.
    explicit TLogViewForm(TTarvexConnector Connector, QWidget* parent = nullptr);
    ~TLogViewForm() override;

    // --- operations ---
    // Opens the document in Tarvex and calculates its depth resolution.
    bool OpenFile(const std::string& FileName);
    // A command is running (a scan, an opening).
    bool Busy() const { return busy_ > 0; }

    int NumberOfDepthResolutions() const;
    std::string DepthResolutionTitle(int i) const;
    int NumberOfFinalDepthResolutions() const;
    std::string FinalDepthResolutionTitle(int i) const;
    double FinalDepthResolution(int i, double Depth) const;
    int NumberOfFinalDepthResolutionNodes(int i) const;
    double FinalDepthResolutionNodeX(int i, int n) const;
    double FinalDepthResolutionNodeY(int i, int n) const;
    bool FinalDepthResolutionNodeBreak(int i, int n) const;
    void BringToRear();

    // One point into Data down to depth D (WholeTargetDepth: all of it);
    // false when aborted or the calculation failed (its box shown).
    bool CalculateResolutionPoint(TSimData& Data, double D);
    void CalculateDepthScan();
    // n points from Min to Max (n = 1: one at Min; n <= 0: none). A point
    // whose values Tarvex refuses contributes nothing, its refusal shown
    // once per scan.
    void CalculateAngleScan(double AlphaMin, double AlphaMax, int32_t AlphaStep, int32_t Geometry0, double D);
    void CalculateEnergyScan(double EMin, double EMax, int32_t EStep, double D);
    void CalculateAngleEnergyScan(double EMin, double EMax, int32_t EStep, double AlphaMin, double AlphaMax,
                                  int32_t AlphaStep, int32_t Geometry0, double D);

    void ShowStatus(const std::string& Text, const std::string& Hint);
    void ShowReady();
    void CloseAllDataWindows();

    // --- menu commands ---
    void NewItemClick();
    void OpenItemClick();
    void WriteDataItemClick();
    void ExitItemClick();
    void CopyDataItemClick();
    void CopyPageItemClick();
    void CalculateDepthResolutionClick();
    void CalculateAngleDistributionClick();
    void CalculateEnergyDistributionClick();
    void CalculateAngleEnergyDistributionClick();
    void AbortCalculationItemClick() { AbortCalculation = true; }
    void Plot1Click();
    void SelectDataClick();
    void RescalexAxisClick();
    void RescaleYAxisClick();
    void RescalezAxisClick();
    void xAxisClick();
    void yAxisClick();
    void zAxisClick();
    void ShowMarksClick();
    void DuplicateWindowClick();
    void CloseAllWindowsItemClick() { CloseAllDataWindows(); }
    void UsersGuideClick();
    void AboutClick();

    // --- fields ---
    // The claimed Tarvex (nullptr when the claim failed: ConnectionError).
    std::unique_ptr<TTarvexClient> TARVEX;
    std::string ConnectionError;
    int32_t Geometry = 1;
    bool AbortCalculation = false;
    std::string ActiveFileName;
    std::vector<std::unique_ptr<TDataWindow>> DataWindow;
    std::vector<std::unique_ptr<TContourDataWindow>> ContourDataWindow;

    // Runs a scan dialog (exec by default; tests answer it).
    std::function<int(TScanForm&)> RunScanDialog;

    TDepthForm* DepthForm;
    TAngleForm* AngleForm;
    TEnergyForm* EnergyForm;
    TAngleEnergyForm* AngleEnergyForm;
    TAboutBox* AboutBox;

    QMdiArea* MdiArea;
    QLabel* StatusPanel1;
    QLabel* StatusPanel2;
    QMenu* FileMenu;
    QMenu* PlotMenu;
    QAction *NewItem, *OpenItem, *WriteDataItem, *ExitItem;
    QAction *CopyDataItem, *CopyPageItem;
    QAction *DepthItem, *AngleItem, *EnergyItem, *AngleEnergyItem, *AbortItem;
    QAction *SelectDataItem, *ShowMarksItem;
    QAction *DuplicateWindowItem, *CloseAllWindowsItem;

protected:
    void SetPixelsPerInch(int DPI) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void ConnectToMainProgram(const TTarvexConnector& Connector);
    // The claimed Tarvex; throws ETarvexCallError with the claim's error.
    TTarvexClient& Tarvex();
    // Runs a command: counts as busy and shows a failure in one error box.
    void Command(const std::function<void()>& Body);
    // Whether a document is open in Tarvex; shows Message when not.
    bool FileIsOpen(const char* Message);
    bool RunDialog(TScanForm& Form);
    void UpdateCommands();
    // Puts a scan point's values into Tarvex; false when the scan is aborted
    // or Tarvex refuses them (each refusal's box shown once per scan, Told
    // holding the texts shown). Throws when Tarvex no longer answers.
    bool PutPointValues(const std::function<void()>& Put, std::set<std::string>& Told);

    std::unique_ptr<TDataWindow> MakeDataWindow(int32_t Type);
    // Puts a finished window into its list, numbers and shows it.
    void AddDataWindow(std::unique_ptr<TDataWindow> W);
    void AddContourDataWindow(std::unique_ptr<TContourDataWindow> W);

    TDataWindow* ActiveDataWindow() const;
    TContourDataWindow* ActiveContourDataWindow() const;
    class TChartForm* ActiveChart() const;

    // The i-th (from 1) final depth-resolution column of the depth windows.
    const TDataColumn* FinalColumn(int i) const;

    int busy_ = 0;
    bool closePending_ = false;
    // The menu entries with a picture and the picture's resource.
};

} // namespace Holvanta
