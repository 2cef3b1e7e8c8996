#include "engine/passsplit.h"

#include "engine/exittables.h"
#include "foundation/messagedlgx.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

using Clock = std::chrono::steady_clock;

// How long a helper waits for the next step before it sleeps (the steps of a
// pass follow each other faster), and how long the calling thread spins for
// the helpers' last units before it yields its core.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);
constexpr auto kSpinBeforeYield = std::chrono::microseconds(20);

// Spins until Done() or the time is up; true when Done().
template <class F>
bool spinFor(Clock::duration Time, F&& Done)
{
    const Clock::time_point end = Clock::now() + Time;
    for (;;) {
        for (int k = 0; k < 32; ++k) {
            if (Done())
                return true;
            relax();
        }
        if (Clock::now() >= end)
            return Done();
    }
}

} // namespace

TWorkTeam::~TWorkTeam()
{
    FStop.store(true);
    FGen.fetch_add(1);
    WakeSleepers();
    for (std::thread& t : FThreads)
        t.join();
}

void TWorkTeam::WakeSleepers()
{
    // Taking the lock orders the wake-up after a sleeper's last look at the generation.
    {
        const std::lock_guard<std::mutex> lock(FSleep);
    }
    FWake.notify_all();
}

void TWorkTeam::Grow(int32_t Helpers)
{
    while (int32_t(FThreads.size()) < Helpers) {
        const int32_t member = int32_t(FThreads.size()) + 1;
        const uint32_t gen = FGen.load();
        FThreads.emplace_back([this, member, gen] { Helper(member, gen); });
    }
}

void TWorkTeam::Claim(uint32_t Gen, int32_t Member)
{
    for (;;) {
        uint64_t v = FNext.load();
        if (uint32_t(v >> 32) != Gen)
            return;
        const uint32_t unit = uint32_t(v);
        if (unit >= uint32_t(FUnits.load(std::memory_order_relaxed)))
            return;
        // A claim of an older job fails here: its generation is gone.
        if (!FNext.compare_exchange_weak(v, v + 1))
            continue;
        FWork.load(std::memory_order_relaxed)(FData.load(std::memory_order_relaxed), int32_t(unit), Member);
        FDone.fetch_add(1);
    }
}

void TWorkTeam::Helper(int32_t Member, uint32_t Seen)
{
    const TMessageDlgX::TQuietScope quiet;
    uint32_t seen = Seen;
    const auto woken = [&] { return FGen.load() != seen || FStop.load(); };
    for (;;) {
        if (!spinFor(kSpinBeforeSleep, woken)) {
            std::unique_lock<std::mutex> lock(FSleep);
            FSleeping.fetch_add(1);
            FWake.wait(lock, woken);
            FSleeping.fetch_sub(1);
        }
        const uint32_t gen = FGen.load();
        seen = gen;
        if (FStop.load())
            return;
        if (Member < FMembers.load(std::memory_order_relaxed))
            Claim(gen, Member);
    }
}

void TWorkTeam::Run(int32_t Units, int32_t Helpers, TWork Work, void* Data)
{
    if (Units <= 0)
        return;
    const uint32_t gen = FGen.load() + 1;
    FWork.store(Work, std::memory_order_relaxed);
    FData.store(Data, std::memory_order_relaxed);
    FUnits.store(Units, std::memory_order_relaxed);
    FMembers.store(std::min(Helpers, this->Helpers()) + 1, std::memory_order_relaxed);
    FDone.store(0);
    FNext.store(uint64_t(gen) << 32);
    FGen.store(gen);
    if (FSleeping.load() > 0)
        WakeSleepers();
    Claim(gen, 0);
    if (!spinFor(kSpinBeforeYield, [&] { return FDone.load() >= Units; }))
        while (FDone.load() < Units)
            std::this_thread::yield();
    // Closed: a helper late for this job finds no unit left even once the
    // fields describe the next one.
    FNext.store((uint64_t(gen) << 32) | 0xffffffffu);
}

TPassSplit::TPassSplit() = default;

TPassSplit::~TPassSplit() = default;

void TPassSplit::Prepare(int32_t Members)
{
    Team.Grow(Members - 1);
    while (int32_t(Works.size()) < Members - 1) {
        Works.push_back(std::make_unique<TReactionWork>());
        Tables.push_back(std::make_unique<TExitTables>());
    }
}
