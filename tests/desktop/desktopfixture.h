#pragma once
// A started program for the desktop tests: the offscreen QApplication, the
// program-wide objects in start-up order with the data directories of the
// source tree (stopping tables generated into a temporary folder), messages
// recorded instead of shown, and a fresh main window.

#include "support/modelfixture.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QApplication;
#include "desktop/mainwindow/mainform.h"
class TTarget;

class QWidget;
class QCPGraph;

namespace desktoptest {
QApplication& App();
// Runs `act` on the modal window as soon as one shows; a window that never
// shows fails the test after about two seconds.
void WhenModal(std::function<void(QWidget*)> act);
// Some text holds `part`.
bool Contains(const std::vector<std::string>& texts, const std::string& part);
// The texts one after the other, each followed by " | " (for failure output).
std::string Joined(const std::vector<std::string>& texts);
// The values of a chart series, point by point.
std::vector<double> PointsOf(const QCPGraph* g);
// The sum of the values of a chart series.
double SumOf(const QCPGraph* g);
// Saves a picture of `w` as `name` in the folder TARVEX_SHOTS names, when it
// is set (pictures looked at by hand).
void Shot(QWidget* w, const char* name);
// The same for the whole screen (every window as the user sees them; only
// meaningful on a display such as Xvfb).
void ShotScreen(const char* name);
} // namespace desktoptest

class DesktopTest : public testsupport::ModelFixture {
protected:
    DesktopTest();
    // The same program started with the atom-data folder `atom`.
    explicit DesktopTest(testsupport::DataFolder atom);
    void BeforeStart() override;
    void SetUp() override;
    void TearDown() override;

    // Appends a layer of natural elements (Z, atomic fraction) of thickness D (1e15 at/cm^2).
    static void AddLayer(TTarget& T, const std::vector<std::pair<int, double>>& Elements, double D);
    // Texts of the message boxes asked for since the last call (title + " " + text).
    std::vector<std::string> TakeMessages();

    // Records from now on the codes of the change notices of `message`
    // (WM_TARGET_CHANGE, ...) that the main window handles.
    void RecordNotices(int message);
    // The recorded codes since the last call (posted notices delivered first).
    std::vector<int> TakeNotices();

    std::unique_ptr<TMainForm> form;

private:
    static testsupport::ModelOptions Options(testsupport::DataFolder atom = testsupport::DataFolder::Shipped);
    std::vector<int> notices_;
};
