// Every measured-spectrum format through the import the main window uses.
// The CAM reading object and the user plug-in are test doubles fed from the
// input: the CAM double hands out the input's bytes as parameter values and
// counts; the plug-in double (libuser.so, built beside the targets) takes
// its last channel and counts from the file it is asked to read.
#include "fuzzsupport.h"

#include "datafiles/import/camio.h"
#include "datafiles/import/dataio.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/element.h"
#include "physics/setup.h"

#include <cstring>
#include <memory>

namespace {

// A CAM reading object whose answers are the input's bytes, in order.
class TInputCAMReader : public TCAMReader {
public:
    explicit TInputCAMReader(std::string_view bytes) : bytes_(bytes) {}
    bool OpenFileDataSource(const std::string&) override { return Flag(); }
    bool GetParam_Double(int32_t, double& value) override { return Flag() && Take(value); }
    bool GetParam_Float(int32_t, float& value) override { return Flag() && Take(value); }
    bool GetParam_Long(int32_t, int32_t& value) override { return Flag() && Take(value); }
    bool GetSpectrum(std::vector<double>& counts, int32_t& lowBound) override
    {
        uint16_t n = 0;
        if (!Flag() || !Take(lowBound) || !Take(n))
            return false;
        counts.assign(n, 0.0);
        for (double& c : counts)
            if (!Take(c))
                break;
        return true;
    }
    bool CloseFileDataSource() override { return true; }
    std::string GetLastError() override { return "no such file"; }

private:
    bool Flag()
    {
        uint8_t b = 1;
        Take(b);
        return b != 0;
    }
    template <class T>
    bool Take(T& value)
    {
        if (bytes_.size() < sizeof(T))
            return false;
        std::memcpy(&value, bytes_.data(), sizeof(T));
        bytes_.remove_prefix(sizeof(T));
        return true;
    }
    std::string_view bytes_;
};

} // namespace

int fuzz_import(const uint8_t* data, size_t size)
{
    Fuzz::BeginInput();
    const Fuzz::TInput in(data, size);
    const int format = in.Pick(Dataio::NumSpectrumFormats);
    const std::string_view rest = in.Rest;
    SetCAMReaderFactory([rest]() { return std::make_unique<TInputCAMReader>(rest); });
#ifdef TARVEX_FUZZ_USER_PLUGIN_DIR
    Path->UserDllPath = TARVEX_FUZZ_USER_PLUGIN_DIR "/";
#endif
    static const char* const names[Dataio::NumSpectrumFormats] = {
        "counts.orv",  "two.dat",    "spectrum.cnf", "spectrum.isi", "data.rbs",     "user.dat", "mcerd.out",
        "swallow.dat", "energy.dat", "spectrum.xml", "spectrum.ava", "spectrum.mpa", "one.dat",  "spectrum.spe"};
    const std::string file = Fuzz::WriteScratchFile(names[format], rest);
    auto spectrum = std::make_unique<TSpectrum>();
    auto setup = std::make_unique<TSetup>();
    TElement projectile;
    Dataio::ReadSpectrumData(format, file, *spectrum, projectile, *setup);
    SetCAMReaderFactory(nullptr);
    return 0;
}
