#pragma once
// Fixture for the stopping and atom-data tests: a writable copy of the
// installed stopping data in a temporary folder (generated tables land
// there), the installed atom data, and the stopping, multiple-scattering and
// atom-data objects of the physics.

#include "support/modelfixture.h"

#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/uregistry.h"
#include "physics/stopgen.h"
#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>

class PhysicsDataTest : public testsupport::ModelFixture {
protected:
    PhysicsDataTest()
        : ModelFixture({.atom = testsupport::DataFolder::Shipped,
                        .stop = testsupport::DataFolder::Copy,
                        .objects = testsupport::StoppingObjects()})
    {}
    void SetUp() override
    {
        ModelFixture::SetUp();
        stopDir = Path->StopDataPath;
    }
    static void SetDirs(const std::string& atom, const std::string& stop)
    {
        Path->AtomDataPath = atom;
        Path->StopDataPath = stop;
    }
    // The SRIM folder; its module lies in "SR Module/" below it.
    static void SetSRIMDir(const std::string& dir) { Path->SRIM2003Path = dir; }
    static void SetSRIMLauncher(const std::string& words)
    {
        TSettingsStore store(TSettingsScope::CurrentUser, Uregistry::VersionGroup());
        store.WriteString(Srim2003::LauncherSettingName, words);
    }
    // Generated tables are written to the user's stopping folder.
    static std::string userStopDir() { return Path->UserFolder(TDataFolder::Stop); }
    bool StopFileExists(const std::string& name) const
    {
        return QFile::exists(QString::fromStdString(userStopDir() + name));
    }

    std::string stopDir;
};
