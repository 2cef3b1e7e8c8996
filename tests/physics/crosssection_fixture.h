#pragma once
// Fixture for the cross-section file tests: the program-wide objects with
// messages recorded instead of shown, the real atom data, and a temporary
// cross-section directory and program folder.

#include "support/modelfixture.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"

#include <string>

namespace testsupport {

class CrossSectionFixture : public ModelFixture {
protected:
    CrossSectionFixture() : ModelFixture({.objects = PhysicsObjects()}) {}
    // The physics starts from the installed folders; the files of the test
    // then live in folders of its own.
    void SetUp() override
    {
        ModelFixture::SetUp();
        Path->ProgramPath = dir() + "/program/";
        Path->CrSecDataPath = dir() + "/crsec/";
        Path->SigmaCalcPath = dir() + "/program/SigmaCalc/";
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
