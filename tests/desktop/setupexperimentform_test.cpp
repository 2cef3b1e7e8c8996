// The experiment dialog: each field commits into the live setup with its
// limit and posts its notice, Cancel restores setup and projectile, bad text
// brings the last valid value back, and the incident-ion choice.
#include "desktopfixture.h"

#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/setup.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
// Angles are given to the setup in radians, so each degree value in these tests is multiplied by
// kPi / 180; for example, 170° becomes about 2.967.
constexpr double kPi = 3.141592653589793;

// Each test starts with the experiment dialog open on a known setup: 2000 keV, alpha 0°, beta 10°,
// theta 170°, and a Z = 2 projectile of mass 4.0026. The queues of notices and messages are empty
// at the start.
class SetupExperimentFormTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The main window's notice receiver is the only route by which the test sees setup
        // notices. If it were missing, the connect would do nothing and every notice check would
        // fail silently, so the test asserts that it exists.
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        // Every notice is recorded, whatever its message. Notices() later keeps only the
        // setup-change codes.
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [this](int message, int code) {
            notices.push_back({message, code});
        });
        ::Setup->E0 = 2000;
        ::Setup->SetAlpha(0);
        ::Setup->SetBeta(10 * kPi / 180);
        ::Setup->SetTheta(170 * kPi / 180);
        // The atom data for Z = 2 is loaded first, and the mass is then pinned explicitly. The
        // Cancel test and the ion-item test compare against exactly 4.0026.
        Projectile->GetAtomData(2, true);
        Projectile->M = 4.0026;
        dlg = SetupExperimentForm;
        ASSERT_NE(dlg, nullptr);
        // The dialog is opened through its menu action, as a user would open it. This also takes
        // the dialog's snapshot of this setup, which Cancel later restores.
        form->Action("&Setup/&Experiment...")->trigger();
        ASSERT_TRUE(dlg->isVisible());
        // These calls discard whatever showing the dialog posted or reported, so each test counts
        // only what its own steps cause.
        Notices();
        TakeMessages();
    }

    // The setup notices posted since the last call (codes in posting order).
    std::vector<int> Notices()
    {
        // Notices arrive as posted events. Without delivering them first, the receiver's lambda
        // would not yet have run, and the vector could be missing codes.
        QCoreApplication::sendPostedEvents();
        std::vector<int> codes;
        for (auto [message, code] : notices)
            if (message == WM_SETUP_CHANGE)
                codes.push_back(code);
        notices.clear();
        return codes;
    }

    // This imitates a user typing into the box and then leaving it. The Exit signal is what makes
    // the dialog parse the text and commit it.
    static void Type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->Exit();
    }

    TSetupExperimentForm* dlg = nullptr;
    std::vector<std::pair<int, int>> notices;
};

TEST_F(SetupExperimentFormTest, FieldsCommitWithTheirLimitsAndNotices)
{
    struct Case {
        const char* field;
        const char* text;
        // This reads the model value back after each edit, so the check sees the stored value, not
        // the text in the box.
        std::function<double()> stored;
        double expected;
        int notice;
        std::string message; // empty: none
    };
    const double deg = kPi / 180;
    const std::string thetaRange = "Scattering angle must be in the range 0.01000° to 180°";
    // The cases run in order against one live setup, so each case's expected value depends on what
    // the earlier cases left. For example, the refused "0" energy keeps 1500.5 because the first
    // row stored it.
    const Case cases[] = {
        {"EnergyEdit", "1500.5", [] { return ::Setup->E0; }, 1500.5, 0, ""},
        // Values refused by their limit keep the previous value.
        {"EnergyEdit", "0", [] { return ::Setup->E0; }, 1500.5, 0,
         "The incident energy must be in the range 1 to 1000000 keV, not 0"},
        {"EnergyEdit", "-20", [] { return ::Setup->E0; }, 1500.5, 0,
         "The incident energy must be in the range 1 to 1000000 keV, not -20"},
        {"EnergyEdit", "1e-300", [] { return ::Setup->E0; }, 1500.5, 0,
         "The incident energy must be in the range 1 to 1000000 keV, not 1e-300"},
        {"EnergyEdit", "1e12", [] { return ::Setup->E0; }, 1500.5, 0,
         "The incident energy must be in the range 1 to 1000000 keV, not 1e+12"},
        {"AlphaEdit", "30", [] { return ::Setup->Alpha(); }, 30 * deg, 0, ""},
        {"AlphaEdit", "90", [] { return ::Setup->Alpha(); }, 89.99 * deg, 0,
         "The incident angle must be in the range 0° to 89.99°"},
        {"AlphaEdit", "-5", [] { return ::Setup->Alpha(); }, 0, 0,
         "The incident angle must be in the range 0° to 89.99°"},
        // A transmission exit is typed as its angle: beyond 180° it is refused, not folded.
        {"BetaEdit", "160", [] { return ::Setup->Beta(); }, 160 * deg, 0, ""},
        {"BetaEdit", "200", [] { return ::Setup->Beta(); }, 160 * deg, 0,
         "The exit angle must be in the range 0 to 180°, not 200"},
        {"BetaEdit", "-1", [] { return ::Setup->Beta(); }, 160 * deg, 0,
         "The exit angle must be in the range 0 to 180°, not -1"},
        {"ThetaEdit", "165", [] { return ::Setup->Theta(); }, 165 * deg, 2, ""},
        {"ThetaEdit", "0", [] { return ::Setup->Theta(); }, 0.01 * deg, 2, thetaRange},
        {"ThetaEdit", "200", [] { return ::Setup->Theta(); }, kPi, 2, thetaRange},
        {"OffsetEdit", "-12.5", [] { return ::Setup->Calibration.b(); }, -12.5, 4, ""},
        {"EpChEdit", "3", [] { return ::Setup->Calibration.a(); }, 3, 4, ""},
        {"EpChEdit", "0", [] { return ::Setup->Calibration.a(); }, 3, 4,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not 0"},
        {"EpChEdit", "-1", [] { return ::Setup->Calibration.a(); }, 3, 4,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not -1"},
        {"EpChEdit", "1e-9", [] { return ::Setup->Calibration.a(); }, 3, 4,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not 1e-09"},
        {"EpChEdit", "2.5", [] { return ::Setup->Calibration.a_1(); }, 0.4, 4, ""},
        {"QuadEdit", "0.001", [] { return ::Setup->Calibration.c(); }, 0.001, 4, ""},
        {"NdOEdit", "1e12", [] { return ::Setup->NdO; }, 1e12, 0, ""},
        {"NdOEdit", "-3", [] { return ::Setup->NdO; }, 1e12, 0,
         "The value for particles*sr must be in the range 0 to 1e+300, not -3"},
        {"NdOEdit", "0", [] { return ::Setup->NdO; }, 0, 0, ""},
        {"ResolutionEdit", "15", [] { return ::Setup->SSDEnergyResolution.FWHM(); }, 15, 0, ""},
        {"ResolutionEdit", "-1", [] { return ::Setup->SSDEnergyResolution.FWHM(); }, 15, 0,
         "The detector resolution must be in the range 0 to 1000000 keV, not -1"},
        {"ResolutionEdit", "1e308", [] { return ::Setup->SSDEnergyResolution.FWHM(); }, 15, 0,
         "The detector resolution must be in the range 0 to 1000000 keV, not 1e+308"},
        {"OffsetEdit", "2e6", [] { return ::Setup->Calibration.b(); }, -12.5, 0,
         "The calibration offset must be in the range -1000000 to 1000000 keV, not 2e+06"},
        {"EpChEdit", "1e308", [] { return ::Setup->Calibration.a(); }, 2.5, 4,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not 1e+308"},
        // A Gaussian beam spread of 10 keV FWHM: each half has sigma = 10 / 2.3548.
        {"ESpreadEdit", "10", [] { return ::Setup->BeamSpread.slow; }, 10 / 2.354820045031, 0, ""},
        {"ESpreadEdit", "-10", [] { return ::Setup->BeamSpread.slow; }, 10 / 2.354820045031, 0,
         "The beam energy spread must be in the range 0 to 1000000 keV, not -10"},
        {"QuadEdit", "-1e308", [] { return ::Setup->Calibration.c(); }, 0.001, 4,
         "The quadratic calibration term must be in the range -1000000 to 1000000 keV per channel squared, not "
         "-1e+308"},
        // The box gives the infinities for "+Inf" and "-Inf"; these fields keep their value.
        {"EnergyEdit", "+Inf", [] { return ::Setup->E0; }, 1500.5, 0,
         "The incident energy must be a finite number, not +Inf"},
        {"OffsetEdit", "-Inf", [] { return ::Setup->Calibration.b(); }, -12.5, 4,
         "The calibration offset must be a finite number, not -Inf"},
        {"EpChEdit", "+Inf", [] { return ::Setup->Calibration.a(); }, 2.5, 4,
         "The energy per channel must be a finite number, not +Inf"},
        {"QuadEdit", "+Inf", [] { return ::Setup->Calibration.c(); }, 0.001, 4,
         "The quadratic calibration term must be a finite number, not +Inf"},
        {"NdOEdit", "+Inf", [] { return ::Setup->NdO; }, 0, 0,
         "The value for particles*sr must be a finite number, not +Inf"},
        {"ResolutionEdit", "+Inf", [] { return ::Setup->SSDEnergyResolution.FWHM(); }, 15, 0,
         "The detector resolution must be a finite number, not +Inf"},
        {"ESpreadEdit", "+Inf", [] { return ::Setup->BeamSpread.slow; }, 10 / 2.354820045031, 0,
         "The beam energy spread must be a finite number, not +Inf"},
    };
    // A refused case is also checked for its notice: since the stored value does not move, no
    // notice may be posted.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        auto* edit = dlg->findChild<TNumEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        const double before = c.stored();
        Type(edit, c.text);
        // The tolerance is relative with a floor of 1. For 1500.5 it is about 1.5e-6, and for
        // 0.001 it is 1e-9. This absorbs the rounding from converting degrees to radians and from
        // taking reciprocals.
        EXPECT_NEAR(c.stored(), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
        // A value that changes posts its notice; a refused one (or the same
        // again) changes nothing and posts none.
        if (c.stored() != before)
            EXPECT_EQ(Notices(), std::vector<int>{c.notice});
        else
            EXPECT_EQ(Notices(), std::vector<int>{});
        // Messages are drained on every pass, so a message from one case can never satisfy the
        // next case.
        const auto messages = TakeMessages();
        if (c.message.empty())
            EXPECT_TRUE(messages.empty());
        else
            EXPECT_EQ(messages, std::vector<std::string>{" " + c.message});
    }
    // Symmetric spread; default calibration reaches ions without their own.
    EXPECT_DOUBLE_EQ(::Setup->BeamSpread.slow, ::Setup->BeamSpread.sup);
    // The quadratic term typed earlier (0.001) must also appear in the per-element calibration at
    // index 2. The later refused -1e308 must have left it as it was.
    EXPECT_DOUBLE_EQ(::Setup->Calibration.ElementCalibration[2].c(), 0.001);
}

TEST_F(SetupExperimentFormTest, FieldsShowTheModelRoundedToTheirDecimals)
{
    // The box shows two decimals for theta, but the model keeps the typed value. The next check
    // proves that 165.123456° is stored unrounded.
    Type(dlg->ThetaEdit, "165.123456");
    EXPECT_EQ(dlg->ThetaEdit->text().toStdString(), "165.12");
    EXPECT_NEAR(::Setup->Theta(), 165.123456 * kPi / 180, 1e-12);
    // The energy box shows three decimals, so 1234.56789 is displayed as 1234.568.
    Type(dlg->EnergyEdit, "1234.56789");
    EXPECT_EQ(dlg->EnergyEdit->text().toStdString(), "1234.568");
}

TEST_F(SetupExperimentFormTest, BadTextBringsBackTheLastValidValue)
{
    // First a valid value is committed, so there is a known "last valid" value for the bad text to
    // fall back to.
    Type(dlg->EnergyEdit, "3000");
    Notices();
    Type(dlg->EnergyEdit, "abc");
    // Unparsable text changes neither the model nor the notices. The box is rewritten from the
    // model in the energy box's three-decimal format.
    EXPECT_EQ(::Setup->E0, 3000);
    EXPECT_EQ(dlg->EnergyEdit->text().toStdString(), "3000.000");
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Please enter a number"), std::string::npos);
}

TEST_F(SetupExperimentFormTest, CancelRestoresSetupAndProjectile)
{
    // Several fields and the ion are changed before Cancel, so the restore has to cover more than
    // one part of the setup, and the projectile too.
    Type(dlg->EnergyEdit, "500");
    Type(dlg->ThetaEdit, "120");
    Type(dlg->EpChEdit, "3");
    dlg->ChooseIon(1); // D
    Notices();
    dlg->CancelButton()->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(::Setup->E0, 2000);
    EXPECT_NEAR(::Setup->Theta(), 170 * kPi / 180, 1e-12);
    // Checking the cached cosine against the restored angle catches a restore that sets Theta
    // without recomputing its derived values.
    EXPECT_NEAR(std::cos(::Setup->Theta()), ::Setup->cosTheta, 1e-12); // cached sine/cosine restored too
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_NEAR(Projectile->M, 4.0026, 1e-9);
    // Cancel posts exactly one notice, ncEverything, after the earlier edits' notices were
    // cleared. It does not replay one notice per field.
    EXPECT_EQ(Notices(), std::vector<int>{ncEverything});
}

TEST_F(SetupExperimentFormTest, ShowingAgainWhileVisibleKeepsTheFirstSnapshot)
{
    Type(dlg->EnergyEdit, "800");
    // Triggering the menu again while the dialog is open must not take a new snapshot. Otherwise
    // the 800 keV edit would count as the original value, and Cancel would not return to 2000.
    form->Action("&Setup/&Experiment...")->trigger();
    dlg->CancelButton()->click();
    EXPECT_EQ(::Setup->E0, 2000);
}

TEST_F(SetupExperimentFormTest, IonItemsSetTheProjectile)
{
    // Ion item 4 is selected because the fixture's projectile is Z = 2 with mass 4.0026.
    EXPECT_EQ(dlg->IonItem(), 4); // He-4 selected on showing
    dlg->ChooseIon(1);
    EXPECT_EQ(Projectile->Z, 1);
    EXPECT_NEAR(Projectile->M, 2.014, 0.001);
    EXPECT_EQ(Notices(), std::vector<int>{scProjectile});
    // Item 3 keeps Z = 2 but uses mass about 3.016. The free-element box stays disabled for every
    // item except "other".
    dlg->ChooseIon(3);
    EXPECT_EQ(Projectile->Z, 2);
    EXPECT_NEAR(Projectile->M, 3.016, 0.001);
    EXPECT_FALSE(dlg->ElementOtherEdit->isEnabled());

    // Showing the dialog with a deuteron selects "D".
    dlg->OkButton()->click();
    // The projectile is set directly while the dialog is hidden. ShowForm must then derive the
    // item from Z and mass, not from the last choice.
    Projectile->GetAtomData(1, true);
    Projectile->M = 2.014;
    dlg->ShowForm();
    EXPECT_EQ(dlg->IonItem(), 1);
}

TEST_F(SetupExperimentFormTest, OtherIonTakesTheMostAbundantIsotope)
{
    dlg->ChooseIon(5);
    EXPECT_TRUE(dlg->ElementOtherEdit->isEnabled());
    dlg->ElementOtherEdit->setText("Li");
    Q_EMIT dlg->ElementOtherEdit->Exit();
    EXPECT_EQ(Projectile->Z, 3);
    EXPECT_NEAR(Projectile->M, 7.016, 0.001);
    // After choosing lithium, the mass box lists its isotopes 6 and 7 and selects index 1, the
    // mass-7 isotope that Z = 3 was given.
    ASSERT_EQ(dlg->ComboBox1->count(), 2);
    EXPECT_EQ(dlg->ComboBox1->itemText(0).toStdString(), "6");
    EXPECT_EQ(dlg->ComboBox1->itemText(1).toStdString(), "7");
    EXPECT_EQ(dlg->ComboBox1->currentIndex(), 1);
    Notices();
    // Choosing a mass from the list changes only the projectile mass, and posts one projectile
    // notice.
    dlg->ChooseMass(0);
    EXPECT_NEAR(Projectile->M, 6.015, 0.001);
    EXPECT_EQ(Notices(), std::vector<int>{scProjectile});
}

TEST_F(SetupExperimentFormTest, OkRefusesAnUnknownProjectile)
{
    dlg->ChooseIon(5);
    dlg->ElementOtherEdit->setText("Qq");
    Q_EMIT dlg->ElementOtherEdit->Exit();
    // An unknown symbol is not kept as typed. The box is rewritten to "XX", which the OK button
    // then refuses.
    EXPECT_EQ(dlg->ElementOtherEdit->text().toStdString(), "XX");
    TakeMessages();
    dlg->OkButton()->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" The projectile is not valid"});
    // Once a valid ion is chosen, the same OK click closes the dialog, so the refusal came only
    // from the projectile.
    dlg->ChooseIon(4);
    dlg->OkButton()->click();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(SetupExperimentFormTest, ResolutionOnlyForSolidStateDetectorAndSpreadOnlyWhenGaussian)
{
    ::Setup->DetectorType = 1;
    // SetValues rereads the setup, which is how the change of detector type reaches the dialog's
    // enabled states.
    dlg->SetValues();
    EXPECT_FALSE(dlg->ResolutionEdit->isEnabled());
    EXPECT_FALSE(dlg->ResolutionButton->isEnabled());
    ::Setup->DetectorType = 0;
    // The straggling shape is set before the spread dialog is shown, so that dialog starts from
    // this value. Its ChooseShape calls then post the notices that are tested.
    Calc->StragglingShape = 1;
    ESpreadForm->ShowForm();
    // The main window refreshes the dialog on the spread dialog's notices.
    ESpreadForm->ChooseShape(1);
    // Delivering the posted notices is what lets the main window refresh this dialog. Without it,
    // the enabled state would be checked too early.
    Notices();
    EXPECT_FALSE(dlg->ESpreadEdit->isEnabled());
    ESpreadForm->ChooseShape(0);
    Notices();
    EXPECT_TRUE(dlg->ESpreadEdit->isEnabled());
}

TEST_F(SetupExperimentFormTest, ReadingASetupFileTakesItsValuesAndPostsEverything)
{
    const std::string name = dir() + "/s.xsetup";
    Type(dlg->EnergyEdit, "1234");
    dlg->ChooseIon(0);
    ::Setup->SetTheta(150 * kPi / 180);
    // The file is written while E0 is 1234, the ion is item 0 and theta is 150°. The edits that
    // follow give different values, so the read must visibly replace them.
    ASSERT_TRUE(Idfio::WriteIDFSetupFile(Path->IDFTemplateFileName(), name, ::Setup, Projectile));
    Type(dlg->EnergyEdit, "999");
    dlg->ChooseIon(4);
    Notices();
    ASSERT_TRUE(dlg->ReadSetup(name, 1));
    EXPECT_EQ(::Setup->E0, 1234);
    EXPECT_EQ(Projectile->Z, 1);
    EXPECT_EQ(dlg->IonItem(), 0);
    EXPECT_EQ(dlg->ThetaEdit->text().toStdString(), "150.00");
    const auto codes = Notices();
    // Reading may post several notices, but the last one has to be ncEverything, so every listener
    // refreshes after all the values are in place.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), ncEverything);
}
} // namespace

namespace {
TEST_F(SetupExperimentFormTest, ClosedWithTheDocumentItTakesANewSnapshotWhenShownAgain)
{
    Type(dlg->EnergyEdit, "700");
    // Closing with the document hides the dialog. The next ShowForm therefore starts a new
    // snapshot at 700 keV, and Cancel returns to 700, not to the fixture's 2000.
    dlg->CloseForms();
    EXPECT_FALSE(dlg->isVisible());
    dlg->ShowForm();
    Type(dlg->EnergyEdit, "900");
    dlg->CancelButton()->click();
    EXPECT_EQ(::Setup->E0, 700);
}

TEST_F(SetupExperimentFormTest, SaveAsDefaultWritesTheDefaultSetupFile)
{
    Type(dlg->EnergyEdit, "1800");
    TakeMessages();
    // Saving produces two messages. The second is the confirmation checked below, with the
    // program's caption before the text.
    dlg->SaveAsDefaultClick(); // the headless confirmation answers Yes
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "TARVEX The current experimental setup was saved as default setup.");
    TSetup read;
    TSetup* r = &read;
    TElement projectile;
    TElement* p = &projectile;
    // Reading the default file back into separate objects proves that the values were written to
    // disk, not just kept in the live setup.
    ASSERT_TRUE(Idfio::ReadIDFSetupFile(Path->DefaultPath + "setup.xsetup", r, p));
    EXPECT_EQ(read.E0, 1800);
    EXPECT_EQ(projectile.Z, 2);
}
} // namespace
