#pragma once
// One spectrum's pass split over several threads: in every depth step the
// reactions of the layer are followed out side by side, each isotope's
// reactions by one thread (an isotope keeps its cross-section caches to
// itself), and their counts are kept aside and added to the spectra in the
// order of the reactions afterwards. The spectra are therefore bit-identical
// to the pass of a single thread.
//
// The helper threads are started once, when a pass first needs them, and
// wait between the steps; a short spin keeps them ready for the next step of
// a pass under way before they sleep.

#include "engine/kernels.h"
#include "physics/ionstate.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TExitTables;

// A small team of persistent helper threads.
class TWorkTeam {
public:
    TWorkTeam() = default;
    ~TWorkTeam();
    TWorkTeam(const TWorkTeam&) = delete;
    TWorkTeam& operator=(const TWorkTeam&) = delete;

    // Starts helpers until there are Helpers of them.
    void Grow(int32_t Helpers);
    int32_t Helpers() const { return int32_t(FThreads.size()); }

    // Runs Work(Data, unit, member) for every unit 0 .. Units - 1, in the
    // calling thread (member 0) and helpers 1 .. Helpers (at most Helpers()),
    // whichever is free first; returns when all units are done. Work must not
    // throw.
    using TWork = void (*)(void* Data, int32_t Unit, int32_t Member);
    void Run(int32_t Units, int32_t Helpers, TWork Work, void* Data);

private:
    // A helper's loop; Seen: the generation when it was started.
    void Helper(int32_t Member, uint32_t Seen);
    void WakeSleepers();
    // Takes and does units of the job of generation Gen while there are any.
    void Claim(uint32_t Gen, int32_t Member);

    std::vector<std::thread> FThreads;
    // The job under way: its generation (changed last when a job is set up),
    // the next unit (generation in the upper 32 bits) and the units done.
    std::atomic<uint32_t> FGen{0};
    std::atomic<uint64_t> FNext{0};
    std::atomic<int32_t> FDone{0};
    std::atomic<int32_t> FSleeping{0};
    std::mutex FSleep;
    std::condition_variable FWake;
    std::atomic<bool> FStop{false};
    std::atomic<TWork> FWork{nullptr};
    std::atomic<void*> FData{nullptr};
    std::atomic<int32_t> FUnits{0};
    std::atomic<int32_t> FMembers{1};
};

// The scratch particles and distributions of following one reaction out.
struct TReactionWork {
    TIonState Reac, Out, Mid, Det;
    TaGauss Geo, MSIn, MSOut;
    TExitTables* Tables = nullptr; // tables of the way out (none: layer by layer)
};

// What one reaction's part of a step leaves for the ordered end of the step.
struct TReactionStep {
    Sim::TStepContribution Counts;
    bool Contributed = false;
    double Proposal = 0;
    std::exception_ptr Error;
};

// The memory of the split passes of one simulation, kept from pass to pass.
struct TPassSplit {
    TPassSplit();
    ~TPassSplit();

    TWorkTeam Team;
    // Scratch and exit tables of members 1 .. (member 0 is the pass's own).
    std::vector<std::unique_ptr<TReactionWork>> Works;
    std::vector<std::unique_ptr<TExitTables>> Tables;
    // Per reaction of the layer; the first reaction of every isotope's group
    // (and the end of the last group).
    std::vector<TReactionStep> Steps;
    std::vector<int32_t> Units;

    // Makes sure of Members - 1 helpers and their scratch.
    void Prepare(int32_t Members);
};
