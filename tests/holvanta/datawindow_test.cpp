// Holvanta's data windows: captions, duplicating, the final resolutions and
// the choice of curves through the select dialog.

#include "holvantafixture.h"

#include "companions/holvanta/dataselectform.h"
#include "companions/holvanta/resolutiondata.h"

#include <qcustomplot.h>

#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace holvantatest;
using Holvanta::TContourDataWindow;
using Holvanta::TDataSelectForm;
using Holvanta::TDataWindow;

// Names of the chart's curves in LineSeriesArray order, so a test checks both which curves a
// window shows and their sequence.
std::vector<std::string> Curves(const TXYChartForm& w)
{
    std::vector<std::string> t;
    for (const QCPCurve* c : w.LineSeriesArray)
        t.push_back(c->name().toStdString());
    return t;
}

// Expected axis titles. In the table below every curve window keeps the depth-resolution title on
// its y axis, while contour windows put energy or angle there.
const std::string D = "Depth (10¹⁵ atoms/cm²)";
const std::string A = "Angle of incidence [°]";
const std::string E = "Energy [keV]";
const std::string DepthResolutionTitle = "Depth resolution (10¹⁵ atoms/cm²)";

TEST_F(HolvantaTest, CaptionAndAxisTitlesFollowTheDataType)
{
    // Types below 10 are curve windows, 10 and above contour windows, and each case sets -1 on the
    // values its caption does not show. Numbers come out with six significant digits: 1234.567 keV
    // gives 1234.57 and 1.23456789° gives 1.23457, while 0.125 stays as it is. Type 7 has neither
    // a caption nor an x title, yet keeps the y title.
    const struct {
        int type;
        double energy, angle, depth;
        std::string caption, x, y;
    } cases[] = {
        {1, 1234.567, 45, -1, "Resolution as function of depth - 1234.57 keV - 45°", D, DepthResolutionTitle},
        {2, 2000, -1, 100, "Resolution as function of angle - 2000 keV - 100E15 at/cm2", A, DepthResolutionTitle},
        {3, -1, 7.5, 0.125, "Resolution as function of energy - 7.5° - 0.125E15 at/cm2", E, DepthResolutionTitle},
        {7, -1, -1, -1, "", "", DepthResolutionTitle},
        {11, -1, -1, 100, "Resolution as function of angle and energy - T : final - 100E15 at/cm2", A, E},
        {12, 1500, -1, -1, "Resolution as function of depth and angle - T : final - 1500 keV", D, A},
        {13, -1, 1.23456789, -1, "Resolution as function of depth and energy - T : final - 1.23457°", D, E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string caption, x, y;
        if (c.type < 10) {
            TDataWindow w(nullptr);
            w.DataType = c.type;
            w.Data->Energy = c.energy, w.Data->Angle = c.angle, w.Data->Depth = c.depth;
            w.SetWindowCaption();
            caption = w.Window->windowTitle().toStdString(), x = w.Window->GetXAxisTitle(),
            y = w.Window->GetYAxisTitle();
        } else {
            TContourDataWindow w(nullptr);
            w.DataType = c.type;
            w.Data->Energy = c.energy, w.Data->Angle = c.angle, w.Data->Depth = c.depth;
            // A contour caption carries the title of the drawn matrix ("T : final"), so a matrix
            // is put in before SetWindowCaption.
            w.Window->M = std::make_unique<TDataMatrix>(Plane("T : final", 0));
            w.SetWindowCaption();
            caption = w.Window->windowTitle().toStdString(), x = w.Window->GetXAxisTitle(),
            y = w.Window->GetYAxisTitle();
        }
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// Five columns, the chart showing the second and the fourth.
void FillFive(TDataWindow& w)
{
    // Column k gets y = k + x/100, so every column is different. Only columns 1 and 3 (FinalA and
    // FinalB) are drawn, through AddData with each column's own breaks and title.
    const std::string titles[] = {"P : a", FinalA, SurfaceA, FinalB, "P : e"};
    for (int k = 0; k < 5; ++k)
        AddCurve(*w.Data, titles[k], [k](double x) { return k + x / 100; });
    for (int k : {1, 3}) {
        const TDataColumn& c = *w.Data->Column[size_t(k)];
        w.Window->AddData(c.x, c.y, c.Break, c.Title);
    }
}

TEST_F(HolvantaTest, ADuplicateShowsTheSameCurvesAndKeepsAllColumns)
{
    TDataWindow source(nullptr);
    source.DataType = 1;
    FillFive(source);
    source.Data->Energy = 2000;
    source.SetWindowCaption();
    // The x title is changed after the caption is set, so the copy must carry the changed text
    // rather than one rebuilt from DataType.
    source.Window->SetXAxisTitle("Depth (zoomed)");

    TDataWindow copy(nullptr);
    copy.DataType = 1;
    copy.SetEqual(source);
    EXPECT_EQ(copy.Window->windowTitle(), source.Window->windowTitle());
    EXPECT_EQ(copy.Window->GetXAxisTitle(), "Depth (zoomed)");
    EXPECT_EQ(copy.Window->GetYAxisTitle(), DepthResolutionTitle);
    EXPECT_EQ(Curves(*copy.Window), (std::vector<std::string>{FinalA, FinalB}));
    // All five columns come over, including column 4, which was never drawn.
    ASSERT_EQ(copy.Data->NumberOfColums(), 5);
    EXPECT_EQ(copy.Data->Energy, 2000);
    EXPECT_EQ(copy.Data->Column[4]->y, source.Data->Column[4]->y);

    // A title that contains a shown curve's title counts as shown.
    std::vector<bool> marks;
    copy.MarkSelected(marks);
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(HolvantaTest, FinalResolutionsGoToTheWindow)
{
    TDataWindow w(nullptr);
    AddCurve(*w.Data, FinalA, [](double x) { return 1 + x; });
    AddCurve(*w.Data, SurfaceA, [](double x) { return 2 + x; });
    AddCurve(*w.Data, FinalB, [](double x) { return 3 + x; });
    // This title also names a final depth resolution, but its category is cat_Energy. It stays off
    // the chart, so the category counts as well as the title.
    AddCurve(
        *w.Data, "P : Final depth resolution [1E15 at./cm2]", [](double x) { return x; }, cat_Energy);
    w.PutFinalToWindow();
    EXPECT_EQ(Curves(*w.Window), (std::vector<std::string>{FinalA, FinalB}));
    // The highest drawn value is FinalB at x = 200: 3 + 200 = 203, and the axis top lies 3 % above
    // it. SurfaceA's 202 is not drawn and plays no part.
    EXPECT_NEAR(w.Window->Chart()->yAxis->range().upper, 1.03 * 203, 1e-9);

    // Contour: the last final matrix, 25 levels over its whole range.
    TContourDataWindow c(nullptr);
    // On Plane's 6×5 grid, z = i + j + offset spans offset..offset+9. That gives FinalA 0..9,
    // FinalB 100..109 and SurfaceA 200..209, so MinZ and MaxZ reveal which matrix was drawn.
    c.Data->AddMatrix(Plane(FinalA, 0));
    c.Data->AddMatrix(Plane(FinalB, 100));
    c.Data->AddMatrix(Plane(SurfaceA, 200));
    c.PutFinalToWindow();
    ASSERT_NE(c.Window->M, nullptr);
    EXPECT_EQ(c.Window->Title(), FinalB);
    EXPECT_EQ(c.Window->NumContours, 25);
    EXPECT_EQ(c.Window->MinZ(), 100);
    EXPECT_EQ(c.Window->MaxZ(), 109);
    EXPECT_FALSE(c.Window->LineSeriesArray.empty());

    // With only a surface matrix there is no final one, so nothing is drawn and no contour lines
    // are made.
    TContourDataWindow none(nullptr);
    none.Data->AddMatrix(Plane(SurfaceA, 0));
    none.PutFinalToWindow();
    EXPECT_EQ(none.Window->M, nullptr);
    EXPECT_TRUE(none.Window->LineSeriesArray.empty());
}

// Empty data gives a warning with only an OK button instead of the select dialog, one for each
// window.
TEST_F(HolvantaTest, NoDataNoDialog)
{
    TDataWindow w(nullptr);
    w.SelectDataToWindow();
    TContourDataWindow c(nullptr);
    c.SelectDataToWindow();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"No data available.", "No data available."}));
    for (const auto& m : HeadlessMessagePresenter().Shown) {
        EXPECT_EQ(m.Kind, TMsgDlgType::mtWarning);
        EXPECT_EQ(m.Buttons, unsigned(mbOK));
    }
}

// Texts of a tree node's direct children, in tree order.
std::vector<std::string> Texts(const QTreeWidgetItem* parent)
{
    std::vector<std::string> t;
    for (int i = 0; i < parent->childCount(); ++i)
        t.push_back(parent->child(i)->text(0).toStdString());
    return t;
}

TEST_F(HolvantaTest, SelectDialogAddsAndRemoves)
{
    TDataSelectForm form;
    TSimData d;
    for (const std::string& t : {FinalA, FinalB, SurfaceA, std::string("Projectile data : Energy [keV]")})
        AddCurve(d, t, [](double x) { return x; });
    // The marks pick columns by position, so only the second column, FinalB, starts in the
    // selected list.
    form.SetValues(d, {false, true, false, false});

    // One node per reaction, the first one's reused.
    QTreeWidget* avail = form.AvailableTreeView;
    // Three top-level nodes: the two reactions and "Projectile data". Each title is split at " : "
    // into a node and a child text.
    ASSERT_EQ(avail->topLevelItemCount(), 3);
    QTreeWidgetItem* si = avail->topLevelItem(0);
    EXPECT_EQ(si->text(0), "RBS 28Si(4He,4He)28Si");
    EXPECT_EQ(Texts(si), (std::vector<std::string>{"Final depth resolution [1E15 at./cm2]",
                                                   "Total depth resolution at surface [1E15 at./cm2]"}));
    EXPECT_EQ(form.AddReaction("RBS 28Si(4He,4He)28Si"), si);
    EXPECT_EQ(form.SelectedData(), (std::vector<std::string>{FinalB}));
    EXPECT_EQ(avail->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(avail->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Add: a reaction node adds all its data types, a data-type node
    // parent + " : " + itself; a title enters once.
    avail->topLevelItem(2)->child(0)->setSelected(true);
    si->setSelected(true);
    avail->topLevelItem(1)->child(0)->setSelected(true);
    // The nodes were selected in the order projectile entry, 28Si reaction node, 16O child, yet
    // the additions come in tree order. FinalA and SurfaceA come from the reaction node, then the
    // projectile entry. FinalB is already listed and is not added again.
    form.AddButton->click();
    EXPECT_EQ(form.SelectedData(),
              (std::vector<std::string>{FinalB, FinalA, SurfaceA, "Projectile data : Energy [keV]"}));

    // Del: the selected entries go.
    form.SelectedTreeView->topLevelItem(0)->setSelected(true);
    // Entries 0 and 2 are FinalB and SurfaceA.
    form.SelectedTreeView->topLevelItem(2)->setSelected(true);
    form.DelButton->click();
    EXPECT_EQ(form.SelectedData(), (std::vector<std::string>{FinalA, "Projectile data : Energy [keV]"}));

    // Images of the buttons by the resolution.
    const struct {
        int dpi, edge;
    } sizes[] = {{96, 24}, {144, 32}, {192, 48}, {288, 48}};
    // The icon edge grows with the resolution up to 48 pixels, so 288 dpi still gives 48.
    for (const auto& s : sizes) {
        form.SetPixelsPerInch(s.dpi);
        EXPECT_EQ(form.AddButton->iconSize(), QSize(s.edge, s.edge)) << s.dpi;
        EXPECT_EQ(form.DelButton->iconSize(), QSize(s.edge, s.edge)) << s.dpi;
    }
}

// Works on the modal select dialog, then closes it with the window's close
// button.
void WhenSelecting(std::function<void(TDataSelectForm&)> act)
{
    // act runs on the dialog while it is open modally. close() then ends it as the window's close
    // button would, not through OK. A failed ASSERT only leaves the lambda.
    testapp::WhenModal([act](QWidget* w) {
        auto* form = qobject_cast<TDataSelectForm*>(w);
        ASSERT_NE(form, nullptr);
        act(*form);
        form->close();
    });
}

TEST_F(HolvantaTest, TheChosenCurvesAreShownInListOrderAlsoAfterTheCloseButton)
{
    // Building the form makes it the program's select dialog, the one SelectDataToWindow opens, as
    // the next line checks.
    TDataSelectForm form; // the program's dialog
    ASSERT_EQ(Holvanta::DataSelectForm, &form);
    TDataWindow w(nullptr);
    FillFive(w);
    std::vector<std::string> preselected;
    WhenSelecting([&](TDataSelectForm& f) {
        // The dialog opens with the drawn curves, FinalA and FinalB, already chosen.
        preselected = f.SelectedData();
        f.SelectedTreeView->clear();
        f.AddSelected(SurfaceA);
        f.AddSelected(FinalA);
    });
    w.SelectDataToWindow();
    EXPECT_EQ(preselected, (std::vector<std::string>{FinalA, FinalB}));
    // The curves follow the list order SurfaceA, FinalA, even though the dialog was closed rather
    // than confirmed.
    EXPECT_EQ(Curves(*w.Window), (std::vector<std::string>{SurfaceA, FinalA}));
}

TEST_F(HolvantaTest, TheLastChosenMatrixStaysDrawn)
{
    TDataSelectForm form;
    TContourDataWindow c(nullptr);
    // DataType 11 and depth 100 decide the caption checked at the end.
    c.DataType = 11;
    c.Data->Depth = 100;
    c.Data->AddMatrix(Plane(FinalA, 0));
    c.Data->AddMatrix(Plane(FinalB, 100));
    c.Data->AddMatrix(Plane(SurfaceA, 200));
    c.PutFinalToWindow();
    std::vector<std::string> preselected;
    WhenSelecting([&](TDataSelectForm& f) {
        // Only the drawn matrix, FinalB, starts as chosen.
        preselected = f.SelectedData();
        f.AddSelected(SurfaceA);
    });
    c.SelectDataToWindow();
    EXPECT_EQ(preselected, (std::vector<std::string>{FinalB}));
    // SurfaceA, added last, becomes the drawn matrix. Its z starts at 200, and the caption and the
    // 25 levels follow it.
    EXPECT_EQ(c.Window->Title(), SurfaceA);
    EXPECT_EQ(c.Window->MinZ(), 200);
    EXPECT_EQ(c.Window->NumContours, 25);
    EXPECT_EQ(c.Window->windowTitle().toStdString(),
              "Resolution as function of angle and energy - " + SurfaceA + " - 100E15 at/cm2");
}

} // namespace
