#pragma once
// Cross-section data sets, the list of data sets a document works with, and the
// lists that rename outdated data-file names.
//
// A data set describes a reaction AA(A,B)BB: AA the target nucleus, A the incident
// particle, B the outgoing particle that reaches the detector, BB the residual
// nucleus. It is either a Rutherford entry (values from a formula) or a table of
// up to 2000 energy/value points with optional errors.

#include "foundation/umisc.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTextWriter;

// Kinds of data sets (`Typ`).
enum : int32_t {
    CrSecTypRBSRutherford = 0,  // backscattering Rutherford, first kinematic solution
    CrSecTypERDRutherford = 1,  // recoil Rutherford
    CrSecTypRBSData = 2,        // backscattering data
    CrSecTypERDData = 3,        // recoil data
    CrSecTypNRA = 4,            // nuclear reaction data
    CrSecTypRBS2Rutherford = 5, // backscattering Rutherford, second (low-energy) solution
};

class TCrSecData {
public:
    // Points a data set holds at most; a file with more rows is refused when read.
    static constexpr int MaxPoints = 1000000;

    std::string FileName;   // relative to the cross-section directory; empty for Rutherford
    int32_t TagNr = 0;      // data set number inside "CRSDA.DAT"; 0 otherwise
    std::string Reaction;   // display name
    std::string Source;     // provenance text
    double DataAngle = 0;   // scattering angle of the data (rad); -1 for total cross sections
    int32_t AngleSystem = 0; // 0 laboratory, 1 centre of mass
    double MAA = 0, MA = 0, MB = 0, MBB = 0;
    int32_t ZAA = -1, ZA = -1, ZB = -1, ZBB = -1;
    double Q = 0;           // keV
    int32_t n = 0;          // final level of a nuclear reaction
    double EMin = 0, EMax = 0; // range of use (keV)
    int32_t Typ = 0;        // see the CrSecTyp constants
    int32_t DataTyp = 0;    // 0 formula, 2 points from a data file, 4 points held in the document
    int32_t CrSecDataTyp = 0; // 0 mb/sr, 1 total (mb), 2 ratio to Rutherford, 3 arbitrary units
    bool AllIsotopes = false;
    double EnFactor = 1, SigFactor = 1;
    int32_t NumPoints = 0;

    explicit TCrSecData(int32_t NewDataTyp = 0, bool CreateErrorPoints = false);
    virtual ~TCrSecData();
    // Plain copies (every field, factors included); SetEqual keeps the receiver's factors.
    TCrSecData(const TCrSecData&) = default;
    TCrSecData& operator=(const TCrSecData&) = default;

    // Every field but DataTyp and the point storage to its reset value.
    void Reset();
    // Point storage for DataTyp 2 or 4, errors when asked.
    void CreateData(bool CreateErrorPoints);
    void DestroyData();
    // Deep copy of everything but EnFactor and SigFactor.
    virtual void SetEqual(const TCrSecData& CrSecData);

    void SetRBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, int32_t RBSTyp);
    void SetERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2);

    // Appends a point (ignored with MaxPoints points held); errors only when AddErrorPoints.
    void AddDataPoint(double E, double Sigma, double EErr, double SigmaErr, bool AddErrorPoints);
    // Removes point i (1..NumPoints).
    void DeleteDataPoint(int32_t i);
    // Stable ascending sort by energy.
    void Sort();

    bool HasData() const { return HasPoints_; }
    bool HasErrorData() const { return HasErrors_; }
    std::string GenericFileName() const;
    int32_t ReactionTyp() const;
    bool IsSigmaCalc() const;
    bool IsSigmaCalc(double Theta) const;
    bool IsSigmaCalc(int32_t ZAA0, int32_t ZA0, int32_t ZB0, int32_t ZBB0, double MAA0, double MA0, double MB0,
                     double MBB0, double Q0, bool AllIsotopes0, double Theta) const;
    double SigmaCalcVersionNr() const;

    // Points, numbered 1..NumPoints (storage grows on demand up to MaxPoints points when
    // written through the non-const accessors).
    double& PointE(int32_t i) { return Slot(Energy_, i); }
    double& PointS(int32_t i) { return Slot(Value_, i); }
    double& PointEErr(int32_t i) { return Slot(EnergyErr_, i); }
    double& PointSErr(int32_t i) { return Slot(ValueErr_, i); }
    double PointE(int32_t i) const { return Energy_[static_cast<size_t>(i - 1)]; }
    double PointS(int32_t i) const { return Value_[static_cast<size_t>(i - 1)]; }
    double PointEErr(int32_t i) const { return EnergyErr_[static_cast<size_t>(i - 1)]; }
    double PointSErr(int32_t i) const { return ValueErr_[static_cast<size_t>(i - 1)]; }
    // Contiguous energies and values of points 1..NumPoints (index 0 = point 1).
    const double* Energies() const { return Energy_.data(); }
    const double* Values() const { return Value_.data(); }

private:
    double& Slot(std::vector<double>& v, int32_t i);
    void FitStorage();

    bool HasPoints_ = false;
    bool HasErrors_ = false;
    std::vector<double> Energy_, Value_, EnergyErr_, ValueErr_;
};

using TFileNames = std::vector<std::string>;

// Masses compared by their nearest integers (halves to even).
inline bool SameRoundedMass(double a, double b) { return std::nearbyint(a) == std::nearbyint(b); }

namespace Ucrosssec {
// Identity of two data sets (same file, reaction, particles, Q within 1 keV).
bool IdenticalCrSecData(const TCrSecData& CrSecData1, const TCrSecData& CrSecData2);
} // namespace Ucrosssec

class TListOfCrSecs {
public:
    static constexpr int MaxCrSecs = 1000;

    int32_t NumberOfCrSecs = 0;
    // Entries 1..NumberOfCrSecs; slot 0 unused.
    std::array<std::unique_ptr<TCrSecData>, MaxCrSecs + 1> CrSecData;
    std::array<bool, MaxCrSecs + 1> Choose{};
    std::array<bool, MaxCrSecs + 1> UserSelected{};

    TListOfCrSecs() = default;
    virtual ~TListOfCrSecs();
    TListOfCrSecs(const TListOfCrSecs&) = delete;
    TListOfCrSecs& operator=(const TListOfCrSecs&) = delete;

    void Reset();
    void SetEqual(const TListOfCrSecs& ListOfCrSecs);
    // Appends a copy without identity test (list copies); refused with a
    // message when the list is full.
    bool ForcedAddCrSec(const TCrSecData& NewCrSecData, bool NewChoose, bool NewUserSelected);
    bool AddCrSec(const TCrSecData& NewCrSecData, bool NewChoose);
    bool AddRBSRutherford(int32_t Z1, double M1, int32_t Z2, double M2, int32_t RBSTyp);
    bool AddERDRutherford(int32_t Z1, double M1, int32_t Z2, double M2);
    void DeleteCrSec(int32_t CrSecNr);
    void DeleteIsotope(int32_t Z, double M);
    void DeleteElement(int32_t Z);
    void KeepProjectile(int32_t Z, double M);
    // Deletes entries whose target isotope (Z, rounded M) is none of the first
    // NumIsotopes records of the list.
    void KeepIsotopes(const TZandMList& IsotopeList, int32_t NumIsotopes);
    // Deletes entries whose target element is none of the first NumElements numbers.
    void KeepElements(const TElementZList& ElementZList, int32_t NumElements);
    int32_t CrSecInList(const TCrSecData& NewCrSecData) const;
    bool IdenticalReaction(int32_t i, int32_t j) const;
    bool Overlap() const;
    // The first pair of chosen data sets of one reaction whose energy ranges
    // touch or intersect (1-based, First < Second); false when none do.
    bool Overlap(int32_t& First, int32_t& Second) const;
    // A chosen data set measured at one scattering angle (laboratory system)
    // farther than AngleTolerance from Theta (radians): the first one from
    // After + 1 on, or 0.
    int32_t NextChosenAtOtherAngle(double Theta, int32_t After = 0) const;
    // A fresh choice at Theta: data sets measured at another angle are no
    // longer chosen nor marked as the user's, and a Rutherford entry that
    // choosing one of them had cut off below its range covers its whole
    // range again. Returns how many data sets were unchosen.
    int32_t UnselectOtherAngles(double Theta);
    // Data sets measured within this angle (radians, 0.1°) of the scattering
    // angle are taken as measured for it.
    static constexpr double AngleTolerance = 0.001745329251994;
    void SetUserSelected(bool Value);
    bool NRAChoosen() const;
    bool NRAChoosenLowerEnergy(double E) const;
    bool NonRBSChoosen() const;
    // Every particle (Z, M) of the selected entries, incident and outgoing, once
    // per Z and rounded mass (a full list takes nothing more).
    void MakeListOfProjectiles(int32_t& NumProj, TZandMList& ProjList) const;
    // "Reactions in the spectrum" section of the printed report.
    void WriteFile(TTextWriter& F) const;
    int32_t MaxOutgoingZ() const;
    double NearestBreakEnergy(double E) const;
    bool CrSecSeleced(int32_t Z) const;
    bool CrSecSeleced(int32_t Z, double M) const;
    void UnselectAll();
    void UnselectAll(int32_t Z);
    void UnselectAll(int32_t Z, double M);

    // Rutherford selectors.
    void SelectRBSRutherford(int32_t Z);
    void SelectRBSRutherford(int32_t Z, double M);
    void SelectRBS2Rutherford(int32_t Z);
    void SelectRBS2Rutherford(int32_t Z, double M);
    void SelectERDRutherford(int32_t Z);
    void SelectERDRutherford(int32_t Z, double M);
    void SelectRutherford(int32_t Z);
    void SelectRutherford(int32_t Z, double M);
    void SelectRutherfordAll();
    void UnselectRBSRutherford(int32_t Z);
    void UnselectRBSRutherford(int32_t Z, double M);
    void UnselectRBS2Rutherford(int32_t Z);
    void UnselectRBS2Rutherford(int32_t Z, double M);
    void UnselectERDRutherford(int32_t Z);
    void UnselectERDRutherford(int32_t Z, double M);
    void UnselectRutherford(int32_t Z);
    void UnselectRutherford(int32_t Z, double M);
    void UnselectRutherfordAll();
    void SelectRBSRutherfordNoUnselect(int32_t Z);
    void SelectRBSRutherfordNoUnselect(int32_t Z, double M);
    void SelectERDRutherfordNoUnselect(int32_t Z);
    void SelectERDRutherfordNoUnselect(int32_t Z, double M);
    void UnselectRBSNoRutherford(int32_t Z, double EMin, bool KeepSigmaCalc);
    void UnselectRBSNoRutherford(int32_t Z, double M, double EMin, bool KeepSigmaCalc);
    void UnselectERDNoRutherford(int32_t Z, double EMin, bool KeepSigmaCalc);
    void UnselectERDNoRutherford(int32_t Z, double M, double EMin, bool KeepSigmaCalc);

    int32_t FindRutherford(int32_t Z, double M, int32_t Typ) const;
    // Range setters.
    void SetRutherfordEMin(int32_t Z, double M, int32_t Typ, double EMin);
    void SetRutherfordEMax(int32_t Z, double M, int32_t Typ, double EMax);
    void SetRutherfordEMin(int32_t Z, int32_t Typ, double EMin);
    void SetRutherfordEMax(int32_t Z, int32_t Typ, double EMax);
    void SetRBSRutherfordEMin(int32_t Z, double M, double E) { SetRutherfordEMin(Z, M, CrSecTypRBSRutherford, E); }
    void SetRBSRutherfordEMax(int32_t Z, double M, double E) { SetRutherfordEMax(Z, M, CrSecTypRBSRutherford, E); }
    void SetRBSRutherfordEMin(int32_t Z, double E) { SetRutherfordEMin(Z, CrSecTypRBSRutherford, E); }
    void SetRBSRutherfordEMax(int32_t Z, double E) { SetRutherfordEMax(Z, CrSecTypRBSRutherford, E); }
    void SetRBS2RutherfordEMin(int32_t Z, double M, double E) { SetRutherfordEMin(Z, M, CrSecTypRBS2Rutherford, E); }
    void SetRBS2RutherfordEMax(int32_t Z, double M, double E) { SetRutherfordEMax(Z, M, CrSecTypRBS2Rutherford, E); }
    void SetRBS2RutherfordEMin(int32_t Z, double E) { SetRutherfordEMin(Z, CrSecTypRBS2Rutherford, E); }
    void SetRBS2RutherfordEMax(int32_t Z, double E) { SetRutherfordEMax(Z, CrSecTypRBS2Rutherford, E); }
    void SetERDRutherfordEMin(int32_t Z, double M, double E) { SetRutherfordEMin(Z, M, CrSecTypERDRutherford, E); }
    void SetERDRutherfordEMax(int32_t Z, double M, double E) { SetRutherfordEMax(Z, M, CrSecTypERDRutherford, E); }
    void SetERDRutherfordEMin(int32_t Z, double E) { SetRutherfordEMin(Z, CrSecTypERDRutherford, E); }
    void SetERDRutherfordEMax(int32_t Z, double E) { SetRutherfordEMax(Z, CrSecTypERDRutherford, E); }

    // SigmaCalc data.
    int32_t FindFirstSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA, double MA, double MB,
                               double MBB, double Q, bool AllIsotopes, double Theta) const;
    int32_t FindNextSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA, double MA, double MB,
                              double MBB, double Q, bool AllIsotopes, double Theta, int32_t iStart) const;
    int32_t FindHighestVersionSigmaCalc(int32_t ZAA, int32_t ZA, int32_t ZB, int32_t ZBB, double MAA, double MA,
                                        double MB, double MBB, double Q, bool AllIsotopes, double Theta) const;
    void SelectSigmaCalcByIndex(int32_t i, double Theta, bool ForcedSelect);
    void SelectSigmaCalc(int32_t Z, double Theta, bool ForcedSelect);
    void SelectSigmaCalc(double Theta, bool ForcedSelect);
    void UnselectSigmaCalcIsotopes(int32_t Z, double Theta, int32_t Typ, bool ForcedSelect);
    void UnselectSigmaCalcAllIsotopes(int32_t Z, double Theta, int32_t Typ, bool ForcedSelect);
    // Unchoosing SigmaCalc data of an element (or of all) gives a chosen
    // Rutherford entry that choosing them had ended just below their range
    // its range back: up to the next chosen data of its reaction, or whole.
    void UnselectSigmaCalc(int32_t Z, bool ForcedSelect);
    void UnselectSigmaCalcAll(bool ForcedSelect);

    // An energy range (keV) in which a nuclide of the target has chosen data
    // of a kind (backscattering: Rutherford entries and data; recoils
    // likewise) but none of them covers the energy: the nuclide adds no count
    // of that kind there.
    struct TUncoveredRange {
        int32_t Z = 0;
        double M = 0;
        bool Recoil = false;
        double From = 0, To = 0;
    };
    // Such ranges between EFrom and ETo for the first NumIsotopes nuclides of
    // IsotopeList, in list order, backscattering before recoils. A nuclide
    // without any chosen data of a kind was left out of it on purpose and
    // gives none; the 0.001 keV left between two joined data sets counts as
    // covered.
    std::vector<TUncoveredRange> UncoveredRanges(const TZandMList& IsotopeList, int32_t NumIsotopes, double EFrom,
                                                 double ETo) const;
    // Wider gaps between the ranges of two chosen data sets are uncovered.
    static constexpr double JoinGap = 0.002;

    int32_t FindCrSec(const std::string& FileName, const std::string& Name1) const;
    void DuplicateFileNames(TFileNames& ListOfFiles1, TFileNames& ListOfFiles2) const;

private:
    void SetEntry(int32_t i, bool v, bool ForcedSelect);
    bool RefuseWhenFull();
    template <class Pred>
    void DeleteWhere(Pred pred)
    {
        for (int32_t i = NumberOfCrSecs; i >= 1; --i)
            if (pred(*CrSecData[i]))
                DeleteCrSec(i);
    }
    // Entry i has ZAA = Z and, unless M is NaN, the same rounded mass.
    bool Of(int32_t i, int32_t Z, double M) const;
    void SelectTyp(int32_t Z, double M, int32_t TypOn, int32_t TypOff1, int32_t TypOff2);
    void SetTyp(int32_t Z, double M, int32_t Typ, bool Value);
    void UnselectNoRutherford(int32_t Z, double M, int32_t Typ, double EMin, bool KeepSigmaCalc);
    // The Rutherford entries of element Z (all elements for Z < 0) that end
    // just below the range of unchosen SigmaCalc data reach up again.
    void ExtendRutherfordOverUnchosenSigmaCalc(int32_t Z);

    bool FullReported_ = false; // the full list was reported once since the last change
};

// Outdated cross-section file names with their successors.
class TReplaceCrSecFiles {
public:
    int32_t NumberOfFiles = 0;
    std::vector<std::string> FileName1; // outdated names (from index 0)
    std::vector<std::string> FileName2; // successors
    std::vector<int32_t> TagNr;

    // Reads the cross-section directory's file FileName; a missing or unreadable
    // file leaves the list empty, silently.
    void ReadData(const std::string& FileName);
    // Reads a list from a full path.
    void ReadDataFromFile(const std::string& FullName);
    int32_t InList(const std::string& FileName, int32_t Tag) const;
    bool Replace(std::string& FileName, int32_t Tag) const;
};

// Program-wide replacement lists, read at start-up.
extern TReplaceCrSecFiles* ReplaceCrSecFiles;
extern TReplaceCrSecFiles* ReplaceCrSecFiles640;
void InitReplaceCrSecFiles();
void DoneReplaceCrSecFiles();
