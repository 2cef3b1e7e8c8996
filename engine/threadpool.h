#pragma once
// The program's worker threads: one pool, made when work first asks for it and
// kept until the program ends. A task that finds no idle thread starts one, so
// the pool grows to the largest number of tasks that ran at once and is reused
// from then on; idle threads sleep (they take no processor time).
//
// The calling thread does not compute: it waits for its tasks and meanwhile
// calls a routine of its own (the event pump of a fit) at a fixed interval and
// whenever a task ends, so the window stays alive while workers compute.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPool {
public:
    // Starts a thread running its argument; throws (std::system_error, as
    // std::thread does) when no thread can be had.
    using TThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Threads are started by Starter (std::thread when empty).
    explicit TThreadPool(TThreadStarter Starter = {});
    // Waits for the tasks under way and ends the threads.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Runs Work(member, Step) for member 0 .. Members - 1, each on a pool
    // thread, and returns when all have ended. Meanwhile the calling thread
    // calls WhileWaiting (when not empty) once for every Step() a member
    // reports (a piece of work done; also after the last member ended) and
    // at least every Interval while members run. Work must not throw. An
    // exception of WhileWaiting ends its calls and passes on once every
    // member has ended (Work learns of it only through what WhileWaiting set
    // before it threw). When no further thread can be started (the process's
    // thread limit), the members still unsubmitted run on the calling thread;
    // no member ever runs after Run has returned or thrown.
    void Run(int32_t Members, const std::function<void(int32_t Member, const std::function<void()>& Step)>& Work,
             const std::function<void()>& WhileWaiting, std::chrono::milliseconds Interval);

    // Threads started so far (none is ever ended before the pool).
    int32_t Threads() const;

private:
    struct TTask {
        std::function<void()> Work;
        // Runs once the thread counts as free again.
        std::function<void()> Done;
    };
    // Queues Task, starting a thread first when none is free; throws, with
    // nothing queued, when that thread cannot be started.
    void Submit(TTask Task);
    void Loop();

    TThreadStarter FStarter;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TTask> FTasks;
    std::vector<std::thread> FThreads;
    int32_t FRunning = 0; // threads inside a task
    bool FStop = false;
};

// The program's pool, made on first use.
TThreadPool& ThreadPool();
