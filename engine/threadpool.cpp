#include "engine/threadpool.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

TThreadPool::TThreadPool(TThreadStarter Starter) : FStarter(std::move(Starter)) {}

TThreadPool::~TThreadPool()
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads)
        t.join();
}

int32_t TThreadPool::Threads() const
{
    const std::lock_guard<std::mutex> lock(FLock);
    return int32_t(FThreads.size());
}

void TThreadPool::Submit(TTask Task)
{
    const std::lock_guard<std::mutex> lock(FLock);
    // Every queued task has a thread of its own that is not inside a task
    // (waiting, or on its way back to wait); otherwise one more is started,
    // before the task is queued: a task left in the queue by a failed start
    // would run later, for a caller that has long gone.
    if (FThreads.size() - size_t(FRunning) < FTasks.size() + 1) {
        FThreads.reserve(FThreads.size() + 1);
        const std::function<void()> loop = [this] { Loop(); };
        FThreads.push_back(FStarter ? FStarter(loop) : std::thread(loop));
        FTasks.push_back(std::move(Task));
    } else {
        FTasks.push_back(std::move(Task));
        FWake.notify_one();
    }
}

void TThreadPool::Loop()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || !FTasks.empty(); });
        if (FTasks.empty())
            return; // stopped
        TTask task = std::move(FTasks.front());
        FTasks.pop_front();
        ++FRunning;
        lock.unlock();
        task.Work();
        lock.lock();
        --FRunning;
        // The owner of the task learns of its end only now: a task it
        // submits next finds this thread free.
        lock.unlock();
        task.Done();
        task = TTask{};
        lock.lock();
    }
}

void TThreadPool::Run(int32_t Members,
                      const std::function<void(int32_t Member, const std::function<void()>& Step)>& Work,
                      const std::function<void()>& WhileWaiting, std::chrono::milliseconds Interval)
{
    if (Members <= 0)
        return;
    // What the members share with the caller; the tasks keep it alive, so a
    // task's last touch of it may come after the caller has returned.
    struct TBatch {
        std::mutex Lock;
        std::condition_variable Changed;
        int32_t Running = 0;
        int64_t Steps = 0;
    };
    const auto batch = std::make_shared<TBatch>();
    batch->Running = Members;
    const std::function<void()> step = [&batch] {
        {
            const std::lock_guard<std::mutex> lock(batch->Lock);
            ++batch->Steps;
        }
        batch->Changed.notify_all();
    };
    const auto done = [batch] {
        {
            const std::lock_guard<std::mutex> lock(batch->Lock);
            --batch->Running;
        }
        batch->Changed.notify_all();
    };
    for (int32_t m = 0; m < Members; ++m) {
        try {
            Submit({[&Work, &step, m] { Work(m, step); }, done});
        } catch (const std::system_error&) {
            // No thread to be had: the rest is done here, and the tasks
            // already queued are waited for below as usual.
            for (; m < Members; ++m) {
                Work(m, step);
                done();
            }
        }
    }

    std::exception_ptr error;
    int64_t seen = 0;
    std::unique_lock<std::mutex> lock(batch->Lock);
    for (;;) {
        const int32_t running = batch->Running;
        if (running > 0)
            batch->Changed.wait_for(lock, Interval, [&] { return batch->Running != running || batch->Steps != seen; });
        // once for every step since the last look, or once for the interval
        int64_t calls = batch->Steps - seen;
        seen = batch->Steps;
        if (calls == 0 && batch->Running > 0 && batch->Running == running)
            calls = 1;
        const bool ended = batch->Running == 0;
        if (WhileWaiting && !error && calls > 0) {
            lock.unlock();
            try {
                for (; calls > 0; --calls)
                    WhileWaiting();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
        }
        if (ended && batch->Steps == seen)
            break;
    }
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

TThreadPool& ThreadPool()
{
    static TThreadPool pool;
    return pool;
}
