/*
 * Fills and reads Holvanta's curve selection dialog. SetValues rebuilds the reaction and data-type
 * tree from the columns or matrices of a data set and preselects the marked titles. The Add button
 * turns tree nodes into full titles in the selected list. AddReaction reuses a top-level node with
 * the same text, while AddDataType always adds a new child below it.
 */
#include "companions/holvanta/dataselectform.h"

#include "companions/common/datamatrix.h"
#include "companions/common/simdata.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace Holvanta {

// The first dialog made registers itself here; a later one leaves the pointer alone, and only the
// registered one clears it when destroyed.
TDataSelectForm* DataSelectForm = nullptr;

TDataSelectForm::TDataSelectForm(QWidget* parent) : TDataSelectBase(parent)
{
    setObjectName("DataSelectForm");
    if (!DataSelectForm)
        DataSelectForm = this;
    resize(900, 480);
    SetPixelsPerInch(PixelsPerInch());
}

TDataSelectForm::~TDataSelectForm()
{
    if (DataSelectForm == this)
        DataSelectForm = nullptr;
}

void TDataSelectForm::SetValues(const TSimData& Data, const std::vector<bool>& DataSelected)
{
    Clear();
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        AddDataType(Data.Get_Reaction(i), Data.Get_DataType(i));
    // A mark list shorter than the data leaves the titles past its end unselected.
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        if (size_t(i) < DataSelected.size() && DataSelected[size_t(i)])
            AddSelected(Data.GetTitle(i));
    AvailableTreeView->expandAll();
}

void TDataSelectForm::SetValues(const TSimMatrixData& Data, const std::vector<bool>& DataSelected)
{
    Clear();
    for (int i = 0; i < Data.NumberOfMatrices(); ++i)
        AddDataType(Data.Get_Reaction(i), Data.Get_DataType(i));
    for (int i = 0; i < Data.NumberOfMatrices(); ++i)
        if (size_t(i) < DataSelected.size() && DataSelected[size_t(i)])
            AddSelected(Data.GetTitle(i));
    AvailableTreeView->expandAll();
}

QTreeWidgetItem* TDataSelectForm::AddReaction(const std::string& Reaction)
{
    const QString text = QString::fromStdString(Reaction);
    for (int i = 0; i < AvailableTreeView->topLevelItemCount(); ++i)
        if (AvailableTreeView->topLevelItem(i)->text(0) == text)
            return AvailableTreeView->topLevelItem(i);
    return new QTreeWidgetItem(AvailableTreeView, QStringList(text));
}

QTreeWidgetItem* TDataSelectForm::AddDataType(const std::string& Reaction, const std::string& DataType)
{
    return new QTreeWidgetItem(AddReaction(Reaction), QStringList(QString::fromStdString(DataType)));
}

void TDataSelectForm::AddSelectedReaction(QTreeWidgetItem* Node)
{
    for (int i = 0; i < Node->childCount(); ++i)
        AddSelected(NodeText(Node) + " : " + NodeText(Node->child(i)));
}

void TDataSelectForm::AddButtonClick()
{
    for (QTreeWidgetItemIterator it(AvailableTreeView, QTreeWidgetItemIterator::Selected); *it; ++it) {
        QTreeWidgetItem* node = *it;
        // A child node gives its reaction and itself, e.g. "4He" and "Energy" give "4He : Energy";
        // a top-level node adds each of its children that way.
        if (node->parent())
            AddSelected(NodeText(node->parent()) + " : " + NodeText(node));
        else
            AddSelectedReaction(node);
    }
}

} // namespace Holvanta
