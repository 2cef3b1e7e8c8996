#pragma once
// Menu entries that share an accelerator letter: Alt with the menu's letter
// and then that letter picks only the first of them. Walks the menu bar of a
// window, every menu below it and the window's pop-up menus. For the window
// tests only (Qt Widgets).

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace menuletters {

// The letter after the first single '&' of Text ("&&" is a plain '&'),
// lower case; a null character when there is none.
inline QChar Accelerator(const QString& Text)
{
    for (qsizetype i = 0; i + 1 < Text.size(); ++i)
        if (Text[i] == QLatin1Char('&')) {
            if (Text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return Text[i + 1].toLower();
        }
    return {};
}

// Adds "Where: 'x' in "A" and "B"" for every letter shared in Actions, then
// looks into their sub-menus.
inline void Collect(const QString& Where, const QList<QAction*>& Actions, std::vector<std::string>& Clashes)
{
    std::map<QChar, QStringList> byLetter;
    for (const QAction* a : Actions) {
        if (a->isSeparator())
            continue;
        const QChar c = Accelerator(a->text());
        if (!c.isNull())
            byLetter[c] << a->text();
        if (const QMenu* sub = a->menu())
            Collect(Where + QStringLiteral(" / ") + a->text(), sub->actions(), Clashes);
    }
    for (const auto& [letter, texts] : byLetter)
        if (texts.size() > 1)
            Clashes.push_back((Where + QStringLiteral(": '") + letter + QStringLiteral("' in \"") +
                               texts.join(QStringLiteral("\" and \"")) + QLatin1Char('"'))
                                  .toStdString());
}

// The clashes of Window's menu bar and of every pop-up menu it owns.
inline std::vector<std::string> Clashes(const QWidget& Window, const QString& Name)
{
    std::vector<std::string> clashes;
    for (const QMenuBar* bar : Window.findChildren<QMenuBar*>())
        Collect(bar->window() == &Window ? Name : Name + QStringLiteral(" / ") + bar->window()->objectName(),
                bar->actions(), clashes);
    // Pop-up menus: menus whose entry is in no other menu or bar.
    for (const QMenu* menu : Window.findChildren<QMenu*>())
        if (menu->menuAction()->associatedObjects().isEmpty())
            Collect(Name + QStringLiteral(" pop-up ") + menu->objectName(), menu->actions(), clashes);
    return clashes;
}

// How many menus (bar and menus below it, pop-ups) Clashes looked at.
inline int MenuCount(const QWidget& Window)
{
    int n = 0;
    for (const QMenuBar* bar : Window.findChildren<QMenuBar*>())
        n += 1 + int(bar->findChildren<QMenu*>().size());
    for (const QMenu* menu : Window.findChildren<QMenu*>())
        n += menu->menuAction()->associatedObjects().isEmpty();
    return n;
}

} // namespace menuletters
