#pragma once
// The target editor: builds a target, a detector foil or a beam window layer
// by layer. One class, three instances made at program start:
//   TargetForm (mode 0, edits Target), FoilForm (mode 1, Foil),
//   WindowForm (mode 2, Window).
//
// The editor is modeless and edits the live object it is bound to
// (SetTarget). Every field commits when it is left (or on Return), checks
// its limit, refreshes the editor and posts a target notice to the main
// window: code 0 for a plain value (thickness, concentration), 1 when layers
// or elements were added, deleted, read or renamed. Showing the editor takes
// a snapshot of the bound target; Cancel copies it back and posts 65535.
//
//   CreateTargetForms(mainWindow);            // once, at start
//   TargetForm->SetTarget(Target);
//   TargetForm->show();

#include "desktop/dialogs/documentsession.h"
#include "foundation/windowkit/pmform.h"
#include "physics/element.h"

#include <QIcon>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class QWidget;
class TElEdit;
class TNumEdit;
class TTarget;

// One row of the element grid: symbol, concentration (or areal density), the
// button that sets the concentration to 1 minus the rest, and the isotope
// button. The four controls live in the editor's scroll box.
class TElementInput : public QObject {
    Q_OBJECT
public:
    TElementInput(QGridLayout* grid, int row, QWidget* parent);

    bool Visible() const { return FVisible; }
    void SetVisible(bool on);

    TElEdit* ElementNameEdit;
    TNumEdit* ElementConcEdit;
    QPushButton* Conc1Button;
    QToolButton* IsotopeButton;
    TElementName OldElementName; // the symbol the row showed last

private:
    bool FVisible = true;
};

class TTargetForm;

// The small windows that complete the editors (isotopes, layer roughness,
// stopping correction, porosity, summary) are shared by the three editors
// and plug in here; a button whose window is not installed stays disabled.
// A window follows the editor that opened it last.
struct TTargetSubForms {
    enum Kind { StopCorrection = 1, Roughness = 2, Porosity = 3 };
    // Binds the window of `kind` to the editor's target and active layer and
    // shows or refreshes it.
    std::function<void(TTargetForm& editor, int kind)> Show;
    // Shows the isotopes of element `row` of the editor's active layer.
    std::function<void(TTargetForm& editor, int row)> ShowIsotopes;
    // After the editor refreshed: the visible windows it opened follow it.
    std::function<void(TTargetForm& editor)> Refresh;
    // Closes the windows the editor opened, the summary aside.
    std::function<void(TTargetForm& editor)> CloseAll;
    // Closes the isotope window when it shows element FirstRow or a later one
    // of the editor's active layer.
    std::function<void(TTargetForm& editor, int FirstRow)> CloseIsotopes;
    // Shows the summary of the editor's target, or hides it when the editor
    // showed it.
    std::function<void(TTargetForm& editor, bool on)> ShowSummary;
};
extern TTargetSubForms TargetSubForms;

class TTargetForm : public TPMForm {
    Q_OBJECT
public:
    static constexpr int MaxRows = 40;

    explicit TTargetForm(QWidget* parent = nullptr);
    ~TTargetForm() override;

    // Mode 0 target, 1 foil, 2 window: caption, menu and dialog texts.
    void SetTargetFoil(int Mode);
    int TargetFoil() const { return FTargetFoil; }
    // Binds the editor to T (not owned).
    void SetTarget(TTarget* T);
    TTarget* EditedTarget() const { return target_; }
    const TTarget& OldTarget() const { return *oldTarget_; }

    // Refreshes every control from the model.
    void SetValues();

    // Reads one layer into layer LayerNr (1..number of layers) of the edited
    // target. FileType: 0 old text, 1 IBA data format, 2 native XML, -1 (or
    // any other value) by the file's extension. Posts target notice 1.
    void ReadLayerFromFile(const std::string& FileName, int LayerNr, int FileType);
    // Writes layer LayerNr in the XML layer format; false when there is no
    // such layer or the writer failed.
    bool WriteLayerToFile(const std::string& FileName, int LayerNr);
    // Reads a whole target (mode 0), foil (1) or window (2) into the edited
    // target. FileType as for layers. The edited target is replaced only when
    // the read succeeds; a failed or refused read leaves it untouched and
    // returns false. Mode 0 posts target notice 1 either way.
    bool ReadTargetFromFile(const std::string& FileName, int FileType);
    // Writes the edited target as a target, foil or window file (XML).
    bool WriteTargetToFile(const std::string& FileName);
    // The depth profile ('.' decimal separator) into a file; false when the
    // file cannot be written.
    bool WriteTargetDataToFile(const std::string& FileName);
    void WriteTargetDataToClipboard();

    // The session of this showing: its Cancel gives the document back its
    // saved state; the sub-windows count their edits as the editor's.
    TDocumentSession& Session() { return session_; }

    // Closes the sub-windows, and the editor too when CloseThisForm is 0.
    void CloseForms(int CloseThisForm);
    // The active layer's concentrations sum to 1 within 0.001.
    bool ConcEqual1() const;

    int ActiveLayer = 0;
    bool UseElementAmounts = false;
    std::string DefaultFileExt = "xtarget";

    // Controls (public for the main window and the tests).
    std::array<std::unique_ptr<TElementInput>, MaxRows + 1> ElementInput; // [1..40]
    QToolButton *PrevButton, *InsButton, *DelButton, *AddButton, *NextButton;
    QLabel* TotalNrLabel;
    QGroupBox* LayerGroupBox;
    TNumEdit* DEdit;
    TNumEdit* NumElEdit;
    QLabel *DLabel, *NumElLabel, *ElementLabel, *ConcentrationLabel, *IsotopesLabel;
    QScrollArea* ScrollBox1;
    // Gives the header's grid and the rows' grid the same columns.
    void AlignHeader();
    QGroupBox* AmountRadioGroup;
    QToolButton *StoppingCorrectionButton, *SurfaceRoughnessButton, *PorosityButton;
    QLabel *StoppingCorrectionLabel, *SurfaceRoughnessLabel, *PorosityLabel;
    QRadioButton *ConcentrationRadio, *AmountRadio;
    QPushButton *OKButton, *CancelButton, *HelpButton;
    QAction *ReadLayerItem, *SaveLayerItem, *ReadTargetItem, *SaveTargetItem, *WriteDepthProfileItem;
    QAction *CopyLayerItem, *PasteLayerItem, *CopyDepthProfileItem, *DeleteAllLayersItem;
    QAction* TargetSummaryItem; // "Show/Target summary", a check item

    // Handlers (the buttons and fields call them).
    void PrevClick();
    void NextClick();
    void InsClick();
    void DelClick();
    void AddClick();
    void DeleteAllLayersClick();
    void DEditExit();
    void NumElEditExit();
    void ElementNameChange(int Row);
    void ElementConcChange(int Row);
    void Conc1ButtonClick(int Row);
    void IsotopeButtonClick(int Row);
    void AmountRadioGroupClick(int Item);
    void CopyLayerClick();
    void PasteLayerClick();
    void OKClick();
    void CancelClick();

    // Window caption word of the mode: "target", "foil", "window".
    std::string ModeWord() const;

    // The pictures of the layer buttons, the sub-dialog buttons and the
    // isotope buttons (from the program's resources), drawn at GlyphSize():
    // 24 pixels at 96 DPI, 32 at 144, 48 at 192.
    static QIcon Glyph(const char* name);
    std::vector<QToolButton*> GlyphButtons() const;
    int GlyphSize() const { return glyphSize_; }

protected:
    void SetPixelsPerInch(int DPI) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LayerChange();
    void CommitFocused();
    void FocusNumElEdit();
    void ReadLayerMenu();
    void SaveLayerMenu();
    void ReadTargetMenu();
    void SaveTargetMenu();
    void WriteDepthProfileMenu();

    int FTargetFoil = 0;
    TTarget* target_ = nullptr;
    std::unique_ptr<TTarget> oldTarget_;
    TTarget* snapshotOf_ = nullptr; // the target the snapshot was taken of
    unsigned long long noticesAtSnapshot_ = 0; // change notices posted when the snapshot was taken
    TDocumentSession session_;
    QString readLayerFilter_, readTargetFilter_, saveTargetFilter_;
    bool inSetValues_ = false;
    int glyphSize_ = 24;
    QGridLayout* headerGrid_ = nullptr;
    QGridLayout* rowsGrid_ = nullptr;
};

extern TTargetForm* TargetForm;
extern TTargetForm* FoilForm;
extern TTargetForm* WindowForm;

// Makes the three editors as children of `parent` (they go with it) and
// binds them to Target, Foil and Window.
void CreateTargetForms(QWidget* parent);
// Binds the editor of the mode to its object and shows it (or refreshes it
// when it is already open). Mode 0 shows the target editor, 1 the foil's, 2 the
// window's.
void ShowTargetForm(int Mode);
