#pragma once
// The older positional text data file (".tvd", versions up to 6.41) and the
// files built on it: layer files (".lay", also an old layer-only form) and
// target files (".tar"). One reader understands every version and fills all
// model objects of a document; the other reads keep the part they want.
// The writer writes version 6.41 (used for layer files).
//
// Every read returns true on success; on failure the user has been told
// ("Unable to read file <name>." and the reason).

#include <string>
#include <vector>

class TCalc;
class TElement;
class TLayer;
class TListOfCrSecs;
class TListOfSpectra;
class TSetup;
class TSpectrum;
class TTarget;

namespace Simio {

// Version of the data files this program writes.
constexpr double TVDWriteVersion = 6.41;

// Chart values stored with a document: axis ranges, looks of the
// experimental and simulated series (1-based colour and symbol indexes) and
// automatic scaling.
struct TTVDChart {
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
    int ExpColor = 1, ExpSymbol = 1;
    bool ExpSymbolVisible = true;
    int SimColor = 2, SimSymbol = 1;
    bool SimSymbolVisible = false;
    bool Autoscale = true;
    bool LegendOutside = true;
};

// Reads a whole data file. The caller resets the model objects first; the
// reader resets projectile, target, foil and the detector geometry itself.
// A file holding a value the model cannot take (engine/modelcheck.h) is
// refused as a whole: "Unable to read file <name>." with the field and the
// value on the second line.
// `Spectra` must exist; its experimental and simulated spectra are created
// when missing. CrSecsRead is set when the file held a cross-section block.
// Chart values missing from the file keep their incoming values.
bool ReadTVDFile(const std::string& FileName, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
                 TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra, bool& CrSecsRead);
// The same for a document held as text.
bool ReadTVDFromMemory(const std::string& Text, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
                       TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra,
                       bool& CrSecsRead);

// Reads a data file keeping only the setup and projectile / the calculation
// options / the target. A file that is refused changes nothing.
bool ReadSetupFile(const std::string& FileName, TSetup& Setup, TElement& Projectile);
bool ReadCalcFile(const std::string& FileName, TCalc& Calc);
bool ReadTargetFile(const std::string& FileName, TTarget& Target, bool Isotopes);

// Layer files: the old layer-only form (first line holds "Layer") or a data
// file whose target's first layer is the layer. A file that is refused
// changes nothing; ValueRefused() then tells that it was read as a file of
// this family and refused for a value (not a file of another kind).
bool ReadLayerFile(const std::string& FileName, TLayer& Layer, bool Isotopes);
bool ReadLayerFileOld(const std::string& FileName, TLayer& Read);
bool ReadLayerFileNew(const std::string& FileName, TLayer& Layer, bool Isotopes);
bool ValueRefused();
// Writes the layer as a complete data file of version 6.41.
bool WriteLayerFile(const std::string& FileName, const TLayer& Layer, bool Isotopes);

// Writes a data file of version 6.41. Spectra: experimental first, simulated
// second, then the others (null entries are written empty). With Backup set
// and the file present, the old file is first copied to its backup beside it
// (doc.tvd -> doc.bak.tvd). False when the file cannot be written (the old file is
// then unchanged).
bool WriteTVDFile(const std::string& FileName, const TSetup& Setup, const TCalc& Calc, const TElement& Projectile,
                  const TTarget& Target, const TTarget& Foil, const TListOfCrSecs& CrSecs, const TTVDChart& Chart,
                  const std::vector<const TSpectrum*>& Spectra, bool Backup);

// Copies a text file line by line unless both names without their folders
// are equal.
bool CopyTVDFile(const std::string& Source, const std::string& Dest);

} // namespace Simio
