#pragma once
// A private bus on which Tarvex is registered per user, as a new user does
// first (that start also writes the default files): the set-up of the
// automation tests that talk to the real program.

#include "support/privatebus.h"
#include "support/testsupport.h"

namespace testsupport {

class TarvexBusTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        ensureCoreApplication("automationbus_tests");
        PrivateBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        ASSERT_EQ(registerPerUser(QStringLiteral(TARVEX_PROGRAM)), "");
    }
};

} // namespace testsupport
