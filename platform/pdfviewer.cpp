/*
 * Opens the user's guide PDF in the desktop's default PDF application and, where that viewer can
 * be told, at a named section or page. OpenPdf finds the application through the XDG mimeapps
 * lists and desktop entries, and picks how the place is passed from the program's file name
 * (PlaceForm). It then builds the command line (CommandFor) and starts it detached, falling back
 * to xdg-open when no default is named. When the place cannot be passed, the user gets one
 * information message per run, guarded by noteShown until ResetNotes clears it.
 */
#include "platform/pdfviewer.h"

#include "platform/presenters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <utility>
#include <vector>

namespace Pdfviewer {

namespace {

// --- XDG folders ---------------------------------------------------------------

QString EnvOr(const char* name, const QString& fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QStringList Folders(const char* name, const QString& fallback)
{
    QStringList result;
    // Relative entries are dropped; the rest are cleaned. An empty variable counts as unset.
    for (const QString& f : EnvOr(name, fallback).split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(f))
            result += QDir::cleanPath(f);
    return result;
}

QString ConfigHome() { return EnvOr("XDG_CONFIG_HOME", QDir::homePath() + "/.config"); }
QString DataHome() { return EnvOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share"); }

// The folders holding desktop entries, most important first.
QStringList ApplicationFolders()
{
    QStringList result{DataHome() + "/applications"};
    for (const QString& d : Folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        result += d + "/applications";
    return result;
}

// The mimeapps.list files in the order they are consulted: per folder the
// lists of the current desktops before the general one.
QStringList DefaultLists()
{
    QStringList desktops;
    // Example: XDG_CURRENT_DESKTOP=ubuntu:GNOME gives, per folder, ubuntu-mimeapps.list,
    // gnome-mimeapps.list, then mimeapps.list. The config folders come before the applications
    // folders.
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        desktops += d.toLower();
    QStringList folders{ConfigHome()};
    folders += Folders("XDG_CONFIG_DIRS", "/etc/xdg");
    folders += ApplicationFolders();
    QStringList lists;
    for (const QString& f : folders) {
        for (const QString& d : desktops)
            lists += f + "/" + d + "-mimeapps.list";
        lists += f + "/mimeapps.list";
    }
    return lists;
}

// --- desktop entry files ----------------------------------------------------

// The values of `key` in `group` of a desktop-entry style file.
QString ValueOf(const QString& file, const QString& group, const QString& key, bool* found = nullptr)
{
    if (found)
        *found = false;
    QFile f(file);
    // A missing or unreadable file reads as an absent key.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup || line.startsWith('#'))
            continue;
        // Only the first line for the key counts. Comment lines and lines with nothing before '='
        // are skipped, and Name[de] does not match Name because the whole left side is compared.
        // found tells an absent key from an empty value, which ApplicationOf needs for TryExec.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            if (found)
                *found = true;
            return line.mid(eq + 1).trimmed();
        }
    }
    return {};
}

// A string value of a desktop entry with its escapes resolved.
QString Unescape(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        out += c == 's' ? QChar(' ') : c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c == 'r' ? QChar('\r') : c;
    }
    return out;
}

// The Exec line split into arguments: blanks separate them, double quotes
// group them, and inside quotes a backslash escapes " ` $ and itself.
QStringList SplitExec(const QString& exec)
{
    QStringList args;
    QString arg;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes, the character after a backslash is taken as it stands, whatever it
            // is. Outside quotes, a backslash is an ordinary character.
            if (c == '\\' && i + 1 < exec.size()) {
                arg += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                arg += c;
            }
        } else if (c == '"') {
            // Setting inArg here keeps an empty pair of quotes as an empty argument: a "" b gives
            // a, an empty string and b.
            quoted = inArg = true;
        } else if (c == ' ' || c == '\t') {
            if (inArg)
                args += arg;
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg)
        args += arg;
    return args;
}

// The file of a desktop id: the id in an applications folder, or with its
// first dashes taken as sub-folders ("kde4-okular.desktop" -> kde4/okular.desktop).
QString DesktopFile(const QString& id)
{
    for (const QString& folder : ApplicationFolders()) {
        QString rel = id;
        for (;;) {
            const QString path = folder + "/" + rel;
            if (QFileInfo(path).isFile())
                return path;
            // Dashes become slashes one at a time from the left, so a-b-c.desktop is tried as
            // a-b-c.desktop, a/b-c.desktop and a/b/c.desktop, all in one folder before the next.
            const qsizetype dash = rel.indexOf('-');
            if (dash < 0)
                break;
            rel[dash] = '/';
        }
    }
    return {};
}

bool Installed(const QString& program)
{
    if (program.isEmpty())
        return false;
    // A name with a slash is checked as a path; any other name is looked up in PATH.
    if (program.contains('/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The application of a desktop id when it is installed and not hidden.
std::optional<TApplication> ApplicationOf(const QString& id)
{
    const QString file = DesktopFile(id);
    if (file.isEmpty())
        return std::nullopt;
    const QString group = "Desktop Entry";
    if (ValueOf(file, group, "Hidden") == "true")
        return std::nullopt;
    bool hasTryExec = false;
    const QString tryExec = Unescape(ValueOf(file, group, "TryExec", &hasTryExec));
    // A TryExec key that is present but names nothing installed hides the application, just as
    // Hidden=true or an Exec program that is not installed does.
    if (hasTryExec && !Installed(tryExec))
        return std::nullopt;
    TApplication app;
    app.DesktopId = id;
    app.Name = Unescape(ValueOf(file, group, "Name"));
    app.Exec = SplitExec(Unescape(ValueOf(file, group, "Exec")));
    if (app.Exec.isEmpty() || !Installed(app.Exec.front()))
        return std::nullopt;
    // Without a Name, messages show the program's file name, e.g. okular for /usr/bin/okular.
    if (app.Name.isEmpty())
        app.Name = QFileInfo(app.Exec.front()).fileName();
    return app;
}

// The first installed application of a list "a.desktop;b.desktop;".
std::optional<TApplication> FirstOf(const QString& ids)
{
    // The first installed id wins; an id naming a missing or hidden application is skipped, not
    // treated as an error.
    for (const QString& id : ids.split(';', Qt::SkipEmptyParts))
        if (auto app = ApplicationOf(id.trimmed()))
            return app;
    return std::nullopt;
}

QString ProgramName(const TApplication& viewer)
{
    return viewer.Exec.isEmpty() ? QString() : QFileInfo(viewer.Exec.front()).fileName();
}

// --- messages -----------------------------------------------------------------

bool noteShown = false;

const char* const kViewerHint =
    "Help opens the guide at the section of a window in Evince, Okular, Atril, qpdfview, zathura or MuPDF. "
    "To use one of them, make it the default application for PDF files, for example:\r\n"
    "xdg-mime default org.gnome.Evince.desktop application/pdf";

void NoteOnce(const QString& text)
{
    if (noteShown)
        return;
    // The flag is set before presenting, so one note per run is shown whatever the user does with
    // it.
    noteShown = true;
    TMessageRequest request;
    request.Title = "User's guide";
    request.Text = (text + "\r\n" + kViewerHint).toStdString();
    request.Kind = TMsgDlgType::mtInformation;
    request.Buttons = mbOK;
    MessagePresenter().Present(request);
}

bool Start(const TCommand& command)
{
    // The program runs detached with the home folder as working directory; the result is false
    // only when it could not be started.
    return QProcess::startDetached(command.Program, command.Arguments, QDir::homePath());
}

} // namespace

std::optional<TApplication> DefaultApplication(const QString& MimeType)
{
    // A list that names only uninstalled applications does not end the search; the next list is
    // read.
    for (const QString& list : DefaultLists())
        if (auto app = FirstOf(ValueOf(list, "Default Applications", MimeType)))
            return app;
    // No default named: the first application that says it reads the type.
    for (const QString& folder : ApplicationFolders())
        if (auto app = FirstOf(ValueOf(folder + "/mimeinfo.cache", "MIME Cache", MimeType)))
            return app;
    return std::nullopt;
}

TPlaceForm PlaceForm(const TApplication& Viewer)
{
    const QString p = ProgramName(Viewer);
    // mupdf- covers variants such as mupdf-gl. Any other program gets None and is given no place.
    if (p == "evince" || p == "atril" || p == "xreader" || p == "okular")
        return TPlaceForm::NamedDest;
    if (p == "qpdfview" || p == "zathura" || p == "mupdf" || p.startsWith("mupdf-"))
        return TPlaceForm::Page;
    return TPlaceForm::None;
}

TCommand CommandFor(const TApplication& Viewer, const QString& File, const QString& NamedDest, int Page)
{
    TCommand c;
    if (Viewer.Exec.isEmpty())
        return c;
    c.Program = Viewer.Exec.front();
    const QString p = ProgramName(Viewer);
    const QString page = QString::number(Page);
    switch (PlaceForm(Viewer)) {
    case TPlaceForm::NamedDest:
        // Page counts from 1 here, and 0 means none. Okular takes the destination after # in the
        // file argument; the other viewers get --named-dest or, without a destination,
        // --page-index.
        if (p == "okular") {
            if (!NamedDest.isEmpty())
                c.Arguments = QStringList{File + "#" + NamedDest};
            else if (Page > 0)
                c.Arguments = QStringList{"--page=" + page, File};
            else
                c.Arguments = QStringList{File};
        } else if (!NamedDest.isEmpty()) {
            c.Arguments = QStringList{"--named-dest=" + NamedDest, File};
        } else if (Page > 0) {
            c.Arguments = QStringList{"--page-index=" + page, File};
        } else {
            c.Arguments = QStringList{File};
        }
        return c;
    case TPlaceForm::Page:
        // Examples for page 5: qpdfview guide.pdf#5, zathura --page=5 guide.pdf, mupdf guide.pdf
        // 5.
        if (Page <= 0)
            c.Arguments = QStringList{File};
        else if (p == "qpdfview")
            c.Arguments = QStringList{File + "#" + page};
        else if (p == "zathura")
            c.Arguments = QStringList{"--page=" + page, File};
        else
            c.Arguments = QStringList{File, page};
        return c;
    case TPlaceForm::None: break;
    }
    // The entry's own line with the file in place of its field code.
    bool placed = false;
    for (qsizetype i = 1; i < Viewer.Exec.size(); ++i) {
        const QString& a = Viewer.Exec[i];
        if (a == "%f" || a == "%F") {
            if (!placed)
                c.Arguments += File;
            placed = true;
        } else if (a == "%u" || a == "%U") {
            if (!placed)
                c.Arguments += QUrl::fromLocalFile(File).toString();
            placed = true;
        } else if (a.size() == 2 && a[0] == '%') {
            // %i, %c, %k and the deprecated codes: nothing to pass.
        } else {
            QString arg = a;
            arg.replace("%%", "%");
            c.Arguments += arg;
        }
    }
    if (!placed)
        c.Arguments += File;
    return c;
}

QString PageTableOf(const QString& PdfFile)
{
    // Example: guide.PDF gives guide.pages, and a name without .pdf simply gets .pages appended.
    QString base = PdfFile;
    if (base.endsWith(".pdf", Qt::CaseInsensitive))
        base.chop(4);
    return base + ".pages";
}

int DestinationPage(const QString& TableFile, const QString& NamedDest)
{
    QFile f(TableFile);
    if (NamedDest.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
        // Each line holds a destination and its page separated by blanks, and the first line
        // naming the destination decides. A page that is not a positive number gives 0, as do a
        // missing table and an empty destination.
        if (parts.size() == 2 && parts[0] == NamedDest) {
            bool ok = false;
            const int page = parts[1].toInt(&ok);
            return ok && page > 0 ? page : 0;
        }
    }
    return 0;
}

bool OpenPdf(const std::string& FileName, int Page, const std::string& NamedDest, std::string& Why)
{
    const QFileInfo info(QString::fromStdString(FileName));
    if (FileName.empty() || !info.isFile()) {
        Why = "The file does not exist; it comes with an installed or a built Tarvex.";
        return false;
    }
    const QString file = info.absoluteFilePath();
    const QString dest = QString::fromStdString(NamedDest);
    // Page counts from 0 here, and a negative value means no page. atPlace records whether a place
    // was asked for at all, which later decides whether the user is told it was not reached.
    const bool atPlace = !dest.isEmpty() || Page >= 0;

    if (const auto viewer = DefaultApplication()) {
        const TPlaceForm form = PlaceForm(*viewer);
        // A destination wins over a page. With one, page starts at 0 and only a Page viewer looks
        // it up in the table; without one, Page 4 becomes page 5 for CommandFor.
        int page = dest.isEmpty() ? Page + 1 : 0;
        if (form == TPlaceForm::Page && !dest.isEmpty())
            page = DestinationPage(PageTableOf(file), dest);
        const TCommand command = CommandFor(*viewer, file, form == TPlaceForm::NamedDest ? dest : QString(), page);
        if (!Start(command)) {
            Why = ("The PDF application " + viewer->Name + " (" + command.Program +
                   ") could not be started. Install it again, or make another PDF viewer the default "
                   "application for PDF files, for example:\r\nxdg-mime default org.gnome.Evince.desktop "
                   "application/pdf")
                      .toStdString();
            return false;
        }
        // A named-destination viewer always counts as placed, but a page viewer only when it got a
        // page of 1 or more. For example, a destination missing from the table leaves page 0, and
        // the user is told.
        const bool placed = form == TPlaceForm::NamedDest || (form == TPlaceForm::Page && page > 0);
        if (atPlace && !placed)
            NoteOnce(form == TPlaceForm::Page
                         ? viewer->Name + " opens the guide at its first page: the table of its pages (" +
                               QFileInfo(PageTableOf(file)).fileName() + ") does not name the section."
                         : viewer->Name + ", the desktop's application for PDF files, opens the guide at its first "
                                          "page: it cannot be told a section.");
        return true;
    }

    // No default named: the desktop's generic opener, at the first page.
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    // The generic opener gets no place, so the note is shown whenever a place was asked for.
    if (!opener.isEmpty() && Start({opener, {file}})) {
        if (atPlace)
            NoteOnce("The desktop names no application for PDF files, so xdg-open opens the guide at its first page.");
        return true;
    }
    Why = "No application for PDF files was found: the desktop names no default application for PDF files "
          "(application/pdf), and xdg-open (package xdg-utils) is not installed.\r\n"
          "Install a PDF viewer, for example Evince (sudo apt install evince), and make it the default:\r\n"
          "xdg-mime default org.gnome.Evince.desktop application/pdf";
    return false;
}

// Lets the next note be shown again.
void ResetNotes() { noteShown = false; }

} // namespace Pdfviewer
