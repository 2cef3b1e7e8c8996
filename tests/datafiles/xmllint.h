#pragma once
// Runs xmllint --noout on a file when xmllint is installed.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <string>

namespace xmlcheck {

inline bool XmllintAvailable() { return !QStandardPaths::findExecutable("xmllint").isEmpty(); }

// Empty when the file is well-formed (or xmllint is missing), else its complaint.
inline std::string XmllintProblems(const std::string& file)
{
    if (!XmllintAvailable())
        return {};
    QProcess p;
    p.start(QStandardPaths::findExecutable("xmllint"), {"--noout", QString::fromStdString(file)});
    if (!p.waitForFinished(30000))
        return "xmllint did not finish";
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return "xmllint: " + p.readAllStandardError().toStdString();
    return {};
}

} // namespace xmlcheck
