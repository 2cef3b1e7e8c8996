#pragma once
// The stopping of one layer for one projectile with fixed models, as a
// function of the energy: what TLayer::Stopping gives, faster where it is
// asked for many energies.

#include "physics/element.h"
#include "physics/layer.h"
#include "physics/stopdata.h"

#include <bit>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

// The energies of a merged stopping table and the lookup of their intervals.
// They depend only on the elements' tables, not on the amounts or the
// factor: the layers of one set of tables in different amounts (a graded
// stack) share one grid, and each keeps only its own stopping values. Made
// once and not changed afterwards.
class TMergedGrid {
public:
    static constexpr int MaxSets = 8;

    // The energies of all the tables together within the range every table
    // covers (the energies of the first when all the tables have the same).
    // It covers no energy when a set is missing, holds fewer than two
    // energies or energies that do not rise, when the tables share no energy
    // range or n is not 1..MaxSets.
    TMergedGrid(int n, const TStopData* const* set);

    // Whether the grid was made from these sets as they are now (same
    // revision).
    bool Matches(int n, const TStopData* const* set) const
    {
        if (n != n_)
            return false;
        for (int i = 0; i < n; ++i)
            if (set[i] != set_[i] || (set[i] && set[i]->Revision() != revision_[i]))
                return false;
        return true;
    }

    bool Empty() const { return lookup_.empty(); }
    // Whether every table has exactly the grid's energies.
    bool SameEnergies() const { return sameEnergies_; }

private:
    friend class TMergedStopping;
    int n_ = 0;
    const TStopData* set_[MaxSets] = {};
    unsigned long long revision_[MaxSets] = {};
    bool sameEnergies_ = false;
    double low_ = 0, high_ = 0;
    std::vector<double> x_;
    int last_ = 0; // the last interval
    // The interval at the low end of each bucket of the energies' leading
    // bits (see TStopData's lookup): an energy's interval is the bucket's or
    // one of the next few.
    std::vector<int> lookup_;
    unsigned shift_ = 63;
    unsigned long long base_ = 0;
};

// The tabulated stopping of a layer's elements for one projectile, summed into
// one table. Each element's table is linear between its energies, so on the
// energies of all the tables together the sum is linear between neighbours
// as well: one interpolation in the merged table gives the sum of the
// elements' interpolations, equal up to rounding (a few units of the last
// digit). The merged table spans the energies every element's table covers;
// outside them the elements are asked one by one. Made once per layer and
// set of tables (TLayer::MergedStopping) and not changed afterwards.
class TMergedStopping {
public:
    static constexpr int MaxSets = TMergedGrid::MaxSets;

    // The table of factor * (c[0] * set[0] + ... + c[n-1] * set[n-1]) (keV per
    // 10^15 atoms/cm^2), on the given grid when it was made from these sets
    // as they are now, else on a grid of its own. It covers no energy when
    // the grid covers none.
    TMergedStopping(int n, const double* c, const TStopData* const* set, double factor,
                    std::shared_ptr<const TMergedGrid> grid = {});

    // Whether the table was made from these sets as they are now (same
    // revision), with these amounts and this factor.
    bool Matches(int n, const double* c, const TStopData* const* set, double factor) const
    {
        if (n != n_ || !(factor == factor_))
            return false;
        const TMergedGrid& g = *grid_;
        for (int i = 0; i < n; ++i)
            if (!(c[i] == c_[i]) || set[i] != g.set_[i] || (set[i] && set[i]->Revision() != g.revision_[i]))
                return false;
        return true;
    }

    bool Covers(double E) const { return E >= low_ && E <= high_; }

    // The stopping at E, for an E the table covers.
    double operator()(double E) const
    {
        const double* X = x_;
        std::ptrdiff_t k = lookup_[static_cast<std::size_t>((std::bit_cast<unsigned long long>(E) >> shift_) - base_)];
        while (k < last_ && X[k + 1] <= E)
            ++k;
        return s_[k] + slope_[k] * (E - X[k]);
    }

    // The grid the table is made on, shared with the tables of the same sets.
    const std::shared_ptr<const TMergedGrid>& Grid() const { return grid_; }
    // Energies of the merged table (for tests).
    int Size() const { return static_cast<int>(grid_->x_.size()); }

private:
    // What a look-up reads, copied from the grid: nothing covered until a
    // table is made.
    double low_ = std::numeric_limits<double>::infinity();
    double high_ = -std::numeric_limits<double>::infinity();
    const double* x_ = nullptr;
    const int* lookup_ = nullptr;
    const double* s_ = nullptr;
    const double* slope_ = nullptr;
    unsigned long long base_ = 0;
    int last_ = 0;
    unsigned shift_ = 63;
    // What a match reads besides the grid.
    int n_ = 0;
    double factor_ = 1;
    double c_[MaxSets] = {};
    std::shared_ptr<const TMergedGrid> grid_;
    // The stopping at each energy of the grid, then the slope to the next.
    std::vector<double> stoppingAndSlope_;
};

// Stopping of the layer for one projectile with fixed models, as a function of
// E: TLayer::Stopping. With tabulated stopping the elements' sets are looked
// up once, when the function is made, and within the energies all the tables
// cover the layer's merged table gives the sum; elsewhere the sum is formed as
// the layer forms it. The formula models (and unusually many elements) ask
// the layer.
struct TLayerStopping {
    static constexpr int MaxSets = TMergedStopping::MaxSets;
    static_assert(MaxSets == TLayer::MaxStopSets);
    const TLayer& layer;
    int Z1;
    double M1;
    int em, nm;
    bool hi;
    int numSets = -1; // -1: ask the layer
    double factor = 1;
    double c[MaxSets];
    const TStopData* set[MaxSets];
    std::shared_ptr<const TMergedStopping> merged;

    TLayerStopping(const TLayer& l, int z1, double m1, int em_, int nm_, bool hi_)
        : layer(l), Z1(z1), M1(m1), em(em_), nm(nm_), hi(hi_)
    {
        const int n = l.NumElements();
        if (em < 1 || em > 4 || n > MaxSets || Z1 <= 0 || M1 <= 0)
            return;
        for (int i = 0; i < n; ++i)
            c[i] = l.Element(i + 1).c;
        factor = l.StopFactor.GetFactor(Z1);
        numSets = n;
        l.StopSets(Z1, M1, em, nm, n, c, factor, set, merged);
    }
    // The last two energies asked for and their stopping: the straggling steps
    // ask again for the stopping at the mode of the distribution.
    mutable double memoE[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    mutable double memoS[2] = {0, 0};
    mutable int memoNext = 0;

    double operator()(double E) const
    {
        if (E == memoE[0])
            return memoS[0];
        if (E == memoE[1])
            return memoS[1];
        const double S = Evaluate(E);
        memoE[memoNext] = E;
        memoS[memoNext] = S;
        memoNext ^= 1;
        return S;
    }
    // The merged table where it covers E (a layer asked for it has one), else
    // the sum of the elements.
    double Evaluate(double E) const
    {
        if (merged && merged->Covers(E))
            return (*merged)(E);
        return EvaluateElements(E);
    }
    // Kept out of line, so that the merged table's look-up is a short call
    // that saves no registers.
    [[gnu::noinline]] double EvaluateElements(double E) const
    {
        if (numSets < 0)
            return layer.Stopping(Z1, M1, E, em, nm, hi);
        double s = 0;
        for (int i = 0; i < numSets; ++i)
            s += c[i] * ((E <= 0 || !set[i]) ? 0.0 : set[i]->InterpolateXY(E));
        return s * factor;
    }
};
