#include "physics/layerstopping.h"

#include <algorithm>
#include <cmath>

namespace {

inline unsigned long long Bits(double x) { return std::bit_cast<unsigned long long>(x); }

// Layers keep the merged tables of this many sets of tables (projectiles and
// models) at most; beyond, the oldest is made again when asked for.
constexpr std::size_t kMergedPerLayer = 16;
// Projectiles and models whose sets a layer keeps (TLayer::StopSets).
constexpr std::size_t kStopSetsPerLayer = 8;

// The tables made last on this thread, for layers of the same composition (a
// stack of repeated sublayers): a layer without a table of its own takes a
// matching one from here instead of making it again. They are held weakly: a
// table lives as long as a layer keeps it.
constexpr std::size_t kRecentTables = 32;
struct TRecentTables {
    std::weak_ptr<const TMergedStopping> table[kRecentTables];
    std::size_t next = 0;
};
thread_local TRecentTables GRecent;

} // namespace

TMergedGrid::TMergedGrid(int n, const TStopData* const* set)
{
    if (n < 1 || n > MaxSets)
        return;
    n_ = n;
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    std::size_t points = 0;
    for (int i = 0; i < n; ++i) {
        set_[i] = set[i];
        revision_[i] = set[i] ? set[i]->Revision() : 0;
    }
    for (int i = 0; i < n; ++i) {
        const TStopData* t = set[i];
        if (!t || t->NumXY < 2 || t->NumXY > static_cast<int>(t->StoppingXY_E.size()) ||
            t->NumXY > static_cast<int>(t->StoppingXY_S.size()))
            return;
        const double* X = t->StoppingXY_E.data();
        for (int k = 1; k < t->NumXY; ++k)
            if (!(X[k] > X[k - 1]))
                return;
        low = std::max(low, X[0]);
        high = std::min(high, X[t->NumXY - 1]);
        points += static_cast<std::size_t>(t->NumXY);
    }
    if (!(low > 0) || !(high > low) || !std::isfinite(high))
        return;

    // Tables of one projectile made by the same generator share their
    // energies: the sum is then taken point by point; else at the energies of
    // all the tables together.
    sameEnergies_ = true;
    for (int i = 1; i < n && sameEnergies_; ++i)
        sameEnergies_ = set[i]->NumXY == set[0]->NumXY &&
                        std::equal(set[i]->StoppingXY_E.begin(), set[i]->StoppingXY_E.begin() + set[i]->NumXY,
                                   set[0]->StoppingXY_E.begin());
    if (sameEnergies_) {
        x_.assign(set[0]->StoppingXY_E.begin(), set[0]->StoppingXY_E.begin() + set[0]->NumXY);
    } else {
        x_.reserve(points);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < set[i]->NumXY; ++k)
                if (const double e = set[i]->StoppingXY_E[static_cast<std::size_t>(k)]; e > low && e < high)
                    x_.push_back(e);
        x_.push_back(low);
        x_.push_back(high);
        std::sort(x_.begin(), x_.end());
        x_.erase(std::unique(x_.begin(), x_.end()), x_.end());
    }
    const std::size_t m = x_.size();
    last_ = static_cast<int>(m) - 2;

    // Buckets no wider than the closest two energies (relative to the
    // energy), so that at most one energy lies inside each, within a bounded
    // size (else the finest allowed: the walk from the bucket's interval then
    // takes a few more steps).
    double gap = 1;
    for (std::size_t j = 0; j + 1 < m; ++j)
        gap = std::min(gap, (x_[j + 1] - x_[j]) / x_[j + 1]);
    constexpr std::size_t MaxBuckets = 1 << 16;
    unsigned bits = static_cast<unsigned>(std::clamp(std::ceil(-std::log2(gap)), 4.0, 20.0));
    auto bucketsFor = [&](unsigned b) { return ((Bits(high) >> (52 - b)) - (Bits(low) >> (52 - b))) + 1; };
    while (bits > 1 && bucketsFor(bits) > MaxBuckets)
        --bits;
    shift_ = 52 - bits;
    base_ = Bits(low) >> shift_;
    lookup_.resize(static_cast<std::size_t>(bucketsFor(bits)));
    int k = 0;
    for (std::size_t j = 0; j < lookup_.size(); ++j) {
        const double bucketLow = j == 0 ? low : std::bit_cast<double>((base_ + j) << shift_);
        while (k < last_ && x_[static_cast<std::size_t>(k) + 1] <= bucketLow)
            ++k;
        lookup_[j] = k;
    }
    low_ = low;
    high_ = high;
}

TMergedStopping::TMergedStopping(int n, const double* c, const TStopData* const* set, double factor,
                                 std::shared_ptr<const TMergedGrid> grid)
    : grid_(grid && grid->Matches(n, set) ? std::move(grid) : std::make_shared<const TMergedGrid>(n, set))
{
    if (n < 1 || n > MaxSets)
        return;
    n_ = n;
    factor_ = factor;
    for (int i = 0; i < n; ++i)
        c_[i] = c[i];
    const TMergedGrid& g = *grid_;
    if (g.Empty())
        return;

    const std::vector<double>& x = g.x_;
    const std::size_t m = x.size();
    std::vector<double> s(m);
    if (g.SameEnergies()) {
        for (std::size_t j = 0; j < m; ++j) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += c[i] * set[i]->StoppingXY_S[j];
            s[j] = sum * factor;
        }
    } else {
        for (std::size_t j = 0; j < m; ++j) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += c[i] * set[i]->InterpolateXY(x[j]);
            s[j] = sum * factor;
        }
    }
    stoppingAndSlope_.resize(2 * m);
    for (std::size_t j = 0; j < m; ++j) {
        stoppingAndSlope_[j] = s[j];
        stoppingAndSlope_[m + j] = j + 1 < m ? (s[j + 1] - s[j]) / (x[j + 1] - x[j]) : 0.0;
    }

    low_ = g.low_;
    high_ = g.high_;
    x_ = x.data();
    lookup_ = g.lookup_.data();
    s_ = stoppingAndSlope_.data();
    slope_ = s_ + m;
    base_ = g.base_;
    shift_ = g.shift_;
    last_ = g.last_;
}

std::shared_ptr<const TMergedStopping> TLayer::MergedStopping(int n, const double* c, const TStopData* const* set,
                                                              double factor) const
{
    for (const auto& m : mergedStopping_)
        if (m->Matches(n, c, set, factor))
            return m;
    std::shared_ptr<const TMergedStopping> m;
    // A table of the same composition made for another layer, else at least
    // the grid of a table of the same sets.
    std::shared_ptr<const TMergedGrid> grid;
    auto consider = [&](std::shared_ptr<const TMergedStopping> t) {
        if (!t)
            return false;
        if (t->Matches(n, c, set, factor)) {
            m = std::move(t);
            return true;
        }
        if (!grid && t->Grid()->Matches(n, set))
            grid = t->Grid();
        return false;
    };
    for (const auto& w : GRecent.table)
        if (consider(w.lock()))
            break;
    if (!m) {
        for (const auto& own : mergedStopping_)
            if (!grid && own->Grid()->Matches(n, set))
                grid = own->Grid();
        m = std::make_shared<const TMergedStopping>(n, c, set, factor, std::move(grid));
        GRecent.table[GRecent.next] = m;
        GRecent.next = (GRecent.next + 1) % kRecentTables;
    }
    if (mergedStopping_.size() < kMergedPerLayer) {
        mergedStopping_.push_back(m);
    } else {
        mergedStopping_[nextMerged_] = m;
        nextMerged_ = (nextMerged_ + 1) % kMergedPerLayer;
    }
    return m;
}

void TLayer::StopSets(int Z1, double M1, int em, int nm, int n, const double* c, double factor, const TStopData** set,
                      std::shared_ptr<const TMergedStopping>& merged) const
{
    const unsigned long long generation = TStopData::Generation();
    auto matches = [&](const TStopSets& e) {
        if (e.generation != generation || e.Z1 != Z1 || !(e.M1 == M1) || e.em != em || e.nm != nm || e.n != n ||
            !(e.factor == factor))
            return false;
        for (int i = 0; i < n; ++i)
            if (e.element[i] != elements_[static_cast<std::size_t>(i)].get() || !(e.c[i] == c[i]))
                return false;
        return true;
    };
    auto take = [&](const TStopSets& e) {
        for (int i = 0; i < n; ++i)
            set[i] = e.set[i];
        merged = e.merged;
    };
    if (lastStopSets_ < stopSets_.size() && matches(stopSets_[lastStopSets_])) {
        take(stopSets_[lastStopSets_]);
        return;
    }
    for (std::size_t k = 0; k < stopSets_.size(); ++k)
        if (matches(stopSets_[k])) {
            lastStopSets_ = k;
            take(stopSets_[k]);
            return;
        }

    TStopSets e;
    e.generation = generation;
    e.Z1 = Z1;
    e.M1 = M1;
    e.em = em;
    e.nm = nm;
    e.n = n;
    e.factor = factor;
    for (int i = 0; i < n; ++i) {
        const TElement& el = *elements_[static_cast<std::size_t>(i)];
        e.element[i] = &el;
        e.c[i] = c[i];
        e.set[i] = set[i] = el.FindStopData(Z1, M1, em, nm);
    }
    e.merged = merged = MergedStopping(n, c, set, factor);
    if (stopSets_.size() < kStopSetsPerLayer) {
        lastStopSets_ = stopSets_.size();
        stopSets_.push_back(std::move(e));
    } else {
        lastStopSets_ = nextStopSets_;
        stopSets_[nextStopSets_] = std::move(e);
        nextStopSets_ = (nextStopSets_ + 1) % kStopSetsPerLayer;
    }
}
