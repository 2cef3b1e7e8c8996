#pragma once
// The outside program SigmaCalc: whether it is installed, its version, the
// reactions it can compute ("SC.lst"), the texts that name a reaction and its
// output file, running it and moving its output into the cross-section
// directory.

#include <functional>
#include <string>
#include <vector>

class TCalc;
class TCrSecData;
class TElement;
class TListOfCrSecs;
class TSetup;
class TTarget;

// Version of the installed SigmaCalc ("SCVersion.dat"); 0 when unknown.
extern double SigmaCalcVersionNr;
// The reactions SigmaCalc can compute: identities only (atomic numbers,
// masses, Q, level, natural composition, kind), none selected.
extern TListOfCrSecs* ListOfSigmaCalcCrSecs;

// Start-up: reads the version and the reaction list. Done frees the list.
void InitSigmaCalc();
void DoneSigmaCalc();

namespace Sigmacalc {

// Settings value holding an optional launcher put in front of SigmaCalc
// (for example "wine"); empty runs the program directly.
inline constexpr const char* LauncherSettingsKey = "SigmaCalcLauncher";

// SigmaCalcPath + "SC.exe" exists.
bool SigmaCalcInstalled();
// First number of CrSecDataPath + "SCVersion.dat"; 0 when missing or unreadable.
double GetSigmaCalcVersionNr();
// Fills ListOfSigmaCalcCrSecs from CrSecDataPath + "SC.lst". Lines that do not
// hold the ten values of a record are skipped and reported once.
void ReadListOfSigmaCalcCrSecs();

// The reaction in SigmaCalc's notation, e.g. "O-16 pp", "C-nat pp", "Li-7 pa1".
std::string SigmaCalcReactionStr(const TCrSecData& CrSecData);
// The output name without extension, e.g. "SC_16O_1H_1H_16O_165.0".
std::string SigmaCalcOutFileName(const TCrSecData& CrSecData, double Theta);
// The three arguments: angle in degrees with two decimals (always '.'),
// reaction text, output name.
std::vector<std::string> SigmaCalcParameters(const TCrSecData& CrSecData, double Theta);
// The same arguments joined by blanks (for display and logs).
std::string SigmaCalcParameterStr(const TCrSecData& CrSecData, double Theta);

// Runs SigmaCalc with the arguments in SigmaCalcPath and waits for its end.
// True when it ended with exit code 0; a start failure or another exit code
// is reported and gives false, so that the caller goes on with the next
// reaction.
bool RunSigmaCalc(const std::vector<std::string>& Parameters);

// Copies the output file of a run from the program folder's "Crsec" folder
// into the "SigmaCalc" folder of the cross-section directory and deletes the
// original once the copy succeeded. True when the copy succeeded.
bool MoveSigmaCalcOutFile(const TCrSecData& CrSecData, double Theta);

// Computes the SigmaCalc data a calculation lacks: for every reaction of
// ListOfSigmaCalcCrSecs whose incident particle is the projectile, whose
// target nucleus (or element, for natural composition) the target holds and
// which can happen at the setup's scattering angle, SigmaCalc runs unless
// ListOfCrSecs already holds its data at that angle from the installed
// version. Progress receives "Calculating <reaction> cross-section..."
// before each run. A failed run is reported and the next reaction follows.
// When any run succeeded the catalogue is rewritten and the list built
// again. Returns the number of successful runs; nothing happens when
// SigmaCalc is not installed.
int RunMissingSigmaCalcCrSecs(const TElement& Projectile, const TTarget& Target, const TSetup& Setup, const TCalc& Calc,
                              TListOfCrSecs& ListOfCrSecs,
                              const std::function<void(const std::string&)>& Progress = {});

} // namespace Sigmacalc
