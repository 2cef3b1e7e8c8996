// One pass of the spectrum simulation: the incident beam is followed through
// the target in energy steps; at both ends of every step the product of every
// reaction is followed to the detector, and the counts of the step are spread
// over the channels.

#include "engine/exittables.h"
#include "engine/kernels.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/status.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/msdata.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <algorithm>
#include <cmath>

namespace {

// The counts of one step that are not a finite number refuse the
// calculation, naming element, layer and value.
[[noreturn, gnu::cold]] void YieldNotFinite(double Y, int Z, int Layer, double NdO)
{
    throw EEngineError(std::string(ProblemCalculatingText) + ": the counts of element " + std::to_string(Z) +
                       " in layer " + std::to_string(Layer) + " are " + Modelcheck::ValueText(Y) +
                       (std::isnan(Y) ? ", not a number" : ", beyond the range of numbers") +
                       " (particles * solid angle = " + Modelcheck::ValueText(NdO) + ").");
}

constexpr double kNoProposal = 1000000.0;
// Largest outgoing energy interval of an automatic step, as a fraction of
// E^2/w (E the outgoing energy, w the largest width of the distributions).
constexpr double kWideSpreadStep = 1.0 / 30;
// Smallest magnitude of the incidence cosine used for depth steps and paths
// (about 0.06 degree off grazing incidence).
constexpr double kMinCos = 1e-3;
// Steps in a row that leave the beam where it was before a pass is given up.
constexpr int32_t kMaxStandingSteps = 1000;

double guardedCos(double c)
{
    if (std::fabs(c) >= kMinCos)
        return c;
    return c < 0 ? -kMinCos : kMinCos;
}

// The outgoing path's results that the yield and the memory need.
struct TOutgoing {
    double crSec = 0;
    double shift1 = 0;
    double shift2 = 0;
    double resolution2 = 0;
    bool lost = false;
};

} // namespace

// The scratch particles and distributions of following one reaction out.
struct TReactionWork {
    TIonState Reac, Out, Mid, Det;
    TaGauss Geo, MSIn, MSOut;
    TExitTables* Tables = nullptr; // tables of the way out (none: layer by layer)
};

class TPassRunner {
public:
    explicit TPassRunner(TSimulate& sim) : S(sim), C(sim.Ctx()) {}
    void Run();

private:
    // --- steps of the pass ---
    void BeamEntry();
    double FirstStepWidth();
    void EnterLayer(int lay);
    void CollectReactions(int lay);
    void OutgoingPath(const TPassReaction& r, const TIonState& beam, bool entry, TOutgoing& res, TReactionWork& w);
    // Adds the counts of the step; true when the reaction contributed.
    bool Yield(const TPassReaction& r, const TOutgoing& cur, TReactionMemory& mem, int lay, TReactionWork& w);
    // The step-width factor the reaction proposes (kNoProposal: none).
    double Proposal(const TReactionMemory& mem, const TReactionWork& w) const;
    void Propose(double prop)
    {
        if (prop > 0 && prop < FStepFactor)
            FStepFactor = prop;
    }
    void DualScatteringHook(int lay, int el);

    // --- log ---
    bool Logging() const { return FLogging; }
    // Runs one piece of log writing; its time counts as the log's, not the
    // calculation's (pieces inside pieces are counted once).
    template <class F>
    void LogTimed(F&& Write)
    {
        if (FLogDepth > 0) {
            Write();
            return;
        }
        ++FLogDepth;
        const double t = S.LogClockMs();
        Write();
        FLogTime += S.LogClockMs() - t;
        --FLogDepth;
    }
    void LF(double v)
    {
        LogTimed([&] { S.LogFile.Value(Calclog::F(v)); });
    }
    void LE(double v)
    {
        LogTimed([&] { S.LogFile.Value(Calclog::E(v)); });
    }
    void LogGauss6(const TaGauss& g); // mean, FWHM, asymmetry, E0, low, up
    // FWHM, error, asymmetry, E0, low, up of a straggling distribution.
    template <class TDist>
    void LogStraggling6(const TDist& d)
    {
        LF(d.FWHM());
        LE(d.StraggErr());
        LE(Calclog::Asymmetry100(d.slow, d.sup));
        LF(d.E0);
        LF(d.HWHMlow());
        LF(d.HWHMup());
    }
    void LogBeam(const TIonState& b, const TLayer& layer);
    void WritePreamble(double dE);

    TSimulate& S;
    TCalcContext& C;
    TSetup& setup = *C.Setup;
    TCalc& calc = *C.Calc;
    bool FPrimary = false;
    bool FLogging = false;
    double FCosAlpha = 1;
    // The floors of the incident step, as a part of their value: 1 unless the
    // exit is close to grazing (see Run).
    double FExitFactor = 1;
    double FTheta = 0;

    TIonState B0, B1;
    // The beam in the middle of the step (energy loss only), the same for
    // every reaction of the step.
    TIonState FMidBeam;
    // The pass's scratch. Its tables: whole layers on the way out, those of
    // a primary pass (none: layer by layer).
    TReactionWork FWork;
    std::vector<TPassReaction>* FReactions = nullptr;
    std::vector<TReactionMemory>* FMemory = nullptr;

    double dE = 0;
    double FStepFactor = kNoProposal;
    int FPrevLayer = 0;
    int FLay = 0;
    bool FLastLayerStop = false;
    bool FContributed = false;
    bool FBoundary = false;
    int FProgress = 50;
    int32_t FSteps = 0; // depth steps of a primary pass so far
    double FLogTime = 0;
    int FLogDepth = 0;
    double FProgressTime = 0;
};

void TSimulate::CalculateSpectrumSingle()
{
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    if (C.Setup->NdO <= 0)
        return;
    if (C.Target->NumLayers() == 0)
        return;
    TPassRunner runner(*this);
    runner.Run();
}

void TPassRunner::LogGauss6(const TaGauss& g)
{
    LF(g.Mean());
    LF(g.FWHM());
    LE(Calclog::Asymmetry100(g.slow, g.sup));
    LF(g.E0);
    LF(g.HWHMlow());
    LF(g.HWHMup());
}

void TPassRunner::LogBeam(const TIonState& b, const TLayer& layer)
{
    const double mean = b.Straggling.Mean();
    LF(b.x);
    LF(mean);
    LE(std::sqrt(b.ELossErr2));
    LE(layer.Stopping(b.Z, b.M, mean, calc.ElectronicStoppingModel, calc.NuclearStoppingModel, calc.HighEStopping));
    LE(layer.Straggling(b.Z, b.M, mean, calc.ElectronicStragglingModel));
    LogStraggling6(b.Straggling);
    const TPorosityStraggling& p = b.PorosityStraggling;
    LogStraggling6(p);
    const TMSStraggling& m = b.MSStraggling;
    LF(m.Tau_eff);
    LF(MSData->m(m.Tau_eff));
    LF(MSData->Nu(m.Tau_eff));
    LF(m.AngleMS * Units::RadToDeg);
    LF(MSData->DeltaEpsilon(m.AngleMS, m.Tau_eff) * Units::RadToDeg);
    const TaGauss mc = m.Combined();
    LF(m.Mean());
    LF(mc.FWHM());
    LE(Calclog::Asymmetry100(mc.slow, mc.sup));
    LF(mc.E0);
    LF(mc.HWHMlow());
    LF(mc.HWHMup());
    double e0, sl, su;
    b.EParameters(e0, sl, su);
    LF(b.EMean());
    LF((sl + su) * Units::SigmaToHWHM);
    LE(Calclog::Asymmetry100(sl, su));
    LF(e0);
    LF(sl * Units::SigmaToHWHM);
    LF(su * Units::SigmaToHWHM);
    S.LogFile.Value(Calclog::E10(setup.NdO));
}

void TPassRunner::WritePreamble(double dE0)
{
    TLogFile& L = S.LogFile;
    const TaGauss& ss = S.StartingStraggling;
    L.Writeln();
    L.Writeln("Generation: " + Calclog::I(S.NumberOfScatters));
    L.Writeln("Number of projectiles *solid angle [particles*sr]: " + Calclog::F18(setup.NdO));
    L.Writeln("Initial depth [1e15 atoms/cm^2]: " + Calclog::F(S.StartingDepth));
    L.Writeln("Initial projectile energy, center [keV]: " + Calclog::F(setup.E0));
    L.Writeln("Initial projectile energy, mean [keV]: " + Calclog::F(setup.E0 + ss.Mean()));
    L.Writeln("Initial straggling [keV FWHM]: " + Calclog::F(ss.FWHM()));
    L.Writeln("Initial straggling, HWHM_low [keV HWHM]: " + Calclog::F(ss.HWHMlow()));
    L.Writeln("Initial straggling, HWHM_up [keV HWHM]: " + Calclog::F(ss.HWHMup()));
    L.Writeln("Alpha, Beta, Theta, Phi, PhiAlphaBeta [deg]: " + Calclog::F(setup.Alpha() * Units::RadToDeg) + " " +
              Calclog::F(setup.Beta() * Units::RadToDeg) + " " + Calclog::F(setup.Theta() * Units::RadToDeg) + " " +
              Calclog::F(setup.Phi() * Units::RadToDeg) + " " + Calclog::F(setup.PhiAlphaBeta() * Units::RadToDeg));
    static const char* const kGeometry[] = {"IBM1 geometry detected",    "Cornell geometry detected",
                                            "General geometry detected", "IBM2 geometry detected",
                                            "IBM3 geometry detected",    "IBM4 geometry detected"};
    const int g = setup.Geometry();
    if (g >= 0 && g <= 5)
        L.Writeln(kGeometry[g]);
    L.Writeln("Spread (width, height) due to geometrical straggling [deg FWHM]: " +
              Calclog::F(setup.DeltaBetaWidth() * Units::RadToDeg) + " " +
              Calclog::F(setup.DeltaBetaHeight() * Units::RadToDeg));
    L.Writeln("Derivatives dBeta/dBeta_Width, dTheta/dBeta_Width, dBeta/dBeta_Height, dTheta/dBeta_Height: " +
              Calclog::E(setup.BetaDerivBetaWidth()) + " " + Calclog::E(setup.ThetaDerivBetaWidth()) + " " +
              Calclog::E(setup.BetaDerivBetaHeight()) + " " + Calclog::E(setup.ThetaDerivBetaHeight()));
    L.Writeln("Initial stepwidth for projectile [keV]: " + Calclog::F(dE0));
}

void TPassRunner::BeamEntry()
{
    B0.Reset();
    B0.Z = C.Projectile->Z;
    B0.M = C.Projectile->M;
    B0.x = S.StartingDepth;
    B0.EInitial = setup.E0;
    B0.Straggling.E0 = setup.E0;
    B0.Straggling.slow = S.StartingStraggling.slow;
    B0.Straggling.sup = S.StartingStraggling.sup;
    B0.MSStraggling.Reset();
    C.Window->EnergyAtSurface(B0, calc.dEout, -1, calc, false);
    B0.x = S.StartingDepth;
    B1.SetEqual(B0);
    FPrevLayer = 0;
}

double TPassRunner::FirstStepWidth()
{
    if (!calc.AutoStepWidthIn)
        return calc.dEin;
    const double V = S.StartingStraggling.Variance();
    const double R = setup.DetectorResolution2(B0.Straggling.Mean(), B0.Z, B0.M);
    double w = 0.25 * std::fabs(setup.cosBeta / FCosAlpha) * std::sqrt(V + R);
    const int mz = C.Target->Layer(1).MaxOutgoingZ();
    if (mz > 0)
        w *= double(C.Projectile->Z) / mz;
    if (w < 0.1 * FExitFactor)
        w = 0.5 * std::max(setup.Calibration.a(), 0.1) * FExitFactor;
    if (!calc.Straggling && setup.SSDEnergyResolution.MaxResolution() == 0)
        w = 0.001 * setup.E0 * FExitFactor;
    return w;
}

void TPassRunner::CollectReactions(int lay)
{
    FReactions->clear();
    TLayer& layer = C.Target->Layer(lay);
    for (int el = 1; el <= layer.NumElements(); ++el) {
        TElement& e = layer.Element(el);
        if (!(e.c > 0))
            continue;
        // Deuterium and tritium elements count into hydrogen slots 2 and 3.
        int hydrogenSlot = 0;
        if (e.Z == 1) {
            const double m = std::nearbyint(e.M);
            if (m == 2 || m == 3)
                hydrogenSlot = int(m);
        }
        const size_t first = FReactions->size();
        for (int iso = 1; iso <= e.NumIsotopes; ++iso) {
            TIsotope* isotope = e.Isotope[size_t(iso)].get();
            if (!isotope || !(isotope->c > 0))
                continue;
            for (int k = 1; k <= isotope->NumCrSecs; ++k)
                FReactions->push_back(
                    {el, iso, k, isotope, e.Z, e.c * isotope->c, hydrogenSlot ? hydrogenSlot : iso, false});
        }
        if (FReactions->size() > first)
            FReactions->back().lastOfElement = true;
        else if (calc.DualScattering)
            // An element without reactions still gets its dual-scattering call.
            FReactions->push_back({el, 0, 0, nullptr, e.Z, e.c, 0, true});
    }
    if (FMemory->size() < FReactions->size())
        FMemory->resize(FReactions->size());
}

void TPassRunner::OutgoingPath(const TPassReaction& r, const TIonState& beam, bool entry, TOutgoing& res,
                               TReactionWork& w)
{
    TIonState &Out = w.Out, &Reac = w.Reac, &Det = w.Det;
    TaGauss &Geo = w.Geo, &MSIn = w.MSIn, &MSOut = w.MSOut;
    TExitTables* const FTables = w.Tables;
    const bool log = Logging();
    const int lay = FLay;
    res.lost = false;
    Out.SetEqual(beam);

    // Steps 1-3: cross section for the particle, then the reaction.
    double sigma = 0;
    r.isotope->StragglingByCrossSec(Out, FTheta, sigma, r.k, calc.ScreeningModel, calc.AccuracyCrSecStragg, calc.EMin);
    res.crSec = sigma;
    Reac.SetEqual(Out);
    r.isotope->Scatter(Out, FTheta, r.k);

    if (log) {
        LF(sigma);
        LF(Out.Straggling.Mean());
        LogStraggling6(Out.Straggling);
        const TPorosityStraggling& p = Out.PorosityStraggling;
        LogStraggling6(p);
    }

    // Step 5: out to the surface, geometrical spread.
    Geo.Reset();
    MSIn.Reset();
    MSOut.Reset();
    if (calc.EMin > Out.Straggling.Mean()) {
        Out.Straggling.Reset();
    } else {
        C.TargetOut->EnergyAtSurface(Out, calc.dEout, setup.cosBeta, calc, false, FTables);
        if (calc.GeometricalStraggling && (entry || Out.Straggling.Mean() > calc.EMin))
            Sim::StragglingGeometrical(C, lay, r.el, r.iso, r.k, Reac, Geo);
    }
    // Step 6: multiple-scattering spreads of the ways in and out.
    if (calc.MultipleScattering && Out.Straggling.Mean() >= calc.EMin) {
        Sim::StragglingMSIn(C, lay, r.el, r.iso, r.k, Reac, setup.cosBeta, MSIn, res.lost);
        if (MSIn.slow > Out.Straggling.E0 || MSIn.sup > Out.Straggling.E0)
            res.lost = true;
        Sim::StragglingMSOut(C, lay, r.el, r.iso, r.k, Reac, Out, setup.cosBeta, MSOut, res.lost);
        if (MSOut.slow > Out.Straggling.E0 || MSOut.sup > Out.Straggling.E0)
            res.lost = true;
        if (res.lost) {
            MSIn.Reset();
            MSOut.Reset();
        }
    }

    if (log) {
        const TStraggling& st = Out.Straggling;
        LF(st.Mean());
        LE(std::sqrt(Out.ELossErr2));
        LogStraggling6(st);
        const TPorosityStraggling& p = Out.PorosityStraggling;
        LogStraggling6(p);
        LF(Geo.Mean());
        LF(Geo.FWHM());
        LE(Calclog::Asymmetry100(Geo.slow, Geo.sup));
        LF(Geo.HWHMlow());
        LF(Geo.HWHMup());
        LF(Out.MSStraggling.AngleMS * Units::RadToDeg);
        LogGauss6(MSIn);
        LogGauss6(MSOut);
    }

    // Step 8: first combination of the five distributions.
    {
        TStraggling& st = Out.Straggling;
        const TPorosityStraggling& p = Out.PorosityStraggling;
        const double m = st.Mean();
        const double F = st.Mean() + p.Mean() + Geo.Mean() + MSIn.Mean() + MSOut.Mean();
        const double V = st.Variance() + p.Variance() + Geo.Variance() + MSIn.Variance() + MSOut.Variance();
        const double M3 = st.Moment3(1) + p.Moment3(1) + Geo.Moment3(1) + MSIn.Moment3(1) + MSOut.Moment3(1);
        st.SetMoments(F, V, M3);
        res.shift1 = st.Mean() - m;
    }
    if (log) {
        TaGauss both = MSIn;
        both.Add(MSOut);
        LogGauss6(both);
        LogGauss6(Out.Straggling);
    }

    // Step 10: through the detector foil at right angles.
    if (calc.EMin > Out.Straggling.Mean() || res.lost) {
        Out.Straggling.E0 = 0;
    } else {
        Out.x = C.Foil->D;
        Out.EInitial = Out.Straggling.Mean();
        Out.MSStraggling.Reset();
        Out.PorosityStraggling.Reset();
        C.Foil->EnergyAtSurface(Out, calc.dEout, 1, calc, false, FTables);
    }
    if (log) {
        const TPorosityStraggling& p = Out.PorosityStraggling;
        LF(p.Mean());
        LogStraggling6(p);
    }

    // Step 12: second combination (foil multiple scattering and porosity).
    {
        TStraggling& st = Out.Straggling;
        const TPorosityStraggling& p = Out.PorosityStraggling;
        const TMSStraggling& ms = Out.MSStraggling;
        const double m = st.Mean();
        const double F = st.Mean() + ms.Mean() + p.Mean();
        const double V = st.Variance() + ms.Variance() + p.Variance();
        const double M3 = st.Moment3(1) + ms.Moment3(1) + p.Moment3(1);
        st.SetMoments(F, V, M3);
        res.shift2 = st.Mean() - m;
    }
    // Step 13: a distribution wider than its mode is kept. Deep in a thick
    // target the outgoing spread of light ions grows to the size of their
    // energy, and dropping such steps would cut the low-energy end of the
    // spectrum; the part of the distribution below the cut-off falls below
    // the first channel the counts go to.
    if (res.lost) {
        if (entry)
            Out.Straggling.Reset();
        else
            Out.Reset();
    }
    if (log) {
        const TStraggling& st = Out.Straggling;
        LF(st.Mean());
        LE(std::sqrt(Out.ELossErr2));
        LF(st.FWHM());
        LE(Calclog::Asymmetry100(st.slow, st.sup));
        LF(st.E0);
        LF(st.HWHMlow());
        LF(st.HWHMup());
        LF(Out.MSStraggling.AngleMS * Units::RadToDeg);
        LF(std::sqrt(std::max(0.0, Out.MSStraggling.Variance())) * Units::SigmaToFWHM);
    }

    // Step 15: the detector's own dead layer.
    double detFWHM = 0;
    if (!setup.IsThickDetector()) {
        Det.SetEqual(Out);
        Det.x = setup.DetectorLayer.D;
        Det.Straggling.slow = 0;
        Det.Straggling.sup = 0;
        Det.MSStraggling.Reset();
        setup.DetectorLayer.EnergyAtSurface(Det, calc.dEout, 1, calc, false);
        Out.Straggling.E0 -= Det.Straggling.E0;
        const double w = std::sqrt(Out.Straggling.Variance() + Det.Straggling.Variance());
        Out.Straggling.slow = w;
        Out.Straggling.sup = w;
        detFWHM = Det.Straggling.FWHM();
    }
    if (log) {
        LF(Out.Straggling.Mean());
        LE(std::sqrt(Out.ELossErr2));
        LF(detFWHM);
    }

    // Step 17: detector resolution.
    if (!calc.Straggling) {
        Out.Straggling.E0 = Out.Straggling.Mean();
        Out.Straggling.slow = 0;
        Out.Straggling.sup = 0;
    }
    res.resolution2 = setup.DetectorResolution2(Out.Straggling.Mean(), Out.Z, Out.M);
    Out.Straggling.AddGauss(res.resolution2);
}

bool TPassRunner::Yield(const TPassReaction& r, const TOutgoing& cur, TReactionMemory& mem, int lay, TReactionWork& w)
{
    const TIonState& Out = w.Out;
    TIonState &Mid = w.Mid, &Det = w.Det;
    TExitTables* const FTables = w.Tables;
    const double EMin = calc.EMin;
    const double outMean = Out.Straggling.Mean();
    const double prevMean = mem.PrevOut.Mean();
    // The mid-step particle and the counts use the same condition, so the count
    // corrections never see a stale mid-step energy.
    if (!(EMin <= outMean && EMin <= prevMean && !cur.lost))
        return false;

    // Mid-step particle (energy loss only).
    Mid.SetEqual(FMidBeam);
    double unused = 0;
    r.isotope->StragglingByCrossSec(Mid, FTheta, unused, r.k, calc.ScreeningModel, calc.AccuracyCrSecStragg, calc.EMin);
    r.isotope->Scatter(Mid, FTheta, r.k);
    // The mid-step energy is compared with the means of the outgoing
    // distributions at the step's ends, whose means are carried out as
    // particles: the mid-step particle starts from the mean as well.
    Mid.Straggling.E0 = Mid.Straggling.Mean();
    Mid.Straggling.slow = Mid.Straggling.sup = 0;
    if (EMin > Mid.Straggling.Mean()) {
        Mid.Straggling.E0 = 0;
    } else {
        Mid.MSStraggling.Reset();
        C.TargetOut->EnergyAtSurface(Mid, calc.dEout, setup.cosBeta, calc, true, FTables);
    }
    Mid.Straggling.Set_Mean(Mid.Straggling.Mean() + (mem.PrevShift1 + cur.shift1) * 0.5);
    if (EMin > Mid.Straggling.Mean()) {
        Mid.Straggling.E0 = 0;
    } else {
        Mid.x = C.Foil->D;
        C.Foil->EnergyAtSurface(Mid, calc.dEout, 1, calc, true, FTables);
    }
    Mid.Straggling.Set_Mean(Mid.Straggling.Mean() + (mem.PrevShift2 + cur.shift2) * 0.5);
    if (!setup.IsThickDetector()) {
        Det.SetEqual(Mid);
        Det.x = setup.DetectorLayer.D;
        Det.Straggling.slow = 0;
        Det.Straggling.sup = 0;
        Det.MSStraggling.Reset();
        setup.DetectorLayer.EnergyAtSurface(Det, calc.dEout, 1, calc, true);
        Mid.Straggling.E0 -= Det.Straggling.E0;
    }
    const double midMean = Mid.Straggling.Mean();

    const double dx = B1.x - B0.x;
    const double path = calc.MultipleScattering ? std::fabs(dx * B0.MSStraggling.MeanCosAngle1(setup.Alpha()))
                                                : std::fabs(dx / FCosAlpha);
    const double N = r.weight * 1e-12 * setup.NdO * path;

    double Yprev = N * mem.PrevCrSec;
    if (std::fabs(prevMean - midMean) > 0.1)
        Yprev *= std::fabs((outMean - midMean) / (prevMean - midMean));
    double Ynow = N * cur.crSec;
    if (std::fabs(outMean - midMean) > 0.1)
        Ynow *= std::fabs((prevMean - midMean) / (outMean - midMean));

    // Mean cross section over the beam's energy interval.
    const double E1 = B0.Straggling.Mean();
    const double E2 = B1.Straggling.Mean();
    // (A beam whose step changes its energy by a rounding or not at all, under
    // a stopping near 0, takes the limit: the cross section at its energy.)
    double sigmaMean = 0;
    if (calc.AccuracyCrSecStragg == 1) {
        sigmaMean = r.isotope->CrossSec_Mean(E1, E2, FTheta, r.k, calc.ScreeningModel);
    } else if (calc.AccuracyCrSecStragg == 2) {
        const TStraggling& s1 = B0.Straggling;
        const TStraggling& s2 = B1.Straggling;
        sigmaMean = r.isotope->CrossSec_aGauss_Mean(E1, s1.slow * s1.slow, s1.sup * s1.sup, E2, s2.slow * s2.slow,
                                                    s2.sup * s2.sup, FTheta, r.k, calc.ScreeningModel, calc.EMin);
    }
    const double W = N * sigmaMean * std::fabs(outMean - prevMean);
    const double A = std::fabs((Ynow + Yprev) * 0.5 * (outMean - prevMean));
    if (A != 0) {
        Yprev *= W / A;
        Ynow *= W / A;
    }

    // A yield that is not a finite number would poison the spectrum.
    if (!std::isfinite(Yprev) || !std::isfinite(Ynow))
        YieldNotFinite(std::isfinite(Yprev) ? Ynow : Yprev, r.elementZ, lay, setup.NdO);
    if (EMin <= outMean && std::max(Yprev, Ynow) > 0 && calc.CreateSpectrum &&
        (calc.CreateSpectrumFromLayerNr < 1 || calc.CreateSpectrumFromLayerNr == lay)) {
        bool overflow = false;
        Sim::AddToSpectrum(C, Out.Straggling, mem.PrevOut, Ynow, Yprev, r.elementZ, r.slot, Out.Z, overflow);
        if (overflow)
            S.DataOverflow = true;
    }
    return true;
}

double TPassRunner::Proposal(const TReactionMemory& mem, const TReactionWork& w) const
{
    const TaGauss& o = w.Out.Straggling;
    const TaGauss& p = mem.PrevOut;
    const double om = o.Mean(), pm = p.Mean();
    if (!(calc.EMin < om && om != pm))
        return kNoProposal;
    double prop = std::min(std::min(o.slow, o.sup), std::min(p.slow, p.sup)) / std::fabs(om - pm);
    const double a = std::max(std::fabs(o.Asymmetry()), std::fabs(p.Asymmetry()));
    if (a < 0.01)
        prop *= 2;
    else if (a < 0.06)
        prop *= 1 + 20 * (0.06 - a);
    // Where the spread grows to a sizeable part of the energy (slow light ions
    // far below the surface) the outgoing interval of a step also shrinks:
    // the counts per keV and the spread are taken as linear over the step,
    // while the spread and the stopping of the way out change on the scale of
    // the energy itself. With a spread of a third of the energy the interval
    // is a tenth of the energy; narrow distributions are not held back, nor
    // are steps below the energy of the spectrum's first channel.
    const double low = std::max(std::min(om, pm), setup.EnergyMin(0, w.Out.Z));
    const double wide = std::max(std::max(o.slow, o.sup), std::max(p.slow, p.sup));
    if (low > 0 && wide > 0)
        prop = std::min(prop, kWideSpreadStep * low * low / (wide * std::fabs(om - pm)));
    return prop;
}

void TPassRunner::DualScatteringHook(int lay, int el)
{
    if (Logging())
        LogTimed([&] {
            S.LogFile.Writeln();
            S.LogFile.Writeln();
            S.LogFile.Writeln("--------- Start dual scattering calculation ---------");
            S.CloseLogFile();
        });
    {
        struct RestoreAccuracy {
            TCalc& c;
            int32_t saved;
            ~RestoreAccuracy() { c.Accuracy = saved; }
        } restore{calc, calc.Accuracy};
        calc.Accuracy = AccuracyLow;
        S.CalculateDualScattering(lay, el, B0.x, B1.x, B0.Straggling.Mean(), B1.Straggling.Mean(),
                                  B0.Straggling.Variance(), B1.Straggling.Variance());
    }
    if (Logging())
        LogTimed([&] {
            S.AppendLogFile();
            S.LogFile.Writeln();
            S.LogFile.Writeln();
            S.LogFile.Writeln("--------- Stop dual scattering calculation ---------");
        });
}

void TPassRunner::Run()
{
    const double start = S.LogClockMs();
    FPrimary = S.NumberOfScatters == 1;
    FLogging = calc.LogFile;
    FCosAlpha = guardedCos(setup.cosAlpha);
    // Close to a grazing exit a step of the beam moves the outgoing energies
    // by the step times cos(alpha)/|cos(beta)|: the floors of the incident
    // step shrink with |cos(beta)| so that a step moves the outgoing energies
    // no further than at an exit of some 84°, and a thick target's counts
    // keep following |cos(beta)| down to 90°.
    FExitFactor = std::min(1.0, 10 * std::fabs(setup.cosBeta) / std::fabs(FCosAlpha));
    FTheta = setup.Theta();

    // Working memory of this generation, reused from pass to pass.
    const size_t gen = size_t(std::max(1, S.NumberOfScatters));
    // Both generations' blocks exist from the first pass on: a second-generation
    // pass nested in a primary one must not move the primary pass's block.
    if (S.FReactionMemory.size() < std::max<size_t>(gen, 2))
        S.FReactionMemory.resize(std::max<size_t>(gen, 2));
    if (S.FReactionLists.size() < std::max<size_t>(gen, 2))
        S.FReactionLists.resize(std::max<size_t>(gen, 2));
    FMemory = &S.FReactionMemory[gen - 1];
    FReactions = &S.FReactionLists[gen - 1];
    FReactions->reserve(size_t(TLayer::MaxElements) * 11 * 20);

    const double savedNdO = setup.NdO;
    // Whatever way the pass ends: the primary pass gives NdO back, frees the
    // dual-scattering state, and the log is closed.
    struct TEnd {
        TPassRunner& R;
        double ndo;
        ~TEnd()
        {
            if (R.FPrimary) {
                R.setup.NdO = ndo;
                R.S.DualScattering.reset();
            }
            if (R.FLogging)
                R.S.CloseLogFile();
        }
    } end{*this, savedNdO};

    if (FPrimary) {
        S.IncidentIonEnergyIsZero = false;
        S.StartingDepth = 0;
        S.StartingStraggling.SetEqual(setup.BeamSpread);
        C.Target->SetLayerBoundary();
        if (C.TargetOut != C.Target)
            C.TargetOut->SetLayerBoundary();
        C.Foil->SetLayerBoundary();
        C.Window->SetLayerBoundary();
        if (calc.DualScattering) {
            S.DualScattering = std::make_unique<TDualScattering>();
            S.DualScattering->Init(*C.Projectile, *C.Target);
        }
        if (C.Status)
            C.Status->AbortCalculation = false;
        FProgress = 50;
    }
    FLastLayerStop = !setup.IsTransmissionGeometry() && !calc.CalculateToEMin;
    if (FLogging)
        LogTimed([&] { S.AppendLogFile(); });
    calc.AccuracyRK = 0.001 * setup.Calibration.Min_a();
    double tablesEMax = 0;
    if (FPrimary && S.UseExitTables) {
        // Up to the highest energy a product can have: the beam's plus the
        // largest energy a reaction releases.
        double Q = 0;
        const TListOfCrSecs& crsecs = *C.ListOfCrSecs;
        for (int k = 1; k <= crsecs.NumberOfCrSecs; ++k)
            if (crsecs.Choose[size_t(k)] && crsecs.CrSecData[size_t(k)])
                Q = std::max(Q, crsecs.CrSecData[size_t(k)]->Q);
        tablesEMax = 1.1 * (setup.E0 + Q) + 10 * setup.BeamSpread.FWHM() + 50;
        FWork.Tables = &S.ExitTables();
        FWork.Tables->Prepare(calc, tablesEMax);
    }
    BeamEntry();
    dE = FirstStepWidth();
    if (FLogging)
        LogTimed([&] { WritePreamble(dE); });

    FBoundary = false;
    FContributed = true; // the first step keeps its width
    int32_t standing = 0; // steps in a row that moved the beam neither in depth nor in energy
    for (;;) {
        const int lay = C.Target->LayerNr(B0.x);
        FLay = lay;
        const TLayer& layer = C.Target->Layer(lay);

        if (lay != FPrevLayer) {
            // Layer entry: the outgoing paths of the beam as it enters fill the memory.
            CollectReactions(lay);
            if (FLogging)
                LogTimed([&] {
                    std::vector<std::string> names;
                    for (const TPassReaction& r : *FReactions)
                        if (r.isotope)
                            names.push_back(r.isotope->CrSecData[size_t(r.k)]->Reaction);
                    Calclog::WriteLayerHeader(S.LogFile, lay, names);
                    LogBeam(B0, layer);
                });
            FStepFactor = kNoProposal;
            for (size_t i = 0; i < FReactions->size(); ++i) {
                const TPassReaction& r = (*FReactions)[i];
                if (!r.isotope)
                    continue;
                TOutgoing res;
                OutgoingPath(r, B0, true, res, FWork);
                TReactionMemory& mem = (*FMemory)[i];
                mem.PrevCrSec = res.crSec;
                mem.PrevOut.SetEqual(FWork.Out.Straggling);
                mem.PrevShift1 = res.shift1;
                mem.PrevShift2 = res.shift2;
                if (FLogging)
                    LogTimed([&] {
                        LF(std::sqrt(res.resolution2) * Units::SigmaToFWHM);
                        LF(FWork.Out.Straggling.FWHM());
                    });
            }
            if (FLogging)
                LogTimed([&] { S.LogFile.Writeln(); });
            if (FPrevLayer > 0) {
                const int prevZ = C.Target->Layer(FPrevLayer).MaxOutgoingZ();
                const int newZ = layer.MaxOutgoingZ();
                if (prevZ > 0 && newZ > 0)
                    dE *= double(prevZ) / newZ;
            }
        }

        // Step width of this step. Without the automatic choice every step
        // starts again from the fixed width, so a shrink near a break energy
        // does not carry over to the following steps.
        if (!calc.AutoStepWidthIn)
            dE = calc.dEin;
        else if (!FBoundary)
            dE *= (FStepFactor == kNoProposal) ? 1.0 : FStepFactor;
        // (a step after which no reaction left the target takes the usual floor:
        // the depth it crosses adds nothing to resolve)
        const double floor = 0.1 * (FContributed ? FExitFactor : 1.0);
        dE = std::min(dE, 0.1 * setup.E0);
        dE = std::max(dE, floor);
        const double meanIn = B0.Straggling.Mean();
        const double Eb = C.ListOfCrSecs->NearestBreakEnergy(meanIn);
        if (std::fabs(Eb - meanIn) < 2 * dE)
            dE = std::max(0.05 * dE, floor);
        const double beamMode = B0.E0();
        if (calc.EMin >= beamMode - dE)
            dE = std::max(beamMode - calc.EMin, floor);
        double Sp = C.Target->Stopping(B0.x, C.Projectile->Z, C.Projectile->M, meanIn, calc.ElectronicStoppingModel,
                                       calc.NuclearStoppingModel, calc.HighEStopping);
        if (!(Sp > 0))
            Sp = 1;
        const double dx = dE * FCosAlpha / Sp;

        B1.SetEqual(B0);
        Sim::MoveParticleOneStep(C, B1, dx, FCosAlpha, *C.Target, FBoundary, false);

        if (FLogging)
            LogTimed([&] { LogBeam(B1, layer); });

        if (FPrimary) {
            ++FProgress;
            if (FProgress >= 50) {
                const double t = S.LogClockMs();
                if (C.Status) {
                    C.Status->ProcessMessages();
                    C.Status->ShowInfo1(meanIn, B0.x);
                }
                FProgress = 0;
                FProgressTime += S.LogClockMs() - t;
            }
        }

        FMidBeam.SetEqual(B0);
        bool midBoundary = false;
        Sim::MoveParticleOneStep(C, FMidBeam, (B1.x - B0.x) * 0.5, FCosAlpha, *C.Target, midBoundary, true);

        FStepFactor = kNoProposal;
        FContributed = false;
        for (size_t i = 0; i < FReactions->size(); ++i) {
            const TPassReaction& r = (*FReactions)[i];
            if (r.isotope) {
                TOutgoing cur;
                OutgoingPath(r, B1, false, cur, FWork);
                TReactionMemory& mem = (*FMemory)[i];
                if (Yield(r, cur, mem, lay, FWork))
                    FContributed = true;
                if (FLogging)
                    LogTimed([&] {
                        LF(std::sqrt(cur.resolution2) * Units::SigmaToFWHM);
                        LF(FWork.Out.Straggling.FWHM());
                    });
                if (!cur.lost)
                    Propose(Proposal(mem, FWork));
                mem.PrevCrSec = cur.crSec;
                mem.PrevOut.SetEqual(FWork.Out.Straggling);
                mem.PrevShift1 = cur.shift1;
                mem.PrevShift2 = cur.shift2;
            }
            if (r.lastOfElement && calc.DualScattering)
                DualScatteringHook(lay, r.el);
        }
        if (FLogging)
            LogTimed([&] { S.LogFile.Writeln(); });

        // The abort is looked at after every step, not only at the progress
        // reports: a step with dual scattering lets events run many times,
        // and an abort asked for there ends the pass after this step.
        if (FPrimary) {
            ++FSteps;
            if (C.Status && C.Status->CalculationStep)
                C.Status->CalculationStep(FSteps);
            if (C.StopAsked())
                S.SimulationAborted = true;
        }

        // A beam that no longer moves (a step below the rounding of its depth)
        // or whose depth or energy is not a number would never end the pass.
        standing = (B1.x == B0.x && B1.E0() == B0.E0()) ? standing + 1 : 0;
        B0.SetEqual(B1);
        FPrevLayer = lay;

        const double x = B0.x;
        if (std::isnan(x) || std::isnan(B0.E0()))
            throw EEngineError(std::string(ProblemCalculatingText) + ": the beam's depth or energy is not a number");
        if (standing > kMaxStandingSteps)
            throw EEngineError(std::string(ProblemCalculatingText) + ": the beam does not move on at depth " +
                               std::to_string(x));
        if (x >= C.Target->D || x < 0 || x > calc.MaxDepth)
            break;
        if (calc.EMin >= B0.E0())
            break;
        if (S.SimulationAborted)
            break;
        if (!calc.CalculateToEMin) {
            if (FLastLayerStop && !FContributed && lay == C.Target->NumLayers())
                break;
            if (calc.CreateSpectrumFromLayerNr > 0 && calc.CreateSpectrumFromLayerNr < lay)
                break;
        }
    }

    if (FPrimary) {
        setup.NdO = savedNdO;
        S.IncidentIonEnergyIsZero = calc.EMin >= B0.E0() - B0.HWHMlow();
        if (FLogging) {
            const double total = S.LogClockMs() - start;
            const auto msText = [](double v) { return Calclog::I(int64_t(std::nearbyint(v))); };
            S.LogFile.Writeln("Time needed for calculation (Sim): " +
                              msText(std::max(0.0, total - FLogTime - FProgressTime)) + " ms");
            S.LogFile.Writeln("Time needed for writing log file: " + msText(FLogTime) + " ms");
            S.LogFile.Writeln("Time needed for progress window: " + msText(FProgressTime) + " ms");
        }
    }
}
