#pragma once
// The user's guide and web pages.
//
// The guide is Path->ManualPath + "TARVEX-Users-Guide.pdf"; the destination
// list Path->ManualPath + "destination.txt" holds records of three lines: a
// line that is skipped, a key line (a form's name), the named destination.
// A dialog's Help button calls Uhelp::ShowHelp("RebinForm") (a dialog with
// pages passes its page number + 1 as Occurrence).
//
// The viewer is reached through the PDF-opener hook of platform/presenters.h
// (the desktop installs one, platform/pdfviewer.h); without it opening fails
// and reports "Unable to open the file <name>.".

#include <string>

namespace Uhelp {
// The destination of the Occurrence-th record whose key line contains Key
// (case-sensitive); empty when there are fewer, Key is empty or the list
// cannot be read.
std::string GetHelpDestination(const std::string& FileName, const std::string& Key, int Occurrence);
// Opens the guide at the destination listed for the form (see above).
void ShowHelp(const std::string& FormName, int Occurrence = 1);
} // namespace Uhelp

namespace Updf {
// Opens a PDF file (at Page >= 0 or at NamedDest when given); false on failure.
bool OpenPDF_General(const std::string& FileName, int Page, const std::string& NamedDest);
// The same, showing the error box "Unable to open the file <name>." on failure,
// followed by what the viewer hook says is missing (shown even while the
// message service is silent).
void OpenPDF(const std::string& FileName, int Page, const std::string& NamedDest);
} // namespace Updf

// A web page opened through the URL-opener hook (platform/presenters.h).
class TWebPage {
public:
    std::string URL;
    // False when no opener is installed or it failed.
    bool Open() const;
};
