#pragma once
// Spectra: a fixed block of 8193 channel contents (channels 0..8192) with the
// highest channel that belongs to the spectrum, and the spectra of one document.

#include <string>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

// Highest channel number of every spectrum.
constexpr int32_t MaxSpectrumChannel = 8192;
// Number of channels (0..8192).
constexpr int32_t NumSpectrumChannels = MaxSpectrumChannel + 1;

using TSpectrumData = std::array<double, NumSpectrumChannels>;

class TSpectrum {
public:
    TSpectrum();

    std::string FileName;            // file the spectrum came from (empty for calculated spectra)
    double StartAcquisition = 0; // days since 1899-12-30, 0 = unset
    double EndAcquisition = 0;
    TSpectrumData Data{};        // counts per channel
    int32_t HighChannel = 0;     // highest channel that belongs to the spectrum

    // Channels of a measured spectrum that hold no measurement: a count the
    // file gave that no detector gives (not a number, 1e200) is left out,
    // its channel holds 0 and no chi-square counts it. Copied with the
    // counts, moved by Shift, cleared by Reset and ResetData.
    void LeaveOut(int32_t Channel);
    bool IsLeftOut(int32_t Channel) const
    {
        return Channel >= 0 && Channel <= MaxSpectrumChannel && FLeftOut.test(size_t(Channel));
    }
    // Channels MinChannel..MaxChannel (clamped to 0..8192) that are left out.
    int32_t NumLeftOut(int32_t MinChannel, int32_t MaxChannel) const;
    bool AnyLeftOut() const { return FLeftOut.any(); }

    void Reset();
    void ResetData();
    void SetEqual(const TSpectrum& Spectrum);
    // Every channel 0..8192 takes Value; HighChannel is unchanged.
    void SetConstant(double Value);
    // Channels MinChannel..MaxChannel (clamped to 0..8192) take Value.
    void SetConstant(double Value, int32_t MinChannel, int32_t MaxChannel);
    // Moves the contents by Value channels (positive: towards higher channels).
    void Shift(int32_t Value);
    // Multiplies channels 0..HighChannel by Factor.
    void Scale(double Factor);
    double Min() const;
    double Max() const;
    double Sum() const;
    // Channel-wise sum and difference; B's channels above its HighChannel count as 0.
    void Add(TSpectrum& B);
    void Subtract(TSpectrum& B);

private:
    void Combine(TSpectrum& B, double Sign);
    std::bitset<NumSpectrumChannels> FLeftOut;
};

struct TStoredSpectrumOrigin;

// The spectra of one document or one read.
class TListOfSpectra {
public:
    TListOfSpectra();
    ~TListOfSpectra();
    TListOfSpectra(const TListOfSpectra&) = delete;
    TListOfSpectra& operator=(const TListOfSpectra&) = delete;

    // Growable list (0-based); an entry may be empty after DeleteSpectra.
    std::vector<std::unique_ptr<TSpectrum>> Spectrum;
    std::unique_ptr<TSpectrum> ExpSpectrum;
    std::unique_ptr<TSpectrum> SimSpectrum;
    std::unique_ptr<TSpectrum> PileupSpectrum;
    std::unique_ptr<TSpectrum> ExpSmoothSpectrum;
    std::unique_ptr<TSpectrum> DSBackgroundSpectrum;
    // What the simulated spectrum was calculated from, as its document
    // records it (null: the document records nothing of it).
    std::unique_ptr<TStoredSpectrumOrigin> SimOrigin;

    void Reset();
    void CreateEmptySpectra();
    int32_t NumberOfSpectra() const;
    // Appends a new spectrum: a copy of NewSpectrum when given, else empty.
    // Returns the new entry (owned by the list).
    TSpectrum* AddSpectrum(const TSpectrum* NewSpectrum = nullptr);
    // Frees every entry (the list keeps its length), the five fixed spectra
    // and the record of the simulated one.
    void DeleteSpectra();
};
