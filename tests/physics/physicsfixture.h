#pragma once
// Fixture for the stopping and atom-data tests: a writable copy of the
// installed stopping data in a temporary folder (generated tables land
// there), the installed atom data, and the physics program-wide objects.

#include "support/testsupport.h"

#include "foundation/globals.h"
#include "physics/element.h"
#include "physics/msdata.h"
#include "physics/stopdata.h"

#include <QDir>
#include <QFile>

#include "foundation/tpath.h"
#include "foundation/uregistry.h"
#include "physics/stopgen.h"
#include "platform/settingsstore.h"

class PhysicsDataTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        InitFoundationGlobals();
        MessageDlgX->ShowMessage = false;
        stopDir = path("Stop") + "/";
        QDir().mkpath(QString::fromStdString(stopDir));
        const QString src = QString::fromStdString(testsupport::sourceDataDir() + "/Stop/");
        for (const QString& f : QDir(src).entryList(QDir::Files)) {
            QFile::copy(src + f, QString::fromStdString(stopDir) + f);
            QFile(QString::fromStdString(stopDir) + f)
                .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        SetDirs(testsupport::sourceDataDir() + "/Atom/", stopDir);
        InitStoppingData();
        InitMSData();
        InitListOfElements();
        LastMessage(); // start clean
    }
    void TearDown() override
    {
        DoneListOfElements();
        DoneMSData();
        DoneStoppingData();
        DoneFoundationGlobals();
        TempDirTest::TearDown();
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
    static std::string LastMessage() { return MessageDlgX->Get_LastMessage(); }
    // Generated tables are written to the user's stopping folder.
    static std::string userStopDir() { return Path->UserFolder(TDataFolder::Stop); }
    bool StopFileExists(const std::string& name) const
    {
        return QFile::exists(QString::fromStdString(userStopDir() + name));
    }

    std::string stopDir;
};
