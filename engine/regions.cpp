/*
 * Keeps channel ranges for the chi-square. Each TRegion clamps its bounds to 0..MaxSpectrumChannel
 * on every set. TRegions owns twenty of them, created once in the constructor, and only the first
 * NumRegions take part in NumChannels, Scale and SetEqual.
 */
#include "engine/regions.h"

#include "engine/spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

int32_t clampChannel(int32_t v) { return std::clamp<int32_t>(v, 0, MaxSpectrumChannel); }

// Round half to even, saturated to the 32-bit range before clamping.
int32_t roundChannel(double v)
{
    // In the default rounding mode halves go to even: Alpha 0.5 on bound 5 gives 2.5, rounded to
    // 2.
    const double r = std::nearbyint(v);
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0; the
    // ±1e9 limits keep the int32_t conversion in range.
    if (!(r >= -1.0e9))
        return 0;
    if (r > 1.0e9)
        return MaxSpectrumChannel;
    return int32_t(r);
}

} // namespace

void TRegion::SetMinChannel(int32_t Value) { FMinChannel = clampChannel(Value); }

void TRegion::SetMaxChannel(int32_t Value) { FMaxChannel = clampChannel(Value); }

void TRegion::Normalize()
{
    if (FMaxChannel < FMinChannel)
        std::swap(FMinChannel, FMaxChannel);
}

void TRegion::Scale(double Alpha)
{
    // The bounds are scaled separately and not reordered; a negative Alpha makes both
    // non-positive, so the setters clamp them to 0.
    SetMinChannel(roundChannel(Alpha * FMinChannel));
    SetMaxChannel(roundChannel(Alpha * FMaxChannel));
}

TRegions::TRegions()
{
    for (auto& r : FRegion)
        r = std::make_unique<TRegion>();
    Reset();
}

TRegions::~TRegions() = default;

void TRegions::SetNumRegions(int32_t Value) { FNumRegions = std::clamp<int32_t>(Value, 1, MaxRegions); }

TRegion& TRegions::Region(int32_t Index)
{
    // Checks against the fixed twenty slots, not NumRegions, so an unused region can still be read
    // and written.
    if (Index < 1 || Index > MaxRegions)
        throw std::out_of_range("Region index out of range");
    return *FRegion[size_t(Index - 1)];
}

const TRegion& TRegions::Region(int32_t Index) const
{
    if (Index < 1 || Index > MaxRegions)
        throw std::out_of_range("Region index out of range");
    return *FRegion[size_t(Index - 1)];
}

void TRegions::Reset()
{
    for (auto& r : FRegion) {
        // Each of the twenty regions, used or not, goes back to the full range
        // 0..MaxSpectrumChannel.
        r->SetMinChannel(0);
        r->SetMaxChannel(MaxSpectrumChannel);
    }
    FNumRegions = 1;
    Chi2Evaluation = 0;
    Chi2 = 0;
    Chi2Red = 0;
}

int32_t TRegions::NumChannels() const
{
    int32_t n = 0;
    // Overlapping regions count their shared channels once per region.
    for (int32_t i = 1; i <= FNumRegions; ++i)
        n += Region(i).NumChannels();
    return n;
}

void TRegions::Scale(double Alpha)
{
    for (int32_t i = 1; i <= FNumRegions; ++i)
        Region(i).Scale(Alpha);
}

void TRegions::SetEqual(const TRegions& Regions0)
{
    // Copying into itself is skipped.
    if (&Regions0 == this)
        return;
    // The count is set first so the loop uses the clamped count; regions past it keep their own
    // bounds.
    SetNumRegions(Regions0.NumRegions());
    for (int32_t i = 1; i <= FNumRegions; ++i) {
        Region(i).SetMinChannel(Regions0.Region(i).MinChannel());
        Region(i).SetMaxChannel(Regions0.Region(i).MaxChannel());
    }
    Chi2Evaluation = Regions0.Chi2Evaluation;
    Chi2 = Regions0.Chi2;
    Chi2Red = Regions0.Chi2Red;
}
