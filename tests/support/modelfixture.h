#pragma once
// The fixture family of the model tests: a fresh program state per test,
// chosen by options. Each test has a temporary folder of its own that holds
// its settings and its per-user data folder ($XDG_DATA_HOME/tarvex/, where
// generated stopping tables and corrected files are written); the
// foundation's objects (message service, folders) are created anew; the data
// folders point at the shipped data tree, at a writable copy or links in the
// test's folder, or at an empty folder there; the program-wide objects above
// the foundation are created in the order given and freed in reverse order
// when the test ends. The fixtures of the libraries are thin subclasses that
// pick their options.

#include "support/testsupport.h"

#include "datafiles/globals.h"
#include "engine/globals.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include <string>
#include <vector>

namespace testsupport {

// Where one data folder of the program points.
enum class DataFolder {
    Default, // where the program looks at start-up (below the program folder)
    Shipped, // the data tree of the source checkout (never written)
    Copy,    // "<Name>/" in the test's folder, writable copies of the files of
             // the shipped folder (not of its subfolders)
    Links,   // "<Name>/" in the test's folder, links to the files of the
             // shipped folder
    Empty,   // "<Name>/" in the test's folder, empty (the cross-section folder
             // with an empty catalogue "CRSEC.LST")
};

// One start-up step of program-wide objects and the step that frees them;
// both may be called when the objects do not exist.
struct ObjectStep {
    void (*start)();
    void (*stop)();
};

struct ModelOptions {
    DataFolder atom = DataFolder::Default;  // "Atom/"
    DataFolder stop = DataFolder::Default;  // "Stop/"
    DataFolder crSec = DataFolder::Default; // "Crsec/"
    DataFolder xml = DataFolder::Default;   // "XML/" (Default or Shipped)
    // The log files ("TARVEX.LOG"), the default files ("Default/") and the
    // SigmaCalc folder ("SigmaCalc/") in the test's folder; the folders are
    // not made (the program makes them when it writes into them).
    bool privateFolders = false;
    // The per-user data folder in the test's folder (through XDG_DATA_HOME);
    // false: the program has no per-user data folder.
    bool userDataFolder = true;
    // Message boxes go to the message presenter; false: they are not shown,
    // only the last message is kept (LastMessage()).
    bool messages = false;
    // Program-wide objects above the foundation, in start-up order.
    std::vector<ObjectStep> objects = {};
};

// Sets of program-wide objects for ModelOptions::objects. A test program
// names only those of the libraries it links.
// The atom data (list of elements).
inline std::vector<ObjectStep> AtomDataObjects() { return {{InitListOfElements, DoneListOfElements}}; }
// Stopping and straggling data, the multiple-scattering model, atom data.
inline std::vector<ObjectStep> StoppingObjects()
{
    return {{InitStoppingData, DoneStoppingData}, {InitMSData, DoneMSData}, {InitListOfElements, DoneListOfElements}};
}
// Every object of the physics.
inline std::vector<ObjectStep> PhysicsObjects() { return {{InitPhysicsGlobals, DonePhysicsGlobals}}; }
// The physics, the engine's model objects and the simulation (with the
// native default files of the document layer when `documents`).
inline std::vector<ObjectStep> EngineObjects(bool documents = false)
{
    std::vector<ObjectStep> steps = {{InitPhysicsGlobals, DonePhysicsGlobals}, {InitEngineGlobals, DoneEngineGlobals}};
    if (documents)
        steps.push_back({InitDatafilesGlobals, DoneDatafilesGlobals});
    steps.push_back({InitSimulate, DoneSimulate});
    return steps;
}

class ModelFixture : public TempDirTest {
protected:
    explicit ModelFixture(ModelOptions options = {}) : options_(std::move(options)) {}
    void SetUp() override;
    void TearDown() override;

    // Called in SetUp once the test's folder and environment exist, before
    // any program-wide object is made (the application object of a GUI test).
    virtual void BeforeStart() {}

    // The last message of the message service (and forgets it).
    static std::string LastMessage();
    const ModelOptions& modelOptions() const { return options_; }

private:
    std::string PrepareFolder(DataFolder kind, const std::string& name,
                              const std::vector<std::string>& shippedFiles) const;
    void StopObjects() const;

    ModelOptions options_;
};

} // namespace testsupport
