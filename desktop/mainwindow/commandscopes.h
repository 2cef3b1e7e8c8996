#pragma once
// Scopes of a main-window command: the hourglass and the status text, both
// put back at every end of the command, failures included.

#include "engine/status.h"

#include <QApplication>

#include <string>

// Hourglass for the length of a command.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The text of a long command in the first status panel, cleared at every end.
class TStatusText {
public:
    explicit TStatusText(const std::string& Text) { Status->Show(Text); }
    ~TStatusText() { Status->Show(""); }
    TStatusText(const TStatusText&) = delete;
    TStatusText& operator=(const TStatusText&) = delete;
};
