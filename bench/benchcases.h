/*
 * Builds the program's global objects once per benchmark process, with all of their files kept in
 * a private temporary folder, and tears them down in reverse order at exit. program() is the
 * single entry point, and its first call does the whole set-up.
 */
#pragma once
// Shared set-up of the engine benchmarks: the program's objects with the
// shipped data (stopping tables generated into a temporary folder once), and
// the reference cases A, B and sublayers(N) (tests/support/referencecases.h).

#include "engine/globals.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/globals.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "tests/support/referencecases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace benchcases {

using namespace refcases;

struct Program {
    QTemporaryDir tmp;
    Program()
    {
        // Set before any global is initialised, so configuration found through XDG_CONFIG_HOME
        // resolves inside the temporary folder.
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        const std::string data = std::string(TARVEX_SOURCE_DATA_DIR) + "/";
        const std::string stop = tmp.path().toStdString() + "/Stop/";
        QDir().mkpath(QString::fromStdString(stop));
        // These tables are symbolic links into the source data, so the private Stop folder holds
        // them without copying.
        for (const char* f :
             {"CHU_CORR.DAT", "LCORRHI.DAT", "SCOEF.95A", "SCOEF.95B", "STOPH.DAT", "STOPHE.DAT", "YANG_COEFF.DAT"})
            QFile::link(QString::fromStdString(data + "Stop/" + f), QString::fromStdString(stop + f));
        Path->AtomDataPath = data + "Atom/";
        Path->CrSecDataPath = data + "Crsec/";
        Path->StopDataPath = stop;
        Path->LogFilePath = tmp.path().toStdString() + "/";
        Path->DefaultPath = tmp.path().toStdString() + "/Default/";
        // Physics and engine set-up follows the filled-in paths; the destructor undoes the layers
        // in reverse.
        InitPhysicsGlobals();
        InitEngineGlobals();
        InitSimulate();
    }
    ~Program()
    {
        DoneEngineGlobals();
        DonePhysicsGlobals();
        DoneFoundationGlobals();
    }
};

inline Program& program()
{
    // The first call builds it, later calls share it, and it is destroyed at process exit.
    static Program p;
    return p;
}

} // namespace benchcases
