#pragma once
// The D-Bus tests' fixture: a private bus whose service folder activates the
// dummy server, and clients on it.

#include "support/privatebus.h"
#include "support/testsupport.h"

#include "echointerface.h"
#include "siblinginterface.h"

#include "platform/dbus/client.h"

#include <QCoreApplication>

class DummyBusTest : public testsupport::PrivateBusTest {
protected:
    void SetUp() override
    {
        testsupport::ensureCoreApplication("dbus_tests");
        PrivateBusTest::SetUp();
    }

    // A client with a connection of its own (its own unique bus name).
    Automation::TAutomationClient makeClient() { return Automation::TAutomationClient(newClient()); }

    static QString dummyProgram() { return QStringLiteral(TARVEX_DBUS_DUMMY); }
};
