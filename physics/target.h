#pragma once
// A target: an ordered stack of up to 10000 layers from the surface down (the
// sample, the detector foil and the beam window are each one). Keeps the depth
// boundaries of its layers consistent, answers composition questions, and
// carries particles out through its layers.

#include "physics/layer.h"

#include <memory>
#include "foundation/textio.h"
#include <string>
#include <vector>

class TTarget;

// A faster way across the whole layers above a particle: when a particle
// travelling towards the surface is at the lower boundary of layer lay, the
// crossing may carry it through layers lay..1 at once. Returns false (particle
// unchanged) to leave the crossing to the layers themselves.
class TWholeLayerCrossing {
public:
    virtual ~TWholeLayerCrossing() = default;
    virtual bool CrossToSurface(const TTarget& T, int lay, TIonState& Ion, double dE, double cosAngle,
                                const TCalc& Calc, bool EnergyLossOnly) = 0;
};

// Distributions of the local inclination of the substrate's surface
// (`SubstrateRoughness`).
enum : int32_t {
    SubstrateRoughnessNone = 0,
    SubstrateRoughnessLorentz = 1,
    SubstrateRoughnessGauss = 2,
};

class TTarget {
public:
    static constexpr int MaxLayers = 10000;

    TTarget();
    ~TTarget();
    TTarget(const TTarget&) = delete;
    TTarget& operator=(const TTarget&) = delete;

    void Reset();
    void SetEqual(const TTarget& Other);

    double D = 0;                  // total thickness: x1 of the last layer
    int SubstrateRoughness = 0;    // see the SubstrateRoughness constants
    double RoughnessFWHM = 0;      // radians
    double TargetOutShift = 0;     // added to a particle's depth by EnergyAtSurface
    std::string Description;

    // Layers, numbered from 1.
    int NumLayers() const { return static_cast<int>(layers_.size()); }
    int NumberOfLayers() const { return NumLayers(); }
    TLayer& Layer(int lay) { return *layers_[lay - 1]; }
    const TLayer& Layer(int lay) const { return *layers_[lay - 1]; }

    // Appends a copy of NewLayer (a reset layer when null).
    bool AddLayer(const TLayer* NewLayer = nullptr);
    bool InsertLayer(int lay, const TLayer* NewLayer = nullptr);
    bool DeleteLayer(int lay, bool UpdateLayerBoundary = true);
    bool DeleteAllLayer();
    void SetLayerBoundary(int lay);
    void SetLayerBoundary();

    int NumberOfElements(int lay) const;
    int NumberOfIsotopes(int lay, int el) const;
    int NumberOfCrSecs(int lay, int el, int iso) const;
    // The layer holding Depth: the first with x0 <= Depth < x1 (a depth on a
    // boundary belongs to the deeper layer); NumLayers when Depth >= D.
    int LayerNr(double Depth) const;

    void MakeListOfElements(int& TotalNumber, TElementZList& ElementZList) const;
    void MakeOrderedListOfElements(int& TotalNumber, TElementZList& ElementZList) const;
    std::string OrderedListOfElements(int MaxElements) const;
    bool IdenticalElements(const TTarget& T) const;
    bool ContainsElements(const TTarget& T) const;
    // At most the list's 1000 entries; further isotopes are left out.
    void MakeListOfIsotopes(int& TotalNumber, TZandMList& IsotopeList) const;
    bool ContainsElement(int Z) const;
    bool ContainsIsotope(int Z, double M) const;
    int ContainsUnknownElement() const;
    int ConcentrationOK() const;
    void AddRBSRutherford(int Z1, double M1, int RBSTyp, TListOfCrSecs& ListOfCrSecs);
    void AddERDRutherford(int Z1, double M1, TListOfCrSecs& ListOfCrSecs);
    void GetAtomData(bool Isotopes);
    void SetNoIsotopes();
    bool HasDDistribution() const;
    void SetNoDDistribution();
    int NextLayerWithDDistribution(int lay) const;
    // Reads the distribution of every layer whose roughness is tabulated in a
    // file: ReadLayerRoughnessFromFile shows the failure of the first that
    // cannot be read; ReadLayerRoughnessFiles shows nothing and returns
    // "layer <n> roughness distribution: <reason>" (empty on success).
    bool ReadLayerRoughnessFromFile();
    std::string ReadLayerRoughnessFiles();

    bool Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& ListOfStops, TListOfStraggs& ListOfStraggs,
              int ElectronicStoppingModel, int NuclearStoppingModel);
    double Stopping(double Depth, int Z1, double M1, double E0, int ElectronicStoppingModel, int NuclearStoppingModel,
                    bool HighEStopping) const;
    double Straggling(double Depth, int Z1, double M1, double E0, int StragglingModel) const;
    // Carries the particle from its depth through the layers in its direction of
    // travel (cosAngle > 0 towards the surface, < 0 deeper).
    // Whole: an optional faster crossing of the whole layers towards the surface.
    void EnergyAtSurface(TIonState& Ion, double dE, double cosAngle, const TCalc& Calc, bool EnergyLossOnly,
                         TWholeLayerCrossing* Whole = nullptr) const;

    // Cross section of isotope iso of element el of layer lay for the particle's
    // energy distribution (mb/sr, in CrSec).
    void StragglingByCrossSec(int lay, int el, int iso, int CrsecNr, TIonState& Ion, double Theta, double& CrSec,
                              int ScreeningModel, int AccuracyCrSecStragg);
    // Turns IonState into the particle leaving the event on that isotope.
    void Scatter(int lay, int el, int iso, int CrsecNr, TIonState& IonState, double Theta) const;

    void WriteFile(TTextWriter& F) const;
    // Tab-separated depth profile with CR LF line ends; numbers with the given
    // decimal separator.
    void DepthProfileToStr(std::string& S, char DecimalSeparator = '.');

private:
    std::vector<std::unique_ptr<TLayer>> layers_;
    mutable int lastLayer_ = 0; // 0-based index of the last LayerNr result
};
