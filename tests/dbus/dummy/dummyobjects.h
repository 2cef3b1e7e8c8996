#pragma once
// The objects of the dummy automation server (their adaptors are generated
// from the interface XML files beside this one).

#include "platform/dbus/automation.h"

#include <QByteArray>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

class TDummyEcho : public QObject, protected QDBusContext {
    Q_OBJECT
public slots:
    bool EchoBool(bool value);
    int EchoInt(int value);
    double EchoDouble(double value);
    QString EchoString(const QString& value);
    double EchoDate(double value);
    QList<int> EchoIntArray(const QList<int>& value);
    QList<double> EchoDoubleArray(const QList<double>& value);
    Automation::TObjectRef EchoObject(const Automation::TObjectRef& value);
    QByteArray EchoStream(const QByteArray& value);
    double get_Value();
    void put_Value(double value);
    void Raise(const QString& name, const QString& text);
    int Pump(int milliseconds);
    int NestedLoop(int milliseconds);
    int PumpUntilServed(int calls);
    int NestedLoopUntilServed(int calls);

private:
    double value_ = 0;
    int served_ = 0; // calls answered, for Pump and NestedLoop
};

class TDummySibling : public QObject, protected QDBusContext {
    Q_OBJECT
public slots:
    QString get_Name();
};
