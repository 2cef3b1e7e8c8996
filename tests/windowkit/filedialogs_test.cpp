// The file-dialog road: filters written as "desc|patterns" pairs, the chosen
// entry counted from 1, Qt's own dialog without an overwrite question, and
// the fake that tests install.
#include "foundation/windowkit/filedialogs.h"
#include "testapp.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Filedialogs;

TEST(FileDialogs, PairFiltersBecomeQtNameFilters)
{
    // Each pair becomes "desc (patterns)". A description that already lists patterns keeps its
    // text with "; " turned into a space, "*.*" becomes "*", a bare description gets its pattern
    // appended, and a description without patterns gives no filter.
    const struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"TARVEX data files (*.xtvd)|*.xtvd", {"TARVEX data files (*.xtvd)"}},
        {"All TARVEX data files (*.xtvd; *.tvd)|*.xtvd;*.tvd|All files (*.*)|*.*",
         {"All TARVEX data files (*.xtvd *.tvd)", "All files (*)"}},
        {"Data files|*.dat", {"Data files (*.dat)"}},
        {"", {}},
        {"dangling description", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.Filter), c.Expected) << c.Filter;
}

TEST(FileDialogs, FakeAnswersInOrderAndRecordsTheQuestions)
{
    TFakeFileDialogs fake;
    // Answers are queued as a file name plus the filter entry chosen, counted from 1, and each
    // dialog call takes the next answer.
    fake.Answer("/tmp/a.xml", 3);
    int index = 1;
    EXPECT_EQ(GetOpenFileName(nullptr, "A|*.a|B|*.b|C|*.c", index, "Read..."), "/tmp/a.xml");
    EXPECT_EQ(index, 3);
    // An empty queue cancels and leaves the entry as it was.
    index = 2;
    EXPECT_TRUE(GetSaveFileName(nullptr, "A|*.a|B|*.b", index, QString(), "/tmp/doc.xtvd").isEmpty());
    EXPECT_EQ(index, 2);
    ASSERT_EQ(fake.Asked.size(), 2u);
    EXPECT_EQ(fake.Asked[0].Kind, TDialogKind::Open);
    EXPECT_EQ(fake.Asked[0].Title, "Read...");
    EXPECT_EQ(fake.Asked[1].Kind, TDialogKind::Save);
    EXPECT_EQ(fake.Asked[1].FileName, "/tmp/doc.xtvd");
    EXPECT_EQ(fake.Asked[1].FilterIndex, 2);
}

TEST(FileDialogs, QtSaveDialogIsNonNativeAndTakesAnExistingNameWithoutAsking)
{
    testapp::App();
    QTemporaryDir dir;
    const QString existing = dir.filePath("run5.xml");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool nonNative = false, noPrompt = false;
    QStringList shownFilters;
    QString shownFilter;
    // WhenModal runs the callback on the dialog once it is shown modally; the callback records the
    // options and filters before it picks the existing file and accepts.
    testapp::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        nonNative = d->testOption(QFileDialog::DontUseNativeDialog);
        noPrompt = d->testOption(QFileDialog::DontConfirmOverwrite);
        shownFilters = d->nameFilters();
        shownFilter = d->selectedNameFilter();
        d->selectFile(existing);
        QMetaObject::invokeMethod(d, "accept");
    });
    // Index 2 selects the second pair, so the XML filter must be the one shown as selected, and
    // accepting it keeps the index at 2.
    int index = 2;
    const QString name =
        GetSaveFileName(nullptr, "TARVEX data files (*.xtvd)|*.xtvd|IBA data format files (*.xml)|*.xml", index);
    EXPECT_TRUE(nonNative);
    EXPECT_TRUE(noPrompt);
    EXPECT_EQ(shownFilters.size(), 2);
    EXPECT_EQ(shownFilter, "IBA data format files (*.xml)");
    EXPECT_EQ(name, existing);
    EXPECT_EQ(index, 2);
}

TEST(FileDialogs, DirectoryQuestionGoesToTheInstalledWindow)
{
    // The installed function takes the place of the directory window; resetting it with an empty
    // function afterwards keeps other tests from getting this one.
    SetDirectoryDialog(
        [](QWidget*, const QString& title, const QString& folder) { return folder + "/chosen-" + title; });
    EXPECT_EQ(GetDirectory(nullptr, "x", "/data"), "/data/chosen-x");
    SetDirectoryDialog({});
}
