/*
 * Sets the action for SIGXFSZ to SIG_IGN with an empty mask, and does not keep the previous
 * action.
 */
#include "foundation/programstart.h"

#include <csignal>

void IgnoreFileSizeLimitSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
