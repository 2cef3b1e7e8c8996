// The six calculator dialogs as a user meets them: opened from the
// "&Calculate" menu with private copies of the model, fields committed the
// way leaving them does, the two update buttons writing into the setup.

#include "desktopfixture.h"

#include "desktop/calculators/calcroutines.h"
#include "desktop/calculators/calculatorforms.h"
#include "desktop/mainwindow/forms.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "physics/universal.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using namespace Calcroutines;

namespace {

// Setting the text alone does not make a dialog react, so the helper also emits the edit's Exit
// signal, which is what the dialogs listen to before taking a field's value; the template lets the
// same helper serve every edit type that has that signal.
template <class Edit>
void Enter(Edit* E, const QString& Text)
{
    E->setText(Text);
    Q_EMIT E->Exit();
}

// Turns Qt text into std::string so that EXPECT_EQ can compare it with string literals and print
// both sides when they differ.
std::string Text(const QLabel* L) { return L->text().toStdString(); }

std::string Item(const QComboBox* C, int i) { return C->itemText(i).toStdString(); }

// A nuclear-reaction record of the catalogue as the catalogue run writes it.
std::string Reaction(const std::string& Text, int ZAA, int ZA, int ZB, int ZBB, double MAA, double MA, double MB,
                     double MBB, double Q)
{
    // std::to_string writes six decimals, so a mass of 2.0141018 is stored in the record as
    // 2.014102.
    auto num = [](double v) { return std::to_string(v); };
    // The record is a fixed series of lines: file name, reaction text, source, a fixed count line,
    // the four Z values, the four masses with Q, and a fixed closing line.
    return "file.r33\n" + Text + "\nsource\n4 2\n" + std::to_string(ZAA) + " " + std::to_string(ZA) + " " +
           std::to_string(ZB) + " " + std::to_string(ZBB) + "\n" + num(MAA) + " " + num(MA) + " " + num(MB) + " " +
           num(MBB) + " " + num(Q) + "\n100 5000\n";
}

} // namespace

// Gives each test the same program state: the global calculation options, projectile and setup,
// which the expected label texts below depend on.
class CalculatorFormsTest : public DesktopTest {
protected:
    // Screening model 0, isotopes on, a helium projectile with the mass of its isotope at index 2,
    // 2000 keV and 165 degrees at normal incidence; the expected energies and cross sections in
    // the tests are only valid for these values.
    void SetUp() override
    {
        DesktopTest::SetUp();
        Calc->ScreeningModel = 0;
        Calc->Isotopes = true;
        Projectile->GetAtomData("He", true);
        Projectile->M = Projectile->Isotope[2]->M();
        ::Setup->E0 = 2000;
        ::Setup->SetTheta(165 * DegToRad);
        ::Setup->SetAlpha(0);
    }

    // ASSERT_NE inside a void helper returns from the helper only, so a missing menu entry is
    // reported and the calling test still carries on.
    void Open(const char* Entry)
    {
        QAction* a = form->Action(std::string("&Calculate/") + Entry);
        ASSERT_NE(a, nullptr) << Entry;
        a->trigger();
    }
};

// Each dialog must already exist before its menu entry is triggered, and must show up without a
// message.
TEST_F(CalculatorFormsTest, MenuOpensEachCalculatorMadeOnceUnderItsName)
{
    const std::pair<const char*, QWidget*> entries[] = {
        {"&Kinematics...", KinematikForm},     {"&Stopping...", CalculationStoppingForm},
        {"C&ross-section...", CrossSecForm},   {"&Density...", ConversionForm},
        {"&Particles*sr...", ParticlesSrForm}, {"Exit angle &beta...", BetaForm}};
    // The registered form names are read before any entry is triggered, so a dialog that is
    // created only by the menu would fail the name check.
    const std::vector<std::string> names = FormNames();
    // Earlier messages are cleared so that the final check sees only what opening the six dialogs
    // raised.
    TakeMessages();
    for (const auto& [entry, dialog] : entries) {
        SCOPED_TRACE(entry);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(std::find(names.begin(), names.end(), dialog->objectName().toStdString()), names.end());
        Open(entry);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)); // above the main window only
    }
    EXPECT_TRUE(TakeMessages().empty()); // no "not available yet"
}

// The dialog takes its own copy of the projectile and the isotope option, and a deuteron reaction
// is picked up from the catalogue file written here.
TEST_F(CalculatorFormsTest, KinematicsWorksOnCopiesAndListsReactionProducts)
{
    testsupport::writeFile(Path->CrSecDataPath + "CRSEC.LST",
                           Reaction("12C(d,p)13C Theta=150", 6, 1, 1, 6, 12, 2.0141018, 1.007825, 13.0033548, 2722));
    Calc->Isotopes = true;
    Open("&Kinematics...");
    TKinematikForm& f = *KinematikForm;
    EXPECT_EQ(f.Projectile->M, Projectile->M);
    EXPECT_TRUE(f.Isotopes);
    Enter(f.TargetEdit, "Si");
    // One row per isotope: the isotope name, 16 spaces, then the scattered energy with three
    // decimals.
    EXPECT_EQ(Text(f.ScatterLabel[1]), "28Si" + std::string(16, ' ') + "1135.048");
    EXPECT_FALSE(f.ScatterLabel[4]->isVisible()); // silicon has three isotopes
    // Edits stay in the dialog.
    Enter(f.AngleNumEdit, "170");
    // The new angle changes the dialog's row, while the program's setup keeps its 165 degrees.
    EXPECT_EQ(Text(f.ScatterLabel[1]), "28Si" + std::string(16, ' ') + "1128.929");
    EXPECT_NEAR(::Setup->Theta(), 165 * DegToRad, 1e-12);
    Enter(f.EnergyNumEdit, "1000");
    EXPECT_EQ(::Setup->E0, 2000);
    // No catalogue reaction matches silicon, so the Q-value reads "-".
    EXPECT_EQ(Text(f.QValueLabel), "Q-value (keV): -");

    // Deuterons on carbon: the catalogue's reaction, its products at 150 degrees.
    f.IonBox->IonGroup->button(1)->click();
    // Button 1 puts in the deuteron mass, the same as the projectile mass in the record written
    // above.
    EXPECT_NEAR(f.Projectile->M, 2.0141, 1e-3);
    // The angle matches the Theta=150 in the record's text.
    Enter(f.AngleNumEdit, "150");
    Enter(f.TargetEdit, "C");
    ASSERT_EQ(f.ReactComboBox->count(), 1);
    // The list entry is the reaction text cut before "Theta=", with its trailing space kept.
    EXPECT_EQ(Item(f.ReactComboBox, 0), "12C(d,p)13C ");
    EXPECT_EQ(Text(f.QValueLabel), "Q-value (keV): 2722.000");
    // rfind(..., 0) == 0 is a prefix test, so only the leading digits of the energy are fixed.
    EXPECT_EQ(Text(f.ELightLabel).rfind("Energy of 1H (keV): 3005.", 0), 0u) << Text(f.ELightLabel);
    EXPECT_EQ(Text(f.EHeavyLabel).rfind("Energy of 13C (keV): 24.6", 0), 0u) << Text(f.EHeavyLabel);

    // An unreadable catalogue: one error naming it, an empty list.
    testsupport::writeFile(Path->CrSecDataPath + "CRSEC.LST", "x.r33\nr\ns\nfour two\n");
    // Earlier messages are cleared so that only the catalogue read triggered by the target shows
    // up.
    TakeMessages();
    // Entering the same target again makes the dialog read the catalogue file again, now the
    // broken one.
    Enter(f.TargetEdit, "C");
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CRSEC.LST"), std::string::npos) << messages[0];
    EXPECT_EQ(f.ReactComboBox->count(), 0);
    EXPECT_EQ(Text(f.EHeavyLabel), "Energy of heavy product (keV): -");

    // Isotopes off: one row of the mean mass.
    f.IsotopesCheck->click();
    EXPECT_FALSE(f.Isotopes);
    EXPECT_TRUE(f.ScatterLabel[1]->isVisible());
    EXPECT_FALSE(f.ScatterLabel[2]->isVisible());
    // Without isotopes the row starts with the element symbol and 16 spaces; the mean-mass energy
    // after it is not fixed.
    EXPECT_EQ(Text(f.ScatterLabel[1]).rfind("C" + std::string(16, ' '), 0), 0u);
}

TEST_F(CalculatorFormsTest, IncidentIonChoices)
{
    Open("&Kinematics...");
    TIncidentIonBox& ion = *KinematikForm->IonBox;
    EXPECT_TRUE(ion.IonGroup->button(4)->isChecked()); // 4He from the program's projectile
    EXPECT_FALSE(ion.ElementOtherEdit->isEnabled());
    ion.IonGroup->button(0)->click();
    EXPECT_EQ(KinematikForm->Projectile->Z, 1);
    EXPECT_NEAR(KinematikForm->Projectile->M, 1.00783, 1e-4);
    ion.IonGroup->button(5)->click();
    EXPECT_TRUE(ion.ElementOtherEdit->isEnabled());
    Enter(ion.ElementOtherEdit, "Li");
    // Lithium's most abundant isotope, the mass list showing it.
    EXPECT_EQ(KinematikForm->Projectile->Z, 3);
    EXPECT_NEAR(KinematikForm->Projectile->M, 7.016, 1e-3);
    ASSERT_EQ(ion.ComboBox1->count(), 2);
    EXPECT_EQ(ion.ComboBox1->currentText().toStdString(), "7");
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it itself.
    ion.ComboBox1->setCurrentIndex(0);
    Q_EMIT ion.ComboBox1->activated(0);
    EXPECT_NEAR(KinematikForm->Projectile->M, 6.015, 1e-3);
    // The program's projectile is untouched.
    EXPECT_EQ(Projectile->Z, 2);
    // Showing again takes the program's projectile back.
    Open("&Kinematics...");
    EXPECT_TRUE(ion.IonGroup->button(4)->isChecked());
    EXPECT_EQ(KinematikForm->Projectile->Z, 2);
}

TEST_F(CalculatorFormsTest, CrossSectionsFollowTheScreeningOption)
{
    Open("C&ross-section...");
    TCrossSecForm& f = *CrossSecForm;
    Enter(f.TargetEdit, "Si");
    Enter(f.AngleNumEdit, "170");
    // The name, 14 spaces, then the cross section right-aligned in nine characters.
    EXPECT_EQ(Text(f.ScatterLabel[1]), "28Si" + std::string(14, ' ') + "   247.61");
    Calc->ScreeningModel = 2; // L'Ecuyer
    // Nothing here re-enters a field, so Recalculate is called to pick up the changed screening
    // option.
    f.Recalculate();
    EXPECT_EQ(Text(f.ScatterLabel[1]), "28Si" + std::string(14, ' ') + "   247.14");
    // The static function, given the projectile's values, the 28Si values, 2000 keV and 170
    // degrees, gives the same value as the label.
    EXPECT_NEAR(TCrossSecForm::RBSRutherford(2, 4.0026032, 14, 27.9769265, 2000, 170 * DegToRad), 247.14, 0.01);
    // At 0.005 degrees the label prints "Infinite" in place of a number.
    Enter(f.AngleNumEdit, "0.005");
    EXPECT_EQ(Text(f.ScatterLabel[1]), "28Si" + std::string(14, ' ') + "Infinite");
}

// The dialogs hold to the tables and the cut-off of a calculation as the
// scripting objects do: universal screening without its tables shows no
// cross section and names the file once, a beam below the cut-off shows no
// loss through a layer and names the cut-off once; stopping is shown.
TEST_F(CalculatorFormsTest, CalculatorsNameWhatACalculationWouldRefuse)
{
    // (the test's cross-section folder holds no universal screening tables)
    ASSERT_FALSE(::Universal->Loaded());
    // The universal screening model is chosen while its tables are not loaded.
    Calc->ScreeningModel = ScreeningUniversal;
    Open("C&ross-section...");
    TCrossSecForm& f = *CrossSecForm;
    TakeMessages();
    Enter(f.TargetEdit, "Au");
    EXPECT_EQ(Text(f.ScatterLabel[1]), "197Au" + std::string(14, ' ') + "   0.00");
    desktoptest::Shot(&f, "crosssections-refused.png");
    std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << desktoptest::Joined(messages);
    // Only the start and end of the message are fixed, since the folder in between depends on the
    // machine.
    EXPECT_TRUE(messages[0].starts_with(std::string(RefusedCrossSecTitle) + " Unable to read file ")) << messages[0];
    EXPECT_TRUE(messages[0].ends_with("Universal_CS.dat. The file could not be found. Universal screening needs it."))
        << messages[0];
    // A model that needs no tables gives a value again and raises no message.
    Calc->ScreeningModel = ScreeningAndersen;
    f.Recalculate();
    EXPECT_NE(Text(f.ScatterLabel[1]), "197Au" + std::string(14, ' ') + "   0.00");
    EXPECT_TRUE(TakeMessages().empty());
    f.hide();

    Target->Reset();
    AddLayer(*Target, {{79, 1.0}}, 100);
    Foil->Reset();
    AddLayer(*Foil, {{6, 1.0}}, 100);
    // The minimum energy of 2500 keV lies above the 2000 keV beam, so no loss can be calculated.
    Calc->EMin = 2500;
    Open("&Stopping...");
    TCalculationStoppingForm& s = *CalculationStoppingForm;
    messages = TakeMessages();
    // The stopping power is still shown; only the loss and straggling fields read zero.
    EXPECT_GT(std::stod(Text(s.StoppingPowerLabel2)), 0);
    for (const QLabel* l : {s.EnergyLossLabel, s.EnergyStraggLabel, s.EnergyLossFoilLabel, s.StraggFoilLabel})
        EXPECT_EQ(Text(l), "0.000") << l->objectName().toStdString();
    ASSERT_EQ(messages.size(), 1u) << desktoptest::Joined(messages);
    EXPECT_EQ(messages[0], std::string(RefusedLossTitle) +
                               " The energy, 2000 keV, lies below the calculation's minimum energy of 2500 keV, where "
                               "particles are given up: no energy loss or straggling is calculated.");
    // With the minimum below the beam energy, both losses become positive without any message.
    Calc->EMin = 10;
    s.Recalculate();
    EXPECT_GT(std::stod(Text(s.EnergyLossLabel)), 0);
    EXPECT_GT(std::stod(Text(s.EnergyLossFoilLabel)), 0);
    EXPECT_TRUE(TakeMessages().empty());
    // A layer that stops the beam (a bulk target) says so, the cause in the
    // hint, and asks nothing of the user.
    Target->Layer(1).D = 1e6;
    s.Recalculate();
    EXPECT_EQ(Text(s.EnergyLossLabel), "stopped");
    EXPECT_EQ(Text(s.EnergyStraggLabel), "stopped");
    desktoptest::Shot(&s, "stopping-stopped.png");
    EXPECT_EQ(s.EnergyLossLabel->toolTip().toStdString(),
              "The particle does not come through the layer: its energy falls below the calculation's minimum energy "
              "of 10 keV within it, where it is given up. No energy loss or straggling is calculated.");
    // The foil is still calculated as before and gets no hint.
    EXPECT_GT(std::stod(Text(s.EnergyLossFoilLabel)), 0);
    EXPECT_TRUE(s.EnergyLossFoilLabel->toolTip().isEmpty());
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(CalculatorFormsTest, StoppingListsTargetFoilAndWindowLayers)
{
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 100);
    AddLayer(*Target, {{8, 1.0}}, 200);
    Foil->Reset();
    AddLayer(*Foil, {{6, 1.0}}, 1000);
    // The window is left with no layers, so it adds nothing to the layer list.
    Window->Reset();
    ::Setup->E0 = 2000;
    Open("&Stopping...");
    TCalculationStoppingForm& f = *CalculationStoppingForm;
    // Target layers come first in their order, then the foil's; the empty window adds none.
    ASSERT_EQ(f.LayerCombo->count(), 3);
    EXPECT_EQ(Item(f.LayerCombo, 0), "Target: Layer 1");
    EXPECT_EQ(Item(f.LayerCombo, 1), "Target: Layer 2");
    EXPECT_EQ(Item(f.LayerCombo, 2), "Foil: Layer 1");
    EXPECT_EQ(f.LayerCombo->currentIndex(), 0);
    EXPECT_EQ(f.E0, 2000);
    // Silicon in the element group: near ASTAR's 47.71.
    Enter(f.ElementEdit, "Si");
    EXPECT_NEAR(std::stod(Text(f.StoppingPowerLabel)), 47.71, 0.05 * 47.71);
    // Layer 1 is silicon.
    EXPECT_NEAR(std::stod(Text(f.StoppingPowerLabel2)), std::stod(Text(f.StoppingPowerLabel)), 0.01);
    // The third entry is the foil's layer: carbon, as the foil group computes it.
    f.LayerCombo->setCurrentIndex(2);
    Q_EMIT f.LayerCombo->activated(2);
    double loss = 0, variance = 0;
    // The static routine gives the loss and the variance through its reference arguments; the
    // label must show the same loss with three decimals.
    TCalculationStoppingForm::EnergyLossInLayer(2, f.Projectile->M, 2000, *Foil, 1, *Calc, loss, variance);
    EXPECT_EQ(Text(f.EnergyLossLabel), FloatToFixed(loss, 3));
    EXPECT_GT(loss, 0);
    EXPECT_EQ(f.FoilWindowCombo->currentText().toStdString(), "Foil");
    EXPECT_NE(Text(f.EnergyLossFoilLabel), "0.000");
    // A window without layers.
    f.FoilWindowCombo->setCurrentIndex(2);
    Q_EMIT f.FoilWindowCombo->activated(2);
    EXPECT_EQ(Text(f.EnergyLossFoilLabel), "0.000");
    EXPECT_EQ(Text(f.StraggFoilLabel), "0.000");
    // An emptied element box means no element.
    Enter(f.ElementEdit, "");
    EXPECT_EQ(Text(f.StoppingPowerLabel), "0.000");
    // A refill keeps the selection while it exists.
    f.FillLayerList();
    EXPECT_EQ(f.LayerCombo->currentIndex(), 2);
    Target->DeleteLayer(2);
    f.FillLayerList();
    EXPECT_EQ(f.LayerCombo->currentIndex(), 0);
}

TEST_F(CalculatorFormsTest, DensityOfSilicon)
{
    Open("&Density...");
    TConversionForm& f = *ConversionForm;
    Enter(f.ElementEdit, "Si");
    Enter(f.DensityEdit, "2.321");
    // Only the first five characters are compared, so the digits and exponent after them are not
    // fixed.
    EXPECT_EQ(f.RhoAtomValue->text().toStdString().substr(0, 5), "4.977");
    EXPECT_EQ(Text(f.ThicknessLabel), "= 0.2009 nm");
    EXPECT_EQ(Text(f.ArealMassLabel), "= 46.637 ng/cm²");
    // An unknown symbol gives a zero thickness.
    Enter(f.ElementEdit, "Qq");
    EXPECT_EQ(Text(f.ThicknessLabel), "= 0.0000 nm");
}

TEST_F(CalculatorFormsTest, ParticlesSrUpdateWritesTheSetupAndLeavesTheDocumentUnsaved)
{
    // Setup-change notices are recorded so that the update button's notice can be counted.
    RecordNotices(WM_SETUP_CHANGE);
    Open("&Particles*sr...");
    TParticlesSrForm& f = *ParticlesSrForm;
    Enter(f.ChargeEdit, "1");
    // A text typed into the combo box does not pass through Enter, so Recalculate is called
    // directly.
    f.SolidAngleCombo->setEditText("1");
    f.Recalculate();
    EXPECT_NEAR(f.ParticlesSr, 6.2415e9, 1e5);
    EXPECT_EQ(f.ResultEdit->text().toStdString(), "6.2415E+09");

    // Text that is no number: the input error and the previous text.
    TakeMessages();
    f.SolidAngleCombo->setEditText("abc");
    f.Recalculate();
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The input is not valid: Please enter a number"), std::string::npos);
    // After the bad input, the combo box shows the last valid value again with three decimals, and
    // the result is left as it was.
    EXPECT_EQ(f.SolidAngleCombo->currentText().toStdString(), "1.000");
    EXPECT_NEAR(f.ParticlesSr, 6.2415e9, 1e5);

    TakeNotices();
    // DataSaved is set beforehand so that the test can see the update mark the document as
    // changed.
    DataSaved = true;
    f.UpdateButton->click();
    // The update sends exactly one notice, carrying 0.
    EXPECT_EQ(TakeNotices(), std::vector<int>{0});
    EXPECT_EQ(::Setup->NdO, f.ParticlesSr);
    EXPECT_FALSE(DataSaved);
}

TEST_F(CalculatorFormsTest, SolidAngleListAddDeleteAndBlockedFolder)
{
    Open("&Particles*sr...");
    TParticlesSrForm& f = *ParticlesSrForm;
    auto add = [&](const char* text) {
        f.SolidAngleCombo->setEditText(text);
        f.AddButton->click();
    };
    add("2.5");
    add("1");
    // 2.5000001 counts as the 2.5 already stored, so the list keeps two values, sorted upward and
    // shown with three decimals.
    add("2.5000001");
    ASSERT_EQ(f.SolidAngleCombo->count(), 2);
    EXPECT_EQ(Item(f.SolidAngleCombo, 0), "1.000");
    EXPECT_EQ(Item(f.SolidAngleCombo, 1), "2.500");
    const std::string file = Path->UserFolder(TDataFolder::Tools) + SolidAnglesFileName;
    std::vector<double> stored;
    // ReadSolidAngles returns whether it could read the file and fills the vector.
    ASSERT_TRUE(ReadSolidAngles(file, stored));
    EXPECT_EQ(stored.size(), 2u);

    f.SolidAngleCombo->setEditText("1");
    f.DeleteButton->click();
    f.SolidAngleCombo->setEditText("2.5");
    f.DeleteButton->click();
    EXPECT_EQ(f.SolidAngleCombo->count(), 0);
    // Deleting the last value leaves an empty file rather than removing it.
    EXPECT_EQ(testsupport::readFile(file), "");

    // The user's Tools folder blocked by a plain file: one error, list unchanged.
    add("3");
    ASSERT_EQ(f.SolidAngleCombo->count(), 1);
    // The file and then the empty Tools folder are removed, and a plain file named Tools takes
    // their place, so the next save cannot create the folder.
    QFile::remove(QString::fromStdString(file));
    QDir().rmdir(QString::fromStdString(Path->UserFolder(TDataFolder::Tools)));
    testsupport::writeFile(Path->UserDataPath + "Tools", "in the way\n");
    TakeMessages();
    add("4");
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("SolidAngles.dat"), std::string::npos) << messages[0];
    // The failed save leaves the list at its single entry.
    EXPECT_EQ(f.SolidAngleCombo->count(), 1);
}

TEST_F(CalculatorFormsTest, ExitAngleFromTheSetupAndItsUpdate)
{
    RecordNotices(WM_SETUP_CHANGE);
    Open("Exit angle &beta...");
    TBetaForm& f = *BetaForm;
    EXPECT_EQ(f.AlphaEdit->text().toStdString(), "0.00");
    EXPECT_EQ(f.ThetaEdit->text().toStdString(), "165.00");
    // With alpha 0 and theta 165, beta is 180 - 165 = 15 degrees.
    EXPECT_EQ(f.BetaEdit->text().toStdString(), "15.00");
    f.GeometryGroup->button(1)->click();
    EXPECT_EQ(f.BetaEdit->text().toStdString(), "15.00");
    Enter(f.AlphaEdit, "30");
    Enter(f.ThetaEdit, "150");
    // The new value fits cos beta = -cos theta * cos alpha: -cos 150 * cos 30 = 0.75, and acos
    // 0.75 is 41.41 degrees.
    EXPECT_EQ(f.BetaEdit->text().toStdString(), "41.41");
    // For a geometry argument of 7, the static function returns -pi/2.
    EXPECT_NEAR(TBetaForm::CalculateBeta(0, 165 * DegToRad, 7), -M_PI / 2, 1e-12);

    TakeNotices();
    DataSaved = true;
    f.UpdateButton->click();
    EXPECT_EQ(TakeNotices(), std::vector<int>{0});
    // The update writes the calculated beta into the program's setup.
    EXPECT_NEAR(::Setup->Beta(), std::acos(0.75), 1e-9);
    EXPECT_FALSE(DataSaved);
}

// Pictures of the six calculators for a person to look at (run by hand under
// Xvfb with --gtest_also_run_disabled_tests; TARVEX_SHOTS_DIR names the folder).
TEST_F(CalculatorFormsTest, DISABLED_Screenshots)
{
    // Without the folder the test is skipped rather than writing pictures into the working
    // directory.
    const QString shots = qEnvironmentVariable("TARVEX_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "TARVEX_SHOTS_DIR is not set";
    QDir().mkpath(shots);
    testsupport::writeFile(Path->CrSecDataPath + "CRSEC.LST",
                           Reaction("12C(d,p)13C Theta=150", 6, 1, 1, 6, 12, 2.0141018, 1.007825, 13.0033548, 2722));
    Target->Reset();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    AddLayer(*Target, {{8, 0.6}, {14, 0.4}}, 500);
    Foil->Reset();
    AddLayer(*Foil, {{6, 1.0}}, 2000);
    Calc->Isotopes = true;
    // Pending events are processed so the dialog is laid out and painted before it is grabbed;
    // hiding it afterwards lets the next Open show it fresh.
    auto grab = [&](QWidget* w, const char* name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(shots + "/" + name + ".png"));
        w->hide();
    };
    Open("&Kinematics...");
    Enter(KinematikForm->TargetEdit, "Si");
    grab(KinematikForm, "kinematics");
    // Reopening resets the dialog's copies, so the deuteron, angle and target are set after
    // showing it.
    Open("&Kinematics...");
    KinematikForm->IonBox->IonGroup->button(1)->click();
    Enter(KinematikForm->AngleNumEdit, "150");
    Enter(KinematikForm->TargetEdit, "C");
    grab(KinematikForm, "kinematics-reaction");
    Open("C&ross-section...");
    Enter(CrossSecForm->TargetEdit, "H");
    Enter(CrossSecForm->AngleNumEdit, "10");
    grab(CrossSecForm, "crosssections");
    Open("&Stopping...");
    grab(CalculationStoppingForm, "stopping");
    Open("&Density...");
    Enter(ConversionForm->ElementEdit, "Si");
    grab(ConversionForm, "density");
    Open("&Particles*sr...");
    Enter(ParticlesSrForm->ChargeEdit, "10");
    ParticlesSrForm->SolidAngleCombo->setEditText("2.5");
    ParticlesSrForm->AddButton->click();
    ParticlesSrForm->Recalculate();
    grab(ParticlesSrForm, "particlessr");
    ::Setup->SetAlpha(30 * DegToRad);
    ::Setup->SetTheta(150 * DegToRad);
    // Alpha and theta are changed before opening, because the dialog takes its starting values
    // from the setup when it is shown.
    Open("Exit angle &beta...");
    BetaForm->GeometryGroup->button(1)->click();
    grab(BetaForm, "beta");
}
