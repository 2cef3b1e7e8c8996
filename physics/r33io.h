#pragma once
// Reader of cross-section files in the R33 exchange format: keyword lines
// describing one reaction at one angle, followed by a block of data rows
// (energy, energy error, value, value error).

#include <string>

class TCrSecData;

namespace R33io {

// Keyword numbers returned by StrToToken (-1: the line begins with no keyword).
enum R33Token {
    tkNone = -1,
    tkComment = 1,
    tkVersion = 2,
    tkSource = 3,
    tkName = 4,
    tkAddress = 5,
    tkSerialNumber = 6,
    tkReaction = 7,
    tkMasses = 8,
    tkZeds = 9,
    tkComposition = 10,
    tkQValue = 11,
    tkDistribution = 12,
    tkTheta = 13,
    tkEnergy = 14,
    tkSigFactors = 15,
    tkUnits = 16,
    tkEnFactors = 17,
    tkNValues = 18,
    tkData = 19,
    tkEndData = 20,
    tkThetaCM = 21,
    tkSubFile = 22,
    tkDataBare = 23,
};

// Splits a line into its leading keyword (case-insensitive) and the rest of
// the line behind it, leading blanks removed. A line beginning with no
// keyword gives Token -1 and an empty Rest.
void StrToToken(const std::string& Line, int& Token, std::string& Rest);

// Field parsers; each takes the rest of a keyword line.
// The four particle symbols of "REACTION:" (target nucleus, incident particle,
// outgoing particle, residual nucleus), aliases applied. Returns false when
// fewer than four symbols are present.
bool GetReactionElements(const std::string& Rest, std::string& AA, std::string& A, std::string& B, std::string& BB);
// Removes a natural-composition marker ("NAT", any case) from a symbol;
// true when one was present.
bool GetElementNatural(std::string& Symbol);
// "MASSES:" in the order incident, target, outgoing, residual. With the word
// "ALL" the line marks natural composition (AllIsotopes true) and missing
// masses read as 0. Returns false on a malformed line.
bool GetMasses(const std::string& Rest, double& MA, double& MAA, double& MB, double& MBB, bool& AllIsotopes);
// Mean of the up to five Q values whose magnitude exceeds 1e-6 keV (0 when
// none does). Returns false when no number can be read.
bool GetQValues(const std::string& Rest, double& Q);
// "COMPOSITION:" holding "NATURAL" (any case).
bool GetCompositionNatural(const std::string& Rest);
// "DISTRIBUTION:" holding "TOTAL" (any case).
bool GetDistributionTotal(const std::string& Rest);
// Angle of "THETA:"/"THETA_CM:" in degrees; -1 for the word "Total".
// Returns false when the line holds neither.
bool GetTheta(const std::string& Rest, double& Angle);
// Kind of values named by "UNITS:" (0 mb/sr, 1 total mb, 2 ratio to
// Rutherford, 3 arbitrary units). Returns false when no unit is recognised.
bool GetUnits(const std::string& Rest, int& CrSecDataTyp);
// First number of a factor line; Factor unchanged when it is missing or 0.
void GetSigFactors(const std::string& Rest, double& Factor);
void GetEnFactors(const std::string& Rest, double& Factor);

// Atomic number and exact isotope mass of a particle symbol from the atom
// data. M is replaced by the mass of the isotope whose mass number equals
// round(M); an M matching no isotope stays. False for an unknown symbol.
bool GetZandM(const std::string& Symbol, int& Z, double& M);

// Reads the keyword lines of CrSecDataPath + CrSecData.FileName into the set
// (identity, angle, kind, energy range, Reaction, Source, Typ). Error and
// Usable are to be false and true at entry. Fields the file does not set keep
// their previous values.
void ReadR33FileHeader(TCrSecData& CrSecData, bool& Error, bool& Usable);

// Replaces the points of the set by the data rows of its file (the set must
// own its point block; AddErrorPoints needs the error block too) and sorts
// them. Uses the energy and value factors of a preceding header pass.
void ReadR33FileData(TCrSecData& CrSecData, bool& Error, bool AddErrorPoints);

} // namespace R33io
