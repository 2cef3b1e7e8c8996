#pragma once
// Fixture for the cross-section file tests: the program-wide objects with
// messages recorded instead of shown, the real atom data, and a temporary
// cross-section directory and program folder.

#include "support/testsupport.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/globals.h"

#include <string>

namespace testsupport {

class CrossSectionFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        InitPhysicsGlobals();
        MessageDlgX->Get_LastMessage();
        Path->ProgramPath = dir() + "/program/";
        Path->CrSecDataPath = dir() + "/crsec/";
        Path->SigmaCalcPath = dir() + "/program/SigmaCalc/";
    }

    void TearDown() override
    {
        DonePhysicsGlobals();
        DoneFoundationGlobals();
        TempDirTest::TearDown();
    }

    std::string crSecDir() const { return Path->CrSecDataPath; }
    // Writes a file below the cross-section directory.
    void writeCrSecFile(const std::string& relative, const std::string& content) const
    {
        writeFile(Path->CrSecDataPath + relative, content);
    }
    // The cross-section directory of the installed data (IBANDL/ samples).
    void useSampleCrSecDir() const { Path->CrSecDataPath = sourceDataDir() + "/Crsec/"; }
};

} // namespace testsupport
