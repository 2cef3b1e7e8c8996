// The automation's puts against the dialogs and against a saved document,
// in-process over a started program with its main window (offscreen): a put
// changes what the same change in a dialog changes (model, cross-section
// list, spectrum); every calculation option survives a saved document; a
// value read and put back leaves the model as it was; and a layer that does
// not sum to 1 is kept, refused and said so on saving and on reading.
#include "automationfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/crosssec.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "automation/target.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/reactform.h"
#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/units.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crseclistio.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Text of a number that tells every bit.
std::string Bits(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%a", v);
    return b;
}

// What a calculation depends on of setup and projectile, bit for bit.
std::string SetupText()
{
    const TSetup& s = *::Setup;
    std::string t = Projectile->Name + " Z" + std::to_string(Projectile->Z) + " M" + Bits(Projectile->M);
    for (double v : {s.E0, s.Alpha(), s.Beta(), s.Theta(), s.NdO, s.Calibration.a(), s.Calibration.b(),
                     s.Calibration.c(), s.SSDEnergyResolution.FWHM(), s.BeamSpread.slow, s.BeamSpread.sup})
        t += " " + Bits(v);
    return t + " G" + std::to_string(s.ForcedGeometry);
}

// Every option of the calculation, bit for bit.
std::string CalcText(const TCalc& c)
{
    std::string t;
    for (double v : {c.dEin, c.dEout, c.EMin, c.AccuracyRK, c.AccuracyStragg})
        t += Bits(v) + " ";
    for (int v : {int(c.Straggling),
                  int(c.GeometricalStraggling),
                  int(c.Isotopes),
                  c.ElectronicStoppingModel,
                  c.NuclearStoppingModel,
                  int(c.HighEStopping),
                  c.ElectronicStragglingModel,
                  c.StragglingShape,
                  c.ScreeningModel,
                  int(c.LogFile),
                  int(c.DualScattering),
                  c.DualScatteringRoughness,
                  int(c.CreateSpectrum),
                  c.CreateSpectrumFromLayerNr,
                  c.Accuracy,
                  int(c.MultipleScattering),
                  int(c.AutoStepWidthIn),
                  int(c.AutoStepWidthOut),
                  c.AccuracyCrSecStragg,
                  c.NumDVariation,
                  c.NumAlphaVariation,
                  c.SubstrateRoughnessDim,
                  c.PUModel,
                  c.NumberofPUIterations,
                  int(c.CalculateToEMin)})
        t += std::to_string(v) + " ";
    return t;
}

// The target's layers, bit for bit.
std::string TargetText()
{
    std::string t;
    for (int lay = 1; lay <= Target->NumLayers(); ++lay) {
        const TLayer& l = Target->Layer(lay);
        t += "[" + Bits(l.D) + " " + Bits(l.s2) + " r" + std::to_string(l.LayerRoughness.RoughnessType) + " p" +
             std::to_string(l.Porosity.HasPorosity) + Bits(l.Porosity.cV()) + Bits(l.Porosity.D());
        for (int el = 1; el <= l.NumElements(); ++el) {
            const TElement& e = l.Element(el);
            t += " " + e.Name + Bits(e.c) + Bits(e.M);
            for (int i = 1; i <= e.NumIsotopes; ++i)
                t += "/" + Bits(e.Isotope[size_t(i)]->M()) + Bits(e.Isotope[size_t(i)]->c);
        }
        t += "]";
    }
    return t + " s" + std::to_string(Target->SubstrateRoughness) + Bits(Target->RoughnessFWHM);
}

// The entries of the cross-section list with their choice.
std::vector<std::string> CrossSectionList()
{
    std::vector<std::string> list;
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        list.push_back(ListOfCrSecs->CrSecData[size_t(i)]->Reaction + (ListOfCrSecs->Choose[size_t(i)] ? " +" : " -"));
    return list;
}

// The target's layers and their elements, bit for bit, each layer's in the
// order of their atomic numbers (a document holds them so; a script's puts
// may not).
std::vector<std::string> LayerElementsBitForBit()
{
    std::vector<std::string> layers;
    for (int lay = 1; lay <= Target->NumLayers(); ++lay) {
        const TLayer& l = Target->Layer(lay);
        std::vector<std::pair<int, std::string>> byZ;
        for (int el = 1; el <= l.NumElements(); ++el) {
            const TElement& e = l.Element(el);
            std::string t = e.Name + Bits(e.c) + Bits(e.M);
            for (int i = 1; i <= e.NumIsotopes; ++i)
                t += "/" + Bits(e.Isotope[size_t(i)]->M()) + Bits(e.Isotope[size_t(i)]->c);
            byZ.emplace_back(e.Z, t);
        }
        std::sort(byZ.begin(), byZ.end());
        std::string t = Bits(l.D);
        for (const auto& [z, text] : byZ)
            t += " " + text;
        layers.push_back(t);
    }
    return layers;
}

struct TOutcome {
    std::string Model;
    std::vector<std::string> CrossSections;
    std::vector<double> Counts;
    bool Calculated = false;
};

} // namespace

class PutsAndDocumentsTest : public AutomationObjectsTest {
public:
    void SetUp() override
    {
        AutomationObjectsTest::SetUp();
        target = std::make_unique<uOleAuto::TTarget>();
        crossSec = std::make_unique<uOleAuto::TCrossSec>();
        // The catalogue offers the shipped 16O(α,α0) table for 160°.
        const std::string table = "O16_aa0_160deg_SigmaCalc.r33";
        QFile::remove(QString::fromStdString(Path->CrSecDataPath + "CRSEC.LST"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(testsupport::sourceDataDir() + "/Crsec/IBANDL/" + table),
                                QString::fromStdString(Path->CrSecDataPath + table)));
        ASSERT_TRUE(Crseclistio::WriteCrSecList());
        TakeMessages();
    }
    void TearDown() override
    {
        crossSec.reset();
        target.reset();
        AutomationObjectsTest::TearDown();
    }

    // A reset model with 4He of E0 keV at Theta degrees, normal incidence,
    // NdO particles*sr, 2 keV per channel from 20 keV, a resolution of 15 keV.
    void PutHeSetup(double E0, double Theta, double NdO)
    {
        app->Reset();
        projectile->put_Name("He");
        setup->put_Energy(E0);
        setup->put_Theta(Theta);
        setup->put_Alpha(0);
        setup->SetBeta(0);
        setup->put_ParticlesSr(NdO);
        setup->put_CalibrationLinear(2);
        setup->put_CalibrationOffset(20);
        setup->put_DetectorResolution(15);
    }

    // 2 MeV 4He at 165°, 100 Au on 3000 SiO2 (3/8 Si), the shipped
    // 16O(α,α0) table for 160° chosen beside the Rutherford cross sections,
    // calculated once.
    void Start()
    {
        PutHeSetup(2000, 165, 1e12);
        ASSERT_TRUE(target->DeleteAllLayer());
        ASSERT_TRUE(target->AddLayer());
        ASSERT_TRUE(target->AddElementProperties(1, {79}, {1.0}));
        target->put_LayerThickness(1, 100);
        ASSERT_TRUE(target->AddLayer());
        ASSERT_TRUE(target->AddElementProperties(2, {14, 8}, {0.375, 0.625}));
        target->put_LayerThickness(2, 3000);
        crossSec->SelectRutherfordAll();
        bool table = false;
        for (int i = 1; i <= crossSec->get_Count(); ++i)
            if (crossSec->get_FileName(i).contains("O16_aa0_160deg")) {
                crossSec->put_Choose(i, true);
                table = true;
            }
        ASSERT_TRUE(table);
        ASSERT_TRUE(app->CalculateSpectrum()) << testing::PrintToString(TakeMessages());
    }

    TOutcome Outcome()
    {
        // Whatever a dialog posted is handled, as the event loop would.
        QCoreApplication::sendPostedEvents();
        TOutcome o;
        // A dropped choice is made again in the reaction dialog (the
        // fixture's person), which shows while messages are on.
        const bool messages = app->get_ShowMessages();
        app->put_ShowMessages(true);
        o.Calculated = app->CalculateSpectrum();
        app->put_ShowMessages(messages);
        o.Model = SetupText() + " | " + CalcText(*::Calc) + " | " + TargetText();
        o.CrossSections = CrossSectionList();
        const QCPGraph* sim = form->RBSChart()->SimSeries;
        for (int i = 0; i < TRBSChart::PointCount(sim); ++i)
            o.Counts.push_back(TRBSChart::PointY(sim, i));
        return o;
    }

    std::unique_ptr<uOleAuto::TTarget> target;
    std::unique_ptr<uOleAuto::TCrossSec> crossSec;
};

// Each change made once over the bus and once in its dialog, from the same
// start: the same model, the same cross-section list (a new ion or angle
// drops the choice and the list, and the next calculation chooses again)
// and the same spectrum, bit for bit.
TEST_F(PutsAndDocumentsTest, APutChangesWhatTheSameChangeInTheDialogChanges)
{
    auto type = [](TNumEdit* edit, const char* text) {
        edit->setText(text);
        Q_EMIT edit->Exit();
    };
    auto experiment = [&](const std::function<void(TSetupExperimentForm&)>& change) {
        form->Action("&Setup/&Experiment...")->trigger();
        ASSERT_TRUE(SetupExperimentForm->isVisible());
        change(*SetupExperimentForm);
        SetupExperimentForm->OkButton()->click();
    };
    auto calculation = [&](const std::function<void(TSetupCalculationForm&)>& change) {
        SetupCalculationForm->ShowForm();
        change(*SetupCalculationForm);
        SetupCalculationForm->OkButton()->click();
    };
    struct Case {
        const char* name;
        std::function<void()> bus;
        std::function<void()> dialog;
    };
    const Case cases[] = {
        {"protons", [&] { projectile->put_Name("H"); },
         [&] { experiment([](TSetupExperimentForm& d) { d.ChooseIon(0); }); }},
        {"tritons", [&] { projectile->put_Name("H"), projectile->put_Mass(3); },
         [&] { experiment([](TSetupExperimentForm& d) { d.ChooseIon(2); }); }},
        {"helium-3", [&] { projectile->put_Mass(3); },
         [&] { experiment([](TSetupExperimentForm& d) { d.ChooseIon(3); }); }},
        {"lithium-7",
         [&] {
             projectile->put_Charge(3);
             projectile->put_Mass(7);
         },
         [&] {
             experiment([&](TSetupExperimentForm& d) {
                 d.ChooseIon(5);
                 d.ElementOtherEdit->setText("Li");
                 Q_EMIT d.ElementOtherEdit->Exit();
             });
         }},
        {"scattering angle", [&] { setup->put_Theta(120); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.ThetaEdit, "120"); }); }},
        {"energy", [&] { setup->put_Energy(1500); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.EnergyEdit, "1500"); }); }},
        {"incident angle", [&] { setup->put_Alpha(10); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.AlphaEdit, "10"); }); }},
        {"exit angle", [&] { setup->put_Beta(25); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.BetaEdit, "25"); }); }},
        {"particles*sr", [&] { setup->put_ParticlesSr(3e12); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.NdOEdit, "3e12"); }); }},
        {"calibration",
         [&] {
             setup->put_CalibrationLinear(2.5);
             setup->put_CalibrationOffset(35);
             setup->put_CalibrationQuadratic(1e-5);
         },
         [&] {
             experiment([&](TSetupExperimentForm& d) {
                 type(d.EpChEdit, "2.5");
                 type(d.OffsetEdit, "35");
                 type(d.QuadEdit, "1e-5");
             });
         }},
        {"resolution", [&] { setup->put_DetectorResolution(22); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.ResolutionEdit, "22"); }); }},
        {"beam spread", [&] { setup->put_Beamspread(10); },
         [&] { experiment([&](TSetupExperimentForm& d) { type(d.ESpreadEdit, "10"); }); }},
        {"no isotopes", [&] { calc->put_Isotopes(false); },
         [&] { calculation([](TSetupCalculationForm& d) { d.IsotopesCheck->click(); }); }},
        {"no straggling", [&] { calc->put_Straggling(false); },
         [&] { calculation([](TSetupCalculationForm& d) { d.StragglingCheck->click(); }); }},
        {"Bohr straggling", [&] { calc->put_StragglingModel(ElStraggBohr); },
         [&] { calculation([](TSetupCalculationForm& d) { d.StragglingModelGroup->button(0)->click(); }); }},
        {"Gaussian straggling", [&] { calc->put_StragglingShape(StraggShapeGaussian); },
         [&] { calculation([](TSetupCalculationForm& d) { d.StragglingShapeGroup->button(0)->click(); }); }},
        {"fast weighting", [&] { calc->put_CrossSecStraggling(1); },
         [&] { calculation([](TSetupCalculationForm& d) { d.ResonancesGroup->button(0)->click(); }); }},
        {"multiple scattering", [&] { calc->put_MultipleScattering(true); },
         [&] { calculation([](TSetupCalculationForm& d) { d.MultipleScatteringCheck->click(); }); }},
        {"no screening", [&] { calc->put_ScreeningModel(ScreeningNone); },
         [&] { calculation([](TSetupCalculationForm& d) { d.ScreeningModelGroup->button(0)->click(); }); }},
        {"Andersen-Ziegler stopping", [&] { calc->put_StoppingModel(ElStopAndersenZiegler); },
         [&] { calculation([](TSetupCalculationForm& d) { d.ElectronicStoppingSelectGroup->button(0)->click(); }); }},
        {"no nuclear stopping", [&] { calc->put_NuclearStoppingModel(NuclStopNone); },
         [&] { calculation([](TSetupCalculationForm& d) { d.NuclearStoppingSelectGroup->button(0)->click(); }); }},
        {"fixed outgoing steps",
         [&] {
             calc->put_AutoStepwidthOut(false);
             calc->put_dEout(100);
         },
         [&] {
             calculation([&](TSetupCalculationForm& d) {
                 d.OutIonStepWidth->button(1)->click();
                 type(d.dEoutEdit, "100");
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        c.bus();
        const TOutcome bus = Outcome();
        Start();
        c.dialog();
        const TOutcome dialog = Outcome();
        // (A new angle no longer proposes the table measured for 160°: the
        // fresh choice takes the Rutherford cross section of O, by both roads.)
        EXPECT_EQ(bus.Calculated, dialog.Calculated);
        EXPECT_TRUE(bus.Calculated);
        EXPECT_EQ(bus.Model, dialog.Model);
        EXPECT_EQ(bus.CrossSections, dialog.CrossSections);
        EXPECT_TRUE(bus.Counts == dialog.Counts);
    }
}

// Every option of the calculation object, with every value it takes (the
// calculation dialog's choices among them), saved in a document and opened
// again: the same options, and the same spectrum bit for bit. Straggling
// without a straggling model (model 0) is the value a document lost before.
// The shipped 16O(α,α0) table was measured for 160°: a fresh choice at
// another angle does not propose it (the Rutherford cross section of O
// covers its whole range again), a choice that keeps it at another angle is
// used with a remark naming the table and both angles, and an OK refused on
// overlapping data names them.
TEST_F(PutsAndDocumentsTest, ATableMeasuredForOneAngleIsUsedAtAnotherOnlyWithARemark)
{
    const std::string table = "O16_aa0_160deg_SigmaCalc.r33";
    auto find = [&](auto&& matches) {
        for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
            if (matches(*ListOfCrSecs->CrSecData[size_t(i)]))
                return i;
        return 0;
    };
    auto tableEntry = [&] {
        return find([&](const TCrSecData& d) { return d.FileName.find(table) != std::string::npos; });
    };
    auto oxygenRutherford = [&] {
        return find([](const TCrSecData& d) { return d.Typ == CrSecTypRBSRutherford && d.ZAA == 8; });
    };
    struct TProposal {
        bool Table = false, Rutherford = false;
        double RutherfordEMax = 0;
    } proposal;
    auto accept = [&](TReactForm& f) {
        proposal = {ListOfCrSecs->Choose[size_t(tableEntry())], ListOfCrSecs->Choose[size_t(oxygenRutherford())],
                    ListOfCrSecs->CrSecData[size_t(oxygenRutherford())]->EMax};
        return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    auto remark = [&](const std::vector<std::string>& shown, const char* angle) {
        return desktoptest::Contains(shown, table + ": measured at " + Numedit::FloatToStrX(2, 160) + "°") &&
               desktoptest::Contains(shown, "calculation's " + Numedit::FloatToStrX(2, std::atof(angle)) + "°");
    };

    // At 160° the fresh choice in the dialog proposes the table; the
    // calculation there makes no remark.
    Start(); // the table chosen by hand at 165°: used with the remark
    EXPECT_TRUE(remark(TakeMessages(), "165"));
    SetReactDialogHook(accept);
    setup->put_Theta(160);
    ASSERT_TRUE(app->CalculateSpectrum()) << testing::PrintToString(TakeMessages());
    EXPECT_TRUE(proposal.Table);
    EXPECT_LT(proposal.RutherfordEMax, ListOfCrSecs->CrSecData[size_t(tableEntry())]->EMin);
    EXPECT_FALSE(desktoptest::Contains(TakeMessages(), "measured at"));

    // At 120° the fresh choice does not propose it again.
    setup->put_Theta(120);
    ASSERT_TRUE(app->CalculateSpectrum()) << testing::PrintToString(TakeMessages());
    EXPECT_FALSE(proposal.Table);
    EXPECT_TRUE(proposal.Rutherford);
    EXPECT_GT(proposal.RutherfordEMax, 2000 * 3.0);
    EXPECT_FALSE(desktoptest::Contains(TakeMessages(), "measured at"));

    // A script that keeps the table at 120° or 170° (ticked, with
    // Rutherford below its range) calculates with the remark. A
    // confirmation after the choice made at 160° was dropped confirms the
    // list of the new angle, which does not propose the table.
    for (const char* angle : {"120", "170"}) {
        SCOPED_TRACE(angle);
        setup->put_Theta(160);
        crossSec->SelectSigmaCalcAll();
        ASSERT_TRUE(ListOfCrSecs->Choose[size_t(tableEntry())]);
        setup->put_Theta(std::atof(angle));
        crossSec->put_ReactionsChoosen(true);
        EXPECT_FALSE(ListOfCrSecs->Choose[size_t(tableEntry())]);
        const double rutherfordEMax = ListOfCrSecs->CrSecData[size_t(oxygenRutherford())]->EMax;
        EXPECT_GT(rutherfordEMax, 2000 * 3.0);
        crossSec->put_Choose(tableEntry(), true);
        crossSec->put_EMax(oxygenRutherford(), ListOfCrSecs->CrSecData[size_t(tableEntry())]->EMin - 1);
        TakeMessages();
        EXPECT_TRUE(app->CalculateSpectrum());
        EXPECT_TRUE(remark(TakeMessages(), angle));
        crossSec->put_EMax(oxygenRutherford(), rutherfordEMax);
    }

    // In the dialog at 120°, the table ticked again beside the whole
    // Rutherford range is refused by name; Cancel leaves no choice.
    setup->put_Theta(150);
    SetReactDialogHook([&](TReactForm& f) {
        ListOfCrSecs->Choose[size_t(tableEntry())] = true;
        TakeMessages();
        EXPECT_FALSE(f.OkClick());
        const std::vector<std::string> shown = TakeMessages();
        EXPECT_TRUE(desktoptest::Contains(shown, "Energy overlap in cross-sections: "))
            << testing::PrintToString(shown);
        EXPECT_TRUE(desktoptest::Contains(shown, table)) << testing::PrintToString(shown);
        EXPECT_TRUE(desktoptest::Contains(shown, "Rutherford")) << testing::PrintToString(shown);
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(app->CalculateSpectrum());
    EXPECT_TRUE(desktoptest::Contains(TakeMessages(), "No cross-sections chosen"));

    // A person who ticks it at 170° and keeps Rutherford below its range
    // gets the remark as well: the same rule on both roads.
    setup->put_Theta(170);
    SetReactDialogHook([&](TReactForm& f) {
        const int t = tableEntry();
        ListOfCrSecs->Choose[size_t(t)] = true;
        ListOfCrSecs->CrSecData[size_t(oxygenRutherford())]->EMax = ListOfCrSecs->CrSecData[size_t(t)]->EMin - 1;
        return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    TakeMessages();
    EXPECT_TRUE(app->CalculateSpectrum());
    EXPECT_TRUE(remark(TakeMessages(), "170"));
}

TEST_F(PutsAndDocumentsTest, EveryCalculationOptionSurvivesASavedDocument)
{
    Start();
    const QString base = QString::fromStdString(path("base.xtvd"));
    const QString saved = QString::fromStdString(path("saved.xtvd"));
    ASSERT_TRUE(app->SaveAs(base, 0));
    struct Case {
        const char* member;
        std::vector<double> values;
        std::function<void(double)> put;
    };
    auto on = [](double v) { return v != 0; };
    const Case cases[] = {
        {"dEin", {5, 12.5}, [&](double v) { calc->put_AutoStepwidthIn(false), calc->put_dEin(v); }},
        {"dEout", {50, 250}, [&](double v) { calc->put_AutoStepwidthOut(false), calc->put_dEout(v); }},
        {"Emin", {0, 0.5, 25}, [&](double v) { calc->put_Emin(v); }},
        {"Straggling", {0, 1}, [&](double v) { calc->put_Straggling(on(v)); }},
        // Isotopes off makes every element one particle of its mean mass,
        // which a document holds as the isotope of the rounded mass: only
        // the option's other value is taken here.
        {"Isotopes", {1}, [&](double v) { calc->put_Isotopes(on(v)); }},
        {"DualScattering", {1, 0}, [&](double v) { calc->put_DualScattering(on(v)); }},
        {"MultipleScattering", {1, 0}, [&](double v) { calc->put_MultipleScattering(on(v)); }},
        {"AutoStepwidthIn", {0, 1}, [&](double v) { calc->put_AutoStepwidthIn(on(v)); }},
        {"AutoStepwidthOut", {0, 1}, [&](double v) { calc->put_AutoStepwidthOut(on(v)); }},
        {"NumberOfDVariations", {3, 10}, [&](double v) { calc->put_NumberOfDVariations(int(v)); }},
        {"NumberOfAngleVariations", {4, 20}, [&](double v) { calc->put_NumberOfAngleVariations(int(v)); }},
        {"ElementSpectra", {0, 1}, [&](double v) { calc->put_ElementSpectra(on(v)); }},
        {"IsotopeSpectra", {1, 0}, [&](double v) { calc->put_IsotopeSpectra(on(v)); }},
        {"ZBStopping", {0, 1}, [&](double v) { calc->put_ZBStopping(on(v)); }},
        {"HighEnergyStopping", {0, 1}, [&](double v) { calc->put_HighEnergyStopping(on(v)); }},
        {"SubstrateRoughnessDimension", {0, 1, 2}, [&](double v) { calc->put_SubstrateRoughnessDimension(int(v)); }},
        // Straggling on with each model, model 0 (none) included.
        {"StragglingModel",
         {0, 1, 2, 3},
         [&](double v) { calc->put_Straggling(true), calc->put_StragglingModel(int(v)); }},
        // The model chosen is kept while straggling is off.
        {"StragglingModel, straggling off",
         {0, 1, 3},
         [&](double v) { calc->put_StragglingModel(int(v)), calc->put_Straggling(false); }},
        {"ScreeningModel", {0, 1, 2, 3}, [&](double v) { calc->put_ScreeningModel(int(v)); }},
        {"PUModel", {0, 1}, [&](double v) { calc->put_PUModel(int(v)); }},
        {"LogFile", {1, 0}, [&](double v) { calc->put_LogFile(on(v)); }},
        {"CreateSpectrum", {0, 1}, [&](double v) { calc->put_CreateSpectrum(on(v)); }},
        {"CrossSecStraggling", {1, 2}, [&](double v) { calc->put_CrossSecStraggling(int(v)); }},
        {"StragglingShape", {0, 1}, [&](double v) { calc->put_StragglingShape(int(v)); }},
        {"DualScatteringRoughness", {0, 1}, [&](double v) { calc->put_DualScatteringRoughness(int(v)); }},
        // 3 (user tables) and 4 (SRIM) have no data here: the calculation
        // refuses them before and after the document alike.
        {"StoppingModel", {0, 1, 2, 3, 4}, [&](double v) { calc->put_StoppingModel(int(v)); }},
        {"NuclearStoppingModel", {0, 1}, [&](double v) { calc->put_NuclearStoppingModel(int(v)); }},
        {"CreateSpectrumFromLayerNr", {0, 1, 2}, [&](double v) { calc->put_CreateSpectrumFromLayerNr(int(v)); }},
        {"CalculateToEMin", {1, 0}, [&](double v) { calc->put_CalculateToEMin(on(v)); }},
    };
    for (const Case& c : cases) {
        for (double v : c.values) {
            SCOPED_TRACE(std::string(c.member) + " " + std::to_string(v));
            ASSERT_TRUE(app->Open(base, 0));
            c.put(v);
            const TOutcome before = Outcome();
            const bool elementMark = calc->get_ElementSpectra(), isotopeMark = calc->get_IsotopeSpectra();
            ASSERT_TRUE(app->SaveAs(saved, 0));
            ASSERT_TRUE(app->Open(saved, 0));
            const TOutcome after = Outcome();
            EXPECT_EQ(after.Model, before.Model);
            EXPECT_EQ(calc->get_ElementSpectra(), elementMark);
            EXPECT_EQ(calc->get_IsotopeSpectra(), isotopeMark);
            EXPECT_EQ(after.Calculated, before.Calculated);
            EXPECT_TRUE(after.Counts == before.Counts);
        }
    }
    EXPECT_FALSE(Calc->LogFile); // the last document had none

    // An empty straggling model in a document of another program is left
    // as the options' own, with a remark.
    ASSERT_TRUE(app->Open(base, 0));
    calc->put_Straggling(true);
    calc->put_StragglingModel(ElStraggNone);
    ASSERT_TRUE(app->SaveAs(saved, 0));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    const qsizetype at = text.indexOf("tarvexversionnr>");
    const qsizetype end = text.indexOf("</", at);
    ASSERT_GT(at, 0);
    text.remove(at + 16, end - at - 16);
    text.replace("<tarvex:xtvdversionnr>1.1</tarvex:xtvdversionnr>", "");
    const QString foreign = QString::fromStdString(path("foreign.xml"));
    QFile g(foreign);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(text);
    g.close();
    TakeMessages();
    ASSERT_TRUE(app->Open(foreign, 0));
    EXPECT_EQ(Calc->ElectronicStragglingModel, ElStraggChu);
    EXPECT_TRUE(desktoptest::Contains(TakeMessages(), "The energy-loss straggling model is empty"));
}

// Isotope abundances and masses a script puts reach the document as they
// are: reopened, silicon in the SiO2 layer holds the same abundances and
// masses, and the spectrum is the same. The edits keep the mix's sum (an
// abundance moved by 1e-7 or by 0.01 from the natural one, a mix in
// sixteenths) or change a mass alone; the natural mix itself sums to 1, so
// that an abundance moved from it and back by the others is a mix that sums
// to 1 too.
TEST_F(PutsAndDocumentsTest, IsotopeAbundancesAndMassesSurviveASavedDocument)
{
    Start();
    const QString base = QString::fromStdString(path("isobase.xtvd"));
    const QString saved = QString::fromStdString(path("isosaved.xtvd"));
    ASSERT_TRUE(app->SaveAs(base, 0));
    // The element order of a layer is the document's, so silicon is looked
    // for again after each opening.
    auto silicon = [&] {
        for (int el = 1; el <= target->get_NumberOfElements(2); ++el)
            if (target->get_ElementZ(2, el) == 14)
                return el;
        return 0;
    };
    auto move = [&](int el, int from, int to, double amount) {
        target->put_IsotopeConcentration(2, el, from, target->get_IsotopeConcentration(2, el, from) - amount);
        target->put_IsotopeConcentration(2, el, to, target->get_IsotopeConcentration(2, el, to) + amount);
    };
    struct Case {
        const char* what;
        std::function<void(int)> put;
    };
    const Case cases[] = {
        {"natural", [](int) {}},
        {"28Si to 30Si by 1e-7", [&](int el) { move(el, 1, 3, 1e-7); }},
        {"28Si to 29Si by 0.01", [&](int el) { move(el, 1, 2, 0.01); }},
        {"sixteenths",
         [&](int el) {
             target->put_IsotopeConcentration(2, el, 1, 13 / 16.0);
             target->put_IsotopeConcentration(2, el, 2, 2 / 16.0);
             target->put_IsotopeConcentration(2, el, 3, 1 / 16.0);
         }},
        {"28Si of mass 28.0", [&](int el) { target->put_IsotopeMass(2, el, 1, 28.0); }},
        {"30Si of mass 30.0 and 29Si to 28Si by 0.02",
         [&](int el) { target->put_IsotopeMass(2, el, 3, 30.0), move(el, 2, 1, 0.02); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app->Open(base, 0));
        int el = silicon();
        ASSERT_GT(el, 0);
        ASSERT_EQ(target->get_NumberOfIsotopes(2, el), 3);
        c.put(el);
        std::vector<double> abundances, masses;
        for (int iso = 1; iso <= 3; ++iso) {
            abundances.push_back(target->get_IsotopeConcentration(2, el, iso));
            masses.push_back(target->get_IsotopeMass(2, el, iso));
        }
        const TOutcome before = Outcome();
        ASSERT_TRUE(before.Calculated);
        TakeMessages();
        ASSERT_TRUE(app->SaveAs(saved, 0));
        EXPECT_FALSE(desktoptest::Contains(TakeMessages(), "sum to"));
        ASSERT_TRUE(app->Open(saved, 0));
        EXPECT_TRUE(TakeMessages().empty());
        el = silicon();
        ASSERT_GT(el, 0);
        ASSERT_EQ(target->get_NumberOfIsotopes(2, el), 3);
        for (int iso = 1; iso <= 3; ++iso) {
            // The document's number form keeps 15 digits.
            EXPECT_NEAR(target->get_IsotopeConcentration(2, el, iso), abundances[size_t(iso - 1)],
                        1e-14 * abundances[size_t(iso - 1)])
                << iso;
            EXPECT_EQ(target->get_IsotopeMass(2, el, iso), masses[size_t(iso - 1)]) << iso;
        }
        const TOutcome after = Outcome();
        ASSERT_TRUE(after.Calculated);
        ASSERT_EQ(after.Counts.size(), before.Counts.size());
        // Values rounded to the document's 15 digits move single channels
        // by up to about 1e-12 of the peak.
        const double peak = *std::max_element(before.Counts.begin(), before.Counts.end());
        for (size_t ch = 0; ch < before.Counts.size(); ++ch)
            ASSERT_NEAR(after.Counts[ch], before.Counts[ch], 1e-9 * peak) << "channel " << ch;
    }
}

// A value a script reads and writes back leaves the model as it was, bit
// for bit, also where the bus converts (degrees, FWHM, amounts): here after
// puts whose conversions do not come back exactly.
TEST_F(PutsAndDocumentsTest, AValueReadAndPutBackLeavesTheModel)
{
    Start();
    setup->put_Alpha(30);
    setup->put_Beta(17.3);
    setup->put_Theta(161.7);
    setup->put_Beamspread(13.7);
    setup->put_RiseTime(0.37);
    setup->put_TOFTimeResolution(2.3e-10);
    target->put_LayerRoughness(2, 5.999999999999634);
    target->put_HasLayerRoughness(2, true);
    target->put_SubstrateRoughness(2.7);
    target->put_HasSubstrateRoughness(true);
    target->put_ElementAmount(2, 1, 1234.567);
    target->put_HasLayerPorosity(2, true);
    target->put_PorosityFraction(2, 0.3);
    target->put_PoreDiameter(2, 17.1);
    target->put_StoppingFactor(2, 2, 1.07);
    struct Pair {
        const char* name;
        std::function<void()> readAndPutBack;
    };
    const Pair pairs[] = {
        {"Energy", [&] { setup->put_Energy(setup->get_Energy()); }},
        {"Theta", [&] { setup->put_Theta(setup->get_Theta()); }},
        {"Alpha", [&] { setup->put_Alpha(setup->get_Alpha()); }},
        {"Beta", [&] { setup->put_Beta(setup->get_Beta()); }},
        {"ParticlesSr", [&] { setup->put_ParticlesSr(setup->get_ParticlesSr()); }},
        {"CalibrationOffset", [&] { setup->put_CalibrationOffset(setup->get_CalibrationOffset()); }},
        {"CalibrationLinear", [&] { setup->put_CalibrationLinear(setup->get_CalibrationLinear()); }},
        {"CalibrationQuadratic", [&] { setup->put_CalibrationQuadratic(setup->get_CalibrationQuadratic()); }},
        {"DetectorResolution", [&] { setup->put_DetectorResolution(setup->get_DetectorResolution()); }},
        {"Beamspread", [&] { setup->put_Beamspread(setup->get_Beamspread()); }},
        {"RiseTime", [&] { setup->put_RiseTime(setup->get_RiseTime()); }},
        {"TOFTimeResolution", [&] { setup->put_TOFTimeResolution(setup->get_TOFTimeResolution()); }},
        {"Name", [&] { projectile->put_Name(projectile->get_Name()); }},
        {"Charge", [&] { projectile->put_Charge(projectile->get_Charge()); }},
        {"Mass", [&] { projectile->put_Mass(projectile->get_Mass()); }},
        {"LayerThickness", [&] { target->put_LayerThickness(2, target->get_LayerThickness(2)); }},
        {"LayerRoughness", [&] { target->put_LayerRoughness(2, target->get_LayerRoughness(2)); }},
        {"SubstrateRoughness", [&] { target->put_SubstrateRoughness(target->get_SubstrateRoughness()); }},
        {"ElementConcentration",
         [&] { target->put_ElementConcentration(2, 1, target->get_ElementConcentration(2, 1)); }},
        {"ElementAmount", [&] { target->put_ElementAmount(2, 1, target->get_ElementAmount(2, 1)); }},
        {"ElementName", [&] { target->put_ElementName(2, 2, target->get_ElementName(2, 2)); }},
        {"PorosityFraction", [&] { target->put_PorosityFraction(2, target->get_PorosityFraction(2)); }},
        {"PoreDiameter", [&] { target->put_PoreDiameter(2, target->get_PoreDiameter(2)); }},
        {"StoppingFactor", [&] { target->put_StoppingFactor(2, 2, target->get_StoppingFactor(2, 2)); }},
        {"dEout", [&] { calc->put_dEout(calc->get_dEout()); }},
        {"Emin", [&] { calc->put_Emin(calc->get_Emin()); }},
    };
    auto model = [] { return SetupText() + " | " + CalcText(*::Calc) + " | " + TargetText(); };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const std::string before = model();
        const bool chosen = crossSec->get_ReactionsChoosen();
        p.readAndPutBack();
        EXPECT_EQ(model(), before);
        EXPECT_EQ(crossSec->get_ReactionsChoosen(), chosen);
    }
}

// A layer whose concentrations do not sum to 1, or that holds an element
// twice, is kept over the bus as it was put; the calculation refuses the sum,
// saving says that the document will be read normalised, and reading it
// normalises with a remark.
TEST_F(PutsAndDocumentsTest, ALayerNotSummingToOneIsKeptRefusedAndSaidSo)
{
    Start();
    target->put_ElementConcentration(2, 1, 0.5);
    target->put_ElementConcentration(2, 2, 0.4);
    ASSERT_TRUE(target->AddLayer());
    ASSERT_TRUE(target->AddElementProperties(3, {14, 14}, {0.25, 0.75}));
    target->put_LayerThickness(3, 500);
    EXPECT_EQ(target->get_ElementConcentration(2, 1), 0.5);
    EXPECT_EQ(target->get_ElementConcentration(2, 2), 0.4);
    EXPECT_EQ(target->get_NumberOfElements(3), 2);
    TakeMessages();
    EXPECT_FALSE(app->CalculateSpectrum());
    EXPECT_TRUE(desktoptest::Contains(TakeMessages(), "The sum of concentrations is not equal to 1 in target layer 2"));
    EXPECT_EQ(target->get_ElementConcentration(2, 2), 0.4);

    const QString file = QString::fromStdString(path("unnormalised.xtvd"));
    ASSERT_TRUE(app->SaveAs(file, 0));
    const std::vector<std::string> saving = TakeMessages();
    EXPECT_TRUE(desktoptest::Contains(saving, "target layer 2: the concentrations sum to 0.9, not 1"));
    EXPECT_TRUE(desktoptest::Contains(saving, "target layer 3 holds an element more than once"));
    EXPECT_FALSE(desktoptest::Contains(saving, "target layer 1"));

    ASSERT_TRUE(app->Open(file, 0));
    const std::vector<std::string> reading = TakeMessages();
    EXPECT_TRUE(desktoptest::Contains(reading, "Layer 2: the concentrations sum to 0.9"));
    EXPECT_TRUE(desktoptest::Contains(reading, "Layer 3 holds an element more than once"));
    EXPECT_FALSE(desktoptest::Contains(reading, "Layer 1"));
    EXPECT_DOUBLE_EQ(target->get_ElementConcentration(2, 1), 0.4 / 0.9); // O first, by atomic number
    EXPECT_EQ(target->get_NumberOfElements(3), 1);
    EXPECT_EQ(target->get_ElementConcentration(3, 1), 1.0);
    EXPECT_TRUE(app->CalculateSpectrum());
}

// Each number a document holds in a unit of its own (keV read through eV,
// times in µs or ns, angles in degrees) or as the largest number there is,
// put at the largest value its field takes, saved and reopened: the same
// value, bit for bit, never an infinity or a number rounded beyond the range
// on the way.
TEST_F(PutsAndDocumentsTest, TheLargestValueOfEachFieldReopensAsPut)
{
    Start();
    const QString saved = QString::fromStdString(path("largest.xtvd"));
    constexpr double Largest = std::numeric_limits<double>::max();
    struct Case {
        const char* member;
        double value;
        std::function<void(double)> put;
        std::function<double()> get;
    };
    const Case cases[] = {
        {"Energy", 1e6, [&](double v) { setup->put_Energy(v); }, [&] { return setup->get_Energy(); }},
        {"Theta", 180, [&](double v) { setup->put_Theta(v); }, [&] { return setup->get_Theta(); }},
        {"Alpha", 89.99, [&](double v) { setup->put_Alpha(v); }, [&] { return setup->get_Alpha(); }},
        {"Beta", 180, [&](double v) { setup->put_Beta(v); }, [&] { return setup->get_Beta(); }},
        {"ParticlesSr", 1e300, [&](double v) { setup->put_ParticlesSr(v); }, [&] { return setup->get_ParticlesSr(); }},
        {"Beamspread", 1e6, [&](double v) { setup->put_Beamspread(v); }, [&] { return setup->get_Beamspread(); }},
        {"CalibrationOffset", -1e6, [&](double v) { setup->put_CalibrationOffset(v); },
         [&] { return setup->get_CalibrationOffset(); }},
        {"CalibrationLinear", 1e6, [&](double v) { setup->put_CalibrationLinear(v); },
         [&] { return setup->get_CalibrationLinear(); }},
        {"CalibrationQuadratic", -1e6, [&](double v) { setup->put_CalibrationQuadratic(v); },
         [&] { return setup->get_CalibrationQuadratic(); }},
        {"DetectorResolution", 1e6, [&](double v) { setup->put_DetectorResolution(v); },
         [&] { return setup->get_DetectorResolution(); }},
        {"RealTime", Largest, [&](double v) { setup->put_RealTime(v); }, [&] { return setup->get_RealTime(); }},
        {"LiveTime", Largest, [&](double v) { setup->put_LiveTime(v); }, [&] { return setup->get_LiveTime(); }},
        {"RiseTime", 1e6, [&](double v) { setup->put_RiseTime(v); }, [&] { return setup->get_RiseTime(); }},
        {"PURResolution", 1, [&](double v) { setup->put_PURResolution(v); },
         [&] { return setup->get_PURResolution(); }},
        {"TOFLength", Largest, [&](double v) { setup->put_DetectorType(1), setup->put_TOFLength(v); },
         [&] { return setup->get_TOFLength(); }},
        {"TOFTimeResolution", 1, [&](double v) { setup->put_DetectorType(1), setup->put_TOFTimeResolution(v); },
         [&] { return setup->get_TOFTimeResolution(); }},
        {"dEin", 1e6, [&](double v) { calc->put_AutoStepwidthIn(false), calc->put_dEin(v); },
         [&] { return calc->get_dEin(); }},
        {"dEout", 1e6, [&](double v) { calc->put_AutoStepwidthOut(false), calc->put_dEout(v); },
         [&] { return calc->get_dEout(); }},
        {"Emin", 1e6, [&](double v) { calc->put_Emin(v); }, [&] { return calc->get_Emin(); }},
        {"LayerThickness", Largest, [&](double v) { target->put_LayerThickness(2, v); },
         [&] { return target->get_LayerThickness(2); }},
        {"SubstrateRoughness", 180,
         [&](double v) { target->put_HasSubstrateRoughness(true), target->put_SubstrateRoughness(v); },
         [&] { return target->get_SubstrateRoughness(); }},
        {"LayerRoughness", 1e100,
         [&](double v) { target->put_HasLayerRoughness(2, true), target->put_LayerRoughness(2, v); },
         [&] { return target->get_LayerRoughness(2); }},
        {"PorosityFraction", 1,
         [&](double v) { target->put_HasLayerPorosity(2, true), target->put_PorosityFraction(2, v); },
         [&] { return target->get_PorosityFraction(2); }},
        {"PoreDiameter", Largest,
         [&](double v) { target->put_HasLayerPorosity(2, true), target->put_PoreDiameter(2, v); },
         [&] { return target->get_PoreDiameter(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        Start();
        TakeMessages();
        c.put(c.value);
        // (a put in other units than the model's may come back a bit off)
        const double put = c.get();
        ASSERT_NEAR(put, c.value, 1e-9 * std::fabs(c.value)) << testing::PrintToString(TakeMessages());
        ASSERT_TRUE(app->SaveAs(saved, 0));
        ASSERT_TRUE(app->Open(saved, 0)) << testing::PrintToString(TakeMessages());
        if (c.member == std::string("Beamspread") || c.member == std::string("RiseTime"))
            // held as sigmas and written as a width, held as a rise time and
            // written as a shaping time (its 1/1.9): back within the 15
            // digits a document gives
            EXPECT_NEAR(c.get(), put, 1e-14 * put);
        else
            EXPECT_EQ(Bits(c.get()), Bits(put));
    }
}

// A choice counts only for a nuclide of the target: when the reactions still
// chosen are those of an element the target no longer holds, the calculation
// is refused as one without any choice (a document of the model holds no
// such reaction, and so is refused too), not calculated as an empty spectrum.
TEST_F(PutsAndDocumentsTest, AChoiceForNoNuclideOfTheTargetIsNoChoice)
{
    Start();
    crossSec->UnselectRutherford(14);
    crossSec->UnselectRutherford(8);
    for (int i = 1; i <= crossSec->get_Count(); ++i)
        if (crossSec->get_FileName(i).contains("O16_aa0_160deg"))
            crossSec->put_Choose(i, false);
    ASSERT_TRUE(target->DeleteLayer(1));
    bool stale = false;
    for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
        stale = stale || (ListOfCrSecs->Choose[size_t(i)] && ListOfCrSecs->CrSecData[size_t(i)]->ZAA == 79);
    ASSERT_TRUE(stale) << "the list no longer holds gold's choice: the case is not reached";
    TakeMessages();
    EXPECT_FALSE(app->CalculateSpectrum());
    EXPECT_TRUE(desktoptest::Contains(TakeMessages(), "No cross-sections given"));
    // Choosing silicon again calculates.
    crossSec->SelectRutherford(14);
    EXPECT_TRUE(app->CalculateSpectrum()) << testing::PrintToString(TakeMessages());
}

// Each put that drops the reaction choice (the 16O table chosen before beside
// the Rutherford cross sections), then saved and reopened: the reopened model
// holds no choice either. With messages off the calculation refuses with the
// same words before saving and after reopening, and the save says that the
// document holds no choice; with messages on the reaction dialog asks, before
// saving as after. A document of an earlier version, without the mark, takes
// the list it holds as the choice, as it always did.
TEST_F(PutsAndDocumentsTest, ADroppedReactionChoiceIsSavedAndReopenedAsNone)
{
    const QString file = QString::fromStdString(path("dropped.xtvd"));
    struct Case {
        const char* what;
        std::function<void()> put;
    };
    const Case cases[] = {
        {"the ion's name", [&] { projectile->put_Name("H"); }},
        {"the ion's charge and mass", [&] { projectile->put_Charge(3), projectile->put_Mass(7); }},
        {"the ion's mass", [&] { projectile->put_Mass(3); }},
        {"the scattering angle", [&] { setup->put_Theta(150); }},
        {"the isotopes option", [&] { calc->put_Isotopes(false); }},
        {"an element changed in its layer", [&] { target->put_ElementName(1, 1, "Pt"); }},
        {"an element added to its layer", [&] { EXPECT_TRUE(target->AddElementProperties(2, {26}, {0.1})); }},
    };
    int asked = 0;
    SetReactDialogHook([&](TReactForm& f) {
        ++asked;
        f.CancelClick();
        return int(QDialog::Rejected);
    });
    auto refusals = [&](int expectedAsked) {
        app->put_ShowMessages(false);
        (void)app->get_LastMessage();
        EXPECT_FALSE(app->CalculateSpectrum());
        const QString refusal = app->get_LastMessage();
        app->put_ShowMessages(true);
        asked = 0;
        EXPECT_FALSE(app->CalculateSpectrum());
        EXPECT_EQ(asked, expectedAsked);
        app->put_ShowMessages(false);
        return refusal.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        c.put();
        ASSERT_FALSE(crossSec->get_ReactionsChoosen());
        const std::string refusal = refusals(1);
        EXPECT_NE(refusal.find("No reactions are chosen: "), std::string::npos) << refusal;
        ASSERT_TRUE(app->SaveAs(file, 0));
        EXPECT_TRUE(app->get_LastMessage().contains("was saved without a choice of reactions"));
        ASSERT_TRUE(app->Open(file, 0));
        EXPECT_TRUE(app->get_LastMessage().contains("The document was saved without a choice of reactions"));
        EXPECT_FALSE(crossSec->get_ReactionsChoosen());
        EXPECT_EQ(refusals(1), refusal);
        app->put_ShowMessages(true);
    }

    std::string text = testsupport::readFile(file.toStdString());
    const size_t from = text.find("<tarvex:reactionsnotchosen>");
    const size_t to = text.find("</tarvex:reactionsnotchosen>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    text.erase(from, to + std::strlen("</tarvex:reactionsnotchosen>") - from);
    const std::string earlier = path("earlier.xtvd");
    testsupport::writeFile(earlier, text);
    ASSERT_TRUE(app->Open(QString::fromStdString(earlier), 0));
    EXPECT_TRUE(crossSec->get_ReactionsChoosen());
}

// An element's isotope mix reopens as it was saved, and the layer's
// concentrations with it. Within the calculation's tolerance of the sum
// (0.9995, 1, 1.0005) the model is the same bit for bit and so is the
// spectrum; beyond it (0.9, 1.4175) the calculation refuses the mix after
// reopening as it did before saving.
TEST_F(PutsAndDocumentsTest, AnIsotopeMixReopensAsSavedWhateverItsSum)
{
    const QString file = QString::fromStdString(path("mix.xtvd"));
    auto silicon = [&] {
        for (int el = 1; el <= target->get_NumberOfElements(2); ++el)
            if (target->get_ElementZ(2, el) == 14)
                return el;
        return 0;
    };
    auto elements = LayerElementsBitForBit;
    for (const double sum : {0.9995, 1.0, 1.0005, 0.9, 1.4175}) {
        SCOPED_TRACE(sum);
        Start();
        const int el = silicon();
        ASSERT_GT(el, 0);
        ASSERT_EQ(target->get_NumberOfIsotopes(2, el), 3);
        const double sixteenths[] = {13, 2, 1};
        for (int iso = 1; iso <= 3; ++iso)
            target->put_IsotopeConcentration(2, el, iso, sixteenths[iso - 1] / 16 * sum);
        const std::vector<std::string> model = elements();
        TakeMessages();
        const TOutcome before = Outcome();
        const std::vector<std::string> said = TakeMessages();
        EXPECT_EQ(before.Calculated, std::fabs(sum - 1) <= 0.001);
        ASSERT_TRUE(app->SaveAs(file, 0));
        ASSERT_TRUE(app->Open(file, 0));
        TakeMessages();
        EXPECT_EQ(elements(), model);
        const TOutcome after = Outcome();
        EXPECT_EQ(after.Calculated, before.Calculated);
        EXPECT_EQ(TakeMessages(), said);
        ASSERT_EQ(after.Counts.size(), before.Counts.size());
        if (!before.Calculated)
            continue;
        const double peak = *std::max_element(before.Counts.begin(), before.Counts.end());
        for (size_t ch = 0; ch < before.Counts.size(); ++ch)
            ASSERT_NEAR(after.Counts[ch], before.Counts[ch], 1e-9 * peak) << "channel " << ch;
    }
}

// A thin oxygen film at 160° and 3100 keV, where the shipped 16O(α,α0) table
// (from 1769 keV on) is proposed and Rutherford ends just below it. "No
// SigmaCalc" in the Reactions dialog or over the bus gives Rutherford its
// whole range back: the film's counts are those of the Rutherford cross
// section at the beam energy. The table's row unticked by hand leaves the
// energies above 1769 keV without a cross section, and the calculation names
// them.
TEST_F(PutsAndDocumentsTest, TakingTheTableAwayLeavesOxygenWithTheRutherfordCrossSection)
{
    constexpr double kE0 = 3100, kThetaDeg = 160, kNdO = 1e13, kD = 10; // keV, °, particles·sr, 1e15 at/cm²
    // The laboratory Rutherford cross section (mb/sr), unscreened, of 4He on 16O.
    const double theta = kThetaDeg * Units::DegToRad, M1 = 4.002603, M2 = 15.994915;
    const double a = 2 * 8 * 1.43996448e-10 / (4 * kE0); // cm (e²: keV·cm)
    const double root = std::sqrt(M2 * M2 - M1 * M1 * std::pow(std::sin(theta), 2));
    const double sigma =
        a * a * 4 * std::pow(root + M2 * std::cos(theta), 2) / (M2 * std::pow(std::sin(theta), 4) * root) * 1e27;
    // The film loses about 0.4 keV: the cross section changes by 0.03 % across it.
    const double expected = kNdO * kD * 1e15 * sigma * 1e-27;

    auto table = [] {
        for (int i = 1; i <= ListOfCrSecs->NumberOfCrSecs; ++i)
            if (ListOfCrSecs->CrSecData[size_t(i)]->FileName.find("O16_aa0_160deg") != std::string::npos)
                return i;
        return 0;
    };
    struct TRoad {
        const char* name;
        std::function<void()> choose;
        bool whole; // Rutherford over the whole range; otherwise the uncovered energies are named
    };
    const std::vector<TRoad> roads = {
        {"No SigmaCalc in the Reactions dialog",
         [] {
             SetReactDialogHook([](TReactForm& f) {
                 f.NoSigmaCalcClick();
                 return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
             });
         },
         true},
        {"UnselectSigmaCalc over the bus",
         [&] {
             crossSec->SelectSigmaCalcAll();
             EXPECT_TRUE(ListOfCrSecs->Choose[size_t(table())]);
             crossSec->UnselectSigmaCalc(8);
             crossSec->put_ReactionsChoosen(true);
         },
         true},
        {"the table's row unticked in the dialog",
         [&] {
             SetReactDialogHook([&](TReactForm& f) {
                 ListOfCrSecs->Choose[size_t(table())] = false;
                 return f.OkClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
             });
         },
         false},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.name);
        PutHeSetup(kE0, kThetaDeg, kNdO);
        calc->put_ScreeningModel(0);
        ASSERT_TRUE(target->DeleteAllLayer());
        ASSERT_TRUE(target->AddLayer());
        ASSERT_TRUE(target->AddElementProperties(1, {8}, {1.0}));
        target->put_LayerThickness(1, kD);
        app->put_ShowMessages(true);
        road.choose();
        TakeMessages();
        ASSERT_TRUE(app->CalculateSpectrum());
        const std::vector<std::string> shown = TakeMessages();
        ASSERT_GT(table(), 0);
        const TCrSecData& t = *ListOfCrSecs->CrSecData[size_t(table())];
        ASSERT_NEAR(t.EMin, 1769, 1);
        double sum = 0;
        const QCPGraph* sim = form->RBSChart()->SimSeries;
        for (int i = 0; i < TRBSChart::PointCount(sim); ++i)
            sum += TRBSChart::PointY(sim, i);
        const std::string gap = "16O backscattering: " + Numedit::FloatToStrX(3, t.EMin - 0.001) + " to " +
                                Numedit::FloatToStrX(3, kE0) + " keV";
        if (road.whole) {
            EXPECT_NEAR(sum, expected, 0.005 * expected);
            EXPECT_FALSE(desktoptest::Contains(shown, "No chosen cross section covers"))
                << testing::PrintToString(shown);
        } else {
            // The oxygen signal is gone but for a few counts.
            EXPECT_LT(sum, 0.01 * expected);
            EXPECT_TRUE(desktoptest::Contains(shown, gap)) << testing::PrintToString(shown);
        }
    }
}

// Hydrogen's isotope mix reopens as it was saved, as every element's does:
// one element with its abundances as written (not split into H and D, not
// scaled into its layer), so that the layer's concentrations stay C 0.5 /
// H 0.5. A natural mix, a deuterated one summing to 1 and one with 1H put
// 5e-4 high (within the calculation's tolerance) calculate the same
// spectrum before saving and after reopening; one summing to 1.2 is refused
// before and after with the same words. Reopening remarks on nothing.
TEST_F(PutsAndDocumentsTest, HydrogensIsotopeMixReopensAsSaved)
{
    const QString file = QString::fromStdString(path("hydrogen.xtvd"));
    const struct {
        const char* name;
        double plus1H, plus2H; // beside the natural abundances
        double deuterium;      // >0: 1H 1-deuterium, 2H deuterium instead
    } mixes[] = {
        {"natural", 0, 0, 0},
        {"deuterated, summing to 1", 0, 0, 0.1},
        {"1H 5e-4 high", 5e-4, 0, 0},
        {"summing to 1.2", 0.2, 0, 0},
    };
    for (const auto& mix : mixes) {
        SCOPED_TRACE(mix.name);
        Start();
        ASSERT_TRUE(target->DeleteAllLayer());
        ASSERT_TRUE(target->AddLayer());
        ASSERT_TRUE(target->AddElementProperties(1, {79}, {1.0}));
        target->put_LayerThickness(1, 100);
        ASSERT_TRUE(target->AddLayer());
        ASSERT_TRUE(target->AddElementProperties(2, {6, 1}, {0.5, 0.5}));
        target->put_LayerThickness(2, 3000);
        int h = 0;
        for (int el = 1; el <= target->get_NumberOfElements(2); ++el)
            if (target->get_ElementZ(2, el) == 1)
                h = el;
        ASSERT_GT(h, 0);
        // (1H, 2H and the atom data's 3H, of abundance 0)
        ASSERT_GE(target->get_NumberOfIsotopes(2, h), 2);
        ASSERT_EQ(std::lround(target->get_IsotopeMass(2, h, 1)), 1);
        ASSERT_EQ(std::lround(target->get_IsotopeMass(2, h, 2)), 2);
        const double natural[] = {target->get_IsotopeConcentration(2, h, 1), target->get_IsotopeConcentration(2, h, 2)};
        if (mix.deuterium > 0) {
            target->put_IsotopeConcentration(2, h, 1, 1 - mix.deuterium);
            target->put_IsotopeConcentration(2, h, 2, mix.deuterium);
        } else {
            target->put_IsotopeConcentration(2, h, 1, natural[0] + mix.plus1H);
            target->put_IsotopeConcentration(2, h, 2, natural[1] + mix.plus2H);
        }
        const std::vector<std::string> model = LayerElementsBitForBit();
        TakeMessages();
        const TOutcome before = Outcome();
        const std::vector<std::string> said = TakeMessages();
        EXPECT_EQ(before.Calculated, mix.plus1H < 0.1) << testing::PrintToString(said);
        ASSERT_TRUE(app->SaveAs(file, 0));
        (void)app->get_LastMessage();
        ASSERT_TRUE(app->Open(file, 0));
        EXPECT_EQ(app->get_LastMessage(), QString());
        TakeMessages();
        EXPECT_EQ(LayerElementsBitForBit(), model);
        EXPECT_DOUBLE_EQ(Target->Layer(2).Element(1).c + Target->Layer(2).Element(2).c, 1.0);
        const TOutcome after = Outcome();
        EXPECT_EQ(after.Calculated, before.Calculated);
        EXPECT_EQ(TakeMessages(), said);
        ASSERT_EQ(after.Counts.size(), before.Counts.size());
        if (!before.Calculated)
            continue;
        const double peak = *std::max_element(before.Counts.begin(), before.Counts.end());
        for (size_t ch = 0; ch < before.Counts.size(); ++ch)
            ASSERT_NEAR(after.Counts[ch], before.Counts[ch], 1e-9 * peak) << "channel " << ch;
    }
}
