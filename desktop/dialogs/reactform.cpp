/*
 * The Reactions dialog, which chooses, for each element of the target, which entries of the global
 * cross-section list are used and over what energy range. TReactInput is one row: a panel holding
 * the reaction check box, a source label and the Emin/Emax edits. TReactInputs owns the rows; it
 * hides rows outside the angle filter, sorts the rows, alternates background colours by group and
 * stacks the visible rows. Execute saves a copy of the list, and Refresh rebuilds the rows for the
 * active element after every element change, selection button or filter change. Row edits write
 * straight into ListOfCrSecs; OK refuses overlapping ranges, and Cancel copies the saved list
 * back.
 */
#include "desktop/dialogs/reactform.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/scalefactor.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
// Multiplies a design size by the scale factor for Dpi and rounds to the nearest pixel; for
// example, a factor of 1.5 turns 21 into 31.5, which becomes 32.
int Scaled(int v, int Dpi) { return int(std::nearbyint(v * Uscalefactor::ScaleFactor(Dpi))); }

// Entries are read at indexes 1 to NumberOfCrSecs. A row whose number is outside that range, or a
// missing list, gives null, and callers treat null as no data.
const TCrSecData* DataOf(const TReactInput* r)
{
    if (!ListOfCrSecs || r->CrSecNr < 1 || r->CrSecNr > ListOfCrSecs->NumberOfCrSecs)
        return nullptr;
    return ListOfCrSecs->CrSecData[size_t(r->CrSecNr)].get();
}

// Gives the order of the kinds in the sorted list; an unknown kind ranks -1 and sorts before all
// known kinds.
double TypeRank(int Typ)
{
    switch (Typ) {
    case CrSecTypRBSRutherford: return 1;
    case CrSecTypRBSData: return 2;
    case CrSecTypRBS2Rutherford: return 3;
    case CrSecTypERDRutherford: return 4;
    case CrSecTypERDData: return 5;
    case CrSecTypNRA: return 6;
    default: return -1;
    }
}

// The five sort keys of a row; keys that do not apply to its kind are 0.
std::array<double, 5> SortKeys(const TCrSecData& d)
{
    // The array compares element by element, so a later key only breaks ties of the earlier ones.
    std::array<double, 5> k{};
    k[0] = TypeRank(d.Typ);
    // An entry for all isotopes gets -1, so it precedes the entries for single masses.
    k[1] = d.AllIsotopes ? -1 : d.MAA;
    if (d.Typ == CrSecTypNRA) {
        k[2] = d.MB;
        // A larger Q sorts first; for example, Q 5000 gives 95000, which comes before Q 2000 at
        // 98000.
        k[3] = 100000 - d.Q;
    }
    if (d.Typ == CrSecTypRBSData || d.Typ == CrSecTypERDData || d.Typ == CrSecTypNRA)
        k[4] = d.CrSecDataTyp == 1 ? -1 : std::numbers::pi / 2 - d.DataAngle;
    return k;
}
} // namespace

// --- one row ---

TReactInput::TReactInput(QWidget* Owner, int Dpi) : QObject(Owner)
{
    Panel = new QFrame(Owner);
    Panel->setFrameShape(QFrame::NoFrame);
    Panel->setAutoFillBackground(true);
    CheckBox = new QCheckBox(Panel);
    // Click focus keeps the check box out of the Tab chain, so Tab moves between the energy edits.
    CheckBox->setFocusPolicy(Qt::ClickFocus);
    Name2Label = new QLabel(Panel);
    EMinLabel = new QLabel("from Emin (keV)", Panel);
    EMinEdit = new TNumEdit(Panel);
    EMaxLabel = new QLabel("to Emax (keV)", Panel);
    EMaxEdit = new TNumEdit(Panel);
    SetPixelsPerInch(Dpi);
}

// Deleting the panel also deletes the check box, the labels and the edits it holds.
TReactInput::~TReactInput() { delete Panel; }

void TReactInput::SetPixelsPerInch(int Dpi)
{
    FDpi = Dpi;
    auto s = [Dpi](int v) { return Scaled(v, Dpi); };
    // The panel is never narrower than the design width of 550 plus a margin of 4 on each side.
    Panel->resize(std::max(Panel->width(), s(550) + 2 * s(4)), s(88));
    CheckBox->setGeometry(s(4), s(6), s(550), s(21));
    Name2Label->setGeometry(s(4), s(30), s(550), s(20));
    // The design places; a label wider than its place in the screen's font
    // gets its whole text, and what follows it moves right.
    const auto textWidth = [](const QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) + 2; };
    // Example at scale 1 with an Emin caption 130 wide: the label gets 130, the edit starts at
    // max(124, 136) = 136, and the Emax caption stays at max(264, 234) = 264.
    const int minLabel = std::max(s(118), textWidth(EMinLabel));
    EMinLabel->setGeometry(s(4), s(54), minLabel, s(20));
    const int minEdit = std::max(s(124), s(4) + minLabel + s(2));
    EMinEdit->setGeometry(minEdit, s(51), s(90), s(20));
    const int maxLabelLeft = std::max(s(264), minEdit + s(90) + s(8));
    const int maxLabel = std::max(s(108), textWidth(EMaxLabel));
    EMaxLabel->setGeometry(maxLabelLeft, s(54), maxLabel, s(20));
    EMaxEdit->setGeometry(std::max(s(374), maxLabelLeft + maxLabel + s(2)), s(51), s(90), s(20));
    // The panel grows when the moved Emax edit would reach past its right margin.
    if (Panel->width() < EMaxEdit->geometry().right() + 1 + s(4))
        Panel->resize(EMaxEdit->geometry().right() + 1 + s(4), Panel->height());
}

int TReactInput::Top() const { return Panel->y(); }
void TReactInput::SetTop(int Value) { Panel->move(Panel->x(), Value); }
void TReactInput::SetLeft(int Value) { Panel->move(Value, Panel->y()); }
int TReactInput::Height() const { return Panel->height(); }
int TReactInput::Width() const { return Panel->width(); }

void TReactInput::SetWidth(int Value)
{
    const int left = CheckBox->x();
    // A row is never narrower than its check box or source label plus the left margin on both
    // sides; for example, a left of 4 with a width of 550 gives 558.
    const int least = 2 * left + std::max(CheckBox->width(), Name2Label->width());
    Panel->resize(std::max(Value, least), Panel->height());
}

QColor TReactInput::Color() const { return Panel->palette().color(QPalette::Window); }

void TReactInput::SetColor(const QColor& Value)
{
    QPalette p = Panel->palette();
    p.setColor(QPalette::Window, Value);
    Panel->setPalette(p);
}

void TReactInput::SetVisible(bool Value)
{
    // The state is remembered because SetParent must apply it again: changing a Qt widget's parent
    // hides it.
    FVisible = Value;
    Panel->setVisible(Value);
}

bool TReactInput::Checked() const { return CheckBox->isChecked(); }
void TReactInput::SetChecked(bool Value) { CheckBox->setChecked(Value); }

void TReactInput::SetParent(QWidget* Parent)
{
    Panel->setParent(Parent);
    Panel->setVisible(FVisible);
}

// --- the rows ---

TReactInput* TReactInputs::Add(QWidget* Owner, int Dpi)
{
    // The list owns each row; the row is also a QObject child of Owner.
    ReactInput.push_back(std::make_unique<TReactInput>(Owner, Dpi));
    return ReactInput.back().get();
}

void TReactInputs::Delete(int i)
{
    // An index out of range is ignored.
    if (i < 0 || i >= Count())
        return;
    ReactInput[size_t(i)]->Panel->setParent(nullptr);
    ReactInput.erase(ReactInput.begin() + i);
}

void TReactInputs::DeleteAll()
{
    // Deleting from the end keeps the remaining indexes valid.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TReactInputs::SetPixelsPerInch(int Dpi)
{
    for (auto& r : ReactInput)
        r->SetPixelsPerInch(Dpi);
    // The rows are stacked again because their heights change with the scale.
    Stack(Dpi);
}

int TReactInputs::GetMaxWidth() const
{
    int w = 0;
    for (const auto& r : ReactInput)
        w = std::max(w, r->Width());
    return w;
}

void TReactInputs::SetWidth(int Value)
{
    for (auto& r : ReactInput)
        r->SetWidth(Value);
}

void TReactInputs::Filter(double Angle, double AngleRange)
{
    // Rows are only hidden here; Refresh creates every row visible. A row without data stays
    // visible only when it is checked.
    for (auto& r : ReactInput) {
        const TCrSecData* d = DataOf(r.get());
        bool show = r->Checked();
        if (d) {
            // A row stays visible when it is checked or chosen in the list, or when its kind does
            // not depend on angle: the Rutherford kinds, CrSecDataTyp 1 and DataAngle 0. It also
            // stays visible when its DataAngle lies within AngleRange of Angle, with 1e-6 of
            // slack.
            show = show || ListOfCrSecs->Choose[size_t(r->CrSecNr)] || d->Typ == CrSecTypRBS2Rutherford ||
                   d->CrSecDataTyp == 1 || d->Typ == CrSecTypRBSRutherford || d->Typ == CrSecTypERDRutherford ||
                   d->DataAngle == 0 || std::fabs(d->DataAngle - Angle) <= AngleRange + 1e-6;
        }
        r->SetVisible(show);
    }
}

void TReactInputs::Sort()
{
    // One stable sort on the keys taken in order is the same as sorting by
    // each key in turn within the runs on which the earlier keys agree.
    std::vector<std::pair<std::array<double, 5>, std::unique_ptr<TReactInput>>> rows;
    for (auto& r : ReactInput) {
        const TCrSecData* d = DataOf(r.get());
        // A row without data gets a first key of -1, the same rank as an unknown kind, so it sorts
        // to the front.
        rows.emplace_back(d ? SortKeys(*d) : std::array<double, 5>{-1, 0, 0, 0, 0}, std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The rows are moved back into the owning vector in sorted order; the vector keeps its size.
    for (size_t i = 0; i < rows.size(); ++i)
        ReactInput[i] = std::move(rows[i].second);
}

void TReactInputs::Colour()
{
    if (ReactInput.empty())
        return;
    // Keeps only the red, green and blue bytes of the button face colour.
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    const QRgb lighter = std::min<QRgb>(face + 0x080808, 0xFFFFFF);
    QRgb colour = face;
    const TCrSecData* ref = nullptr;
    // Hidden rows are skipped, so the colours alternate only among the rows that are shown.
    for (auto& r : ReactInput) {
        if (!r->Visible())
            continue;
        const TCrSecData* d = DataOf(r.get());
        // A new group starts when the kind changes. For data and NRA kinds it also starts when the
        // target mass MAA changes, and for NRA when MB changes. A row without data keeps the
        // current colour and does not become the reference.
        if (ref && d) {
            bool fresh = d->Typ != ref->Typ;
            if (!fresh && (d->Typ == CrSecTypRBSData || d->Typ == CrSecTypERDData || d->Typ == CrSecTypNRA))
                fresh = d->MAA != ref->MAA;
            if (!fresh && d->Typ == CrSecTypNRA)
                fresh = d->MB != ref->MB;
            if (fresh)
                colour = colour == face ? lighter : face;
        }
        r->SetColor(QColor::fromRgb(colour));
        if (d)
            ref = d;
    }
}

void TReactInputs::Stack(int Dpi)
{
    // Only visible rows are placed, from a top margin of 4 design pixels; hidden rows keep their
    // old positions.
    int top = Scaled(4, Dpi), order = 0;
    for (auto& r : ReactInput) {
        if (!r->Visible())
            continue;
        r->SetLeft(Scaled(4, Dpi));
        r->SetTop(top);
        // The tab order is numbered from 1 in the order the rows are stacked.
        r->SetTabOrder(++order);
        top += r->Height();
    }
}

void TReactInputs::Arrange(int Dpi)
{
    // Sort must come first: Colour compares each row with the one before it, and Stack places rows
    // in list order.
    Sort();
    Colour();
    Stack(Dpi);
}

// --- the dialog ---

TReactForm* ReactForm = nullptr;

// FOldListOfCrSecs is created empty here so that Prepare can copy the current list into it.
TReactForm::TReactForm(QWidget* parent) : TPMForm(parent), FOldListOfCrSecs(std::make_unique<TListOfCrSecs>())
{
    setWindowTitle("Reactions");
    setObjectName("ReactForm");
    setModal(true);
    // Only the first form created becomes the global one; the destructor clears the global only
    // for that form.
    if (!ReactForm)
        ReactForm = this;
    auto* main = new QVBoxLayout(Body());

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("Scattering and reactions with "));
    ElLabel = new QLabel;
    QFont bold = ElLabel->font();
    bold.setBold(true);
    ElLabel->setFont(bold);
    head->addWidget(ElLabel);
    head->addStretch();
    ElNumLabel = new QLabel;
    head->addWidget(ElNumLabel);
    main->addLayout(head);

    auto* buttons = new QHBoxLayout;
    PrevButton = new QPushButton("Prev. element");
    NextButton = new QPushButton("Next element");
    RutherfordButton = new QPushButton("&Rutherford");
    NoRutherfordButton = new QPushButton("&No Rutherford");
    SigmaCalcButton = new QPushButton("&SigmaCalc");
    NoSigmaCalcButton = new QPushButton("No S&igmaCalc");
    for (QPushButton* b :
         {PrevButton, NextButton, RutherfordButton, NoRutherfordButton, SigmaCalcButton, NoSigmaCalcButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons);

    auto* filter = new QHBoxLayout;
    FilterCheck = new QCheckBox("Filter angles (Range +-deg)");
    FilterCheck->setChecked(true);
    AngleRangeEdit = new TNumEdit;
    AngleRangeEdit->setFixedWidth(80);
    filter->addWidget(FilterCheck);
    filter->addWidget(AngleRangeEdit);
    filter->addStretch();
    main->addLayout(filter);

    ScrollBox = new QScrollArea;
    ScrollContent = new QWidget;
    ScrollBox->setWidget(ScrollContent);
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setMinimumSize(620, 360);
    main->addWidget(ScrollBox, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    OKButton = new QPushButton("OK");
    CancelButton = new QPushButton("Cancel");
    HelpButton = new QPushButton("&Help");
    OKButton->setDefault(true);
    CancelButton->setAutoDefault(false);
    HelpButton->setAutoDefault(false);
    bottom->addWidget(OKButton);
    bottom->addWidget(CancelButton);
    bottom->addWidget(HelpButton);
    main->addLayout(bottom);

    connect(PrevButton, &QPushButton::clicked, this, &TReactForm::PrevElementClick);
    connect(NextButton, &QPushButton::clicked, this, &TReactForm::NextElementClick);
    connect(RutherfordButton, &QPushButton::clicked, this, &TReactForm::RutherfordClick);
    connect(NoRutherfordButton, &QPushButton::clicked, this, &TReactForm::NoRutherfordClick);
    connect(SigmaCalcButton, &QPushButton::clicked, this, &TReactForm::SigmaCalcClick);
    connect(NoSigmaCalcButton, &QPushButton::clicked, this, &TReactForm::NoSigmaCalcClick);
    connect(FilterCheck, &QCheckBox::toggled, this, &TReactForm::Refresh);
    connect(AngleRangeEdit, &TNumEdit::Exit, this, [this] {
        // The edit shows degrees, and AngleRange keeps radians for comparison with Setup->Theta()
        // and DataAngle.
        AngleRange = AngleRangeEdit->GetNumber() * Units::DegToRad;
        Refresh();
    });
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // Pending text in the edits is committed first, so a value typed but not yet left reaches
        // the list before the overlap check.
        AngleRangeEdit->CommitPending();
        for (auto& r : ReactInputs.ReactInput) {
            r->EMinEdit->CommitPending();
            r->EMaxEdit->CommitPending();
        }
        if (OkClick())
            accept();
    });
    // Cancel, Escape and closing the window all go through reject, which restores the saved list.
    connect(CancelButton, &QPushButton::clicked, this, &TReactForm::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { Uhelp::ShowHelp("ReactForm"); });
    resize(680, 560);
}

TReactForm::~TReactForm()
{
    if (ReactForm == this)
        ReactForm = nullptr;
    ReactInputs.DeleteAll();
}

void TReactForm::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    ReactInputs.SetPixelsPerInch(DPI);
}

namespace {
TReactDialogHook& ReactDialogHook()
{
    // The hook lives in a function-local static, so it exists on first use.
    static TReactDialogHook hook;
    return hook;
}
} // namespace

void SetReactDialogHook(TReactDialogHook Hook) { ReactDialogHook() = std::move(Hook); }

int TReactForm::Execute()
{
    Prepare();
    // When a hook is set, the dialog is prepared but the hook's result is returned instead of
    // running the modal loop.
    if (ReactDialogHook())
        return ReactDialogHook()(*this);
    return exec();
}

void TReactForm::Prepare()
{
    // The saved copy is what Cancel restores; it is taken each time the dialog is shown.
    FOldListOfCrSecs->SetEqual(*ListOfCrSecs);
    NumElements = 0;
    Z.fill(0);
    Target->MakeListOfElements(NumElements, Z);
    ElNumLabel->setText("Total number of elements in the target: " + QString::number(NumElements));
    // Every showing starts at the first element, with the list scrolled to the top.
    ActiveElement = 1;
    ScrollBox->verticalScrollBar()->setValue(0);
    Refresh();
}

int TReactForm::ActiveZ() const
{
    // ActiveElement counts from 1; the result is -1 when the target has no element or the index is
    // out of range.
    return ActiveElement >= 1 && ActiveElement <= NumElements ? Z[size_t(ActiveElement - 1)] : -1;
}

void TReactForm::ConnectRow(TReactInput* Row)
{
    // The row's entry number is captured. Each handler checks it against the current count before
    // it touches the list.
    const int n = Row->CrSecNr;
    connect(Row->CheckBox, &QCheckBox::toggled, this, [n](bool on) {
        if (n <= ListOfCrSecs->NumberOfCrSecs)
            ListOfCrSecs->Choose[size_t(n)] = on;
    });
    connect(Row->EMinEdit, &TNumEdit::Exit, this, [n, Row] {
        if (n > ListOfCrSecs->NumberOfCrSecs)
            return;
        TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(n)];
        d.EMin = Row->EMinEdit->GetNumber();
        // The edit is shown again with the stored value at 3 decimals.
        Row->EMinEdit->SetNumber(3, d.EMin);
    });
    connect(Row->EMaxEdit, &TNumEdit::Exit, this, [n, Row] {
        if (n > ListOfCrSecs->NumberOfCrSecs)
            return;
        TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(n)];
        d.EMax = Row->EMaxEdit->GetNumber();
        Row->EMaxEdit->SetNumber(3, d.EMax);
    });
}

void TReactForm::Refresh()
{
    // The scroll position is kept, because the rows are rebuilt from scratch below.
    const int scroll = ScrollBox->verticalScrollBar()->value();
    ElLabel->clear();
    PrevButton->setEnabled(ActiveElement > 1);
    NextButton->setEnabled(ActiveElement < NumElements);
    const int z = ActiveZ();
    if (NumElements > 0 && z > 0) {
        ElLabel->setText(QString::fromStdString(ListOfElements->ElementName(z)));
        // The box stays hidden while its rows are deleted and recreated.
        ScrollBox->setVisible(false);
        ReactInputs.DeleteAll();
        // New rows start 20 pixels narrower than the wider of the viewport and the box; all rows
        // are then widened to the widest one.
        const int width = std::max(ScrollBox->viewport()->width(), ScrollBox->width()) - 20;
        // One row is made for each list entry whose ZAA is the active element's Z.
        for (int n = 1; n <= ListOfCrSecs->NumberOfCrSecs; ++n) {
            const TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(n)];
            if (d.ZAA != z)
                continue;
            TReactInput* row = ReactInputs.Add(ScrollContent, PixelsPerInch());
            row->CrSecNr = n;
            row->CheckBox->setText(QString::fromStdString(d.Reaction));
            row->Name2Label->setText(QString::fromStdString(d.Source));
            row->SetChecked(ListOfCrSecs->Choose[size_t(n)]);
            row->EMinEdit->SetNumber(3, d.EMin);
            row->EMaxEdit->SetNumber(3, d.EMax);
            row->SetWidth(width);
            row->SetVisible(true);
            ConnectRow(row);
        }
        ReactInputs.SetWidth(ReactInputs.GetMaxWidth());
    } else {
        ReactInputs.DeleteAll();
    }
    AngleRangeEdit->setEnabled(FilterCheck->isChecked());
    AngleRangeEdit->SetNumber(1, AngleRange / Units::DegToRad);
    if (FilterCheck->isChecked() && Setup)
        ReactInputs.Filter(Setup->Theta(), AngleRange);
    // Filtering runs before Arrange, so colours and positions follow only the rows still visible.
    ReactInputs.Arrange(PixelsPerInch());
    // The content is as large as the stacked rows.
    int bottom = 0;
    for (const auto& r : ReactInputs.ReactInput)
        if (r->Visible())
            bottom = std::max(bottom, r->Top() + r->Height());
    ScrollContent->resize(std::max(ReactInputs.GetMaxWidth() + Scaled(8, PixelsPerInch()), 1), bottom + 4);
    ScrollBox->setVisible(true);
    // The old position is clamped to the new maximum, because the content may have shrunk.
    ScrollBox->verticalScrollBar()->setValue(std::min(scroll, ScrollBox->verticalScrollBar()->maximum()));
}

bool TReactForm::OkClick()
{
    int32_t first = 0, second = 0;
    // Overlap reports the indexes of the two entries whose ranges overlap.
    if (ListOfCrSecs->Overlap(first, second)) {
        // Named, so that the user knows which ranges to change.
        auto range = [](const TCrSecData& d) {
            // An entry is named by its file name, or by its reaction when it has no file, followed
            // by its range at 2 decimals.
            return (d.FileName.empty() ? d.Reaction : d.FileName) + " (" + Numedit::FloatToStrX(2, d.EMin) + " to " +
                   Numedit::FloatToStrX(2, d.EMax) + " keV)";
        };
        MessageDlgX->ShowInputError(
            "Energy overlap in cross-sections: " + range(*ListOfCrSecs->CrSecData[size_t(first)]) + " and " +
            range(*ListOfCrSecs->CrSecData[size_t(second)]));
        return false;
    }
    // The list is marked as the user's own selection only when no ranges overlap.
    ListOfCrSecs->SetUserSelected(true);
    return true;
}

void TReactForm::CancelClick() { ListOfCrSecs->SetEqual(*FOldListOfCrSecs); }

void TReactForm::reject()
{
    CancelClick();
    TPMForm::reject();
}

void TReactForm::PrevElementClick()
{
    // The element is clamped to the range 1 to NumElements, and the new element's rows start
    // scrolled to the top.
    if (ActiveElement > 1)
        --ActiveElement;
    ScrollBox->verticalScrollBar()->setValue(0);
    Refresh();
}

void TReactForm::NextElementClick()
{
    if (ActiveElement < NumElements)
        ++ActiveElement;
    ScrollBox->verticalScrollBar()->setValue(0);
    Refresh();
}

void TReactForm::RutherfordClick()
{
    // Each selection button changes only the active element's entries; Refresh then shows the new
    // check states.
    if (ActiveZ() > 0)
        ListOfCrSecs->SelectRutherford(ActiveZ());
    Refresh();
}

void TReactForm::NoRutherfordClick()
{
    if (ActiveZ() > 0)
        ListOfCrSecs->UnselectRutherford(ActiveZ());
    Refresh();
}

void TReactForm::SigmaCalcClick()
{
    // The SigmaCalc choice also depends on the setup's current angle.
    if (ActiveZ() > 0)
        ListOfCrSecs->SelectSigmaCalc(ActiveZ(), Setup->Theta(), true);
    Refresh();
}

void TReactForm::NoSigmaCalcClick()
{
    if (ActiveZ() > 0)
        ListOfCrSecs->UnselectSigmaCalc(ActiveZ(), true);
    Refresh();
}
