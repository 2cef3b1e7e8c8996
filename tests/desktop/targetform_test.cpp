// The target editor: fields commit into the live target with their limits
// and change notices, layers are added, inserted and deleted, Cancel brings
// the shown state back, OK refuses unknown elements and bad sums, and layers
// and targets travel through files.
#include "desktopfixture.h"

#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "datafiles/legacy/simio.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using desktoptest::Contains;

namespace {

// Records the change notices that reach the main window.
class NoticeRecorder : public QObject {
public:
    // The recorder installs itself as an event filter on the main window, so every event sent
    // there passes through eventFilter first; it is not given a parent, and the fixture releases
    // it in TearDown.
    explicit NoticeRecorder(QObject* mainForm) { mainForm->installEventFilter(this); }
    // Posted events are flushed first so that notices the form queued are delivered through the
    // filter before the list is returned. The list is then moved out and cleared, so each call
    // returns only the notices that arrived since the previous call.
    std::vector<std::pair<int, int>> Take()
    {
        QCoreApplication::sendPostedEvents();
        auto out = std::move(notices);
        notices.clear();
        return out;
    }

protected:
    // Returning false lets the main window still handle every event, so recording does not change
    // how the program reacts. Only events that AsChangeNotice recognises are kept, as (message,
    // code) pairs.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (const TChangeNoticeEvent* n = AsChangeNotice(event))
            notices.emplace_back(n->Message(), n->Code());
        return false;
    }

private:
    // Message id and code of each recorded notice, in order of arrival.
    std::vector<std::pair<int, int>> notices;
};

// Concentration of atomic number Z in a layer (-1 when absent).
double ConcOf(const TLayer& L, int Z)
{
    // Element indices run from 1 to NumElements inclusive, and the first element with a matching Z
    // wins. Returning -1 keeps an absent element apart from one with concentration 0.
    for (int i = 1; i <= L.NumElements(); ++i)
        if (L.Element(i).Z == Z)
            return L.Element(i).c;
    return -1;
}

using Notices = std::vector<std::pair<int, int>>;

} // namespace

class TargetFormTest : public DesktopTest {
protected:
    // The recorder is built after the base set-up because it needs the main window to exist. The
    // targets are reset so that each test builds exactly the layers it checks.
    void SetUp() override
    {
        DesktopTest::SetUp();
        recorder = std::make_unique<NoticeRecorder>(form.get());
        ASSERT_NE(TargetForm, nullptr);
        // Start from empty objects (a new document brings a default target).
        for (TTarget* t : {Target, Foil, Window})
            t->Reset();
    }
    // The recorder is released before the base tear-down runs.
    void TearDown() override
    {
        recorder.reset();
        DesktopTest::TearDown();
    }

    // Opens the target editor from the main window's menu.
    TTargetForm* Open()
    {
        // The editor is reached through the menu path, as a user would reach it. The Take and
        // TakeMessages calls below discard whatever opening produced, so each test checks only
        // what its own steps cause.
        form->Action("&Target/&Target...")->trigger();
        EXPECT_TRUE(TargetForm->isVisible());
        recorder->Take();
        TakeMessages();
        return TargetForm;
    }
    // setText alone does not commit anything. Emitting Exit stands for leaving the field, and that
    // is what makes the editor write the value into the target and post its notice.
    static void Type(TNumEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->Exit();
    }
    static void Type(TElEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->Exit();
    }

    // Created anew for each test in SetUp.
    std::unique_ptr<NoticeRecorder> recorder;
};

TEST_F(TargetFormTest, ThicknessAndElementsCommitIntoTheTargetWithTheirNotices)
{
    // One layer holding element Z 14 at concentration 1, with thickness 1000. Element rows are
    // indexed from 1, and only as many rows are shown as the layer has elements.
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    EXPECT_EQ(f->LayerGroupBox->title(), "Layer 1");
    EXPECT_EQ(f->ElementInput[1]->ElementNameEdit->text(), "Si");
    EXPECT_FALSE(f->ElementInput[2]->Visible());

    // A plain value: notice 0.
    Type(f->DEdit, "1500.25");
    EXPECT_DOUBLE_EQ(Target->Layer(1).D, 1500.25);
    // The thickness edit posts one notice with code 0, while changing the number of elements below
    // posts code 1.
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 0}}));

    // A second element appears as the unknown "XX"; naming it gives oxygen.
    Type(f->NumElEdit, "2");
    ASSERT_EQ(Target->Layer(1).NumElements(), 2);
    // The added element has Z -1, and it stays that way until a symbol is typed into its row.
    EXPECT_EQ(Target->Layer(1).Element(2).Z, -1);
    EXPECT_TRUE(f->ElementInput[2]->Visible());
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));
    Type(f->ElementInput[2]->ElementNameEdit, "o");
    EXPECT_EQ(Target->Layer(1).Element(2).Z, 8);
    // The typed lower-case symbol is shown back in its normal capitalisation.
    EXPECT_EQ(f->ElementInput[2]->ElementNameEdit->text(), "O");
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));
    // Leaving the field unchanged posts nothing.
    emit f->ElementInput[2]->ElementNameEdit->Exit();
    EXPECT_TRUE(recorder->Take().empty());

    // Concentrations: a typed one is a plain value; the small button fills up to 1.
    Type(f->ElementInput[1]->ElementConcEdit, "0.4");
    EXPECT_DOUBLE_EQ(Target->Layer(1).Element(1).c, 0.4);
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 0}}));
    f->ElementInput[2]->Conc1Button->click();
    // Element 1 is at 0.4, so the button sets element 2 to 1 − 0.4 = 0.6. The comparison is NEAR
    // because the value comes from a floating-point subtraction.
    EXPECT_NEAR(Target->Layer(1).Element(2).c, 0.6, 1e-12);
    EXPECT_NEAR(f->ElementInput[2]->ElementConcEdit->text().toDouble(), 0.6, 1e-9);
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 0}}));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TargetFormTest, FieldLimitsShowTheirMessageAndKeepThePreviousValue)
{
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    TTargetForm* f = Open();

    // The refused value is undone both in the target and in the field, which shows the old
    // thickness again.
    Type(f->DEdit, "-5");
    EXPECT_EQ(Target->Layer(1).D, 1000);
    EXPECT_EQ(f->DEdit->text().toDouble(), 1000);
    EXPECT_TRUE(Contains(TakeMessages(), "The layer thickness must be larger or equal to zero"));

    Type(f->ElementInput[2]->ElementConcEdit, "-0.1");
    EXPECT_EQ(Target->Layer(1).Element(2).c, 0.5);
    EXPECT_TRUE(Contains(TakeMessages(), "The concentration must be equal or larger than 0"));

    // The button refuses a negative remainder.
    Type(f->ElementInput[1]->ElementConcEdit, "1.5");
    f->ElementInput[2]->Conc1Button->click();
    EXPECT_EQ(Target->Layer(1).Element(2).c, 0);
    EXPECT_TRUE(Contains(TakeMessages(), "The concentration must be equal or larger than 0"));

    // A count above the limit is clamped to 40 rather than refused, so a row with index 40 exists
    // and is shown.
    Type(f->NumElEdit, "45");
    EXPECT_EQ(Target->Layer(1).NumElements(), 40);
    EXPECT_TRUE(f->ElementInput[40]->Visible());
    EXPECT_TRUE(Contains(TakeMessages(), "Maximum number of elements: 40"));

    // Down to one element: its concentration becomes 1; then none at all.
    Type(f->NumElEdit, "1");
    ASSERT_EQ(Target->Layer(1).NumElements(), 1);
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 14);
    EXPECT_EQ(Target->Layer(1).Element(1).c, 1.0);
    // With no elements left, the first row and the column header are hidden as well.
    Type(f->NumElEdit, "0");
    EXPECT_EQ(Target->Layer(1).NumElements(), 0);
    EXPECT_FALSE(f->ElementInput[1]->Visible());
    EXPECT_FALSE(f->ElementLabel->isVisible());
}

TEST_F(TargetFormTest, HeaderLabelsStandOverTheirColumnsAndTheSmallButtonSaysWhatItDoes)
{
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    TTargetForm* f = Open();
    // Both display modes are checked. SetValues rebuilds the rows, and processEvents lets the
    // layouts settle before any geometry is read.
    for (const bool amounts : {false, true}) {
        SCOPED_TRACE(amounts ? "areal densities" : "concentrations");
        f->UseElementAmounts = amounts;
        f->SetValues();
        QCoreApplication::processEvents();
        const TElementInput& r = *f->ElementInput[1];
        // Left and right edges, and centres, in the layer box's coordinates.
        const auto span = [f](const QWidget* w) {
            const int left = w->mapTo(f->LayerGroupBox, QPoint(0, 0)).x();
            return std::pair{left, left + w->width()};
        };
        // The centre is an integer midpoint, so a tolerance of 1 absorbs rounding.
        const auto centre = [&](const QWidget* w) { return (span(w).first + span(w).second) / 2; };
        EXPECT_NEAR(centre(f->ElementLabel), centre(r.ElementNameEdit), 1);
        EXPECT_NEAR(centre(f->IsotopesLabel), centre(r.IsotopeButton), 1);
        // "Concentration" spans the value and its button.
        EXPECT_EQ(span(f->ConcentrationLabel).first, span(r.ElementConcEdit).first);
        if (!amounts) {
            EXPECT_EQ(span(f->ConcentrationLabel).second, span(r.Conc1Button).second);
        }
        // The columns follow each other as the labels do.
        EXPECT_LT(span(f->ElementLabel).second, span(f->ConcentrationLabel).first);
        EXPECT_LT(span(f->ConcentrationLabel).second, span(f->IsotopesLabel).first);
    }
    // The button beside a concentration is labelled, and its hint explains it.
    const QPushButton* button = f->ElementInput[1]->Conc1Button;
    EXPECT_EQ(button->text(), QString::fromUtf8("1−Σ"));
    EXPECT_EQ(button->toolTip(), "Set concentration of element to 1 minus the sum of all other.");
    // The button must be at least as wide as its text, so the label is not clipped.
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
}

TEST_F(TargetFormTest, LayersAreAddedInsertedAndDeleted)
{
    TTargetForm* f = Open();
    EXPECT_EQ(f->LayerGroupBox->title(), "No layers");
    EXPECT_EQ(f->TotalNrLabel->text(), "Total Number of Layers: 0");
    EXPECT_FALSE(f->DEdit->isVisible());
    EXPECT_FALSE(f->DelButton->isEnabled());
    EXPECT_FALSE(f->InsButton->isEnabled());

    // Each Add appends a layer and makes it active. Layer i gets thickness 100·i, which the later
    // checks rely on to tell layers apart.
    for (int i = 1; i <= 5; ++i) {
        f->AddButton->click();
        ASSERT_EQ(Target->NumLayers(), i);
        EXPECT_EQ(f->ActiveLayer, i);
        Type(f->DEdit, QString::number(100 * i));
    }
    EXPECT_EQ(f->TotalNrLabel->text(), "Total Number of Layers: 5");
    // On the last layer there is no next one, so Next is disabled.
    EXPECT_FALSE(f->NextButton->isEnabled());
    Notices added = recorder->Take();
    // One code-1 notice per added layer is expected. The code-0 notices from typing the
    // thicknesses are not counted.
    EXPECT_EQ(std::count(added.begin(), added.end(), std::make_pair(WM_TARGET_CHANGE, 1)), 5);

    // Insert before layer 3: the new empty layer shows as layer 3.
    f->PrevButton->click();
    f->PrevButton->click();
    ASSERT_EQ(f->ActiveLayer, 3);
    f->InsButton->click();
    ASSERT_EQ(Target->NumLayers(), 6);
    EXPECT_EQ(f->ActiveLayer, 3);
    EXPECT_EQ(Target->Layer(3).D, 0);
    // The old layer 3, with thickness 300, has moved to position 4.
    EXPECT_EQ(Target->Layer(4).D, 300);
    // The thickness field shows three decimals.
    EXPECT_EQ(f->DEdit->text(), "0.000");
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));

    // Deleting the last layer moves to the new last one.
    f->NextButton->click();
    f->NextButton->click();
    f->NextButton->click();
    ASSERT_EQ(f->ActiveLayer, 6);
    // The confirmation question is recorded by the headless presenter. With no answer queued, the
    // deletion goes ahead.
    f->DelButton->click();
    EXPECT_TRUE(Contains(TakeMessages(), "Do you really want to delete layer 6?"));
    ASSERT_EQ(Target->NumLayers(), 5);
    EXPECT_EQ(f->ActiveLayer, 5);
    // Trace: 100,200,300,400,500 became 100,200,0,300,400,500 after the insert, and deleting layer
    // 6 leaves 400 as layer 5.
    EXPECT_EQ(Target->Layer(5).D, 400);
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));

    // "No" keeps the layers.
    HeadlessMessagePresenter().Answers.push_back(mrNo);
    f->DeleteAllLayersClick();
    EXPECT_EQ(Target->NumLayers(), 5);
    f->DeleteAllLayersClick();
    EXPECT_EQ(Target->NumLayers(), 0);
    EXPECT_EQ(f->ActiveLayer, 0);
    EXPECT_EQ(f->LayerGroupBox->title(), "No layers");
}

TEST_F(TargetFormTest, CancelRestoresTheShownStateAndPostsEverything)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    Type(f->DEdit, "50");
    Type(f->NumElEdit, "2");
    Type(f->ElementInput[1]->ElementNameEdit, "Au");
    f->AddButton->click();
    // Notices from the edits above are discarded, so only what Cancel posts is checked.
    recorder->Take();

    f->CancelButton->click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_EQ(Target->NumLayers(), 1);
    EXPECT_EQ(Target->Layer(1).D, 1000);
    ASSERT_EQ(Target->Layer(1).NumElements(), 1);
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 14);
    // Cancel restores the state the editor showed when it opened and posts one notice with code
    // 65535 instead of one per field.
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 65535}}));
}

TEST_F(TargetFormTest, CancelAfterRebindingRestoresOnlyTheTargetNowEdited)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTarget other;
    AddLayer(other, {{79, 1.0}}, 200);
    TTargetForm* f = Open();
    Type(f->DEdit, "10"); // edits Target
    // Rebinding shows the other target at once; its gold layer is displayed.
    f->SetTarget(&other);
    EXPECT_EQ(f->ElementInput[1]->ElementNameEdit->text(), "Au");
    Type(f->DEdit, "20"); // edits the other target
    f->CancelClick();
    EXPECT_EQ(other.Layer(1).D, 200);
    EXPECT_EQ(other.Layer(1).Element(1).Z, 79);
    // Target keeps its own data; nothing of the other one is copied into it.
    EXPECT_EQ(Target->Layer(1).D, 10);
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 14);
    // The editor is pointed back at Target because other is a local object and goes out of scope
    // at the end of the test.
    f->SetTarget(Target);
}

TEST_F(TargetFormTest, OKReportsUnknownElementsAndConcentrationSums)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    // The second layer sums to 0.5 + 0.4995 = 0.9995.
    AddLayer(*Target, {{8, 0.5}, {14, 0.4995}}, 1000);
    TTargetForm* f = Open();

    // An unknown symbol leaves the element unknown; OK names the layer.
    Type(f->ElementInput[1]->ElementNameEdit, "Qq");
    // An unknown symbol does not change the element: it keeps the name XX and Z -1.
    EXPECT_EQ(Target->Layer(1).Element(1).Name, "XX");
    EXPECT_EQ(Target->Layer(1).Element(1).Z, -1);
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));
    f->OKButton->click();
    // OK refuses and leaves the editor open.
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(Contains(TakeMessages(), "Layer 1 contains the unknown element XX"));

    Type(f->ElementInput[1]->ElementNameEdit, "si");
    EXPECT_EQ(Target->Layer(1).Element(1).Z, 14);
    // A sum of 0.9995 passes; 0.998 is refused for that layer.
    f->NextButton->click();
    EXPECT_NE(f->ConcentrationLabel->palette().color(QPalette::Window), QColor(Qt::red));
    // The layer's sum becomes 0.5 + 0.498 = 0.998, and the concentration header turns red.
    Type(f->ElementInput[2]->ElementConcEdit, "0.498");
    EXPECT_EQ(f->ConcentrationLabel->palette().color(QPalette::Window), QColor(Qt::red));
    f->OKButton->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(Contains(TakeMessages(), "The sum of concentrations is not equal to 1 in layer 2"));

    // The sum becomes 0.5 + 0.5 = 1. OK then closes the editor with no message and posts no
    // notice.
    Type(f->ElementInput[2]->ElementConcEdit, "0.5");
    recorder->Take();
    f->OKButton->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TargetFormTest, ArealDensityModeKeepsTheOtherAmounts)
{
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    TTargetForm* f = Open();
    // In areal-density mode the thickness follows from the amounts, so its field is disabled.
    f->AmountRadio->click();
    EXPECT_TRUE(f->UseElementAmounts);
    EXPECT_EQ(f->ConcentrationLabel->text(), "Areal density");
    EXPECT_FALSE(f->DEdit->isEnabled());
    // Element 1's amount is 0.5 × 1000 = 500, shown with three decimals.
    EXPECT_EQ(f->ElementInput[1]->ElementConcEdit->text(), "500.000");
    // Switching the display mode posts no notice.
    EXPECT_TRUE(recorder->Take().empty());

    // Typing an areal density: D becomes the new sum.
    Type(f->ElementInput[2]->ElementConcEdit, "1500");
    // The amounts become 500 and 1500, so D = 2000 and element 1's concentration is 500 / 2000 =
    // 0.25.
    EXPECT_NEAR(Target->Layer(1).D, 2000, 1e-9);
    EXPECT_NEAR(Target->Layer(1).Element(1).c, 0.25, 1e-12);
    // Dropping an element keeps the other one's amount.
    Type(f->NumElEdit, "1");
    // Element 1 keeps its amount of 500, so D becomes 500 and its concentration becomes 1.
    EXPECT_NEAR(Target->Layer(1).D, 500, 1e-9);
    EXPECT_EQ(Target->Layer(1).Element(1).c, 1.0);
}

TEST_F(TargetFormTest, LayersAndTargetsTravelThroughFiles)
{
    AddLayer(*Target, {{14, 0.25}, {8, 0.75}}, 1234.5);
    AddLayer(*Target, {{79, 1.0}}, 10);
    TTargetForm* f = Open();

    const std::string layerFile = path("layer.xlay");
    // Layer 1 exists and is written. Layer 3 does not exist, so writing it fails.
    ASSERT_TRUE(f->WriteLayerToFile(layerFile, 1));
    EXPECT_FALSE(f->WriteLayerToFile(path("none.xlay"), 3));
    f->ReadLayerFromFile(layerFile, 2, -1);
    // Reading layer 1's file into layer 2 replaces its single gold element and its thickness.
    // ConcOf looks elements up by Z, so their order does not matter.
    ASSERT_EQ(Target->Layer(2).NumElements(), 2);
    EXPECT_NEAR(ConcOf(Target->Layer(2), 8), 0.75, 1e-12);
    EXPECT_NEAR(ConcOf(Target->Layer(2), 14), 0.25, 1e-12);
    EXPECT_NEAR(Target->Layer(2).D, 1234.5, 1e-9);
    EXPECT_EQ(recorder->Take(), (Notices{{WM_TARGET_CHANGE, 1}}));
    // Told it is an old text file, the XML layer is still read.
    Target->Layer(1).Reset();
    f->ReadLayerFromFile(layerFile, 1, 0);
    EXPECT_NEAR(ConcOf(Target->Layer(1), 8), 0.75, 1e-12);
    EXPECT_NEAR(Target->Layer(1).D, 1234.5, 1e-9);
    // Whatever messages and notices this read produced are discarded; only the data it read is
    // checked.
    TakeMessages();
    recorder->Take();
    // A layer that does not exist is not read into.
    f->ReadLayerFromFile(layerFile, 3, -1);
    EXPECT_EQ(Target->NumLayers(), 2);

    // Copy and paste a layer through the clipboard.
    f->CopyLayerClick();
    f->NextButton->click();
    Type(f->DEdit, "1");
    f->PasteLayerClick();
    EXPECT_NEAR(Target->Layer(2).D, 1234.5, 1e-9);
    EXPECT_TRUE(TakeMessages().empty());
    // Text is no layer, not even the name of a layer file.
    const std::string oldLayerFile = path("pasted.lay");
    ASSERT_TRUE(Simio::WriteLayerFile(oldLayerFile, Target->Layer(1), false));
    Type(f->DEdit, "2");
    // Neither a layer file's name nor plain text is accepted as a layer, and layer 2 keeps the
    // thickness 2 typed just before.
    for (const QString& text : {QString::fromStdString(oldLayerFile), QString("no layer here")}) {
        QApplication::clipboard()->setText(text);
        f->PasteLayerClick();
        EXPECT_NEAR(Target->Layer(2).D, 2, 1e-9) << text.toStdString();
        EXPECT_TRUE(Contains(TakeMessages(), "Unable to paste layer. The clipboard does not contain a layer"));
    }

    // The whole target, read back after a reset.
    const std::string targetFile = path("t.xtarget");
    ASSERT_TRUE(f->WriteTargetToFile(targetFile));
    // After the target is written, it is read back from that file with kind 2, and both layers are
    // checked by Z.
    f->ReadTargetFromFile(targetFile, 2);
    ASSERT_EQ(Target->NumLayers(), 2);
    EXPECT_NEAR(ConcOf(Target->Layer(1), 14), 0.25, 1e-12);
    EXPECT_NEAR(ConcOf(Target->Layer(2), 8), 0.75, 1e-12);
    recorder->Take();

    // The foil editor refuses old text files and leaves the foil as it was.
    AddLayer(*Foil, {{6, 1.0}}, 100);
    // The foil's layer is left unchanged, a message explains the refusal, and no notice is posted.
    EXPECT_FALSE(FoilForm->ReadTargetFromFile(path("old.tvd"), -1));
    EXPECT_EQ(Foil->NumLayers(), 1);
    EXPECT_TRUE(Contains(TakeMessages(), "Unable to read foil data from tvd files"));
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(TargetFormTest, EachTargetMenuEntryOpensItsOwnEditor)
{
    const std::pair<const char*, TTargetForm*> entries[] = {
        {"&Target/&Target...", TargetForm}, {"&Target/&Foil...", FoilForm}, {"&Target/&Window...", WindowForm}};
    const TTarget* objects[] = {Target, Foil, Window};
    const char* captions[] = {"Target", "Foil", "Window"};
    for (int i = 0; i < 3; ++i) {
        form->Action(entries[i].first)->trigger();
        TTargetForm* f = entries[i].second;
        EXPECT_TRUE(f->isVisible()) << i;
        EXPECT_EQ(f->EditedTarget(), objects[i]);
        EXPECT_EQ(f->windowTitle(), captions[i]);
        // TargetFoil gives 0, 1 and 2 for the target, foil and window editors.
        EXPECT_EQ(f->TargetFoil(), i);
        // Each editor is hidden so that the next check sees only its own editor open.
        f->hide();
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TargetFormTest, DepthProfileGoesToFileWithPointAndToClipboardInTheLocale)
{
    AddLayer(*Target, {{14, 0.25}, {8, 0.75}}, 1000);
    TTargetForm* f = Open();
    // The default locale is saved and restored straight after both writes, before the ASSERT
    // below, so a failed check cannot leave the German locale in place for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string file = path("profile.dat");
    const bool written = f->WriteTargetDataToFile(file);
    f->WriteTargetDataToClipboard();
    QLocale::setDefault(saved);
    ASSERT_TRUE(written);
    const std::string text = testsupport::readFile(file);
    // The file uses a decimal point and CRLF line ends whatever the locale; the clipboard text
    // uses the locale's comma.
    EXPECT_NE(text.find("1000\t0.75\t0.25\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("1000\t0,75\t0,25"));
    // A file that cannot be created is refused without a message.
    EXPECT_FALSE(f->WriteTargetDataToFile(path("no/such/dir/profile.dat")));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TargetFormTest, EditorsOpenFollowChangesNoticedByTheMainWindow)
{
    TTargetForm* f = Open();
    EXPECT_EQ(f->LayerGroupBox->title(), "No layers");
    // Another part of the program changes the target and posts its notice.
    AddLayer(*Target, {{79, 1.0}}, 10);
    // The notice is posted, not sent. sendPostedEvents delivers it to the main window, which
    // refreshes the open editor.
    Umessages::SendMessageTargetChange(tcLayers);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(f->LayerGroupBox->title(), "Layer 1");
    EXPECT_EQ(f->ElementInput[1]->ElementNameEdit->text(), "Au");

    // Pasting into a target without layers first appends one.
    Target->Reset();
    // SetValues makes the editor show the now empty target before the paste.
    f->SetValues();
    AddLayer(*Foil, {{6, 1.0}}, 100);
    FoilForm->SetTarget(Foil);
    // The foil editor is bound and given an active layer directly, without being opened, so its
    // copy takes the foil's carbon layer.
    FoilForm->ActiveLayer = 1;
    FoilForm->CopyLayerClick();
    // The target has no layers, so the paste first appends one and then makes it active.
    f->PasteLayerClick();
    ASSERT_EQ(Target->NumLayers(), 1);
    EXPECT_EQ(f->ActiveLayer, 1);
    EXPECT_NEAR(ConcOf(Target->Layer(1), 6), 1.0, 1e-12);
    EXPECT_NEAR(Target->Layer(1).D, 100, 1e-9);
}

TEST_F(TargetFormTest, SubWindowButtonsReachTheInstalledWindowsOnly)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    // Without the windows installed the buttons stay disabled.
    const TTargetSubForms installed = TargetSubForms;
    // An empty hook set has neither Show nor CloseAll, and the buttons that need them are
    // disabled.
    TargetSubForms = TTargetSubForms{};
    f->SetValues();
    EXPECT_FALSE(f->SurfaceRoughnessButton->isEnabled());
    EXPECT_FALSE(f->ElementInput[1]->IsotopeButton->isEnabled());
    EXPECT_FALSE(f->TargetSummaryItem->isEnabled());

    std::vector<std::pair<TTargetForm*, int>> shown;
    int closed = 0;
    // The hooks record each call instead of opening real windows.
    TargetSubForms.Show = [&](TTargetForm& e, int kind) { shown.emplace_back(&e, kind); };
    TargetSubForms.CloseAll = [&](TTargetForm&) { ++closed; };
    // SetValues runs again so the buttons see the hooks and become enabled.
    f->SetValues();
    f->SurfaceRoughnessButton->click();
    f->PorosityButton->click();
    EXPECT_EQ(shown, (std::vector<std::pair<TTargetForm*, int>>{{f, TTargetSubForms::Roughness},
                                                                {f, TTargetSubForms::Porosity}}));
    // The last layer deleted: the sub-windows close, the editor stays.
    f->DelButton->click();
    EXPECT_GE(closed, 1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->SurfaceRoughnessButton->isVisible());
    TargetSubForms = installed;
}

TEST_F(TargetFormTest, FailedOrRefusedReadsKeepEveryLayer)
{
    // A truncated XML file, plus text files that are no target in either format.
    testsupport::writeFile(path("broken.xtarget"), "<?xml version=\"1.0\"?><idf><broken");
    testsupport::writeFile(path("broken.tar"), "this is no target\n");
    testsupport::writeFile(path("old.tvd"), "this is no target\n");
    struct Case {
        TTargetForm* editor;
        TTarget* object;
        const char* file;
        int kind;
        const char* message; // part of the message expected, "" for the reader's own
    };
    const Case cases[] = {
        {TargetForm, Target, "broken.xtarget", 2, ""},  {TargetForm, Target, "broken.xtarget", -1, ""},
        {TargetForm, Target, "broken.tar", 0, ""},      {TargetForm, Target, "missing.xtarget", 2, ""},
        {FoilForm, Foil, "broken.xtarget", 2, ""},      {FoilForm, Foil, "old.tvd", -1, "foil data from tvd"},
        {WindowForm, Window, "broken.xtarget", -1, ""}, {WindowForm, Window, "old.tvd", 0, "window data from tvd"},
    };
    for (const Case& c : cases) {
        // Text naming the file, kind and editor mode, printed with any failed check in this case.
        const std::string what = std::string(c.file) + " " + std::to_string(c.kind) + " " + c.editor->ModeWord();
        // Each case starts from two distinct layers, so a read that changed anything at all would
        // show in the checks below.
        c.object->Reset();
        AddLayer(*c.object, {{14, 1.0}}, 1000);
        AddLayer(*c.object, {{79, 1.0}}, 25);
        c.editor->SetTarget(c.object);
        EXPECT_FALSE(c.editor->ReadTargetFromFile(path(c.file), c.kind)) << what;
        ASSERT_EQ(c.object->NumLayers(), 2) << what;
        EXPECT_NEAR(c.object->Layer(1).D, 1000, 1e-9) << what;
        EXPECT_EQ(c.object->Layer(2).Element(1).Z, 79) << what;
        const auto messages = TakeMessages();
        // Every failed or refused read must report something.
        EXPECT_FALSE(messages.empty()) << what;
        EXPECT_TRUE(Contains(messages, c.message)) << what;
    }
}

TEST_F(TargetFormTest, ALayerCopiedInOneEditorPastesIntoAnother)
{
    AddLayer(*Target, {{14, 0.25}, {8, 0.75}}, 1234.5);
    AddLayer(*Foil, {{6, 1.0}}, 100);
    TTargetForm* f = Open();
    // Copying a layer puts no text on the clipboard, so paste must get the layer some other way.
    f->CopyLayerItem->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    ShowTargetForm(1);
    FoilForm->PasteLayerItem->trigger();
    EXPECT_TRUE(TakeMessages().empty());
    // The paste replaces the foil's single layer rather than adding one, and the open foil editor
    // shows the new thickness.
    ASSERT_EQ(Foil->NumLayers(), 1);
    EXPECT_NEAR(Foil->Layer(1).D, 1234.5, 1e-9);
    EXPECT_NEAR(ConcOf(Foil->Layer(1), 8), 0.75, 1e-12);
    EXPECT_EQ(FoilForm->DEdit->text(), "1234.500");
}

TEST_F(TargetFormTest, ADepthProfileThatCannotBeWrittenIsReported)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    const struct {
        std::string file;
        bool written;
    } cases[] = {{path("profile.dat"), true}, {path("no/such/folder/profile.dat"), false}};
    for (const auto& c : cases) {
        // The handler answers the next modal window, the file dialog, by choosing the case's file
        // and accepting it as a user would.
        desktoptest::WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->selectFile(QString::fromStdString(c.file));
            QMetaObject::invokeMethod(d, "accept");
        });
        f->WriteDepthProfileItem->trigger();
        EXPECT_EQ(QFile::exists(QString::fromStdString(c.file)), c.written) << c.file;
        const auto messages = TakeMessages();
        // The message names the file that failed, and a successful write shows no message.
        EXPECT_EQ(Contains(messages, "Unable to write to file " + c.file + "."), !c.written) << c.file;
    }
}
