// Grivola as a user sees it: the main window with a chart of two categories
// of a log, the select dialog and the about box. With TARVEX_SHOTS_DIR set
// the pictures are kept there as PNG files.

#include "grivolafixture.h"

#include "companions/grivola/aboutbox.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace grivolatest;

void Keep(QWidget& w, const char* name)
{
    w.show();
    Settle();
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name;
    if (const char* dir = std::getenv("TARVEX_SHOTS_DIR"))
        shot.save(QString(dir) + "/" + name);
}

TEST_F(GrivolaTest, WindowsAndDialogsAsShown)
{
    Make();
    form->resize(1100, 700);
    form->show();
    form->OpenFile(File("Au-on-Si.log", TwoReactionLog()));
    QMdiSubWindow* sub = form->MdiArea()->subWindowList()[0];
    sub->move(8, 8);
    sub->resize(form->MdiArea()->width() - 60, form->MdiArea()->height() - 40);

    // The select dialog as it shows, with two categories chosen.
    bool dialogShot = false;
    WhenSelecting([&](Grivola::TDataSelectForm& f) {
        // Straggling widths and depth resolutions, which jump where the
        // second layer begins, instead of the beam's energy drawn at the opening.
        f.SelectedTreeView->clear();
        f.AddSelected(Au + " : " + SurfW);
        f.AddSelected(Si + " : " + SurfW);
        f.AddSelected(Au + " : " + FinalDepthResolutionText);
        f.AddSelected(Si + " : " + FinalDepthResolutionText);
        QTreeWidget* t = f.AvailableTreeView;
        t->topLevelItem(1)->child(1)->setExpanded(true);
        t->setCurrentItem(t->topLevelItem(1)->child(1)->child(2));
        Settle();
        const QPixmap shot = f.grab();
        EXPECT_FALSE(shot.isNull());
        if (const char* dir = std::getenv("TARVEX_SHOTS_DIR"))
            shot.save(QString(dir) + "/grivola-select.png");
        dialogShot = true;
    });
    form->Selectdata1Click();
    EXPECT_TRUE(dialogShot);
    EXPECT_EQ(form->ActiveChart()->NumberOfSeries(), 4);
    Keep(*form, "grivola-main.png");

    Grivola::TAboutBox about(form.get());
    Keep(about, "grivola-about.png");
    EXPECT_EQ(about.ProductLabel->text(), "Grivola");
    EXPECT_TRUE(about.VersionLabel->text().startsWith("Version "));
    // Neutral texts: no person, street or e-mail address.
    for (const QLabel* l : {about.AuthorLabel, about.MakerLabel, about.AddressLabel, about.MailLabel})
        EXPECT_FALSE(l->text().contains('@')) << l->text().toStdString();
}

} // namespace
