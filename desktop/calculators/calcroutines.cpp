/*
 * Turns element, target and option data into the numbers of the calculator dialogs. The elastic
 * factors K1, K2 and KRecoil feed the row builders and the cross-section rows. Cross sections bind
 * one data set into slot 1 of a local isotope for a single call. Stopping and energy loss bind a
 * local layer or target copy to lists made for the call, after PassageProblem or ScreeningProblem
 * has had the chance to refuse it. The solid-angle list is parsed, edited in msr, and converted to
 * steradians only when written.
 */
#include "desktop/calculators/calcroutines.h"

#include "engine/modelcheck.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/numerics.h"
#include "foundation/safesave.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "physics/universal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace Calcroutines {

namespace {

// Largest scattering angle of a heavier projectile on a lighter target.
bool BeyondMaxAngle(double M1, double M2, double Theta)
{
    // Only a projectile heavier than the target has a limiting angle; when M1 <= M2, every angle
    // passes.
    return M1 > M2 && Theta >= Uisotope::MaxAngleFactor * std::asin(M2 / M1);
}

// "28Si" with isotopes, "Si" without.
std::string RowHead(const TElement& Target, int Iso, bool Isotopes)
{
    // The isotope mass is printed with no decimals, so 27.977 becomes "28".
    std::string head = Isotopes ? FloatToFixed(Target.Isotope[size_t(Iso)]->M(), 0) : std::string();
    return head + Stringutils::Trim(Target.Name);
}

// Isotopes are indexed from 1, so callers loop from 1 to this count, which is capped at
// TElement::MaxIsotopes.
int RowCount(const TElement& Target) { return std::min(Target.NumIsotopes, TElement::MaxIsotopes); }

// The one projectile of a private stopping binding.
TZandMList OneProjectile(int32_t Z1, double M1)
{
    // The list is value-initialised, so only entry 0 carries data; callers pass a projectile count
    // of 1 with it.
    TZandMList list{};
    list[0].Z = Z1;
    list[0].M = M1;
    return list;
}

} // namespace

// --- kinematics ---------------------------------------------------------------

double K1(double M1, double M2, double Theta)
{
    // A non-positive projectile mass would divide by zero in mu.
    if (M1 <= 0)
        return 0;
    if (BeyondMaxAngle(M1, M2, Theta))
        return 0;
    const double mu = M2 / M1;
    const double st = std::sin(Theta);
    // std::max turns a slightly negative radicand from rounding into 0. For M1=4, M2=28 and
    // Theta=pi: mu=7, so k=(-1+7)/8=0.75 and K1=0.5625.
    const double k = (std::cos(Theta) + std::sqrt(std::max(0.0, mu * mu - st * st))) / (1 + mu);
    return k * k;
}

double K2(double M1, double M2, double Theta)
{
    // A second solution exists only for a projectile heavier than the target.
    if (M1 <= M2 || BeyondMaxAngle(M1, M2, Theta))
        return 0;
    const double mu = M2 / M1;
    const double st = std::sin(Theta);
    // The minus sign picks the lower-energy branch. For M1=28, M2=4 and Theta=0: mu=1/7, so
    // k=(1-1/7)/(8/7)=0.75.
    const double k = (std::cos(Theta) - std::sqrt(std::max(0.0, mu * mu - st * st))) / (1 + mu);
    return k * k;
}

double KRecoil(double M1, double M2, double Theta)
{
    // For M1=4, M2=28 and Theta=0, the factor is 4*4*28/32^2=0.4375.
    if (Theta > Uisotope::RecoilKinematicLimit || M1 + M2 <= 0)
        return 0;
    const double ct = std::cos(Theta);
    return 4 * M1 * M2 * ct * ct / ((M1 + M2) * (M1 + M2));
}

void ReactionProductEnergies(const TCrSecData& Reaction, double E, double Theta, double& EHeavy, double& ELight)
{
    // The isotope's reaction kinematics on a private binding.
    TIsotope iso;
    // The isotope takes the reaction's residual nucleus (ZAA, MAA) as its own Z and M.
    iso.SetZAndM(Reaction.ZAA, Reaction.MAA);
    TCrSecData data(Reaction);
    iso.NumCrSecs = 1;
    // Slot 1 holds a local copy, so the caller's data set is not bound to anything.
    iso.CrSecData[1] = &data;
    EHeavy = iso.E_Heavy(E, Theta, 1);
    ELight = iso.E_Light(E, Theta, 1);
    // The slot is reset so the isotope keeps no pointer to the local copy once both leave scope.
    iso.NumCrSecs = 0;
    iso.CrSecData[1] = nullptr;
}

bool ReadReactionList(const std::string& FileName, int32_t Z1, double M1, int32_t Z2,
                      std::vector<TCrSecData>& Reactions, std::string& Error)
{
    Reactions.clear();
    Error.clear();
    TTextReader f;
    if (!f.OpenFile(FileName)) {
        Error = "Unable to read file " + FileName + ".\r\nThe file cannot be opened.";
        return false;
    }
    // One slot of the list is the read buffer.
    const size_t maxKept = TListOfCrSecs::MaxCrSecs - 1;
    // Reading continues after the list is full, so a corrupt record anywhere still fails the whole
    // file.
    while (!f.SeekEof()) {
        TCrSecData record(0, false);
        if (!Crseclistio::ReadItemInCrSecList(f, record)) {
            // Records kept before the corrupt one are dropped, so the caller sees either the full
            // list or nothing.
            Reactions.clear();
            Error = "Unable to read file " + FileName + ".\r\nThe file is corrupt.";
            return false;
        }
        // Only nuclear reactions of this projectile, whose mass matches after rounding, on any
        // isotope of Z2 are kept.
        if (record.Typ != CrSecTypNRA || record.ZA != Z1 || !SameRoundedMass(record.MA, M1) || record.ZAA != Z2)
            continue;
        // Everything from "Theta" onward is cut from the text, so a reaction listed at several
        // angles reads the same.
        const size_t cut = record.Reaction.find("Theta");
        if (cut != std::string::npos)
            record.Reaction.erase(cut);
        if (Reactions.size() < maxKept)
            Reactions.push_back(record);
    }
    return true;
}

TResultRows KinematicsRows(const TElement& Target, double M1, double E0, double Theta, bool Isotopes)
{
    TResultRows rows;
    const std::string gap(16, ' ');
    for (int i = 1; i <= RowCount(Target); ++i) {
        const double M2 = Target.Isotope[size_t(i)]->M();
        const std::string head = RowHead(Target, i, Isotopes) + gap;
        const double e1 = K1(M1, M2, Theta) * E0;
        const double e2 = K2(M1, M2, Theta) * E0;
        // A zero factor (or E0 <= 0) reads as "Not possible"; the second solution is appended only
        // when it exists.
        std::string s = head + (e1 > 0 ? FloatToFixed(e1, 3) : std::string("Not possible"));
        if (e2 > 0)
            s += "   " + FloatToFixed(e2, 3);
        rows.Scatter.push_back(s);
        const double er = KRecoil(M1, M2, Theta) * E0;
        rows.Recoil.push_back(head + (er > 0 ? FloatToFixed(er, 3) : std::string("Not possible")));
    }
    return rows;
}

TResultRows CrossSecRows(const TElement& Target, int32_t Z1, double M1, double E0, double Theta, bool Isotopes,
                         int32_t ScreeningModel)
{
    TResultRows rows;
    const std::string gap(14, ' ');
    for (int i = 1; i <= RowCount(Target); ++i) {
        const int32_t Z2 = Target.Isotope[size_t(i)]->Z();
        const double M2 = Target.Isotope[size_t(i)]->M();
        const std::string head = RowHead(Target, i, Isotopes) + gap;
        std::string s = head;
        // The same positivity test as the kinematics rows decides "Not possible", so both dialogs
        // agree on which isotopes are reachable.
        if (K1(M1, M2, Theta) * E0 <= 0) {
            s += "Not possible";
        } else {
            // Below MinScatteringAngle the Rutherford value diverges, so "Infinite" is shown
            // instead.
            if (Theta < MinScatteringAngle)
                s += "Infinite";
            else
                s += "   " + FloatToFixed(RBSRutherford(Z1, M1, Z2, M2, E0, Theta, ScreeningModel), 2);
            if (K2(M1, M2, Theta) * E0 > 0)
                s += "   " +
                     FloatToFixed(RBSRutherford(Z1, M1, Z2, M2, E0, Theta, ScreeningModel, CrSecTypRBS2Rutherford), 2);
        }
        rows.Scatter.push_back(s);
        std::string r = head;
        // KRecoil gives 0 only above its own limit; recoil angles between MaxRecoilAngle and that
        // limit show "Infinite".
        if (KRecoil(M1, M2, Theta) * E0 <= 0)
            r += "Not possible";
        else if (Theta > MaxRecoilAngle)
            r += "Infinite";
        else
            r += "   " + FloatToFixed(ERDRutherford(Z1, M1, Z2, M2, E0, Theta, ScreeningModel), 2);
        rows.Recoil.push_back(r);
    }
    return rows;
}

// --- cross sections -----------------------------------------------------------

namespace {

// The cross section of one temporary Rutherford data set bound to a
// temporary isotope; nothing of either outlives the call.
double TemporaryRutherford(TCrSecData& Data, int32_t Z2, double M2, double E, double Theta, int32_t ScreeningModel)
{
    TIsotope iso;
    iso.SetZAndM(Z2, M2);
    iso.NumCrSecs = 1;
    iso.CrSecData[1] = &Data;
    const double value = iso.CrossSec(E, Theta, 1, ScreeningModel);
    iso.NumCrSecs = 0;
    iso.CrSecData[1] = nullptr;
    return value;
}

} // namespace

std::string ScreeningProblem(int32_t ScreeningModel) { return UniversalScreeningProblem(ScreeningModel); }

std::string PassageProblem(int32_t Z1, double E, const TCalc& Calc)
{
    // Atom data is checked first, because the energy and straggling checks mean nothing without
    // it.
    if (std::string problem = AtomDataProblem("The energy loss in a layer's elements needs it."); !problem.empty())
        return problem;
    // The negated comparison also refuses an energy equal to EMin, which the message calls "at".
    if (!(E > Calc.EMin))
        return "The energy, " + Modelcheck::ValueText(E) + " keV, lies " + (E < Calc.EMin ? "below" : "at") +
               " the calculation's minimum energy of " + Modelcheck::ValueText(Calc.EMin) +
               " keV, where particles are given up: no energy loss or straggling is calculated.";
    // Only with straggling on can the straggling model's tables refuse the passage.
    if (Calc.Straggling)
        return StragglingCorrectionProblem(Calc.ElectronicStragglingModel, Z1);
    return {};
}

double RBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Theta, int32_t ScreeningModel,
                     int32_t RBSTyp)
{
    // A screening model whose tables are unusable yields 0, not a partial value.
    if (!ScreeningProblem(ScreeningModel).empty())
        return 0;
    TCrSecData data(0, false);
    data.SetRBSRutherford(Z1, M1, Z2, M2, RBSTyp);
    return TemporaryRutherford(data, Z2, M2, E, Theta, ScreeningModel);
}

double ERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2, double E, double Phi, int32_t ScreeningModel)
{
    if (!ScreeningProblem(ScreeningModel).empty())
        return 0;
    TCrSecData data(0, false);
    data.SetERDRutherford(Z1, M1, Z2, M2);
    return TemporaryRutherford(data, Z2, M2, E, Phi, ScreeningModel);
}

double UniversalEMax(int32_t Z1, double M1, int32_t Z2, double M2)
{
    // Without the universal tables, the global UniversalEMax is not called.
    if (!ScreeningProblem(ScreeningUniversal).empty())
        return 0;
    return ::UniversalEMax(Z1, M1, Z2, M2);
}

// --- stopping -----------------------------------------------------------------

double StoppingInElement(int32_t Z1, double M1, double E, int32_t Z2, const TCalc& Calc)
{
    // A non-positive atomic number has no stopping data, so 0 is returned before any list is
    // built.
    if (Z1 <= 0 || Z2 <= 0)
        return 0;
    const int elec = Calc.ElectronicStoppingModel, nucl = Calc.NuclearStoppingModel;
    TListOfStops stops;
    // The stopping list is local, so loading data for this pair leaves ListOfStops untouched.
    if (!stops.AddData(Z1, M1, Z2, elec, nucl))
        return 0;
    TElement element;
    element.GetAtomData(Z2, Calc.Isotopes);
    // GetAtomData leaves a different Z when the element cannot be loaded, and then there is
    // nothing to stop in.
    if (element.Z != Z2)
        return 0;
    element.InitStop(OneProjectile(Z1, M1), 1, stops, elec, nucl);
    return element.Stopping(Z1, M1, E, elec, nucl, Calc.HighEStopping);
}

namespace {

// A private copy of layer Layer of Target, bound to stopping (and, when
// asked, straggling) data for the one projectile in the given lists.
bool BindLayer(int32_t Z1, double M1, const TTarget& Target, int Layer, const TCalc& Calc, TLayer& Copy,
               TListOfStops& Stops, TListOfStraggs* Straggs)
{
    // Layer numbers are 1-based, like Target.Layer.
    if (Layer < 1 || Layer > Target.NumLayers())
        return false;
    Copy.SetEqual(Target.Layer(Layer));
    const TZandMList proj = OneProjectile(Z1, M1);
    bool ok = Copy.InitStop(proj, 1, Stops, Calc.ElectronicStoppingModel, Calc.NuclearStoppingModel);
    if (Straggs)
        ok = Copy.InitStragg(proj, 1, *Straggs) && ok;
    return ok;
}

// Mean loss and variance of the electronic straggling distribution; 0 and
// 0, and the cause, for a particle given up on the way (Through names what
// it crossed).
TLossRefusal LossAndVariance(double E, const TStraggling& Result, bool Mean, const TCalc& Calc, const char* Through,
                             double& EnergyLoss, double& Variance)
{
    // A particle given up within the material reports GivenUp, and the output values stay at the
    // caller's zeros.
    if (Result.Stopped(Calc.EMin))
        return {std::string("The particle does not come through ") + Through + ": " +
                    (Calc.EMin > 0 ? "its energy falls below the calculation's minimum energy of " +
                                         Modelcheck::ValueText(Calc.EMin) + " keV within it, where it is given up"
                                   : std::string("it stops within it")) +
                    ". No energy loss or straggling is calculated.",
                true};
    // Mean chooses between the distribution's mean and E0, which the foil path reports as the
    // mode.
    EnergyLoss = E - (Mean ? Result.Get_Mean() : Result.E0);
    Variance = Result.Variance();
    return {};
}

} // namespace

double StoppingInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer, const TCalc& Calc)
{
    TListOfStops stops;
    TLayer layer;
    if (!BindLayer(Z1, M1, Target, Layer, Calc, layer, stops, nullptr))
        return 0;
    return layer.Stopping(Z1, M1, E, Calc.ElectronicStoppingModel, Calc.NuclearStoppingModel, Calc.HighEStopping);
}

TLossRefusal EnergyLossInLayer(int32_t Z1, double M1, double E, const TTarget& Target, int Layer, const TCalc& Calc,
                               double& EnergyLoss, double& Variance)
{
    EnergyLoss = 0;
    Variance = 0;
    // An out-of-range layer gives 0 and 0 with an empty cause, so it is told apart from a refused
    // passage.
    if (Layer < 1 || Layer > Target.NumLayers())
        return {};
    if (std::string problem = PassageProblem(Z1, E, Calc); !problem.empty())
        return {problem};
    TListOfStops stops;
    TListOfStraggs straggs;
    TLayer layer;
    if (!BindLayer(Z1, M1, Target, Layer, Calc, layer, stops, &straggs))
        return {};
    // The layer's boundaries in its target.
    double x0 = 0;
    // For Layer=3, x0 is D1+D2, the depth of the layer's front face.
    for (int lay = 1; lay < Layer; ++lay)
        x0 += Target.Layer(lay).D;
    layer.x0 = x0;
    layer.x1 = x0 + layer.D;
    TIonState ion;
    ion.Z = Z1;
    ion.M = M1;
    ion.x = layer.x0;
    ion.EInitial = E;
    ion.Straggling.E0 = E;
    // Direction -1 follows the ion from x0 across this one layer.
    layer.EnergyAtSurface(ion, Calc.dEout, -1, Calc, !Calc.Straggling);
    return LossAndVariance(E, ion.Straggling, true, Calc, "the layer", EnergyLoss, Variance);
}

TLossRefusal EnergyLossInFoil(int32_t Z1, double M1, double E, const TTarget& Target, const TCalc& Calc,
                              double& EnergyLoss, double& Variance)
{
    EnergyLoss = 0;
    Variance = 0;
    // With no layers there is nothing to cross, so 0 and 0 are returned with no cause.
    if (Target.NumLayers() == 0)
        return {};
    if (std::string problem = PassageProblem(Z1, E, Calc); !problem.empty())
        return {problem};
    // A private copy bound to private lists: the projectile goes in and
    // comes out of the one reaction.
    TTarget copy;
    copy.SetEqual(Target);
    auto reactions = std::make_unique<TListOfCrSecs>();
    TCrSecData reaction(0, false);
    // Target Init needs at least one reaction, so a single projectile-on-itself Rutherford set is
    // supplied.
    reaction.SetRBSRutherford(Z1, M1, Z1, M1, CrSecTypRBSRutherford);
    reactions->ForcedAddCrSec(reaction, true, false);
    TListOfStops stops;
    TListOfStraggs straggs;
    // (a table its reader refused leaves the layers without stopping)
    if (!copy.Init(*reactions, stops, straggs, Calc.ElectronicStoppingModel, Calc.NuclearStoppingModel))
        return {};
    TIonState ion;
    ion.Z = Z1;
    ion.M = M1;
    // The ion starts at the back of the last layer (its x1) and, with direction 1, travels to the
    // surface through every layer.
    ion.x = copy.Layer(copy.NumLayers()).x1;
    ion.EInitial = E;
    ion.Straggling.E0 = E;
    copy.EnergyAtSurface(ion, Calc.dEout, 1, Calc, !Calc.Straggling);
    return LossAndVariance(E, ion.Straggling, false, Calc, "its layers", EnergyLoss, Variance);
}

// --- exit angle, densities, particles * sr ---------------------------------------

double CalculateBeta(double Alpha, double Theta, int Geometry)
{
    switch (Geometry) {
    // For geometry 0, Alpha=0 and Theta=170 degrees give |180-170|=10 degrees.
    case 0: return std::fabs(M_PI - (Alpha + Theta));
    // The product is clamped because rounding could push it just outside [-1, 1] and make acos
    // return NaN.
    case 1: return std::acos(std::clamp(-std::cos(Alpha) * std::cos(Theta), -1.0, 1.0));
    default: return -M_PI / 2;
    }
}

double NanometresPer1e15(double AtomicDensity)
{
    // The density is checked as positive to avoid a division by zero.
    return AtomicDensity > 0 ? Units::ArealDensityUnit * 1e7 / AtomicDensity : 0; // 1e7 nm per cm
}

double NanogramsPer1e15(double M)
{
    return M * (Units::ArealDensityUnit * 1e9) / Avogadro; // 1e9 ng per g
}

double ParticlesSr(int ChargeState, double ChargeMicroC, double SolidAngleMsr)
{
    // A charge state below 1 would divide by zero or give a negative count, so 0 is returned.
    if (ChargeState < 1)
        return 0;
    // The charge is converted from microcoulomb and the solid angle from msr, both to SI units.
    return ChargeMicroC * 1e-6 / (ChargeState * 1.602176565e-19) * SolidAngleMsr * 1e-3;
}

// --- the list of predefined solid angles ----------------------------------------------

std::vector<double> ParseSolidAngles(std::string_view Text)
{
    std::vector<double> values;
    size_t pos = 0;
    while (pos < Text.size()) {
        size_t end = Text.find('\n', pos);
        if (end == std::string_view::npos)
            end = Text.size();
        std::string_view line = Text.substr(pos, end - pos);
        // pos moves past the newline; after the last line it passes Text.size(), which ends the
        // loop.
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        // std::from_chars does not accept a leading '+', so it is stripped here; "  +0.5\r" thus
        // reads 0.5.
        if (!line.empty() && line.front() == '+')
            line.remove_prefix(1);
        double v = 0;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
        // The whole line must parse; trailing text, an infinity, a NaN or a zero all skip the
        // line.
        if (line.empty() || ec != std::errc() || ptr != line.data() + line.size() || !std::isfinite(v) || v == 0)
            continue;
        values.push_back(v);
    }
    return values;
}

bool ReadSolidAngles(const std::string& FileName, std::vector<double>& Values)
{
    Values.clear();
    std::string text;
    // ReadRegularFile returns an error text, so an empty string means the read succeeded.
    if (!Fileutils::ReadRegularFile(FileName, text, Fileutils::MaxNamedDataFileSize).empty())
        return false;
    Values = ParseSolidAngles(text);
    return true;
}

std::string FormatSolidAngles(const std::vector<double>& Values)
{
    std::string text;
    for (double v : Values) {
        char buf[64];
        // std::to_chars without a precision writes the shortest text that reads back to the same
        // double.
        const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        if (ec != std::errc())
            continue;
        text.append(buf, ptr);
        text += '\n';
    }
    return text;
}

std::vector<double> AddSolidAngle(std::vector<double> ListMsr, double ValueMsr)
{
    ListMsr.push_back(ValueMsr);
    int n = int(ListMsr.size());
    // RemoveDuplicate shrinks n to the count kept, and the resize then cuts off the tail.
    Simmath::RemoveDuplicate(ListMsr, 1e-6, n);
    ListMsr.resize(size_t(n));
    // Sorting comes after deduplication, so the new value takes its place in ascending order.
    std::sort(ListMsr.begin(), ListMsr.end());
    return ListMsr;
}

std::vector<double> DeleteSolidAngle(std::vector<double> ListMsr, double ValueMsr)
{
    int n = int(ListMsr.size());
    // The surviving entries keep their order; removing a value that is not in the list changes
    // nothing.
    Simmath::RemoveValue(ListMsr, ValueMsr, 1e-6, n);
    ListMsr.resize(size_t(n));
    return ListMsr;
}

std::string SolidAnglesReadFile() { return Path->FindDataFile(TDataFolder::Tools, SolidAnglesFileName); }

bool WriteSolidAngles(const std::vector<double>& ListMsr, std::string& Error)
{
    Error.clear();
    std::vector<double> sr;
    sr.reserve(ListMsr.size());
    // The list is held in msr but stored in steradians, which ParseSolidAngles reads back.
    for (double v : ListMsr)
        sr.push_back(v * 1e-3);
    const std::string fileName = Path->WritableDataFile(TDataFolder::Tools, SolidAnglesFileName);
    // An empty name means the user's data folder could not be made; the message then names where
    // the file would have gone.
    if (fileName.empty()) {
        const std::string folder = Path->UserFolder(TDataFolder::Tools);
        SetLastSaveError("The folder " + folder + " cannot be made.");
        Error = SaveFailureText(folder + SolidAnglesFileName);
        return false;
    }
    // With SaveFileReplacing, a failed write leaves the old file as it was.
    if (!SaveFileReplacing(fileName, FormatSolidAngles(sr))) {
        Error = SaveFailureText(fileName);
        return false;
    }
    return true;
}

} // namespace Calcroutines
