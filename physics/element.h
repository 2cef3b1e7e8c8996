#pragma once
// A chemical element as the model uses it (an element of a layer, the
// projectile, the detector layer's element or an entry of the atom data), its
// stopping, straggling and multiple-scattering physics, and the atom-data
// table ListOfElements read from "ATOMDATA.DAT".

#include "foundation/umisc.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIsotope;
class TListOfCrSecs;
class TListOfStops;
class TListOfStraggs;
class TStopData;
class TStraggData;
class TTextWriter;

// An element symbol of at most 3 characters; one-letter symbols are padded
// with a blank ("H "), "XX" means no element.
using TElementName = std::string;

class TElement {
public:
    static constexpr int MaxIsotopes = 10;
    static constexpr int MaxStops = 100;

    TElement();
    ~TElement();
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;

    TElementName Name = "XX";
    double M = 0;   // mean mass (amu)
    int32_t Z = -1;
    double Rho = 0; // density (g/cm3)
    double c = 0;   // atomic fraction in the layer

    // Owned isotopes Isotope[1..NumIsotopes] (slot 0 unused).
    int32_t NumIsotopes = 0;
    std::array<std::unique_ptr<TIsotope>, MaxIsotopes + 1> Isotope;

    // References into a TListOfStops: StopData[1..NumStops] (slot 0 unused).
    // Set through InitStop or SetEqual: the layers keep the sets they found
    // in these lists until one of those (TStopData::Generation).
    int32_t NumStops = 0;
    std::vector<TStopData*> StopData;
    // Reference into a TListOfStraggs, or null.
    TStraggData* StraggData = nullptr;

    // --- life cycle and isotopes -------------------------------------------
    void Reset();
    void SetEqual(const TElement& Element);
    bool AddIsotope(const TIsotope* NewIsotope = nullptr);
    void InsertIsotope(int IsotopeNr, const TIsotope* NewIsotope);
    bool DeleteIsotope(int iso);
    std::string IsotopeName(int iso) const;
    void NormaliseIsotopes();
    bool ContainsIsotope(int32_t Z0, double M0) const;
    TIsotope* GetIsotope(int M0) const;
    void MakeListOfIsotopes(int32_t& TotalNumber, TZandMList& IsotopeList) const;
    double MeanM() const;
    void SetNoIsotopes();
    void SetToAbundantIsotope();
    // Refused (input error, mass kept) when the atom data has no isotope of
    // mass number round(M0).
    bool SetToIsotope(double M0);
    bool Natural() const;
    // Atomic density in atoms/cm3.
    double ARho() const;

    // --- atom data -----------------------------------------------------------
    // The symbol is taken by value: callers may pass the element's own Name.
    void GetAtomData(TElementName ElementName, bool BIsotopes);
    void GetAtomData(int32_t Z0, bool BIsotopes);
    void GetHydrogenIsotopeData(double M0);
    void UpdateAtomData(bool BIsotopes);

    // --- binding for a calculation -------------------------------------------
    void InitData();
    void InitCrSec(TListOfCrSecs& ListOfCrSecs);
    bool InitStop(const TZandMList& ProjList, int32_t NumProj, TListOfStops& ListOfStops,
                  int32_t ElectronicStoppingModel, int32_t NuclearStoppingModel);
    bool InitStragg(const TZandMList& ProjList, int32_t NumProj, TListOfStraggs& ListOfStraggs);
    bool Init(TListOfCrSecs& ListOfCrSecs, TListOfStops& ListOfStops, TListOfStraggs& ListOfStraggs,
              int32_t ElectronicStoppingModel, int32_t NuclearStoppingModel);
    void AddRBSRutherford(int32_t Z1, double M1, int32_t RBSTyp, TListOfCrSecs& ListOfCrSecs);
    void AddERDRutherford(int32_t Z1, double M1, TListOfCrSecs& ListOfCrSecs);

    // --- kinematics and cross section ----------------------------------------
    double K_Projectile(double M1, double Theta) const;
    double K_Recoil(double M1, double Theta) const;
    double CrossSecRutherford(int32_t Z1, double M1, double E0, double Theta, int32_t ScreeningModel) const;

    // Report line(s): name and concentration, then the isotopes.
    void WriteFile(TTextWriter& F) const;

    // --- stopping (keV per 1e15 atoms/cm2) -------------------------------------
    // The stopping set bound for the projectile (same Z1 and rounded mass,
    // read for these model codes), or null.
    const TStopData* FindStopData(int32_t Z1, double M1, int32_t StoppingModel, int32_t NuclearStoppingModel) const;
    double Stopping(int32_t Z1, double M1, double E0, int32_t StoppingModel, int32_t NuclearStoppingModel,
                    bool HighEStopping) const;
    double Stopping_Nuclear(double E0, double Z0, double M0) const;
    double Stopping_H_AZ(const TStopData& SData, double E, bool HighEStopping) const;
    double Stopping_He_AZ(const TStopData& SData, double E0, double M0) const;
    double Stopping_HI_AZ(const TStopData& SData, double E0, double M0, bool HighEStopping) const;
    double Stopping_ZB(const TStopData& SData, double E0) const;
    double Stopping_H_ZB(const TStopData& SData, double E) const;
    double Stopping_He_ZB(const TStopData& SData, double E) const;
    double Stopping_HI_ZB(const TStopData& SData, double E) const;
    double Stopping_H_He_KKKNS(const TStopData& SData, double E0, double M0) const;
    double Stopping_All_XY(const TStopData& SData, double E0) const;
    double Stopping_n(const TStopData& SData, double E0) const;

    // Fermi velocity of the element's electrons (m/s) from its atomic density.
    double FermiVelocity() const;
    // Fractional effective charges at energy per mass E (keV/amu).
    double Qeff(int32_t Z1, double E) const;
    double QeffHe(double E0) const;

    // --- straggling (keV2 per 1e15 atoms/cm2) -----------------------------------
    double Straggling(int32_t Z1, double M1, double E0, int32_t StragglingModel) const;
    double Straggling_Bohr(int32_t Z1) const;
    double Straggling_Chu(int32_t Z1, double M1, double E0) const;
    double Straggling_Yang(int32_t Z1, double M1, double E0) const;
    double Factor_Chu(double E) const;

    // --- reduced multiple-scattering units for projectile Z0 ---------------------
    double ScreeningRadius_LS(int32_t Z0) const;
    double Mu(int32_t Z0, double E0) const;
    double DToTau(int32_t Z0, double D) const;
    double TauToD(int32_t Z0, double Tau) const;
    double PhiToPhiRed(int32_t Z0, double E0, double Phi) const;
    double PhiRedToPhi(int32_t Z0, double E0, double PhiRed) const;
    double MS_DeltaPhi(int32_t Z0, double E0, double D) const;

private:
    void ClearIsotopes();
    void ClearStopRefs();
    // The data set found last (a hint only: every hit is checked); threads
    // calculating one spectrum together share it.
    mutable std::atomic<int> lastStop_{0};
};

// The atom-data table by atomic number, Element[0..100].
class TListOfElements {
public:
    static constexpr int MaxZ = 100;

    TListOfElements();
    ~TListOfElements();
    TListOfElements(const TListOfElements&) = delete;
    TListOfElements& operator=(const TListOfElements&) = delete;

    int32_t NumberOfElements = 0;
    std::array<std::unique_ptr<TElement>, MaxZ + 1> Element;
    int32_t HighestElement() const { return NumberOfElements - 1; }

    void Reset();
    // Reads "ATOMDATA.DAT" from the atom-data directory; false after a
    // message when the file is missing, damaged or holds no element. Either
    // way Problem says why, naming the file with its full path, and every
    // command that turns element names into elements is refused with it
    // (AtomDataProblem).
    bool ReadData();
    std::string Problem;

    TElementName ElementName(int32_t Z) const;
    TElementName HydrogenIsotopeName(double M) const;
    double ElementM(int32_t Z) const;
    double ElementRho(int32_t Z) const;
    int32_t ElementZ(const TElementName& ElementName) const;
    double IsotopeM(int32_t Z, double M) const;
    double IsotopeAbundantM(int32_t Z) const;
    int32_t IsotopeIso(int32_t Z, double M) const;
    // Mass of helium-4 (the second helium isotope of the atom data).
    double MHe4() const;

private:
    double MHe4_ = 4.0026032497;
};

// Reduced universal nuclear stopping sn(eps), smoothed across the junction of
// its two branches at eps = 30.
double UniversalReducedNuclearStopping(double eps);

extern TListOfElements* ListOfElements;

// Empty while the atom data are read (or no list of elements was made);
// otherwise why they could not be read (the reader's Problem, naming
// ATOMDATA.DAT with its full path) followed by Needs, what cannot be done
// without them ("… Reading the document's elements needs it.").
std::string AtomDataProblem(const std::string& Needs);

// Creates ListOfElements and reads the atom data.
void InitListOfElements();
void DoneListOfElements();
