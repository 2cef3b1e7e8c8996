/*
 * Implements the layer stack of a target, numbered from 1, with each layer reaching from x0 to x1
 * = x0 + its thickness D and the target's D equal to the last x1. Every editing method ends by
 * refreshing these boundaries, either for the new last layer only or for the whole stack from
 * layer 1 downwards, because each x0 is read from the x1 above it. LayerNr turns a depth into a
 * layer number and caches its last answer for successive steps. Stopping, Straggling and
 * EnergyAtSurface build on LayerNr to hand depth-dependent work to the layer in question. The
 * remaining methods merge or forward per-layer composition, cross-section and roughness queries.
 */
#include "physics/target.h"

#include "physics/calc.h"
#include "physics/ionstate.h"
#include "physics/isotope.h"

#include "foundation/globals.h"
#include "foundation/textio.h"

#include <algorithm>
#include <cmath>
#include <numeric>

TTarget::TTarget() { Reset(); }

TTarget::~TTarget() = default;

void TTarget::Reset()
{
    // lastLayer_ is set back to 0 as well, so the cached index starts from the first layer again.
    while (!layers_.empty())
        layers_.pop_back();
    D = 0;
    SubstrateRoughness = SubstrateRoughnessNone;
    RoughnessFWHM = 0;
    TargetOutShift = 0;
    Description.clear();
    lastLayer_ = 0;
}

void TTarget::SetEqual(const TTarget& Other)
{
    // Without this check, Reset would empty the source before its layers are copied.
    if (&Other == this)
        return;
    Reset();
    D = Other.D;
    SubstrateRoughness = Other.SubstrateRoughness;
    RoughnessFWHM = Other.RoughnessFWHM;
    layers_.reserve(Other.layers_.size());
    for (const auto& l : Other.layers_)
        AddLayer(l.get());
    Description = Other.Description;
    TargetOutShift = Other.TargetOutShift;
}

bool TTarget::AddLayer(const TLayer* NewLayer)
{
    if (NumLayers() >= MaxLayers) {
        MessageDlgX->ShowInputError("Cannot add layer: Maximum number of layers reached");
        return false;
    }
    auto l = std::make_unique<TLayer>();
    if (NewLayer)
        l->SetEqual(*NewLayer);
    layers_.push_back(std::move(l));
    // Only the new last layer needs boundaries, because the layers above it are already current;
    // this also updates D.
    SetLayerBoundary(NumLayers());
    return true;
}

bool TTarget::InsertLayer(int lay, const TLayer* NewLayer)
{
    if (lay < 1) {
        MessageDlgX->ShowInputError("Cannot insert layer: Invalid layer number");
        return false;
    }
    if (NumLayers() >= MaxLayers) {
        MessageDlgX->ShowInputError("Cannot insert layer: Maximum number of layers reached");
        return false;
    }
    // A position past the end appends. Otherwise the new layer takes number lay and the later
    // layers move down by one, so every boundary below it changes and the whole stack is
    // recomputed.
    if (lay > NumLayers())
        return AddLayer(NewLayer);
    auto l = std::make_unique<TLayer>();
    if (NewLayer)
        l->SetEqual(*NewLayer);
    layers_.insert(layers_.begin() + (lay - 1), std::move(l));
    SetLayerBoundary();
    return true;
}

bool TTarget::DeleteLayer(int lay, bool UpdateLayerBoundary)
{
    // An out-of-range number fails with no message, unlike AddLayer and InsertLayer.
    if (lay < 1 || lay > NumLayers())
        return false;
    layers_.erase(layers_.begin() + (lay - 1));
    // With false, x0, x1 and D stay stale until the caller runs SetLayerBoundary(); this lets
    // several deletions share one recompute.
    if (UpdateLayerBoundary)
        SetLayerBoundary();
    return true;
}

bool TTarget::DeleteAllLayer()
{
    while (!layers_.empty())
        layers_.pop_back();
    SetLayerBoundary();
    return true;
}

void TTarget::SetLayerBoundary(int lay)
{
    if (layers_.empty()) {
        D = 0;
        return;
    }
    if (lay < 1 || lay > NumLayers())
        return;
    TLayer& l = Layer(lay);
    // This needs layer lay-1 to be current already. For thicknesses 100 and 50, layer 1 spans
    // 0..100, layer 2 spans 100..150, and D becomes 150.
    l.x0 = lay == 1 ? 0 : Layer(lay - 1).x1;
    l.x1 = l.x0 + l.D;
    if (lay == NumLayers())
        D = l.x1;
}

void TTarget::SetLayerBoundary()
{
    // D is reset here because the loop sets it only on reaching the last layer; with no layers it
    // simply stays 0.
    D = 0;
    for (int lay = 1; lay <= NumLayers(); ++lay)
        SetLayerBoundary(lay);
}

int TTarget::NumberOfElements(int lay) const { return Layer(lay).NumElements(); }

int TTarget::NumberOfIsotopes(int lay, int el) const { return Layer(lay).Element(el).NumIsotopes; }

int TTarget::NumberOfCrSecs(int lay, int el, int iso) const { return Layer(lay).Element(el).Isotope[iso]->NumCrSecs; }

int TTarget::LayerNr(double Depth) const
{
    const int n = NumLayers();
    // This check also answers depths at or beyond the bottom without a search, and returns 0 for
    // an empty target.
    if (Depth >= D)
        return n;
    // The layer of the previous call is the usual answer for successive depth steps.
    if (lastLayer_ < n) {
        const TLayer& l = *layers_[lastLayer_];
        // The check on the previous layer's x1 makes the cached layer count only when it is the
        // first layer holding Depth, which keeps the answer identical to the search below.
        if (l.x0 <= Depth && Depth < l.x1 && (lastLayer_ == 0 || layers_[lastLayer_ - 1]->x1 <= Depth))
            return lastLayer_ + 1;
    }
    // First layer whose lower boundary lies below the depth; its upper boundary
    // (the previous layer's lower one) is then at or above it.
    const auto it = std::upper_bound(layers_.begin(), layers_.end(), Depth,
                                     [](double d, const std::unique_ptr<TLayer>& l) { return d < l->x1; });
    // upper_bound needs non-decreasing x1 values. For x1 = 100 and 150, a depth of 120 gives k = 1
    // (layer 2), and a depth of exactly 100 also gives layer 2, because 100 < 100 is false. A
    // negative depth gives layer 1.
    const int k = static_cast<int>(it - layers_.begin());
    if (k >= n)
        return n;
    lastLayer_ = k;
    return k + 1;
}

void TTarget::MakeListOfElements(int& TotalNumber, TElementZList& ElementZList) const
{
    TotalNumber = 0;
    TElementZList own;
    for (const auto& l : layers_) {
        int n = 0;
        l->MakeListOfElements(n, own);
        for (int k = 0; k < n; ++k)
            Umisc::AddToElementZList(ElementZList, TotalNumber, own[k], false);
    }
    // ElementZList is not cleared here, and only its first TotalNumber entries are sorted into
    // ascending Z.
    std::sort(ElementZList.begin(), ElementZList.begin() + TotalNumber);
}

void TTarget::MakeOrderedListOfElements(int& TotalNumber, TElementZList& ElementZList) const
{
    MakeListOfElements(TotalNumber, ElementZList);
    std::vector<double> total(TotalNumber, 0.0);
    // The amount of each element is summed over all layers through GetElementAmountbyZ.
    for (int k = 0; k < TotalNumber; ++k)
        for (const auto& l : layers_)
            total[k] += l->GetElementAmountbyZ(ElementZList[k]);
    std::vector<int> order(TotalNumber);
    std::iota(order.begin(), order.end(), 0);
    // equal totals keep ascending Z
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return total[a] > total[b]; });
    // Reading from a copy is needed because permuting in place would overwrite entries still to be
    // read. Example: Z 8, 14 and 26 with totals 3, 5 and 3 become 14, 8, 26.
    const TElementZList ascending = ElementZList;
    for (int k = 0; k < TotalNumber; ++k)
        ElementZList[k] = ascending[order[k]];
}

std::string TTarget::OrderedListOfElements(int MaxElements) const
{
    int n = 0;
    TElementZList zs{};
    MakeOrderedListOfElements(n, zs);
    std::string s;
    const int shown = std::min(n, MaxElements);
    for (int k = 0; k < shown; ++k) {
        if (k > 0)
            s += ' ';
        s += ListOfElements->ElementName(zs[k]);
    }
    // The blank-separated names are cut after MaxElements, and " ..." marks that more elements
    // exist.
    if (n > MaxElements)
        s += " ...";
    return s;
}

bool TTarget::IdenticalElements(const TTarget& T) const
{
    int n1 = 0, n2 = 0;
    TElementZList a{}, b{};
    MakeListOfElements(n1, a);
    T.MakeListOfElements(n2, b);
    // Both lists are sorted, so layer order and amounts do not matter; only the set of Z values is
    // compared.
    return n1 == n2 && std::equal(a.begin(), a.begin() + n1, b.begin());
}

bool TTarget::ContainsElements(const TTarget& T) const
{
    int n = 0;
    TElementZList zs{};
    MakeListOfElements(n, zs);
    for (int k = 0; k < n; ++k)
        if (zs[k] > 0 && !T.ContainsElement(zs[k]))
            return false;
    return true;
}

void TTarget::MakeListOfIsotopes(int& TotalNumber, TZandMList& IsotopeList) const
{
    TotalNumber = 0;
    TZandMList own;
    for (const auto& l : layers_) {
        int n = 0;
        l->MakeListOfIsotopes(n, own);
        for (int i = 0; i < n; ++i)
            Umisc::AddToZandMList(IsotopeList, TotalNumber, own[i]);
    }
}

bool TTarget::ContainsElement(int Z) const
{
    return std::any_of(layers_.begin(), layers_.end(), [Z](const auto& l) { return l->ContainsElement(Z); });
}

bool TTarget::ContainsIsotope(int Z, double M) const
{
    return std::any_of(layers_.begin(), layers_.end(), [Z, M](const auto& l) { return l->ContainsIsotope(Z, M); });
}

int TTarget::ContainsUnknownElement() const
{
    // The search runs from the last layer upwards, so the deepest offending layer is returned, or
    // -1 when none.
    for (int lay = NumLayers(); lay >= 1; --lay)
        if (Layer(lay).ContainsUnknownElement())
            return lay;
    return -1;
}

int TTarget::ConcentrationOK() const
{
    for (int lay = NumLayers(); lay >= 1; --lay)
        if (!Layer(lay).ConcentrationOK())
            return lay;
    return -1;
}

void TTarget::AddRBSRutherford(int Z1, double M1, int RBSTyp, TListOfCrSecs& ListOfCrSecs)
{
    for (auto& l : layers_)
        l->AddRBSRutherford(Z1, M1, RBSTyp, ListOfCrSecs);
}

void TTarget::AddERDRutherford(int Z1, double M1, TListOfCrSecs& ListOfCrSecs)
{
    for (auto& l : layers_)
        l->AddERDRutherford(Z1, M1, ListOfCrSecs);
}

void TTarget::GetAtomData(bool Isotopes)
{
    for (auto& l : layers_)
        l->GetAtomData(Isotopes);
}

void TTarget::SetNoIsotopes()
{
    for (auto& l : layers_)
        l->SetNoIsotopes();
}

bool TTarget::HasDDistribution() const
{
    return std::any_of(layers_.begin(), layers_.end(), [](const auto& l) {
        const int t = l->LayerRoughness.RoughnessType;
        return (t == 3 && l->s2 > 0) || t == 4;
    });
}

void TTarget::SetNoDDistribution()
{
    for (auto& l : layers_)
        l->LayerRoughness.RoughnessType = RoughnessTypNone;
}

int TTarget::NextLayerWithDDistribution(int lay) const
{
    // The search starts after layer lay, so lay <= 0 starts at layer 1; the result is -1 when no
    // later layer qualifies.
    for (int k = std::max(lay, 0) + 1; k <= NumLayers(); ++k)
        if (Layer(k).HasDDistribution())
            return k;
    return -1;
}

bool TTarget::ReadLayerRoughnessFromFile()
{
    for (auto& l : layers_)
        if (l->LayerRoughness.RoughnessType == RoughnessTypFile && !l->LayerRoughness.ReadFromFile())
            return false;
    return true;
}

std::string TTarget::ReadLayerRoughnessFiles()
{
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        TLayerRoughness& r = layers_[i]->LayerRoughness;
        if (r.RoughnessType != RoughnessTypFile)
            continue;
        if (const std::string problem = r.ReadFile(); !problem.empty())
            return "layer " + std::to_string(i + 1) + " roughness distribution: " + problem;
    }
    return {};
}

bool TTarget::Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& ListOfStops, TListOfStraggs& ListOfStraggs,
                   int ElectronicStoppingModel, int NuclearStoppingModel)
{
    if (layers_.empty())
        return true;
    // Boundaries are refreshed before the layers initialise, so that D and LayerNr are current;
    // the loop stops at the first layer that fails.
    SetLayerBoundary();
    for (auto& l : layers_)
        if (!l->Init(ListOfCrSecs, ListOfStops, ListOfStraggs, ElectronicStoppingModel, NuclearStoppingModel))
            return false;
    return true;
}

double TTarget::Stopping(double Depth, int Z1, double M1, double E0, int ElectronicStoppingModel,
                         int NuclearStoppingModel, bool HighEStopping) const
{
    // Depths outside 0..D give 0. A depth equal to D goes to the last layer, because LayerNr maps
    // it there.
    if (Depth < 0 || Depth > D || layers_.empty())
        return 0;
    return Layer(LayerNr(Depth)).Stopping(Z1, M1, E0, ElectronicStoppingModel, NuclearStoppingModel, HighEStopping);
}

double TTarget::Straggling(double Depth, int Z1, double M1, double E0, int StragglingModel) const
{
    if (Depth < 0 || Depth > D || layers_.empty())
        return 0;
    return Layer(LayerNr(Depth)).Straggling(Z1, M1, E0, StragglingModel);
}

void TTarget::EnergyAtSurface(TIonState& Ion, double dE, double cosAngle, const TCalc& Calc, bool EnergyLossOnly,
                              TWholeLayerCrossing* Whole) const
{
    if (layers_.empty() || D <= 0)
        return;
    Ion.x += TargetOutShift;
    // A particle above the surface and moving outwards has nothing left to cross. Moving inwards,
    // it starts at depth 0.
    if (Ion.x <= 0) {
        if (cosAngle > 0)
            return;
        Ion.x = 0;
    }
    if (Ion.x >= D) {
        if (cosAngle < 0)
            return;
        Ion.x = D;
    }
    int lay = LayerNr(Ion.x);
    // On the upper boundary of a layer, LayerNr names the deeper layer, which an outward particle
    // does not enter. For spans 0..100 and 100..150, a particle at 100 becomes 99.999999 in layer
    // 1. This matches the 1e-6 tolerance of the whole-layer check.
    if (Ion.x == Layer(lay).x0 && cosAngle > 0) {
        Ion.x -= 1e-6;
        --lay;
    }
    const int n = NumLayers();
    while (lay >= 1 && lay <= n) {
        // A particle on the lower boundary of a layer (within the rounding of
        // the depths the layers before left) crosses it whole.
        // (Tried once: where it declines, the layers carry the particle.)
        if (Whole && cosAngle > 0 && Ion.x >= Layer(lay).x1 - 1e-6) {
            // Whole is cleared before the call, so the faster crossing is tried at most once per
            // call, even when it declines.
            TWholeLayerCrossing* w = Whole;
            Whole = nullptr;
            if (w->CrossToSurface(*this, lay, Ion, dE, cosAngle, Calc, EnergyLossOnly))
                break;
        }
        Layer(lay).EnergyAtSurface(Ion, dE, cosAngle, Calc, EnergyLossOnly);
        // Outward travel (cosAngle > 0) moves to smaller layer numbers, and the loop ends past
        // layer 1 or past the last layer.
        lay += cosAngle > 0 ? -1 : 1;
        // A stopped particle (mean energy below the cut-off, or 0 with a cut-off
        // of 0) goes no further.
        if (Ion.Straggling.Mean() < Calc.EMin || (Ion.Z != 0 && Ion.Straggling.Mean() <= 0))
            break;
        // A particle moving parallel to the layers crosses only the layer it starts in.
        if (cosAngle == 0)
            break;
    }
}

void TTarget::StragglingByCrossSec(int lay, int el, int iso, int CrsecNr, TIonState& Ion, double Theta, double& CrSec,
                                   int ScreeningModel, int AccuracyCrSecStragg)
{
    Layer(lay).Element(el).Isotope[iso]->StragglingByCrossSec(Ion, Theta, CrSec, CrsecNr, ScreeningModel,
                                                              AccuracyCrSecStragg);
}

void TTarget::Scatter(int lay, int el, int iso, int CrsecNr, TIonState& IonState, double Theta) const
{
    Layer(lay).Element(el).Isotope[iso]->Scatter(IonState, Theta, CrsecNr);
}

void TTarget::WriteFile(TTextWriter& F) const
{
    // An empty target writes "None"; every layer is headed "Layer <n>", and a blank line closes
    // the block.
    if (layers_.empty())
        F.Writeln("None");
    for (int lay = 1; lay <= NumLayers(); ++lay) {
        F.Writeln("Layer " + std::to_string(lay));
        Layer(lay).WriteFile(F);
    }
    F.Writeln();
}

void TTarget::DepthProfileToStr(std::string& S, char DecimalSeparator)
{
    // Boundaries are refreshed first because the rows are printed at each layer's x0 and x1.
    SetLayerBoundary();
    int n = 0;
    TElementZList zsAll{};
    MakeListOfElements(n, zsAll);
    const std::vector<int> zs(zsAll.begin(), zsAll.begin() + n);
    auto num = [DecimalSeparator](double v) {
        return FloatToStrF(v, TFloatFormat::ffGeneral, 15, 0, DecimalSeparator);
    };
    S = "Depth";
    for (int z : zs)
        S += '\t' + ListOfElements->ElementName(z);
    S += "\r\n";
    // The first row puts zeros at depth 0, so the profile starts from nothing at the surface.
    S += num(0);
    for (std::size_t k = 0; k < zs.size(); ++k)
        S += '\t' + num(0);
    S += "\r\n";
    for (const auto& l : layers_) {
        std::string conc;
        for (int z : zs) {
            double c = 0;
            for (int el = 1; el <= l->NumElements(); ++el)
                if (l->Element(el).Z == z)
                    c = l->Element(el).c;
            conc += '\t' + num(c);
        }
        S += num(l->x0) + conc + "\r\n";
        // Two rows per layer with the same concentrations give a step profile. A layer spanning
        // 0..100 with c = 0.5 adds the rows "0, 0.5" and "100, 0.5" after the leading "0, 0" row.
        S += num(l->x1) + conc + "\r\n";
    }
}
