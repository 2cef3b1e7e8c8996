/*
 * Spectra are fixed arrays of 8193 counts in which only channels 0..HighChannel belong to the
 * spectrum, with a bitset of left-out channels that moves and copies with the counts. Scale, Min,
 * Max, Sum and the combining operations work on 0..HighChannel, while SetConstant and ResetData
 * touch every channel. TListOfSpectra owns its spectra through unique_ptr and hands out raw
 * pointers that stay valid until DeleteSpectra or destruction.
 */
#include "engine/spectrum.h"

#include "engine/spectrumorigin.h"

#include <algorithm>

TSpectrum::TSpectrum() { Reset(); }

void TSpectrum::Reset()
{
    FileName.clear();
    StartAcquisition = 0;
    EndAcquisition = 0;
    ResetData();
}

void TSpectrum::ResetData()
{
    Data.fill(0.0);
    HighChannel = 0;
    FLeftOut.reset();
}

void TSpectrum::LeaveOut(int32_t Channel)
{
    // Channels outside 0..8192 are ignored rather than rejected.
    if (Channel < 0 || Channel > MaxSpectrumChannel)
        return;
    Data[size_t(Channel)] = 0;
    FLeftOut.set(size_t(Channel));
}

int32_t TSpectrum::NumLeftOut(int32_t MinChannel, int32_t MaxChannel) const
{
    // Skips the scan when nothing is left out; a range with MinChannel above MaxChannel after
    // clamping also gives 0.
    if (FLeftOut.none())
        return 0;
    MinChannel = std::max<int32_t>(MinChannel, 0);
    MaxChannel = std::min<int32_t>(MaxChannel, MaxSpectrumChannel);
    int32_t n = 0;
    for (int32_t ch = MinChannel; ch <= MaxChannel; ++ch)
        n += FLeftOut.test(size_t(ch)) ? 1 : 0;
    return n;
}

void TSpectrum::SetEqual(const TSpectrum& Spectrum)
{
    // Guards self-copy so the fields are not copied onto themselves.
    if (&Spectrum == this)
        return;
    FileName = Spectrum.FileName;
    StartAcquisition = Spectrum.StartAcquisition;
    EndAcquisition = Spectrum.EndAcquisition;
    HighChannel = Spectrum.HighChannel;
    Data = Spectrum.Data;
    FLeftOut = Spectrum.FLeftOut;
}

void TSpectrum::SetConstant(double Value) { Data.fill(Value); }

void TSpectrum::SetConstant(double Value, int32_t MinChannel, int32_t MaxChannel)
{
    MinChannel = std::max<int32_t>(MinChannel, 0);
    MaxChannel = std::min<int32_t>(MaxChannel, MaxSpectrumChannel);
    if (MinChannel > MaxChannel)
        return;
    std::fill(Data.begin() + MinChannel, Data.begin() + MaxChannel + 1, Value);
}

void TSpectrum::Shift(int32_t Value)
{
    if (Value == 0)
        return;
    // Work buffers start at zero, so channels nothing lands on read 0; e.g. HighChannel 10 shifted
    // by -3 drops channels 0..2, moves 3..10 to 0..7 and leaves HighChannel 7.
    TSpectrumData work{};
    std::bitset<NumSpectrumChannels> leftOut;
    for (int32_t i = 0; i <= HighChannel; ++i) {
        const int64_t j = int64_t(i) + Value;
        if (j >= 0 && j <= MaxSpectrumChannel) {
            work[size_t(j)] = Data[size_t(i)];
            leftOut[size_t(j)] = FLeftOut[size_t(i)];
        }
    }
    FLeftOut = leftOut;
    const int64_t h = int64_t(HighChannel) + Value;
    // Clamped because a shift past either end would leave HighChannel outside the array:
    // HighChannel 5 shifted by +8190 gives 8195, kept as 8192.
    HighChannel = int32_t(std::clamp<int64_t>(h, 0, MaxSpectrumChannel));
    std::copy(work.begin(), work.begin() + HighChannel + 1, Data.begin());
}

void TSpectrum::Scale(double Factor)
{
    for (int32_t i = 0; i <= HighChannel; ++i)
        Data[size_t(i)] *= Factor;
}

double TSpectrum::Min() const
{
    // Starts from channel 0, so a spectrum with HighChannel 0 answers its single channel.
    double m = Data[0];
    for (int32_t i = 1; i <= HighChannel; ++i)
        m = std::min(m, Data[size_t(i)]);
    return m;
}

double TSpectrum::Max() const
{
    double m = Data[0];
    for (int32_t i = 1; i <= HighChannel; ++i)
        m = std::max(m, Data[size_t(i)]);
    return m;
}

double TSpectrum::Sum() const
{
    double s = 0;
    for (int32_t i = 0; i <= HighChannel; ++i)
        s += Data[size_t(i)];
    return s;
}

void TSpectrum::Combine(TSpectrum& B, double Sign)
{
    // Channels above each operand's HighChannel may hold old counts, so both are zeroed up to the
    // larger HighChannel before adding; this is why B is taken by non-const reference.
    const int32_t h = std::max(HighChannel, B.HighChannel);
    for (int32_t i = HighChannel + 1; i <= h; ++i)
        Data[size_t(i)] = 0;
    // When B is this spectrum its tail was just cleared above; adding it to itself doubles it.
    if (&B != this)
        for (int32_t i = B.HighChannel + 1; i <= h; ++i)
            B.Data[size_t(i)] = 0;
    HighChannel = h;
    for (int32_t i = 0; i <= h; ++i)
        Data[size_t(i)] += Sign * B.Data[size_t(i)];
}

void TSpectrum::Add(TSpectrum& B) { Combine(B, 1.0); }

void TSpectrum::Subtract(TSpectrum& B) { Combine(B, -1.0); }

TListOfSpectra::TListOfSpectra() = default;

TListOfSpectra::~TListOfSpectra() { Reset(); }

void TListOfSpectra::Reset() { DeleteSpectra(); }

void TListOfSpectra::CreateEmptySpectra()
{
    ExpSpectrum = std::make_unique<TSpectrum>();
    SimSpectrum = std::make_unique<TSpectrum>();
    PileupSpectrum = std::make_unique<TSpectrum>();
    ExpSmoothSpectrum = std::make_unique<TSpectrum>();
    DSBackgroundSpectrum = std::make_unique<TSpectrum>();
}

int32_t TListOfSpectra::NumberOfSpectra() const
{
    // Counts only entries that still hold a spectrum, because DeleteSpectra empties entries
    // without shortening the list.
    return int32_t(std::count_if(Spectrum.begin(), Spectrum.end(), [](const auto& s) { return s != nullptr; }));
}

TSpectrum* TListOfSpectra::AddSpectrum(const TSpectrum* NewSpectrum)
{
    auto s = std::make_unique<TSpectrum>();
    if (NewSpectrum)
        s->SetEqual(*NewSpectrum);
    Spectrum.push_back(std::move(s));
    return Spectrum.back().get();
}

void TListOfSpectra::DeleteSpectra()
{
    for (auto& s : Spectrum)
        s.reset();
    ExpSpectrum.reset();
    SimSpectrum.reset();
    PileupSpectrum.reset();
    ExpSmoothSpectrum.reset();
    DSBackgroundSpectrum.reset();
    SimOrigin.reset();
}
