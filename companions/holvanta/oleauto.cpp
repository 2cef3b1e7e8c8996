/*
 * Exposes Holvanta's main window to bus automation clients. TApp forwards window commands and the
 * opening of a file, and TDepthResolutions forwards reads of the final depth-resolution columns
 * and their nodes. Each member runs its body inside Automation::guarded and reaches the window
 * through Form(), which throws when its pointer is null. A file-local counter records when a
 * member is running for a bus client, and ServingClient() reads that counter.
 */
#include "companions/holvanta/oleauto.h"

#include "companions/common/datacolumn.h"
#include "companions/holvanta/logviewform.h"
#include "platform/dbus/automation.h"

#include <QApplication>

namespace Holvanta {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The number of scopes currently open for a bus client. Only TServingScope changes it.
int servingDepth = 0;

// Marks a member running for a bus client (not for a C++ caller).
class TServingScope {
public:
    // With ForClient false the scope neither raises nor lowers the counter, so a call from C++
    // leaves ServingClient() as it was.
    explicit TServingScope(bool ForClient) : counted_(ForClient)
    {
        if (counted_)
            ++servingDepth;
    }
    ~TServingScope()
    {
        if (counted_)
            --servingDepth;
    }
    // Copying is deleted so that each scope lowers the counter exactly once for its one raise.
    TServingScope(const TServingScope&) = delete;
    TServingScope& operator=(const TServingScope&) = delete;

private:
    bool counted_;
};
} // namespace

// Nested scopes keep this true: at depth 2 it is still true after the inner scope ends.
bool ServingClient() { return servingDepth > 0; }

TApp::TApp(TLogViewForm* Form, QObject* parent) : QObject(parent), form_(Form) {}

TLogViewForm& TApp::Form() const
{
    // A null window pointer becomes a thrown error here rather than a dereference in any caller.
    if (!form_)
        throw std::runtime_error("The main window of Holvanta is gone.");
    return *form_;
}

void TApp::Hide()
{
    Automation::guarded(*this, [&] { Form().hide(); });
}

void TApp::Maximize()
{
    Automation::guarded(*this, [&] { Form().showMaximized(); });
}

void TApp::Minimize()
{
    Automation::guarded(*this, [&] { Form().showMinimized(); });
}

void TApp::Restore()
{
    Automation::guarded(*this, [&] { Form().showNormal(); });
}

void TApp::Show()
{
    Automation::guarded(*this, [&] { Form().show(); });
}

void TApp::BringToFront()
{
    Automation::guarded(*this, [&] {
        Form().raise();
        Form().activateWindow();
    });
}

void TApp::BringToRear()
{
    Automation::guarded(*this, [&] { Form().BringToRear(); });
}

bool TApp::Open(const QString& FileName)
{
    return Automation::guarded(*this, [&] {
        // An open is refused while a command runs or a modal box waits. The window being filled by
        // a scan must not be freed by opening another document.
        if (Form().Busy())
            throw Automation::EBusy("Holvanta is calculating; the file cannot be opened now.");
        if (QApplication::activeModalWidget())
            throw Automation::EBusy(
                "Holvanta is waiting for its user to close a dialog or message box; the file cannot be opened now.");
        // The scope covers only the OpenFile call and ends when the lambda returns or throws. It
        // is counted only when calledFromDBus() reports a bus caller.
        const TServingScope serving(calledFromDBus());
        return Form().OpenFile(FileName.toStdString());
    });
}

QString TApp::get_FileName()
{
    return Automation::guarded(*this, [&] { return Q(Form().ActiveFileName); });
}

TDepthResolutions::TDepthResolutions(TLogViewForm* Form, QObject* parent) : QObject(parent), form_(Form) {}

TLogViewForm& TDepthResolutions::Form() const
{
    if (!form_)
        throw std::runtime_error("The main window of Holvanta is gone.");
    return *form_;
}

int TDepthResolutions::Count()
{
    return Automation::guarded(*this, [&] { return Form().NumberOfFinalDepthResolutions(); });
}

QString TDepthResolutions::Title(int Index)
{
    return Automation::guarded(*this, [&] { return Q(Form().FinalDepthResolutionTitle(Index)); });
}

QString TDepthResolutions::Reaction(int Index)
{
    // The reaction is not read from the window. It is derived from the column's title by
    // ReactionOfTitle.
    return Automation::guarded(*this, [&] { return Q(ReactionOfTitle(Form().FinalDepthResolutionTitle(Index))); });
}

double TDepthResolutions::Resolution(int Index, double Depth)
{
    return Automation::guarded(*this, [&] { return Form().FinalDepthResolution(Index, Depth); });
}

int TDepthResolutions::NodeCount(int Index)
{
    return Automation::guarded(*this, [&] { return Form().NumberOfFinalDepthResolutionNodes(Index); });
}

double TDepthResolutions::NodeDepth(int ColumnIndex, int NodeIndex)
{
    return Automation::guarded(*this, [&] { return Form().FinalDepthResolutionNodeX(ColumnIndex, NodeIndex); });
}

double TDepthResolutions::NodeResolution(int ColumnIndex, int NodeIndex)
{
    return Automation::guarded(*this, [&] { return Form().FinalDepthResolutionNodeY(ColumnIndex, NodeIndex); });
}

bool TDepthResolutions::NodeBreak(int ColumnIndex, int NodeIndex)
{
    return Automation::guarded(*this, [&] { return Form().FinalDepthResolutionNodeBreak(ColumnIndex, NodeIndex); });
}

} // namespace Holvanta
