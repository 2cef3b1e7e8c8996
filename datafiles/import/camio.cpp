/*
 * Installs and keeps one shared factory for CAM reading objects, and reads a CAM file through a
 * new object made by it for each import. The reader opens the file, takes the real and live times,
 * the start and the pulse-shaping parameters (any that cannot be read become 0), then the counts.
 * It copies the counts into the spectrum's channel range, turns the start into date-times and
 * derives the pulse rise time and the pile-up flag.
 */
#include "datafiles/import/camio.h"

#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"

#include <algorithm>
#include <cmath>

namespace {

TCAMReaderFactory& Factory()
{
    // Built on first use and shared by every import; SetCAMReaderFactory replaces it.
    static TCAMReaderFactory factory;
    return factory;
}

} // namespace

void SetCAMReaderFactory(TCAMReaderFactory factory) { Factory() = std::move(factory); }
bool CAMReaderAvailable() { return bool(Factory()); }

namespace Usad {

double CAMTimeToDateTime(double camTime)
{
    // Seconds to days, read as a Modified Julian Date (day 0 = 1858-11-17,
    // which is 15018 days before the date-time epoch 1899-12-30). Dividing
    // by the exact length of a day keeps whole days whole.
    const double mjd = camTime / 86400.0;
    if (!std::isfinite(mjd))
        return 0;
    // Example: camTime 5e9 s gives mjd 57870.37, so the date-time is 42852.37.
    const double value = mjd - 15018.0;
    // Valid date-times run from year 1 to 9999.
    if (value < -693593.0 || value > 2958465.0)
        return 0;
    return value;
}

} // namespace Usad

namespace Camio {

TReadResult ReadCAMFile(TSpectrum& Spectrum, double& TReal, double& TLive, double& PulseRiseTime, bool& PUROn)
{
    const std::string title = "Problem calling Genie-2000 library";
    // An empty factory and a factory that returns null end the same way, in the error below.
    std::unique_ptr<TCAMReader> reader = Factory() ? Factory()() : nullptr;
    if (!reader) {
        MessageDlgX->ShowError(title, "CAMBrantel could not be created");
        return TReadResult::Failed;
    }
    if (!reader->OpenFileDataSource(Spectrum.FileName)) {
        MessageDlgX->ShowError(title, reader->GetLastError());
        return TReadResult::Failed;
    }
    double start = 0;
    if (!reader->GetParam_Double(CAMParam::RealTime, TReal))
        TReal = 0;
    if (!reader->GetParam_Double(CAMParam::LiveTime, TLive))
        TLive = 0;
    const bool haveStart = reader->GetParam_Double(CAMParam::AcquisitionStart, start);
    float p1 = 0, p2 = 0, p3 = 0;
    if (!reader->GetParam_Float(CAMParam::RiseTime, p1))
        p1 = 0;
    if (!reader->GetParam_Float(CAMParam::FlatTop, p2))
        p2 = 0;
    if (!reader->GetParam_Float(CAMParam::PulseTime, p3))
        p3 = 0;
    int32_t m = 0;
    if (!reader->GetParam_Long(CAMParam::PileupRejection, m))
        m = 0;

    std::vector<double> counts;
    int32_t low = 0;
    if (!reader->GetSpectrum(counts, low)) {
        MessageDlgX->ShowError(title, reader->GetLastError());
        return TReadResult::Failed;
    }
    reader->CloseFileDataSource();

    // 64-bit sums keep a large low bound from overflowing. Example: low 0 with 8193 counts gives
    // high 8192; channels below 0 are skipped and those above MaxSpectrumChannel dropped.
    const int64_t high = static_cast<int64_t>(low) + static_cast<int64_t>(counts.size()) - 1;
    const int64_t top = std::min<int64_t>(high, MaxSpectrumChannel);
    for (int64_t ch = std::max<int64_t>(low, 0); ch <= top; ++ch)
        Spectrum.Data[static_cast<size_t>(ch)] = counts[static_cast<size_t>(ch - low)];
    Spectrum.HighChannel = static_cast<int32_t>(std::max<int64_t>(top, 0));
    if (high > MaxSpectrumChannel)
        MessageDlgX->ShowWarning("Too many data points",
                                 "The file contains too many data points. Channels > 8192 are ignored.");

    if (haveStart) {
        Spectrum.StartAcquisition = Usad::CAMTimeToDateTime(start);
        // Both are in seconds, so the end is the start plus the real time.
        Spectrum.EndAcquisition = Usad::CAMTimeToDateTime(start + TReal);
    } else {
        Spectrum.StartAcquisition = 0;
        Spectrum.EndAcquisition = 0;
    }

    double rise = 0;
    PUROn = m == 1;
    // Example: rise 2 and flat top 0.8 give (2 + 0.4) × 0.8 = 1.92, stored as 1.92e-6 s. A pulse
    // time above 0.1 then overrides this.
    if (p1 > 0.1f) {
        rise = (static_cast<double>(p1) + static_cast<double>(p2) * 0.5) * 0.8;
        PUROn = true;
    }
    if (p3 > 0.1f)
        rise = static_cast<double>(p3) * 1.9;
    PulseRiseTime = rise * 1E-6;
    return TReadResult::Ok;
}

} // namespace Camio
