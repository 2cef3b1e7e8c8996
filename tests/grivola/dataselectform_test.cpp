// Grivola's select dialog: the category names, the three-level tree a log
// builds, what Add takes from each kind of node, Del, and the round trip
// through "&Select data..." into a chart window.

#include "grivolafixture.h"

#include "companions/common/readlogfile.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

using namespace grivolatest;
using Grivola::TDataSelectForm;

std::vector<std::string> Children(const QTreeWidgetItem* node)
{
    std::vector<std::string> t;
    for (int i = 0; i < node->childCount(); ++i)
        t.push_back(node->child(i)->text(0).toStdString());
    return t;
}

std::vector<std::string> TopLevel(const QTreeWidget* tree)
{
    std::vector<std::string> t;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        t.push_back(tree->topLevelItem(i)->text(0).toStdString());
    return t;
}

// The node at a path of texts from the top ("Au", "Energies", ...).
QTreeWidgetItem* Node(const QTreeWidget* tree, const std::vector<std::string>& path)
{
    QTreeWidgetItem* found = nullptr;
    for (const std::string& text : path) {
        const int n = found ? found->childCount() : tree->topLevelItemCount();
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem* c = found ? found->child(i) : tree->topLevelItem(i);
            if (c->text(0).toStdString() == text)
                next = c;
        }
        EXPECT_NE(next, nullptr) << text;
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

class GrivolaSelect : public GrivolaTest {
protected:
    void SetUp() override
    {
        GrivolaTest::SetUp();
        testsupport::writeFile(path("TARVEX.LOG"), TwoReactionLog());
        ReadLogFile(path("TARVEX.LOG"), data);
    }
    TSimData data;
};

TEST(GrivolaCategories, EveryCategoryHasItsNodeName)
{
    const struct {
        int category;
        const char* name;
    } cases[] = {{0, "Unknown"},
                 {1, "Energies"},
                 {2, "Straggling widths"},
                 {3, "Straggling asymmetries"},
                 {4, "Straggling shapes"},
                 {5, "Cross-sections"},
                 {6, "Other"},
                 {7, "Angular distributions"},
                 {8, "Other"},
                 {9, "Other"},
                 {10, "Other"},
                 {11, "Stopping"},
                 {12, "Depth resolutions"},
                 {13, "Unknown"},
                 {99, "Unknown"},
                 {-1, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(TDataSelectForm::CategoryName(c.category), c.name) << c.category;
}

TEST_F(GrivolaSelect, ColumnsOfNoCategoryGoUnderStoppingOrOtherNeverUnknown)
{
    // The beam columns of a real log: its stopping power has a unit no
    // category stands for.
    const std::string stopping = "Stopping power at mean energy due to energy loss [keV/1E15 at/cm^2]";
    const std::string odd = "Something new [furlongs]";
    const TReactionBlock au{Au, {DetE}};
    testsupport::writeFile(path("odd.log"), LogText()
                                                .Layer(1, {BeamE, stopping, odd}, {au},
                                                       {{0, 2000, 0.4, 1, 1840}, {10, 1996, 0.41, 2, 1832}})
                                                .line("End data")
                                                .text);
    TSimData odds;
    ReadLogFile(path("odd.log"), odds);
    TDataSelectForm f;
    f.SetValues(odds, {});
    const QTreeWidget* t = f.AvailableTreeView;
    EXPECT_EQ(Children(Node(t, {"Projectile data"})), (std::vector<std::string>{"Energies", "Stopping", "Other"}));
    EXPECT_EQ(Children(Node(t, {"Projectile data", "Stopping"})), std::vector<std::string>{stopping});
    EXPECT_EQ(Children(Node(t, {"Projectile data", "Other"})), std::vector<std::string>{odd});
    const struct {
        int category;
        std::string type;
        const char* group;
    } cases[] = {{cat_Unknown, stopping, "Stopping"},
                 {cat_Unknown, odd, "Other"},
                 {cat_Energy, BeamE, "Energies"},
                 {99, stopping, "Stopping"},
                 {cat_Unknown, "Final depth resolution [1E15 at./cm2]", "Other"}};
    for (const auto& c : cases)
        EXPECT_EQ(TDataSelectForm::GroupName(c.category, c.type), c.group) << c.type;
}

TEST_F(GrivolaSelect, ALogOfTwoReactionsBuildsReactionCategoryAndDataType)
{
    TDataSelectForm f;
    f.SetValues(data, {});
    const QTreeWidget* t = f.AvailableTreeView;
    EXPECT_EQ(TopLevel(t), (std::vector<std::string>{"Projectile data", Au, Si}));
    // Categories in the order their first column comes; the derived
    // stopping powers and depth resolutions after those of the log.
    EXPECT_EQ(Children(Node(t, {"Projectile data"})), (std::vector<std::string>{"Energies", "Straggling widths"}));
    EXPECT_EQ(Children(Node(t, {Au})), (std::vector<std::string>{"Energies", "Straggling widths", "Cross-sections",
                                                                 "Stopping", "Depth resolutions"}));
    EXPECT_EQ(Children(Node(t, {Si, "Energies"})), (std::vector<std::string>{SurfE, DetE}));
    EXPECT_EQ(Children(Node(t, {Au, "Straggling widths"})), (std::vector<std::string>{SurfW, DetW, Res}));
    EXPECT_EQ(Children(Node(t, {Au, "Cross-sections"})), std::vector<std::string>{CrSec});
    // Every column has exactly one data-type node.
    int leaves = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(t)); *it; ++it)
        leaves += (*it)->parent() && (*it)->parent()->parent() ? 1 : 0;
    EXPECT_EQ(leaves, data.NumberOfColums());
    EXPECT_TRUE(f.SelectedData().empty());
    EXPECT_EQ(f.windowTitle(), "Select data for plot");
}

TEST_F(GrivolaSelect, AddTakesWhatEachKindOfNodeHoldsOnceAndDelRemovesTheSelected)
{
    TDataSelectForm f;
    f.SetValues(data, {});
    QTreeWidget* t = f.AvailableTreeView;
    auto add = [&](const std::vector<std::vector<std::string>>& nodes) {
        t->clearSelection();
        for (const auto& p : nodes)
            Node(t, p)->setSelected(true);
        f.AddButton->click();
    };

    // A data-type node: itself; chosen again, with its category: once each.
    add({{Au, "Straggling widths", Res}});
    add({{Au, "Straggling widths"}, {Au, "Straggling widths", Res}});
    EXPECT_EQ(f.SelectedData(), (std::vector<std::string>{Au + " : " + Res, Au + " : " + SurfW, Au + " : " + DetW}));

    // A reaction node: every data type of every one of its categories, in tree order.
    f.SelectedTreeView->clear();
    add({{"Projectile data"}});
    EXPECT_EQ(f.SelectedData(), (std::vector<std::string>{"Projectile data : " + BeamE, "Projectile data : " + BeamW}));

    // Del: the selected entries go, the others keep their order.
    f.SelectedTreeView->clear();
    add({{Si, "Energies"}, {Si, "Cross-sections"}});
    ASSERT_EQ(f.SelectedData(), (std::vector<std::string>{Si + " : " + SurfE, Si + " : " + DetE, Si + " : " + CrSec}));
    f.SelectedTreeView->topLevelItem(0)->setSelected(true);
    f.SelectedTreeView->topLevelItem(2)->setSelected(true);
    f.DelButton->click();
    EXPECT_EQ(f.SelectedData(), std::vector<std::string>{Si + " : " + DetE});

    // Two data-type nodes of the same title (two columns alike) enter once.
    TSimData twins;
    for (int i = 0; i < 2; ++i)
        twins.SetTitle(twins.CreateColumn(), Au + " : " + DetE);
    twins.CategorizeAll();
    f.SetValues(twins, {});
    ASSERT_EQ(Children(Node(t, {Au, "Energies"})), (std::vector<std::string>{DetE, DetE}));
    Node(t, {Au, "Energies"})->child(0)->setSelected(true);
    Node(t, {Au, "Energies"})->child(1)->setSelected(true);
    f.AddButton->click();
    EXPECT_EQ(f.SelectedData(), std::vector<std::string>{Au + " : " + DetE});
}

TEST_F(GrivolaSelect, ThePlottedCurvesStartSelectedAndOKShowsExactlyTheList)
{
    Make();
    form->OpenFile(File("run.log", TwoReactionLog()));
    TXYChartForm* w = form->ActiveChart();
    ASSERT_NE(w, nullptr);

    // A curve titled by a data type alone: every column holding it starts selected.
    TDataColumn bare;
    bare.Title = SurfE;
    bare.AddXY(0, 1);
    bare.AddXY(1, 2);
    w->AddColumn(bare);
    std::vector<std::string> preselected;
    const std::vector<std::string> chosen = {Si + " : " + Res, "Projectile data : " + BeamE, Au + " : " + Res};
    WhenSelecting([&](TDataSelectForm& f) {
        preselected = f.SelectedData();
        f.SelectedTreeView->clear();
        for (const std::string& c : chosen)
            f.AddSelected(c);
    });
    form->Action("&Plot/&Select data...")->trigger();
    // The beam's energy, drawn when the log opened, and the two the bare title names.
    EXPECT_EQ(preselected,
              (std::vector<std::string>{"Projectile data : " + BeamE, Au + " : " + SurfE, Si + " : " + SurfE}));
    EXPECT_EQ(Curves(*w), chosen);
    EXPECT_EQ(form->DataWindow.size(), 1u);
    // Breaks at the layer seam come along.
    const QCPCurve* c = w->LineSeriesArray[0];
    EXPECT_EQ(c->dataCount(), data.Column[size_t(data.Index(chosen[0]))]->NumPoints + 1);
    // The axes take the curves: depth 0..400, the beam's energy up to 2000 keV.
    EXPECT_NEAR(w->Chart()->xAxis->range().upper, 1.03 * 400, 1e-9);
    EXPECT_NEAR(w->Chart()->yAxis->range().upper, 1.03 * 2000, 1e-9);

    // Opened again, the three shown start selected, in column order, and
    // OK draws them in that order.
    WhenSelecting([&](TDataSelectForm& f) { preselected = f.SelectedData(); });
    form->Selectdata1Click();
    const std::vector<std::string> inColumnOrder = {"Projectile data : " + BeamE, Au + " : " + Res, Si + " : " + Res};
    EXPECT_EQ(preselected, inColumnOrder);
    EXPECT_EQ(Curves(*w), inColumnOrder);
}

TEST_F(GrivolaSelect, WithoutAChartWindowSelectingMakesOne)
{
    Make();
    form->OpenFile(File("run.log", TwoReactionLog()));
    form->CloseAllDataWindows();
    WhenSelecting([](TDataSelectForm& f) { f.AddSelected(Au + " : " + DetE); });
    form->Selectdata1Click();
    ASSERT_EQ(form->DataWindow.size(), 1u);
    EXPECT_EQ(Curves(*form->DataWindow[0]), std::vector<std::string>{Au + " : " + DetE});
}

} // namespace
