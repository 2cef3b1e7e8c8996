#pragma once
// The stopping of one layer for one projectile with fixed models, as a
// function of the energy: what TLayer::Stopping gives, faster where it is
// asked for many energies.

#include "physics/element.h"
#include "physics/layer.h"
#include "physics/stopdata.h"

#include <limits>

// Stopping of the layer for one projectile with fixed models, as a function of
// E: TLayer::Stopping. With tabulated stopping the elements' sets are looked
// up once, when the function is made, and the sum is formed as the layer
// forms it; the formula models (and unusually many elements) ask the layer.
struct TLayerStopping {
    static constexpr int MaxSets = 8;
    const TLayer& layer;
    int Z1;
    double M1;
    int em, nm;
    bool hi;
    int numSets = -1; // -1: ask the layer
    double factor = 1;
    double c[MaxSets];
    const TStopData* set[MaxSets];

    TLayerStopping(const TLayer& l, int z1, double m1, int em_, int nm_, bool hi_)
        : layer(l), Z1(z1), M1(m1), em(em_), nm(nm_), hi(hi_)
    {
        const int n = l.NumElements();
        if (em < 1 || em > 4 || n > MaxSets || Z1 <= 0 || M1 <= 0)
            return;
        for (int i = 0; i < n; ++i) {
            const TElement& e = l.Element(i + 1);
            c[i] = e.c;
            set[i] = e.FindStopData(Z1, M1, em, nm);
        }
        factor = l.StopFactor.GetFactor(Z1);
        numSets = n;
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
    double Evaluate(double E) const
    {
        if (numSets < 0)
            return layer.Stopping(Z1, M1, E, em, nm, hi);
        double s = 0;
        for (int i = 0; i < numSets; ++i)
            s += c[i] * ((E <= 0 || !set[i]) ? 0.0 : set[i]->InterpolateXY(E));
        return s * factor;
    }
};
