#pragma once
// Hooks through which model code shows windows: message boxes, the pick list
// for files holding several items, the re-bin question, and the PDF viewer.
//
// Model code never talks to these directly: it goes through the message
// service (foundation/messagedlgx.h) and the window services
// (foundation/windowservices.h). The desktop installs Qt implementations at
// start-up; without them the headless defaults below answer, so tests,
// Brantel and automation runs need no display.
//
// Presenters are not owned: the installer keeps them alive while installed
// and installs nullptr (= back to the headless default) before freeing them.

#include <functional>
#include <string>
#include <vector>

// Results of a window (the code of the button pressed).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button sets of a message box (bit flags).
enum TMsgDlgButton : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbClose = 16 };

struct TMessageRequest {
    std::string Title; // empty for an input error
    std::string Text;
    TMsgDlgType Kind = TMsgDlgType::mtInformation;
    unsigned Buttons = mbOK;
};

// Yes when the set offers Yes, otherwise OK: the answer of a box nobody sees.
int DefaultMessageAnswer(unsigned buttons);

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;
    // Shows the box modally and returns the code of the button pressed.
    virtual int Present(const TMessageRequest& request) = 0;
};

// The headless presenter: records every request, answers from a queue of
// scripted answers when one is given, else DefaultMessageAnswer. With Echo
// on it also writes "Title: Text" to standard error.
class THeadlessMessagePresenter : public TMessagePresenter {
public:
    int Present(const TMessageRequest& request) override;

    std::vector<TMessageRequest> Shown;
    std::vector<int> Answers; // used from the front, one per box
    bool Echo = false;
};

// The installed presenter (nullptr restores the headless default).
void SetMessagePresenter(TMessagePresenter* presenter);
TMessagePresenter& MessagePresenter();
// The built-in headless presenter (to inspect what was shown, or set Echo).
THeadlessMessagePresenter& HeadlessMessagePresenter();

// Holds the boxes that only inform (a single OK or Close button) while the
// program starts, so that they show once the main window stands instead of
// before it; any other box (a question) is passed on at once.
//
//   TMessagePresenter& shown = MessagePresenter();
//   TMessageHold hold(shown);
//   SetMessagePresenter(&hold);
//   ... start-up ...
//   SetMessagePresenter(&shown);
//   hold.Release();   // the held boxes, in the order they were asked for
class TMessageHold : public TMessagePresenter {
public:
    explicit TMessageHold(TMessagePresenter& next) : next_(next) {}
    int Present(const TMessageRequest& request) override;
    // Shows the held boxes through the presenter given at construction.
    void Release();
    const std::vector<TMessageRequest>& Held() const { return held_; }

private:
    TMessagePresenter& next_;
    std::vector<TMessageRequest> held_;
};

// ---------------------------------------------------------------------------
// Pick list: one of several items of a file (e.g. the spectra of a document).
struct TPickListRequest {
    std::string FileText;         // "The file " + name
    std::string MultipleItemText; // "contains multiple " + word + "."
    std::vector<std::string> Items;
    int ItemIndex = 0;            // preselected item
};

class TPickListPresenter {
public:
    virtual ~TPickListPresenter() = default;
    // Returns mrOk with `itemIndex` set to the chosen item, or mrCancel.
    virtual int Present(const TPickListRequest& request, int& itemIndex) = 0;
};
// nullptr: headless default (first item, mrOk).
void SetPickListPresenter(TPickListPresenter* presenter);
TPickListPresenter* PickListPresenter(); // nullptr when none is installed

// ---------------------------------------------------------------------------
// Re-bin question for spectra not equidistant in energy.
class TRebinPresenter {
public:
    virtual ~TRebinPresenter() = default;
    // Shows the proposed bin width (keV); returns mrOk with the accepted
    // width in `binWidth`, or mrCancel.
    virtual int Present(double& binWidth) = 0;
};
// nullptr: headless default (mrOk, proposed width kept).
void SetRebinPresenter(TRebinPresenter* presenter);
TRebinPresenter* RebinPresenter();

// ---------------------------------------------------------------------------
// PDF viewer: opens `fileName` at `page` (>= 0) or at the named destination
// (non-empty); true when a viewer was started. On failure `why` may say what
// is missing and what to install. Headless default: none (false).
using TPdfOpener =
    std::function<bool(const std::string& fileName, int page, const std::string& namedDest, std::string& why)>;
void SetPdfOpener(TPdfOpener opener);
const TPdfOpener& PdfOpener();

// Web pages: opens `url` in the user's browser; true when started.
// Headless default: none (false).
using TUrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(TUrlOpener opener);
const TUrlOpener& UrlOpener();
