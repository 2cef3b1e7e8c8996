// The reaction dialog: its rows edit ListOfCrSecs, OK refuses overlapping
// ranges and marks the choice as the user's, Cancel brings the list back;
// rows are filtered by angle and sorted by kind; the reactions command shows
// it modally.
#include "foundation/units.h"
#include "desktopfixture.h"

#include "foundation/globals.h"

#include "desktop/dialogs/reactform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A message presenter that is not the headless one, so that dialogs show.
class TVisiblePresenter : public TMessagePresenter {
public:
    // Answers each message at once with the default answer for its buttons, so no user is needed.
    // Because it is not the headless presenter, dialogs still show.
    int Present(const TMessageRequest& request) override { return DefaultMessageAnswer(request.Buttons); }
};
} // namespace

// Each test starts from one silicon layer, a scattering angle of 165 degrees, the cross-section
// list built for that setup and a fresh dialog. TearDown destroys the dialog before the base
// fixture's own teardown.
class ReactFormTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        Target->Reset();
        AddLayer(*Target, {{14, 1.0}}, 1000);
        ::Setup->SetTheta(165 * Units::DegToRad);
        // The list is built before the dialog is created, so Prepare finds the Rutherford entries
        // of silicon.
        Crsecio::MakeListOfCrSecs(*Projectile, *Target, *::Setup, *Calc, *ListOfCrSecs);
        dialog = std::make_unique<TReactForm>();
    }
    void TearDown() override
    {
        dialog.reset();
        DesktopTest::TearDown();
    }

    // Appends a backscattering data set off 28Si measured at Angle.
    static int AddData(const std::string& Name, double Angle, double EMin, double EMax, int Typ = CrSecTypRBSData,
                       int DataTyp = 0)
    {
        // Builds a Rutherford set for 28Si (mass 27.9769), then overrides its type, name, source,
        // angle, data kind and energy range. ForcedAddCrSec must accept it. The returned count is
        // the new entry's index, because the list is numbered from 1, as the loops over
        // 1..NumberOfCrSecs show.
        TCrSecData d(0, false);
        d.SetRBSRutherford(Projectile->Z, Projectile->M, 14, 27.9769, CrSecTypRBSRutherford);
        d.Typ = Typ;
        d.Reaction = Name;
        d.Source = "source of " + Name;
        d.DataAngle = Angle;
        d.CrSecDataTyp = DataTyp;
        d.EMin = EMin;
        d.EMax = EMax;
        EXPECT_TRUE(ListOfCrSecs->ForcedAddCrSec(d, false, false));
        return ListOfCrSecs->NumberOfCrSecs;
    }
    // A row is matched by its check box text, which is the data set's Reaction name. The result is
    // nullptr when no row has that name.
    TReactInput* Row(const std::string& Reaction)
    {
        for (auto& r : dialog->ReactInputs.ReactInput)
            if (r->CheckBox->text().toStdString() == Reaction)
                return r.get();
        return nullptr;
    }
    std::vector<std::string> VisibleOrder()
    {
        // Visible rows are sorted by their Top coordinate, so the names come out as they appear
        // from top to bottom.
        std::vector<std::pair<int, std::string>> rows;
        for (auto& r : dialog->ReactInputs.ReactInput)
            if (r->Visible())
                rows.emplace_back(r->Top(), r->CheckBox->text().toStdString());
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> names;
        for (auto& [top, name] : rows)
            names.push_back(name);
        return names;
    }

    std::unique_ptr<TReactForm> dialog;
};

TEST_F(ReactFormTest, RowsEditTheListAndCancelBringsItBack)
{
    // The set added at 170 degrees starts unticked. Ticking it and changing EMax write straight
    // into Choose and CrSecData, and reject must undo both and tick the Rutherford row again.
    const int data = AddData("data at 170", 170 * Units::DegToRad, 1000, 2000);
    dialog->Prepare();
    EXPECT_EQ(dialog->ElLabel->text(), "Si");
    EXPECT_EQ(dialog->NumElements, 1);
    TReactInput* row = Row("data at 170");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->CrSecNr, data);
    EXPECT_FALSE(row->Checked());
    // The edit shows EMin formatted by the same FloatToStrX call, so the check does not depend on
    // the digits it prints.
    EXPECT_EQ(row->EMinEdit->text().toStdString(), Numedit::FloatToStrX(3, 1000));

    row->CheckBox->click();
    EXPECT_TRUE(ListOfCrSecs->Choose[size_t(data)]);
    row->EMaxEdit->setText(QString::fromStdString(Numedit::FloatToStrX(3, 2500)));
    // Emitting Exit commits the edit's text to the data set, as leaving the field would.
    emit row->EMaxEdit->Exit();
    EXPECT_DOUBLE_EQ(ListOfCrSecs->CrSecData[size_t(data)]->EMax, 2500);
    // Untick the Rutherford row of 28Si too.
    int rutherford = 0;
    // Unticks the first ticked Rutherford row. If no row qualifies, rutherford stays 0 and the
    // ASSERT fails.
    for (auto& r : dialog->ReactInputs.ReactInput)
        if (ListOfCrSecs->CrSecData[size_t(r->CrSecNr)]->Typ == CrSecTypRBSRutherford && r->Checked()) {
            rutherford = r->CrSecNr;
            r->CheckBox->click();
            break;
        }
    ASSERT_GT(rutherford, 0);
    EXPECT_FALSE(ListOfCrSecs->Choose[size_t(rutherford)]);

    dialog->reject();
    EXPECT_FALSE(ListOfCrSecs->Choose[size_t(data)]);
    EXPECT_TRUE(ListOfCrSecs->Choose[size_t(rutherford)]);
    EXPECT_DOUBLE_EQ(ListOfCrSecs->CrSecData[size_t(data)]->EMax, 2000);
}

TEST_F(ReactFormTest, OkRefusesTouchingRangesOfOneReactionAndMarksTheChoice)
{
    struct Case {
        double FirstEMax;
        bool Accepted;
    };
    // With a first EMax of 2000, the low range touches the high range at 2000 and OK must refuse
    // it. With 1999.999 the two ranges are apart and OK must accept.
    for (const Case c : {Case{2000, false}, Case{1999.999, true}}) {
        // Each case rebuilds the list with Rutherford unselected, so only the two new data sets
        // are chosen and nothing is left over from the previous case.
        ListOfCrSecs->Reset();
        Crsecio::MakeListOfCrSecs(*Projectile, *Target, *::Setup, *Calc, *ListOfCrSecs);
        ListOfCrSecs->UnselectRutherfordAll();
        const int a = AddData("low", 170 * Units::DegToRad, 1000, c.FirstEMax);
        const int b = AddData("high", 170 * Units::DegToRad, 2000, 3000);
        ListOfCrSecs->Choose[size_t(a)] = ListOfCrSecs->Choose[size_t(b)] = true;
        dialog->Prepare();
        // Emptying the message queue before OkClick leaves shown with only what OkClick produced.
        TakeMessages();
        EXPECT_EQ(dialog->OkClick(), c.Accepted) << c.FirstEMax;
        const auto shown = TakeMessages();
        if (c.Accepted) {
            EXPECT_TRUE(shown.empty());
            for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
                EXPECT_TRUE(ListOfCrSecs->UserSelected[size_t(i)]) << i;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            // The message names both data sets with their ranges.
            const auto keV = [](double E) { return Numedit::FloatToStrX(2, E); };
            // Energies are printed with FloatToStrX(2, E), and the expected text begins with a
            // space.
            EXPECT_EQ(shown[0], " Energy overlap in cross-sections: low (" + keV(1000) + " to " + keV(c.FirstEMax) +
                                    " keV) and high (" + keV(2000) + " to " + keV(3000) + " keV)");
            EXPECT_FALSE(ListOfCrSecs->UserSelected[size_t(a)]);
        }
    }
}

TEST_F(ReactFormTest, FilterHidesDataFarFromTheScatteringAngle)
{
    // At 165 degrees, the set at 170 lies within the filter's angle range and shows, while the one
    // at 150 is hidden, so the default range lies between 5 and 15 degrees. The set with data kind
    // 1 shows despite its 20 degrees, and Rutherford rows always show.
    const int near = AddData("at 170", 170 * Units::DegToRad, 100, 2000);
    AddData("at 150", 150 * Units::DegToRad, 100, 2000);
    AddData("total", 20 * Units::DegToRad, 100, 2000, CrSecTypRBSData, 1);
    dialog->Prepare();
    ASSERT_NE(Row("at 170"), nullptr);
    EXPECT_TRUE(Row("at 170")->Visible());
    EXPECT_FALSE(Row("at 150")->Visible());
    EXPECT_TRUE(Row("total")->Visible());
    for (auto& r : dialog->ReactInputs.ReactInput)
        if (ListOfCrSecs->CrSecData[size_t(r->CrSecNr)]->Typ == CrSecTypRBSRutherford) {
            EXPECT_TRUE(r->Visible());
        }

    // A chosen data set is always shown; so is everything without the filter.
    ListOfCrSecs->Choose[size_t(near) + 1] = true;
    dialog->Refresh();
    EXPECT_TRUE(Row("at 150")->Visible());
    ListOfCrSecs->Choose[size_t(near) + 1] = false;
    dialog->Refresh();
    EXPECT_FALSE(Row("at 150")->Visible());
    // Unticking the filter shows every row without a Refresh call and disables the range edit.
    dialog->FilterCheck->setChecked(false);
    EXPECT_TRUE(Row("at 150")->Visible());
    EXPECT_FALSE(dialog->AngleRangeEdit->isEnabled());
    // A wider range shows it again with the filter on.
    dialog->FilterCheck->setChecked(true);
    dialog->AngleRangeEdit->setText("20.0");
    emit dialog->AngleRangeEdit->Exit();
    // The edit's 20.0 is read in degrees and stored as AngleRange in radians. This range covers
    // the 15 degrees between 150 and 165.
    EXPECT_NEAR(dialog->AngleRange, 20 * Units::DegToRad, 1e-12);
    EXPECT_TRUE(Row("at 150")->Visible());
}

TEST_F(ReactFormTest, RowsComeInKindThenMassThenAngleOrder)
{
    // A reaction on a light isotope still comes after all backscattering rows.
    AddData("reaction", 0, 100, 2000, CrSecTypNRA);
    // An MAA of 1 makes the reaction's target lighter than silicon. It must still come last, so
    // kind ranks before mass.
    ListOfCrSecs->CrSecData[size_t(ListOfCrSecs->NumberOfCrSecs)]->MAA = 1;
    AddData("data at 160", 160 * Units::DegToRad, 100, 2000);
    AddData("data at 170", 170 * Units::DegToRad, 100, 2000);
    dialog->FilterCheck->setChecked(false);
    dialog->Prepare();
    const auto order = VisibleOrder();
    // At least the three Rutherford rows, the two data sets and the reaction must show.
    ASSERT_GE(order.size(), 6u);
    // Rutherford of 28Si, 29Si, 30Si, then data (larger angle first), recoils, the reaction.
    EXPECT_NE(order[0].find("RBS"), std::string::npos);
    EXPECT_NE(order[0].find("Rutherford"), std::string::npos);
    // Gives a name's position in order. A name that is missing gives order.size().
    const auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT(at("data at 170"), at("data at 160"));
    EXPECT_EQ(at("reaction"), long(order.size()) - 1);
    for (const std::string& n : order)
        if (n.find("RBS") != std::string::npos && n.find("Rutherford") != std::string::npos) {
            EXPECT_LT(at(n), at("data at 170")) << n;
        }
    // Rows are stacked without gaps from the top.
    std::vector<TReactInput*> shown;
    for (auto& r : dialog->ReactInputs.ReactInput)
        if (r->Visible())
            shown.push_back(r.get());
    // Each visible row must start exactly where the one above it ends.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->Top(), shown[i - 1]->Top() + shown[i - 1]->Height());
}

TEST_F(ReactFormTest, TheReactionsCommandShowsTheDialogModally)
{
    // With the hook cleared, the menu command takes its normal path and opens the dialog modally.
    // The WhenModal handler clicks Cancel in the first run and OK in the second.
    SetReactDialogHook(nullptr);
    TVisiblePresenter visible;
    SetMessagePresenter(&visible);
    ReactionsChoosen = false;
    // Cancel: the choice stays unmade.
    desktoptest::WhenModal([](QWidget* w) {
        auto* f = qobject_cast<TReactForm*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Reactions");
        f->CancelButton->click();
    });
    form->Action("&Reactions/&Reactions...")->trigger();
    EXPECT_FALSE(ReactionsChoosen);
    // OK: the choice is made and the calculation that follows uses it.
    desktoptest::WhenModal([](QWidget* w) { qobject_cast<TReactForm*>(w)->OKButton->click(); });
    form->Action("&Reactions/&Reactions...")->trigger();
    EXPECT_TRUE(ReactionsChoosen);
    // After OK, every entry from 1 to NumberOfCrSecs must be marked as the user's choice.
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        EXPECT_TRUE(ListOfCrSecs->UserSelected[size_t(i)]);
    SetMessagePresenter(nullptr);
}

TEST_F(ReactFormTest, ACalculationWithoutAChoiceAsksForOneAlsoWithMessagesOff)
{
    // As under automation: no hook, messages off, the main window hidden.
    SetReactDialogHook(nullptr);
    // Even with messages off and no hook, SimulateSpectrum must show the dialog. Cancel makes it
    // return false, leaves ReactionsChoosen false and records the missing choice as the last
    // message.
    MessageDlgX->ShowMessage = false;
    ReactionsChoosen = false;
    bool shown = false;
    desktoptest::WhenModal([&](QWidget* w) {
        shown = w->isVisible();
        qobject_cast<TReactForm*>(w)->CancelButton->click();
    });
    EXPECT_FALSE(form->SimulateSpectrum());
    // Messages are switched back on right after the call, before any check can fail.
    MessageDlgX->ShowMessage = true;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_NE(MessageDlgX->PeekLastMessage().find("No cross-sections chosen"), std::string::npos);
}

TEST_F(ReactFormTest, ElementButtonsWalkTheTargetAndSwitchItsRutherfordRows)
{
    Target->Reset();
    AddLayer(*Target, {{14, 0.5}, {79, 0.5}}, 1000);
    Crsecio::MakeListOfCrSecs(*Projectile, *Target, *::Setup, *Calc, *ListOfCrSecs);
    dialog->Prepare();
    // With silicon and gold in the target, the dialog starts at Si with Prev disabled. After Next
    // it shows Au with Next disabled, and only rows of the shown element exist.
    EXPECT_EQ(dialog->ElNumLabel->text(), "Total number of elements in the target: 2");
    EXPECT_EQ(dialog->ElLabel->text(), "Si");
    EXPECT_FALSE(dialog->PrevButton->isEnabled());
    EXPECT_TRUE(dialog->NextButton->isEnabled());
    // Counts the dialog's rows whose data set has target Z (ZAA) equal to Z.
    auto rowsOf = [&](int Z) {
        int n = 0;
        for (auto& r : dialog->ReactInputs.ReactInput)
            n += ListOfCrSecs->CrSecData[size_t(r->CrSecNr)]->ZAA == Z ? 1 : 0;
        return n;
    };
    EXPECT_GT(rowsOf(14), 0);
    EXPECT_EQ(rowsOf(79), 0);

    dialog->NextButton->click();
    EXPECT_EQ(dialog->ElLabel->text(), "Au");
    EXPECT_TRUE(dialog->PrevButton->isEnabled());
    EXPECT_FALSE(dialog->NextButton->isEnabled());
    EXPECT_EQ(rowsOf(14), 0);
    ASSERT_GT(rowsOf(79), 0);

    // "No Rutherford" unticks only the shown element; "Rutherford" ticks it again.
    dialog->NoRutherfordButton->click();
    // After "No Rutherford" on Au, only gold's Rutherford entries are unchosen while silicon's
    // stay chosen, and every shown row is unticked.
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i) {
        const TCrSecData& d = *ListOfCrSecs->CrSecData[size_t(i)];
        if (d.Typ == CrSecTypRBSRutherford) {
            EXPECT_EQ(ListOfCrSecs->Choose[size_t(i)], d.ZAA != 79) << d.Reaction;
        }
    }
    for (auto& r : dialog->ReactInputs.ReactInput)
        EXPECT_FALSE(r->Checked());
    dialog->RutherfordButton->click();
    bool anyTicked = false;
    for (auto& r : dialog->ReactInputs.ReactInput)
        anyTicked = anyTicked || r->Checked();
    EXPECT_TRUE(anyTicked);
}

namespace {

TEST(ReactInputLayout, EnergyLabelsShowTheirWholeTextAndTheEditsFollowThem)
{
    desktoptest::App();
    QWidget owner;
    // At each of four dpi values, both energy labels must be wide enough for their text. The
    // label, edit, label, edit sequence must run left to right without overlap and end within the
    // panel's width.
    for (const int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        TReactInput row(&owner, dpi);
        for (const QLabel* label : {row.EMinLabel, row.EMaxLabel})
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
        EXPECT_EQ(row.EMinLabel->text(), "from Emin (keV)");
        EXPECT_EQ(row.EMaxLabel->text(), "to Emax (keV)");
        // Left to right without overlap, all inside the row.
        EXPECT_LE(row.EMinLabel->geometry().right(), row.EMinEdit->x());
        EXPECT_LE(row.EMinEdit->geometry().right(), row.EMaxLabel->x());
        EXPECT_LE(row.EMaxLabel->geometry().right(), row.EMaxEdit->x());
        EXPECT_LE(row.EMaxEdit->geometry().right(), row.Panel->width());
    }
}

} // namespace
