// A setup or target dialog opened and confirmed (OK or Cancel) without a
// change changes nothing: not the model (as the document writer writes it),
// not the reaction choice, not the document's saved state; also when the
// user passes through its boxes without typing. Cancel after changes
// (typed and left, typed and not left, out of range and clamped, buttons
// clicked) leaves the same three as the dialog found them; a sub-dialog
// goes with the dialog that opened it.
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
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "physics/crsecdata.h"
#include "physics/target.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kUnchangedExample = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";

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
        ASSERT_TRUE(form->OpenTVDFile(kUnchangedExample, -1));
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

    // The user types an angle into the experiment dialog's θ box and leaves
    // the box; the dialog is open.
    static void TypeAngle(const char* Text)
    {
        SetupExperimentForm->ThetaEdit->setText(Text);
        Q_EMIT SetupExperimentForm->ThetaEdit->Exit();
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
    TypeAngle("150");
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_FALSE(DataSaved);
    SetupExperimentForm->CancelButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Model(), model);
}

// What the user does in a dialog before Cancel.
enum class TChange { Typed, Pending, Clamped, Clicked };

const char* ChangeName(TChange c)
{
    switch (c) {
    case TChange::Typed: return "typed";
    case TChange::Pending: return "typed, not left";
    case TChange::Clamped: return "clamped";
    case TChange::Clicked: return "clicked";
    }
    return "";
}

template <class TBox>
std::vector<TBox*> UsableChildren(QWidget* w)
{
    std::vector<TBox*> found;
    for (TBox* b : w->findChildren<TBox*>())
        if (b->isVisible() && b->isEnabled())
            found.push_back(b);
    return found;
}

// Changes every box (or button) of `w` the way `how` says; true when there
// was something to change.
bool ChangeDialog(QWidget* w, TChange how)
{
    const std::vector<TNumEdit*> edits = UsableChildren<TNumEdit>(w);
    switch (how) {
    case TChange::Typed:
        for (TNumEdit* e : edits) {
            e->setText(QString::number(e->GetNumber() * 1.5 + 1.25));
            Q_EMIT e->Exit();
        }
        for (TElEdit* e : UsableChildren<TElEdit>(w)) {
            e->setText("C");
            Q_EMIT e->Exit();
        }
        return !edits.empty();
    case TChange::Pending:
        if (edits.empty())
            return false;
        edits.front()->setFocus(Qt::OtherFocusReason);
        edits.front()->setText(QString::number(edits.front()->GetNumber() + 3.5));
        return true;
    case TChange::Clamped:
        for (TNumEdit* e : edits) {
            e->setText("-1e6");
            Q_EMIT e->Exit();
        }
        return !edits.empty();
    case TChange::Clicked: {
        bool any = false;
        for (QCheckBox* b : UsableChildren<QCheckBox>(w)) {
            b->click();
            any = true;
        }
        for (QRadioButton* b : UsableChildren<QRadioButton>(w))
            if (!b->isChecked() && b->isVisible() && b->isEnabled()) {
                b->click();
                any = true;
            }
        return any;
    }
    }
    return false;
}

TEST_F(UnchangedDialogsTest, CancelAfterChangesLeavesTheDocumentAsItWas)
{
    // File questions (a roughness or sensitivity file) answer Cancel.
    Filedialogs::TFakeFileDialogs noFiles;
    const std::string model = Model();
    int changed = 0;
    for (TChange how : {TChange::Typed, TChange::Pending, TChange::Clamped, TChange::Clicked})
        for (const TDialogCase& d : Dialogs(*form)) {
            SCOPED_TRACE(std::string(d.name) + ", " + ChangeName(how));
            d.open();
            QCoreApplication::sendPostedEvents();
            QWidget* w = d.window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->isVisible());
            const std::string before = Model();
            if (!ChangeDialog(w, how)) {
                Button(w, "Cancel")->click();
                continue;
            }
            QCoreApplication::sendPostedEvents();
            if (how != TChange::Pending && Model() != before)
                ++changed;
            Button(w, "Cancel")->click();
            QCoreApplication::sendPostedEvents();
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(Model(), model);
            EXPECT_TRUE(ReactionsChoosen);
            EXPECT_TRUE(DataSaved);
            for (TTargetForm* t : {TargetForm, FoilForm, WindowForm})
                t->hide();
            TakeMessages();
        }
    // The changes were real ones (the model differed before Cancel); the
    // stopping correction refuses the clamped -1e6 and keeps its factors, so
    // it counts for the typed change only.
    EXPECT_GE(changed, 20);
    // The next F9 asks nothing.
    ASSERT_TRUE(form->SimulateSpectrum());
    EXPECT_EQ(reactionDialogs, 0);
    EXPECT_TRUE(TakeMessages().empty());
}

// The report's steps: 170° typed into the scattering angle and Tab, or 200°
// clamped to 180° with its message, then Cancel: the angle and the reaction
// choice come back and F9 asks nothing. OK after the old value typed again
// keeps the choice; OK after a new one drops it.
TEST_F(UnchangedDialogsTest, TheScatteringAngleTypedThenCancelledKeepsTheReactions)
{
    const std::string model = Model();
    for (const char* typed : {"170", "200"}) {
        SCOPED_TRACE(typed);
        form->Action("&Setup/&Experiment...")->trigger();
        TypeAngle(typed);
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(ReactionsChoosen);
        EXPECT_FALSE(DataSaved);
        SetupExperimentForm->CancelButton()->click();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(Model(), model);
        EXPECT_TRUE(ReactionsChoosen);
        EXPECT_TRUE(DataSaved);
        TakeMessages();
    }
    form->show();
    ASSERT_TRUE(form->SimulateSpectrum());
    EXPECT_EQ(reactionDialogs, 0);
    EXPECT_TRUE(TakeMessages().empty());
    desktoptest::ShotScreen("angle-cancelled-then-f9.png");

    // The value already held, typed again: nothing to choose anew.
    form->Action("&Setup/&Experiment...")->trigger();
    TypeAngle("170");
    TypeAngle("165");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(ReactionsChoosen);
    SetupExperimentForm->OkButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(ReactionsChoosen);
    EXPECT_EQ(Model(), model);
    // A new angle, kept with OK, needs a new choice.
    form->Action("&Setup/&Experiment...")->trigger();
    TypeAngle("150");
    SetupExperimentForm->OkButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_FALSE(DataSaved);
}

// The calibration, resolution and energy-spread dialogs opened from the
// experiment dialog block everything else while open, and close with the
// experiment dialog: its Cancel cancels them too, its OK confirms them.
TEST_F(UnchangedDialogsTest, SubDialogsBlockAndCloseWithTheExperimentDialog)
{
    const std::string model = Model();
    struct TSub {
        const char* name;
        QPushButton* button;
        std::function<TSetupDialogBase*()> form;
    };
    form->Action("&Setup/&Experiment...")->trigger();
    const TSub subs[] = {
        {"calibration", SetupExperimentForm->CalibrationButton, [] { return CalibrationForm; }},
        {"resolution", SetupExperimentForm->ResolutionButton, [] { return ResolutionForm; }},
        {"energy spread", SetupExperimentForm->ESpreadButton, [] { return ESpreadForm; }},
    };
    SetupExperimentForm->hide();
    for (const char* button : {"Cancel", "OK"})
        for (const TSub& sub : subs) {
            SCOPED_TRACE(std::string(sub.name) + ", " + button);
            form->Action("&Setup/&Experiment...")->trigger();
            QCoreApplication::sendPostedEvents();
            ASSERT_TRUE(sub.button->isEnabled());
            sub.button->click();
            TSetupDialogBase* f = sub.form();
            ASSERT_TRUE(f->isVisible());
            // Modal: neither the experiment dialog nor the main window (F9)
            // takes input behind it.
            EXPECT_EQ(QApplication::activeModalWidget(), f);
            EXPECT_TRUE(f->isModal());
            if (f == CalibrationForm && std::string(button) == "Cancel") {
                form->show();
                desktoptest::ShotScreen("calibration-over-experiment.png");
            }
            ChangeDialog(f, TChange::Typed);
            QCoreApplication::sendPostedEvents();
            EXPECT_NE(Model(), model);
            Button(SetupExperimentForm, button)->click();
            QCoreApplication::sendPostedEvents();
            EXPECT_FALSE(f->isVisible());
            EXPECT_FALSE(SetupExperimentForm->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            if (std::string(button) == "Cancel") {
                EXPECT_EQ(Model(), model);
                EXPECT_TRUE(DataSaved);
            } else {
                // What the sub-dialog committed stays.
                EXPECT_NE(Model(), model);
                // Back to the start for the next round.
                ASSERT_TRUE(form->OpenTVDFile(std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd", -1));
                DataSaved = true;
            }
            TakeMessages();
        }
    // Opened on its own (not from the experiment dialog) it does not block.
    CalibrationForm->ShowForm();
    EXPECT_FALSE(CalibrationForm->isModal());
    CalibrationForm->CancelButton()->click();
}

} // namespace
