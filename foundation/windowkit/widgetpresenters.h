#pragma once
// Qt versions of the window hooks of platform/presenters.h: message boxes,
// the pick list, the re-bin question and web pages; the PDF viewer is the
// desktop's PDF application (platform/pdfviewer.h).
//
// The desktop calls InstallWidgetPresenters() once at start-up, after the
// QApplication exists; RemoveWidgetPresenters() restores the headless
// defaults (tests, shutdown).

#include "platform/presenters.h"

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

// Opens a web page in the user's browser: only http, https and mailto
// addresses; false otherwise or when no browser could be started.
bool OpenUrlWithDesktop(const std::string& url);

void InstallWidgetPresenters();
void RemoveWidgetPresenters();
