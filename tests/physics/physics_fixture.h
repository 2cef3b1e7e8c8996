#pragma once
// Program-wide objects for the layer, target, setup and transport tests: the
// message service (boxes off), directories of the installed data, atom data,
// stopping lists and the multiple-scattering model.

#include "support/testsupport.h"

#include "foundation/globals.h"
#include "physics/globals.h"

class PhysicsFixture : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        InitPhysicsGlobals();
        MessageDlgX->Get_LastMessage();
    }
    void TearDown() override
    {
        DonePhysicsGlobals();
        DoneFoundationGlobals();
        TempDirTest::TearDown();
    }
    static std::string LastMessage() { return MessageDlgX->Get_LastMessage(); }
};
