// A setup or target dialog opened and confirmed (OK or Cancel) without a
// change changes nothing: not the model (as the document writer writes it),
// not the reaction choice, not the document's saved state; also when the
// user passes through its boxes without typing.
#include "desktopfixture.h"

#include "datafiles/xml/idfio.h"
#include "desktop/dialogs/calibrationform.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/geometryform.h"
#include "desktop/dialogs/pileupsubtractform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/resolutionform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/dialogs/targetsubforms.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/windowkit/numedit.h"
#include "physics/crsecdata.h"
#include "physics/target.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kExample = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";

class UnchangedDialogsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        SetReactDialogHook([this](TReactForm& f) {
            ++reactionDialogs;
            ListOfCrSecs->SelectRutherfordAll();
            return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        ASSERT_TRUE(form->OpenTVDFile(kExample, -1));
        // F9 once: the reactions are chosen, the spectrum calculated.
        ASSERT_TRUE(form->SimulateSpectrum());
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(ReactionsChoosen);
        TakeMessages();
        DataSaved = true;
        reactionDialogs = 0;
    }
    void TearDown() override
    {
        SetReactDialogHook(nullptr);
        DesktopTest::TearDown();
    }

    // The model as the partial-file writers write it (the creation time aside).
    std::string Model()
    {
        const std::string templ = Path->IDFTemplateFileName();
        const std::string f = dir() + "/model.xml";
        std::string all;
        auto add = [&](bool written) {
            EXPECT_TRUE(written);
            QFile file(QString::fromStdString(f));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            all += QString::fromUtf8(file.readAll())
                       .remove(QRegularExpression("<createtime>[^<]*</createtime>"))
                       .toStdString();
        };
        add(Idfio::WriteIDFSetupFile(templ, f, ::Setup, Projectile));
        add(Idfio::WriteIDFCalcFile(templ, f, Calc));
        add(Idfio::WriteIDFTargetFile(templ, f, Target));
        add(Idfio::WriteIDFFoilFile(templ, f, Foil));
        add(Idfio::WriteIDFWindowFile(templ, f, ::Window));
        return all;
    }

    // The user passes through every box of `w` without typing (the focus
    // enters and leaves each as Tab moves it).
    static void PassThroughBoxes(QWidget* w)
    {
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
            if (!e->isVisible() || !e->isEnabled())
                continue;
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(e, &in);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(e, &out);
        }
    }

    int reactionDialogs = 0;
};

struct TDialogCase {
    const char* name;
    std::function<void()> open;
    std::function<QWidget*()> window;
};

std::vector<TDialogCase> Dialogs(TMainForm& form)
{
    auto action = [&form](const char* path) { return [&form, path] { form.Action(path)->trigger(); }; };
    auto subForm = [](int kind) {
        return [kind] {
            ShowTargetForm(0);
            TargetSubForms.Show(*TargetForm, kind);
        };
    };
    return {
        {"experiment", action("&Setup/&Experiment..."), [] { return SetupExperimentForm; }},
        {"calculation", action("&Setup/&Calculation..."), [] { return SetupCalculationForm; }},
        {"detector type", [] { DetectorForm->ShowForm(); }, [] { return DetectorForm; }},
        {"detector geometry", [] { GeometryForm->ShowForm(); }, [] { return GeometryForm; }},
        {"live time and pile-up", [] { DeadTimeForm->ShowForm(); }, [] { return DeadTimeForm; }},
        {"beam energy spread", [] { ESpreadForm->ShowForm(); }, [] { return ESpreadForm; }},
        {"calibrations", [] { CalibrationForm->ShowForm(); }, [] { return CalibrationForm; }},
        {"resolutions", [] { ResolutionForm->ShowForm(); }, [] { return ResolutionForm; }},
        {"subtract pile-up", [] { PileupSubtractForm->ShowForm(); }, [] { return PileupSubtractForm; }},
        {"target", action("&Target/&Target..."), [] { return TargetForm; }},
        {"foil", action("&Target/&Foil..."), [] { return FoilForm; }},
        {"window", action("&Target/&Window..."), [] { return WindowForm; }},
        {"stopping correction", subForm(TTargetSubForms::StopCorrection), [] { return StopCorrectionForm; }},
        {"roughness", subForm(TTargetSubForms::Roughness), [] { return RoughnessForm; }},
        {"porosity", subForm(TTargetSubForms::Porosity), [] { return PorosityForm; }},
        {"isotopes",
         [] {
             ShowTargetForm(0);
             TargetSubForms.ShowIsotopes(*TargetForm, 1);
         },
         [] { return IsotopeForm; }},
    };
}

QPushButton* Button(QWidget* w, const char* name)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->objectName() == name || b->text().remove('&').compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

TEST_F(UnchangedDialogsTest, OkOrCancelWithoutAChangeChangesNothing)
{
    const std::string model = Model();
    for (const char* button : {"OK", "Cancel"})
        for (const TDialogCase& d : Dialogs(*form)) {
            SCOPED_TRACE(std::string(d.name) + ", " + button);
            d.open();
            QCoreApplication::sendPostedEvents();
            QWidget* w = d.window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible());
            PassThroughBoxes(w);
            QPushButton* b = Button(w, button);
            ASSERT_NE(b, nullptr);
            b->click();
            QCoreApplication::sendPostedEvents();
            EXPECT_FALSE(w->isVisible());
            EXPECT_TRUE(DataSaved);
            EXPECT_TRUE(ReactionsChoosen);
            EXPECT_EQ(Model(), model);
            EXPECT_TRUE(TakeMessages().empty());
            for (TTargetForm* t : {TargetForm, FoilForm, WindowForm})
                t->hide();
        }
    // The next F9 asks nothing.
    ASSERT_TRUE(form->SimulateSpectrum());
    EXPECT_EQ(reactionDialogs, 0);
    EXPECT_TRUE(TakeMessages().empty());
}

// The steps of the report: a copy of the example, F9, Setup -> Experiment,
// OK, F9 again; and Return pressed in every box without typing, as a user
// confirming the shown values does.
TEST_F(UnchangedDialogsTest, TheExperimentKeepsTheReactionChoice)
{
    const std::string model = Model();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form->Action("&Setup/&Experiment...")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(SetupExperimentForm->isVisible());
        EXPECT_EQ(SetupExperimentForm->IonItem(), 4) << "4He of the example";
        if (round == 1)
            for (QLineEdit* e : SetupExperimentForm->findChildren<QLineEdit*>())
                if (e->isVisible() && e->isEnabled()) {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QApplication::sendEvent(e, &key);
                }
        SetupExperimentForm->OkButton()->click();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(ReactionsChoosen);
        EXPECT_TRUE(DataSaved);
        EXPECT_EQ(Model(), model);
        ASSERT_TRUE(form->SimulateSpectrum());
        EXPECT_EQ(reactionDialogs, 0);
        EXPECT_TRUE(TakeMessages().empty());
        // The new spectrum belongs to the document: saved as it now stands.
        QCoreApplication::sendPostedEvents();
        DataSaved = true;
    }
    desktoptest::Shot(SetupExperimentForm, "experiment-unchanged.png");

    // A real change still counts: another angle drops the choice and marks
    // the document changed; Cancel brings the angle back.
    form->Action("&Setup/&Experiment...")->trigger();
    SetupExperimentForm->ThetaEdit->setText("150");
    Q_EMIT SetupExperimentForm->ThetaEdit->Exit();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_FALSE(DataSaved);
    SetupExperimentForm->CancelButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Model(), model);
}

} // namespace
