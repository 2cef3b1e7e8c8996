#pragma once
// RUMP files: the sample description (".LCM", text) holding the layers of
// target and absorber foil, and the binary data file (".RBS") holding one
// measured spectrum with the beam, geometry, charge and calibration.

#include "datafiles/readresult.h"

#include <cstdint>
#include <string>
#include <vector>

class TElement;
class TSetup;
class TSpectrum;
class TTarget;

namespace Rumpio {

// One record of a binary data file: words as stored (most significant byte
// first in the file, already converted to host order here).
struct TRumpRecord {
    int32_t RecordLength = 0; // total number of words, 3..1027
    int32_t RecordType = 0;
    std::vector<uint32_t> Data; // the RecordLength - 3 data words (host order)
    uint32_t Check = 0;
};

// Word routines. A stored word is the four bytes as they lie in the file.
uint16_t SwapBytes(uint16_t w);
uint32_t ReverseBytes(uint32_t w);
// A data word (host order, i.e. after reading most significant byte first)
// as an IEEE single real, as a signed integer.
float Word2Real(uint32_t w);
int32_t Word2Integer(uint32_t w);
int32_t Integer2Integer(int32_t i);
// An integer back to the stored (big-endian) byte order.
uint32_t Word2Word(int32_t i);

// Reads one record from `data` at word position `pos` (advanced past it).
// False (Error set) on a length outside 3..1027 or a record running past the
// end of the file.
bool ReadRump_Record(const std::vector<uint32_t>& data, size_t& pos, TRumpRecord& record, bool& Error);

// Turns a type-20 (differentially compressed) record into a type-19 record
// of min(valuesWanted, 1024) integers. False when the record's bytes end
// before that many values are decoded (a damaged record).
bool UncompressDifferential(TRumpRecord& record, int32_t valuesWanted);

// Reads the data records of one spectrum of N channels stored by `method`
// (0 reals, 1 integers, 2 differential) into `spectrum` from channel 0.
// Channels beyond 8191 are read and dropped. False with `reason` on failure.
bool ReadRUMP_DataRecords(const std::vector<uint32_t>& data, size_t& pos, int32_t N, int32_t method,
                          TSpectrum& spectrum, bool& Error, std::string& reason);

// Reads the binary data file named by spectrum.FileName into the spectrum,
// the projectile (Z, name, mass) and the setup (E0, NdO, angles, calibration,
// resolution). Failed after a failure, which has been reported.
TReadResult ReadRUMP_RBSFile(TElement& Projectile, TSetup& Setup, TSpectrum& Spectrum);

// Reads a sample description into target and foil (both replaced when the
// file held at least one command; true then). A thickness or amount that is
// not a finite number of at least 0 refuses the file and replaces nothing.
// The outcome is reported to the user.
bool ReadRUMP_LCMFile(TTarget& Target, TTarget& Foil, const std::string& FileName);
// Writes target and foil as a sample description. Reported to the user.
void WriteRUMP_LCMFile(const TTarget& Target, const TTarget& Foil, const std::string& FileName);

} // namespace Rumpio
