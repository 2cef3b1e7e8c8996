#pragma once
// The client of one Tarvex instance on D-Bus.
//
// ConnectTarvex makes the objects of the classes asked for in one Tarvex
// process: the first through the factory's Acquire (which reaches the
// instance that offers, or activates a new one), the rest with CreateObject
// on that process, so that App, Setup, Calc and Target all act on one
// document. Destroying the client releases them, and a Tarvex started for it
// ends.
//
//   auto tarvex = ClaimTarvex([] { return ConnectTarvex(AllTarvexClasses); }, "Holvanta", error);
//
// Calls have no timeout (a calculation takes as long as it takes). While one
// waits, the caller's event loop runs without user input: windows repaint,
// timers fire and D-Bus calls to the caller are served, while keys and clicks
// wait until the caller next lets events run. A failed call throws
// ETarvexCallError with the error's text. File names are sent absolute.

#include "companions/tarvexclient/tarvexclient.h"

#include <QDBusConnection>

#include <memory>

// The objects of Classes in one Tarvex process reached over Bus; throws
// ETarvexCallError when one of them cannot be made (those made are released).
std::unique_ptr<TTarvexClient> ConnectTarvex(unsigned Classes,
                                             const QDBusConnection& Bus = QDBusConnection::sessionBus());
