#pragma once
// The offscreen application of the chart-window tests and a way to read and
// close the message box a window shows.

#include "support/testsupport.h"
#include "windowkit/testapp.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <memory>

namespace chartstest {

// Answers the next message box with OK and keeps its text.
inline std::shared_ptr<QString> TakeMessage()
{
    auto text = std::make_shared<QString>();
    testapp::WhenModal([text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    return text;
}

} // namespace chartstest

// The application exists before the windows that derived fixtures hold.
class ChartsTest : public testsupport::TempDirTest {
protected:
    ChartsTest() { testapp::App(); }
};
