#pragma once
// Qt versions of the window hooks of platform/presenters.h: message boxes,
// the pick list, the re-bin question, the PDF viewer and web pages.
//
// The desktop calls InstallWidgetPresenters() once at start-up, after the
// QApplication exists; RemoveWidgetPresenters() restores the headless
// defaults (tests, shutdown).

#include "platform/presenters.h"

#include <QUrl>

#include <string>

// Message boxes (QMessageBox): icon by kind, the title as caption (the
// application's name for an input error), the buttons asked for; returns the
// code of the button pressed.
class TWidgetMessagePresenter : public TMessagePresenter {
public:
    int Present(const TMessageRequest& request) override;
};

class TWidgetPickListPresenter : public TPickListPresenter {
public:
    int Present(const TPickListRequest& request, int& itemIndex) override;
};

class TWidgetRebinPresenter : public TRebinPresenter {
public:
    int Present(double& binWidth) override;
};

namespace Updf {
// Where the viewer is sent: the file's URL with "#page=<Page + 1>" (Page
// counts from 0) or "#nameddest=<NamedDest>" (the destination wins).
QUrl PdfLocation(const std::string& FileName, int Page, const std::string& NamedDest);
// Opens the PDF with the desktop's viewer (no shell); false when the file
// does not exist or no viewer could be started. A viewer that ignores the
// fragment opens the document at its start.
bool OpenPdfWithDesktopViewer(const std::string& FileName, int Page, const std::string& NamedDest);
} // namespace Updf

// Opens a web page in the user's browser: only http, https and mailto
// addresses; false otherwise or when no browser could be started.
bool OpenUrlWithDesktop(const std::string& url);

void InstallWidgetPresenters();
void RemoveWidgetPresenters();
