// The main window's small dialogs: about box, write-data and print choices,
// preferences (with the spectrum-data entries they steer), the directory
// chooser and the resize dialog.
#include "desktopfixture.h"

#include "datafiles/import/camio.h"
#include "desktop/dialogs/smallforms.h"
#include "desktop/dialogs/targetform.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "foundation/globals.h"
#include "foundation/preferences.h"
#include "foundation/tpath.h"
#include "foundation/version.h"
#include "foundation/windowkit/filedialogs.h"
#include "foundation/windowkit/numedit.h"
#include "physics/target.h"
#include "platform/settingsstore.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>

namespace {
// An empty array stands both for a missing file and for an empty one. The caller uses this to
// require an existing file before it compares bytes.
QByteArray FileBytes(const std::string& Name)
{
    QFile f(QString::fromStdString(Name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Index of a format on the spectrum-data page.
int DataCheckIndex(const TPreferencesForm& f, const QString& Caption)
{
    // The spectrum-data page has 13 format boxes. Looking one up by its caption keeps the tests
    // independent of the boxes' order.
    for (int i = 0; i < 13; ++i)
        if (f.DataChecks[i]->text() == Caption)
            return i;
    return -1;
}
} // namespace

using SmallFormsTest = DesktopTest;

TEST_F(SmallFormsTest, AboutBoxNamesVersionBitsAndIBANDL)
{
    ASSERT_NE(AboutBox, nullptr);
    bool shown = false;
    // WhenModal runs the callback once the modal box is up. The flag shows that the menu action
    // really opened the box, not just that the checks passed.
    desktoptest::WhenModal([&shown](QWidget* w) {
        auto* box = qobject_cast<TAboutBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_EQ(box->windowTitle(), "Info");
        EXPECT_EQ(box->TARVEXLabel->text(), "TARVEX");
        EXPECT_EQ(box->VersionLabel->text().toStdString(), "Version " + Progver::ProgramVersion());
        EXPECT_EQ(box->BitNumberLabel->text(), "64-bit");
        EXPECT_FALSE(box->AuthorLabel->text().isEmpty());
        EXPECT_FALSE(box->MakerLabel->text().isEmpty());
        EXPECT_FALSE(box->CopyrightLabel1->text().isEmpty());
        EXPECT_TRUE(box->Memo->toPlainText().contains("Ion Beam Analysis Nuclear Data Library (IBANDL)"));
        EXPECT_FALSE(box->IconImage->pixmap().isNull());
        desktoptest::Shot(box, "about.png");
        box->OKButton->click();
    });
    form->Action("&Help/&About")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(TakeMessages().empty()); // no message box any more
}

TEST_F(SmallFormsTest, WriteDataKeepsItsChoicesAndPrintWhatStartsWithBoth)
{
    ASSERT_NE(WriteDataForm, nullptr);
    // All five write choices start enabled. The runs below turn two of them off.
    EXPECT_TRUE(WriteDataForm->WriteChannelNumbers() && WriteDataForm->WriteExpData() &&
                WriteDataForm->WriteSmoothData() && WriteDataForm->WriteSimData() && WriteDataForm->WriteElementData());
    desktoptest::WhenModal([](QWidget*) {
        desktoptest::Shot(WriteDataForm, "writedata.png");
        WriteDataForm->ExpDataCheck->setChecked(false);
        WriteDataForm->ElementDataCheck->setChecked(false);
        WriteDataForm->OKButton->click();
    });
    // The accepted run stores the two cleared boxes. The following cancelled run must not undo
    // them, as the checks after it show.
    EXPECT_EQ(WriteDataForm->exec(), QDialog::Accepted);
    desktoptest::WhenModal([](QWidget*) { WriteDataForm->CancelButton->click(); });
    EXPECT_EQ(WriteDataForm->exec(), QDialog::Rejected);
    EXPECT_FALSE(WriteDataForm->WriteExpData());
    EXPECT_FALSE(WriteDataForm->WriteElementData());
    EXPECT_TRUE(WriteDataForm->WriteChannelNumbers() && WriteDataForm->WriteSimData());

    ASSERT_NE(PrintWhatForm, nullptr);
    EXPECT_EQ(PrintWhatForm->windowTitle(), "Print what?");
    EXPECT_TRUE(PrintWhatForm->ConditionsCheck->isChecked());
    EXPECT_TRUE(PrintWhatForm->GraphCheck->isChecked());
    desktoptest::WhenModal([](QWidget*) {
        desktoptest::Shot(PrintWhatForm, "printwhat.png");
        PrintWhatForm->CancelButton->click();
    });
    PrintWhatForm->exec();
}

TEST_F(SmallFormsTest, PreferencesOkWritesEveryGroupAndCancelLeavesTheSettings)
{
    TPreferencesForm& f = *PreferencesForm;
    const std::string settings = TSettingsStore::FileNameFor(TSettingsScope::CurrentUser);

    // Cancel: nothing stored, the settings file stays byte for byte.
    const QByteArray before = FileBytes(settings);
    ASSERT_FALSE(before.isEmpty());
    f.FormShow();
    f.PrintWhatCheck->setChecked(false);
    f.AtomDataEdit->setText("/elsewhere/");
    f.CancelButton->click();
    EXPECT_EQ(FileBytes(settings), before);
    EXPECT_TRUE(PrintPreferences->PrintWhatVisible);

    // Leaving a directory box adds the delimiter; "..." asks the chooser.
    f.FormShow();
    f.AtomDataEdit->setText("/data");
    // Leaving the directory box appends the path delimiter, so "/data" becomes "/data/".
    emit f.AtomDataEdit->editingFinished();
    EXPECT_EQ(f.AtomDataEdit->text(), "/data/");
    {
        // The fake dialogs answer only the first question with "/opt/stop". The second click gets
        // no answer, which acts as a cancelled chooser.
        Filedialogs::TFakeFileDialogs fake;
        fake.Answer("/opt/stop");
        f.StopDataButton->click();
        ASSERT_EQ(fake.Asked.size(), 1u);
        EXPECT_EQ(fake.Asked[0].Kind, Filedialogs::TDialogKind::Directory);
        EXPECT_EQ(fake.Asked[0].Title, "Select TARVEX stopping data directory");
        EXPECT_EQ(f.StopDataEdit->text(), "/opt/stop/");
        f.CrSecDataButton->click(); // cancelled: the box keeps its text
        EXPECT_EQ(f.CrSecDataEdit->text().toStdString(), Path->CrSecDataPath);
    }
    f.CrSecDataEdit->setText("/x/crsec/");
    f.SRIMEdit->setText("/x/srim/"); // not checked for existence
    f.PrintWhatCheck->setChecked(false);
    // The white background works (prints and copies use it): the box is
    // the user's to change.
    EXPECT_TRUE(f.WhiteBackCheck->isEnabled());
    EXPECT_TRUE(f.WhiteBackCheck->isChecked());
    // Clicking turns the white background off. The stored and live print preferences are both
    // checked for false below.
    f.WhiteBackCheck->click();
    f.DataChecks[DataCheckIndex(f, "ORV")]->setChecked(true);
    f.DataChecks[DataCheckIndex(f, "ASCII")]->setChecked(false);
    f.BackupCheck->setChecked(true);
    f.ToolbarCheck->setChecked(false);
    f.ProgressCheck->setChecked(false);
    EXPECT_EQ(f.ThreadsSpin->value(), 1); // one spectrum at a time, the default
    // A value of 0 is shown by its special text and not as a number.
    f.ThreadsSpin->setValue(0);
    EXPECT_TRUE(f.ThreadsSpin->text().startsWith("All cores")) << f.ThreadsSpin->text().toStdString();
    f.ThreadsSpin->setValue(3);
    f.OKButton->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // The thread count takes effect on OK without a restart. It is then reset to 1 so later tests
    // start from the default.
    EXPECT_EQ(CalculationThreads(), 3); // in force at once
    SetCalculationThreads(1);

    // These preference objects are new, so the values they show come from the stored settings and
    // not from the dialog.
    TPrintPreferences print;
    TDataPreferences data;
    TSavePreferences save;
    TAppearancePreferences look;
    TCalculationPreferences calculation;
    EXPECT_EQ(calculation.Threads, 3);
    EXPECT_FALSE(print.PrintWhatVisible);
    EXPECT_FALSE(print.WhiteBackground);
    EXPECT_FALSE(PrintPreferences->WhiteBackground);
    EXPECT_TRUE(data.ORVVisible);
    EXPECT_FALSE(data.ASCIIVisible);
    EXPECT_TRUE(data.CAMVisible);
    EXPECT_TRUE(save.CreateBackup);
    EXPECT_FALSE(look.ToolbarVisible);
    EXPECT_FALSE(look.ProgressVisible);
    // A new TPath rereads each path from the settings, proving that all four directories were
    // stored, including the SRIM path, which is never checked for existence.
    TPath fresh;
    ASSERT_TRUE(fresh.ReadAtomDataPath() && fresh.ReadCrSecDataPath() && fresh.ReadStopDataPath() &&
                fresh.ReadSRIM2003Path());
    EXPECT_EQ(fresh.AtomDataPath, "/data/");
    EXPECT_EQ(fresh.CrSecDataPath, "/x/crsec/");
    EXPECT_EQ(fresh.StopDataPath, "/opt/stop/");
    EXPECT_EQ(fresh.SRIM2003Path, "/x/srim/");
    // The hint names the backup the save writes beside the document.
    EXPECT_TRUE(f.BackupCheck->toolTip().contains("<name>.bak.<extension>")) << f.BackupCheck->toolTip().toStdString();
    EXPECT_TRUE(f.BackupCheck->toolTip().contains("run.bak.xtvd"));
    EXPECT_FALSE(f.BackupCheck->toolTip().contains("BACKUP.TVD"));
    EXPECT_FALSE(f.BackupCheck->toolTip().contains("backup.xtvd"));
    EXPECT_FALSE(Qt::mightBeRichText(f.BackupCheck->toolTip())); // "<name>" shown as typed

    desktoptest::WhenModal([](QWidget*) {
        TPreferencesForm& shown = *PreferencesForm;
        // The calculation page is found as the parent of its thread box, so the picture shows that
        // page.
        shown.Pages->setCurrentWidget(shown.ThreadsSpin->parentWidget());
        desktoptest::Shot(&shown, "preferences-calculation.png");
        shown.CancelButton->click();
    });
    f.exec();
}

TEST_F(SmallFormsTest, SpectrumDataEntriesFollowThePreferencesAndTheReaders)
{
    const std::string menu = "&File/&Read spectrum data/";
    // No CAM reader is installed at first, which is the state the "entry says why" case below
    // depends on.
    SetCAMReaderFactory(nullptr);
    // This helper sets the ORV and CAM boxes inside the modal preferences dialog and confirms with
    // OK, the same way the File menu path is steered from preferences.
    auto choose = [this](bool orv, bool cam) {
        desktoptest::WhenModal([orv, cam](QWidget*) {
            TPreferencesForm& f = *PreferencesForm;
            f.DataChecks[DataCheckIndex(f, "ORV")]->setChecked(orv);
            f.DataChecks[DataCheckIndex(f, "Canberra CAM")]->setChecked(cam);
            f.OKButton->click();
        });
        form->PreferencesClick();
    };
    choose(true, false);
    EXPECT_TRUE(form->Action(menu + "&ORV...")->isVisible());
    EXPECT_FALSE(form->Action(menu + "Canberra &CAM...")->isVisible());
    EXPECT_FALSE(form->ToolButton(menu + "Canberra &CAM...")->isVisible());
    EXPECT_TRUE(form->ToolButton(menu + "&ASCII...")->isVisible());

    // A new main window reads the same preferences.
    form.reset();
    form = std::make_unique<TMainForm>();
    EXPECT_TRUE(form->Action(menu + "&ORV...")->isVisible());
    EXPECT_FALSE(form->Action(menu + "Canberra &CAM...")->isVisible());

    // CAM on without a reader: the entry says why and is off, no button.
    choose(true, true);
    QAction* cam = form->Action(menu + "Canberra &CAM...");
    EXPECT_TRUE(cam->isVisible());
    EXPECT_FALSE(cam->isEnabled());
    EXPECT_FALSE(cam->toolTip().isEmpty());
    EXPECT_FALSE(form->ToolButton(menu + "Canberra &CAM...")->isVisible());
    // With a reader installed: entry and button offered.
    SetCAMReaderFactory([] { return std::unique_ptr<TCAMReader>(); });
    form->SetSpectrumDataVisible();
    EXPECT_TRUE(cam->isEnabled());
    EXPECT_TRUE(form->ToolButton(menu + "Canberra &CAM...")->isVisible());
    // The factory is cleared again so later tests do not see an installed reader.
    SetCAMReaderFactory(nullptr);
}

TEST_F(SmallFormsTest, ToolbarPreferenceShowsOrHidesTheToolbar)
{
    // The main window must be shown, because Qt reports a child toolbar as invisible while its
    // window is hidden.
    form->show();
    desktoptest::WhenModal([](QWidget*) {
        PreferencesForm->ToolbarCheck->setChecked(false);
        PreferencesForm->OKButton->click();
    });
    form->PreferencesClick();
    EXPECT_FALSE(form->ToolBar()->isVisible());
}

TEST_F(SmallFormsTest, ResizeDialogNeverHandsOnACountBelowOne)
{
    TResizeForm f;
    EXPECT_EQ(f.windowTitle(), "Resize experimental spectrum");
    f.NumChannels = f.NumChannelsNew = 1024;
    f.SetValues();
    EXPECT_EQ(f.SpectrumSizeLabel->text(), "Current number of channels: 1024");
    EXPECT_EQ(f.ChannelEdit->text(), "1024");
    desktoptest::Shot(&f, "resize.png");
    // Text that gives fewer than one channel is refused and keeps 1024. Fractions are rounded, so
    // 2047.6 becomes 2048.
    const std::pair<const char*, int> cases[] = {{"0", 1024}, {"-5", 1024}, {"2047.6", 2048}, {"512", 512}};
    for (const auto& [typed, expected] : cases) {
        // NumChannelsNew is reset before every case, so each refusal is checked against 1024 and
        // not against the previous case's result.
        f.NumChannelsNew = 1024;
        f.ChannelEdit->setText(QString::fromUtf8(typed));
        f.ChannelEditExit();
        EXPECT_EQ(f.NumChannelsNew, expected) << typed;
        EXPECT_EQ(f.ChannelEdit->text(), QString::number(expected)) << typed;
    }
}

TEST_F(SmallFormsTest, DirectoryChooserAcceptsTheSelectedFolder)
{
    TDirectorySelectForm f;
    EXPECT_EQ(f.windowTitle(), "Select Directory");
    const QString folder = QString::fromStdString(dir());
    desktoptest::WhenModal([&f, folder](QWidget*) {
        f.SelectFolder(folder);
        desktoptest::Shot(&f, "directory.png");
        f.AcceptButton->click();
    });
    EXPECT_EQ(f.exec(), QDialog::Accepted);
    EXPECT_EQ(f.Directory, folder);
    desktoptest::WhenModal([&f](QWidget*) { f.CancelButton->click(); });
    EXPECT_EQ(f.exec(), QDialog::Rejected);
}

TEST_F(SmallFormsTest, PicturesFollowTheResolutionAndAreDrawn)
{
    // The cases are dpi with menu and toolbar icon sizes: 96 gives 16 and 24, 144 gives 24 and 32,
    // and 192 gives 32 and 48.
    const std::tuple<int, int, int> cases[] = {{144, 24, 32}, {192, 32, 48}, {96, 16, 24}};
    for (const auto& [dpi, menu, toolbar] : cases) {
        form->ChangeResolution(dpi);
        EXPECT_EQ(form->MenuImageSize(), menu) << dpi;
        EXPECT_EQ(form->ToolbarImageSize(), toolbar) << dpi;
        EXPECT_EQ(form->ToolBar()->iconSize(), QSize(toolbar, toolbar)) << dpi;
    }
    // Every toolbar button has a picture that draws (resource and SVG support loaded).
    const auto buttons = form->ToolBar()->actions();
    ASSERT_EQ(buttons.size(), 11);
    for (QAction* b : buttons) {
        EXPECT_FALSE(b->icon().pixmap(48, 48).isNull()) << b->text().toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty());
    }
    EXPECT_FALSE(form->Action("&Calculate/&Calculate spectrum")->icon().pixmap(16, 16).isNull());

    // The target editor's glyphs: layer, sub-dialog and isotope buttons.
    Target->Reset();
    // Two layers are needed so the target editor has rows whose glyph buttons can be checked.
    AddLayer(*Target, {{14, 1.0 / 3}, {8, 2.0 / 3}}, 1000);
    AddLayer(*Target, {{14, 1.0}}, 10000);
    ShowTargetForm(0);
    for (const auto& [dpi, glyph] : {std::pair{144, 32}, {192, 48}, {96, 24}}) {
        TargetForm->ChangeResolution(dpi);
        EXPECT_EQ(TargetForm->GlyphSize(), glyph) << dpi;
        for (QToolButton* b : TargetForm->GlyphButtons()) {
            EXPECT_EQ(b->iconSize(), QSize(glyph, glyph)) << dpi;
            EXPECT_FALSE(b->icon().pixmap(glyph, glyph).isNull()) << b->toolTip().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
    }
    // The glyph buttons are 5 plus 3 plus one per possible row, counted from TTargetForm::MaxRows.
    EXPECT_EQ(TargetForm->GlyphButtons().size(), size_t(5 + 3 + TTargetForm::MaxRows));
    desktoptest::Shot(TargetForm, "targeteditor.png");
    // Cancel leaves the target as it was, so the added layers do not reach other tests.
    TargetForm->CancelClick();
}
