// The stopping, cross-section and forms objects in-process, over a started
// program with its main window (offscreen, no bus): stopping, energy loss
// and Bohr straggling against independent numbers, Rutherford cross
// sections with and without screening, the preparing rules of the
// cross-section list, the dialogs the forms object opens, and the members
// of all five new objects that a running calculation refuses.
#include "../desktop/desktopfixture.h"

#include "automation/app.h"
#include "automation/crosssec.h"
#include "automation/fit.h"
#include "automation/forms.h"
#include "automation/spectrum.h"
#include "automation/stopping.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/geometryform.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/smoothform.h"
#include "desktop/dialogs/spectrumtools.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/regions.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/messagedlgx.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/target.h"
#include "physics/universal.h"
#include "platform/dbus/automation.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Masses of the atom data, u.
constexpr double MassHe4 = 4.0026;
// The Si mass sets the centre-of-mass energy of the L'Ecuyer check: 2000 * 27.9769 / (4.0026 +
// 27.9769) ≈ 1749.7 keV.
constexpr double MassSi28 = 27.9769;
constexpr double MassH1 = 1.00783;

} // namespace

// Every test starts from the desktop fixture with nuclear stopping and screening off, so results
// are compared with electronic-only stopping and plain Rutherford unless a test turns a model on
// itself.
class CrossSecFormsTest : public DesktopTest {
public:
    void SetUp() override
    {
        DesktopTest::SetUp();
        Calc->NuclearStoppingModel = 0;
        Calc->ScreeningModel = 0;
        // Drops the messages the setup produced, so that a test sees only the messages of its own
        // calls.
        TakeMessages();
    }
    void TearDown() override
    {
        // A test may set the pump to a lambda that captures its locals by reference. Clearing it
        // before teardown keeps later processing from calling into a finished test.
        Status->EventPump = nullptr;
        DesktopTest::TearDown();
    }
    // Target: one layer of Au and one of Si.
    void GoldOnSilicon()
    {
        Target->DeleteAllLayer();
        AddLayer(*Target, {{79, 1.0}}, 10);
        AddLayer(*Target, {{14, 1.0}}, 1000);
        // The atom data are gathered after the layers change, so Calc->Isotopes matches Au on Si
        // before any cross-section list is built from it.
        Target->GetAtomData(Calc->Isotopes);
    }

    // One instance of each automation object serves every call in a test; TFit and TSpectrum are
    // made locally only where a test needs them.
    uOleAuto::TApp app;
    uOleAuto::TStopping stopping;
    uOleAuto::TCrossSec crossSec;
    uOleAuto::TForms forms;
};

// ---- stopping --------------------------------------------------------------

// 2 MeV 4He in Si: 0.04787 keV/(1e15 at/cm2) from the shipped He stopping
// coefficients of Si (Andersen-Ziegler), 0.04863 with Ziegler-Biersack.
TEST_F(CrossSecFormsTest, StoppingInSiliconFromTheShippedTables)
{
    // Models 0 and 1 select the two stopping sets named above; each value may be off by 0.5%.
    Calc->ElectronicStoppingModel = 0;
    EXPECT_NEAR(stopping.StoppingInElement(2, MassHe4, 2000, 14), 0.04787, 0.005 * 0.04787);
    Calc->ElectronicStoppingModel = 1;
    EXPECT_NEAR(stopping.StoppingInElement(2, MassHe4, 2000, 14), 0.04863, 0.005 * 0.04863);
}

// Through 1000e15 Si atoms/cm2 the loss is the stopping at the mean energy
// times the thickness; Bohr straggling is sqrt(2.6056e-4 Z1^2 Z2 Nt) keV,
// 9.0 keV FWHM here.
TEST_F(CrossSecFormsTest, EnergyLossAndBohrStragglingThroughASiliconLayer)
{
    // The single Si layer becomes layer 1 of id 1, which the loss, stopping and straggling calls
    // below address.
    Target->DeleteAllLayer();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    Calc->ElectronicStoppingModel = 0;
    // Straggling must be on, and model 1 is the one compared with the Bohr value below.
    Calc->Straggling = true;
    Calc->ElectronicStragglingModel = 1;
    const double loss = stopping.EnergylossInLayer(2, MassHe4, 2000, 1, 1);
    ASSERT_GT(loss, 0);
    // Stopping at the midpoint energy, E - loss/2, times the 1000 thickness should give the loss
    // within 0.5%.
    const double mean = stopping.StoppingInElement(2, MassHe4, 2000 - loss / 2, 14);
    EXPECT_NEAR(loss, mean * 1000, 0.005 * loss);
    EXPECT_NEAR(stopping.StoppingInLayer(2, MassHe4, 2000, 1, 1), stopping.StoppingInElement(2, MassHe4, 2000, 14),
                1e-9);
    // With Z1^2 = 4, Z2 = 14 and Nt = 1000: sqrt(14.591) = 3.820 keV sigma, times 2.3548 gives
    // 8.995 keV FWHM.
    const double bohr = std::sqrt(2.6056e-4 * 4 * 14 * 1000) * 2.354820045031;
    EXPECT_NEAR(bohr, 9.0, 0.01);
    // The program's straggling may be 3% off the Bohr value.
    EXPECT_NEAR(stopping.StragglingInLayer(2, MassHe4, 2000, 1, 1), bohr, 0.03 * bohr);
}

// Ids 1, 2 and 3 address target, foil and window. An id outside these gives 0 without its layer
// number being checked, while a known id with a layer it lacks throws EInvalidIndex.
TEST_F(CrossSecFormsTest, StoppingIdsAndNumbersOutsideTheModel)
{
    Target->DeleteAllLayer();
    AddLayer(*Target, {{14, 1.0}}, 1000);
    Foil->DeleteAllLayer();
    AddLayer(*Foil, {{6, 1.0}}, 500);
    Window->DeleteAllLayer();
    // Other ids give 0, whatever the layer.
    for (int id : {0, 4, -1})
        EXPECT_EQ(stopping.StoppingInLayer(2, MassHe4, 2000, id, 1), 0) << id;
    // Layer 99 goes unchecked because id 4 is unknown.
    EXPECT_EQ(stopping.EnergylossInLayer(2, MassHe4, 2000, 4, 99), 0);
    EXPECT_EQ(stopping.StragglingInLayer(2, MassHe4, 2000, 4, 99), 0);
    // The foil is carbon.
    EXPECT_NEAR(stopping.StoppingInLayer(2, MassHe4, 2000, 2, 1), stopping.StoppingInElement(2, MassHe4, 2000, 6),
                1e-9);
    // Numbers that address nothing are refused.
    using Automation::EInvalidIndex;
    // The target has one layer, and layers count from 1, so both 2 and 0 address nothing.
    EXPECT_THROW(stopping.StoppingInLayer(2, MassHe4, 2000, 1, 2), EInvalidIndex);
    EXPECT_THROW(stopping.StoppingInLayer(2, MassHe4, 2000, 1, 0), EInvalidIndex);
    EXPECT_THROW(stopping.EnergylossInLayer(2, MassHe4, 2000, 3, 1), EInvalidIndex); // the window has no layer
    // A projectile Z of 0 is refused with the same exception.
    EXPECT_THROW(stopping.StragglingInLayer(0, MassHe4, 2000, 1, 1), EInvalidIndex);
    // 101 and 0 lie outside the element range and throw, as does a negative projectile Z.
    EXPECT_THROW(stopping.StoppingInElement(2, MassHe4, 2000, 101), EInvalidIndex);
    EXPECT_THROW(stopping.StoppingInElement(2, MassHe4, 2000, 0), EInvalidIndex);
    EXPECT_THROW(stopping.StoppingInElement(-1, MassHe4, 2000, 14), EInvalidIndex);
}

// ---- Rutherford cross sections ---------------------------------------------

// Unscreened Rutherford of 2 MeV 4He on 28Si at 170°: 247.61 mb/sr; the
// L'Ecuyer factor 1 - 0.049 Z1 Z2^(4/3) / E_cm (keV) is 0.99812. Recoils of
// 1H at 30°: 197.25 mb/sr.
TEST_F(CrossSecFormsTest, RutherfordCrossSections)
{
    // Plain Rutherford at 2000 keV and 170°, checked to 0.01 mb/sr.
    const double plain = crossSec.RBSRutherford(2, MassHe4, 14, MassSi28, 2000, 170);
    EXPECT_NEAR(plain, 247.61, 0.01);
    // The ratio to the unscreened value under model 2 must match the L'Ecuyer factor to 2e-5.
    Calc->ScreeningModel = 2;
    // 0.049 * 2 * 14^(4/3) = 0.049 * 2 * 33.74 ≈ 3.307, and 1 - 3.307 / 1749.7 ≈ 0.99811.
    const double ecm = 2000 * MassSi28 / (MassHe4 + MassSi28);
    const double lecuyer = 1 - 0.049 * 2 * std::pow(14.0, 4.0 / 3.0) / ecm;
    EXPECT_NEAR(lecuyer, 0.99812, 1e-5);
    EXPECT_NEAR(crossSec.RBSRutherford(2, MassHe4, 14, MassSi28, 2000, 170) / plain, lecuyer, 2e-5);
    // Screening goes back off, so the recoil value below is unscreened.
    Calc->ScreeningModel = 0;
    // The universal screening tables of the shipped data.
    delete Universal;
    // The global Universal object is replaced by one read from the source data directory, so
    // UniversalEMax depends on those tables.
    Universal = new TUniversal(testsupport::sourceDataDir() + "/Crsec/Universal/Universal_CS.dat");
    EXPECT_NEAR(crossSec.ERDRutherford(2, MassHe4, 1, MassH1, 2000, 30), 197.25, 0.01);
    // The expected EMax of 1939 keV may be off by 0.1%.
    EXPECT_NEAR(crossSec.UniversalEMax(2, MassHe4, 14, MassSi28), 1939, 0.001 * 1939);
}

// ---- the cross-section list ------------------------------------------------

TEST_F(CrossSecFormsTest, TheListIsPreparedOnlyForAnIndexInsideIt)
{
    GoldOnSilicon();
    // There is no list and no choice at the start. The gets and puts below must leave it that way.
    ASSERT_EQ(ListOfCrSecs->NumberOfCrSecs, 0);
    ASSERT_FALSE(ReactionsChoosen);
    // A fresh document: the empty list is not built for an index.
    EXPECT_EQ(crossSec.get_Title(1), QString());
    // As with Title, index 1 of the unbuilt list reads empty strings and false rather than
    // building the list.
    EXPECT_EQ(crossSec.get_FileName(1), QString());
    EXPECT_EQ(crossSec.get_Info(1), QString());
    EXPECT_FALSE(crossSec.get_Choose(1));
    // A put is ignored as well: the count stays 0 and no choice is marked.
    crossSec.put_Choose(1, true);
    EXPECT_EQ(ListOfCrSecs->NumberOfCrSecs, 0);
    EXPECT_FALSE(ReactionsChoosen);

    // Count builds it and leaves the choice open.
    const int count = crossSec.get_Count();
    // get_Count builds the list for the current target without marking the choice, and Au plus Si
    // give more than one reaction.
    ASSERT_GT(count, 1);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_EQ(crossSec.get_Title(1).toStdString(), ListOfCrSecs->CrSecData[1]->Reaction);
    EXPECT_FALSE(crossSec.get_Title(1).isEmpty());
    // One past the end reads empty, and index 0 gives EMin 0, because the list counts from 1.
    EXPECT_EQ(crossSec.get_Title(count + 1), QString());
    EXPECT_EQ(crossSec.get_Emin(0), 0);
    EXPECT_EQ(crossSec.get_Emin(1), ListOfCrSecs->CrSecData[1]->EMin);
    // A put past the end is dropped, while a put inside sets EMax, which reads back as 4321.
    crossSec.put_EMax(count + 1, 5);
    crossSec.put_EMax(1, 4321);
    EXPECT_EQ(crossSec.get_EMax(1), 4321);

    // The target loses its gold: an index of the old, longer list reads
    // nothing from the list built afresh, and a put there changes nothing.
    Target->DeleteLayer(1);
    // With the gold gone, the next access rebuilds the list from the target, so the old last index
    // lies past the shorter list.
    EXPECT_EQ(crossSec.get_Title(count), QString());
    EXPECT_EQ(crossSec.get_FileName(count), QString());
    EXPECT_EQ(crossSec.get_Info(count), QString());
    EXPECT_FALSE(crossSec.get_Choose(count));
    // A put at the stale index still leaves ReactionsChoosen false.
    crossSec.put_Choose(count, true);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_LT(ListOfCrSecs->NumberOfCrSecs, count);

    // A Choose put inside the list makes the choice.
    const bool chosen = crossSec.get_Choose(1);
    crossSec.put_Choose(1, !chosen);
    EXPECT_EQ(ListOfCrSecs->Choose[1], !chosen);
    EXPECT_TRUE(ReactionsChoosen);
    EXPECT_TRUE(crossSec.get_ReactionsChoosen());
    // Now the list stands as it is.
    crossSec.put_EMax(1, 999);
    EXPECT_EQ(crossSec.get_Count(), ListOfCrSecs->NumberOfCrSecs);
    EXPECT_EQ(crossSec.get_EMax(1), 999);
    // Putting false clears the global flag directly.
    crossSec.put_ReactionsChoosen(false);
    EXPECT_FALSE(ReactionsChoosen);
}

// With no layers there is nothing to build, so Count gives 0 and the reason is kept as the last
// message.
TEST_F(CrossSecFormsTest, AnEmptyTargetSaysSoAndBuildsNothing)
{
    Target->DeleteAllLayer();
    // Messages are turned off, and the text is read back through get_LastMessage.
    app.put_ShowMessages(false);
    EXPECT_EQ(crossSec.get_Count(), 0);
    EXPECT_NE(app.get_LastMessage().toStdString().find("The Target contains no elements"), std::string::npos);
}

// The selection members prepare the list, select and make the choice: a
// calculation afterwards asks nothing, even with messages on and no hook
// answering a reaction dialog.
TEST_F(CrossSecFormsTest, SelectionMembersMakeTheChoice)
{
    GoldOnSilicon();
    // UnselectAll prepares the list, clears every Choose flag and counts as making the choice.
    crossSec.UnselectAll();
    EXPECT_TRUE(ReactionsChoosen);
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        EXPECT_FALSE(ListOfCrSecs->Choose[size_t(i)]) << i;
    // Selects the Rutherford entry of Z 79 only; Si stays unselected.
    crossSec.SelectRutherford(79);
    // Finds the first entry with that Z and type and returns its flag, or false if no entry
    // matches.
    auto chosen = [](int Z, int Typ) {
        for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
            if (ListOfCrSecs->CrSecData[size_t(i)]->ZAA == Z && ListOfCrSecs->CrSecData[size_t(i)]->Typ == Typ)
                return bool(ListOfCrSecs->Choose[size_t(i)]);
        return false;
    };
    EXPECT_TRUE(chosen(79, CrSecTypRBSRutherford));
    EXPECT_FALSE(chosen(14, CrSecTypRBSRutherford));
    crossSec.Unselect(79);
    EXPECT_FALSE(chosen(79, CrSecTypRBSRutherford));

    // Clearing the flag and resetting the list makes SelectRutherfordAll prepare the list afresh.
    ReactionsChoosen = false;
    ListOfCrSecs->Reset();
    crossSec.SelectRutherfordAll();
    EXPECT_TRUE(ReactionsChoosen);
    EXPECT_TRUE(chosen(79, CrSecTypRBSRutherford));
    EXPECT_TRUE(chosen(14, CrSecTypRBSRutherford));

    // With no hook and messages on, a reaction dialog would be modal. The timer counts and
    // dismisses any modal dialog so the test cannot hang.
    SetReactDialogHook(nullptr);
    app.put_ShowMessages(true);
    int dialogs = 0;
    QTimer watch;
    // Every 5 ms the active modal widget, if there is one, is counted and then rejected or closed.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->close();
        }
    });
    watch.start();
    // The pump lets the timer fire while the calculation runs.
    Status->EventPump = [] { QCoreApplication::processEvents(); };
    EXPECT_TRUE(app.CalculateSpectrumFast()) << app.get_LastMessage().toStdString();
    watch.stop();
    // No dialog appeared, so the selection members alone made the choice the calculation needed.
    EXPECT_EQ(dialogs, 0);
    EXPECT_GT(desktoptest::SumOf(form->RBSChart()->SimSeries), 0);
}

TEST_F(CrossSecFormsTest, SelectReactionsShowsTheReactionDialogUntilItCloses)
{
    GoldOnSilicon();
    int asked = 0;
    // The hook replaces the modal run of the reaction form. Cancelling leaves the choice unmade,
    // although the list has been built.
    SetReactDialogHook([&asked](TReactForm& f) {
        ++asked;
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    crossSec.SelectReactions();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(ReactionsChoosen);
    EXPECT_GT(ListOfCrSecs->NumberOfCrSecs, 0);
    // Accepting through ShowReactions makes the choice; asked counts each showing.
    SetReactDialogHook([&asked](TReactForm& f) {
        ++asked;
        f.OkClick();
        return int(QDialog::Accepted);
    });
    forms.ShowReactions();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(ReactionsChoosen);
}

// ---- forms -----------------------------------------------------------------

TEST_F(CrossSecFormsTest, EachFormsMemberShowsItsDialog)
{
    // Each case names the member, the global form it should show, and whether showing that form
    // clears DataSaved.
    struct TCase {
        const char* name;
        void (uOleAuto::TForms::*member)();
        std::function<QWidget*()> dialog;
        bool marksChanged;
    };
    const TCase cases[] = {
        {"ShowSetupExperiment", &uOleAuto::TForms::ShowSetupExperiment, [] { return (QWidget*)SetupExperimentForm; },
         true},
        {"ShowSetupCalculation", &uOleAuto::TForms::ShowSetupCalculation, [] { return (QWidget*)SetupCalculationForm; },
         true},
        {"ShowSetupGeometry", &uOleAuto::TForms::ShowSetupGeometry, [] { return (QWidget*)GeometryForm; }, false},
        {"ShowSetupDetector", &uOleAuto::TForms::ShowSetupDetector, [] { return (QWidget*)DetectorForm; }, false},
        {"ShowSetupPileup", &uOleAuto::TForms::ShowSetupPileup, [] { return (QWidget*)DeadTimeForm; }, false},
        {"ShowTargetFoil", &uOleAuto::TForms::ShowTargetFoil, [] { return (QWidget*)FoilForm; }, true},
        {"ShowTargetWindow", &uOleAuto::TForms::ShowTargetWindow, [] { return (QWidget*)WindowForm; }, true},
        {"ShowToolsDataReader", &uOleAuto::TForms::ShowToolsDataReader, [] { return (QWidget*)DataReaderForm; }, false},
        {"ShowToolsIntegrateSpectrum", &uOleAuto::TForms::ShowToolsIntegrateSpectrum,
         [] { return (QWidget*)IntegrateForm; }, false},
        {"ShowToolsNearestElements", &uOleAuto::TForms::ShowToolsNearestElements,
         [] { return (QWidget*)NearestElementForm; }, false},
        {"ShowToolsSmoothed", &uOleAuto::TForms::ShowToolsSmoothed, [] { return (QWidget*)SmoothForm; }, false},
        {"ShowTargetTarget", &uOleAuto::TForms::ShowTargetTarget, [] { return (QWidget*)TargetForm; }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All other top-level windows are hidden first, so isVisible shows that this member opened
        // its dialog.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get())
                w->hide();
        // DataSaved starts true, so a member that marks a change is seen by the flag turning
        // false.
        DataSaved = true;
        (forms.*c.member)();
        QWidget* dialog = c.dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(bool(DataSaved), !c.marksChanged);
        // A screenshot of each dialog is saved under its member's name.
        desktoptest::Shot(dialog, (std::string(c.name) + ".png").c_str());
    }
}

// ---- refused while a calculation runs --------------------------------------

TEST_F(CrossSecFormsTest, WhileACalculationRunsTheMembersThatChangeDataAnswerBusy)
{
    GoldOnSilicon();
    // The Si layer is made 20000 thick so the calculation reports progress, and each report runs
    // the event pump.
    Target->Layer(2).D = 20000; // long enough for progress reports
    // The first calculation builds the regions and the list whose counts are compared afterwards.
    ASSERT_TRUE(app.CalculateSpectrumFast());
    uOleAuto::TFit fit;
    uOleAuto::TSpectrum spectrum;
    const int regions = Regions->NumRegions();
    const int lists = ListOfCrSecs->NumberOfCrSecs;

    int tried = 0, refused = 0;
    std::vector<std::string> answered;
    double stopped = 0, data = -1;
    int count = -1;
    // The pump runs during the second calculation. Because of the tried guard, the 16 calls are
    // made at its first run only.
    Status->EventPump = [&] {
        if (tried)
            return;
        // A member that returns is recorded as answered; one that throws EBusy is counted as
        // refused.
        auto busy = [&](const char* member, const std::function<void()>& call) {
            ++tried;
            try {
                call();
                answered.push_back(member);
            } catch (const Automation::EBusy&) {
                ++refused;
            }
        };
        busy("Delete", [&] { spectrum.Delete(2); });
        busy("NumberOfRegions", [&] { fit.put_NumberOfRegions(5); });
        busy("RegionMinChannel", [&] { fit.put_RegionMinChannel(1, 7); });
        busy("RegionMaxChannel", [&] { fit.put_RegionMaxChannel(1, 70); });
        busy("Count", [&] { crossSec.get_Count(); });
        busy("Title", [&] { crossSec.get_Title(1); });
        busy("Choose", [&] { crossSec.put_Choose(1, false); });
        busy("EMax", [&] { crossSec.put_EMax(1, 5); });
        busy("SelectRutherfordAll", [&] { crossSec.SelectRutherfordAll(); });
        busy("SelectSigmaCalc", [&] { crossSec.SelectSigmaCalc(14); });
        busy("UnselectAll", [&] { crossSec.UnselectAll(); });
        busy("SelectReactions", [&] { crossSec.SelectReactions(); });
        busy("ShowReactions", [&] { forms.ShowReactions(); });
        busy("ShowSetupExperiment", [&] { forms.ShowSetupExperiment(); });
        busy("ShowTargetTarget", [&] { forms.ShowTargetTarget(); });
        busy("ShowToolsDataReader", [&] { forms.ShowToolsDataReader(); });
        // Readers and calculators answer.
        stopped = stopping.StoppingInElement(2, MassHe4, 2000, 14);
        data = spectrum.Data(2, 100);
        count = spectrum.get_NumberOfChannels(2);
    };
    EXPECT_TRUE(app.CalculateSpectrumFast());
    // All 16 changing members must be refused, and answered names any that were not.
    EXPECT_EQ(tried, 16);
    EXPECT_EQ(refused, tried) << "answered: " << ::testing::PrintToString(answered);
    EXPECT_GT(stopped, 0);
    EXPECT_GT(count, 0);
    EXPECT_GE(data, 0);
    // The regions, the cross-section list and the experiment form stay untouched, and the
    // calculation still yields counts.
    EXPECT_EQ(Regions->NumRegions(), regions);
    EXPECT_EQ(ListOfCrSecs->NumberOfCrSecs, lists);
    EXPECT_FALSE(SetupExperimentForm->isVisible());
    EXPECT_GT(desktoptest::SumOf(form->RBSChart()->SimSeries), 0);
}
