/*
 * Builds the shared dialog for picking curves: two one-column trees side by side, Add and Del
 * between them and OK below, with buttons and double clicks wired to the handlers. Add is left to
 * the subclass's AddButtonClick. Del, AddSelected's duplicate check and SelectedData all work on
 * the flat top-level items of the selected tree, read from top to bottom. The constructor gives
 * Add and Del neither text nor picture, so SetPixelsPerInch must run before they show anything.
 */
#include "companions/charts/dataselectbase.h"

#include "foundation/windowkit/scalefactor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Makes a header-less, read-only, one-column tree with Ctrl/Shift multi-selection; decorated
// decides whether items get expand handles and can be expanded, which suits the available tree but
// not the flat selected list.
QTreeWidget* Tree(QWidget* parent, const char* name, bool decorated)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(name);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setRootIsDecorated(decorated);
    t->setItemsExpandable(decorated);
    // Titles are long: a scroll bar rather than cut-off texts.
    t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With stretching on, the single column would always fill the view and the content width could
    // never call up a scroll bar.
    t->header()->setStretchLastSection(false);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return t;
}

// Stacks a bold title above a tree in a margin-free box; the buddy lets a mnemonic in the title
// move focus to the tree.
QWidget* Titled(const char* title, QTreeWidget* tree, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, box);
    label->setBuddy(tree);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    // Stretch 1 gives the tree all the height the label leaves.
    layout->addWidget(tree, 1);
    return box;
}

} // namespace

// Only column 0 is read, as every tree here has a single column.
std::string NodeText(const QTreeWidgetItem* Node) { return Node->text(0).toStdString(); }

TDataSelectBase::TDataSelectBase(QWidget* parent) : TPMForm(parent)
{
    setWindowTitle("Select data for plot");

    AvailableTreeView = Tree(Body(), "AvailableTreeView", true);
    SelectedTreeView = Tree(Body(), "SelectedTreeView", false);
    AddButton = new QPushButton(Body());
    AddButton->setObjectName("AddButton");
    AddButton->setToolTip("Move the selected data to the plot");
    AddButton->setAccessibleName("Add");
    DelButton = new QPushButton(Body());
    DelButton->setObjectName("DelButton");
    DelButton->setToolTip("Remove the selected data from the plot");
    DelButton->setAccessibleName("Del");
    OKButton = new QPushButton("&OK", Body());
    OKButton->setObjectName("OKButton");
    // Being the default button, OK is pressed by Enter anywhere in the dialog.
    OKButton->setDefault(true);

    auto* buttons = new QVBoxLayout;
    // The stretches above and below centre the two buttons vertically between the lists.
    buttons->addStretch(1);
    buttons->addWidget(AddButton);
    buttons->addWidget(DelButton);
    buttons->addStretch(1);

    auto* lists = new QHBoxLayout;
    // Equal stretch on both lists splits the spare width evenly, while the button column keeps its
    // own width.
    lists->addWidget(Titled("Available data", AvailableTreeView, Body()), 1);
    lists->addLayout(buttons);
    lists->addWidget(Titled("Selected data", SelectedTreeView, Body()), 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(OKButton);

    auto* layout = new QVBoxLayout(Body());
    layout->addLayout(lists, 1);
    layout->addLayout(foot);

    // Through lambdas: AddButtonClick is the companion's own.
    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(DelButton, &QPushButton::clicked, this, &TDataSelectBase::DelButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // A double click acts through the handlers, so it works on the whole current selection, not
    // only on the clicked item.
    connect(AvailableTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { AddButtonClick(); });
    connect(SelectedTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { DelButtonClick(); });
}

TDataSelectBase::~TDataSelectBase() = default;

void TDataSelectBase::Clear()
{
    AvailableTreeView->clear();
    SelectedTreeView->clear();
}

void TDataSelectBase::AddSelected(const std::string& Text)
{
    const QString text = QString::fromStdString(Text);
    // Linear, exact and case-sensitive comparison against every entry, so adding n entries costs
    // O(n²) comparisons.
    for (int i = 0; i < SelectedTreeView->topLevelItemCount(); ++i)
        if (SelectedTreeView->topLevelItem(i)->text(0) == text)
            return;
    // Constructed with the tree as parent, the item is appended as the last top-level entry and is
    // owned by the tree.
    new QTreeWidgetItem(SelectedTreeView, QStringList(text));
}

std::vector<std::string> TDataSelectBase::SelectedData() const
{
    std::vector<std::string> list;
    for (int i = 0; i < SelectedTreeView->topLevelItemCount(); ++i)
        list.push_back(NodeText(SelectedTreeView->topLevelItem(i)));
    return list;
}

void TDataSelectBase::DelButtonClick()
{
    const QList<QTreeWidgetItem*> gone = SelectedTreeView->selectedItems();
    // The selection is emptied in one step before the items are destroyed, and a deleted item
    // leaves its tree; nothing happens on an empty selection.
    SelectedTreeView->clearSelection();
    qDeleteAll(gone);
}

int TDataSelectBase::ButtonImageSize(int DPI)
{
    const int size = Uscalefactor::ToolbarImageSize(DPI);
    // Sizes 24 and 32 pass through; every other toolbar size becomes 48, e.g. 16 → 48 and 40 → 48.
    return size == 24 || size == 32 ? size : 48;
}

void TDataSelectBase::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    const int edge = ButtonImageSize(DPI);
    const QSize size(edge, edge);
    AddButton->setIcon(QIcon(":/charts/add.svg"));
    DelButton->setIcon(QIcon(":/charts/del.svg"));
    for (QPushButton* b : {AddButton, DelButton}) {
        b->setIconSize(size);
        // The button is 16 pixels wider and 12 taller than its picture: edge 24 gives 40×36.
        b->setFixedSize(size + QSize(16, 12));
    }
}
