/*
 * Builds the two stock dialogs on TPMForm's body: a pick list of a file's items and the re-bin
 * question for a channel width. The pick list only tracks the selected row, which the caller reads
 * with GetItemIndex after exec. The re-bin dialog keeps BinWidth in step with its number box: the
 * box's Exit hands a typed width to BinWidthEditChange, OK first commits any pending edit, and
 * each show and each change display BinWidth again.
 */
#include "foundation/windowkit/stockdialogs.h"

#include "foundation/help.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/windowservices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

TMultipleSelectDialog::TMultipleSelectDialog(QWidget* parent)
    : TPMForm(parent), fileLabel_(new QLabel), itemLabel_(new QLabel), list_(new QListWidget),
      ok_(new QPushButton(QStringLiteral("OK"))), cancel_(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QString::fromUtf8(TMultipleSelectForm::Caption));
    setObjectName(QStringLiteral("MultipleSelectForm"));
    auto* layout = new QVBoxLayout(Body());
    // Plain text keeps file names from being read as markup.
    fileLabel_->setTextFormat(Qt::PlainText);
    itemLabel_->setTextFormat(Qt::PlainText);
    auto* choice = new QLabel(QString::fromUtf8(TMultipleSelectForm::ChoiceText));
    choice->setTextFormat(Qt::PlainText);
    layout->addWidget(fileLabel_);
    layout->addWidget(itemLabel_);
    layout->addWidget(choice);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list takes all extra height of the dialog.
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TMultipleSelectDialog::SetFileText(const std::string& Text) { fileLabel_->setText(QString::fromStdString(Text)); }

void TMultipleSelectDialog::SetMultipleItemText(const std::string& Text)
{
    itemLabel_->setText(QString::fromStdString(Text));
}

void TMultipleSelectDialog::AddItems(const std::vector<std::string>& Items)
{
    for (const std::string& item : Items)
        list_->addItem(QString::fromStdString(item));
    // Wide enough for the longest entry (the window fits the screen and
    // scrolls beyond it): the entries' ends tell the spectra apart.
    const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    // Longest entry plus both frame edges, a vertical scroll bar and 4 pixels of room.
    list_->setMinimumWidth(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + scrollBar + 4);
}

void TMultipleSelectDialog::SetItemIndex(int Index)
{
    if (list_->count() == 0)
        return;
    // An index outside the list falls back to the first entry: index 5 of 3 entries selects 0.
    list_->setCurrentRow(Index >= 0 && Index < list_->count() ? Index : 0);
}

int TMultipleSelectDialog::GetItemIndex() const { return list_->currentRow(); }

void TMultipleSelectDialog::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // Runs after the base showEvent, so the window is fitted before the selection is set.
    SetItemIndex(0); // the first entry whenever the list shows
}

// ---------------------------------------------------------------------------

TRebinDialog::TRebinDialog(QWidget* parent)
    : TPMForm(parent), binWidthEdit_(new TNumEdit), ok_(new QPushButton(QStringLiteral("&OK"))),
      cancel_(new QPushButton(QStringLiteral("&Cancel"))), help_(new QPushButton(QStringLiteral("&Help")))
{
    setWindowTitle(QString::fromUtf8(TRebinForm::Caption));
    setObjectName(QStringLiteral("RebinForm"));
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(new QLabel(QStringLiteral("The data points are not equidistant in energy.")));
    layout->addWidget(new QLabel(QStringLiteral("The data will be re-binned with a constant channel width.")));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Channel width (keV)"));
    label->setBuddy(binWidthEdit_);
    row->addWidget(label);
    row->addWidget(binWidthEdit_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(help_);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    // Exit runs on Return or on leaving the edited box.
    connect(binWidthEdit_, &TNumEdit::Exit, this, &TRebinDialog::BinWidthEditChange);
    connect(ok_, &QPushButton::clicked, this, [this] {
        binWidthEdit_->CommitPending(); // OK by shortcut leaves the box uncommitted
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_, &QPushButton::clicked, this, [] { Uhelp::ShowHelp("RebinForm"); });
}

// SetNumber also resets the box's last valid text and its pending edit.
void TRebinDialog::SetValues() { binWidthEdit_->SetNumber(4, BinWidth); }

void TRebinDialog::BinWidthEditChange()
{
    // The re-binned spectrum needs a positive width; another keeps the old one.
    const double width = binWidthEdit_->GetNumber();
    // The finiteness test rejects "+Inf"; a NaN already fails the comparison.
    if (width > 0 && std::isfinite(width))
        BinWidth = width;
    else
        MessageDlgX->ShowInputError("The channel width must be larger than 0 keV.");
    // Runs in both cases, so a rejected entry is replaced by the kept width: typing 0 shows the
    // old BinWidth again.
    SetValues();
}

void TRebinDialog::showEvent(QShowEvent* event)
{
    TPMForm::showEvent(event);
    // The width the caller put into BinWidth before exec appears in the box on each show.
    SetValues();
}
