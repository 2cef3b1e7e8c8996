/*
 * Builds the fit-region editor: a count box, a scroll box whose inner grid holds MaxRows rows of
 * lower and upper channel edits, and a two-button chi-square method group. Each edit, when left,
 * writes into the program-wide Regions, shows back what Regions then holds and posts a chi-square
 * notice; the method buttons write and post in the same way. SetValues copies Regions into every
 * widget and hides the rows past the region count, so it has to run whenever Regions changes
 * outside this editor.
 */
#include "desktop/dialogs/regionsinput.h"

#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>

#include <cmath>

// The widgets are Qt children of parent and are freed with it; the row keeps only pointers. Object
// names carry the number, e.g. ChanMinEdit3 for row 3.
TRegionInput::TRegionInput(QWidget* parent, int Number) : RegionNumber(Number)
{
    const QString n = QString::number(Number);
    RegionNumberLabel = new QLabel(n, parent);
    RegionNumberLabel->setToolTip("Fitting region " + n);
    ChanMinLabel = new QLabel("From", parent);
    ChanMinLabel->setToolTip("Lower channel for fitting region " + n);
    ChanMinEdit = new TNumEdit(parent);
    ChanMinEdit->setObjectName(QString("ChanMinEdit%1").arg(Number));
    ChanMaxLabel = new QLabel("To", parent);
    ChanMaxLabel->setToolTip("Upper channel for fitting region " + n);
    ChanMaxEdit = new TNumEdit(parent);
    ChanMaxEdit->setObjectName(QString("ChanMaxEdit%1").arg(Number));
    for (TNumEdit* e : {ChanMinEdit, ChanMaxEdit})
        e->setFixedWidth(60);
}

// Visible answers from visible_, not from the widgets.
void TRegionInput::SetVisible(bool Value)
{
    visible_ = Value;
    for (QWidget* w :
         std::initializer_list<QWidget*>{RegionNumberLabel, ChanMinLabel, ChanMinEdit, ChanMaxLabel, ChanMaxEdit})
        w->setVisible(Value);
}

TRegionsEditor::TRegionsEditor(QWidget* parent) : QObject(parent)
{
    NumRegionsEdit = new TNumEdit(parent);
    NumRegionsEdit->setObjectName("NumRegionsEdit");
    ScrollBox = new QScrollArea(parent);
    ScrollBox->setObjectName("RangeScrollBox");
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(4, 4, 4, 4);
    // Slot 0 of rows_ stays empty so that row i and Regions->Region(i) share the same index; row i
    // sits in grid row i - 1.
    for (int i = 1; i <= MaxRows; ++i) {
        rows_[size_t(i)] = std::make_unique<TRegionInput>(inner, i);
        TRegionInput* r = rows_[size_t(i)].get();
        grid->addWidget(r->RegionNumberLabel, i - 1, 0);
        grid->addWidget(r->ChanMinLabel, i - 1, 1);
        grid->addWidget(r->ChanMinEdit, i - 1, 2);
        grid->addWidget(r->ChanMaxLabel, i - 1, 3);
        grid->addWidget(r->ChanMaxEdit, i - 1, 4);
        // The typed number is rounded to a channel (12.6 gives 13), and the box then shows what
        // Regions holds after SetMinChannel, not what was typed; the upper bound below works the
        // same way.
        connect(r->ChanMinEdit, &TNumEdit::Exit, this, [r] {
            Regions->Region(r->RegionNumber).SetMinChannel(int(std::lround(r->ChanMinEdit->GetNumber())));
            r->ChanMinEdit->SetNumber(0, Regions->Region(r->RegionNumber).MinChannel());
            Umessages::SendMessageChi2Change(c2Regions);
        });
        connect(r->ChanMaxEdit, &TNumEdit::Exit, this, [r] {
            Regions->Region(r->RegionNumber).SetMaxChannel(int(std::lround(r->ChanMaxEdit->GetNumber())));
            r->ChanMaxEdit->SetNumber(0, Regions->Region(r->RegionNumber).MaxChannel());
            Umessages::SendMessageChi2Change(c2Regions);
        });
    }
    // A stretching row below the last keeps the rows packed at the top of the scroll area.
    grid->setRowStretch(MaxRows, 1);
    ScrollBox->setWidget(inner);
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setMinimumHeight(150);

    Chi2MethodBox = new QGroupBox(QString::fromUtf8("Χ² evaluation"), parent);
    Chi2MethodBox->setObjectName("Chi2MethodGroup");
    Chi2MethodBox->setToolTip(
        QString::fromUtf8("Method of Χ² evaluation: Channel by channel, or from integral values in fit regions."));
    auto* methods = new QVBoxLayout(Chi2MethodBox);
    // Button ids 0 and 1 are stored as Regions->Chi2Evaluation, so the item order must match those
    // codes.
    Chi2MethodGroup = new QButtonGroup(this);
    const char* items[] = {"Channels", "Integrals"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(items[i], Chi2MethodBox);
        Chi2MethodGroup->addButton(b, i);
        methods->addWidget(b);
    }
    connect(Chi2MethodGroup, &QButtonGroup::idClicked, this, [](int id) {
        Regions->Chi2Evaluation = id;
        Umessages::SendMessageChi2Change(c2Method);
    });
    connect(NumRegionsEdit, &TNumEdit::Exit, this, [this] {
        Regions->SetNumRegions(int(std::lround(NumRegionsEdit->GetNumber())));
        SetValues();
        Umessages::SendMessageChi2Change(c2Regions);
    });
}

// All MaxRows rows are filled, used or not, so hidden rows already show their bounds when the
// count grows; a Chi2Evaluation with no button of that id leaves the group as it was.
void TRegionsEditor::SetValues()
{
    NumRegionsEdit->SetNumber(0, Regions->NumRegions());
    for (int i = 1; i <= MaxRows; ++i) {
        TRegionInput& r = RegionInput(i);
        r.ChanMinEdit->SetNumber(0, Regions->Region(i).MinChannel());
        r.ChanMaxEdit->SetNumber(0, Regions->Region(i).MaxChannel());
        r.SetVisible(i <= Regions->NumRegions());
    }
    if (QAbstractButton* b = Chi2MethodGroup->button(Regions->Chi2Evaluation))
        b->setChecked(true);
}

// Static: it touches only Regions, and only regions 1..NumRegions.
void TRegionsEditor::NormalizeRegions()
{
    for (int i = 1; i <= Regions->NumRegions(); ++i)
        Regions->Region(i).Normalize();
}
