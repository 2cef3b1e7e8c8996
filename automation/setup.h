#pragma once
// "Tarvex.Setup": the experimental setup of the process's document (the
// program-wide Setup). Every member runs inside Automation::guarded().
//
// Angles cross in degrees, the beam spread as keV FWHM, RiseTime in
// microseconds, every other time in seconds; the conversions use fixed
// constants (setup.cpp). A put stores its value unchanged; a value outside
// the field's own limits (engine/modelcheck.h: angles, beam energy,
// calibration, widths, detector type) is refused with the field, the value
// and the limit, and the model stays as it was. Values that only do not fit
// together (a calibration whose energy falls before the last channel, a
// live time above the real time) are taken and refused by the calculation.
// SetBeta takes the standard geometries 0 (IBM) and 1 (Cornell).
//
// ReadDetectorSensitivity and DetectorSensitivity put 1 replace the
// sensitivity a calculation uses: while one runs they answer Busy.
//
// SetEqual(S) reads another Setup object S (bus name and path, possibly in
// another Tarvex) through its getters and copies geometry, energy, detector
// type, time-of-flight values, times, pile-up settings and calibration. Each
// read waits at most SetEqualTimeoutMs and serves this process's own calls
// meanwhile, so two processes copying from each other do not lock up. The
// values are held to the limits of their puts (a beam energy left open, 0, is
// copied as it is): a value refused ends the member with the refusal and
// copies nothing. A read that fails ends the member with an error; the
// values read before it are copied.

#include "platform/dbus/automation.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace uOleAuto {

class TSetup : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TSetup(QObject* parent = nullptr);

    static constexpr int SetEqualTimeoutMs = 5000;

public Q_SLOTS:
    double get_Energy();
    void put_Energy(double Value);
    double get_Theta();
    void put_Theta(double Value);
    double get_Alpha();
    void put_Alpha(double Value);
    double get_Beta();
    void put_Beta(double Value);
    double get_ParticlesSr();
    void put_ParticlesSr(double Value);
    double get_CalibrationOffset();
    void put_CalibrationOffset(double Value);
    double get_CalibrationLinear();
    void put_CalibrationLinear(double Value);
    double get_CalibrationQuadratic();
    void put_CalibrationQuadratic(double Value);
    double get_DetectorResolution();
    void put_DetectorResolution(double Value);
    double get_Beamspread();
    void put_Beamspread(double Value);
    double get_RealTime();
    void put_RealTime(double Value);
    double get_LifeTime();
    void put_LifeTime(double Value);
    double get_RiseTime();
    void put_RiseTime(double Value);
    double get_PURResolution();
    void put_PURResolution(double Value);
    bool get_PUROn();
    void put_PUROn(bool Value);
    bool get_LTCorrection();
    void put_LTCorrection(bool Value);
    bool get_PUCalculation();
    void put_PUCalculation(bool Value);
    double get_LiveTime();
    void put_LiveTime(double Value);
    int get_DetectorType();
    void put_DetectorType(int Value);
    double get_TOFLength();
    void put_TOFLength(double Value);
    double get_TOFTimeResolution();
    void put_TOFTimeResolution(double Value);
    double SetBeta(int Geometry);
    bool ReadDetectorSensitivity(const QString& FileName, int Format);
    int get_DetectorSensitivity();
    void put_DetectorSensitivity(int Value);
    QString get_DetectorSensitivityFileName();
    void SetEqual(const Automation::TObjectRef& S);

private:
    template <class F>
    auto Guarded(F&& member);
};

} // namespace uOleAuto
