#pragma once
// The application object of Tarvex and its companions: no exception leaves
// an event handler.
// One that escapes a command is reported through the message service
// ("Unexpected error" and its text) and the event counts as handled.

#include <QApplication>

class TTarvexApplication : public QApplication {
    Q_OBJECT
public:
    TTarvexApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
