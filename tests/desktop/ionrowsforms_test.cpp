// The per-ion calibration and resolution dialogs: rows filled from the
// species with their own values, the model rebuilt from the visible rows,
// unknown symbols refused at OK, Cancel restoring the snapshot.
#include "desktopfixture.h"

#include "desktop/dialogs/calibrationform.h"
#include "desktop/dialogs/resolutionform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/setup.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Records the code of every WM_SETUP_CHANGE notice the main window's receiver gets, and sets a
// known calibration. The general one is a = 2, b = 10, c = 0, and only helium, at index 2, has its
// own: a = 2.5, b = -5. The tests index these arrays by atomic number: H 1, He 2, Li 3, C 6.
class IonRowsFormTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [this](int message, int code) {
            if (message == WM_SETUP_CHANGE)
                notices.push_back(code);
        });
        TCalibration& c = ::Setup->Calibration;
        c.UseElementCalibration.fill(false);
        c.Set_a(2);
        c.Set_b(10);
        c.Set_c(0);
        // Helium with its own calibration.
        c.UseElementCalibration[2] = true;
        c.ElementCalibration[2].Set_a(2.5);
        c.ElementCalibration[2].Set_b(-5);
        TakeMessages();
    }

    // sendPostedEvents first delivers notices still queued, so codes posted by the last action are
    // included; the swap returns them and leaves the list empty for the next call.
    std::vector<int> Notices()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<int> codes;
        codes.swap(notices);
        return codes;
    }

    // Sets the text and emits Exit as leaving the field does; the tests rely on Exit for the form
    // to take the value.
    static void Type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->Exit();
    }
    // The form normalises the typed symbol: li becomes Li, and an unknown Qq becomes XX.
    static void TypeIon(TElEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->Exit();
    }

    std::vector<int> notices;
};

TEST_F(IonRowsFormTest, CalibrationRowsRebuildTheModel)
{
    // Opened through the experiment dialog's button.
    SetupExperimentForm->ShowForm();
    SetupExperimentForm->CalibrationButton->click();
    TCalibrationForm* d = CalibrationForm;
    ASSERT_TRUE(d->isVisible());
    // Only helium has its own calibration, so there is one row, showing the slope with four
    // decimals and the offset with three.
    ASSERT_EQ(d->NumElements, 1);
    EXPECT_EQ(d->Rows[0].ElementEdit->text().toStdString(), "He");
    EXPECT_EQ(d->Rows[0].Values[TCalibrationForm::colEnergyPerChannel]->text().toStdString(), "2.5000");
    EXPECT_EQ(d->Rows[0].Values[TCalibrationForm::colOffset]->text().toStdString(), "-5.000");
    // Drops the notices of opening, so later checks see only those of the edits and of Cancel.
    Notices();

    // Two more rows: lithium, and helium again (the lower row wins). New
    // rows start with the default calibration.
    Type(d->NumIonsEdit, "3");
    // Rows may outnumber NumElements, hence at least three; the new rows show the general a = 2
    // and b = 10.
    ASSERT_GE(d->Rows.size(), 3u);
    EXPECT_EQ(d->Rows[1].Values[TCalibrationForm::colEnergyPerChannel]->text().toStdString(), "2.0000");
    EXPECT_EQ(d->Rows[2].Values[TCalibrationForm::colOffset]->text().toStdString(), "10.000");
    EXPECT_TRUE(d->Rows[2].ElementEdit->isVisibleTo(d));
    TypeIon(d->Rows[1].ElementEdit, "li");
    Type(d->Rows[1].Values[TCalibrationForm::colEnergyPerChannel], "3");
    TypeIon(d->Rows[2].ElementEdit, "He");
    Type(d->Rows[2].Values[TCalibrationForm::colEnergyPerChannel], "1.123456");
    // Each edit reaches Setup at once. Lithium gains its own calibration with a = 3 and a_1 = 1/3.
    // The second helium row, below the first, sets helium's a to 1.123456 while the row shows
    // 1.1235.
    const TCalibration& c = ::Setup->Calibration;
    EXPECT_EQ(d->Rows[1].ElementEdit->text().toStdString(), "Li");
    EXPECT_TRUE(c.UseElementCalibration[3]);
    EXPECT_DOUBLE_EQ(c.ElementCalibration[3].a(), 3);
    EXPECT_DOUBLE_EQ(c.ElementCalibration[3].a_1(), 1.0 / 3);
    EXPECT_DOUBLE_EQ(c.ElementCalibration[2].a(), 1.123456); // stored as typed
    EXPECT_EQ(d->Rows[2].Values[TCalibrationForm::colEnergyPerChannel]->text().toStdString(), "1.1235");
    EXPECT_DOUBLE_EQ(c.ElementCalibration[1].a(), 2);      // hydrogen: the default
    // Edits inside the dialog post no setup notice; Cancel below posts one with code 0.
    EXPECT_TRUE(Notices().empty());

    // Fewer rows: lithium loses its own calibration.
    Type(d->NumIonsEdit, "1");
    // With one row left only the helium row counts, so lithium's flag is cleared and its slope is
    // back to the general 2.
    EXPECT_FALSE(c.UseElementCalibration[3]);
    EXPECT_DOUBLE_EQ(c.ElementCalibration[3].a(), 2);
    // Counts beyond the rows stay within them.
    Type(d->NumIonsEdit, "500");
    EXPECT_EQ(d->NumElements, TIonRowsForm::MaxRows);
    Type(d->NumIonsEdit, "-4");
    EXPECT_EQ(d->NumElements, 0);

    // Cancel restores what opening the dialog saw: helium on with a = 2.5, whatever the rows did
    // meanwhile.
    d->CancelButton()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(c.UseElementCalibration[2]);
    EXPECT_DOUBLE_EQ(c.ElementCalibration[2].a(), 2.5);
    EXPECT_EQ(Notices(), std::vector<int>{0});
}

TEST_F(IonRowsFormTest, CalibrationOkRefusesUnknownIonsAndNegativeSlopes)
{
    CalibrationForm->ShowForm();
    TCalibrationForm* d = CalibrationForm;
    Type(d->NumIonsEdit, "2");
    TypeIon(d->Rows[1].ElementEdit, "Qq");
    // An unknown symbol stays as XX, and OK refuses it: the dialog stays open with one message.
    EXPECT_EQ(d->Rows[1].ElementEdit->text().toStdString(), "XX");
    d->OkButton()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{
                                  " The energy calibration is not valid:\r\nThe unknown element XX may not be used."});

    TypeIon(d->Rows[1].ElementEdit, "C");
    // Each slope is below the lower bound of 0.001 keV per channel, zero and negatives included.
    // OK refuses each one, and the message shows the value through Modelcheck::ValueText.
    for (const char* bad : {"-1", "0", "1e-9"}) {
        Type(d->Rows[1].Values[TCalibrationForm::colEnergyPerChannel], bad);
        d->OkButton()->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{" The energy calibration is not valid:\r\nThe energy per "
                                                           "channel for at least one ion species is " +
                                                           Modelcheck::ValueText(std::stod(bad)) +
                                                           "; it must be 0.001 to 1000000 keV per channel."});
    }
    Type(d->Rows[1].Values[TCalibrationForm::colEnergyPerChannel], "1");
    // A slope of 1 is in range, so OK closes the dialog and carbon, index 6, keeps its own
    // calibration.
    d->OkButton()->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(::Setup->Calibration.UseElementCalibration[6]);
}

// Values with more decimals than shown: opening the dialog and pressing OK,
// also after another row or field was edited, keeps them exactly.
TEST_F(IonRowsFormTest, OpenThenOkKeepsValuesBeyondTheShownDecimals)
{
    TCalibration& c = ::Setup->Calibration;
    c.ElementCalibration[2].Set_a(1.2345678);
    c.ElementCalibration[2].Set_b(-5.12345);
    c.UseElementCalibration[6] = true;
    c.ElementCalibration[6].Set_a(3.3333333);
    TDetectorResolution& r = ::Setup->SSDEnergyResolution;
    r.UseElementResolution.fill(false);
    r.UseElementResolution[2] = true;
    r.ElementResolution[2].SetFWHM(12.34567);

    struct Case {
        const char* what;
        TIonRowsForm* form;
        std::function<void(TIonRowsForm*)> edit;
    };
    // The cases run in order on the same global Setup. Carbon's slope of 3.5 from the second case
    // is still there at the end, and the resolution cases must also leave the calibration
    // untouched.
    const Case cases[] = {
        {"calibration, open then OK", CalibrationForm, [](TIonRowsForm*) {}},
        {"calibration, carbon's slope edited", CalibrationForm,
         [](TIonRowsForm* d) { Type(d->Rows[1].Values[TCalibrationForm::colEnergyPerChannel], "3.5"); }},
        {"calibration, fields left unchanged", CalibrationForm,
         [](TIonRowsForm* d) {
             // Exit on each field without any change of text must not replace the stored values
             // with the rounded shown ones.
             for (TNumEdit* e : d->Rows[0].Values)
                 Q_EMIT e->Exit();
             TypeIon(d->Rows[0].ElementEdit, "He");
         }},
        {"resolution, open then OK", ResolutionForm, [](TIonRowsForm*) {}},
        {"resolution, a row added", ResolutionForm, [](TIonRowsForm* d) {
             Type(d->NumIonsEdit, "2");
             TypeIon(d->Rows[1].ElementEdit, "H");
         }}};
    for (const Case& k : cases) {
        k.form->ShowForm();
        k.edit(k.form);
        k.form->OkButton()->click();
        EXPECT_FALSE(k.form->isVisible()) << k.what;
        EXPECT_DOUBLE_EQ(c.ElementCalibration[2].a(), 1.2345678) << k.what;
        EXPECT_DOUBLE_EQ(c.ElementCalibration[2].b(), -5.12345) << k.what;
        EXPECT_TRUE(c.UseElementCalibration[2]) << k.what;
        EXPECT_DOUBLE_EQ(r.ElementResolution[2].FWHM(), 12.34567) << k.what;
        EXPECT_TRUE(r.UseElementResolution[2]) << k.what;
    }
    EXPECT_DOUBLE_EQ(c.ElementCalibration[6].a(), 3.5);
    // The row shows the rounded 1.2346 while the stored slope keeps 1.2345678.
    EXPECT_EQ(CalibrationForm->Rows[0].Values[TCalibrationForm::colEnergyPerChannel]->text().toStdString(), "1.2346");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(IonRowsFormTest, ResolutionRows)
{
    TDetectorResolution& r = ::Setup->SSDEnergyResolution;
    r.UseElementResolution.fill(false);
    r.SetFWHM(15);
    SetupExperimentForm->ShowForm();
    SetupExperimentForm->ResolutionButton->click();
    TResolutionForm* d = ResolutionForm;
    ASSERT_TRUE(d->isVisible());
    // No element has its own resolution, so the dialog opens with no rows.
    EXPECT_EQ(d->NumElements, 0);
    Type(d->NumIonsEdit, "1");
    TypeIon(d->Rows[0].ElementEdit, "H");
    // Values[0] is the resolution column: hydrogen gets its own 20 while helium still reads the
    // general 15.
    Type(d->Rows[0].Values[0], "20");
    EXPECT_TRUE(r.UseElementResolution[1]);
    EXPECT_DOUBLE_EQ(r.ElementResolution[1].FWHM(), 20);
    EXPECT_DOUBLE_EQ(r.ElementResolution[2].FWHM(), 15);

    Type(d->Rows[0].Values[0], "-2");
    // A negative width is refused at OK with the message below. Cancel then turns hydrogen's own
    // value off and its width back to 15, posting one notice with code 0.
    d->OkButton()->click();
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{" The detector resolution for at least one ion species is "
                                       "below 0.\r\nThe detector resolution must be equal or above 0."});
    Notices();
    d->CancelButton()->click();
    EXPECT_FALSE(r.UseElementResolution[1]);
    EXPECT_DOUBLE_EQ(r.ElementResolution[1].FWHM(), 15);
    EXPECT_EQ(Notices(), std::vector<int>{0});

    // Closing the experiment dialog closes the sub-dialogs too.
    d->ShowForm();
    // CloseForms hides the resolution dialog together with the experiment dialog.
    SetupExperimentForm->CloseForms();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(SetupExperimentForm->isVisible());
}
} // namespace
