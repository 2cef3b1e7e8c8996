// The dialogs that set up a scan, talking to the Tarvex in memory.

#include "holvantafixture.h"

#include "companions/holvanta/aboutbox.h"
#include "companions/holvanta/scanforms.h"
#include "foundation/version.h"
#include "foundation/windowkit/numedit.h"
#include "support/faketarvex.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace holvantatest;
using namespace Holvanta;
using testsupport::TFakeTarvex;

std::string Text(const TNumEdit* e) { return e->text().toStdString(); }

// Types into the box as a user does and leaves it with Return.
void Type(TNumEdit* e, const char* text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

std::vector<std::string> Choices(const TScanForm& f)
{
    std::vector<std::string> t;
    for (const QRadioButton* b : f.GeometryButtons)
        t.push_back(b->text().toStdString());
    return t;
}

class ScanFormTest : public HolvantaTest {
protected:
    void SetUp() override
    {
        HolvantaTest::SetUp();
        tarvex.Energy = 2000;
        tarvex.Alpha = 10;
        tarvex.Beta = 20;
        tarvex.Theta = 165;
    }
    TFakeTarvex tarvex;
};

TEST_F(ScanFormTest, DefaultsAndGeometryPresets)
{
    TDepthForm depth;
    TAngleForm angle;
    TEnergyForm energy;
    TAngleEnergyForm both;
    const std::vector<std::string> three = {"IBM", "Cornell", "General"}, two = {"IBM", "Cornell"};
    const struct {
        TScanForm* form;
        const char* caption;
        std::vector<std::string> choices;
        int preset;
    } cases[] = {
        {&depth, "Function of Depth", three, 2},
        {&angle, "Function of Angle", two, 1},
        {&energy, "Function of Energy", three, 2},
        {&both, "Function of Energy and Angle", two, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.form->windowTitle(), c.caption);
        EXPECT_EQ(Choices(*c.form), c.choices) << c.caption;
        EXPECT_EQ(c.form->Geometry(), c.preset) << c.caption;
        EXPECT_EQ(c.form->CalculateButton->text(), "C&alculate");
        EXPECT_EQ(c.form->CancelButton->text(), "&Cancel");
        // Geometry 2 on a form without "General" selects its last choice.
        c.form->SetGeometry(2);
        EXPECT_EQ(c.form->Geometry(), int(c.choices.size()) - 1);
    }
    EXPECT_EQ(std::make_tuple(angle.D, angle.AlphaMin, angle.AlphaMax, angle.AlphaStep),
              std::make_tuple(0.0, 0.0, 90.0, 20));
    EXPECT_EQ(std::make_tuple(energy.D, energy.EMin, energy.EMax, energy.EStep),
              std::make_tuple(0.0, 500.0, 5000.0, 20));
    EXPECT_EQ(std::make_tuple(both.D, both.EMin, both.EMax, both.EStep, both.AlphaMin, both.AlphaMax, both.AlphaStep),
              std::make_tuple(0.0, 500.0, 5000.0, 19, 0.0, 90.0, 31));

    // Shown, the boxes hold these values.
    both.Setup = &tarvex;
    both.show();
    EXPECT_EQ(Text(both.EMaxEdit), "5000.00");
    EXPECT_EQ(Text(both.AlphaStepEdit), "31");
    EXPECT_EQ(Text(both.DEdit), "0.000");
    both.reject();
}

TEST_F(ScanFormTest, DepthFormShowsAndWritesTarvexValues)
{
    TDepthForm form;
    form.Setup = &tarvex;
    form.SetGeometry(0);
    form.show();
    EXPECT_EQ(Text(form.EnergyEdit), "2000.00");
    EXPECT_EQ(Text(form.AlphaEdit), "10.00");
    // IBM: the exit angle Tarvex sets, |180 - (10 + 165)|, in a disabled box.
    EXPECT_FALSE(form.BetaEdit->isEnabled());
    EXPECT_EQ(Text(form.BetaEdit), "5.00");
    EXPECT_EQ(tarvex.ForcedGeometry, 0);

    form.GeometryButtons[2]->click(); // General: Tarvex's own exit angle, editable
    EXPECT_TRUE(form.BetaEdit->isEnabled());
    EXPECT_EQ(Text(form.BetaEdit), "5.00");
    tarvex.Beta = 20;
    form.GeometryButtons[2]->click();
    EXPECT_EQ(Text(form.BetaEdit), "20.00");

    // Leaving a box writes Tarvex at once.
    Type(form.EnergyEdit, "1500");
    EXPECT_EQ(tarvex.Energy, 1500);
    Type(form.BetaEdit, "30");
    EXPECT_EQ(tarvex.Beta, 30);
    form.GeometryButtons[0]->click();
    Type(form.AlphaEdit, "5"); // IBM follows the new incident angle
    EXPECT_EQ(tarvex.Alpha, 5);
    EXPECT_EQ(Text(form.BetaEdit), "10.00");

    // Cancel puts back energy, incident and exit angle of the showing.
    form.CancelButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(std::make_tuple(tarvex.Energy, tarvex.Alpha, tarvex.Beta), std::make_tuple(2000.0, 10.0, 20.0));
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ScanFormTest, CalculateKeepsTheValuesTyped)
{
    TAngleForm form;
    form.Setup = &tarvex;
    form.show();
    Type(form.AlphaStepEdit, "19.6");
    EXPECT_EQ(form.AlphaStep, 20);
    EXPECT_EQ(Text(form.AlphaStepEdit), "20");
    Type(form.DEdit, "250");
    Type(form.EnergyEdit, "3000");
    // A value typed but not yet committed when Calculate is pressed without
    // the focus leaving the box (by its key).
    form.AlphaMaxEdit->setFocus();
    form.AlphaMaxEdit->selectAll();
    QTest::keyClicks(form.AlphaMaxEdit, "60");
    form.CalculateButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.AlphaMax, 60);
    EXPECT_EQ(form.D, 250);
    EXPECT_EQ(tarvex.Energy, 3000); // the caller puts it back after the scan
    form.RestoreInitial();
    EXPECT_EQ(tarvex.Energy, 2000);

    // The own values stay for the next showing; Tarvex's are read anew.
    tarvex.Energy = 800;
    form.show();
    EXPECT_EQ(Text(form.EnergyEdit), "800.00");
    EXPECT_EQ(Text(form.AlphaStepEdit), "20");
    EXPECT_EQ(Text(form.AlphaMaxEdit), "60.00");
    form.reject();
}

TEST_F(ScanFormTest, EnergyFormWritesOnlyTheAngles)
{
    TEnergyForm form;
    form.Setup = &tarvex;
    form.SetGeometry(1);
    form.show();
    EXPECT_FALSE(form.BetaEdit->isEnabled());
    EXPECT_EQ(tarvex.ForcedGeometry, 1);
    Type(form.EMinEdit, "750");
    Type(form.EStepEdit, "7.4");
    Type(form.AlphaEdit, "45");
    EXPECT_EQ(form.EMin, 750);
    EXPECT_EQ(form.EStep, 7);
    EXPECT_EQ(tarvex.Energy, 2000);
    EXPECT_EQ(tarvex.Alpha, 45);
    EXPECT_EQ(tarvex.CallCount("put_Energy"), 0);
    form.reject();
}

TEST_F(ScanFormTest, AFailedCallShowsItsTextAndTheDialogStaysUsable)
{
    TDepthForm form;
    form.Setup = &tarvex;
    form.show();
    tarvex.Failures["put_Energy"] = {"The energy must be larger than 0", true, {}};
    Type(form.EnergyEdit, "-5");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"The energy must be larger than 0"}));
    EXPECT_EQ(HeadlessMessagePresenter().Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(Text(form.EnergyEdit), "2000.00"); // shown again as Tarvex has it
    EXPECT_TRUE(form.isVisible());
    Type(form.AlphaEdit, "30");
    EXPECT_EQ(tarvex.Alpha, 30);

    // Without a connection every call says so.
    TAngleForm unconnected;
    HeadlessMessagePresenter().Shown.clear();
    unconnected.show();
    EXPECT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0], "There is no connection to TARVEX.");
    unconnected.reject();
    form.reject();
}

TEST_F(HolvantaTest, AboutBoxNamesBothVersions)
{
    TAboutBox box;
    box.TARVEXVersion = "6.84";
    box.show();
    EXPECT_EQ(box.windowTitle(), "Info");
    EXPECT_EQ(box.ProductLabel->text(), "HOLVANTA");
    EXPECT_EQ(box.VersionLabel->text().toStdString(), "Version " + Progver::ProgramVersion());
    EXPECT_EQ(box.TARVEXVersionLabel->text(), "Calculations by TARVEX 6.84");
    EXPECT_FALSE(box.IconImage->pixmap().isNull());
    EXPECT_EQ(box.IconImage->width(), 48 * box.PixelsPerInch() / 120);
    box.close();
}

} // namespace
