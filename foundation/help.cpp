/*
 * Looks up where a form's help lives in the guide and opens a PDF or web page through hooks
 * installed by the platform layer. ShowHelp builds both file names from the manual folder,
 * GetHelpDestination scans the three-line records for the key, and OpenPDF passes the result to
 * the PDF opener, reporting failure through the message presenter. TWebPage does the same through
 * the URL opener.
 */
#include "foundation/help.h"

#include "foundation/globals.h"
#include "foundation/textio.h"
#include "platform/presenters.h"

namespace Uhelp {

std::string GetHelpDestination(const std::string& FileName, const std::string& Key, int Occurrence)
{
    if (Key.empty() || Occurrence < 1)
        return {};
    TTextReader reader;
    if (!reader.OpenFile(FileName))
        return {};
    int found = 0;
    while (!reader.Eof()) {
        // The first line of each record is read and thrown away; a file that ends partway through
        // a record yields empty key and destination lines.
        reader.ReadLine();
        const std::string keyLine = reader.ReadLine();
        std::string destination = reader.ReadLine();
        // found is increased only for matching key lines, so with Occurrence 2 the destination of
        // the second matching record is returned, whatever other records lie between.
        if (keyLine.find(Key) != std::string::npos && ++found == Occurrence)
            return destination;
    }
    return {};
}

void ShowHelp(const std::string& FormName, int Occurrence)
{
    // Without a Path object the names are used as given, relative to the current folder.
    const std::string dir = Path ? Path->ManualPath : std::string();
    const std::string dest = GetHelpDestination(dir + "destination.txt", FormName, Occurrence);
    // Page -1 selects no page, so the viewer is asked for the named destination; when no record
    // matched, dest is empty.
    Updf::OpenPDF(dir + "TARVEX-Users-Guide.pdf", -1, dest);
}

} // namespace Uhelp

namespace Updf {

namespace {
bool Open(const std::string& FileName, int Page, const std::string& NamedDest, std::string& Why)
{
    const TPdfOpener& opener = PdfOpener();
    // An opener that converts to false, i.e. none installed, counts as a failure without being
    // called.
    return opener && opener(FileName, Page, NamedDest, Why);
}
} // namespace

bool OpenPDF_General(const std::string& FileName, int Page, const std::string& NamedDest)
{
    std::string why;
    return Open(FileName, Page, NamedDest, why);
}

void OpenPDF(const std::string& FileName, int Page, const std::string& NamedDest)
{
    std::string why;
    if (Open(FileName, Page, NamedDest, why))
        return;
    TMessageRequest request;
    request.Text = "Unable to open the file " + FileName + ".";
    // The hook's reason, when it gave one, follows on a new line of the same box.
    if (!why.empty())
        request.Text += "\r\n" + why;
    request.Kind = TMsgDlgType::mtError;
    request.Buttons = mbClose;
    MessagePresenter().Present(request);
}

} // namespace Updf

bool TWebPage::Open() const
{
    const TUrlOpener& opener = UrlOpener();
    return opener && opener(URL);
}
