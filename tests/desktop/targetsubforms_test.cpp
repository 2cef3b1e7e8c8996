// The small windows of the target editors: isotope abundances, roughness,
// stopping correction, porosity and the target summary, opened through the
// editors' buttons and menu and followed by the main window's notices.
#include "desktopfixture.h"

#include "desktop/dialogs/targetform.h"
#include "desktop/dialogs/targetsubforms.h"
#include "desktop/mainwindow/busyguard.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/target.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

class TargetSubFormsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        RecordNotices(WM_TARGET_CHANGE);
        for (TTarget* t : {Target, Foil, Window})
            t->Reset();
        ASSERT_NE(IsotopeForm, nullptr);
    }

    // Opens the editor of `mode` from the Target menu.
    TTargetForm* Open(int mode = 0)
    {
        const char* entries[] = {"&Target/&Target...", "&Target/&Foil...", "&Target/&Window..."};
        form->Action(entries[mode])->trigger();
        TTargetForm* f = mode == 1 ? FoilForm : mode == 2 ? WindowForm : TargetForm;
        EXPECT_TRUE(f->isVisible());
        Notices();
        TakeMessages();
        return f;
    }
    std::vector<int> Notices() { return TakeNotices(); }
    static void Type(TNumEdit* e, const QString& text)
    {
        e->setText(text);
        Q_EMIT e->Exit();
    }
    static void TypeFile(QLineEdit* e, const std::string& name)
    {
        e->setText(QString::fromStdString(name));
        Q_EMIT e->editingFinished();
    }
};

TEST_F(TargetSubFormsTest, IsotopeAbundancesAreCheckedAtOkAndRestoredByCancel)
{
    AddLayer(*Target, {{14, 0.5}, {8, 0.5}}, 1000);
    TTargetForm* f = Open();
    f->ElementInput[1]->IsotopeButton->click();
    TIsotopeForm* d = IsotopeForm;
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->ElName->text(), "Si");
    EXPECT_EQ(d->Charge->text(), "Charge: 14");
    const char* masses[] = {"27.977", "28.976", "29.974"};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(d->Mass[size_t(i)]->text(), masses[i - 1]);
        EXPECT_TRUE(d->NumEdit[size_t(i)]->isVisible());
    }
    for (int i = 4; i <= TIsotopeForm::MaxRows; ++i)
        EXPECT_FALSE(d->NumEdit[size_t(i)]->isVisible()) << i;
    EXPECT_EQ(d->findChild<QPushButton*>("HelpButton"), nullptr);

    const struct {
        const char* a[3];
        const char* message; // nullptr: OK closes
    } cases[] = {{{"0.5", "0.4995", "0"}, nullptr},
                 {{"0.5", "0.49", "0"}, "The sum of abundancies is not equal to 1"},
                 {{"1.2", "-0.2", "0"}, "Negative concentration of isotope"},
                 {{"1.2", "0", "0"}, "The sum of abundancies is not equal to 1"}};
    TElement& si = Target->Layer(1).Element(1);
    for (const auto& c : cases) {
        d->ShowForm();
        for (int i = 1; i <= 3; ++i)
            Type(d->NumEdit[size_t(i)], c.a[i - 1]);
        EXPECT_DOUBLE_EQ(si.Isotope[2]->c, std::stod(c.a[1]));
        d->OkButton()->click();
        EXPECT_EQ(d->isVisible(), c.message != nullptr) << c.a[0] << " " << c.a[1];
        const auto messages = TakeMessages();
        if (c.message)
            EXPECT_EQ(messages, std::vector<std::string>{std::string(" ") + c.message});
        else
            EXPECT_TRUE(messages.empty());
    }
    EXPECT_TRUE(Notices().empty());

    // Cancel restores the abundances shown when the window opened.
    d->CancelButton()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_DOUBLE_EQ(si.Isotope[1]->c, 0.5);
    EXPECT_DOUBLE_EQ(si.Isotope[2]->c, 0.4995);

    // Given oxygen while open, then cancelled: oxygen is as it was and
    // silicon keeps its own isotopes.
    f->ElementInput[1]->IsotopeButton->click();
    Type(d->NumEdit[1], "0.7");
    f->ElementInput[2]->IsotopeButton->click();
    EXPECT_EQ(d->ElName->text(), "O");
    TElement& o = Target->Layer(1).Element(2);
    const double o16 = o.Isotope[1]->c;
    Type(d->NumEdit[1], "0.1");
    d->CancelButton()->click();
    EXPECT_DOUBLE_EQ(o.Isotope[1]->c, o16);
    EXPECT_EQ(si.Z, 14);
    EXPECT_EQ(si.NumIsotopes, 3);
    EXPECT_DOUBLE_EQ(si.Isotope[1]->c, 0.7);
    EXPECT_DOUBLE_EQ(si.c, 0.5);

    // The unknown element has none; moving to another layer closes the window.
    f->ElementInput[1]->IsotopeButton->click();
    f->AddButton->click();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(TargetSubFormsTest, RoughnessOfLayerAndSubstrate)
{
    AddLayer(*Target, {{14, 1.0}}, 500);
    AddLayer(*Target, {{14, 1.0}}, 800);
    TTargetForm* f = Open();
    f->SurfaceRoughnessButton->click();
    TRoughnessForm* d = RoughnessForm;
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->LayerGroup->title(), "Roughness of layer 1");
    EXPECT_FALSE(d->S2Edit->isEnabled());
    TLayer& L = Target->Layer(1);

    // Gamma distribution: FWHM 10 is the variance 10^2 / (8 ln 2).
    d->LayerRoughnessTypeRadioGroup->button(1)->click();
    EXPECT_EQ(L.LayerRoughness.RoughnessType, 3);
    EXPECT_TRUE(d->S2Edit->isEnabled());
    EXPECT_EQ(d->S2Label->text(), "FWHM of thickness distribution");
    Type(d->S2Edit, "10");
    EXPECT_NEAR(L.s2, 100 / (8 * std::log(2.0)), 1e-9);
    EXPECT_NEAR(L.s2, 18.03368801111, 1e-9);
    EXPECT_EQ(d->S2Edit->text(), "10.000");

    // Substrate: Gaussian with 2 degrees FWHM, stored in radians.
    EXPECT_FALSE(d->SubstrateRoughnessFWHMEdit->isEnabled());
    d->RoughnessTypeRadioGroup->button(1)->click();
    EXPECT_EQ(Target->SubstrateRoughness, 2);
    d->RoughnessTypeRadioGroup->button(2)->click();
    EXPECT_EQ(Target->SubstrateRoughness, 1);
    EXPECT_TRUE(d->SubstrateRoughnessFWHMEdit->isEnabled());
    Type(d->SubstrateRoughnessFWHMEdit, "2");
    EXPECT_NEAR(Target->RoughnessFWHM, 2 * M_PI / 180, 1e-15);
    EXPECT_NEAR(Target->RoughnessFWHM, 0.0349065850399, 1e-12);
    EXPECT_EQ(Notices(), (std::vector<int>{0, 0, 0, 0, 0}));
    // A width beyond the limit (whose square would overflow) or below 0 is
    // refused naming the limit, and the previous width stays; the limit is taken.
    for (const char* refused : {"1e101", "-10"}) {
        Type(d->S2Edit, refused);
        EXPECT_NEAR(L.s2, 18.03368801111, 1e-9) << refused;
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{" The FWHM of the thickness distribution must be in the range "
                                           "0 to 1e+100 ×1e15 at/cm², not " +
                                           std::string(refused == std::string("-10") ? "-10" : "1e+101")});
    }
    EXPECT_TRUE(Notices().empty());
    Type(d->S2Edit, "1e100");
    EXPECT_EQ(L.s2, 1e100 * 1e100 * Units::FWHM2ToSigma2);
    Type(d->S2Edit, "10");
    Notices();
    // A width of tilts beyond the half-circle or below 0 is refused naming
    // the limit, and the previous width stays; the limit is taken.
    for (const auto& [typed, shown] :
         {std::pair<const char*, const char*>{"180.5", "180.5"}, {"1e200", "1e+200"}, {"-1", "-1"}}) {
        Type(d->SubstrateRoughnessFWHMEdit, typed);
        EXPECT_EQ(Target->RoughnessFWHM, 2 * Units::DegToRad) << typed;
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{" The FWHM of the substrate roughness must be in the "
                                                           "range 0 to 180°, not " +
                                                           std::string(shown)});
    }
    EXPECT_TRUE(Notices().empty());
    Type(d->SubstrateRoughnessFWHMEdit, "180");
    EXPECT_EQ(Target->RoughnessFWHM, 180 * Units::DegToRad);
    Type(d->SubstrateRoughnessFWHMEdit, "2");
    Notices();

    // A thickness distribution from a file: a triangle symmetric about 1000.
    const std::string table = path("thickness.dat");
    testsupport::writeFile(table, "900 0\n950 0.5\n1000 1\n1050 0.5\n1100 0\n");
    d->LayerRoughnessTypeRadioGroup->button(2)->click();
    EXPECT_EQ(d->S2Label->text(), "File name");
    EXPECT_TRUE(d->FileNameEdit->isVisible());
    Notices();
    {
        Filedialogs::TFakeFileDialogs files;
        files.Answer(QString::fromStdString(table));
        d->FileButton->click();
    }
    EXPECT_NEAR(L.D, 1000, 1e-9);
    EXPECT_EQ(L.LayerRoughness.FileName, table);
    EXPECT_EQ(d->FileNameEdit->text().toStdString(), table);
    EXPECT_FALSE(Notices().empty()); // the main window refreshes the editor
    EXPECT_EQ(f->DEdit->text(), "1000.000");
    EXPECT_FALSE(f->DEdit->isEnabled());
    // An unreadable file: no name, the thickness stays.
    TypeFile(d->FileNameEdit, path("missing.dat"));
    EXPECT_TRUE(L.LayerRoughness.FileName.empty());
    EXPECT_TRUE(d->FileNameEdit->text().isEmpty());
    EXPECT_NEAR(L.D, 1000, 1e-9);
    EXPECT_FALSE(TakeMessages().empty());

    // A negative substrate width the model holds (no entry takes one) keeps
    // the window open.
    Target->RoughnessFWHM = -Units::DegToRad;
    d->OkButton()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" The substrate roughness is negative."});

    // The editor's Next moves the window to layer 2.
    f->NextButton->click();
    EXPECT_EQ(d->LayerGroup->title(), "Roughness of layer 2");
    EXPECT_EQ(d->LayerRoughnessTypeRadioGroup->checkedId(), 0);
    EXPECT_TRUE(d->SubstrateGroup->isEnabled());
    // Cancel gives the layer the window was opened on (layer 1) and the
    // substrate what they had then.
    d->CancelButton()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(Target->RoughnessFWHM, 0);
    EXPECT_EQ(Target->SubstrateRoughness, 0);
    EXPECT_EQ(L.s2, 0);
    EXPECT_EQ(L.D, 500);
    EXPECT_TRUE(L.LayerRoughness.FileName.empty());

    // Foil and window have no substrate.
    for (int mode : {1, 2}) {
        TTarget* t = mode == 1 ? Foil : Window;
        AddLayer(*t, {{6, 1.0}}, 100);
        TTargetForm* e = Open(mode);
        e->SurfaceRoughnessButton->click();
        EXPECT_TRUE(d->isVisible()) << mode;
        EXPECT_FALSE(d->SubstrateGroup->isEnabled()) << mode;
        EXPECT_TRUE(d->LayerGroup->isEnabled()) << mode;
        e->CancelButton->click();
        EXPECT_FALSE(d->isVisible()) << mode;
    }
}

TEST_F(TargetSubFormsTest, StoppingCorrectionFactors)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    f->StoppingCorrectionButton->click();
    TStopCorrectionForm* d = StopCorrectionForm;
    ASSERT_TRUE(d->isVisible());
    for (int Z = 1; Z <= TStopCorrectionForm::MaxRows; ++Z)
        EXPECT_EQ(d->StopFactorInput[size_t(Z)].Visible(), Z <= 92) << Z;
    EXPECT_EQ(d->StopFactorInput[14].ElementEdit->text(), "Si");
    EXPECT_FALSE(d->StopFactorInput[14].ElementEdit->isEnabled());
    EXPECT_EQ(d->StopFactorInput[14].FactorEdit->text(), "1.0000");

    Type(d->StopFactorInput[14].FactorEdit, "1.1");
    EXPECT_DOUBLE_EQ(Target->Layer(1).StopFactor.GetFactor(14), 1.1);
    EXPECT_EQ(Notices(), std::vector<int>{tcStopFactors});
    // A factor beyond what any correction of the stopping needs, or below 0,
    // is refused naming the ion and the limit, and the previous factor stays;
    // the limit itself is taken.
    for (const char* refused : {"1000.001", "1.7E+308", "-0.5"}) {
        Type(d->StopFactorInput[14].FactorEdit, refused);
        EXPECT_EQ(Target->Layer(1).StopFactor.GetFactor(14), 1.1) << refused;
        EXPECT_EQ(d->StopFactorInput[14].FactorEdit->text(), "1.1000") << refused;
        const std::string shown = refused == std::string("1.7E+308") ? "1.7e+308" : refused;
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{" The stopping factor of Si must be in the range 0 to 1000, not " + shown});
    }
    EXPECT_TRUE(Notices().empty());
    desktoptest::Shot(d, "stopcorrection-refused.png");
    Type(d->StopFactorInput[14].FactorEdit, "1000");
    EXPECT_EQ(Target->Layer(1).StopFactor.GetFactor(14), 1000);
    EXPECT_EQ(Notices(), std::vector<int>{tcStopFactors});
    EXPECT_TRUE(TakeMessages().empty());

    Type(d->StopFactorInput[2].FactorEdit, "0");
    d->OkButton()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" Correction factor for at least one ion species is below 0."});
    Type(d->StopFactorInput[2].FactorEdit, "0.95");
    d->OkButton()->click();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(TargetSubFormsTest, PorosityFieldsFollowTheCheck)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    f->PorosityButton->click();
    TPorosityForm* d = PorosityForm;
    ASSERT_TRUE(d->isVisible());
    EXPECT_FALSE(d->cVEdit->isEnabled());
    EXPECT_FALSE(d->DEdit->isEnabled());
    d->HasPorosityCheck->click();
    EXPECT_TRUE(Target->Layer(1).Porosity.HasPorosity);
    EXPECT_TRUE(d->cVEdit->isEnabled());
    EXPECT_TRUE(d->DEdit->isEnabled());
    Type(d->cVEdit, "12.5");
    Type(d->DEdit, "50");
    const TLayerPorosity& p = Target->Layer(1).Porosity;
    EXPECT_DOUBLE_EQ(p.cV(), 0.125);
    EXPECT_DOUBLE_EQ(p.D(), 50);
    EXPECT_EQ(d->cVEdit->text(), "12.500");
    EXPECT_EQ(Notices(), (std::vector<int>{0, 0, 0}));
    d->HasPorosityCheck->click();
    EXPECT_FALSE(p.HasPorosity);
    EXPECT_FALSE(d->cVEdit->isEnabled());
    d->OkButton()->click();
    EXPECT_FALSE(d->isVisible());
}

TEST_F(TargetSubFormsTest, SummaryOfTheWholeTarget)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    AddLayer(*Target, {{14, 1.0}}, 500);
    TTargetForm* f = Open();
    TTargetSummaryForm* s = TargetSummaryForm;
    EXPECT_FALSE(s->isVisible());
    f->TargetSummaryItem->trigger();
    ASSERT_TRUE(s->isVisible());
    QStringList lines = s->Memo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "Number of layers: 2");
    EXPECT_EQ(lines[1], "Number of different elements: 1");
    EXPECT_EQ(lines[3], "Element   Amount");
    EXPECT_EQ(lines[4], "                 (1E15 atoms/cm2)");
    EXPECT_EQ(lines[5], "    Si         1500.000");

    // An unknown element counts but has no line; the summary follows the editor.
    f->NumElEdit->setText("2");
    Q_EMIT f->NumElEdit->Exit();
    lines = s->Memo->toPlainText().split('\n');
    EXPECT_EQ(lines[1], "Number of different elements: 2");
    EXPECT_EQ(lines.size(), 6);

    // Hiding the editor hides it; showing it again brings it back.
    f->hide();
    EXPECT_FALSE(s->isVisible());
    Open();
    EXPECT_TRUE(s->isVisible());
    f->TargetSummaryItem->trigger();
    EXPECT_FALSE(s->isVisible());
    Open();
    EXPECT_FALSE(s->isVisible());
    // Closed by its frame, the editor's item is unticked.
    f->TargetSummaryItem->trigger();
    s->close();
    EXPECT_FALSE(f->TargetSummaryItem->isChecked());
}

TEST_F(TargetSubFormsTest, OpenWindowsFollowTheMainWindowsNotices)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    f->ElementInput[1]->IsotopeButton->click();
    f->SurfaceRoughnessButton->click();
    ASSERT_TRUE(IsotopeForm->isVisible());
    ASSERT_TRUE(RoughnessForm->isVisible());

    // The isotopes option switched off elsewhere: the main window reloads
    // the atom data, one isotope of mean mass.
    Calc->Isotopes = false;
    Umessages::SendMessageCalcChange(ccIsotopes);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(IsotopeForm->NumEdit[1]->isVisible());
    EXPECT_FALSE(IsotopeForm->NumEdit[2]->isVisible());

    // Renamed elsewhere (notice 1): the window shows the new element.
    Target->Layer(1).Element(1).GetAtomData(6, true);
    Umessages::SendMessageTargetChange(tcLayers);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(IsotopeForm->ElName->text(), "C");

    // Any target notice refreshes the roughness window.
    Target->SubstrateRoughness = 2;
    Umessages::SendMessageTargetChange(ncValue);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(RoughnessForm->RoughnessTypeRadioGroup->checkedId(), 1);

    // The element removed elsewhere: the isotope window closes instead of
    // showing what is gone.
    Target->Layer(1).DeleteElement(1);
    Umessages::SendMessageTargetChange(tcLayers);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(IsotopeForm->isVisible());
}

} // namespace

namespace {

TEST_F(TargetSubFormsTest, ARunningCalculationDisablesTheOpenWindows)
{
    AddLayer(*Target, {{14, 1.0}}, 1000);
    TTargetForm* f = Open();
    f->ElementInput[1]->IsotopeButton->click();
    f->SurfaceRoughnessButton->click();
    f->StoppingCorrectionButton->click();
    f->PorosityButton->click();
    const QWidget* windows[] = {IsotopeForm, RoughnessForm, StopCorrectionForm, PorosityForm};
    {
        TBusyGuard guard(*form);
        for (const QWidget* w : windows)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    for (const QWidget* w : windows) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    }
}

} // namespace
