#pragma once
// Channel regions used for chi-square and fitting.

#include <array>
#include <cstdint>
#include <memory>

class TRegion {
public:
    int32_t MinChannel() const { return FMinChannel; }
    int32_t MaxChannel() const { return FMaxChannel; }
    // Both setters clamp to 0..8192; MinChannel may exceed MaxChannel until Normalize.
    void SetMinChannel(int32_t Value);
    void SetMaxChannel(int32_t Value);

    // The channels between the bounds, the bounds included, in either order:
    // a region typed backwards is the region between its bounds.
    int32_t NumChannels() const
    {
        return (FMaxChannel >= FMinChannel ? FMaxChannel - FMinChannel : FMinChannel - FMaxChannel) + 1;
    }
    void Normalize();
    // Scales both bounds by Alpha, rounding halves to even.
    void Scale(double Alpha);

private:
    int32_t FMinChannel = 0;
    int32_t FMaxChannel = 0;
};

constexpr int32_t MaxRegions = 20;

class TRegions {
public:
    TRegions();
    ~TRegions();
    TRegions(const TRegions&) = delete;
    TRegions& operator=(const TRegions&) = delete;

    int32_t NumRegions() const { return FNumRegions; }
    // Clamps to 1..20.
    void SetNumRegions(int32_t Value);

    // Regions numbered 1..20; only the first NumRegions are in use.
    TRegion& Region(int32_t Index);
    const TRegion& Region(int32_t Index) const;

    int32_t Chi2Evaluation = 0; // 0 channel by channel, 1 integrals over the regions
    double Chi2 = 0;
    double Chi2Red = 0;

    void Reset();
    int32_t NumChannels() const;
    void Scale(double Alpha);
    void SetEqual(const TRegions& Regions0);

private:
    int32_t FNumRegions = 1;
    std::array<std::unique_ptr<TRegion>, MaxRegions> FRegion;
};
