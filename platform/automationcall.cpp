/*
 * Counts how deeply automation members are nested and how many modal windows appear while any
 * runs; TAutomationCallScope raises and lowers the depth, and NoteModalWindow counts, and logs
 * when asked, only while the depth is above zero.
 */
#include "platform/automationcall.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace Platform {

namespace {
int depth = 0;
int modalWindows = 0;
} // namespace

TAutomationCallScope::TAutomationCallScope() { ++depth; }
TAutomationCallScope::~TAutomationCallScope() { --depth; }

bool InAutomationCall() { return depth > 0; }

void NoteModalWindow(const std::string& Kind, const std::string& Title)
{
    if (depth == 0)
        return;
    ++modalWindows;
    // An unset or empty variable leaves the window counted but not logged.
    const QString log = qEnvironmentVariable("TARVEX_MODAL_WINDOW_LOG");
    if (log.isEmpty())
        return;
    QFile file(log);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QByteArray::fromStdString(Kind + "\t" + Title + "\n"));
}

int ModalWindowsInAutomationCalls() { return modalWindows; }

} // namespace Platform
