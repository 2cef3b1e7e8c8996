#pragma once
// The desktop's PDF application, opened at a section of a document.
//
// The application is the desktop's default for "application/pdf" as the XDG
// MIME defaults name it (mimeapps.list in the user's, the system's and the
// data folders, the desktop's own list first; then the applications' cache
// mimeinfo.cache). Each known viewer is told the place in its own command
// line form, started with an argument vector (no shell):
//
//   evince, atril, xreader    --named-dest=<dest> <file>
//   okular                    <file>#<dest>
//   qpdfview                  <file>#<page>
//   zathura                   --page=<page> <file>
//   mupdf, mupdf-gl, ...      <file> <page>
//
// Viewers that take only a page get the destination's page from the table
// that the guide's build writes beside the PDF (<name>.pages: a line
// "<destination> <page>" per destination, pages from 1). Any other
// application gets the file as its desktop entry says, and opens it at its
// first page; without a default, xdg-open does the same. Both are said once
// per run, in a note naming the viewers that can open a section.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace Pdfviewer {

// A desktop entry of an application.
struct TApplication {
    QString DesktopId;   // "org.gnome.Evince.desktop"
    QString Name;        // its Name=
    QStringList Exec;    // its Exec= line split into arguments (field codes kept)
};

// The desktop's default application for `MimeType` that is installed; none
// when no list names one.
std::optional<TApplication> DefaultApplication(const QString& MimeType = QStringLiteral("application/pdf"));

// How a viewer is told the place.
enum class TPlaceForm { NamedDest, Page, None };
TPlaceForm PlaceForm(const TApplication& Viewer);

// A program with its arguments.
struct TCommand {
    QString Program;
    QStringList Arguments;
};
// The command that opens `File` in `Viewer` at `NamedDest` (NamedDest form)
// or at `Page` (from 1; Page form; 0 for no page); other applications get the
// file in place of the entry's field code.
TCommand CommandFor(const TApplication& Viewer, const QString& File, const QString& NamedDest, int Page);

// The page (from 1) of `NamedDest` in the table `TableFile`; 0 when the table
// or the destination is missing.
int DestinationPage(const QString& TableFile, const QString& NamedDest);
// The table beside a PDF: the PDF's name with ".pdf" replaced by ".pages".
QString PageTableOf(const QString& PdfFile);

// The PDF-opener hook of platform/presenters.h: opens FileName at NamedDest
// (or at Page, counted from 0) as described above; false with `Why` saying
// what is missing and what to install when nothing could be started.
bool OpenPdf(const std::string& FileName, int Page, const std::string& NamedDest, std::string& Why);
// The note about a viewer that opens at the first page is shown once per
// run; tests start again with this.
void ResetNotes();

} // namespace Pdfviewer
