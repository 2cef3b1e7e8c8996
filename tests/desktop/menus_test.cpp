// The main window's menus and texts as a keyboard user meets them: every
// accelerator letter leads to one entry of its menu, and the chi-square is
// written with the Greek letter.
#include "desktopfixture.h"

#include "support/menuletters.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MenusTest : public DesktopTest {};

TEST(MenuLetters, TheLetterAfterASingleAmpersandIsTheAccelerator)
{
    desktoptest::App();
    const std::pair<const char*, QChar> cases[] = {{"&Calculate spectrum", 'c'}, {"Calculate spectrum &fast", 'f'},
                                                   {"F&it spectrum...", 'i'},    {"Copy && paste", QChar()},
                                                   {"Save && &quit", 'q'},       {"Rescale x-axis", QChar()},
                                                   {"Trailing &", QChar()}};
    for (const auto& [text, letter] : cases)
        EXPECT_EQ(menuletters::Accelerator(QString::fromUtf8(text)), letter) << text;

    // Two entries of one menu with one letter are found, also in a sub-menu.
    QWidget window;
    auto* menu = new QMenu("&Calculate", &window);
    menu->addAction("&Calculate spectrum");
    menu->addAction("Calculate spectrum &fast");
    QMenu* sub = menu->addMenu("&More");
    sub->addAction("&Fit spectrum...");
    sub->addAction("&Fast fit");
    EXPECT_EQ(menuletters::Clashes(window, "Test"),
              std::vector<std::string>{"Test pop-up  / &More: 'f' in \"&Fit spectrum...\" and \"&Fast fit\""});
}

TEST_F(MenusTest, NoAcceleratorLetterTwiceInOneMenuOfAnyWindow)
{
    // The main window's bar, its pop-up menus (chart) and the menus of the
    // dialogs it owns (the target editors).
    EXPECT_GE(menuletters::MenuCount(*form), 12);
    EXPECT_EQ(menuletters::Clashes(*form, "Tarvex"), std::vector<std::string>{});
}

TEST_F(MenusTest, TheChiSquareIsWrittenWithTheGreekLetter)
{
    const QString latin = QStringLiteral("X²"), greek = QString::fromUtf8("Χ²");
    std::vector<QString> texts;
    for (const QAction* a : form->findChildren<QAction*>())
        texts.push_back(a->text());
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        texts.push_back(w->windowTitle());
        texts.push_back(w->toolTip());
        if (const auto* l = qobject_cast<const QLabel*>(w))
            texts.push_back(l->text());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            texts.push_back(b->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(w))
            texts.push_back(g->title());
    }
    int withChi = 0;
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains(latin)) << t.toStdString();
        withChi += t.contains(greek);
    }
    // The Tools entry, the chi-square dialog's caption and group, the method groups.
    EXPECT_GE(withChi, 4);
}

} // namespace
