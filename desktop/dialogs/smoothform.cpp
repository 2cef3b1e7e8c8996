/*
 * Builds the non-modal smoothing dialog and turns its inputs into smoothing notices. A click on
 * the check box posts smShowHide. Leaving the width box or pressing either arrow stores a
 * validated width in SmoothWindowWidth, posts smWidth and rewrites both controls through
 * SetValues. The first instance made registers itself as SmoothForm and clears it when destroyed.
 */
#include "desktop/dialogs/smoothform.h"

#include "desktop/dialogs/updown.h"
#include "desktop/mainwindow/busyguard.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/numedit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

TSmoothForm* SmoothForm = nullptr;

TSmoothForm::TSmoothForm(QWidget* parent) : TPMForm(parent, Qt::Dialog)
{
    setObjectName("SmoothForm");
    setWindowTitle("Smoothing of Experimental Data");
    setModal(false);
    if (!SmoothForm)
        SmoothForm = this;
    // The smoothing notice replaces the smoothed series a calculation may chart.
    TBusyGuard::CoverDialog(this);

    auto* layout = new QVBoxLayout(Body());
    ShowSmoothedSpectrumCheck = new QCheckBox("Show smoothed experimental spectrum", Body());
    ShowSmoothedSpectrumCheck->setObjectName("ShowSmoothedSpectrumCheck");
    layout->addWidget(ShowSmoothedSpectrumCheck);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Width of smoothing window (Channels)", Body()));
    WindowWidthEdit = new TNumEdit(Body());
    WindowWidthEdit->setObjectName("WindowWidthEdit");
    WindowWidthEdit->setFixedWidth(60);
    UpDown = new TUpDown(Body());
    UpDown->setObjectName("UpDown");
    UpDown->SetRange(MinWidth, MaxWidth);
    auto* box = new QHBoxLayout;
    box->setSpacing(0);
    box->addWidget(WindowWidthEdit);
    box->addWidget(UpDown);
    row->addLayout(box);
    layout->addLayout(row);

    connect(ShowSmoothedSpectrumCheck, &QCheckBox::clicked, this,
            [] { Umessages::SendMessageSmoothChange(smShowHide); });
    // Runs after every edit or arrow press, so smWidth is posted even when the width stays the
    // same.
    auto changed = [this](int width) {
        SmoothWindowWidth = width;
        Umessages::SendMessageSmoothChange(smWidth);
        SetValues();
    };
    connect(WindowWidthEdit, &TNumEdit::Exit, this,
            [this, changed] { changed(ValidWidth(WindowWidthEdit->GetNumber())); });
    // The arrows step by two so the width stays odd. A step past the up-down's range leaves the
    // width unchanged: 8191 stays 8191 because 8193 exceeds 8192.
    connect(UpDown, &TUpDown::Up, this, [this, changed] {
        int w = ValidWidth(WindowWidthEdit->GetNumber());
        if (w + 2 <= UpDown->Max())
            w += 2;
        changed(w);
    });
    connect(UpDown, &TUpDown::Down, this, [this, changed] {
        int w = ValidWidth(WindowWidthEdit->GetNumber());
        if (w - 2 >= UpDown->Min())
            w -= 2;
        changed(w);
    });
}

TSmoothForm::~TSmoothForm()
{
    if (SmoothForm == this)
        SmoothForm = nullptr;
}

int TSmoothForm::ValidWidth(double Value)
{
    // Values at or below MinWidth end as 3, and so does NaN, which fails both comparisons. For
    // example, 6.4 rounds to 6 and becomes 7.
    int w = MinWidth;
    if (Value >= MaxWidth)
        w = MaxWidth;
    else if (Value > MinWidth)
        w = int(std::lround(Value));
    return w % 2 == 0 ? w + 1 : w;
}

void TSmoothForm::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // Only a show made from code reloads the controls from SmoothWindowWidth. A show from the
    // window system leaves them as they are.
    if (!event->spontaneous())
        SetValues();
}

void TSmoothForm::SetValues()
{
    WindowWidthEdit->SetNumber(0, SmoothWindowWidth);
    UpDown->SetPosition(SmoothWindowWidth);
}
