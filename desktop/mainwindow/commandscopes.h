#pragma once
// Scopes of a main-window command: the hourglass and the status text, both
// put back at every end of the command, failures included.

#include "engine/status.h"
#include "foundation/windowkit/waitcursor.h"

#include <string>

// The text of a long command in the first status panel, cleared at every end.
class TStatusText {
public:
    explicit TStatusText(const std::string& Text) { Status->Show(Text); }
    ~TStatusText() { Status->Show(""); }
    TStatusText(const TStatusText&) = delete;
    TStatusText& operator=(const TStatusText&) = delete;
};
