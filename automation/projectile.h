#pragma once
// "Tarvex.Projectile": the incident ion of the process's document (the
// program-wide Projectile). Every member runs inside Automation::guarded().
//
// The puts look the ion up in the atom data first and change the projectile
// only when it is found: an unknown symbol, atomic number or mass number is
// refused with an error (its text also in LastMessage) and the projectile
// stays as it was. While a calculation runs the puts answer Busy.

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace uOleAuto {

class TProjectile : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TProjectile(QObject* parent = nullptr);

public Q_SLOTS:
    QString get_Name();
    void put_Name(const QString& Value);
    int get_Charge();
    void put_Charge(int Value);
    double get_Mass();
    void put_Mass(double Value);

private:
    template <class F>
    auto Guarded(F&& member);
};

} // namespace uOleAuto
