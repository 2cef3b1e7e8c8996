#pragma once
// The two stock dialogs that readers ask through the window services
// (foundation/windowservices.h): the pick list for files holding several
// items and the re-bin question. The presenters that show them are installed
// by InstallWidgetPresenters (widgetpresenters.h).

#include "foundation/windowkit/numedit.h"
#include "foundation/windowkit/pmform.h"

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

// "Select items": which of several items of a file to read.
class TMultipleSelectDialog : public TPMForm {
    Q_OBJECT
public:
    explicit TMultipleSelectDialog(QWidget* parent = nullptr);

    // "The file " + name, as TMultipleSelectForm::FileText holds it.
    void SetFileText(const std::string& Text);
    // "contains multiple " + word + ".".
    void SetMultipleItemText(const std::string& Text);
    void AddItems(const std::vector<std::string>& Items);
    // Nothing on an empty list; the given entry when it exists, else the first.
    void SetItemIndex(int Index);
    // The selected entry (from 0), -1 when none.
    int GetItemIndex() const;

    QListWidget* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* fileLabel_;
    QLabel* itemLabel_;
    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// "Re-bin channels": the channel width for spectra not equidistant in energy.
class TRebinDialog : public TPMForm {
    Q_OBJECT
public:
    explicit TRebinDialog(QWidget* parent = nullptr);

    double BinWidth = 0; // keV

    TNumEdit* BinWidthEdit() const { return binWidthEdit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* HelpButton() const { return help_; }

    // Shows BinWidth with 4 decimals.
    void SetValues();
    // Exit of the box: takes the number typed and shows it again.
    void BinWidthEditChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TNumEdit* binWidthEdit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* help_;
};
