/*
 * Holds the program-wide simulated spectra and runs one spectrum calculation from start to end.
 * CreateSpectrum, ResetSpectrumData and DoneSpectrum make, clear and free the total, per-element,
 * per-isotope, pile-up and dual-scattering spectra, and Preset loads the default setup and
 * calculation files or writes new ones. StartCalculateSpectrum works on a TCalcContext, which is
 * either built from the program's globals or supplied privately. It checks the values, sorts
 * layers canonically, prepares the stopping tables and refuses missing corrections, then
 * dispatches CalculateSpectrum and finishes with the dual-scattering background, pile-up,
 * life-time correction and a finiteness check. InitSimulate and DoneSimulate create and destroy
 * the global TSimulate and cross-section list.
 */
#include "engine/simulate.h"
#include "engine/exittables.h"

#include "engine/defaultfiles.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/status.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/stringutils.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "physics/universal.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

// Total simulated spectrum, named "Simulated" by CreateSpectrum and freed by DoneSpectrum.
std::unique_ptr<TSpectrum> Spectrum;
// Indexed [Z][slot]: slot 0 is the element's spectrum and slots 1 and up are its isotopes; an
// empty pointer means that spectrum is not calculated.
TSpectrumElements SpectrumElements;
// Exists only when Setup->CalculatePileup was set at the last CreateSpectrum.
std::unique_ptr<TSpectrum> PileupSpectrum;
// Cleared by CreateSpectrum and DoneSpectrum; TCalcContext::Program hands out its address so the
// calculation can create it.
std::unique_ptr<TSpectrum> DSBackground;

// Both are created by InitSimulate and deleted by DoneSimulate.
TSimulate* Simulate = nullptr;
TListOfCrSecs* ListOfCrSecs = nullptr;

namespace {

std::unique_ptr<TSpectrum> namedSpectrum(const std::string& name)
{
    auto s = std::make_unique<TSpectrum>();
    s->FileName = name;
    return s;
}

// Without Path the bare log file name is used.
std::string logFilePath() { return (Path ? Path->LogFilePath : std::string()) + LogFileName; }

// A default file to read: the user's (DefaultPath) when it exists, otherwise
// the shipped one when that exists, otherwise the user's name.
std::string defaultFileToRead(const std::string& Name)
{
    // Without Path there is no folder to look in, so the name stands alone.
    if (!Path)
        return Name;
    std::string mine = Path->DefaultPath + Name;
    if (QFileInfo::exists(QString::fromStdString(mine)))
        return mine;
    // The shipped folder may be empty; then only the user's file is tried.
    const std::string shipped = Path->ShippedFolder(TDataFolder::Default);
    if (!shipped.empty() && QFileInfo::exists(QString::fromStdString(shipped + Name)))
        return shipped + Name;
    // The user's path is returned even when that file is absent, so callers check existence
    // themselves (Preset does) and new defaults are written there.
    return mine;
}

// mkpath also creates missing parent folders; nothing is done when no default path is known.
void makeDefaultDirectory()
{
    if (Path && !Path->DefaultPath.empty())
        QDir().mkpath(QString::fromStdString(Path->DefaultPath));
}

// Restores a value however the scope ends.
template <typename T>
class TRestore {
public:
    // Saves the current value, then sets the new one; the destructor puts the saved value back
    // even when an exception leaves the scope, e.g. FCalculating is true only for the duration of
    // StartCalculateSpectrum.
    TRestore(T& ref, T value) : FRef(ref), FSaved(ref) { FRef = value; }
    ~TRestore() { FRef = FSaved; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FRef;
    T FSaved;
};

// A calculation works on layers whose elements are in the canonical order
// (TLayer::SortElementsCanonically), so that its spectrum does not depend on
// the order in which the elements were given. The layers of the target,
// foil and window that list them in another order are sorted for the
// calculation and put back in their order when it ends: the model keeps the
// order it was given (a script's element numbers stay), and the objects are
// the same (the tables kept per target go on serving them).
class TCanonicalOrder {
public:
    // Visits every layer (1..NumLayers) of the four targets, skipping a null target, and sorts
    // only layers not already in canonical order, remembering what the sort returned.
    explicit TCanonicalOrder(const TCalcContext& C)
    {
        for (TTarget* t : {C.Target, C.TargetOut, C.Foil, C.Window})
            for (int lay = 1; t && lay <= t->NumLayers(); ++lay) {
                TLayer& l = t->Layer(lay);
                if (!l.ElementsInCanonicalOrder())
                    FSorted.emplace_back(&l, l.SortElementsCanonically());
            }
    }
    // Hands each sorted layer back its recorded order, so the caller sees the model's own element
    // order after the calculation.
    ~TCanonicalOrder()
    {
        for (auto& [layer, order] : FSorted)
            layer->RestoreElementOrder(order);
    }
    TCanonicalOrder(const TCanonicalOrder&) = delete;
    TCanonicalOrder& operator=(const TCanonicalOrder&) = delete;

private:
    // Each sorted layer with the value SortElementsCanonically returned, which RestoreElementOrder
    // takes back.
    std::vector<std::pair<TLayer*, std::vector<int>>> FSorted;
};

} // namespace

// ---------------------------------------------------------------------------
// TDualScattering

TDualScattering::TDualScattering()
    : DSTarget(std::make_unique<TTarget>()), DSListOfCrSecs(std::make_unique<TListOfCrSecs>())
{}

TDualScattering::~TDualScattering() = default;

// The dual-scattering target is a copy of Target without isotopes, given Rutherford RBS cross
// sections for the projectile in its own cross-section list.
void TDualScattering::Init(const TElement& Projectile, const TTarget& Target)
{
    DSTarget->SetEqual(Target);
    DSTarget->SetNoIsotopes();
    DSTarget->AddRBSRutherford(Projectile.Z, Projectile.M, 0, *DSListOfCrSecs);
}

// Only the pointers are exchanged, target with target and list with list, so a caller can switch
// which set it works on; no object is changed.
void TDualScattering::SwapTarget(TTarget*& T1, TTarget*& T2, TListOfCrSecs*& L1, TListOfCrSecs*& L2)
{
    std::swap(T1, T2);
    std::swap(L1, L2);
}

// ---------------------------------------------------------------------------
// TSimulate: life cycle, log file, spectra

TSimulate::TSimulate() : FExitTables(std::make_unique<TExitTables>()) {}

TSimulate::~TSimulate() = default;

// The first line written into every log file.
std::string TSimulate::LogVersionText() { return "TARVEX " + Progver::ProgramVersion() + " "; }

// Milliseconds since the steady clock's epoch; only differences between two calls mean anything.
double TSimulate::SteadyClockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Only when the calculation options ask for a log: the file is truncated, given its version line
// and closed, ready for AppendLogFile.
void TSimulate::OpenLogFile()
{
    if (!Calc || !Calc->LogFile)
        return;
    LogFile.Assign(logFilePath());
    LogFile.Rewrite();
    LogFile.Write(LogVersionText());
    LogFile.Close();
}

// Leaves the file open for writing; CloseLogFile closes it.
void TSimulate::AppendLogFile()
{
    if (!Calc || !Calc->LogFile)
        return;
    LogFile.Assign(logFilePath());
    // A log that does not exist yet (a fit before any calculation in this
    // folder) is created with its version line instead of failing.
    LogFile.Append(LogVersionText());
}

void TSimulate::CloseLogFile() { LogFile.Close(); }

// Throws EEngineBusy while a calculation runs, so spectra and context cannot be replaced under it.
void TSimulate::CheckNotCalculating() const
{
    if (FCalculating)
        throw EEngineBusy();
}

void TSimulate::CreateSpectrum(int NumExternalZ, const std::vector<int>& ExternalZList)
{
    CheckNotCalculating();
    // A fresh empty total spectrum replaces the old one; every element and isotope slot is then
    // freed.
    Spectrum = namedSpectrum("Simulated");
    for (auto& row : SpectrumElements)
        for (auto& s : row)
            s.reset();

    // Element spectra are made only when element or isotope spectra are asked for; isotope spectra
    // need their element's slot 0.
    if (Calc->ElementSpectrum || Calc->IsotopeSpectrum) {
        auto addElement = [&](int Z) {
            // Z outside 1..MaxSpectrumElementZ is ignored, and a Z already made is skipped, so an
            // element listed both in the target and in ExternalZList gets one set of spectra.
            if (Z < 1 || Z > MaxSpectrumElementZ || SpectrumElements[size_t(Z)][0])
                return;
            SpectrumElements[size_t(Z)][0] = namedSpectrum(Stringutils::Trim(ListOfElements->ElementName(Z)));
            if (!Calc->IsotopeSpectrum)
                return;
            const TElement* atom = ListOfElements->Element[size_t(Z)].get();
            // At most MaxIsotopeSlots isotopes; slot j holds isotope j, named by its rounded mass,
            // e.g. mass 11.009 gives "11" followed by the trimmed element name.
            const int n = atom ? std::min<int>(atom->NumIsotopes, MaxIsotopeSlots) : 0;
            for (int j = 1; j <= n; ++j) {
                const long mass = std::lround(atom->Isotope[size_t(j)]->M());
                SpectrumElements[size_t(Z)][size_t(j)] =
                    namedSpectrum(std::to_string(mass) + Stringutils::Trim(ListOfElements->ElementName(Z)));
            }
        };
        int total = 0;
        TElementZList list;
        Target->MakeListOfElements(total, list);
        // Bounded by both the reported count and the list's size.
        for (int i = 0; i < total && i < int(list.size()); ++i)
            addElement(list[size_t(i)]);
        for (int i = 0; i < NumExternalZ && i < int(ExternalZList.size()); ++i)
            addElement(ExternalZList[size_t(i)]);

        // Deuterium and tritium layers count into hydrogen slots 2 and 3; make
        // sure those slots exist even when the atom data lists fewer isotopes.
        if (Calc->IsotopeSpectrum && SpectrumElements[1][0]) {
            for (int lay = 1; lay <= Target->NumLayers(); ++lay) {
                const TLayer& layer = Target->Layer(lay);
                for (int el = 1; el <= layer.NumElements(); ++el) {
                    const TElement& e = layer.Element(el);
                    if (e.Z != 1)
                        continue;
                    // Rounded mass selects the slot: a hydrogen of mass 2.014 rounds to 2 and
                    // fills slot 2 as "2H" when the atom data left it empty.
                    const long m = std::lround(e.M);
                    if ((m == 2 || m == 3) && !SpectrumElements[1][size_t(m)])
                        SpectrumElements[1][size_t(m)] = namedSpectrum(std::to_string(m) + "H");
                }
            }
        }
    }

    // Pile-up spectrum is allocated only when the setup asks for pile-up.
    PileupSpectrum = Setup->CalculatePileup ? std::make_unique<TSpectrum>() : nullptr;
    DSBackground.reset();
}

// Keeps the spectrum objects and clears their data; pile-up and dual-scattering background are
// cleared only on request.
void TSimulate::ResetSpectrumData(bool ResetPileUpSpectrum, bool ResetDSBackground)
{
    if (Spectrum)
        Spectrum->ResetData();
    for (auto& row : SpectrumElements)
        for (auto& s : row)
            if (s)
                s->ResetData();
    if (ResetPileUpSpectrum && PileupSpectrum)
        PileupSpectrum->ResetData();
    if (ResetDSBackground && DSBackground)
        DSBackground->ResetData();
}

// Clears the spectra of the current context, not the globals; the dual-scattering background is
// left as it is.
void TSimulate::ResetContextSpectra()
{
    const TCalcContext& C = Ctx();
    if (C.Spectrum)
        C.Spectrum->ResetData();
    if (C.SpectrumElements)
        for (auto& row : *C.SpectrumElements)
            for (auto& s : row)
                if (s)
                    s->ResetData();
    if (C.PileupSpectrum)
        C.PileupSpectrum->ResetData();
}

// Frees every spectrum; refused while a calculation runs.
void TSimulate::DoneSpectrum()
{
    CheckNotCalculating();
    Spectrum.reset();
    for (auto& row : SpectrumElements)
        for (auto& s : row)
            s.reset();
    PileupSpectrum.reset();
    DSBackground.reset();
}

// ---------------------------------------------------------------------------
// Defaults

void TSimulate::Preset()
{
    NumberOfScatters = 1;
    IDefaultFiles* files = DefaultFiles();
    const std::string dir = Path ? Path->DefaultPath : std::string();
    const std::string templ = Path ? Path->IDFTemplateFileName() : std::string();

    TSetup* setup = Setup;
    TElement* projectile = Projectile;
    const std::string setupFile = dir + "setup.xsetup";
    // A missing default file (the first start) is not read: the note below
    // says what happens, with no read error before it.
    const std::string setupToRead = defaultFileToRead("setup.xsetup");
    // Without the atom data the default setup's projectile cannot be made:
    // the file is neither read nor replaced, and the projectile is none (the
    // start-up named the atom data; what needs an element refuses naming them).
    const bool atoms = AtomDataProblem("").empty();
    // Falls back to built-in defaults when there is no file interface, no atom data, no default
    // setup file, or the read fails.
    if (!(files && atoms && QFileInfo::exists(QString::fromStdString(setupToRead)) &&
          files->ReadIDFSetupFile(setupToRead, setup, projectile))) {
        Projectile->Reset();
        // Without atom data the projectile stays reset (none); otherwise it is helium of mass
        // 4.002603.
        if (atoms) {
            Projectile->Name = "He";
            Projectile->Z = 2;
            Projectile->M = 4.002603;
        }
        Setup->Reset();
        Setup->E0 = 2000;
        Setup->SetAlpha(0);
        Setup->SetBeta(15 * Units::DegToRad);
        Setup->SetTheta(165 * Units::DegToRad);
        Setup->Calibration.Set_a(1);
        Setup->Calibration.Set_b(0);
        Setup->Calibration.Set_c(0);
        Setup->SSDEnergyResolution.SetFWHM(15);
        Setup->BeamSpread.Reset();
        Setup->NdO = 1e12;
        // A new default setup file is written, and the user told, only when files and atom data
        // exist.
        if (files && atoms) {
            makeDefaultDirectory();
            files->WriteIDFSetupFile(templ, setupFile, Setup, Projectile);
            MessageDlgX->ShowWarning("Default setup file not found",
                                     "The default setup file could not be found.\nA new default setup was created.");
        }
    }

    // Calc is reset before the read and again when it fails, so a failed read leaves no partly
    // read values.
    Calc->Reset();
    TCalc* calc = Calc;
    const std::string calcFile = dir + "calc.xcalc";
    const std::string calcToRead = defaultFileToRead("calc.xcalc");
    if (!(files && QFileInfo::exists(QString::fromStdString(calcToRead)) && files->ReadIDFCalcFile(calcToRead, calc))) {
        Calc->Reset();
        if (files) {
            makeDefaultDirectory();
            files->WriteIDFCalcFile(templ, calcFile, Calc);
            MessageDlgX->ShowWarning("Default file for calculations could not be found",
                                     "The default file for calculations could not be found.\n"
                                     "A new default for calculations was created.");
        }
    }

    Target->AddLayer(nullptr);
}

// ---------------------------------------------------------------------------
// The calculation

TCalcContext TCalcContext::Program()
{
    // Points at the program's global objects; Private and Stop keep their defaults.
    TCalcContext c;
    c.Projectile = ::Projectile;
    c.Setup = ::Setup;
    c.Calc = ::Calc;
    c.Target = ::Target;
    c.TargetOut = ::TargetOut;
    c.Foil = ::Foil;
    c.Window = ::Window;
    c.ListOfCrSecs = ::ListOfCrSecs;
    c.Spectrum = ::Spectrum.get();
    c.SpectrumElements = &::SpectrumElements;
    c.PileupSpectrum = ::PileupSpectrum.get();
    // The address of the owning pointer, so the calculation can create or replace the background
    // itself.
    c.DSBackground = &::DSBackground;
    c.Status = ::Status;
    return c;
}

bool TCalcContext::StopAsked() const
{
    // An abort comes from the user's flag in Status or from Stop, an atomic that another thread
    // may set; a relaxed load suffices for a lone flag.
    return (Status && Status->AbortCalculation) || (Stop && Stop->load(std::memory_order_relaxed));
}

TSimulate::TContextScope::TContextScope(TSimulate& S) : FS(S)
{
    // An existing context (set by StartCalculateSpectrum) is kept; FSet records whether this scope
    // installed one, so only then does the destructor clear it.
    if (FS.FCtx)
        return;
    FS.FProgramCtx = TCalcContext::Program();
    FS.FCtx = &FS.FProgramCtx;
    FSet = true;
}

TSimulate::TContextScope::~TContextScope()
{
    if (FSet)
        FS.FCtx = nullptr;
}

void TSimulate::StartCalculateSpectrum()
{
    // Builds the context from the globals and runs the calculation on it.
    CheckNotCalculating();
    TCalcContext ctx = TCalcContext::Program();
    StartCalculateSpectrum(ctx);
}

void TSimulate::StartCalculateSpectrum(TCalcContext& Ctx)
{
    CheckNotCalculating();
    // Both restorers undo their change even when an EEngineError escapes, so the engine is never
    // left marked busy or pointing at a dead context.
    TRestore<bool> calculating(FCalculating, true);
    TRestore<TCalcContext*> context(FCtx, &Ctx);
    std::unique_ptr<TStatus::TBusyScope> busy;
    // The busy mark is held only when the context has a Status.
    if (Ctx.Status)
        busy = std::make_unique<TStatus::TBusyScope>(*Ctx.Status);

    TCalcContext& C = Ctx;
    // A value that is not a number (or an infinity where the model has no use
    // for one) would keep the transport from ever reaching its end.
    Modelcheck::CheckCalculationValues(C);
    // Lives until the function returns, so pile-up and the finiteness check still see sorted
    // layers.
    const TCanonicalOrder canonical(C);
    {
        // the shared data lists are prepared one calculation at a time
        static std::mutex sharedData;
        // The lock is taken only for a private context; the program context runs without it.
        std::unique_lock<std::mutex> lock(sharedData, std::defer_lock);
        if (C.Private)
            lock.lock();
        // Only the program context marks tables unused here and deletes the unused ones
        // afterwards.
        if (!C.Private) {
            ListOfStops->SetUnused();
            ListOfStraggs->SetUnused();
        }
        ListOfStops->Problem.clear();
        ListOfStraggs->Problem.clear();
        const int esm = C.Calc->ElectronicStoppingModel;
        const int nsm = C.Calc->NuclearStoppingModel;
        TListOfCrSecs& crsecs = *C.ListOfCrSecs;
        // Initialisation stops at the first failure; TargetOut is initialised only when it is a
        // different object from Target.
        bool ok = C.Target->Init(crsecs, *ListOfStops, *ListOfStraggs, esm, nsm);
        if (ok && C.TargetOut != C.Target)
            ok = C.TargetOut->Init(crsecs, *ListOfStops, *ListOfStraggs, esm, nsm);
        if (ok)
            ok = C.Foil->Init(crsecs, *ListOfStops, *ListOfStraggs, esm, nsm);
        if (ok)
            ok = C.Window->Init(crsecs, *ListOfStops, *ListOfStraggs, esm, nsm);
        if (ok)
            ok = C.Setup->DetectorLayer.Init(crsecs, *ListOfStops, *ListOfStraggs, esm, nsm);
        if (!ok) {
            // A stopping or straggling table that cannot be used is named.
            std::string problem = ListOfStops->Problem.empty() ? ListOfStraggs->Problem : ListOfStops->Problem;
            throw EEngineError(std::string(ProblemInitialisingText) + (problem.empty() ? "" : ": " + problem));
        }

        // A thickness distribution that cannot be read refuses the
        // calculation: without it the layer would be calculated smooth.
        const std::pair<const char*, TTarget*> rough[] = {{"Target", C.Target}, {"Foil", C.Foil}, {"Window", C.Window}};
        for (const auto& [part, t] : rough)
            if (const std::string problem = t->ReadLayerRoughnessFiles(); !problem.empty())
                throw EEngineError(std::string(ProblemInitialisingText) + ": " + part + " " + problem);

        // A correction the options ask for is made or the calculation is
        // refused: a missing or damaged table never turns Chu + Yang into
        // Chu or universal screening into Andersen's unseen.
        std::string correction = UniversalScreeningProblem(C.Calc->ScreeningModel);
        // The straggling correction is checked only when straggling is on and the screening table
        // is fine; it is asked for the heaviest projectile, e.g. a Z 2 projectile with cross
        // sections for Z 3 projectiles gives 3.
        if (correction.empty() && C.Calc->Straggling) {
            TZandMList projectiles{};
            int numProjectiles = 0;
            crsecs.MakeListOfProjectiles(numProjectiles, projectiles);
            int heaviest = C.Projectile ? C.Projectile->Z : 0;
            for (int k = 0; k < numProjectiles; ++k)
                heaviest = std::max(heaviest, int(projectiles[std::size_t(k)].Z));
            correction = StragglingCorrectionProblem(C.Calc->ElectronicStragglingModel, heaviest);
        }
        if (!correction.empty())
            throw EEngineError(std::string(ProblemInitialisingText) + ": " + correction);
    }

    // In roughness mode 1 the background is calculated first; when that succeeds, dual scattering
    // is switched off for the main calculation and the background is added afterwards; the option
    // is restored at the closing brace.
    const bool dsRough = C.Calc->DualScatteringRoughness == 1 ? CalculateDSBackgroundRough() : false;
    {
        TRestore<bool> dual(C.Calc->DualScattering, dsRough ? false : C.Calc->DualScattering);
        CalculateSpectrum();
    }
    TSpectrum* dsBackground = C.DSBackground ? C.DSBackground->get() : nullptr;
    if (C.Calc->DualScatteringRoughness == 1 && dsBackground && C.Spectrum)
        C.Spectrum->Add(*dsBackground);

    // The overflow warning and the deletion of unused tables belong to the program context only.
    if (!C.Private) {
        if (DataOverflow)
            MessageDlgX->ShowWarning("Too many data points",
                                     "The file contains too many data points. Channels > 8192 are ignored");
        ListOfStops->DeleteUnusedData();
        ListOfStraggs->DeleteUnusedData();
    }

    // An abort skips pile-up, the life-time correction and the finiteness check.
    if (SimulationAborted)
        return;
    if (KeepBeforeDetector && !C.Private)
        KeepSpectraBeforeDetector(C);
    if (C.Setup->CalculatePileup && C.Spectrum && C.PileupSpectrum) {
        // A failed pile-up calculation counts as an abort and leaves the pile-up spectrum reset.
        if (!CalculatePileupOfSpectrum()) {
            SimulationAborted = true;
            C.PileupSpectrum->Reset();
        }
    }
    // Runs even when pile-up has just marked an abort; only the finiteness check is then skipped.
    CalculateLifeTimeCorrection();
    if (!SimulationAborted)
        CheckFiniteSpectra(C);
}

// Copies the total spectrum and every existing element and isotope spectrum with its Z and slot.
void TSimulate::KeepSpectraBeforeDetector(const TCalcContext& C)
{
    BeforeDetector.Spectrum.Reset();
    BeforeDetector.Parts.clear();
    if (C.Spectrum)
        BeforeDetector.Spectrum.SetEqual(*C.Spectrum);
    if (!C.SpectrumElements)
        return;
    for (int z = 1; z <= MaxSpectrumElementZ; ++z)
        for (int iso = 0; iso <= MaxIsotopeSlots; ++iso)
            if (const TSpectrum* s = (*C.SpectrumElements)[std::size_t(z)][std::size_t(iso)].get()) {
                BeforeDetector.Parts.push_back({z, iso, {}});
                BeforeDetector.Parts.back().Spectrum.SetEqual(*s);
            }
}

namespace {

// The first channel 0..HighChannel of Spectrum whose count is not a finite
// number; -1 when every one is.
int NonFiniteChannel(const TSpectrum* Spectrum)
{
    if (!Spectrum)
        return -1;
    // Only channels up to MaxSpectrumChannel are read, e.g. HighChannel 5 with channel 3 holding
    // NaN returns 3.
    const int high = std::min(Spectrum->HighChannel, MaxSpectrumChannel);
    for (int ch = 0; ch <= high; ++ch)
        if (!std::isfinite(Spectrum->Data[std::size_t(ch)]))
            return ch;
    return -1;
}

} // namespace

// Throws at the first non-finite channel, in the order total, elements and isotopes, pile-up,
// dual-scattering background; the message gives the value, channel and particles * solid angle.
void TSimulate::CheckFiniteSpectra(const TCalcContext& C)
{
    auto refuse = [&](const std::string& Name, const TSpectrum& S, int Channel) {
        const double v = S.Data[std::size_t(Channel)];
        throw EEngineError(std::string(ProblemCalculatingText) + ": the " + Name + " holds " +
                           Modelcheck::ValueText(v) + " counts in channel " + std::to_string(Channel) +
                           (std::isnan(v) ? ", not a number" : ", beyond the range of numbers") +
                           " (particles * solid angle = " + Modelcheck::ValueText(C.Setup->NdO) + ").");
    };
    if (const int ch = NonFiniteChannel(C.Spectrum); ch >= 0)
        refuse("spectrum", *C.Spectrum, ch);
    if (C.SpectrumElements)
        for (int z = 1; z <= MaxSpectrumElementZ; ++z)
            for (int iso = 0; iso <= MaxIsotopeSlots; ++iso) {
                const TSpectrum* s = (*C.SpectrumElements)[std::size_t(z)][std::size_t(iso)].get();
                if (const int ch = NonFiniteChannel(s); ch >= 0)
                    refuse(std::string(iso == 0 ? "spectrum of element " : "spectrum of an isotope of element ") +
                               std::to_string(z),
                           *s, ch);
            }
    // Pile-up is checked only when it is calculated; the background whenever it exists.
    if (C.Setup->CalculatePileup)
        if (const int ch = NonFiniteChannel(C.PileupSpectrum); ch >= 0)
            refuse("pile-up spectrum", *C.PileupSpectrum, ch);
    const TSpectrum* ds = C.DSBackground ? C.DSBackground->get() : nullptr;
    if (const int ch = NonFiniteChannel(ds); ch >= 0)
        refuse("dual-scattering background", *ds, ch);
}

void TSimulate::CalculateSpectrum()
{
    // Called outside StartCalculateSpectrum it works on the program context.
    TContextScope scope(*this);
    const TCalcContext& C = Ctx();
    if (SimulationAborted)
        return;
    // A thickness distribution in target, foil or window takes precedence over substrate
    // roughness; otherwise one plain calculation.
    if (C.Target->HasDDistribution() || C.Foil->HasDDistribution() || C.Window->HasDDistribution())
        CalculateSpectrumDDistribution();
    else if (C.Target->SubstrateRoughness != SubstrateRoughnessNone)
        CalculateSpectrumAlphaDistribution();
    else
        CalculateSpectrumSingle();
}

// ---------------------------------------------------------------------------
// Start-up

void InitSimulate()
{
    // Earlier objects are deleted first, so a repeated call replaces them; Preset then reads the
    // defaults at once.
    DoneSimulate();
    ListOfCrSecs = new TListOfCrSecs();
    Simulate = new TSimulate();
    Simulate->Preset();
}

void DoneSimulate()
{
    delete Simulate;
    Simulate = nullptr;
    delete ListOfCrSecs;
    ListOfCrSecs = nullptr;
}
