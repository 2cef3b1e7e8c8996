#pragma once
// What the companions' dialogs for choosing curves share: "Available data"
// (a tree of titles, several nodes selectable with Ctrl and Shift),
// "Selected data" (the flat list of full titles, reaction + " : " + data
// type, in the order they will be drawn), the Add and Del buttons between
// them with pictures that follow the resolution, and "&OK".
//
// A companion's dialog fills the tree its own way and says what Add takes
// from a selected node (AddButtonClick); the selected list works the same
// in every companion:
//   class TDataSelectForm : public TDataSelectBase { ... void AddButtonClick() override; };

#include "foundation/windowkit/pmform.h"

#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TDataSelectBase : public TPMForm {
    Q_OBJECT
public:
    ~TDataSelectBase() override;

    // Appends Text to "Selected data" unless an entry reads exactly so.
    void AddSelected(const std::string& Text);
    // The "Selected data" entries in list order.
    std::vector<std::string> SelectedData() const;

    // Add: the selected nodes of "Available data" enter "Selected data".
    virtual void AddButtonClick() = 0;
    // Del: the selected entries of "Selected data" leave it.
    void DelButtonClick();

    // The edge of the Add and Del pictures for a resolution (24, 32 or 48).
    static int ButtonImageSize(int DPI);
    // The pictures at ButtonImageSize(DPI).
    void SetPixelsPerInch(int DPI) override;

    QTreeWidget* AvailableTreeView;
    QTreeWidget* SelectedTreeView;
    QPushButton* AddButton;
    QPushButton* DelButton;
    QPushButton* OKButton;

protected:
    explicit TDataSelectBase(QWidget* parent);
    // Empties both lists.
    void Clear();
};

// The text of a tree node.
std::string NodeText(const QTreeWidgetItem* Node);
