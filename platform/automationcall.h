#pragma once
// Whether the program is answering a member of one of its automation objects
// now (a call over the bus, or the same member called from C++), and how many
// modal windows appeared while it did.
//
// Automation::guarded() (platform/dbus/automation.h) holds a scope for every
// member it runs. Code below the automation layer asks InAutomationCall()
// where a client and a person at the keyboard need different answers: a
// window that waits for a person is not opened for a client that cannot see
// it (the main window's reaction choice while messages are off).
//
// The desktop reports every modal window it shows (NoteModalWindow); one
// shown while a member runs is counted, and, when the environment variable
// TARVEX_MODAL_WINDOW_LOG names a file, a line with the window's class and
// title is appended to it (the automation tests read it: a call with
// messages off must open none).

#include <string>

namespace Platform {

class TAutomationCallScope {
public:
    TAutomationCallScope();
    ~TAutomationCallScope();
    TAutomationCallScope(const TAutomationCallScope&) = delete;
    TAutomationCallScope& operator=(const TAutomationCallScope&) = delete;
};

// A member of an automation object runs (on this, the main, thread).
bool InAutomationCall();

// A modal window `Kind` ("TReactForm") titled `Title` was shown.
void NoteModalWindow(const std::string& Kind, const std::string& Title);
// Modal windows shown while a member ran, since the program started.
int ModalWindowsInAutomationCalls();

} // namespace Platform
