/*
 * Wraps Qt's event dispatch so that an exception thrown by any handler is caught, reported where
 * possible, and the event treated as handled.
 */
#include "foundation/windowkit/application.h"

#include "foundation/globals.h"

#include <cstdio>
#include <exception>

bool TTarvexApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (MessageDlgX)
            MessageDlgX->ShowError("Unexpected error", e.what());
        else
            std::fprintf(stderr, "Unexpected error: %s\n", e.what());
    } catch (...) {
        // An unknown exception is reported only through MessageDlgX; without it, nothing is
        // printed.
        if (MessageDlgX)
            MessageDlgX->ShowError("Unexpected error", "An unknown error occurred.");
    }
    return true;
}
