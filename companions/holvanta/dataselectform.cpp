#include "companions/holvanta/dataselectform.h"

#include "companions/common/datamatrix.h"
#include "companions/common/simdata.h"
#include "foundation/windowkit/scalefactor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace Holvanta {

TDataSelectForm* DataSelectForm = nullptr;

namespace {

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
    return t;
}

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
    layout->addWidget(tree, 1);
    return box;
}

std::string Text(const QTreeWidgetItem* item)
{
    return item->text(0).toStdString();
}

} // namespace

TDataSelectForm::TDataSelectForm(QWidget* parent) : TPMForm(parent)
{
    setObjectName("DataSelectForm");
    if (!DataSelectForm)
        DataSelectForm = this;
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
    OKButton->setDefault(true);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddButton);
    buttons->addWidget(DelButton);
    buttons->addStretch(1);

    auto* lists = new QHBoxLayout;
    lists->addWidget(Titled("Available data", AvailableTreeView, Body()), 1);
    lists->addLayout(buttons);
    lists->addWidget(Titled("Selected data", SelectedTreeView, Body()), 1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(OKButton);

    auto* layout = new QVBoxLayout(Body());
    layout->addLayout(lists, 1);
    layout->addLayout(foot);

    connect(AddButton, &QPushButton::clicked, this, &TDataSelectForm::AddButtonClick);
    connect(DelButton, &QPushButton::clicked, this, &TDataSelectForm::DelButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(AvailableTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { AddButtonClick(); });
    connect(SelectedTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { DelButtonClick(); });

    resize(900, 480);
    SetPixelsPerInch(PixelsPerInch());
}

TDataSelectForm::~TDataSelectForm()
{
    if (DataSelectForm == this)
        DataSelectForm = nullptr;
}

void TDataSelectForm::Clear()
{
    AvailableTreeView->clear();
    SelectedTreeView->clear();
}

void TDataSelectForm::SetValues(const TSimData& Data, const std::vector<bool>& DataSelected)
{
    Clear();
    for (int i = 0; i < Data.NumberOfColums(); ++i)
        AddDataType(Data.Get_Reaction(i), Data.Get_DataType(i));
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

void TDataSelectForm::AddSelected(const std::string& Text)
{
    const QString text = QString::fromStdString(Text);
    for (int i = 0; i < SelectedTreeView->topLevelItemCount(); ++i)
        if (SelectedTreeView->topLevelItem(i)->text(0) == text)
            return;
    new QTreeWidgetItem(SelectedTreeView, QStringList(text));
}

void TDataSelectForm::AddSelectedReaction(QTreeWidgetItem* Node)
{
    for (int i = 0; i < Node->childCount(); ++i)
        AddSelected(Text(Node) + " : " + Text(Node->child(i)));
}

std::vector<std::string> TDataSelectForm::SelectedData() const
{
    std::vector<std::string> list;
    for (int i = 0; i < SelectedTreeView->topLevelItemCount(); ++i)
        list.push_back(Text(SelectedTreeView->topLevelItem(i)));
    return list;
}

void TDataSelectForm::AddButtonClick()
{
    for (QTreeWidgetItemIterator it(AvailableTreeView, QTreeWidgetItemIterator::Selected); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (node->parent())
            AddSelected(Text(node->parent()) + " : " + Text(node));
        else
            AddSelectedReaction(node);
    }
}

void TDataSelectForm::DelButtonClick()
{
    const QList<QTreeWidgetItem*> gone = SelectedTreeView->selectedItems();
    SelectedTreeView->clearSelection();
    qDeleteAll(gone);
}

int TDataSelectForm::ButtonImageSize(int DPI)
{
    const int size = Uscalefactor::ToolbarImageSize(DPI);
    return size == 24 || size == 32 ? size : 48;
}

void TDataSelectForm::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    const int edge = ButtonImageSize(DPI);
    const QSize size(edge, edge);
    AddButton->setIcon(QIcon(":/holvanta/add.svg"));
    DelButton->setIcon(QIcon(":/holvanta/del.svg"));
    for (QPushButton* b : {AddButton, DelButton}) {
        b->setIconSize(size);
        b->setFixedSize(size + QSize(16, 12));
    }
}

} // namespace Holvanta
