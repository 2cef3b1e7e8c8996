/*
 * Shows a dialog of ion rows, each an element edit followed by one number edit per entry of
 * decimals_. The values are kept per element Z from 0 to 100 through ModelValues, HasOwnValues,
 * SetOwnValues and ResetToDefault. Rows are created on demand up to MaxRows and never removed,
 * only hidden beyond NumElements. Each row's Stored vector holds its values between redraws.
 * FillRows loads the rows from the model, and SetValues writes back every visible row with a known
 * element after ResetToDefault.
 */
#include "desktop/dialogs/ionrowsform.h"

#include "foundation/windowkit/numedit.h"
#include "physics/element.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TIonRowsForm::TIonRowsForm(QWidget* parent, const QString& caption, const std::string& helpName, const QString& note,
                           const QStringList& columns, const std::vector<int>& decimals)
    : TSetupDialogBase(parent, caption, helpName), decimals_(decimals)
{
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(new QLabel(note, Body()));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel("Number of ion species:", Body()));
    NumIonsEdit = new TNumEdit(Body());
    NumIonsEdit->setObjectName("NumIonsEdit");
    countRow->addWidget(NumIonsEdit);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    auto* scroll = new QScrollArea(Body());
    scroll->setWidgetResizable(true);
    auto* box = new QWidget(scroll);
    auto* grid = new QGridLayout(box);
    grid->setAlignment(Qt::AlignTop);
    grid->addWidget(new QLabel("Ion", box), 0, 0, Qt::AlignHCenter);
    // Grid row 0 holds the headings, and ion row i sits in grid row i + 1. The column labels are
    // only headings; decimals_ decides how many value edits a row has.
    for (int c = 0; c < columns.size(); ++c)
        grid->addWidget(new QLabel(columns[c], box), 0, c + 1, Qt::AlignHCenter);
    box_ = box;
    grid_ = grid;
    scroll->setWidget(box);
    scroll->setMinimumHeight(200);
    layout->addWidget(scroll, 1);
    AddButtons(layout);

    connect(NumIonsEdit, &TNumEdit::Exit, this, [this] {
        // The count is rounded to the nearest whole number, so 2.4 gives 2; SetValues then clamps
        // it to 0..MaxRows and creates rows as needed.
        NumElements = static_cast<int>(std::nearbyint(NumIonsEdit->GetNumber()));
        SetValues();
    });
}

void TIonRowsForm::EnsureRows(int Count)
{
    Count = std::min(Count, MaxRows);
    if (int(Rows.size()) >= Count)
        return;
    // New rows start with ModelValues(-1), the values FillRows also gives to unassigned rows, both
    // in Stored and in their edits.
    const std::vector<double> d = ModelValues(-1);
    QWidget* previous = Rows.empty() ? static_cast<QWidget*>(NumIonsEdit) : Rows.back().Values.back();
    for (int i = int(Rows.size()); i < Count; ++i) {
        TIonRow r;
        r.ElementEdit = new TElEdit(box_);
        r.ElementEdit->setMaximumWidth(40);
        r.ElementEdit->setText("XX");
        grid_->addWidget(r.ElementEdit, i + 1, 0);
        connect(r.ElementEdit, &TElEdit::Exit, this, &TIonRowsForm::SetValues);
        // Tab order continues from the count edit or from the last value edit of the previous row,
        // so it runs down the rows.
        setTabOrder(previous, r.ElementEdit);
        previous = r.ElementEdit;
        r.Stored = d;
        for (size_t c = 0; c < decimals_.size(); ++c) {
            auto* e = new TNumEdit(box_);
            e->SetNumber(decimals_[c], d[c]);
            grid_->addWidget(e, i + 1, int(c) + 1);
            // The row and column are captured by value, so each edit reports its own cell to
            // ValueExit.
            connect(e, &TNumEdit::Exit, this, [this, i, c] { ValueExit(size_t(i), c); });
            setTabOrder(previous, e);
            previous = e;
            r.Values.push_back(e);
        }
        Rows.push_back(r);
    }
}

void TIonRowsForm::FillRows()
{
    int own = 0;
    for (int Z = 0; Z <= 100; ++Z)
        if (HasOwnValues(Z))
            ++own;
    EnsureRows(own);
    int n = 0;
    // Rows are filled in rising Z. With own values for Z 1 and Z 8, row 0 gets Z 1, row 1 gets Z
    // 8, NumElements becomes 2, and the rows after them get the default values.
    for (int Z = 0; Z <= 100 && n < MaxRows; ++Z) {
        if (!HasOwnValues(Z))
            continue;
        TIonRow& r = Rows[size_t(n++)];
        r.ElementEdit->setText(QString::fromStdString(ListOfElements ? ListOfElements->ElementName(Z) : "XX"));
        r.Stored = ModelValues(Z);
        for (size_t c = 0; c < r.Values.size(); ++c)
            r.Values[c]->SetNumber(decimals_[c], r.Stored[c]);
    }
    NumElements = n;
    const std::vector<double> d = ModelValues(-1);
    for (int i = n; i < int(Rows.size()); ++i) {
        TIonRow& r = Rows[size_t(i)];
        r.Stored = d;
        for (size_t c = 0; c < r.Values.size(); ++c)
            r.Values[c]->SetNumber(decimals_[c], d[c]);
    }
}

void TIonRowsForm::ValueExit(size_t Row, size_t Column)
{
    if (Row < Rows.size()) {
        TIonRow& r = Rows[Row];
        TNumEdit* e = r.Values[Column];
        // Text left as shown keeps the stored value; bad text brings the
        // number box's own message and keeps it too.
        const QString shown = e->OldText();
        if (e->text() != shown) {
            const double v = e->GetNumber();
            // A changed OldText after GetNumber shows that the number box accepted the text, so v
            // is taken; otherwise Stored is left as it was.
            if (e->OldText() != shown)
                r.Stored[Column] = v;
        }
    }
    // Redrawing writes Stored back into the edits and the model, so a refused entry reappears as
    // the stored value.
    SetValues();
}

void TIonRowsForm::SetValues()
{
    NumElements = std::clamp(NumElements, 0, MaxRows);
    NumIonsEdit->SetNumber(0, NumElements);
    EnsureRows(NumElements);
    // The model is reset before the rows are written back, so a row hidden by lowering the count
    // no longer contributes values. Its Stored vector is kept, but its element reads XX when it is
    // shown again.
    ResetToDefault();
    for (int i = 0; i < int(Rows.size()); ++i) {
        TIonRow& r = Rows[size_t(i)];
        const bool visible = i < NumElements;
        r.ElementEdit->setVisible(visible);
        for (TNumEdit* e : r.Values)
            e->setVisible(visible);
        if (!visible) {
            r.ElementEdit->setText("XX");
            continue;
        }
        TElement e;
        // Only the first three characters are parsed, and the edit then shows the element name
        // that was found. A row whose name comes out as XX, or whose Z lies outside 0..100, is
        // displayed but not written to the model.
        e.GetAtomData(r.ElementEdit->text().left(3).toStdString(), false);
        r.ElementEdit->setText(QString::fromStdString(e.Name));
        for (size_t c = 0; c < r.Values.size(); ++c)
            r.Values[c]->SetNumber(decimals_[c], r.Stored[c]);
        if (e.Name != "XX" && e.Z >= 0 && e.Z <= 100)
            SetOwnValues(e.Z, r.Stored);
    }
}
