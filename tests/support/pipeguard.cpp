/*
 * Keeps a test from hanging on a named pipe. returnsWithoutWaitingOnPipe runs the reader on a
 * thread and, after a minute, opens and closes the writer side until that thread returns.
 * TPipeAlarm does the same for the calling thread through SIGALRM: the first alarm opens the
 * writer, a second one a second later closes it.
 */
#include "pipeguard.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

bool returnsWithoutWaitingOnPipe(const std::string& fifo, const std::function<void()>& read)
{
    std::packaged_task<void()> task(read);
    std::future<void> done = task.get_future();
    std::thread reader(std::move(task));
    // The result is fixed after the first wait, before any writer opens, so a reader freed by the
    // loop still counts as having waited.
    const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A writer that comes and goes lets a blocked open() return and a blocked
    // read() see the end of the pipe.
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    reader.join();
    // get() rethrows any exception that read threw on the thread.
    done.get();
    return returned;
}

namespace {

// State of the one TPipeAlarm (only async-signal-safe calls in the handler).
char AlarmFifo[4096];
volatile sig_atomic_t AlarmStage = 0;
volatile sig_atomic_t AlarmWriter = -1;
struct sigaction PreviousAlarm {};

void OnAlarm(int)
{
    if (AlarmStage == 0) {
        AlarmWriter = ::open(AlarmFifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        AlarmStage = 1;
        alarm(1);
    } else {
        if (AlarmWriter >= 0)
            ::close(AlarmWriter);
        AlarmWriter = -1;
        AlarmStage = 2;
    }
}

} // namespace

TPipeAlarm::TPipeAlarm(const std::string& fifo)
{
    // strncpy never fills the last byte of the buffer, so the name stays terminated.
    std::strncpy(AlarmFifo, fifo.c_str(), sizeof AlarmFifo - 1);
    AlarmStage = 0;
    AlarmWriter = -1;
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &PreviousAlarm);
    alarm(60);
}

TPipeAlarm::~TPipeAlarm()
{
    alarm(0);
    sigaction(SIGALRM, &PreviousAlarm, nullptr);
    if (AlarmWriter >= 0)
        ::close(AlarmWriter);
    AlarmWriter = -1;
}

bool TPipeAlarm::Fired() const { return AlarmStage != 0; }

} // namespace testsupport
