/*
 * Fills a three-level tree of reaction, group and data type from a TSimData's titles and
 * categories. Reaction and group nodes are found again by their text through Child, while every
 * column gets a leaf of its own. Adding to the selection descends from the chosen nodes to the
 * data-type leaves and rebuilds each full title as reaction + " : " + data type. The first
 * instance is recorded in the global DataSelectForm.
 */
#include "companions/grivola/dataselectform.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace Grivola {

TDataSelectForm* DataSelectForm = nullptr;

namespace {

// The first child of Parent (or top-level node of Tree) reading Text, else a
// new one at the end.
QTreeWidgetItem* Child(QTreeWidget* Tree, QTreeWidgetItem* Parent, const QString& Text)
{
    // A null Parent means the search runs over the tree's top-level nodes.
    const int n = Parent ? Parent->childCount() : Tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* node = Parent ? Parent->child(i) : Tree->topLevelItem(i);
        // Only the text of column 0 is compared; the first equal node is reused.
        if (node->text(0) == Text)
            return node;
    }
    return Parent ? new QTreeWidgetItem(Parent, QStringList(Text)) : new QTreeWidgetItem(Tree, QStringList(Text));
}

// Depth of a node: 0 reaction, 1 category, 2 data type.
int Level(const QTreeWidgetItem* Node)
{
    // Counts the ancestors, so a top-level node gives 0.
    int level = 0;
    for (const QTreeWidgetItem* p = Node->parent(); p; p = p->parent())
        ++level;
    return level;
}

} // namespace

TDataSelectForm::TDataSelectForm(QWidget* parent) : TDataSelectBase(parent)
{
    setObjectName("DataSelectForm");
    if (!DataSelectForm)
        DataSelectForm = this;
    resize(977, 483);
    SetPixelsPerInch(PixelsPerInch());
}

TDataSelectForm::~TDataSelectForm()
{
    if (DataSelectForm == this)
        DataSelectForm = nullptr;
}

std::string TDataSelectForm::CategoryName(int Category)
{
    switch (Category) {
    case cat_Energy: return "Energies";
    case cat_Straggling: return "Straggling widths";
    case cat_Straggling_Asymmetry: return "Straggling asymmetries";
    case cat_Straggling_Shape: return "Straggling shapes";
    case cat_CrossSection: return "Cross-sections";
    case cat_PartSr:
    case cat_NoUnits:
    case cat_ReducedUnits:
    case cat_StragglingFactor: return "Other";
    case cat_Angle: return "Angular distributions";
    case cat_Stopping: return "Stopping";
    case cat_DepthResolution: return "Depth resolutions";
    default: return "Unknown";
    }
}

std::string TDataSelectForm::GroupName(int Category, const std::string& DataType)
{
    // Any value without a name of its own, cat_Unknown included, falls through to the unit test
    // below. Example: the beam's stopping column, left cat_Unknown by Categorize, holds "[keV/1E15
    // at/cm^2]" and goes under "Stopping".
    if (CategoryName(Category) != CategoryName(cat_Unknown))
        return CategoryName(Category);
    if (DataType.find("[keV/1E15 at/cm^2]") != std::string::npos)
        return CategoryName(cat_Stopping);
    return CategoryName(cat_NoUnits);
}

void TDataSelectForm::SetValues(const TSimData& Data, const std::vector<bool>& DataSelected)
{
    Clear();
    // Filled while hidden from the view: a log has hundreds of columns.
    AvailableTreeView->setUpdatesEnabled(false);
    // Every column adds a leaf, even under a title seen before; only the reaction and group nodes
    // are shared.
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        AddDataType(Data.Get_Reaction(i), Data.Get_Category(i), Data.Get_DataType(i));
    // Columns beyond the end of DataSelected count as not selected.
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        if (size_t(i) < DataSelected.size() && DataSelected[size_t(i)])
            AddSelected(Data.GetTitle(i));
    // Reactions open on their categories; a category opens on a click.
    for (int i = 0; i < AvailableTreeView->topLevelItemCount(); ++i)
        AvailableTreeView->topLevelItem(i)->setExpanded(true);
    AvailableTreeView->setUpdatesEnabled(true);
}

QTreeWidgetItem* TDataSelectForm::AddReaction(const std::string& Reaction)
{
    return Child(AvailableTreeView, nullptr, QString::fromStdString(Reaction));
}

QTreeWidgetItem* TDataSelectForm::AddCategory(const std::string& Reaction, int Category)
{
    return Child(AvailableTreeView, AddReaction(Reaction), QString::fromStdString(CategoryName(Category)));
}

QTreeWidgetItem* TDataSelectForm::AddDataType(const std::string& Reaction, int Category, const std::string& DataType)
{
    // The leaf goes under the GroupName node, which for cat_Unknown columns is not the node
    // AddCategory would give.
    QTreeWidgetItem* group =
        Child(AvailableTreeView, AddReaction(Reaction), QString::fromStdString(GroupName(Category, DataType)));
    return new QTreeWidgetItem(group, QStringList(QString::fromStdString(DataType)));
}

void TDataSelectForm::AddSelectedNode(QTreeWidgetItem* Node)
{
    // Levels 0 and 1 recurse into their children until the data-type leaves are reached.
    if (Level(Node) < 2) // a reaction or a category: the data types below it
        for (int i = 0; i < Node->childCount(); ++i)
            AddSelectedNode(Node->child(i));
    else
        AddSelected(NodeText(Node->parent()->parent()) + " : " + NodeText(Node));
}

void TDataSelectForm::AddButtonClick()
{
    // Only the nodes selected in the tree are visited, each reaching its own leaves through
    // AddSelectedNode.
    for (QTreeWidgetItemIterator it(AvailableTreeView, QTreeWidgetItemIterator::Selected); *it; ++it)
        AddSelectedNode(*it);
}

} // namespace Grivola
