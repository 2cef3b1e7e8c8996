/*
 * Holds the process-wide slots for the message, pick-list, re-bin, PDF and URL hooks and
 * implements the two message presenters. MessagePresenter() falls back to the headless singleton
 * while no presenter is installed, whereas the pick-list and re-bin getters return nullptr then.
 * The headless presenter records each request and answers from its scripted queue or
 * DefaultMessageAnswer. TMessageHold keeps boxes with a single OK or Close button and replays
 * them, in order, through its next presenter on Release.
 */
#include "platform/presenters.h"

#include <cstdio>

int DefaultMessageAnswer(unsigned buttons) { return (buttons & mbYes) ? mrYes : mrOk; }

int THeadlessMessagePresenter::Present(const TMessageRequest& request)
{
    // Once Shown reaches 1000 entries the oldest 500 are dropped, so the list never grows past
    // 1000.
    if (Shown.size() >= 1000) // a long headless run keeps only the latest boxes
        Shown.erase(Shown.begin(), Shown.begin() + 500);
    Shown.push_back(request);
    if (Echo) {
        std::fprintf(stderr, "%s%s%s\n", request.Title.c_str(), request.Title.empty() ? "" : ": ",
                     request.Text.c_str());
    }
    if (!Answers.empty()) {
        const int answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }
    return DefaultMessageAnswer(request.Buttons);
}

int TMessageHold::Present(const TMessageRequest& request)
{
    // Buttons 0 counts as mbOK. Only a set of exactly OK or exactly Close is held; OK|Cancel (4|8
    // = 12) goes on at once. A held box answers mrOk, as neither set has Yes.
    const unsigned buttons = request.Buttons ? request.Buttons : unsigned(mbOK);
    if (buttons != mbOK && buttons != mbClose)
        return next_.Present(request);
    held_.push_back(request);
    return DefaultMessageAnswer(buttons);
}

void TMessageHold::Release()
{
    // A box shown here may lead to another request to this hold: take the
    // list first.
    std::vector<TMessageRequest> held;
    held.swap(held_);
    for (const TMessageRequest& request : held)
        next_.Present(request);
}

namespace {
TMessagePresenter* installedMessagePresenter = nullptr;
TPickListPresenter* installedPickList = nullptr;
TRebinPresenter* installedRebin = nullptr;

TUrlOpener& urlOpenerSlot()
{
    // Function-local statics build each std::function slot on first use, so a setter called during
    // another file's static initialisation still finds it constructed.
    static TUrlOpener opener;
    return opener;
}

TPdfOpener& pdfOpenerSlot()
{
    static TPdfOpener opener;
    return opener;
}
} // namespace

THeadlessMessagePresenter& HeadlessMessagePresenter()
{
    static THeadlessMessagePresenter presenter;
    return presenter;
}

void SetMessagePresenter(TMessagePresenter* presenter) { installedMessagePresenter = presenter; }

TMessagePresenter& MessagePresenter()
{
    return installedMessagePresenter ? *installedMessagePresenter : HeadlessMessagePresenter();
}

void SetPickListPresenter(TPickListPresenter* presenter) { installedPickList = presenter; }
TPickListPresenter* PickListPresenter() { return installedPickList; }

void SetRebinPresenter(TRebinPresenter* presenter) { installedRebin = presenter; }
TRebinPresenter* RebinPresenter() { return installedRebin; }

void SetPdfOpener(TPdfOpener opener) { pdfOpenerSlot() = std::move(opener); }
const TPdfOpener& PdfOpener() { return pdfOpenerSlot(); }

void SetUrlOpener(TUrlOpener opener) { urlOpenerSlot() = std::move(opener); }
const TUrlOpener& UrlOpener() { return urlOpenerSlot(); }
