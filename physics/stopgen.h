#pragma once
// Generators of stopping tables on the common energy grid: Ziegler-Biersack
// and KKK tables computed here, SRIM tables produced by the outside SRIM
// module. Each writes "<prefix>Z1_round(M1)_Z2.dat" into the stopping-data
// directory and returns true when the complete table is there.

#include <string>
#include <vector>

// The energy grid of the generated tables: 1 keV, then x1.013 per point up to
// 1000 points (about 413 MeV) for every projectile, so that beams and
// reaction products of high energy stay inside the table.
std::vector<double> StoppingTableEnergies(int Z1);

namespace Zb {
std::string ZBStoppingFileName(int Z1, double M1, int Z2);
// False (after a message) when the coefficients cannot be read or the file
// cannot be written; a table is never written from missing coefficients.
bool CreateZBStopping(int Z1, double M1, int Z2);
} // namespace Zb

namespace Kkkns {
std::string KKKNSStoppingFileName(int Z1, double M1, int Z2);
bool CreateKKKNSStopping(int Z1, double M1, int Z2);
} // namespace Kkkns

namespace Srim2003 {
std::string SRIM2003StoppingFileName(int Z1, double M1, int Z2);
bool CreateSRIM2003Stopping(int Z1, double M1, int Z2);
bool CreateSRIM2003InputFile(int Z1, double M1, int Z2);
bool RunSRIM2003Module();
bool RepairSRIM2003File(int Z1, double M1, int Z2);
bool MoveSRIM2003File(int Z1, double M1, int Z2);

// Name of the setting that holds the launcher prefix of the SRIM module
// (e.g. "wine"; words separated by blanks; empty = run the module itself).
inline constexpr const char* LauncherSettingName = "SRIM2003Launcher";
// The launcher words stored in the program's settings (empty when unset).
std::vector<std::string> Launcher();
} // namespace Srim2003
