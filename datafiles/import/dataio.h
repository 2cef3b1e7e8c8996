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
// Each reader gets a fresh spectrum whose FileName names the file and returns
// Ok, or Failed after telling the user where the format says so. Readers keep
// to channels 0..8192.

#include "datafiles/readresult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TElement;
class TSetup;
class TSpectrum;

// Formats of measured spectra (`Format`), as in the list above.
enum : int32_t {
    SpectrumFormatORV = 0,
    SpectrumFormatASCII = 1,
    SpectrumFormatCAM = 2,
    SpectrumFormatISI = 3,
    SpectrumFormatRUMP = 4,
    SpectrumFormatUser = 5,
    SpectrumFormatMCERD = 6,
    SpectrumFormatSwallow = 7,
    SpectrumFormatEnergy = 8,
    SpectrumFormatIDF = 9,
    SpectrumFormatAVA = 10,
    SpectrumFormatMPA = 11,
    SpectrumFormatASCIIOneColumn = 12,
    SpectrumFormatIAEA = 13,
};

namespace Dataio {

constexpr int NumSpectrumFormats = 14;

TReadResult ReadORVFile(TSpectrum& Spectrum);
TReadResult ReadASCIIFile(TSpectrum& Spectrum);
TReadResult ReadASCIIFileOneColumn(TSpectrum& Spectrum);
TReadResult ReadISIFile(TSpectrum& Spectrum);
TReadResult ReadUserFile(TSpectrum& Spectrum);
TReadResult ReadSwallowFile(TSpectrum& Spectrum);
TReadResult ReadMPAFile(TSpectrum& Spectrum, TSetup& Setup);
TReadResult ReadMCERDFile(TSpectrum& Spectrum, TSetup& Setup);
// Cancelled when the user declines the re-binning; nothing is read then and
// the document must stay unchanged.
TReadResult ReadEnergyFile(TSpectrum& Spectrum, TSetup& Setup);
TReadResult ReadIAEAFile(TSpectrum& Spectrum, double& TReal, double& TLive);

// The user plug-in's library file name inside the user-library directory.
extern const char* const UserLibraryName;
// Signature of the plug-in's export "ReadData": file name (zero-terminated
// UTF-16), receives the last channel and the counts of channels 0..last
// (an array of 8193); returns 0 on success.
using TReadDataFunction = int32_t (*)(const char16_t* fileName, int32_t* lastChannel, int32_t* counts);

// A reader that fails without a message of its own leaves its reason (which
// record, which value) here: ReadSpectrumData shows it on the second line of
// "Unable to read file".
void SetReadFailureReason(std::string Reason);

// More counts than any detector fills one channel with: a measured channel
// holding more (or a number that is not finite) is left out.
inline constexpr double MaxChannelCounts = 1e12;

// Leaves out (TSpectrum::LeaveOut: 0 counts, outside every chi-square) the
// channels of a measured spectrum whose counts are not finite or beyond
// MaxChannelCounts either way, and returns the remark naming them ("Channel
// 17 ... holds 1e+308 counts ...; the channel is left out ..."), followed by
// one naming the channels up to HighChannel that hold negative counts, which
// are kept as read, and by one when no channel up to HighChannel is left
// in; empty when every channel holds a count a detector gives.
std::string LeaveOutUnusableCounts(TSpectrum& Spectrum);

// The remarks a reader of formats 1, 6, 8 and 12 left about the file it read
// last (comment lines inside the data skipped, channels left out with their
// lines, channels beyond the range), one a line; cleared by the call.
// ReadSpectrumData shows them with its own; a caller of a reader takes them.
std::string TakeReadRemarks();

// Reads a measured spectrum of format `Format` from `FileName` the way the
// main window does: a fresh spectrum is read; format 4 reads into a fresh
// projectile and setup that replace the document's only on success; after
// success the live-time correction is switched on for the formats that carry
// acquisition times (2, 9, 10, 11 and 13) when both times are > 0.
// Only a regular file of at most Fileutils::MaxDataFileSize bytes is read.
// On Ok, `Spectrum` holds the new measured spectrum; otherwise the caller's
// objects are unchanged (the failure has been reported, with its reason on
// the second line of "Unable to read file").
TReadResult ReadSpectrumData(int Format, const std::string& FileName, TSpectrum& Spectrum, TElement& Projectile,
                             TSetup& Setup);

// Reader of format 9 (IBA data format / native XML): installed by the XML
// file library, since this library's import code sits below it. Arguments:
// spectrum (FileName set) and setup.
using TIDFSpectrumReader = std::function<TReadResult(TSpectrum&, TSetup&)>;
void SetIDFSpectrumReader(TIDFSpectrumReader reader);

} // namespace Dataio
