#pragma once
// Tables of the way out through whole layers, built per calculation pass.
//
// A particle leaving the target from a depth in layer k+1 crosses layers k..1
// whole. For every layer k, outgoing particle (Z, M) and exit cosine the
// tables hold, on a logarithmic grid of the energy E at the lower boundary of
// layer k, what the crossing of layers k..1 makes of it: the energy at the
// surface F(E), its derivative dF/dE, the variance A(E) and third moment B(E)
// that the energy-loss straggling of those layers adds at the surface. Row k
// is made from layer k's own crossing and row k-1, so the exit through k
// layers costs one look-up, and the whole table grows linearly with the
// number of layers. Nodes are built when a particle first needs them. Layers
// equal in composition and thickness (a stack of repeated sublayers) share
// the crossing of one layer alone, integrated once.
//
// Where the map of the whole way bends too much across a particle's energy
// distribution, the layers are crossed one at a time (equal layers through
// their shared crossing) until the rest of the way is straight enough.
//
// A crossing the tables cannot answer to the accuracy of the layer-by-layer
// way (energies outside the grid or near the cut-off energy, porous layers,
// multiple scattering, neutral particles) is left to the layers themselves.

#include "physics/calc.h"
#include "physics/target.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TIonState;
class TLayer;

class TExitTables : public TWholeLayerCrossing {
public:
    // Forgets every node (the model may have changed since the last pass) and
    // sets the energy grid for a pass: from the cut-off energy up to EMax.
    void Prepare(const TCalc& Calc, double EMax);
    // Turns the tables off until the next Prepare.
    void Disable() { FActive = false; }

    // Targets of fewer layers are left to the layers: building the tables
    // takes longer than the crossings it saves there.
    static constexpr int kMinLayers = 16;
    int MinLayers = kMinLayers;

    bool CrossToSurface(const TTarget& T, int lay, TIonState& Ion, double dE, double cosAngle, const TCalc& Calc,
                        bool EnergyLossOnly) override;

    // Bytes held by the tables.
    std::size_t MemoryBytes() const;
    // Crossings of the pass done through the tables, and those left to the layers.
    int64_t Crossed = 0;
    int64_t LeftToLayers = 0;
    int64_t NodesBuilt = 0; // nodes of the pass
    // Grid points per decade of energy (the grid's ratio is 10^(1/PointsPerDecade)).
    static constexpr int PointsPerDecade = 116;

    // Layers crossed by their own way on ways whose whole map bent across
    // the distribution (the others through their shared crossing).
    int64_t LayersAlone = 0;
    // Runs of repeating layers crossed at once through the row of as many.
    int64_t Runs = 0;

private:
    struct TNode {
        double F;  // energy at the surface (during the build: after layer k alone)
        float dF;  // dF/dE (during the build: of layer k alone)
        float A;   // variance added at the surface (keV^2)
        float B;   // third moment added at the surface (keV^3)
    };
    // Node states: at or above kBuilt a node is done.
    enum : uint8_t { kUnbuilt = 0, kPending = 1, kBuilt = 2, kInvalid = 3 };
    // Cells of energies below and above the grid.
    static constexpr int kBelowGrid = -1, kOutside = -2;
    struct TRow {
        std::vector<TNode> nodes;
        std::vector<uint8_t> state;
    };
    struct TFamily {
        const TTarget* T = nullptr;
        int32_t Z = 0;
        double M = 0;
        double cosAngle = 0;
        std::vector<TRow> rows; // rows[k - 1] for layer k
        // Layers equal to another one (composition, thickness) share the
        // crossing of one layer alone: shared[cls[k - 1]] (cls -1: none).
        std::vector<int32_t> cls;
        std::vector<TRow> shared;
        int numShared = 0;
        int firstPorous = 0;    // first porous or thick layer (NumLayers + 1: none)
        // Layers 1..periodicTop repeat with this period (shared crossings).
        int periodicTop = 0, period = 1;
        // Below them the layers may go on repeating the top ones, with
        // breaks: breakAbove[k] is the deepest of layers 1..k that is not the
        // layer of its phase in the top period (0: none).
        std::vector<int32_t> breakAbove;
        // Below the grid a particle loses below[k] on the way through layers
        // k..1 (the stopping at the grid's first energy, far below the cut-off).
        std::vector<double> below;
        uint64_t pass = 0;      // the pass the rows were fitted to the target in
    };
    struct TValues {
        double F, dF, A, B;
    };

    TFamily& Family(const TTarget& T, int32_t Z, double M, double cosAngle);
    // Row k of f and shared crossing c, fitted to the grid.
    TRow& Row(TFamily& f, int k)
    {
        TRow& r = f.rows[size_t(k - 1)];
        if (r.nodes.size() != FGrid.size()) [[unlikely]]
            Fit(r);
        return r;
    }
    TRow& Shared(TFamily& f, int c)
    {
        TRow& r = f.shared[size_t(c)];
        if (r.nodes.size() != FGrid.size()) [[unlikely]]
            Fit(r);
        return r;
    }
    void Fit(TRow& r) const;
    double Stopping(const TLayer& L, int32_t Z, double M, double E) const;
    void MakeBuckets();
    // The grid cell [E_j, E_j+1) holding E, kBelowGrid or kOutside.
    int Cell(double E) const
    {
        const int m = int(FGrid.size());
        if (E < FGrid[0])
            return kBelowGrid;
        if (!(E < FGrid[size_t(m - 1)]))
            return kOutside;
        // The leading bits of a positive double (exponent and the first mantissa
        // bits) grow with its value: buckets narrower than the grid's spacing, so
        // that E lies in its bucket's cell or the next.
        int j = FCellOf[size_t((std::bit_cast<uint64_t>(E) >> kBucketShift) - FBucketBase)];
        if (j < m - 2 && E >= FGrid[size_t(j + 1)])
            ++j;
        return j;
    }
    // The same for E at or below grid point i (a search downwards from i).
    int CellBelow(double E, int i) const;
    // Finds the layers of f's target that equal an earlier one.
    void FindEqualLayers(TFamily& f);
    // Makes nodes j and j+1 of row k; false when either cannot be tabulated.
    bool Ensure(TFamily& f, int k, int j, double dE);
    // Makes nodes j and j+1 of row k and the nodes of the rows below that
    // they need, a band of nodes per row.
    void BuildBands(TFamily& f, int k, int j, double dE);
    // Node i of row k from layer k alone (its state kPending: the rest of the
    // way still to add, unless k = 1), or kInvalid.
    void StartNode(TFamily& f, int k, int i, double dE, TNode& n, uint8_t& s);
    // Layer k alone for node i: exit energy, its derivative, added moments.
    void BuildLayer(const TFamily& f, int k, int i, double dE, TNode& n, uint8_t& state) const;
    // Interpolated values of row k in cell j at E.
    TValues Interpolate(const TFamily& f, int k, int j, double E) const;
    TValues Interpolate(const TRow& r, int j, double E) const
    {
        const TNode& n0 = r.nodes[size_t(j)];
        const TNode& n1 = r.nodes[size_t(j + 1)];
        const double e0 = FGrid[size_t(j)];
        const double h = FGrid[size_t(j + 1)] - e0;
        const double t = (E - e0) / h;
        const double u = 1 - t;
        // Cubic Hermite interpolation of F with its derivatives at both nodes,
        // and the derivative of that cubic.
        const double F =
            (1 + 2 * t) * u * u * n0.F + t * u * u * h * n0.dF + t * t * (3 - 2 * t) * n1.F - t * t * u * h * n1.dF;
        const double dF = 6 * t * u * (n1.F - n0.F) / h + u * (1 - 3 * t) * n0.dF + t * (3 * t - 2) * n1.dF;
        return {F, dF, n0.A + t * (n1.A - n0.A), n0.B + t * (n1.B - n0.B)};
    }
    // Values of row k at E, building the nodes needed; false outside the grid.
    bool Values(TFamily& f, int k, double E, double dE, TValues& v);
    // Values of layer k alone (a layer with a shared crossing) at E.
    bool SingleValues(TFamily& f, int k, double E, double dE, TValues& v);
    enum class TMove { Moved, Stopped, Declined, Bent, Low };
    // Moves the particle's distribution through the map that values(E, v)
    // gives; Declined, Bent and Low (it would leave with too little energy)
    // leave it unchanged.
    template <class TMap>
    TMove Move(TMap&& values, TIonState& Ion, bool EnergyLossOnly, int StragglingShape, double maxSlope,
               double lowExit) const;

    bool FActive = false;
    TCalc FCalc{}; // the options of the pass, with the grid's first energy as cut-off
    uint64_t FPass = 0;
    double FEMin = 0;
    std::vector<double> FGrid;
    // Cell of the low end of every bucket of energies (see Cell).
    static constexpr int kBucketShift = 45;
    uint64_t FBucketBase = 0;
    std::vector<int32_t> FCellOf;
    std::vector<TFamily> FFamilies;
    int FLastFamily = -1;
    struct TBand {
        int k, lo, hi; // nodes lo..hi of row k
    };
    std::vector<TBand> FBands; // scratch of BuildBands
    std::vector<std::pair<uint64_t, int>> FKeys; // scratch of FindEqualLayers
};
