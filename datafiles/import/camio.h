#pragma once
// Canberra CAM spectra (format 2). The CAM files are read by an outside
// reading object over the Genie-2000 library; this program has no such
// object of its own on Linux, so a provider can be installed (tests install a
// fake one). Without a provider the import reports that the reader could not
// be created.

#include "datafiles/readresult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TSpectrum;

// The reading object's members as the import calls them; each returns true
// on success.
class TCAMReader {
public:
    virtual ~TCAMReader() = default;
    virtual bool OpenFileDataSource(const std::string& fileName) = 0;
    virtual bool GetParam_Double(int32_t code, double& value) = 0;
    virtual bool GetParam_Float(int32_t code, float& value) = 0;
    virtual bool GetParam_Long(int32_t code, int32_t& value) = 0;
    // The counts with the array's index bounds (low bound first channel).
    virtual bool GetSpectrum(std::vector<double>& counts, int32_t& lowBound) = 0;
    virtual bool CloseFileDataSource() = 0;
    virtual std::string GetLastError() = 0;
};

// Parameter codes of the Genie-2000 library used by the import.
namespace CAMParam {
constexpr int32_t RealTime = 0x20000016;
constexpr int32_t LiveTime = 0x20000017;
constexpr int32_t AcquisitionStart = 0x20000015;
constexpr int32_t RiseTime = 0x20000185;
constexpr int32_t FlatTop = 0x20000186;
constexpr int32_t PulseTime = 0x20000038;
constexpr int32_t PileupRejection = 0x2000007B;
} // namespace CAMParam

// Makes a new reading object for each import; returns null when none can be
// created. The default factory returns null.
using TCAMReaderFactory = std::function<std::unique_ptr<TCAMReader>()>;
void SetCAMReaderFactory(TCAMReaderFactory factory);
// True while a factory is installed (CAM files can be read at all).
bool CAMReaderAvailable();

namespace Usad {
// A CAM time (seconds since the Modified Julian Date epoch 1858-11-17) as a
// date-time (days since 1899-12-30); 0 when it is no valid date.
double CAMTimeToDateTime(double camTime);
} // namespace Usad

namespace Camio {
// Reads the CAM file named by Spectrum.FileName; fills the counts, the real
// and live time, the pulse rise time (s) and the pile-up rejection flag.
TReadResult ReadCAMFile(TSpectrum& Spectrum, double& TReal, double& TLive, double& PulseRiseTime, bool& PUROn);
} // namespace Camio
