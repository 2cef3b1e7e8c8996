// The guide opens in the desktop's PDF application at its section: the
// default found through the XDG MIME lists, each known viewer told the place
// in its own command line form (stub viewers on PATH record what they get),
// other applications and the generic opener at the first page with one note,
// and a message naming what to install when there is nothing to start.
#include "platform/pdfviewer.h"
#include "platform/presenters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kEnv[] = {"PATH",          "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                            "XDG_DATA_HOME", "XDG_DATA_DIRS",   "XDG_CURRENT_DESKTOP"};

class PdfViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* name : kEnv)
            saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        for (const char* d :
             {"bin", "config", "sysconfig", "data/applications", "sys/applications", "out", "my guides"})
            QDir(root.path()).mkpath(d);
        qputenv("PATH", Path("bin").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("sysconfig").toUtf8());
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", Path("sys").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        guide = Path("my guides/TARVEX-Users-Guide.pdf");
        Write(guide, "%PDF-1.4\n");
        Write(Pdfviewer::PageTableOf(guide), "sec-1 3\nsec-3.2 7\nsec-3.2-the-list 8\n");
        Pdfviewer::ResetNotes();
        SetMessagePresenter(&boxes);
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        for (const auto& e : saved)
            e.set ? qputenv(e.name, e.value) : qunsetenv(e.name);
    }

    QString Path(const QString& rel) const { return QDir(root.path()).filePath(rel); }
    static void Write(const QString& file, const QByteArray& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A program on PATH (or at `script`) that writes its arguments, one a
    // line, to out/<name>.
    void Stub(const QString& name, QString script = {})
    {
        const QString out = Path("out/" + name);
        if (script.isEmpty())
            script = Path("bin/" + name);
        Write(script, ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\n/bin/mv '" +
                       out + ".part' '" + out + "'\n")
                          .toUtf8());
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A desktop entry in `folder` ("data" or "sys").
    void Entry(const QString& folder, const QString& id, const QString& name, const QString& exec)
    {
        Write(Path(folder + "/applications/" + id),
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=application/pdf;\n")
                  .toUtf8());
    }
    void Default(const QString& list, const QString& ids)
    {
        Write(Path(list), ("[Added Associations]\napplication/pdf=other.desktop;\n\n[Default Applications]\n"
                           "text/plain=editor.desktop;\napplication/pdf=" +
                           ids + "\n")
                              .toUtf8());
    }
    // The arguments the stub `name` was started with (waits for it; a stub
    // that never runs fails after a generous time).
    QStringList Arguments(const QString& name)
    {
        const QString out = Path("out/" + name);
        for (int i = 0; i < 3000 && !QFileInfo::exists(out); ++i)
            QThread::msleep(10);
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {"(not started)"};
        QStringList args = QString::fromUtf8(f.readAll()).split('\n');
        args.removeLast();
        f.close();
        QFile::remove(out);
        return args;
    }
    std::vector<std::string> Notes()
    {
        std::vector<std::string> t;
        for (const TMessageRequest& r : boxes.Shown)
            t.push_back(r.Text);
        boxes.Shown.clear();
        return t;
    }

    struct TSaved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<TSaved> saved;
    QTemporaryDir root;
    QString guide;
    THeadlessMessagePresenter boxes;
};

TEST_F(PdfViewerTest, EachKnownViewerIsToldTheSectionInItsOwnForm)
{
    struct Case {
        const char* id;
        const char* program;
        const char* exec;
        QStringList expected; // "@" is the guide
    } cases[] = {
        {"org.gnome.Evince.desktop", "evince", "evince %U", {"--named-dest=sec-3.2", "@"}},
        {"atril.desktop", "atril", "atril %U", {"--named-dest=sec-3.2", "@"}},
        {"xreader.desktop", "xreader", "xreader %U", {"--named-dest=sec-3.2", "@"}},
        {"org.kde.okular.desktop", "okular", "okular %U", {"@#sec-3.2"}},
        {"qpdfview.desktop", "qpdfview", "qpdfview --unique %F", {"@#7"}},
        {"org.pwmt.zathura.desktop", "zathura", "zathura %U", {"--page=7", "@"}},
        {"mupdf.desktop", "mupdf", "mupdf %f", {"@", "7"}},
        {"mupdf-gl.desktop", "mupdf-gl", "\"mupdf-gl\" %f", {"@", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Stub(c.program);
        Entry("data", c.id, c.program, c.exec);
        Default("config/mimeapps.list", QString(c.id) + ";");
        std::string why;
        ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-3.2", why)) << why;
        QStringList expected = c.expected;
        expected.replaceInStrings("@", guide);
        EXPECT_EQ(Arguments(c.program), expected);
    }
    EXPECT_TRUE(Notes().empty()) << "every one of them was told the section";

    // The page form of a page asked for directly (pages count from 0).
    std::string why;
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), 4, "", why));
    EXPECT_EQ(Arguments("mupdf-gl"), (QStringList{guide, "5"}));
    // F1: the whole guide, no place, no note.
    Default("config/mimeapps.list", "org.gnome.Evince.desktop;");
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "", why));
    EXPECT_EQ(Arguments("evince"), QStringList{guide});
    EXPECT_TRUE(Notes().empty());
}

TEST_F(PdfViewerTest, TheDefaultComesFromTheListsInTheirOrder)
{
    for (const char* p : {"evince", "okular", "atril", "zathura"})
        Stub(p);
    Entry("sys", "org.gnome.Evince.desktop", "Document Viewer", "evince %U");
    Entry("data", "org.kde.okular.desktop", "Okular", "okular %U");
    Entry("sys", "atril.desktop", "Atril", "atril %U");
    Entry("sys", "org.pwmt.zathura.desktop", "Zathura", "zathura %U");
    auto defaultId = [] {
        const auto app = Pdfviewer::DefaultApplication();
        return app ? app->DesktopId.toStdString() : std::string("(none)");
    };
    EXPECT_EQ(defaultId(), "(none)") << "no list names one";

    // The applications' cache of the system folder.
    Write(Path("sys/applications/mimeinfo.cache"),
          "[MIME Cache]\napplication/pdf=org.pwmt.zathura.desktop;atril.desktop;\n");
    EXPECT_EQ(defaultId(), "org.pwmt.zathura.desktop");
    // A data folder's list before the cache, the system's configuration
    // before that, the user's configuration first.
    Default("sys/applications/mimeapps.list", "atril.desktop;");
    EXPECT_EQ(defaultId(), "atril.desktop");
    Default("data/applications/mimeapps.list", "org.kde.okular.desktop;");
    EXPECT_EQ(defaultId(), "org.kde.okular.desktop");
    Default("sysconfig/mimeapps.list", "atril.desktop;");
    EXPECT_EQ(defaultId(), "atril.desktop");
    Default("config/mimeapps.list", "not-installed.desktop;org.gnome.Evince.desktop;");
    EXPECT_EQ(defaultId(), "org.gnome.Evince.desktop") << "an entry that is missing is passed over";
    // The current desktop's own list wins within its folder.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    Default("config/gnome-mimeapps.list", "org.kde.okular.desktop;");
    EXPECT_EQ(defaultId(), "org.kde.okular.desktop");
    // An entry whose program is not installed is passed over too.
    QFile::remove(Path("bin/okular"));
    EXPECT_EQ(defaultId(), "org.gnome.Evince.desktop");
}

TEST_F(PdfViewerTest, OtherApplicationsOpenAtTheFirstPageSaidOnce)
{
    Stub("browser");
    Entry("data", "web.desktop", "Web Browser", "browser --new-window %u %i");
    Default("config/mimeapps.list", "web.desktop;");
    std::string why;
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-3.2", why));
    EXPECT_EQ(Arguments("browser"), (QStringList{"--new-window", QUrl::fromLocalFile(guide).toString()}));
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-1", why));
    Arguments("browser");
    std::vector<std::string> notes = Notes();
    ASSERT_EQ(notes.size(), 1u) << "said once";
    EXPECT_NE(notes[0].find("Web Browser"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("first page"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("xdg-mime default"), std::string::npos) << notes[0];

    // A viewer told only a page, with a section its table does not list.
    Pdfviewer::ResetNotes();
    Stub("zathura");
    Entry("data", "z.desktop", "Zathura", "zathura %U");
    Default("config/mimeapps.list", "z.desktop;");
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-9.9", why));
    EXPECT_EQ(Arguments("zathura"), QStringList{guide});
    notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("TARVEX-Users-Guide.pages"), std::string::npos) << notes[0];

    // No default at all: the generic opener, at the first page, said once.
    Pdfviewer::ResetNotes();
    QFile::remove(Path("config/mimeapps.list"));
    Stub("xdg-open");
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-3.2", why));
    EXPECT_EQ(Arguments("xdg-open"), QStringList{guide});
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-1", why));
    EXPECT_EQ(Arguments("xdg-open"), QStringList{guide});
    notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("xdg-open"), std::string::npos) << notes[0];
}

TEST_F(PdfViewerTest, NothingToStartSaysWhatIsMissingAndWhatToInstall)
{
    std::string why;
    EXPECT_FALSE(Pdfviewer::OpenPdf(guide.toStdString(), -1, "sec-3.2", why));
    for (const char* part :
         {"No application for PDF files", "xdg-utils", "sudo apt install evince", "xdg-mime default"})
        EXPECT_NE(why.find(part), std::string::npos) << part << " in: " << why;

    why.clear();
    EXPECT_FALSE(Pdfviewer::OpenPdf(Path("my guides/none.pdf").toStdString(), -1, "", why));
    EXPECT_NE(why.find("does not exist"), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(Pdfviewer::OpenPdf(Path("my guides").toStdString(), -1, "", why)) << "a folder is no PDF";
    EXPECT_TRUE(Notes().empty());
}

// The desktop entry's own quoting and escapes: a quoted program path with a
// blank, and arguments kept whole (no shell between).
TEST_F(PdfViewerTest, ExecLinesAreSplitAsTheDesktopEntriesSay)
{
    QDir(root.path()).mkpath("my bin");
    const QString program = Path("my bin/evince");
    Stub("quoted", program);
    Entry("data", "q.desktop", "Quoted", "\"" + program + "\" %U");
    Default("config/mimeapps.list", "q.desktop;");
    const auto app = Pdfviewer::DefaultApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Exec, (QStringList{program, "%U"}));
    EXPECT_EQ(Pdfviewer::PlaceForm(*app), Pdfviewer::TPlaceForm::NamedDest);
    std::string why;
    const std::string dest = "sec-3.2; rm -rf \"$HOME\"";
    ASSERT_TRUE(Pdfviewer::OpenPdf(guide.toStdString(), -1, dest, why));
    EXPECT_EQ(Arguments("quoted"), (QStringList{QString::fromStdString("--named-dest=" + dest), guide}));

    Pdfviewer::TApplication other;
    other.Exec = QStringList{"viewer", "--title=100%%", "%F", "%k"};
    EXPECT_EQ(Pdfviewer::CommandFor(other, "/a b.pdf", "x", 3).Arguments, (QStringList{"--title=100%", "/a b.pdf"}));
    other.Exec = QStringList{"viewer"};
    EXPECT_EQ(Pdfviewer::CommandFor(other, "/a b.pdf", "", 0).Arguments, QStringList{"/a b.pdf"})
        << "no field code: the file is appended";
}

} // namespace
