#pragma once
// Import of measured spectra. Every format has a number, the one key shared
// by the spectrum-data menu, its open dialog and the automation server:
//
//   0 ORV counts file          7 Swallow
//   1 ASCII, two columns        8 energy and counts (re-binned)
//   2 Canberra CAM              9 IBA data format / native XML file
//   3 ISI                      10 Canberra AVA
//   4 RUMP ".RBS"              11 FAST MPA (ASCII encoding)
//   5 user plug-in             12 ASCII, one column
//   6 MCERD energy spectrum    13 IAEA SPE
//
// Each reader gets a fresh spectrum whose FileName names the file and a
// failure flag that it clears first and sets on failure (after telling the
// user where the format says so). Readers keep to channels 0..8192.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TElement;
class TSetup;
class TSpectrum;

namespace Dataio {

constexpr int NumSpectrumFormats = 14;

void ReadORVFile(TSpectrum& Spectrum, bool& Failed);
void ReadASCIIFile(TSpectrum& Spectrum, bool& Failed);
void ReadASCIIFileOneColumn(TSpectrum& Spectrum, bool& Failed);
void ReadISIFile(TSpectrum& Spectrum, bool& Failed);
void ReadUserFile(TSpectrum& Spectrum, bool& Failed);
void ReadSwallowFile(TSpectrum& Spectrum, bool& Failed);
void ReadMPAFile(TSpectrum& Spectrum, TSetup& Setup, bool& Failed);
void ReadMCERDFile(TSpectrum& Spectrum, TSetup& Setup, bool& Failed);
// Cancelled is set (and Failed left false) when the user declines the
// re-binning; nothing is read then and the document must stay unchanged.
void ReadEnergyFile(TSpectrum& Spectrum, TSetup& Setup, bool& Failed, bool& Cancelled);
void ReadIAEAFile(TSpectrum& Spectrum, double& TReal, double& TLive, bool& Failed);

// The user plug-in's library file name inside the user-library directory.
extern const char* const UserLibraryName;
// Signature of the plug-in's export "ReadData": file name (zero-terminated
// UTF-16), receives the last channel and the counts of channels 0..last
// (an array of 8193); returns 0 on success.
using TReadDataFunction = int32_t (*)(const char16_t* fileName, int32_t* lastChannel, int32_t* counts);

// Outcome of an import as seen by the document.
enum class TImportResult { Ok, Failed, Cancelled };

// Reads a measured spectrum of format `Format` from `FileName` the way the
// main window does: a fresh spectrum is read; format 4 reads into a fresh
// projectile and setup that replace the document's only on success; after
// success the live-time correction is switched on for the formats that carry
// acquisition times (2, 9, 10, 11 and 13) when both times are > 0.
// On Ok, `Spectrum` holds the new measured spectrum; otherwise the caller's
// objects are unchanged (the failure has been reported).
TImportResult ReadSpectrumData(int Format, const std::string& FileName, TSpectrum& Spectrum, TElement& Projectile,
                               TSetup& Setup);

// Reader of format 9 (IBA data format / native XML): installed by the XML
// file library, since this library's import code sits below it. Arguments:
// spectrum (FileName set), setup, failure flag, cancelled flag.
using TIDFSpectrumReader = std::function<void(TSpectrum&, TSetup&, bool&, bool&)>;
void SetIDFSpectrumReader(TIDFSpectrumReader reader);

} // namespace Dataio
