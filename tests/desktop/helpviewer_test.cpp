// Every Help path of the program as the user meets it: F1 and a dialog's Help
// button start the desktop's PDF application (a stub viewer on PATH) at the
// dialog's section, and without any viewer or opener they say what is
// missing and what to install; the web pages of the Help menu too.
#include "desktopfixture.h"

#include "desktop/dialogs/setupexperimentform.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "platform/pdfviewer.h"
#include "platform/presenters.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fake desktop under the test directory: PATH and the XDG variables point into root, so a viewer
// is found only where StubViewer wrote one. The manual folder holds the guide and the file naming
// the dialog's section.
class HelpViewerTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // Each variable is saved with whether it was set at all, so TearDown can unset one that
        // was absent instead of leaving it set to an empty value.
        for (const char* name : {"PATH", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        root = dir() + "/desk";
        for (const char* d : {"bin", "config", "sysconfig", "data/applications", "sys", "out", "manual"})
            QDir().mkpath(QString::fromStdString(root + "/" + d));
        // With PATH holding only root/bin, programs are looked up only among the stubs written
        // there; with none written, the second test gets the not-installed messages.
        qputenv("PATH", QByteArray::fromStdString(root + "/bin"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(root + "/sysconfig"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/data"));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(root + "/sys"));
        // File names are appended to ManualPath directly, so it needs the trailing slash.
        Path->ManualPath = root + "/manual/";
        guide = Path->ManualPath + "TARVEX-Users-Guide.pdf";
        testsupport::writeFile(guide, "%PDF-1.4\n");
        // Ties SetupExperimentForm to the named destination sec-2.1, which the first test expects
        // evince to receive from the dialog's Help button.
        testsupport::writeFile(Path->ManualPath + "destination.txt",
                               "2.1 The experiment\nSetupExperimentForm\nsec-2.1\n");
        // Each test starts with cleared viewer notes and OpenPdf as the opener, and TakeMessages
        // drops whatever setup produced; TearDown clears the opener again.
        Pdfviewer::ResetNotes();
        SetPdfOpener(&Pdfviewer::OpenPdf);
        TakeMessages();
    }
    void TearDown() override
    {
        SetPdfOpener(nullptr);
        for (const auto& e : saved)
            e.set ? qputenv(e.name, e.value) : qunsetenv(e.name);
        DesktopTest::TearDown();
    }

    // Makes program the default PDF application: a shell script on PATH, a desktop entry running
    // it with %U, and mimeapps.list naming that entry. The script writes each argument on its own
    // line to a .part file and renames it, so Started never reads a half-written file. A later
    // call overwrites mimeapps.list, so the newer stub wins.
    void StubViewer(const std::string& program, const std::string& id)
    {
        const std::string out = root + "/out/" + program;
        const std::string script = root + "/bin/" + program;
        testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                                           ".part'\n/bin/mv '" + out + ".part' '" + out + "'\n");
        QFile::setPermissions(QString::fromStdString(script),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        testsupport::writeFile(root + "/data/applications/" + id,
                               "[Desktop Entry]\nType=Application\nName=" + program + "\nExec=" + program + " %U\n");
        testsupport::writeFile(root + "/config/mimeapps.list", "[Default Applications]\napplication/pdf=" + id + "\n");
    }
    // The viewer runs as a separate process, so this polls up to 3000 times at 10 ms, about 30
    // seconds, for the output file. It then takes one argument per line and deletes the file, so
    // the next call waits for a fresh start.
    std::vector<std::string> Started(const std::string& program)
    {
        const QString out = QString::fromStdString(root + "/out/" + program);
        for (int i = 0; i < 3000 && !QFileInfo::exists(out); ++i)
            QThread::msleep(10);
        std::vector<std::string> args;
        const std::string text = testsupport::readFile(out.toStdString());
        size_t from = 0;
        // Only newline-ended lines count; the stub ends every argument with a newline, so two
        // printed lines give two arguments.
        for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
            args.push_back(text.substr(from, nl - from));
        QFile::remove(out);
        return args;
    }
    // The assertion ends only this helper, not the test, when the button is missing.
    void DialogHelp()
    {
        SetupExperimentForm->ShowForm();
        auto* help = SetupExperimentForm->findChild<QPushButton*>("HelpButton");
        ASSERT_NE(help, nullptr);
        help->click();
        SetupExperimentForm->hide();
    }

    struct TSaved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<TSaved> saved;
    std::string root, guide;
};

TEST_F(HelpViewerTest, DialogHelpOpensTheDefaultViewerAtTheSection)
{
    StubViewer("evince", "org.gnome.Evince.desktop");
    DialogHelp();
    // The dialog's Help opens the guide at its named destination; the menu's User's guide opens it
    // with no section argument.
    EXPECT_EQ(Started("evince"), (std::vector<std::string>{"--named-dest=sec-2.1", guide}));
    form->Action("&Help/&User's guide")->trigger();
    EXPECT_EQ(Started("evince"), (std::vector<std::string>{guide}));

    StubViewer("zathura", "org.pwmt.zathura.desktop");
    // With zathura now the default and a pages file giving sec-2.1 page 9, the same Help passes a
    // page number instead.
    testsupport::writeFile(Path->ManualPath + "TARVEX-Users-Guide.pages", "sec-1 3\nsec-2.1 9\n");
    DialogHelp();
    EXPECT_EQ(Started("zathura"), (std::vector<std::string>{"--page=9", guide}));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(HelpViewerTest, WithoutAViewerEveryHelpPathSaysWhatToInstall)
{
    form->Action("&Help/&User's guide")->trigger();
    DialogHelp();
    // Without any stub, the user guide command and the dialog's Help each give one message, naming
    // the guide and what to install.
    const std::vector<std::string> said = TakeMessages();
    ASSERT_EQ(said.size(), 2u);
    for (const std::string& s : said) {
        EXPECT_NE(s.find("Unable to open the file " + guide + "."), std::string::npos) << s;
        EXPECT_NE(s.find("xdg-utils"), std::string::npos) << s;
        EXPECT_NE(s.find("apt install evince"), std::string::npos) << s;
    }

    // The web pages of the Help menu go through xdg-open as well.
    form->Action("&Help/&Home page")->trigger();
    const std::vector<std::string> web = TakeMessages();
    ASSERT_EQ(web.size(), 1u);
    EXPECT_NE(web[0].find("xdg-open (package xdg-utils) is not installed"), std::string::npos) << web[0];
}

} // namespace
