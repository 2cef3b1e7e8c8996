#pragma once
// The text of a chapter of the user's guide, with line breaks and runs of
// blanks as single blanks, as the guide shows them; empty when it is missing.

#include <QFile>
#include <QString>

#include <string>

inline std::string GuideChapter(const std::string& name)
{
    QFile f(QString::fromStdString(std::string(TARVEX_GUIDE_DIR) + "/" + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).simplified().toStdString();
}
