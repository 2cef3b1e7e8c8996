#pragma once
// Brantel's automation class "Brantel.TarvexBrantel": 23 read-only members
// over the holder's objects, served on D-Bus by the adaptor generated from
// org.orlavik.Brantel.ITarvexBrantel.xml. Every member reads the holder at
// the time of the call and runs inside Automation::guarded().
//
// Angles go out in degrees, the energy in keV, thicknesses in 1e15
// atoms/cm², the acquisition times as days since 1899-12-30 (0 when the file
// gives none). StartAcquisition and EndAcquisition need a measured spectrum:
// before the first read, and after a document read that found none, they
// answer with an error.

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <QString>

namespace Brantel {

class TMainForm;

class TTarvexBrantel : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TTarvexBrantel(TMainForm& form, QObject* parent = nullptr);

public slots:
    double get_Energy();
    bool ReadIDFFile(const QString& FileName);
    double get_Theta();
    double get_Alpha();
    double get_Beta();
    QString get_ProjectileName();
    int get_TargetNumberOfLayers();
    int get_TargetNumberOfElements();
    double get_TargetThickness();
    double get_FoilThickness();
    double get_WindowThickness();
    bool ReadTVDFile(const QString& FileName);
    double get_ProjectileMass();
    int get_ProjectileZ();
    int get_FoilNumberOfLayers();
    int get_WindowNumberOfLayers();
    bool ReadIDFStream(const QByteArray& Stream);
    bool ReadTVDStream(const QByteArray& Stream);
    QString TargetElements(int MaxElements);
    QString FoilElements(int MaxElements);
    QString WindowElements(int MaxElements);
    double get_StartAcquisition();
    double get_EndAcquisition();

private:
    template <class F>
    auto Guarded(F&& member);

    TMainForm& form_;
};

} // namespace Brantel
