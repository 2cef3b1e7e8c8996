/*
 * Maps file names written with '\' and in any letter case onto existing paths. The name is
 * normalised and the longest leading part that exists as written is kept. Each further component
 * is then looked up case-insensitively in the folder reached so far. If one component has no
 * match, the caller gets the normalised name back.
 */
#include "platform/fileresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>

std::string NormalizeSeparators(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

namespace {

bool Exists(const QString& path) { return QFileInfo::exists(path); }

// Matches `component` inside `dir`: exact first, else the first entry (in
// name order) equal without regard to case. Empty when none.
QString MatchComponent(const QString& dir, const QString& component)
{
    // An empty folder means the working directory. Hidden and system entries are searched too, and
    // among several case variants the first in name order wins, e.g. c_sigma.r33 finds
    // C_SIGMA.R33.
    const QString base = dir.isEmpty() ? QStringLiteral(".") : dir;
    if (Exists(base + "/" + component))
        return component;
    QDir d(base);
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(component, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString Join(const QString& dir, const QString& component)
{
    if (dir.isEmpty())
        return component;
    // This keeps the root "/" from becoming "//".
    if (dir.endsWith('/'))
        return dir + component;
    return dir + "/" + component;
}

} // namespace

std::string ResolveFileName(const std::string& name)
{
    const std::string normalized = NormalizeSeparators(name);
    const QString path = QString::fromStdString(normalized);
    if (path.isEmpty() || Exists(path))
        return normalized;

    // Example: Crsec\RBS\C_SIGMA.R33 with only crsec/rbs/c_sigma.r33 on disk. No leading part
    // exists as written, so current stays empty and crsec, rbs and c_sigma.r33 are each matched
    // below.
    const bool absolute = path.startsWith('/');
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    // Longest leading part that exists as it stands.
    QString current = absolute ? QStringLiteral("/") : QString();
    int i = 0;
    for (; i < parts.size(); ++i) {
        const QString next = Join(current, parts[i]);
        if (!Exists(next))
            break;
        current = next;
    }
    for (; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // "." and ".." are kept as written, not matched.
        if (part == "." || part == "..") {
            current = Join(current, part);
            continue;
        }
        const QString match = MatchComponent(current, part);
        // A single unmatched component makes the result the normalised input, never a
        // half-resolved path.
        if (match.isEmpty())
            return normalized;
        current = Join(current, match);
    }
    return current.toStdString();
}

std::string ResolveFileNameIn(const std::string& directory, const std::string& relativeName)
{
    const std::string rel = NormalizeSeparators(relativeName);
    if (!rel.empty() && rel[0] == '/')
        return ResolveFileName(rel);
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    const std::string whole = dir + rel;
    const QString wholeQ = QString::fromStdString(whole);
    if (Exists(wholeQ))
        return whole;
    // Resolve only the part below the directory.
    QString current = QString::fromStdString(directory);
    // Only the components below the directory are matched; the directory string is joined as
    // given.
    const QStringList parts = QString::fromStdString(rel).split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == "." || part == "..") {
            current = Join(current, part);
            continue;
        }
        const QString match = MatchComponent(current, part);
        if (match.isEmpty())
            return whole;
        current = Join(current, match);
    }
    return current.toStdString();
}

bool DataFileExists(const std::string& name)
{
    return QFileInfo(QString::fromStdString(ResolveFileName(name))).isFile();
}
