/*
 * A file-wide depth counts live guards, so only the outermost guard disables the main window's
 * menus and the covered dialogs, holds the change notices, and undoes both when it ends. Covered
 * dialogs sit in a list of guarded pointers, so a destroyed dialog drops out instead of dangling,
 * and each entry remembers whether it was enabled so that state is put back.
 */
#include "desktop/mainwindow/busyguard.h"

#include "desktop/mainwindow/mainform.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/windowkit/changenotices.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

int depth = 0;

struct TCovered {
    QPointer<QWidget> Dialog;
    bool WasEnabled = true;
};

std::vector<TCovered>& Covered()
{
    static std::vector<TCovered> list;
    return list;
}

} // namespace

TBusyGuard::TBusyGuard(TMainForm& Form) : form_(Form)
{
    if (Status)
        busy_ = std::make_unique<TStatus::TBusyScope>(*Status);
    // Every guard holds the busy scope, but a nested one stops here after counting.
    if (depth++ > 0)
        return;
    form_.SetMenusEnabled(false);
    auto& list = Covered();
    std::erase_if(list, [](const TCovered& c) { return c.Dialog.isNull(); });
    for (TCovered& c : list) {
        c.WasEnabled = c.Dialog->isEnabled();
        c.Dialog->setEnabled(false);
    }
    if (form_.notices_)
        form_.notices_->Hold();
}

TBusyGuard::~TBusyGuard()
{
    busy_.reset();
    if (--depth > 0)
        return;
    form_.SetMenusEnabled(true);
    form_.SetSpectraEnabled();
    for (TCovered& c : Covered())
        if (c.Dialog)
            c.Dialog->setEnabled(c.WasEnabled);
    if (form_.notices_)
        form_.notices_->Release();
}

bool TBusyGuard::Active() { return depth > 0; }

void TBusyGuard::CoverDialog(QWidget* Dialog)
{
    if (!Dialog)
        return;
    for (const TCovered& c : Covered())
        if (c.Dialog == Dialog)
            return;
    Covered().push_back({Dialog, Dialog->isEnabled()});
    // A dialog covered while a guard lives is disabled at once; its recorded state comes back when
    // the outermost guard ends.
    if (depth > 0)
        Dialog->setEnabled(false);
}

bool TBusyGuard::RefuseWhileBusy()
{
    const bool busy = depth > 0 || (Status && Status->Busy()) || (Simulate && Simulate->CalculatingSpectrum()) ||
                      (MainForm && MainForm->CalculatingSpectrum);
    if (busy)
        MessageDlgX->ShowInputError("A calculation is running. Abort it first (Esc).");
    return busy;
}
