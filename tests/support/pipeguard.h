#pragma once
// A guard for the tests that hand a named pipe to a reader: a reader that
// waits on the pipe must fail its test, not hang the run.

#include <functional>
#include <string>

namespace testsupport {

// Runs `read`, which is handed the named pipe `fifo` and must not wait on it,
// on a thread of its own. Should it not have returned after a generous
// minute (a reader stuck in open() or read() of the pipe), the pipe's writer
// side is opened and closed until it returns, so that a failing test ends
// instead of hanging the run. True when `read` returned by itself.
bool returnsWithoutWaitingOnPipe(const std::string& fifo, const std::function<void()>& read);

// The same for code that must run on the calling thread (the main window):
// while one lives, an alarm after a generous minute opens the pipe's writer
// side (a blocked open() returns) and a second one a second later closes it
// (a blocked read() ends). Fired() tells whether it had to step in.
class TPipeAlarm {
public:
    explicit TPipeAlarm(const std::string& fifo);
    ~TPipeAlarm();
    TPipeAlarm(const TPipeAlarm&) = delete;
    TPipeAlarm& operator=(const TPipeAlarm&) = delete;
    bool Fired() const;
};

} // namespace testsupport
