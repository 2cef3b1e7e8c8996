/*
 * Implements a non-modal editor for a layered target, foil or window: a navigation bar picks the
 * active layer, and one row per element shows its symbol with either its atomic concentration or
 * its areal density. Each edit box commits through its Exit signal into the TTarget handed over by
 * SetTarget, after which SetValues redraws and Umessages posts a change notice. Showing the editor
 * snapshots that object into oldTarget_, and Cancel restores the snapshot only when notices were
 * posted since. Sub-windows for isotopes, stopping correction, roughness, porosity and the summary
 * are reached through the optional TargetSubForms hooks, each checked before it is called. Files
 * go through the Simio text routines and the Idfio XML routines, and layers travel over the
 * clipboard as text layer files under a private MIME type.
 */
#include "desktop/dialogs/targetform.h"

#include "desktop/mainwindow/busyguard.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "engine/modelobjects.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/safesave.h"
#include "foundation/help.h"
#include "foundation/messagedlgx.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/scalefactor.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/target.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The three editors, one per mode, are set by CreateTargetForms and cleared by the destructor, so
// ShowTargetForm can test them for null.
TTargetForm* TargetForm = nullptr;
TTargetForm* FoilForm = nullptr;
TTargetForm* WindowForm = nullptr;
// Hooks to the sub-windows; any of them may be unset, and SetValues then disables the buttons that
// would call it.
TTargetSubForms TargetSubForms;

namespace {

// Clipboard format of a layer copied in an editor (the layer in the old text
// layer format).
const QString LayerMimeType = QStringLiteral("application/x-tarvex-layer");

// False whenever no Calc object exists, so the readers and writers are then asked to leave
// isotopes out.
bool IsotopesOption() { return Calc && Calc->Isotopes; }

// Asks for a file; Index receives the chosen filter's number from 1.
QString AskFile(QWidget* parent, bool save, const QString& title, const QString& filter, int& Index)
{
    // The index is preset to the first filter before the dialog runs, so a dialog that leaves it
    // alone still yields 1.
    Index = 1;
    return save ? Filedialogs::GetSaveFileName(parent, filter, Index, title)
                : Filedialogs::GetOpenFileName(parent, filter, Index, title);
}

// Returns true at once when no file of that name exists; otherwise the user's answer decides.
bool ConfirmOverwrite(std::string& name)
{
    if (!QFileInfo::exists(QString::fromStdString(name)))
        return true;
    return MessageDlgX->ShowConfirmation("", "File " + name + " already exists. Overwrite?") == mrYes;
}

} // namespace

// --- one element row ---

TElementInput::TElementInput(QGridLayout* grid, int row, QWidget* parent) : QObject(parent)
{
    // Symbol, value, "1−Σ" button and isotope button of one element row, created hidden or shown
    // later by SetVisible and placed in the shared grid.
    ElementNameEdit = new TElEdit(parent);
    ElementNameEdit->setFixedWidth(48);
    ElementConcEdit = new TNumEdit(parent);
    ElementConcEdit->setFixedWidth(110);
    // The small button beside the concentration: 1 minus the sum of the others.
    Conc1Button = new QPushButton(QString::fromUtf8("1−Σ"), parent);
    // Sized to its own text plus 10 pixels, so the button is no wider than its caption needs.
    Conc1Button->setFixedSize(Conc1Button->fontMetrics().horizontalAdvance(Conc1Button->text()) + 10, 20);
    // NoFocus keeps a click on the button from taking the focus, and so from firing the Exit of
    // the box being left at the wrong moment.
    Conc1Button->setFocusPolicy(Qt::NoFocus);
    Conc1Button->setToolTip("Set concentration of element to 1 minus the sum of all other.");
    // Hidden (areal densities) it keeps its room, so the columns stay under the header.
    QSizePolicy keep = Conc1Button->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Conc1Button->setSizePolicy(keep);
    IsotopeButton = new QToolButton(parent);
    IsotopeButton->setAutoRaise(true);
    IsotopeButton->setText("…");
    IsotopeButton->setIcon(TTargetForm::Glyph("isotopes"));
    IsotopeButton->setToolTip("Edit concentrations of isotopes");
    // Under the header's labels: the symbol centred under "Element", the
    // value and its button under "Concentration", the button centred under
    // "Isotopes" (TTargetForm::AlignHeader).
    grid->addWidget(ElementNameEdit, row, 0, Qt::AlignHCenter);
    grid->addWidget(ElementConcEdit, row, 1, Qt::AlignLeft);
    grid->addWidget(Conc1Button, row, 2, Qt::AlignLeft);
    grid->addWidget(IsotopeButton, row, 3, Qt::AlignHCenter);
}

// FVisible records the row's state apart from the widgets, because SetValues hides the 1−Σ button
// alone in areal-density mode.
void TElementInput::SetVisible(bool on)
{
    FVisible = on;
    ElementNameEdit->setVisible(on);
    ElementConcEdit->setVisible(on);
    Conc1Button->setVisible(on);
    IsotopeButton->setVisible(on);
}

// --- the editor ---

void TTargetForm::AlignHeader()
{
    // Both grids get the same margins, spacing and column widths: each
    // column as wide as the wider of its label and its controls. The
    // header's second column stands over the rows' value and button
    // columns (with the spacing between them).
    const TElementInput& r = *ElementInput[1];
    // The spacing is set explicitly on both grids, so the widths computed below add up the same
    // way in each.
    const int spacing = 6;
    // The rows sit inside the scroll area's frame, so the header's left margin grows by the frame
    // width to keep its labels over the rows.
    const int frame = ScrollBox1->frameWidth();
    rowsGrid_->setContentsMargins(4, 4, 4, 4);
    headerGrid_->setContentsMargins(4 + frame, 0, 4, 0);
    rowsGrid_->setHorizontalSpacing(spacing);
    headerGrid_->setHorizontalSpacing(spacing);
    // Reads the first row only, since every row is built with the same widths.
    const int button = r.Conc1Button->width();
    const int widths[] = {
        std::max(ElementLabel->sizeHint().width(), r.ElementNameEdit->width()),
        std::max(r.ElementConcEdit->width(), ConcentrationLabel->sizeHint().width() - spacing - button),
        button,
        std::max(IsotopesLabel->sizeHint().width(), r.IsotopeButton->sizeHint().width()),
    };
    for (int c = 0; c < 4; ++c)
        rowsGrid_->setColumnMinimumWidth(c, widths[c]);
    headerGrid_->setColumnMinimumWidth(0, widths[0]);
    // The header's second column spans the rows' value and button columns plus the gap between
    // them: 124 + 6 + 30 = 160 in the example above.
    headerGrid_->setColumnMinimumWidth(1, widths[1] + spacing + widths[2]);
    headerGrid_->setColumnMinimumWidth(2, widths[3]);
}

// oldTarget_ is a private copy that holds the snapshot Cancel restores; it never points at the
// edited object.
TTargetForm::TTargetForm(QWidget* parent) : TPMForm(parent), oldTarget_(std::make_unique<TTarget>())
{
    setWindowTitle("Creation of a Target");
    // Presumably lets the busy guard cover this dialog; the call is made once, at construction.
    TBusyGuard::CoverDialog(this);

    auto* main = new QVBoxLayout(Body());

    // Menus.
    auto* bar = new QMenuBar(Body());
    QMenu* file = bar->addMenu("&File");
    ReadLayerItem = file->addAction("&Read layer...", this, &TTargetForm::ReadLayerMenu);
    SaveLayerItem = file->addAction("&Save layer as...", this, &TTargetForm::SaveLayerMenu);
    ReadTargetItem = file->addAction("Read target...", this, &TTargetForm::ReadTargetMenu);
    SaveTargetItem = file->addAction("S&ave target as...", this, &TTargetForm::SaveTargetMenu);
    WriteDepthProfileItem = file->addAction("&Write depth profile...", this, &TTargetForm::WriteDepthProfileMenu);
    QMenu* edit = bar->addMenu("&Edit");
    CopyLayerItem = edit->addAction("&Copy layer", this, &TTargetForm::CopyLayerClick);
    CopyLayerItem->setShortcut(QKeySequence("Ctrl+C"));
    CopyLayerItem->setShortcutContext(Qt::WindowShortcut);
    PasteLayerItem = edit->addAction("&Paste layer", this, &TTargetForm::PasteLayerClick);
    PasteLayerItem->setShortcut(QKeySequence("Ctrl+V"));
    PasteLayerItem->setShortcutContext(Qt::WindowShortcut);
    CopyDepthProfileItem = edit->addAction("Copy d&epth profile", this, &TTargetForm::WriteTargetDataToClipboard);
    DeleteAllLayersItem = edit->addAction("&Delete all layers", this, &TTargetForm::DeleteAllLayersClick);
    QMenu* show = bar->addMenu("&Show");
    TargetSummaryItem = show->addAction("&Target summary");
    TargetSummaryItem->setCheckable(true);
    // The summary window follows the check mark, but only if a summary hook is installed.
    connect(TargetSummaryItem, &QAction::toggled, this, [this](bool on) {
        if (TargetSubForms.ShowSummary)
            TargetSubForms.ShowSummary(*this, on);
    });
    main->setMenuBar(bar);

    // Layer navigation.
    auto* nav = new QGroupBox("Layer manipulation", Body());
    auto* navRows = new QVBoxLayout(nav);
    auto* navLayout = new QHBoxLayout;
    navRows->addLayout(navLayout);
    // Builds one navigation button with text beside its icon and wires it to a handler; it
    // captures locals by reference, so it is used only inside the constructor.
    auto speed = [&](const char* caption, const char* glyph, void (TTargetForm::*handler)()) {
        auto* b = new QToolButton(nav);
        b->setText(caption);
        b->setIcon(Glyph(glyph));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(b, &QToolButton::clicked, this, handler);
        navLayout->addWidget(b);
        return b;
    };
    PrevButton = speed("&Prev", "layerprev", &TTargetForm::PrevClick);
    InsButton = speed("&Ins", "layerinsert", &TTargetForm::InsClick);
    DelButton = speed("&Del", "layerdelete", &TTargetForm::DelClick);
    AddButton = speed("&Add", "layeradd", &TTargetForm::AddClick);
    NextButton = speed("&Next", "layernext", &TTargetForm::NextClick);
    PrevButton->setToolTip("Previous layer");
    InsButton->setToolTip("Insert a layer before this one");
    DelButton->setToolTip("Delete this layer");
    AddButton->setToolTip("Add a layer below the last one");
    NextButton->setToolTip("Next layer");
    navLayout->addStretch(1);
    TotalNrLabel = new QLabel(nav);
    navRows->addWidget(TotalNrLabel);
    main->addWidget(nav);

    // The active layer.
    LayerGroupBox = new QGroupBox("No layers", Body());
    auto* lay = new QGridLayout(LayerGroupBox);
    DLabel = new QLabel("Thickness (10¹⁵ atoms/cm²)", LayerGroupBox);
    DEdit = new TNumEdit(LayerGroupBox);
    NumElLabel = new QLabel("Number of elements", LayerGroupBox);
    NumElEdit = new TNumEdit(LayerGroupBox);
    lay->addWidget(DLabel, 0, 0);
    lay->addWidget(DEdit, 0, 1);
    lay->addWidget(NumElLabel, 1, 0);
    lay->addWidget(NumElEdit, 1, 1);
    // Values reach the layer only on Exit, not on each keystroke; every handler below works that
    // way.
    connect(DEdit, &TNumEdit::Exit, this, &TTargetForm::DEditExit);
    connect(NumElEdit, &TNumEdit::Exit, this, &TTargetForm::NumElEditExit);

    // The header stays in sight above the scrolled rows; its grid has the
    // rows' columns (AlignHeader), so that each label stands over its column.
    auto* headerRow = new QWidget(LayerGroupBox);
    headerGrid_ = new QGridLayout(headerRow);
    ElementLabel = new QLabel("Element", headerRow);
    ConcentrationLabel = new QLabel("Concentration", headerRow);
    // Filled background so SetValues can paint the label red when the concentrations of the layer
    // do not add up to one.
    ConcentrationLabel->setAutoFillBackground(true);
    IsotopesLabel = new QLabel("Isotopes", headerRow);
    headerGrid_->addWidget(ElementLabel, 0, 0, Qt::AlignHCenter);
    headerGrid_->addWidget(ConcentrationLabel, 0, 1);
    headerGrid_->addWidget(IsotopesLabel, 0, 2, Qt::AlignHCenter);
    // The header is outside the scroll area, so it stays visible while the rows scroll.
    lay->addWidget(headerRow, 2, 0, 1, 2);

    ScrollBox1 = new QScrollArea(LayerGroupBox);
    ScrollBox1->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    rowsGrid_ = grid;
    grid->setVerticalSpacing(4);
    // Rows are numbered from 1, matching the layer's element numbers, and sit in grid rows 0 to
    // MaxRows − 1.
    for (int i = 1; i <= MaxRows; ++i) {
        ElementInput[size_t(i)] = std::make_unique<TElementInput>(grid, i - 1, rows);
        TElementInput* r = ElementInput[size_t(i)].get();
        // Each lambda captures its own row number, so one handler serves every row.
        connect(r->ElementNameEdit, &TElEdit::Exit, this, [this, i] { ElementNameChange(i); });
        connect(r->ElementConcEdit, &TNumEdit::Exit, this, [this, i] { ElementConcChange(i); });
        connect(r->Conc1Button, &QPushButton::clicked, this, [this, i] { Conc1ButtonClick(i); });
        connect(r->IsotopeButton, &QToolButton::clicked, this, [this, i] { IsotopeButtonClick(i); });
    }
    // The stretch row below the last element row keeps the rows packed at the top; the stretch
    // columns take extra width so the measured columns keep their widths.
    grid->setRowStretch(MaxRows, 1);
    grid->setColumnStretch(4, 1);
    headerGrid_->setColumnStretch(3, 1);
    ScrollBox1->setWidget(rows);
    // Must come after the rows exist, because AlignHeader measures the first row.
    AlignHeader();
    ScrollBox1->setMinimumHeight(220);
    lay->addWidget(ScrollBox1, 3, 0, 1, 2);

    AmountRadioGroup = new QGroupBox(LayerGroupBox);
    auto* amount = new QHBoxLayout(AmountRadioGroup);
    ConcentrationRadio = new QRadioButton("Concentration", AmountRadioGroup);
    AmountRadio = new QRadioButton("Areal density", AmountRadioGroup);
    amount->addWidget(ConcentrationRadio);
    amount->addWidget(AmountRadio);
    connect(ConcentrationRadio, &QRadioButton::clicked, this, [this] { AmountRadioGroupClick(0); });
    connect(AmountRadio, &QRadioButton::clicked, this, [this] { AmountRadioGroupClick(1); });
    lay->addWidget(AmountRadioGroup, 4, 0, 1, 2);

    // Builds one sub-window button with its label; the kind tells the Show hook which sub-window
    // to open.
    auto subButton = [&](int row, const QString& caption, int kind, QLabel*& label) {
        auto* b = new QToolButton(LayerGroupBox);
        b->setText("…");
        b->setIcon(Glyph("subdialog"));
        b->setToolTip(QString(caption).replace('\n', ' '));
        label = new QLabel(caption, LayerGroupBox);
        lay->addWidget(b, row, 0, Qt::AlignRight);
        lay->addWidget(label, row, 1);
        connect(b, &QToolButton::clicked, this, [this, kind] {
            // A value still being typed is committed first, so the sub-window opens on current
            // data; without an active layer nothing opens.
            CommitFocused();
            if (TargetSubForms.Show && ActiveLayer >= 1)
                TargetSubForms.Show(*this, kind);
        });
        return b;
    };
    StoppingCorrectionButton = subButton(5, "Correction factor(s) for\nstopping power of this layer",
                                         TTargetSubForms::StopCorrection, StoppingCorrectionLabel);
    SurfaceRoughnessButton =
        subButton(6, "Layer and substrate roughness", TTargetSubForms::Roughness, SurfaceRoughnessLabel);
    PorosityButton = subButton(7, "Layer porosity", TTargetSubForms::Porosity, PorosityLabel);
    main->addWidget(LayerGroupBox, 1);

    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton("&OK", Body());
    CancelButton = new QPushButton("&Cancel", Body());
    HelpButton = new QPushButton("&Help", Body());
    // With auto-default off, Enter in an edit box does not press one of these buttons.
    OKButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    HelpButton->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    main->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &TTargetForm::OKClick);
    connect(CancelButton, &QPushButton::clicked, this, &TTargetForm::CancelClick);
    // The help topic is the object name, which CreateTargetForms sets to the form's name.
    connect(HelpButton, &QPushButton::clicked, this, [this] { Uhelp::ShowHelp(objectName().toStdString()); });

    resize(440, 620);
    // Mode 0 sets the title, the menu texts and the file filters; this needs ReadTargetItem and
    // SaveTargetItem created above.
    SetTargetFoil(0);
}

TTargetForm::~TTargetForm()
{
    // Clears whichever global pointer refers to this editor, so none of them is left pointing at a
    // destroyed form.
    for (TTargetForm** p : {&TargetForm, &FoilForm, &WindowForm})
        if (*p == this)
            *p = nullptr;
}

std::string TTargetForm::ModeWord() const
{
    static const char* const words[] = {"target", "foil", "window"};
    // FTargetFoil is kept in 0–2 by SetTargetFoil, which the constructor calls, so the index stays
    // in bounds.
    return words[FTargetFoil];
}

void TTargetForm::SetTargetFoil(int Mode)
{
    // Any mode outside 0–2 falls back to target mode.
    FTargetFoil = (Mode >= 0 && Mode <= 2) ? Mode : 0;
    const QString w = QString::fromStdString(ModeWord());
    setWindowTitle(w.left(1).toUpper() + w.mid(1));
    ReadTargetItem->setText("Read " + w + "...");
    SaveTargetItem->setText("Save " + w + " as...");
    // Mode 1, for example, gives the title "Foil" and the default extension "xfoil".
    DefaultFileExt = "x" + ModeWord();
    const QString ext = QString::fromStdString(DefaultFileExt);
    // Filters are description|pattern pairs joined by '|'; the order of the entries fixes the
    // indexes that SaveTargetMenu and ReadTargetMenu decode.
    saveTargetFilter_ = w + " description files (*." + ext + ")|*." + ext +
                        "|TARVEX data files (*.xtvd)|*.xtvd|IBA data format files (*.xml)|*.xml";
    readTargetFilter_ = w + " description files (*." + ext + ")|*." + ext +
                        "|All TARVEX data files (*.xtvd; *.tvd)|*.xtvd;*.tvd|TARVEX data files (*.xtvd)|*.xtvd|"
                        "TARVEX data files version 6 and earlier (*.tvd)|*.tvd";
    // The old .tar format is offered only for targets, so the foil and window editors have no
    // fifth read filter.
    if (FTargetFoil == 0)
        readTargetFilter_ += "|TARVEX target description files version 6 and earlier (*.tar)|*.tar";
}

void TTargetForm::SetTarget(TTarget* T)
{
    // Handing over the same object again does nothing, so no new snapshot replaces the one taken
    // when the editor was shown.
    if (T == target_)
        return;
    target_ = T;
    // An open editor given another object: Cancel restores that object to
    // the state it had when it was handed over.
    if (isVisible() && target_) {
        oldTarget_->SetEqual(*target_);
        snapshotOf_ = target_;
        ActiveLayer = target_->NumLayers() > 0 ? 1 : 0;
        SetValues();
    }
}

bool TTargetForm::ConcEqual1() const
{
    // Reports true when there is no valid active layer, so the header is not marked red without a
    // layer.
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return true;
    return target_->Layer(ActiveLayer).ConcentrationOK();
}

void TTargetForm::SetValues()
{
    // The flag stops re-entry while the widgets are being redrawn, for example from a hook called
    // near the end.
    if (!target_ || inSetValues_)
        return;
    const int n = target_->NumLayers();
    // An out-of-range layer number is corrected first, then LayerChange calls this method again
    // with a valid one: with 3 layers, 5 becomes 3 and 0 becomes 1; with no layers any number
    // becomes 0.
    if ((ActiveLayer == 0 && n > 0) || ActiveLayer > n || ActiveLayer < 0) {
        ActiveLayer = ActiveLayer > n ? n : (n > 0 ? 1 : 0);
        LayerChange();
        return;
    }
    // The assignment yields a reference to inSetValues_, so the guard binds to the flag and clears
    // it on every return path.
    struct Guard {
        bool& b;
        ~Guard() { b = false; }
    } guard{inSetValues_ = true};

    LayerGroupBox->setTitle(ActiveLayer <= 0 ? QString("No layers") : "Layer " + QString::number(ActiveLayer));
    TotalNrLabel->setText("Total Number of Layers: " + QString::number(n));

    const bool has = ActiveLayer >= 1;
    for (QWidget* w : std::initializer_list<QWidget*>{
             DLabel, NumElLabel, DEdit, NumElEdit, ScrollBox1, AmountRadioGroup, StoppingCorrectionButton,
             SurfaceRoughnessButton, PorosityButton, StoppingCorrectionLabel, SurfaceRoughnessLabel, PorosityLabel})
        w->setVisible(has);
    // Sub-window buttons are enabled only when the Show hook is installed.
    for (QToolButton* b : {StoppingCorrectionButton, SurfaceRoughnessButton, PorosityButton})
        b->setEnabled(bool(TargetSubForms.Show));
    TargetSummaryItem->setEnabled(bool(TargetSubForms.ShowSummary));
    DelButton->setEnabled(has);
    InsButton->setEnabled(has);
    // With no layer every element row and header label is hidden and navigation is disabled; the
    // Refresh hook still runs so sub-windows can follow.
    if (!has) {
        ElementLabel->setVisible(false);
        ConcentrationLabel->setVisible(false);
        IsotopesLabel->setVisible(false);
        for (int i = 1; i <= MaxRows; ++i)
            ElementInput[size_t(i)]->SetVisible(false);
        PrevButton->setEnabled(false);
        NextButton->setEnabled(false);
        if (TargetSubForms.Refresh)
            TargetSubForms.Refresh(*this);
        return;
    }
    // Prev and Next are disabled at the first and last layer.
    PrevButton->setEnabled(ActiveLayer != 1);
    NextButton->setEnabled(ActiveLayer != n);

    TLayer& L = target_->Layer(ActiveLayer);
    const int ne = L.NumElements();
    ElementLabel->setVisible(ne > 0);
    ConcentrationLabel->setVisible(ne > 0);
    IsotopesLabel->setVisible(ne > 0);

    DEdit->SetNumber(3, L.D);
    // Thickness is not editable while the roughness is of the file type, nor in areal-density
    // mode.
    DEdit->setEnabled(L.LayerRoughness.RoughnessType != RoughnessTypFile && !UseElementAmounts);
    NumElEdit->SetNumber(0, ne);
    // Rows past the layer's element count are hidden; the shown rows get the current values.
    for (int i = 1; i <= MaxRows; ++i) {
        TElementInput& r = *ElementInput[size_t(i)];
        if (i > ne) {
            r.SetVisible(false);
            continue;
        }
        r.SetVisible(true);
        r.IsotopeButton->setEnabled(bool(TargetSubForms.ShowIsotopes));
        const TElement& e = L.Element(i);
        r.ElementNameEdit->setText(QString::fromStdString(e.Name).trimmed());
        // The trimmed symbol is remembered, so ElementNameChange acts only when the typed symbol
        // differs from it.
        r.OldElementName = QString::fromStdString(e.Name).trimmed().toStdString();
        if (UseElementAmounts) {
            r.ElementConcEdit->SetNumber(3, L.GetElementAmount(i));
            // Areal densities have no 1−Σ button; SetVisible(true) above brings it back once the
            // mode returns to concentrations.
            r.Conc1Button->setVisible(false);
        } else {
            r.ElementConcEdit->SetNumber(5, e.c);
        }
    }

    ConcentrationRadio->setChecked(!UseElementAmounts);
    AmountRadio->setChecked(UseElementAmounts);
    if (UseElementAmounts) {
        ConcentrationLabel->setText("Areal density");
        ConcentrationLabel->setToolTip("Areal density of element in 10¹⁵ atoms/cm².");
    } else {
        ConcentrationLabel->setText("Concentration");
        ConcentrationLabel->setToolTip("Atomic concentration of element. Use small buttons to set concentration to "
                                       "1 minus the sum of all other.");
    }
    // Realigned after the header text changes, since the label's width is one of the measured
    // widths.
    AlignHeader();
    QPalette pal = ConcentrationLabel->palette();
    // The label turns red when the active layer's concentrations are not accepted by
    // ConcentrationOK.
    pal.setColor(QPalette::Window, ConcEqual1() ? palette().color(QPalette::Button) : QColor(Qt::red));
    ConcentrationLabel->setPalette(pal);
    if (TargetSubForms.Refresh)
        TargetSubForms.Refresh(*this);
}

// Called whenever the active layer or the layer count changes.
void TTargetForm::LayerChange()
{
    SetValues();
    // Isotope windows are closed from row 1 on, the way NumElEditExit closes them from the first
    // removed row.
    if (TargetSubForms.CloseIsotopes)
        TargetSubForms.CloseIsotopes(*this, 1);
    // Without layers, the sub-windows are closed but the editor itself stays open.
    if (ActiveLayer == 0)
        CloseForms(1);
}

// 0 also hides the editor; any other value closes the sub-windows only.
void TTargetForm::CloseForms(int CloseThisForm)
{
    if (TargetSubForms.CloseAll)
        TargetSubForms.CloseAll(*this);
    if (CloseThisForm == 0)
        hide(); // the summary goes with the editor
}

void TTargetForm::CommitFocused()
{
    // The editor's own focus child: the editor need not be the active window.
    QWidget* w = focusWidget();
    // focusWidget gives the last focused child even when the editor is not active; a widget of
    // another window is left alone.
    if (!w || w->window() != this)
        return;
    // Only the two edit-box types have pending input to commit; other widgets are ignored.
    if (auto* n = qobject_cast<TNumEdit*>(w))
        n->CommitPending();
    else if (auto* e = qobject_cast<TElEdit*>(w))
        e->CommitPending();
}

void TTargetForm::FocusNumElEdit()
{
    // The focus moves to a box that stays in place across the layer change.
    if (NumElEdit->isVisible())
        NumElEdit->setFocus(Qt::OtherFocusReason);
}

// --- layer buttons ---

void TTargetForm::PrevClick()
{
    CommitFocused();
    FocusNumElEdit();
    // From layer 1 this gives 0; SetValues then sets it back to 1 while layers exist.
    ActiveLayer = std::max(0, ActiveLayer - 1);
    LayerChange();
}

void TTargetForm::NextClick()
{
    CommitFocused();
    FocusNumElEdit();
    // NumLayers bounds the step, so Next never passes the last layer.
    if (target_)
        ActiveLayer = std::min(target_->NumLayers(), ActiveLayer + 1);
    LayerChange();
}

void TTargetForm::InsClick()
{
    // Layer-count changes are refused while a calculation runs, as in the other structural
    // commands.
    if (TBusyGuard::RefuseWhileBusy())
        return;
    CommitFocused();
    FocusNumElEdit();
    if (!target_ || ActiveLayer < 1)
        return;
    // The new layer is inserted at the active number, before the current layer; the notice is sent
    // only if the insertion succeeded.
    if (target_->InsertLayer(ActiveLayer, nullptr)) {
        LayerChange();
        Umessages::SendMessageTargetChange(tcLayers);
    }
}

void TTargetForm::DelClick()
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    CommitFocused();
    if (!target_ || target_->NumLayers() == 0 || ActiveLayer < 1)
        return;
    // A confirmation guards the deletion, and the layer number is part of the question.
    if (MessageDlgX->ShowConfirmation("", "Do you really want to delete layer " + std::to_string(ActiveLayer) + "?") !=
        mrYes)
        return;
    target_->DeleteLayer(ActiveLayer, true);
    // Deleting the last of 3 layers shows layer 2; deleting the only layer gives 0, and
    // LayerChange then closes the sub-windows.
    ActiveLayer = std::min(ActiveLayer, target_->NumLayers());
    LayerChange();
    Umessages::SendMessageTargetChange(tcLayers);
}

void TTargetForm::AddClick()
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    CommitFocused();
    FocusNumElEdit();
    if (!target_)
        return;
    if (target_->AddLayer(nullptr)) {
        // The new layer is the last one and becomes the active layer.
        ActiveLayer = target_->NumLayers();
        LayerChange();
        Umessages::SendMessageTargetChange(tcLayers);
    }
}

void TTargetForm::DeleteAllLayersClick()
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    CommitFocused();
    if (!target_)
        return;
    if (MessageDlgX->ShowConfirmation("", "Do you really want to delete all layers?") != mrYes)
        return;
    target_->DeleteAllLayer();
    // With no layers left, ActiveLayer 0 hides the layer widgets and closes the sub-windows.
    ActiveLayer = 0;
    LayerChange();
    Umessages::SendMessageTargetChange(tcLayers);
}

// --- fields ---

void TTargetForm::DEditExit()
{
    // The same range check opens every field handler, since an Exit can fire after the layers have
    // changed.
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    // A value out of its limits is refused and the previous one stays.
    const double v = DEdit->GetNumber();
    if (v < 0)
        MessageDlgX->ShowInputError("The layer thickness must be larger or equal to zero");
    else
        target_->Layer(ActiveLayer).D = v;
    // Redrawing restores the stored value in the box when the input was refused.
    SetValues();
    Umessages::SendMessageTargetChange(ncValue);
}

void TTargetForm::NumElEditExit()
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    TLayer& L = target_->Layer(ActiveLayer);
    // The box's number is rounded to the nearest integer, so 2.6 asks for 3 elements.
    int n = int(std::nearbyint(NumElEdit->GetNumber()));
    if (n == L.NumElements())
        return;
    if (n > TLayer::MaxElements) {
        MessageDlgX->ShowInputError("Maximum number of elements: 40");
        n = TLayer::MaxElements;
    }
    n = std::max(n, 0);
    if (n > L.NumElements()) {
        // Elements are added one by one until the count is reached or AddElement fails.
        while (L.NumElements() < n)
            if (!L.AddElement(nullptr))
                break;
    } else if (n < L.NumElements()) {
        // Isotope windows of the rows about to be removed are closed first, from the first removed
        // row on.
        if (TargetSubForms.CloseIsotopes)
            TargetSubForms.CloseIsotopes(*this, n + 1);
        while (L.NumElements() > n)
            L.DeleteElement(L.NumElements());
        // In areal-density mode the concentrations are recomputed from the remaining elements.
        if (UseElementAmounts)
            L.AdjustElementConcentrations();
    }
    // A single element always gets concentration 1.
    if (n == 1)
        L.Element(1).c = 1.0;
    SetValues();
    // After the count changes the focus moves to the first symbol box, if that row is shown.
    if (ElementInput[1]->Visible() && ElementInput[1]->ElementNameEdit->isVisible())
        ElementInput[1]->ElementNameEdit->setFocus(Qt::OtherFocusReason);
    Umessages::SendMessageTargetChange(tcLayers);
}

void TTargetForm::ElementNameChange(int Row)
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    TLayer& L = target_->Layer(ActiveLayer);
    if (Row < 1 || Row > L.NumElements())
        return;
    TElementInput& r = *ElementInput[size_t(Row)];
    // Only the first three characters of the typed text are used as the symbol.
    const std::string symbol = r.ElementNameEdit->text().left(3).toStdString();
    // Without the atom data no symbol becomes an element: refused naming
    // them, the element stays.
    if (const std::string problem = AtomDataProblem("The target's elements need it.");
        !problem.empty() && symbol != r.OldElementName)
        MessageDlgX->ShowInputError(problem);
    else if (symbol != r.OldElementName) {
        // The element takes the atom data for the new symbol, with or without isotopes as the
        // calculation settings say.
        L.Element(Row).GetAtomData(symbol, IsotopesOption());
        Umessages::SendMessageTargetChange(tcLayers);
    }
    // Redrawing puts the stored symbol back in the box when the new one was refused.
    SetValues();
}

void TTargetForm::ElementConcChange(int Row)
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    TLayer& L = target_->Layer(ActiveLayer);
    if (Row < 1 || Row > L.NumElements())
        return;
    // In concentration mode the value is stored as the element's fraction; in areal-density mode
    // it goes through SetElementAmount.
    const double v = ElementInput[size_t(Row)]->ElementConcEdit->GetNumber();
    if (v < 0)
        MessageDlgX->ShowInputError("The concentration must be equal or larger than 0");
    else if (UseElementAmounts)
        L.SetElementAmount(Row, v);
    else
        L.Element(Row).c = v;
    SetValues();
    Umessages::SendMessageTargetChange(ncValue);
}

void TTargetForm::Conc1ButtonClick(int Row)
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    TLayer& L = target_->Layer(ActiveLayer);
    if (Row < 1 || Row > L.NumElements())
        return;
    // The other elements' concentrations are summed and the row gets the rest: others of 0.3 and
    // 0.5 leave 0.2.
    double rest = 0;
    for (int i = 1; i <= L.NumElements(); ++i)
        if (i != Row)
            rest += L.Element(i).c;
    double c = 1 - rest;
    // Others that already exceed one, such as 0.7 and 0.6, give −0.3; this is reported and the
    // concentration becomes 0.
    if (c < 0) {
        MessageDlgX->ShowInputError("The concentration must be equal or larger than 0");
        c = 0;
    }
    L.Element(Row).c = c;
    SetValues();
    Umessages::SendMessageTargetChange(ncValue);
}

void TTargetForm::IsotopeButtonClick(int Row)
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    const TLayer& L = target_->Layer(ActiveLayer);
    if (Row < 1 || Row > L.NumElements())
        return;
    // The placeholder element XX, or any element with a negative Z, has no isotope data to edit.
    if (L.Element(Row).Name == "XX" || L.Element(Row).Z < 0) {
        MessageDlgX->ShowInputError("The unknown element XX has no isotopes");
        return;
    }
    if (TargetSubForms.ShowIsotopes)
        TargetSubForms.ShowIsotopes(*this, Row);
}

void TTargetForm::AmountRadioGroupClick(int Item)
{
    // Item 1 is the areal-density radio button, item 0 the concentration one; only the display
    // mode changes, not the layer.
    UseElementAmounts = Item == 1;
    SetValues();
}

// --- files and clipboard ---

void TTargetForm::ReadLayerFromFile(const std::string& FileName, int LayerNr, int FileType)
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    // Only layers that exist are read into.
    if (!target_ || LayerNr < 1 || LayerNr > TTarget::MaxLayers || LayerNr > target_->NumLayers())
        return;
    // A file type outside the known range is treated as TVDFileTypOther.
    if (FileType < TVDFileTypOther || FileType > TVDFileTypNative)
        FileType = TVDFileTypOther;
    TLayer* layer = &target_->Layer(LayerNr);
    bool read = false;
    // A text-type file goes to the Simio reader first; any other type goes straight to the IDF
    // reader.
    if (FileType == TVDFileTypText)
        read = Simio::ReadLayerFile(FileName, *layer, IsotopesOption());
    // A text file refused for a value is not tried as an XML layer file.
    if (!read && !(FileType == TVDFileTypText && Simio::ValueRefused()))
        Idfio::ReadIDFLayerFile(FileName, layer);
    Umessages::SendMessageTargetChange(tcLayers);
    // The display is refreshed only when the layer read is the one on screen.
    if (LayerNr == ActiveLayer)
        LayerChange();
}

bool TTargetForm::WriteLayerToFile(const std::string& FileName, int LayerNr)
{
    if (!target_ || LayerNr < 1 || LayerNr > TTarget::MaxLayers || LayerNr > target_->NumLayers())
        return false;
    // The IDF writer starts from the template file that Path supplies.
    return Idfio::WriteIDFLayerFile(Path->IDFTemplateFileName(), FileName, &target_->Layer(LayerNr));
}

bool TTargetForm::ReadTargetFromFile(const std::string& FileName, int FileType)
{
    if (TBusyGuard::RefuseWhileBusy())
        return false;
    if (!target_)
        return false;
    // A file type outside the range is taken from the file name by Idfio::TVDFileType.
    if (FileType < TVDFileTypText || FileType > TVDFileTypNative)
        FileType = Idfio::TVDFileType(FileName);
    // The file is read into a scratch object: a read that fails or is
    // refused leaves the edited object as it was.
    auto scratch = std::make_unique<TTarget>();
    TTarget* t = scratch.get();
    bool ok = false;
    // Foil and window data can only come from IDF files; a text-type file is reported and nothing
    // is read.
    switch (FTargetFoil) {
    case 0:
        if (FileType == TVDFileTypText)
            ok = Simio::ReadTargetFile(FileName, *t, IsotopesOption());
        else
            ok = Idfio::ReadIDFTargetFile(FileName, t);
        break;
    case 1:
        if (FileType == TVDFileTypText)
            MessageDlgX->ShowInputError("Unable to read foil data from tvd files");
        else
            ok = Idfio::ReadIDFFoilFile(FileName, t);
        break;
    default:
        if (FileType == TVDFileTypText)
            MessageDlgX->ShowInputError("Unable to read window data from tvd files");
        else
            ok = Idfio::ReadIDFWindowFile(FileName, t);
        break;
    }
    // Only a successful read replaces the edited object.
    if (ok && t)
        target_->SetEqual(*t);
    // Only the target editor posts a layer notice here.
    if (FTargetFoil == 0)
        Umessages::SendMessageTargetChange(tcLayers);
    // LayerChange runs even after a failed read, so the display is redrawn and the layer number
    // checked.
    LayerChange();
    return ok && t;
}

bool TTargetForm::WriteTargetToFile(const std::string& FileName)
{
    if (!target_)
        return false;
    const std::string tmpl = Path->IDFTemplateFileName();
    // Mode selects the IDF writer for a target, a foil or a window.
    switch (FTargetFoil) {
    case 0: return Idfio::WriteIDFTargetFile(tmpl, FileName, target_);
    case 1: return Idfio::WriteIDFFoilFile(tmpl, FileName, target_);
    default: return Idfio::WriteIDFWindowFile(tmpl, FileName, target_);
    }
}

bool TTargetForm::WriteTargetDataToFile(const std::string& FileName)
{
    if (!target_)
        return false;
    std::string s;
    // The file always uses '.' as decimal separator, whatever the locale.
    target_->DepthProfileToStr(s, '.');
    // The profile is closed with a CRLF line end.
    s += "\r\n";
    // Silent on failure: the command that asked for the file reports it.
    return SaveFileReplacing(FileName, s);
}

void TTargetForm::WriteTargetDataToClipboard()
{
    if (!target_)
        return;
    const QString point = QLocale().decimalPoint();
    std::string s;
    // The clipboard copy uses the locale's decimal point; a point that is empty or not Latin-1
    // (toLatin1 returns 0) falls back to '.'.
    const char sep = point.isEmpty() || point.at(0).toLatin1() == 0 ? '.' : point.at(0).toLatin1();
    target_->DepthProfileToStr(s, sep);
    QApplication::clipboard()->setText(QString::fromStdString(s));
}

void TTargetForm::CopyLayerClick()
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers())
        return;
    // The layer travels as the content of a layer file.
    Fileutils::TTempFile file;
    // The layer is written to a temporary file in the text layer format; if that fails, the
    // clipboard is left as it was.
    if (file.Name().empty() || !Simio::WriteLayerFile(file.Name(), target_->Layer(ActiveLayer), IsotopesOption()))
        return;
    QFile f(QString::fromStdString(file.Name()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The clipboard takes ownership of the QMimeData passed to setMimeData.
    auto* data = new QMimeData;
    data->setData(LayerMimeType, f.readAll());
    QApplication::clipboard()->setMimeData(data);
}

void TTargetForm::PasteLayerClick()
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    if (!target_)
        return;
    // Only a layer put there by an editor is taken; text on the clipboard,
    // a file name too, is no layer.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    bool ok = false;
    Fileutils::TTempFile file;
    // Only data in the private layer format is pasted; plain text is not taken as a layer.
    if (data && data->hasFormat(LayerMimeType) && !file.Name().empty()) {
        // A target without layers gets one, which becomes the active layer for the paste.
        if (target_->NumLayers() == 0 && target_->AddLayer(nullptr))
            ActiveLayer = target_->NumLayers();
        QFile f(QString::fromStdString(file.Name()));
        if (ActiveLayer >= 1 && ActiveLayer <= target_->NumLayers() && f.open(QIODevice::WriteOnly) &&
            f.write(data->data(LayerMimeType)) >= 0) {
            // The file is closed before the reader opens it, so the written bytes are flushed.
            f.close();
            TLayer layer;
            // The clipboard layer is read into a separate layer first; the active layer changes
            // only if the whole read succeeds.
            ok = Simio::ReadLayerFile(file.Name(), layer, IsotopesOption());
            if (ok)
                target_->Layer(ActiveLayer).SetEqual(layer);
        }
    }
    if (!ok)
        MessageDlgX->ShowInputError("Unable to paste layer. The clipboard does not contain a layer");
    // Redrawn in every case, since a layer may have been added before the paste failed.
    SetValues();
}

void TTargetForm::ReadLayerMenu()
{
    int index = 1;
    const QString name =
        AskFile(this, false, "Read layer...",
                "All TARVEX layer description files (*.xlay; *.lay)|*.xlay;*.lay|TARVEX layer description files "
                "(*.xlay)|*.xlay|TARVEX layer description files version 6 and earlier (*.lay)|*.lay|TARVEX data files "
                "(*.xtvd)|*.xtvd|TARVEX data files version 6 and earlier (*.tvd)|*.tvd|IBA data format files (*.xml; "
                "*.idf)|*.xml;*.idf",
                index);
    if (name.isEmpty() || !target_)
        return;
    // A target without layers gets one first, since ReadLayerFromFile only reads into existing
    // layers.
    if (target_->NumLayers() == 0 && target_->AddLayer(nullptr))
        ActiveLayer = 1;
    // Filters map to file kinds: xlay (2) and xtvd (4) give 2, lay (3) and tvd (5) give 0, xml/idf
    // (6) gives 1, and the combined first filter stays −1.
    int kind = -1;
    if (index == 2 || index == 4)
        kind = 2;
    else if (index == 3 || index == 5)
        kind = 0;
    else if (index == 6)
        kind = 1;
    ReadLayerFromFile(name.toStdString(), ActiveLayer, kind);
}

void TTargetForm::SaveLayerMenu()
{
    if (!target_ || ActiveLayer < 1 || ActiveLayer > target_->NumLayers()) {
        MessageDlgX->ShowInputError("Unable to save layer. The layer is empty");
        return;
    }
    int index = 1;
    const QString name = AskFile(this, true, "Save layer as...",
                                 "TARVEX layer description files (*.xlay)|*.xlay|TARVEX data files "
                                 "(*.xtvd)|*.xtvd|IBA data format files (*.xml; *.idf)|*.xml;*.idf",
                                 index);
    if (name.isEmpty())
        return;
    static const char* const exts[] = {"xlay", "xtvd", "xml"};
    // The extension follows the chosen filter, clamped to the three entries: index 2 adds "xtvd",
    // for example.
    std::string file = Fileutils::IncludeFileExtension(name.toStdString(), exts[std::clamp(index, 1, 3) - 1]);
    if (!ConfirmOverwrite(file))
        return;
    WriteLayerToFile(file, ActiveLayer);
}

void TTargetForm::ReadTargetMenu()
{
    int index = 1;
    const QString name =
        AskFile(this, false, QString::fromStdString("Read " + ModeWord() + "..."), readTargetFilter_, index);
    if (name.isEmpty())
        return;
    // Filters 1 (own extension) and 3 (xtvd) give 2, tvd (4) and tar (5) give 0; the combined
    // filter 2 stays −1 and is left to ReadTargetFromFile.
    int kind = -1;
    if (index == 1 || index == 3)
        kind = 2;
    else if (index == 4 || index == 5)
        kind = 0;
    ReadTargetFromFile(name.toStdString(), kind);
}

void TTargetForm::SaveTargetMenu()
{
    int index = 1;
    const QString name =
        AskFile(this, true, QString::fromStdString("Save " + ModeWord() + " as..."), saveTargetFilter_, index);
    if (name.isEmpty())
        return;
    // The first filter takes the mode's own extension, such as "xtarget" in target mode.
    const std::string exts[] = {DefaultFileExt, "xtvd", "xml"};
    std::string file = Fileutils::IncludeFileExtension(name.toStdString(), exts[std::clamp(index, 1, 3) - 1]);
    if (!ConfirmOverwrite(file))
        return;
    WriteTargetToFile(file);
}

void TTargetForm::WriteDepthProfileMenu()
{
    int index = 1;
    QString name = AskFile(this, true, "Write depth profile", "Data files (*.dat)|*.dat|All files (*.*)|*.*", index);
    if (name.isEmpty())
        return;
    // ".dat" is appended only under the data-file filter and only when the name has no suffix.
    if (index == 1 && QFileInfo(name).suffix().isEmpty())
        name += ".dat";
    if (!WriteTargetDataToFile(name.toStdString()))
        ReportSaveFailure(name.toStdString(), "Unable to save file");
}

// --- OK, Cancel, show ---

void TTargetForm::OKClick()
{
    // A value still being typed is committed before the checks below look at the target.
    CommitFocused();
    if (!target_) {
        CloseForms(0);
        return;
    }
    bool failed = false;
    // Both checks run, so one OK can report an unknown element and a bad sum; the editor closes
    // only if neither failed.
    const int unknown = target_->ContainsUnknownElement();
    if (unknown > 0) {
        MessageDlgX->ShowInputError("Layer " + std::to_string(unknown) + " contains the unknown element XX");
        failed = true;
    }
    // A positive result is the number of the layer whose concentrations do not sum to one.
    const int bad = target_->ConcentrationOK();
    if (bad > 0) {
        MessageDlgX->ShowInputError("The sum of concentrations is not equal to 1 in layer " + std::to_string(bad));
        failed = true;
    }
    if (!failed)
        CloseForms(0);
}

void TTargetForm::CancelClick()
{
    if (TBusyGuard::RefuseWhileBusy())
        return;
    // Every change posts a notice: with none since the snapshot nothing is
    // restored and the document stays as it was. Only the object the
    // snapshot was taken of is restored.
    // A pending edit would otherwise be committed after the restore when
    // the focus leaves its box.
    CommitFocused();
    // The sub-windows first: the editor's older snapshot then wins.
    CloseForms(1);
    // Comparing the notice counter with its value at show time tells whether anything changed
    // while the editor was open.
    if (ChangeNoticesPosted() != noticesAtSnapshot_) {
        // The snapshot is put back only into the object it was taken from, never into one handed
        // over later.
        if (target_ && snapshotOf_ == target_)
            target_->SetEqual(*oldTarget_);
        Umessages::SendMessageTargetChange(ncEverything);
        // The session state saved when the editor was shown is restored as well.
        session_.RestoreSavedState();
    }
    CloseForms(0);
}

void TTargetForm::reject()
{
    // Esc cancels like the Cancel button.
    CancelClick();
}

void TTargetForm::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore from minimized, and keeps
    // the existing snapshot.
    if (event->spontaneous() || !target_)
        return;
    // The snapshot Cancel restores, and the object it belongs to.
    oldTarget_->SetEqual(*target_);
    snapshotOf_ = target_;
    ActiveLayer = target_->NumLayers() > 0 ? 1 : 0;
    SetValues();
    if (TargetSubForms.ShowSummary)
        TargetSubForms.ShowSummary(*this, TargetSummaryItem->isChecked());
    if (ActiveLayer > 0 && DEdit->isEnabled())
        DEdit->setFocus(Qt::OtherFocusReason);
    // The notice counter is recorded after SetValues, so the redraw at show time does not count as
    // a change.
    noticesAtSnapshot_ = ChangeNoticesPosted();
    session_.Begin();
    // Any use of a control other than OK, Cancel or Help touches the session.
    TDocumentSession::WatchControls(this, [this] { session_.Touch(); }, {OKButton, CancelButton, HelpButton});
}

void TTargetForm::hideEvent(QHideEvent* event)
{
    TPMForm::hideEvent(event);
    // The summary window is hidden together with the editor, except on a window-system hide such
    // as minimizing.
    if (!event->spontaneous() && TargetSubForms.ShowSummary)
        TargetSubForms.ShowSummary(*this, false);
}

void TTargetForm::changeEvent(QEvent* event)
{
    // A value typed but not yet committed is taken when the user turns to
    // another window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CommitFocused();
    // The base class still gets every change event, including this one.
    TPMForm::changeEvent(event);
}

// --- the three instances ---

void CreateTargetForms(QWidget* parent)
{
    struct Item {
        TTargetForm** form;
        const char* name;
        int mode;
        TTarget* target;
    };
    // Each editor is tied to its global pointer, its object name (also its help topic), its mode
    // and the object it edits.
    const Item items[] = {{&TargetForm, "TargetForm", 0, Target},
                          {&FoilForm, "FoilForm", 1, Foil},
                          {&WindowForm, "WindowForm", 2, Window}};
    for (const Item& it : items) {
        auto* f = new TTargetForm(parent);
        // A tool window that is not modal, so the main window stays usable while it is open.
        f->setWindowFlag(Qt::Tool, true);
        f->setModal(false);
        f->SetTargetFoil(it.mode);
        f->setObjectName(it.name);
        // Called while hidden, so only the pointer is stored; the snapshot is taken on the first
        // show.
        f->SetTarget(it.target);
        *it.form = f;
    }
}

void ShowTargetForm(int Mode)
{
    // Modes 1 and 2 select the foil and window editors; any other mode selects the target editor.
    TTargetForm* f = Mode == 1 ? FoilForm : Mode == 2 ? WindowForm : TargetForm;
    TTarget* t = Mode == 1 ? Foil : Mode == 2 ? Window : Target;
    if (!f || !t)
        return;
    // An editor already open is redrawn, given the object again (a different one is re-snapshotted
    // by SetTarget) and brought to the front.
    if (f->isVisible()) {
        f->SetValues();
        f->SetTarget(t);
        f->raise();
        f->activateWindow();
        return;
    }
    f->SetTarget(t);
    f->show();
}

QIcon TTargetForm::Glyph(const char* name)
{
    // Icons come from the Qt resource tree as SVG files named after the glyph.
    return QIcon(QStringLiteral(":/tarvex/pictures/%1.svg").arg(QLatin1String(name)));
}

std::vector<QToolButton*> TTargetForm::GlyphButtons() const
{
    // Every button that shows a glyph, the isotope button of each element row included, so
    // SetPixelsPerInch can size them all.
    std::vector<QToolButton*> buttons = {
        PrevButton,    InsButton, DelButton, AddButton, NextButton, StoppingCorrectionButton, SurfaceRoughnessButton,
        PorosityButton};
    for (int i = 1; i <= MaxRows; ++i)
        buttons.push_back(ElementInput[size_t(i)]->IsotopeButton);
    return buttons;
}

void TTargetForm::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    // The icon size is derived from the DPI and applied to every glyph button.
    glyphSize_ = Uscalefactor::ToolbarImageSize(DPI);
    for (QToolButton* b : GlyphButtons())
        b->setIconSize(QSize(glyphSize_, glyphSize_));
}
