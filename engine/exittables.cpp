#include "engine/exittables.h"

#include "physics/element.h"
#include "physics/ionstate.h"
#include "physics/layer.h"
#include "physics/layerstopping.h"
#include "physics/transport.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr double kSqrt2OverPi = 0.7978845608028;
// A crossing whose result comes this close to the cut-off energy is left to
// the layers, which decide exactly where the particle stops.
constexpr double kCutOffMargin = 0.5; // keV
// Below this energy at the surface the map of many thin layers, composed row
// by row, shapes the counts of a channel to a few tenths of a percent: such
// crossings are left to the layers as well.
constexpr double kLowExitEnergy = 40; // keV
// A run of many layers crossed at once within the stack (its row composed
// like the whole way's) carries the particle on only above twice that.
constexpr double kLowChunkExitEnergy = 2 * kLowExitEnergy; // keV
// The map of one thin layer alone is not composed: it carries the particle
// on down to half that energy.
constexpr double kLowSingleExitEnergy = 0.5 * kLowExitEnergy; // keV
// Layers losing less than this fraction of the energy are integrated with one
// midpoint for their straggling, thicker ones with Simpson's rule in steps of
// at most kSimpsonStep of the energy.
constexpr double kThinLayer = 0.002;
constexpr double kSimpsonStep = 0.01;
// The largest relative change of dF/dE between the edges of a distribution
// that the tables carry (beyond it the map's bend shapes the distribution).
constexpr double kMaxSlopeChange = 0.003;
// Once the whole way has bent too much, the layers are crossed one at a time
// and the rest of the way is taken whole again only where its map is
// straighter still (kRetrySlopeChange): distributions near the limit are the
// ones the whole map shapes least well. One layer alone passes on to the
// next layer what its own map makes of the distribution when that map is
// nearly straight across it (kSingleSlopeChange), else the layer's own way.
constexpr double kRetrySlopeChange = 0.1 * kMaxSlopeChange;
constexpr double kSingleSlopeChange = 0.03 * kMaxSlopeChange;
// Layers that repeat from the surface down with a period of up to this many
// layers are crossed in runs through the rows of the top layers.
constexpr int kMaxPeriod = 8;
// Layers that take more than this fraction of the energy near the top of the
// grid are left to themselves, and so are the paths through them: the steps
// of their own integration shape the distribution more finely than one
// crossing of the tables.
constexpr double kThickLayer = 0.02;

// Elements that count alike in a layer's crossing.
bool SameElement(const TElement& x, const TElement& y)
{
    return x.Z == y.Z && x.M == y.M && x.c == y.c && x.StraggData == y.StraggData && x.StopData == y.StopData;
}

// Layers that cross alike for a particle of atomic number Z1: the same
// thickness, stopping factor and mixture of elements (stopping and straggling
// data, fractions), in whatever order the layers list their elements.
bool SameCrossing(const TLayer& a, const TLayer& b, int Z1)
{
    const int n = a.NumElements();
    if (a.D != b.D || n != b.NumElements() || a.StopFactor.GetFactor(Z1) != b.StopFactor.GetFactor(Z1))
        return false;
    // Every element of a pairs with an element of b not yet paired; most
    // layers list them in the same order, which pairs at the first try.
    static_assert(TLayer::MaxElements <= 64);
    uint64_t paired = 0;
    for (int el = 1; el <= n; ++el) {
        const TElement& x = a.Element(el);
        int found = 0;
        for (int i = 0; i < n && !found; ++i) {
            const int other = (el - 1 + i) % n + 1;
            if (!(paired >> (other - 1) & 1) && SameElement(x, b.Element(other)))
                found = other;
        }
        if (!found)
            return false;
        paired |= uint64_t(1) << (found - 1);
    }
    return true;
}

// A key equal for layers that SameCrossing may find equal: the elements'
// parts are summed, so their order does not count.
uint64_t CrossingKey(const TLayer& L)
{
    uint64_t sum = 0;
    for (int el = 1; el <= L.NumElements(); ++el) {
        const TElement& e = L.Element(el);
        uint64_t h = (uint64_t(uint32_t(e.Z)) << 32 ^ std::bit_cast<uint64_t>(e.c)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        sum += h * 0x94D049BB133111EBull;
    }
    uint64_t h = (std::bit_cast<uint64_t>(L.D) ^ sum) * 0x9E3779B97F4A7C15ull;
    return h ^ h >> 29;
}

} // namespace

void TExitTables::Prepare(const TCalc& Calc, double EMax)
{
    FActive = !Calc.MultipleScattering;
    FEMin = Calc.EMin;
    ++FPass;
    FLastFamily = -1;
    Crossed = LeftToLayers = NodesBuilt = LayersAlone = Runs = 0;
    // The grid begins well below the cut-off energy, so that the energies
    // around it are tabulated like any other.
    const double E0 = std::max(0.5 * Calc.EMin, 1.0);
    FCalc = Calc;
    FCalc.EMin = E0;
    const int m = std::max(2, int(std::ceil(std::log10(std::max(EMax, 2 * E0) / E0) * PointsPerDecade)) + 2);
    if (FGrid.size() != size_t(m) || FGrid[0] != E0) {
        FGrid.resize(size_t(m));
        for (int i = 0; i < m; ++i)
            FGrid[size_t(i)] = E0 * std::pow(10.0, double(i) / PointsPerDecade);
        MakeBuckets();
    }
    for (TFamily& f : FFamilies) {
        for (TRow& r : f.rows)
            std::fill(r.state.begin(), r.state.end(), uint8_t(kUnbuilt));
        for (TRow& r : f.shared)
            std::fill(r.state.begin(), r.state.end(), uint8_t(kUnbuilt));
    }
}

void TExitTables::MakeBuckets()
{
    const int m = int(FGrid.size());
    FBucketBase = std::bit_cast<uint64_t>(FGrid[0]) >> kBucketShift;
    const uint64_t buckets = (std::bit_cast<uint64_t>(FGrid.back()) >> kBucketShift) - FBucketBase + 1;
    FCellOf.resize(size_t(buckets));
    for (int b = 0, j = 0; b < int(buckets); ++b) {
        const double low = std::bit_cast<double>((FBucketBase + uint64_t(b)) << kBucketShift);
        while (j < m - 2 && low >= FGrid[size_t(j + 1)])
            ++j;
        FCellOf[size_t(b)] = j;
    }
}

std::size_t TExitTables::MemoryBytes() const
{
    std::size_t n =
        FGrid.capacity() * sizeof(double) + FCellOf.capacity() * sizeof(int32_t) + FBands.capacity() * sizeof(TBand);
    for (const TFamily& f : FFamilies) {
        n += sizeof(TFamily) + f.rows.capacity() * sizeof(TRow) + f.below.capacity() * sizeof(double);
        for (const TRow& r : f.rows)
            n += r.nodes.capacity() * sizeof(TNode) + r.state.capacity();
        n += (f.cls.capacity() + f.breakAbove.capacity()) * sizeof(int32_t) + f.shared.capacity() * sizeof(TRow);
        for (const TRow& r : f.shared)
            n += r.nodes.capacity() * sizeof(TNode) + r.state.capacity();
    }
    n += FKeys.capacity() * sizeof(FKeys[0]);
    return n;
}

double TExitTables::Stopping(const TLayer& L, int32_t Z, double M, double E) const
{
    return L.Stopping(Z, M, E, FCalc.ElectronicStoppingModel, FCalc.NuclearStoppingModel, FCalc.HighEStopping);
}

TExitTables::TFamily& TExitTables::Family(const TTarget& T, int32_t Z, double M, double cosAngle)
{
    const auto matches = [&](const TFamily& f) { return f.T == &T && f.Z == Z && f.M == M && f.cosAngle == cosAngle; };
    int k = FLastFamily;
    if (k < 0 || !matches(FFamilies[size_t(k)])) {
        k = -1;
        for (size_t i = 0; i < FFamilies.size(); ++i)
            if (matches(FFamilies[i])) {
                k = int(i);
                break;
            }
        if (k < 0) {
            FFamilies.emplace_back();
            TFamily& f = FFamilies.back();
            f.T = &T;
            f.Z = Z;
            f.M = M;
            f.cosAngle = cosAngle;
            k = int(FFamilies.size()) - 1;
        }
        FLastFamily = k;
    }
    TFamily& f = FFamilies[size_t(k)];
    if (f.pass != FPass) {
        // Fitted to the target once per pass: its layers may have changed.
        const int n = T.NumLayers();
        if (int(f.rows.size()) != n)
            f.rows.resize(size_t(n));
        f.below.resize(size_t(n) + 1);
        f.below[0] = 0;
        f.firstPorous = n + 1;
        const double E0 = FGrid[0];
        const double Eref = FGrid.back() / 1.2;
        for (int lay = 1; lay <= n; ++lay) {
            const TLayer& L = T.Layer(lay);
            if (f.firstPorous > n &&
                (L.Porosity.HasPorosity || Stopping(L, Z, M, Eref) * L.D / cosAngle > kThickLayer * Eref))
                f.firstPorous = lay;
            const double S = L.D > 0 ? Stopping(L, Z, M, E0) : 0.0;
            f.below[size_t(lay)] = f.below[size_t(lay - 1)] + (S > 0 ? S * L.D / cosAngle : 0.0);
        }
        if (FBands.capacity() < size_t(n))
            FBands.reserve(size_t(n));
        FindEqualLayers(f);
        // All rows are fitted to the grid at once: which of them a pass
        // reaches depends on the reactions its thread is given, and the
        // reaction loops allocate nothing.
        for (TRow& r : f.rows)
            if (r.nodes.size() != FGrid.size())
                Fit(r);
        for (TRow& r : f.shared)
            if (r.nodes.size() != FGrid.size())
                Fit(r);
        f.pass = FPass;
    }
    return f;
}

void TExitTables::Fit(TRow& r) const
{
    r.nodes.resize(FGrid.size());
    r.state.assign(FGrid.size(), uint8_t(kUnbuilt));
}

void TExitTables::FindEqualLayers(TFamily& f)
{
    const TTarget& T = *f.T;
    const int n = T.NumLayers();
    f.cls.assign(size_t(n), -1);
    f.numShared = 0;
    FKeys.clear();
    for (int lay = 1; lay <= n; ++lay) {
        const TLayer& L = T.Layer(lay);
        if (L.D > 0 && !L.Porosity.HasPorosity)
            FKeys.emplace_back(CrossingKey(L), lay);
    }
    std::sort(FKeys.begin(), FKeys.end());
    for (size_t a = 0; a < FKeys.size();) {
        size_t b = a + 1;
        while (b < FKeys.size() && FKeys[b].first == FKeys[a].first)
            ++b;
        // Within a run of equal keys: every layer not yet placed starts a
        // group of the layers equal to it; groups of one keep their own crossing.
        for (size_t i = a; i < b; ++i) {
            const int li = FKeys[i].second;
            if (f.cls[size_t(li - 1)] >= 0)
                continue;
            for (size_t j = i + 1; j < b; ++j) {
                const int lj = FKeys[j].second;
                if (f.cls[size_t(lj - 1)] < 0 && SameCrossing(T.Layer(li), T.Layer(lj), f.Z)) {
                    f.cls[size_t(li - 1)] = f.cls[size_t(lj - 1)] = f.numShared;
                }
            }
            if (f.cls[size_t(li - 1)] >= 0)
                ++f.numShared;
        }
        a = b;
    }
    if (int(f.shared.size()) < f.numShared)
        f.shared.resize(size_t(f.numShared));
    // The longest run of layers from the surface down that repeat with a
    // short period.
    f.periodicTop = 0;
    f.period = 1;
    for (int p = 1; p <= kMaxPeriod; ++p) {
        int top = 0;
        while (top < n && f.cls[size_t(top)] >= 0 && (top < p || f.cls[size_t(top)] == f.cls[size_t(top - p)]))
            ++top;
        if (top >= 2 * p && top > f.periodicTop) {
            f.periodicTop = top;
            f.period = p;
        }
    }
    f.breakAbove.assign(size_t(n) + 1, 0);
    for (int lay = 1; lay <= n; ++lay) {
        const int c = f.cls[size_t(lay - 1)];
        const bool repeats = f.periodicTop > 0 && c >= 0 && c == f.cls[size_t((lay - 1) % f.period)];
        f.breakAbove[size_t(lay)] = repeats ? f.breakAbove[size_t(lay - 1)] : lay;
    }
}

int TExitTables::CellBelow(double E, int i) const
{
    const int m = int(FGrid.size());
    int j = std::min(i, m - 2);
    for (int steps = 0; steps < 4; ++steps) {
        if (j < 0)
            return kBelowGrid;
        if (E >= FGrid[size_t(j)])
            return E < FGrid[size_t(j + 1)] ? j : Cell(E);
        --j;
    }
    return Cell(E);
}

void TExitTables::BuildLayer(const TFamily& f, int k, int i, double dE, TNode& n, uint8_t& state) const
{
    const TLayer& L = f.T->Layer(k);
    const double E = FGrid[size_t(i)];
    state = kPending;
    if (!(L.D > 0)) {
        n = {E, 1.0f, 0.0f, 0.0f};
        return;
    }
    const int Z = f.Z;
    const double M = f.M;
    const double p = L.D / f.cosAngle;
    const double E0 = FGrid[0];
    const TLayerStopping S(L, Z, M, FCalc.ElectronicStoppingModel, FCalc.NuclearStoppingModel, FCalc.HighEStopping);
    const double SE = S(E);
    double g;
    {
        // A layer thinner than the first interval of the integration is one
        // Runge-Kutta step when its error estimate passes: the same step as
        // the integration's, without its search for the next step width.
        double err = 0;
        const bool single = FCalc.AutoStepWidthOut && p * SE <= E;
        const double one = single ? Transport::RKSingle(S, E, p, err) : 0.0;
        if (single && std::fabs(err) <= std::max(std::fabs(FCalc.AccuracyRK), Transport::ErrorFloor(E)) &&
            E + one >= E0)
            g = E + one;
        else {
            double err2 = 0;
            g = E + L.EnergyLoss(Z, M, E, FCalc, p, dE, FCalc.AutoStepWidthOut, err2);
        }
    }
    if (!(SE > 0) || std::isnan(g) || g > E) {
        state = kInvalid;
        return;
    }
    if (g < E0) {
        // Below the grid the particle goes on with the stopping at the grid's
        // first energy: far below the cut-off, where only "stopped" matters.
        const double S0 = S(E0);
        const double Sm = 0.5 * (SE + S0);
        const double reach = Sm > 0 ? (E - E0) / Sm : p;
        g = std::min(E0 - std::max(p - reach, 0.0) * S0, E0 * (1 - 1e-12));
        n = {g, 1.0f, 0.0f, 0.0f};
        return;
    }
    const double Sg = S(g);
    // Variance and third moment added in the layer, carried to its exit:
    // Sg^2 * integral of W/S^3 dE and Sg^3 * integral of W3/S^4 dE over [g, E],
    // W and W3 the straggling and third-moment rates per unit path.
    const int model = FCalc.ElectronicStragglingModel;
    const bool third = FCalc.StragglingShape != StraggShapeGaussian;
    // The third moment's own straggling (when it is not the model's) and Bohr's.
    const int model3 = model >= 1 && model <= 3 ? TLayer::Straggling3MomentModel(model) : 0;
    const double bohr = third ? L.Straggling(Z, M, E, 1) : 0.0;
    double a = 0, b = 0;
    const auto add = [&](double e, double s, double w) {
        if (!(s > 0))
            return;
        const double W = L.Straggling(Z, M, e, model);
        a += w * W / (s * s * s);
        if (third) {
            const double W3 = model3 == model ? W : (model3 > 0 ? L.Straggling(Z, M, e, model3) : 0.0);
            b += w * TLayer::Straggling3Moment(M, e, W3, bohr) / (s * s * s * s);
        }
    };
    const double width = E - g;
    if (width <= kThinLayer * E) {
        const double e = 0.5 * (E + g);
        add(e, S(e), width);
    } else {
        const int half = std::max(1, int(std::ceil(width / (2 * kSimpsonStep * E))));
        const int steps = 2 * half;
        const double h = width / steps;
        for (int s = 0; s <= steps; ++s) {
            const double e = g + s * h;
            const double w = (s == 0 || s == steps) ? 1.0 : (s % 2 ? 4.0 : 2.0);
            add(e, s == 0 ? Sg : (s == steps ? SE : S(e)), w * h / 3);
        }
    }
    n.F = g;
    n.dF = float(Sg / SE);
    n.A = float(a * Sg * Sg);
    n.B = float(b * Sg * Sg * Sg);
}

TExitTables::TValues TExitTables::Interpolate(const TFamily& f, int k, int j, double E) const
{
    if (j == kBelowGrid)
        return {E - f.below[size_t(k)], 1, 0, 0};
    return Interpolate(f.rows[size_t(k - 1)], j, E);
}

void TExitTables::StartNode(TFamily& f, int k, int i, double dE, TNode& n, uint8_t& s)
{
    if (const int c = f.cls[size_t(k - 1)]; c >= 0) {
        // A layer equal to others: its crossing alone is made once.
        TRow& sh = f.shared[size_t(c)];
        if (sh.state[size_t(i)] == kUnbuilt) {
            ++NodesBuilt;
            BuildLayer(f, k, i, dE, sh.nodes[size_t(i)], sh.state[size_t(i)]);
        }
        n = sh.nodes[size_t(i)];
        s = sh.state[size_t(i)];
    } else {
        ++NodesBuilt;
        BuildLayer(f, k, i, dE, n, s);
    }
    // The first layer's crossing is the whole way.
    if (s == kPending && k == 1)
        s = kBuilt;
}

void TExitTables::BuildBands(TFamily& f, int k, int j, double dE)
{
    const double* const grid = FGrid.data();
    // The cell of the exit energy F of a pending node i: mostly the cell just
    // below the node.
    const auto cellOf = [&](double F, int i) {
        return i > 0 && F >= grid[i - 1] && F < grid[i] ? i - 1 : CellBelow(F, i);
    };
    // Downwards from row k: the band of nodes each row lacks. A node of row
    // kk needs the two nodes of row kk - 1 around its exit energy, and the
    // exit energy grows with the node's energy, so the nodes a band needs
    // from the next row form a band again.
    FBands.clear();
    int lo = j, hi = j + 1;
    for (int kk = k; kk >= 1; --kk) {
        TRow& row = f.rows[size_t(kk - 1)];
        uint8_t* const state = row.state.data();
        TNode* const nodes = row.nodes.data();
        while (lo <= hi && state[lo] >= kBuilt)
            ++lo;
        while (hi >= lo && state[hi] >= kBuilt)
            --hi;
        if (lo > hi)
            break;
        const int c = f.cls[size_t(kk - 1)];
        const TRow* const sh = c >= 0 ? &f.shared[size_t(c)] : nullptr;
        int nlo = int(FGrid.size()), nhi = -1;
        for (int i = lo; i <= hi; ++i) {
            uint8_t& s = state[i];
            if (s == kUnbuilt) {
                if (sh && sh->state[size_t(i)] != kUnbuilt) {
                    nodes[i] = sh->nodes[size_t(i)];
                    s = sh->state[size_t(i)];
                    if (s == kPending && kk == 1)
                        s = kBuilt;
                } else {
                    StartNode(f, kk, i, dE, nodes[i], s);
                }
            }
            if (s != kPending)
                continue;
            const int jj = cellOf(nodes[i].F, i);
            if (jj >= 0) {
                nlo = std::min(nlo, jj);
                nhi = std::max(nhi, jj + 1);
            }
        }
        FBands.push_back({kk, lo, hi});
        lo = nlo;
        hi = nhi;
    }
    // Upwards: a pending node of row kk (layer kk alone) takes the rest of the
    // way from row kk - 1 at its exit energy, whose nodes are done (built or
    // invalid).
    for (auto b = FBands.rbegin(); b != FBands.rend(); ++b) {
        const int kk = b->k;
        TRow& row = f.rows[size_t(kk - 1)];
        uint8_t* const state = row.state.data();
        TNode* const nodes = row.nodes.data();
        for (int i = b->lo; i <= b->hi; ++i) {
            uint8_t& s = state[i];
            if (s != kPending)
                continue;
            TNode& n = nodes[i];
            const int jj = cellOf(n.F, i);
            TValues v;
            if (jj == kOutside) {
                s = kInvalid;
                continue;
            }
            if (jj == kBelowGrid) {
                v = Interpolate(f, kk - 1, jj, n.F);
            } else {
                const TRow& above = f.rows[size_t(kk - 2)];
                if (above.state[size_t(jj)] != kBuilt || above.state[size_t(jj + 1)] != kBuilt) {
                    s = kInvalid;
                    continue;
                }
                v = Interpolate(above, jj, n.F);
            }
            const double gp = n.dF, a = n.A, b3 = n.B;
            n.F = v.F;
            n.dF = float(v.dF * gp);
            n.A = float(v.A + v.dF * v.dF * a);
            n.B = float(v.B + v.dF * v.dF * v.dF * b3);
            s = kBuilt;
        }
    }
}

bool TExitTables::Ensure(TFamily& f, int k, int j, double dE)
{
    if (j == kBelowGrid)
        return true;
    const auto ready = [&]() {
        const TRow& r = f.rows[size_t(k - 1)];
        return r.state[size_t(j)] == kBuilt && r.state[size_t(j + 1)] == kBuilt;
    };
    {
        const TRow& r = Row(f, k);
        if (r.state[size_t(j)] >= kBuilt && r.state[size_t(j + 1)] >= kBuilt)
            return ready();
    }
    BuildBands(f, k, j, dE);
    return ready();
}

bool TExitTables::Values(TFamily& f, int k, double E, double dE, TValues& v)
{
    const int j = Cell(E);
    if (j >= 0) {
        const TRow& r = f.rows[size_t(k - 1)];
        if (r.state.size() > size_t(j + 1) && r.state[size_t(j)] == kBuilt && r.state[size_t(j + 1)] == kBuilt) {
            v = Interpolate(r, j, E);
            return true;
        }
    }
    if (j == kOutside || !Ensure(f, k, j, dE))
        return false;
    v = Interpolate(f, k, j, E);
    return true;
}

bool TExitTables::SingleValues(TFamily& f, int k, double E, double dE, TValues& v)
{
    const int j = Cell(E);
    if (j < 0)
        return false;
    TRow& r = f.shared[size_t(f.cls[size_t(k - 1)])];
    if (r.state.size() > size_t(j + 1) && r.state[size_t(j)] == kPending && r.state[size_t(j + 1)] == kPending) {
        v = Interpolate(r, j, E);
        return true;
    }
    Shared(f, f.cls[size_t(k - 1)]);
    for (int i : {j, j + 1}) {
        uint8_t& s = r.state[size_t(i)];
        if (s == kUnbuilt) {
            ++NodesBuilt;
            BuildLayer(f, k, i, dE, r.nodes[size_t(i)], s);
        }
        if (s != kPending)
            return false;
    }
    v = Interpolate(r, j, E);
    return true;
}

template <class TMap>
TExitTables::TMove TExitTables::Move(TMap&& values, TIonState& Ion, bool EnergyLossOnly, int StragglingShape,
                                     double maxSlope, double lowExit) const
{
    TStraggling& st = Ion.Straggling;
    // Clearly below the cut-off the particle stops on the way; close to the
    // cut-off the layers decide exactly where, and at low energies they take
    // the particle to the surface.
    const double stop = FEMin - kCutOffMargin, pass = std::max(FEMin + kCutOffMargin, lowExit);
    if (EnergyLossOnly || StragglingShape == StraggShapeGaussian) {
        TValues v;
        if (!values(st.E0, v))
            return TMove::Declined;
        if (v.F < stop)
            return TMove::Stopped;
        if (v.F < pass)
            return TMove::Low;
        if (!EnergyLossOnly) {
            const double V = v.dF * v.dF * st.Variance() + v.A;
            st.slow = st.sup = std::sqrt(std::max(V, 0.0));
        }
        st.E0 = v.F;
        return TMove::Moved;
    }
    // The mode and both edges of the split normal follow the energy map, the
    // mean its own energy; the straggling of the layers adds its moments.
    const double mode = st.E0;
    TValues vMean, vMode, vLow, vUp;
    if (!values(st.Mean(), vMean))
        return TMove::Declined;
    if (vMean.F < stop)
        return TMove::Stopped;
    if (vMean.F < pass)
        return TMove::Low;
    if (!values(mode, vMode) || !values(mode - st.slow, vLow) || !values(mode + st.sup, vUp))
        return TMove::Declined;
    if (vLow.F < pass)
        return TMove::Low;
    // Where the energy map bends noticeably across the distribution, shorter
    // ways shape it step by step.
    if (std::fabs(vUp.dF - vLow.dF) > maxSlope * vMode.dF)
        return TMove::Bent;
    TaGauss q(vMode.F, vMode.F - vLow.F, vUp.F - vMode.F);
    const double V = q.Variance() + vMode.A;
    const double mu = q.Mean();
    const double M3 = q.Moment3(1) + vMode.B;
    q.SetMoments(mu, V, M3);
    if (q.sup < 0) {
        q.sup = 0;
        q.slow = std::sqrt(V * 2.751938393902);
        q.E0 = mu + q.slow * kSqrt2OverPi;
    }
    const double V2 = q.Variance(), M32 = q.Moment3(1);
    q.SetMoments(vMean.F, V2, M32);
    if (q.E0 < pass)
        return TMove::Low;
    st.E0 = q.E0;
    st.slow = q.slow;
    st.sup = q.sup;
    return TMove::Moved;
}

bool TExitTables::CrossToSurface(const TTarget& T, int lay, TIonState& Ion, double dE, double cosAngle,
                                 const TCalc& Calc, bool EnergyLossOnly)
{
    if (!FActive || T.NumLayers() < MinLayers || Ion.Z == 0 || !(cosAngle > 0) || lay < 1 || lay > T.NumLayers() ||
        dE != FCalc.dEout || Calc.StragglingShape != FCalc.StragglingShape) {
        ++LeftToLayers;
        return false;
    }
    TFamily& f = Family(T, Ion.Z, Ion.M, cosAngle);
    if (f.firstPorous <= lay) {
        ++LeftToLayers;
        return false;
    }
    const int shape = Calc.StragglingShape;
    const auto whole = [&](int k, double maxSlope, double lowExit = kLowExitEnergy) {
        return Move([&](double E, TValues& v) { return Values(f, k, E, dE, v); }, Ion, EnergyLossOnly, shape, maxSlope,
                    lowExit);
    };
    const auto stopped = [&]() {
        if (EnergyLossOnly) {
            Ion.Straggling.E0 = 0;
        } else {
            Ion.Straggling.Reset();
            Ion.MSStraggling.Reset();
        }
        Ion.x = T.Layer(1).x0;
        return true;
    };
    TMove m = whole(lay, kMaxSlopeChange);
    if (m == TMove::Moved) {
        ++Crossed;
        Ion.x = T.Layer(1).x0;
        return true;
    }
    if (m == TMove::Stopped) {
        ++Crossed;
        return stopped();
    }
    // A particle that would leave the whole way with little energy crosses
    // equal layers through their shared crossing as far as it leaves each of
    // them with enough energy; the layers it leaves with less shape it with
    // their own steps.
    if (m != TMove::Bent && m != TMove::Low) {
        ++LeftToLayers;
        return false;
    }
    // The layers are crossed one at a time (equal layers through their shared
    // crossing). Where the map of the whole way bent across the distribution,
    // the rest of the way is tried whole again after every sixteenth of the
    // remaining layers (its map straightens about in proportion).
    ++LeftToLayers;
    int retry = m == TMove::Bent ? lay - std::max(1, lay / 16) : 0;
    // Within layers that repeat from the surface down, the way through c
    // layers ending with the period's phase of the top ones is the way of
    // row c: the particle takes as many at once as that map carries it within
    // the bend limit of the whole way (the exit floor of the runs keeps them
    // off the low energies where the maps bend most; c halves where the map
    // does not carry it, and starts again from a sixteenth of the remaining
    // layers after that many single layers). A layer that breaks the
    // repetition deeper down is crossed alone and the runs go on on either
    // side of it, so that a layer changed slightly changes the way of the
    // particles only there, instead of sending every particle from below it
    // through the layers one by one.
    const auto room = [&](int k) { return std::min(f.periodicTop, k - f.breakAbove[size_t(k)]); };
    int c = lay / 2, again = 0;
    for (int k = lay; k >= 1; --k) {
        if (k == retry) {
            retry = k - std::max(1, k / 16);
            m = whole(k, kRetrySlopeChange);
            if (m == TMove::Moved) {
                Ion.x = T.Layer(1).x0;
                return true;
            }
            if (m == TMove::Stopped)
                return stopped();
        }
        if (room(k) >= 2) {
            if (k == again)
                c = std::max(2, k / 16);
            if (c >= 2) {
                for (c = std::min(c, room(k)); c >= 2;) {
                    // The c layers must repeat the top c: c of the period's phase.
                    const int w = c - (c - k % f.period + f.period) % f.period;
                    m = w >= 2 ? whole(w, kMaxSlopeChange, kLowChunkExitEnergy) : TMove::Declined;
                    if (m == TMove::Stopped)
                        return stopped();
                    if (m != TMove::Moved) {
                        c /= 2;
                        continue;
                    }
                    c = w;
                    ++Runs;
                    k -= c;
                    if (k == 0) {
                        Ion.x = T.Layer(1).x0;
                        return true;
                    }
                    Ion.x = T.Layer(k + 1).x0;
                    c = std::min(c, room(k));
                }
                again = k - std::max(1, k / 16);
            }
        }
        m = f.cls[size_t(k - 1)] >= 0 ? Move([&](double E, TValues& v) { return SingleValues(f, k, E, dE, v); }, Ion,
                                             EnergyLossOnly, shape, kSingleSlopeChange, kLowSingleExitEnergy)
                                      : TMove::Declined;
        if (m == TMove::Stopped)
            return stopped();
        if (m == TMove::Moved) {
            Ion.x = T.Layer(k).x0;
        } else {
            ++LayersAlone;
            T.Layer(k).EnergyAtSurface(Ion, dE, cosAngle, Calc, EnergyLossOnly);
            if (Ion.Straggling.Stopped(Calc.EMin))
                return true;
        }
    }
    return true;
}
