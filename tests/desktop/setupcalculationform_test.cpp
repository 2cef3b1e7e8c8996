// The calculation dialog: every control writes its Calc field and posts the
// notice the main window needs; edit boxes keep their limits; Cancel brings
// back the options the dialog was shown with.
#include "desktopfixture.h"

#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// Fixture that opens the calculation dialog and records the code of each WM_CALC_CHANGE notice the
// main window's receiver gets, so a test can compare the notices one action posts.
class SetupCalculationFormTest : public DesktopTest {
protected:
    // The receiver is connected before the dialog is shown. Notices and messages from showing it
    // are then drained, so each test starts with empty queues.
    void SetUp() override
    {
        DesktopTest::SetUp();
        // SetupCalculationForm is the program-wide dialog. The ASSERT ends the setup if it was
        // never created.
        dialog = SetupCalculationForm;
        ASSERT_NE(dialog, nullptr);
        // The receiver is found among the main window's children. Using it as the lambda's context
        // ends the connection when the receiver is destroyed.
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice, receiver, [this](int Message, int Code) {
            // Only calculation notices are kept; every other message is ignored.
            if (Message == WM_CALC_CHANGE)
                notices.push_back(Code);
        });
        dialog->ShowForm();
        // Showing the form may post notices; they are thrown away here, so later expectations
        // count only what the test itself caused.
        TakeNotices();
        TakeMessages();
    }
    std::vector<int> TakeNotices()
    {
        // Notices are posted, not sent. Delivering the queued events first moves them into
        // `notices`; without this, a test would see fewer codes than were posted.
        QCoreApplication::sendPostedEvents();
        std::vector<int> n;
        // Swapping hands back the codes in arrival order and leaves `notices` empty for the next
        // action.
        n.swap(notices);
        return n;
    }
    // Puts the value in the box as FloatToStrX(3, value) text, then emits Exit as when the user
    // leaves the box.
    static void Type(TNumEdit* edit, double value)
    {
        edit->setText(QString::fromStdString(Numedit::FloatToStrX(3, value)));
        emit edit->Exit();
    }

    TSetupCalculationForm* dialog = nullptr;
    std::vector<int> notices;
};

TEST_F(SetupCalculationFormTest, EachControlSetsItsOptionAndPostsItsNotice)
{
    // One control under test: `act` clicks it, `changed` tells whether Calc now holds the new
    // option, and `notices` lists the expected codes in order (empty means none).
    struct Case {
        const char* name;
        std::function<void(TSetupCalculationForm&)> act;
        std::function<bool()> changed;
        std::vector<int> notices;
    };
    // Takes a pointer to a button-group member and returns an action that clicks the button with
    // id `item` in that group of the given dialog.
    auto pick = [](QButtonGroup* TSetupCalculationForm::*group, int item) {
        return [group, item](TSetupCalculationForm& d) { (d.*group)->button(item)->click(); };
    };
    auto tick = [](QCheckBox* TSetupCalculationForm::*box) {
        return [box](TSetupCalculationForm& d) { (d.*box)->click(); };
    };
    // Every option is set away from the state its case produces, so each case's precheck
    // (changed() false) holds before its click.
    Calc->Isotopes = false;
    Calc->Straggling = false;
    Calc->MultipleScattering = false;
    Calc->LogFile = false;
    Calc->ScreeningModel = 0;
    Calc->ElectronicStoppingModel = 1;
    Calc->AccuracyCrSecStragg = 1;
    Calc->PUModel = 0;
    Calc->AutoStepWidthOut = true;
    Calc->AutoStepWidthIn = true;
    Calc->ElectronicStragglingModel = 1;
    Calc->NuclearStoppingModel = 0;
    Calc->StragglingShape = 0;
    Calc->SubstrateRoughnessDim = 0;
    Calc->DualScatteringRoughness = 0;
    // Copies these Calc values into the controls, so clicking a control really changes its option.
    dialog->SetValues();
    // Button ids are not the stored codes. For example, electronic stopping button 3 stores 4 and
    // button 4 stores 3; screening button 1 stores 2; pile-up button 0 stores PUModel 1.
    const std::vector<Case> cases = {
        {"isotopes", tick(&TSetupCalculationForm::IsotopesCheck), [] { return Calc->Isotopes; }, {1}},
        {"straggling", tick(&TSetupCalculationForm::StragglingCheck), [] { return Calc->Straggling; }, {16}},
        {"multiple scattering",
         tick(&TSetupCalculationForm::MultipleScatteringCheck),
         [] { return Calc->MultipleScattering; },
         {16}},
        {"log file", tick(&TSetupCalculationForm::LogFileCheck), [] { return Calc->LogFile; }, {}},
        {"SRIM stopping",
         pick(&TSetupCalculationForm::ElectronicStoppingSelectGroup, 3),
         [] { return Calc->ElectronicStoppingModel == 4; },
         {4}},
        {"user stopping",
         pick(&TSetupCalculationForm::ElectronicStoppingSelectGroup, 4),
         [] { return Calc->ElectronicStoppingModel == 3; },
         {4}},
        {"universal nuclear stopping",
         pick(&TSetupCalculationForm::NuclearStoppingSelectGroup, 1),
         [] { return Calc->NuclearStoppingModel == 1; },
         {4}},
        {"asymmetric shape",
         pick(&TSetupCalculationForm::StragglingShapeGroup, 1),
         [] { return Calc->StragglingShape == 1; },
         {16}},
        {"accurate weighting",
         pick(&TSetupCalculationForm::ResonancesGroup, 1),
         [] { return Calc->AccuracyCrSecStragg == 2; },
         {16}},
        {"Chu + Yang",
         pick(&TSetupCalculationForm::StragglingModelGroup, 2),
         [] { return Calc->ElectronicStragglingModel == 3; },
         {16}},
        {"L'Ecuyer",
         pick(&TSetupCalculationForm::ScreeningModelGroup, 1),
         [] { return Calc->ScreeningModel == 2; },
         {8}},
        {"Andersen",
         pick(&TSetupCalculationForm::ScreeningModelGroup, 2),
         [] { return Calc->ScreeningModel == 1; },
         {8}},
        {"fast pile-up", pick(&TSetupCalculationForm::PileUpGroup, 0), [] { return Calc->PUModel == 1; }, {2}},
        {"fixed outgoing step",
         pick(&TSetupCalculationForm::OutIonStepWidth, 1),
         [] { return !Calc->AutoStepWidthOut; },
         {4}},
        {"fixed incident step",
         pick(&TSetupCalculationForm::IncIonStepWidth, 1),
         [] { return !Calc->AutoStepWidthIn; },
         {}},
        {"2.5D roughness",
         pick(&TSetupCalculationForm::RoughnessDimRadioGroup, 1),
         [] { return Calc->SubstrateRoughnessDim == 1; },
         {}},
        {"fast dual scattering and roughness",
         pick(&TSetupCalculationForm::DSRoughnessRadioGroup, 1),
         [] { return Calc->DualScatteringRoughness == 1; },
         {}},
    };
    // All cases act on one dialog in order, so each one starts from the state the earlier ones
    // left behind.
    for (const Case& c : cases) {
        ASSERT_FALSE(c.changed()) << c.name;
        c.act(*dialog);
        EXPECT_TRUE(c.changed()) << c.name;
        // Draining per case keeps one case's codes out of the next one's comparison.
        EXPECT_EQ(TakeNotices(), c.notices) << c.name;
    }
    // The step-width boxes follow their groups.
    EXPECT_TRUE(dialog->dEoutEdit->isEnabled());
    // The incident box is still enabled because the "fixed incident step" case left its group on
    // button 1.
    EXPECT_TRUE(dialog->dEinEdit->isEnabled());
    // Button 0 of the group returns to automatic steps; this disables the box and sets
    // AutoStepWidthIn back.
    dialog->IncIonStepWidth->button(0)->click();
    EXPECT_FALSE(dialog->dEinEdit->isEnabled());
    EXPECT_TRUE(Calc->AutoStepWidthIn);
}

TEST_F(SetupCalculationFormTest, ShowingAGroupLeavesItAloneForACodeWithoutItem)
{
    Calc->ElectronicStoppingModel = 4;
    dialog->SetValues();
    // Stored code 4 checks button 3.
    EXPECT_TRUE(dialog->ElectronicStoppingSelectGroup->button(3)->isChecked()); // SRIM
    // Code 9 has no button, so the group keeps button 3 checked from the previous SetValues.
    Calc->ElectronicStoppingModel = 9;
    dialog->SetValues();
    EXPECT_TRUE(dialog->ElectronicStoppingSelectGroup->button(3)->isChecked());
    // Code 1 checks button 2, the reverse of the screening cases in the first test.
    Calc->ScreeningModel = 1;
    dialog->SetValues();
    EXPECT_TRUE(dialog->ScreeningModelGroup->button(2)->isChecked()); // Andersen
}

TEST_F(SetupCalculationFormTest, DependentSwitches)
{
    // Dual scattering switches straggling on and locks it.
    Calc->Straggling = false;
    Calc->DualScattering = false;
    dialog->SetValues();
    dialog->DualScatteringCheck->click();
    EXPECT_TRUE(Calc->DualScattering);
    EXPECT_TRUE(Calc->Straggling);
    EXPECT_TRUE(dialog->StragglingCheck->isChecked());
    EXPECT_FALSE(dialog->StragglingCheck->isEnabled());
    // Switching dual scattering on posts no calculation notice.
    EXPECT_TRUE(TakeNotices().empty());
    // Switching it off unlocks the straggling box but leaves straggling on.
    dialog->DualScatteringCheck->click();
    EXPECT_TRUE(dialog->StragglingCheck->isEnabled());
    EXPECT_TRUE(Calc->Straggling);

    // Isotope spectra need the isotopes.
    Calc->Isotopes = true;
    Calc->IsotopeSpectrum = true;
    dialog->SetValues();
    // Clearing isotopes also clears IsotopeSpectrum.
    dialog->IsotopesCheck->click();
    EXPECT_FALSE(Calc->IsotopeSpectrum);
    // Ticking isotopes again does not bring IsotopeSpectrum back.
    dialog->IsotopesCheck->click();
    EXPECT_TRUE(Calc->Isotopes);
    EXPECT_FALSE(Calc->IsotopeSpectrum);
    // Every calculation makes the element and isotope spectra and the Plot
    // menu shows them: the dialog has no switches for them, only the log's.
    QStringList boxes;
    // The switches are found by their visible text.
    for (const QCheckBox* c : dialog->findChildren<QCheckBox*>())
        boxes << c->text();
    EXPECT_TRUE(boxes.contains("Logfile"));
    EXPECT_FALSE(boxes.contains("Element spectra"));
    EXPECT_FALSE(boxes.contains("Isotope spectra"));

    // High energy stopping only for Andersen/Ziegler and no helium projectile.
    struct Case {
        // An electronic stopping model and a projectile Z, with whether the high-energy box must
        // be enabled for them.
        int model, Z;
        bool enabled;
    };
    // Projectile is shared program state, so its Z is put back after the loop.
    const int oldZ = Projectile->Z;
    // Only model 0 with Z 1 enables the box. Model 1, model 2, and Z 2 with model 0 all disable
    // it.
    for (const Case c : {Case{0, 1, true}, Case{1, 1, false}, Case{0, 2, false}, Case{2, 3, false}}) {
        Calc->ElectronicStoppingModel = c.model;
        Projectile->Z = c.Z;
        dialog->SetValues();
        EXPECT_EQ(dialog->HighECheck->isEnabled(), c.enabled) << c.model << " " << c.Z;
    }
    Projectile->Z = oldZ;
}

TEST_F(SetupCalculationFormTest, EditBoxesKeepTheirLimits)
{
    // The edit box under test, the value typed, a getter for the stored field, the value expected
    // there, the one message expected (empty means none), and the expected notices.
    struct Case {
        TNumEdit* TSetupCalculationForm::*edit;
        double typed;
        std::function<double()> stored;
        double expected;
        std::string message;
        std::vector<int> notices;
    };
    // The cases run in order, and a rejected entry keeps the value stored before it. For example,
    // dEout typed 0 keeps 10, then typed -5 stores 5. Every dEout case expects notice 4, even when
    // the entry is rejected, while dEin cases expect none.
    const std::vector<Case> cases = {
        {&TSetupCalculationForm::dEoutEdit,
         0,
         [] { return Calc->dEout; },
         10,
         " The stepwidth for outgoing ions must be larger than zero",
         {4}},
        {&TSetupCalculationForm::dEoutEdit, -5, [] { return Calc->dEout; }, 5, "", {4}},
        // A zero incident step width or step count would never end the
        // calculation or divide by zero: the previous value stays.
        {&TSetupCalculationForm::dEinEdit, -7.5, [] { return Calc->dEin; }, 7.5, "", {}},
        {&TSetupCalculationForm::dEinEdit,
         0,
         [] { return Calc->dEin; },
         7.5,
         " The stepwidth for incident ions must be larger than zero",
         {}},
        {&TSetupCalculationForm::dEinEdit, -3, [] { return Calc->dEin; }, 3, "", {}},
        {&TSetupCalculationForm::EminEdit, 0.3, [] { return Calc->EMin; }, 1, "", {}},
        {&TSetupCalculationForm::EminEdit, 25, [] { return Calc->EMin; }, 25, "", {}},
        {&TSetupCalculationForm::EminEdit,
         2e6,
         [] { return Calc->EMin; },
         25,
         " The cutoff energy must be in the range 0 to 1000000 keV, not 2e+06",
         {}},
        // The box gives the infinities for "+Inf" and "-Inf": the previous value stays.
        {&TSetupCalculationForm::EminEdit,
         std::numeric_limits<double>::infinity(),
         [] { return Calc->EMin; },
         25,
         " The cutoff energy must be a finite number, not +Inf",
         {}},
        {&TSetupCalculationForm::dEinEdit,
         -std::numeric_limits<double>::infinity(),
         [] { return Calc->dEin; },
         3,
         " The stepwidth for incident ions must be a finite number, not +Inf",
         {}},
        {&TSetupCalculationForm::dEoutEdit,
         std::numeric_limits<double>::infinity(),
         [] { return Calc->dEout; },
         5,
         " The stepwidth for outgoing ions must be a finite number, not +Inf",
         {4}},
        // A step wider than the largest beam energy: the previous value stays.
        {&TSetupCalculationForm::dEinEdit,
         2e6,
         [] { return Calc->dEin; },
         3,
         " The stepwidth for incident ions must be in the range 0 to 1000000 keV, not 2e+06",
         {}},
        {&TSetupCalculationForm::dEoutEdit,
         -1e308,
         [] { return Calc->dEout; },
         5,
         " The stepwidth for outgoing ions must be in the range 0 to 1000000 keV, not 1e+308",
         {4}},
        {&TSetupCalculationForm::NumDVariationEdit, -2.5, [] { return double(Calc->NumDVariation); }, 2, "", {}},
        {&TSetupCalculationForm::NumDVariationEdit,
         0.4,
         [] { return double(Calc->NumDVariation); },
         2,
         " The number of thickness steps must be in the range 1 to 1000, not 0.4",
         {}},
        // A count beyond its limit, 1e308 too, leaves the previous one.
        {&TSetupCalculationForm::NumDVariationEdit,
         1e308,
         [] { return double(Calc->NumDVariation); },
         2,
         " The number of thickness steps must be in the range 1 to 1000, not 1e+308",
         {}},
        {&TSetupCalculationForm::NumAngleVariationEdit, 3.5, [] { return double(Calc->NumAlphaVariation); }, 4, "", {}},
        {&TSetupCalculationForm::NumAngleVariationEdit,
         0,
         [] { return double(Calc->NumAlphaVariation); },
         4,
         " The number of angular steps must be in the range 1 to 181, not 0",
         {}},
        {&TSetupCalculationForm::NumAngleVariationEdit,
         182,
         [] { return double(Calc->NumAlphaVariation); },
         4,
         " The number of angular steps must be in the range 1 to 181, not 182",
         {}},
    };
    for (const Case& c : cases) {
        // Reaches the box through the member pointer and types into it as a user would.
        Type(dialog->*c.edit, c.typed);
        EXPECT_DOUBLE_EQ(c.stored(), c.expected) << c.typed;
        // Draining the messages per case lets each case check only its own.
        const auto shown = TakeMessages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << c.typed;
        } else {
            // A rejected value must show exactly one message.
            ASSERT_EQ(shown.size(), 1u) << c.typed;
            EXPECT_EQ(shown[0], c.message);
        }
        EXPECT_EQ(TakeNotices(), c.notices) << c.typed;
    }
    // The boxes show what is stored.
    EXPECT_EQ(dialog->dEoutEdit->text().toStdString(), Numedit::FloatToStrX(3, 5));
    EXPECT_EQ(dialog->EminEdit->text().toStdString(), Numedit::FloatToStrX(3, 25));
}

TEST_F(SetupCalculationFormTest, CancelRestoresTheShownOptionsAndOkKeepsTheEdits)
{
    // The dialog open since SetUp is closed first, so the menu opens it afresh with the values set
    // below.
    dialog->CancelClick();
    // Drains the notices from closing, so later expectations count only this test's actions.
    TakeNotices();
    Calc->ScreeningModel = 0;
    Calc->Isotopes = false;
    Calc->dEout = 200;
    form->Action("&Setup/&Calculation...")->trigger();
    EXPECT_TRUE(dialog->isVisible());
    dialog->ScreeningModelGroup->button(3)->click();
    dialog->IsotopesCheck->click();
    Type(dialog->dEoutEdit, 50);
    EXPECT_EQ(Calc->ScreeningModel, 3);
    // Drains the edits' notices, so only Cancel's remain to be checked.
    TakeNotices();

    dialog->CancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Calc->ScreeningModel, 0);
    EXPECT_FALSE(Calc->Isotopes);
    EXPECT_DOUBLE_EQ(Calc->dEout, 200);
    // Cancel posts a single ncEverything after restoring the options.
    EXPECT_EQ(TakeNotices(), std::vector<int>{ncEverything});

    dialog->ShowForm();
    dialog->ScreeningModelGroup->button(3)->click();
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Calc->ScreeningModel, 3);
    // The only notice is the screening code 8, the same code the screening cases in the first test
    // post.
    EXPECT_EQ(TakeNotices(), std::vector<int>{8});
}

TEST_F(SetupCalculationFormTest, ReadingASetupFileReplacesTheOptions)
{
    // Values are written to the file and then changed, so reading it back shows the file's values
    // replacing them.
    Calc->ScreeningModel = 3;
    Calc->dEout = 123;
    const std::string file = path("c.xcalc");
    ASSERT_TRUE(Idfio::WriteIDFCalcFile(Path->IDFTemplateFileName(), file, Calc));
    Calc->ScreeningModel = 0;
    Calc->dEout = 7;
    dialog->SetValues();
    // Reading the file updates Calc and the controls, and posts ncEverything.
    EXPECT_TRUE(dialog->ReadSetup(file, 1));
    EXPECT_EQ(Calc->ScreeningModel, 3);
    EXPECT_DOUBLE_EQ(Calc->dEout, 123);
    EXPECT_TRUE(dialog->ScreeningModelGroup->button(3)->isChecked());
    EXPECT_EQ(TakeNotices(), std::vector<int>{ncEverything});
    // A file that does not exist makes ReadSetup answer false.
    EXPECT_FALSE(dialog->ReadSetup(path("missing.xcalc"), 1));
}
