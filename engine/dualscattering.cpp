// Dual scattering: the second-generation passes of one depth step, and the
// dual-scattering background of smooth and rough targets.

#include "engine/dsgrid.h"
#include "engine/modelobjects.h" // the program-wide Calc of CalculateDSBackground
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// While a dual-scattering call runs, the context's Calc, Setup and Window are working
// copies (options of the second generation, the setup of the cell under way,
// an empty window); the program's own objects are put back however the call
// ends. Setup's own NdO is lowered by what the second generation took.
class TSecondGenerationModel {
public:
    // The initializer list captures the program's Calc, Setup and Window before the body repoints
    // C, so the destructor can put them back. The working copies start equal to the program's
    // objects.
    explicit TSecondGenerationModel(TCalcContext& C) : C(C), FCalc(C.Calc), FSetup(C.Setup), FWindow(C.Window)
    {
        FWorkCalc.SetEqual(*C.Calc);
        FWorkSetup.SetEqual(*C.Setup);
        C.Calc = &FWorkCalc;
        C.Setup = &FWorkSetup;
        C.Window = &FEmptyWindow;
    }
    // Runs on every exit from CalculateDualScattering, including early returns and exceptions, so
    // the context never keeps pointers to these members after they are gone.
    ~TSecondGenerationModel()
    {
        C.Calc = FCalc;
        C.Setup = FSetup;
        C.Window = FWindow;
        // The restored setup is the program's own, whose NdO the passes lower; it is kept at zero
        // or above.
        if (C.Setup->NdO < 0)
            C.Setup->NdO = 0;
    }
    // C points into this object's members, so a copy would restore the context twice and leave it
    // pointing at objects that no longer exist.
    TSecondGenerationModel(const TSecondGenerationModel&) = delete;
    TSecondGenerationModel& operator=(const TSecondGenerationModel&) = delete;

    // The program's setup, not the working copy. Its angles give the first-generation geometry,
    // and the passes draw down its NdO.
    TSetup& Saved() { return *FSetup; }

private:
    TCalcContext& C;
    TCalc* FCalc;
    TSetup* FSetup;
    TTarget* FWindow;
    TCalc FWorkCalc;
    TSetup FWorkSetup;
    TTarget FEmptyWindow;
};

// Makes the dual-scattering target and cross-section list the current ones
// for one second-generation pass.
class TSwapIn {
public:
    // The destructor repeats the same SwapTarget call with the same stored pointers, which undoes
    // this exchange when the pass's scope closes.
    TSwapIn(TCalcContext& C, TDualScattering& DS) : C(C), FTarget(DS.DSTarget.get()), FList(DS.DSListOfCrSecs.get())
    {
        TDualScattering::SwapTarget(C.Target, FTarget, C.ListOfCrSecs, FList);
    }
    ~TSwapIn() { TDualScattering::SwapTarget(C.Target, FTarget, C.ListOfCrSecs, FList); }
    TSwapIn(const TSwapIn&) = delete;
    TSwapIn& operator=(const TSwapIn&) = delete;

private:
    TCalcContext& C;
    TTarget* FTarget;
    TListOfCrSecs* FList;
};

struct TGenerationStep {
    int32_t& N;
    // The count rises for the life of one loop iteration. It falls again when the iteration ends,
    // also through continue.
    explicit TGenerationStep(int32_t& n) : N(n) { ++N; }
    ~TGenerationStep() { --N; }
};

} // namespace

// Treats each grid cell as a source of second-generation particles for this depth step of element
// el in layer lay. Their number comes from the Rutherford cross section averaged over the cell,
// and their energy is K times the step's mean energy. A single-scattering pass on the
// dual-scattering target then adds their spectrum.
void TSimulate::CalculateDualScattering(int lay, int el, double xin0, double xin1, double Ein0, double Ein1,
                                        double Straggin0, double Straggin1)
{
    if (!DualScattering)
        return;
    TContextScope scope(*this);
    TCalcContext& C = Ctx();
    TSecondGenerationModel model(C);
    TSetup& saved = model.Saved();
    // Read from the program's setup, before the per-cell angles are written into the working copy.
    const double thetaC0 = saved.DS_ThetaCutOff();
    const double phiDet = saved.Phi();

    // These options change only the working copy; the program's Calc is restored by model.
    C.Calc->GeometricalStraggling = false;
    C.Calc->MultipleScattering = false;
    C.Calc->AccuracyCrSecStragg = 1;
    C.Calc->StragglingShape = StraggShapeGaussian;

    // Nothing is done when either end of the step is below EMin, or when earlier cells and steps
    // have drawn NdO down to zero.
    if (!(C.Calc->EMin <= Ein0 && C.Calc->EMin <= Ein1 && saved.NdO > 0))
        return;

    const double xMean = (xin0 + xin1) / 2;
    const double EMean = (Ein0 + Ein1) / 2;
    // The geometric mean energy feeds the cross section. For example, Ein0 = 2000 and Ein1 = 1800
    // give EMean = 1900 and EGeo ≈ 1897.4.
    const double EGeo = std::sqrt(Ein0 * Ein1);
    const double VMean = (Straggin0 + Straggin1) / 2;

    if (C.Status)
        C.Status->ShowInfo1(EMean, xMean);
    if (C.StopAsked())
        SimulationAborted = true;
    if (SimulationAborted)
        return;

    // Built from the program's setup, so every depth step uses the same cells.
    const Dsgrid::TGrid grid = Dsgrid::MakeGrid(saved.DS_PsiIntervals, saved.DS_PhiIntervals, saved.IsIBMGeometry());
    const bool logging = C.Calc->LogFile;
    if (logging) {
        AppendLogFile();
        LogFile.Writeln("Dual scattering: Cut-off angle " + Calclog::F(thetaC0 / Units::DegToRad));
        if (saved.IsIBMGeometry())
            LogFile.Writeln("Dual scattering: IBM geometry detected");
        CloseLogFile();
    }

    // The second generation starts at the middle of the step.
    StartingDepth = xMean;
    // In the passes below, dual scattering and element and isotope spectra are off, and the energy
    // step is twice as coarse.
    C.Calc->DualScattering = false;
    C.Calc->ElementSpectrum = false;
    C.Calc->IsotopeSpectrum = false;
    C.Calc->dEin *= 2;

    // Taken from the program's target before any TSwapIn makes the dual-scattering target current.
    const TElement& element = C.Target->Layer(lay).Element(el);
    const int32_t Z1 = C.Projectile->Z;
    const double M1 = C.Projectile->M;
    const int32_t screening = C.Calc->ScreeningModel;
    const double savedAlpha = saved.Alpha(), savedBeta = saved.Beta();

    for (const Dsgrid::TCell& cell : grid.Cells) {
        if (C.Status)
            C.Status->ShowInfo2(cell.PsiMid / Units::DegToRad, cell.PhiMid / Units::DegToRad);
        if (C.StopAsked())
            SimulationAborted = true;
        if (SimulationAborted)
            break;

        // The cut-off of the first scattering follows the incidence of the
        // second generation (the two halves of a grazing band share it).
        Dsgrid::TBeam beams[2];
        const int32_t numBeams = Dsgrid::SecondGenerationBeams(cell, beams);
        C.Setup->SetAlpha(beams[0].Alpha);
        // The first angle runs from the original beam to the cell centre. The second runs from the
        // cell centre to the detector and becomes the working setup's Theta.
        const double theta1 = Dsgrid::Theta1(savedAlpha, cell.PsiMid, cell.PhiMid);
        C.Setup->SetTheta(Dsgrid::Theta2(savedBeta, phiDet, cell.PsiMid, cell.PhiMid));

        // When K is not positive, crSec and solidAngle stay 0, so the cell carries no particles.
        const double K = element.K_Projectile(M1, theta1);
        double crSec = 0, solidAngle = 0;
        if (K > 0)
            Dsgrid::AverageCrSec(
                savedAlpha, cell.PsiLo, cell.PsiHi, cell.PhiLo, cell.PhiHi, C.Setup->DS_ThetaCutOff(),
                [&](double th) { return element.K_Projectile(M1, th) > 0; },
                [&](double th) { return element.CrossSecRutherford(Z1, M1, EGeo, th, screening); }, crSec, solidAngle);

        C.Setup->E0 = K * EMean;
        // Combines the energy spread across the step with the mean straggling. For example, K =
        // 0.5, Ein0 - Ein1 = 200 and VMean = 400 give sqrt(10000 + 100) ≈ 100.5.
        const double width = std::sqrt(K * K * (Ein0 - Ein1) * (Ein0 - Ein1) + K * K * VMean);
        StartingStraggling.Reset();
        StartingStraggling.slow = width;
        StartingStraggling.sup = width;

        // Scales with the element's c, the remaining NdO and the path |xin1 - xin0| / cosAlpha
        // along the incoming beam.
        const double N = element.c * 1e-12 * saved.NdO * std::fabs(xin1 - xin0) / saved.cosAlpha;
        // Weight 2 lets one IBM cell stand for its mirror image as well.
        const double cellNdO = cell.Weight * solidAngle * N * crSec;
        C.Setup->NdO = cellNdO;

        TGenerationStep generation(NumberOfScatters);
        // Skips the cell when the first angle is at or below the cut-off for this incidence, the
        // second is at or below the program's cut-off, or the energy falls below EMin.
        if (!(theta1 > C.Setup->DS_ThetaCutOff() && C.Setup->Theta() > thetaC0 && C.Setup->E0 >= C.Calc->EMin))
            continue;
        // A grazing band gives two beams of Share 0.5 each; any other band gives one beam of Share
        // 1.
        for (int32_t b = 0; b < numBeams; ++b) {
            C.Setup->SetAlpha(beams[b].Alpha);
            C.Setup->NdO = beams[b].Share * cellNdO;
            double before = 0;
            {
                TSwapIn swap(C, *DualScattering);
                if (logging) {
                    AppendLogFile();
                    LogFile.Writeln("Dual scattering: Phi, Psi : " + Calclog::F(cell.PhiMid / Units::DegToRad) + " " +
                                    Calclog::F(cell.PsiMid / Units::DegToRad));
                    LogFile.Writeln("Dual scattering: First scatter: Scattering angle, cross-section, solid angle " +
                                    Calclog::F(theta1 / Units::DegToRad) + " " + Calclog::E(crSec) + " " +
                                    Calclog::F(solidAngle));
                    CloseLogFile();
                }
                // The sum before the pass lets the log report only the counts this pass added.
                before = C.Spectrum ? C.Spectrum->Sum() : 0;
                CalculateSpectrumSingle();
                if (logging) {
                    AppendLogFile();
                    LogFile.Writeln("Dual scattering: Number of counts " +
                                    Calclog::F((C.Spectrum ? C.Spectrum->Sum() : 0) - before));
                    LogFile.Writeln();
                    CloseLogFile();
                }
            }
            // Each beam's particles leave the first generation, so later cells and steps get a
            // smaller budget, never below zero.
            saved.NdO = std::max(saved.NdO - C.Setup->NdO, 0.0);
        }
    }
}

// Computes the background as a full calculation with dual scattering minus one without it. result
// is never changed, so every return gives true and failures arrive as exceptions.
bool TSimulate::CalculateDSBackground(TSpectrum& DSBackgroundSpectrum, TSpectrum* BeforeDetectorBackground,
                                      TSpectrum* PileupOfBackground)
{
    bool result = true;
    DSBackgroundSpectrum.ResetData();
    if (BeforeDetectorBackground)
        BeforeDetectorBackground->Reset();
    if (PileupOfBackground)
        PileupOfBackground->Reset();
    // Puts KeepBeforeDetector back on every exit, exceptions included.
    struct TKeep {
        bool& Flag;
        bool Was;
        ~TKeep() { Flag = Was; }
    } keep{KeepBeforeDetector, KeepBeforeDetector};
    // Forced on when the caller wants the before-detector background, so the first run keeps that
    // spectrum.
    KeepBeforeDetector = KeepBeforeDetector || BeforeDetectorBackground;
    const bool element = Calc->ElementSpectrum, isotope = Calc->IsotopeSpectrum, dual = Calc->DualScattering;
    // Called by hand on each exit path below, because these flags have no guard object.
    auto restore = [&] {
        Calc->ElementSpectrum = element;
        Calc->IsotopeSpectrum = isotope;
        Calc->DualScattering = dual;
    };
    Calc->ElementSpectrum = false;
    Calc->IsotopeSpectrum = false;
    SimulationAborted = false;
    DataOverflow = false;
    try {
        CreateSpectrum(0, {});
        Calc->DualScattering = true;
        StartCalculateSpectrum();
    } catch (const EEngineBusy&) {
        restore();
        throw;
    } catch (const std::exception&) {
        restore();
        DoneSpectrum();
        throw;
    }
    // After an abort the background stays as cleared at the top.
    if (SimulationAborted) {
        restore();
        DoneSpectrum();
        return result;
    }
    // Holds the run with dual scattering; the run without it is subtracted after the second pass.
    DSBackgroundSpectrum.SetEqual(*Spectrum);
    if (BeforeDetectorBackground)
        BeforeDetectorBackground->SetEqual(BeforeDetector.Spectrum);
    if (PileupOfBackground && PileupSpectrum)
        PileupOfBackground->SetEqual(*PileupSpectrum);
    // Clears the spectra so the second run starts from zero.
    ResetSpectrumData(true, true);
    Calc->DualScattering = false;
    try {
        StartCalculateSpectrum();
    } catch (const std::exception&) {
        restore();
        DSBackgroundSpectrum.ResetData();
        DoneSpectrum();
        throw;
    }
    // Only the run with dual scattering exists here, so the background is cleared instead of left
    // half computed.
    if (SimulationAborted) {
        restore();
        DSBackgroundSpectrum.ResetData();
        DoneSpectrum();
        return result;
    }
    // Per channel, with minus without. For example, 1050 and 1000 counts leave 50.
    DSBackgroundSpectrum.Subtract(*Spectrum);
    if (BeforeDetectorBackground)
        BeforeDetectorBackground->Subtract(BeforeDetector.Spectrum);
    if (PileupOfBackground && PileupSpectrum)
        PileupOfBackground->Subtract(*PileupSpectrum);
    restore();
    DoneSpectrum();
    return result;
}

// Returns false when dual scattering is off, no layer or substrate is rough, or there is nowhere
// to put the result. Otherwise the background comes from the smooth target and the method returns
// true.
bool TSimulate::CalculateDSBackgroundRough()
{
    TContextScope scope(*this);
    TCalcContext& C = Ctx();
    if (!C.Calc->DualScattering)
        return false;
    if (!(C.Target->HasDDistribution() || C.Foil->HasDDistribution() || C.Window->HasDDistribution() ||
          C.Target->SubstrateRoughness != SubstrateRoughnessNone))
        return false;

    // The smooth target, computed once with and once without dual scattering;
    // the rough variants then run without it. Only the thickness-distribution
    // switches of the layers, the substrate roughness and the options are
    // changed, and they are put back however this ends.
    struct TRestoreModel {
        TCalcContext& C;
        std::vector<std::vector<int>> roughness;
        // This initializer reads C, which works because C is declared first and so initialized
        // first.
        int substrate = C.Target->SubstrateRoughness;
        TCalc calc;
        explicit TRestoreModel(TCalcContext& C) : C(C)
        {
            // Records the roughness type of every layer of target, foil and window, in that order;
            // the destructor walks the same order.
            for (TTarget* t : {C.Target, C.Foil, C.Window}) {
                roughness.emplace_back();
                for (int lay = 1; lay <= t->NumLayers(); ++lay)
                    roughness.back().push_back(t->Layer(lay).LayerRoughness.RoughnessType);
            }
            calc.SetEqual(*C.Calc);
        }
        ~TRestoreModel()
        {
            size_t k = 0;
            for (TTarget* t : {C.Target, C.Foil, C.Window}) {
                const std::vector<int>& r = roughness[k++];
                // The bound on r.size() keeps the index inside what was recorded if a layer count
                // differs.
                for (int lay = 1; lay <= t->NumLayers() && size_t(lay) <= r.size(); ++lay)
                    t->Layer(lay).LayerRoughness.RoughnessType = r[size_t(lay - 1)];
            }
            C.Target->SubstrateRoughness = substrate;
            C.Calc->SetEqual(calc);
        }
    } restore(C);

    // Checked after restore exists, so nothing has been changed yet when this returns false.
    if (!C.DSBackground || !C.Spectrum)
        return false;
    // Any earlier background is replaced.
    std::unique_ptr<TSpectrum>& DSBackground = *C.DSBackground;
    const TSpectrum* Spectrum = C.Spectrum;
    DSBackground = std::make_unique<TSpectrum>();
    DSBackground->FileName = "Dual scattering";
    C.Target->SetNoDDistribution();
    C.Foil->SetNoDDistribution();
    C.Window->SetNoDDistribution();
    C.Target->SubstrateRoughness = SubstrateRoughnessNone;
    C.Calc->DualScattering = true;
    C.Calc->ElementSpectrum = false;
    C.Calc->IsotopeSpectrum = false;

    // First the smooth target with dual scattering, copied before the context spectra are reset.
    CalculateSpectrumSingle();
    DSBackground->SetEqual(*Spectrum);
    DSBackground->FileName = "Dual scattering";
    ResetContextSpectra();
    // Returns true with an empty background.
    if (SimulationAborted) {
        // the background is not known: leave it empty
        DSBackground->ResetData();
        return true;
    }

    C.Calc->DualScattering = false;
    CalculateSpectrumSingle();
    // Covers the higher channel of the two runs before subtracting channel by channel.
    DSBackground->HighChannel = std::max(DSBackground->HighChannel, Spectrum->HighChannel);
    for (int32_t c = 0; c <= DSBackground->HighChannel; ++c)
        DSBackground->Data[size_t(c)] -= Spectrum->Data[size_t(c)];
    ResetContextSpectra();
    return true;
}
