#pragma once
// Holvanta's automation objects: App steers the main window, DepthResolutions
// reads the final depth-resolution curves of its depth windows (indexes from
// 1; an index out of range gives 0, "" or false). Both act on the one main
// window; every member runs in the automation guard, and Open answers Busy
// while a calculation runs or while the user has a dialog or message box open
// (the file would be opened behind it, inside its wait).
//
// Adaptors generated from org.orlavik.Holvanta.IApp.xml and
// org.orlavik.Holvanta.IDepthResolutions.xml export them on the bus.

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Holvanta {

class TLogViewForm;

// True while a member serves a bus client: a box shown then must not wait for
// the user, or the client waits with it until its call times out.
bool ServingClient();

class TApp : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TApp(TLogViewForm* Form, QObject* parent = nullptr);

public Q_SLOTS:
    void Hide();
    void Maximize();
    void Minimize();
    void Restore();
    void Show();
    void BringToFront();
    void BringToRear();
    bool Open(const QString& FileName);
    QString get_FileName();

private:
    TLogViewForm& Form() const;
    QPointer<TLogViewForm> form_;
};

class TDepthResolutions : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TDepthResolutions(TLogViewForm* Form, QObject* parent = nullptr);

public Q_SLOTS:
    int Count();
    QString Title(int Index);
    QString Reaction(int Index);
    double Resolution(int Index, double Depth);
    int NodeCount(int Index);
    double NodeDepth(int ColumnIndex, int NodeIndex);
    double NodeResolution(int ColumnIndex, int NodeIndex);
    bool NodeBreak(int ColumnIndex, int NodeIndex);

private:
    TLogViewForm& Form() const;
    QPointer<TLogViewForm> form_;
};

} // namespace Holvanta
