#pragma once
// One homogeneous slab of a target, foil, window or detector: a thickness, a
// mixture of up to 40 elements with their isotopes, stopping-power correction
// factors, a distribution of its own thickness ("roughness") and porosity;
// and the transport of a particle through it.
//
// Units: thicknesses, depths and pore diameters in 10^15 atoms/cm^2, the
// thickness variance in its square, concentrations as atomic fractions,
// energies in keV, stopping in keV per 10^15 atoms/cm^2, straggling in keV^2
// per 10^15 atoms/cm^2.

#include "physics/element.h"

#include "foundation/umisc.h"

#include <array>
#include <memory>
#include "foundation/textio.h"
#include <string>
#include <vector>

class TCalc;
class TIonState;
class TTOFTimeResolution;
class TStraggling;
class TPorosityStraggling;
class TListOfCrSecs;
class TListOfStops;
class TListOfStraggs;
class TMergedStopping;
class TStopData;

// Stopping-power correction factors by projectile atomic number (1 = none).
class TStopFactor {
public:
    static constexpr int LowBoundary = 0;
    static constexpr int HighBoundary = 100;

    TStopFactor() { Reset(); }
    void Reset();
    void SetEqual(const TStopFactor& Other) { Factor = Other.Factor; }
    void SetFactor(int Z, double Value);
    double GetFactor(int Z) const { return (Z >= 0 && Z <= HighBoundary) ? Factor[Z] : 1.0; }
    bool Use(int Z) const;
    int NumFactors() const;
    // Atomic number of the i-th factor (from 1, ascending Z) that differs from 1; -1 otherwise.
    int GetZ(int i) const;
    void WriteFile(TTextWriter& F) const;

    std::array<double, HighBoundary + 1> Factor;
};

// Thickness distributions of a layer (`RoughnessType`). 1 and 2 are no layer
// codes: they are the substrate-roughness codes of TTarget.
enum : int32_t {
    RoughnessTypNone = 0,
    RoughnessTypGamma = 3, // mean D, variance s2 of the layer
    RoughnessTypFile = 4,  // tabulated in a two-column file
};

// Thickness distribution of a layer: none, Gamma or read from a file.
class TLayerRoughness {
public:
    static constexpr int MaxPoints = 8192;

    TLayerRoughness() { Reset(); }
    void Reset();
    void FreeRoughnessData();
    void SetEqual(const TLayerRoughness& Other);
    // Reads FileName (type becomes 4), sorts and normalises the density;
    // empty on success, else the reason, which names the file (and the line):
    // a file that cannot be read (missing, no regular file, larger than
    // Fileutils::MaxNamedDataFileSize), text inside the data, no point,
    // more than MaxPoints points, a value that is not a finite number, a
    // negative probability, or a density whose integral is not above 0.
    // Comments inside the data are passed over. Nothing is shown; on failure
    // the distribution is empty.
    std::string ReadFile();
    // ReadFile, showing the reason in "Unable to read file" when it fails.
    bool ReadFromFile();
    bool Normalize();

    // Density at x0 / probability and first moment over [xlow, xup] of a
    // thickness of mean d and variance s2.
    double Probability(double x0, double d, double s2) const;
    double ProbabilityInt(double xlow, double xup, double d, double s2) const;
    double xProbabilityInt(double xlow, double xup, double d, double s2) const;
    double Mean() const;

    int RoughnessType = 0;
    std::string FileName;
    std::vector<double> x, y;
};

// Shapes of the pores of a layer (`PoreShape`).
enum : int32_t {
    PoreShapeSpherical = 0,
    PoreShapeCubical = 1,
    PoreShapeCircular = 2,
};

// Porosity of a layer. Writing an input recomputes the derived values.
class TLayerPorosity {
public:
    TLayerPorosity() { Reset(); }
    void Reset();
    void SetEqual(const TLayerPorosity& Other);

    double cV() const { return cV_; }
    int PoreShape() const { return PoreShape_; }
    double D() const { return D_; }
    bool Overlapping() const { return Overlapping_; }
    void Set_cV(double Value);
    void Set_PoreShape(int Value);
    void Set_D(double Value);
    void Set_Overlapping(bool Value);

    // Derived values.
    double L() const { return L_; } // length of the unit cell holding one pore
    double c() const { return c_; } // probability that a path through a cell meets the pore
    double F() const { return F_; } // mean fraction of a path inside pores
    double V() const { return V_; } // variance of the pore path per unit path
    double M() const { return M_; } // third central moment of the pore path per unit path

    static double UnitCellLength(int PoreShape, double cV, double D);
    static double HitProbability(int PoreShape, double cV);
    void Set_AllValues();
    void WriteFile(TTextWriter& F) const;

    bool HasPorosity = false;

private:
    double cV_ = 0;
    int PoreShape_ = 0; // see the PoreShape constants
    double D_ = 0;
    bool Overlapping_ = true;
    double L_ = 0, c_ = 0, F_ = 0, V_ = 0, M_ = 0;
};

namespace Ulayer {
// Moments for pores placed independently of one another.
void GetPorosityMomentsPoisson(double c, double D, int PoreShape, double L, double& F, double& V, double& M);
// Moments with the tabulated correlations of dense pores.
void GetPorosityMoments(double cV, double c, double D, int PoreShape, bool Overlapping, double L, double& F, double& V,
                        double& M);
// Widths of a split normal made non-negative (see the transport code).
void NormaliseWidths(double& slow, double& sup);
} // namespace Ulayer

class TLayer {
public:
    static constexpr int MaxElements = 40;

    TLayer();
    ~TLayer();
    TLayer(const TLayer&) = delete;
    TLayer& operator=(const TLayer&) = delete;

    void Reset();
    void SetEqual(const TLayer& Other);

    double D = 0;  // thickness
    double x0 = 0; // depth of the upper boundary in its target
    double x1 = 0; // depth of the lower boundary
    double s2 = 0; // thickness variance (Gamma thickness distribution)
    TStopFactor StopFactor;
    TLayerRoughness LayerRoughness;
    TLayerPorosity Porosity;

    // Elements, numbered from 1.
    int NumElements() const { return static_cast<int>(elements_.size()); }
    TElement& Element(int el) { return *elements_[el - 1]; }
    const TElement& Element(int el) const { return *elements_[el - 1]; }

    // Appends a copy of NewElement (a reset element when null); false at 40 elements.
    bool AddElement(const TElement* NewElement = nullptr);
    bool DeleteElement(int el);
    void NormaliseElements();
    // Normalises isotopes and elements, merges equal Z, orders by Z and splits
    // hydrogen of non-natural composition (unless SplitHydrogen is false: a
    // document's hydrogen mix read as written stays one element, as the model
    // that was saved held it). Refused (false, layer unchanged, message) when
    // the result would need more than 40 elements or when an isotope is
    // missing from the atom data.
    bool Normalise(bool SplitHydrogen = true);

    void InitCrSec(TListOfCrSecs& ListOfCrSecs);
    bool InitStop(const TZandMList& ProjList, int NumProj, TListOfStops& ListOfStops, int ElectronicStoppingModel,
                  int NuclearStoppingModel);
    bool InitStragg(const TZandMList& ProjList, int NumProj, TListOfStraggs& ListOfStraggs);
    bool Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& ListOfStops, TListOfStraggs& ListOfStraggs,
              int ElectronicStoppingModel, int NuclearStoppingModel);
    void GetAtomData(bool Isotopes);

    // Distinct atomic numbers in order of first appearance.
    void MakeListOfElements(int& TotalNumber, TElementZList& ElementZList) const;
    // Distinct isotopes (Z, rounded mass) in order of first appearance.
    void MakeListOfIsotopes(int& TotalNumber, TZandMList& IsotopeList) const;
    double MeanM() const;
    void SetNoIsotopes();
    int MaxOutgoingZ() const;
    void AddRBSRutherford(int Z1, double M1, int RBSTyp, TListOfCrSecs& ListOfCrSecs);
    void AddERDRutherford(int Z1, double M1, TListOfCrSecs& ListOfCrSecs);

    // An element's amount (10^15 atoms/cm^2): thickness times fraction. While
    // the thickness and fractions are those that setting amounts made, the
    // amounts given are answered exactly, so that the layer made from a set of
    // amounts is the same whatever it held before and setting the amounts read
    // back leaves it as it is.
    double GetElementAmount(int el) const;
    double GetIsotopeAmount(int el, int iso) const;
    double GetElementAmountbyZ(int Z) const;
    void SetElementAmount(int el, double Value);
    void AdjustElementConcentrations();

    bool ContainsUnknownElement() const;
    bool ContainsElement(int Z) const;
    bool ContainsIsotope(int Z, double M) const;
    bool HasDDistribution() const { return LayerRoughness.RoughnessType != RoughnessTypNone; }
    bool ConcentrationOK() const;
    // The first element (1..N) whose isotope abundances do not sum to 1 within
    // the tolerance of ConcentrationOK; 0 when all do.
    int IsotopeMixNotSummingToOne() const;
    // The canonical order of a layer's elements, the one documents list them
    // in: by atomic number, then by the mass of the first isotope, then by
    // amount. A calculation works on its layers in this order, so that its
    // spectrum does not depend on the order in which the elements were given.
    bool ElementsInCanonicalOrder() const;
    // Sorts the elements and answers their old places (0-based), which
    // RestoreElementOrder takes to put them back; the element objects stay
    // the same.
    std::vector<int> SortElementsCanonically();
    void RestoreElementOrder(const std::vector<int>& OldPlaces);
    double ARho() const;
    void WriteFile(TTextWriter& F) const;
    // Sub-thickness i of Num of a layer with a thickness distribution.
    // A step is the mean thickness of an interval of the distribution and its
    // probability. A Gamma distribution narrower than its mean is stepped
    // through a window around the mean (about five widths to either side), a
    // wider one from 0 to infinity (see WideGammaStep); over a band of widths
    // below the one where the window reaches down to no thickness the
    // window's steps turn smoothly into those (see BlendedGammaStep), so that
    // the steps follow the width without a jump.
    void DDistribution(int i, int Num, double& Thickness, double& Portion) const;
    // The share (0..1) of the thickness distribution that the Num steps of
    // DDistribution leave out: that of a Gamma distribution beyond the outer
    // bounds of its steps (2 steps cover the window D - 2 sigma to D + 3 sigma
    // only and leave out about 2 %; more reach further out), 0 for a layer
    // without one or with one from a file, whose steps span its table.
    double DDistributionShareLeftOut(int Num) const;
    // A share left out from which a calculation names it: 0.1 % of the
    // distribution, above what 1 or 3 and more steps leave out.
    static constexpr double NoticeableShareLeftOut = 1e-3;
    static bool ShareLeftOutIsNoticeable(double Share) { return Share >= NoticeableShareLeftOut; }

    // --- Transport (see transport.cpp) ---
    double Stopping(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                    bool HighEStopping) const;
    double Straggling(int Z1, double M1, double E0, int StragglingModel) const;
    double Straggling3Moment(int Z1, double M1, double E0, int StragglingModel, double dx) const;
    // The same from its parts: the straggling s that shapes the third moment
    // (that of the model, Chu's for Yang's, 0 for none) and Bohr's, both over dx.
    static double Straggling3Moment(double M1, double E0, double s, double bohr);
    // The straggling that shapes the third moment of a model (see above).
    static int Straggling3MomentModel(int StragglingModel) { return StragglingModel == 3 ? 2 : StragglingModel; }
    double EnergyLossRK_Single(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                               bool HighEStopping, double dx, double& Err) const;
    double EnergyLossRK_Auto(int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                             bool HighEStopping, double dx, double dx0, double ErrMax, double& ErrTotal2) const;
    double EnergyLoss(int Z1, double M1, double E0, const TCalc& Calc, double dx, double dEFixed, bool AutoStepWidth,
                      double& ErrTotal2) const;
    double PropagateStraggling_Gaussian_Single(int Z, double M, double E0, double Stragg0, double E1, const TCalc& Calc,
                                               double& Err) const;
    void PropagateStraggling_Gaussian(TIonState& Ion, double E0, double E1, const TCalc& Calc, bool AutoStepWidth,
                                      double dEFixed) const;
    void PropagateStraggling_asymGaussian_Single(TIonState& Ion, double dy, const TCalc& Calc) const;
    void PropagateStraggling_asymGaussian(TIonState& Ion, double dyTotal, const TCalc& Calc) const;
    double PropagatePorosityStraggling_Gaussian_Single(int Z, double M, double E0, double Stragg0, double E1,
                                                       const TCalc& Calc, double& Err) const;
    void PropagatePorosityStraggling_asymGaussian_Single(int IonZ, double IonM, double& E0,
                                                         TPorosityStraggling& PorosityStraggling, double dy,
                                                         const TCalc& Calc) const;
    void PropagatePorosityStraggling_asymGaussian(int IonZ, double IonM, double E0,
                                                  TPorosityStraggling& PorosityStraggling, double dyTotal,
                                                  const TCalc& Calc) const;
    void MultipleScattering(TIonState& Ion, double D) const;
    void MSStraggling(double E0, double dyc, double cosAngle, TIonState& Ion, const TCalc& Calc) const;
    void MoveIon(TIonState& Ion, double dy, double cosAngle, double dE, const TCalc& Calc, bool AutoStepWidth,
                 bool EnergyLossOnly) const;
    void EnergyAtSurface(TIonState& Ion, double dE, double cosAngle, const TCalc& Calc, bool EnergyLossOnly) const;

    // The merged table of the stopping factor * sum of c[i] * set[i] (the
    // elements' tables for one projectile and model), made on first use and
    // kept for the next calculations; see physics/layerstopping.h. A layer,
    // like the rest of a model, is used by one thread at a time.
    std::shared_ptr<const TMergedStopping> MergedStopping(int n, const double* c, const TStopData* const* set,
                                                          double factor) const;
    // The elements' sets of tables (null where an element has none) and
    // their merged table for one projectile and models, for the amounts c of
    // the layer's n elements and the stopping factor. Kept for the next
    // calls while the elements, their amounts, the factor and every list of
    // sets stay the same (TStopData::Generation).
    static constexpr int MaxStopSets = 8;
    void StopSets(int Z1, double M1, int em, int nm, int n, const double* c, double factor, const TStopData** set,
                  std::shared_ptr<const TMergedStopping>& merged) const;

private:
    void WideGammaStep(int i, int Num, double& Thickness, double& Portion) const;
    void BlendedGammaStep(int i, int Num, double low, double high, double Blend, double& Thickness,
                          double& Portion) const;

    std::vector<std::unique_ptr<TElement>> elements_;
    mutable std::vector<std::shared_ptr<const TMergedStopping>> mergedStopping_;
    mutable std::size_t nextMerged_ = 0;
    struct TStopSets {
        unsigned long long generation = 0;
        int Z1 = 0, em = 0, nm = 0, n = 0;
        double M1 = 0, factor = 0;
        const TElement* element[MaxStopSets] = {};
        double c[MaxStopSets] = {};
        const TStopData* set[MaxStopSets] = {};
        std::shared_ptr<const TMergedStopping> merged;
    };
    mutable std::vector<TStopSets> stopSets_;
    mutable std::size_t lastStopSets_ = 0;
    mutable std::size_t nextStopSets_ = 0;

    // The amounts last given to SetElementAmount (in the elements' order) and
    // the thickness and fractions they made; they stand while D and every c
    // are still those.
    struct TGivenAmounts {
        double D = 0;
        std::vector<double> amount, c;
    };
    TGivenAmounts given_;
    bool GivenAmountsStand() const;
};
