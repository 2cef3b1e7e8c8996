/*
 * Serves the Setup automation class over the program-wide ::TSetup model. Each get runs in Guarded
 * and turns model units into the interface's: radians into degrees, a rise time in seconds into
 * microseconds, the two beam-spread sigmas into one width. Each put runs in ChangeModel, checks
 * its value against the Modelcheck limits, stores it and posts a setup-change notice whose code
 * says what changed; some puts skip an unchanged value. SetEqual copies another Setup object by
 * calling its getters over D-Bus and checking every read value before storing any.
 */
#include "automation/setup.h"

#include "automation/argcheck.h"
#include "automation/busy.h"
#include "desktop/calculators/calculatorforms.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "foundation/units.h"
#include "physics/setup.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariant>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uOleAuto {

namespace {

// The interface's fixed conversions, digit for digit.
constexpr double MicroSecond = 1e-6;
// Rise time example: 2 µs is stored as 2 * 1e-6 = 2e-6 s and read back as 2e-6 * 1000000 = 2.
constexpr double PerMicroSecond = 1000000;

::TSetup& Model() { return *::Setup; }

// The setup dialogs' notice for a changed value (foundation/umessages.h).
void TellSetup(int Code) { Notify(Umessages::SendMessageSetupChange, Code); }

// Both name this class on the bus: TRemoteSetup calls getters on this interface, and SetEqual
// compares a source's path with SetupPath to spot itself.
const char* const SetupInterface = "org.orlavik.Tarvex.ISetup";
const char* const SetupPath = "/org/orlavik/Tarvex/Setup";

// The limits of each value a put or SetEqual takes (engine/modelcheck.h).
void CheckEnergy(double Value)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(Value >= Modelcheck::MinBeamEnergy && Value <= Modelcheck::MaxBeamEnergy))
        RefuseArgument("The incident energy must be in the range " + Modelcheck::BeamEnergyLimits() + ", not " +
                       Modelcheck::ValueText(Value));
}
void CheckTheta(double Value)
{
    CheckRange(Value, "scattering angle", Modelcheck::MinThetaDeg, Modelcheck::MaxThetaDeg, "°");
}
void CheckAlpha(double Value) { CheckRange(Value, "incident angle", 0, 89.99, "°"); }
// The exit angle may exceed 90°, so beta's upper limit comes from Modelcheck, unlike alpha's fixed
// 89.99°.
void CheckBeta(double Value) { CheckRange(Value, "exit angle", 0, Modelcheck::MaxBetaDeg, "°"); }
void CheckEnergyWidth(double Value, const char* What)
{
    if (!Modelcheck::EnergyWidthAllowed(Value))
        RefuseArgument(std::string("The ") + What + " must be in the range " + Modelcheck::EnergyWidthLimits() +
                       ", not " + Modelcheck::ValueText(Value));
}
// A time of the electronics, in seconds or (Scale 1e6) in microseconds.
void CheckElectronicsTime(double Value, const char* What, double Scale = 1)
{
    // With Scale 1e6 both the limit and the unit in the text are in microseconds, matching the
    // rise time put; with Scale 1 they are in seconds. NaN fails the negated test.
    if (!(Value >= 0 && Value <= Modelcheck::MaxElectronicsTime * Scale))
        RefuseArgument(std::string("The ") + What + " must be in the range 0 to " +
                       Modelcheck::LimitText(Modelcheck::MaxElectronicsTime * Scale) + (Scale == 1 ? " s" : " µs") +
                       ", not " + Modelcheck::ValueText(Value));
}
void CheckParticlesSr(double Value)
{
    if (!Modelcheck::ParticlesSrAllowed(Value))
        RefuseArgument("The value for particles*sr must be in the range " + Modelcheck::ParticlesSrLimits() + ", not " +
                       Modelcheck::ValueText(Value));
}
void CheckOffset(double Value)
{
    if (!Modelcheck::CalibrationOffsetAllowed(Value))
        RefuseArgument("The calibration offset must be in the range " + Modelcheck::CalibrationOffsetLimits() +
                       ", not " + Modelcheck::ValueText(Value));
}
void CheckLinear(double Value)
{
    if (!Modelcheck::EnergyPerChannelAllowed(Value))
        RefuseArgument("The energy per channel must be " + Modelcheck::EnergyPerChannelLimit() + ", not " +
                       Modelcheck::ValueText(Value));
}
void CheckQuadratic(double Value)
{
    if (!Modelcheck::CalibrationQuadraticAllowed(Value))
        RefuseArgument("The quadratic calibration term must be in the range " +
                       Modelcheck::CalibrationQuadraticLimits() + ", not " + Modelcheck::ValueText(Value));
}

} // namespace

TSetup::TSetup(QObject* parent) : QObject(parent) {}

template <class F>
auto TSetup::Guarded(F&& member)
{
    return Automation::guarded(*this, std::forward<F>(member));
}

// --- beam and geometry ---

double TSetup::get_Energy()
{
    // E0 is returned as the model holds it, without conversion.
    return Guarded([&] { return Model().E0; });
}
void TSetup::put_Energy(double Value)
{
    ChangeModel(*this, [&] {
        CheckEnergy(Value);
        Model().E0 = Value;
        TellSetup(ncValue);
    });
}
double TSetup::get_Theta()
{
    return Guarded([&] { return Model().Theta() * Units::RadToDeg; });
}
void TSetup::put_Theta(double Value)
{
    ChangeModel(*this, [&] {
        CheckTheta(Value);
        // The angle as read (in degrees) again changes nothing; a new angle
        // drops the reaction choice, as in the setup dialog.
        if (Value == Model().Theta() * Units::RadToDeg)
            return;
        // Compared in radians after SetTheta: scTheta, which drops the reaction choice, goes out
        // only when the stored angle changed; otherwise the plain value notice is posted.
        const double before = Model().Theta();
        Model().SetTheta(Value * Units::DegToRad);
        TellSetup(Model().Theta() != before ? int(scTheta) : int(ncValue));
    });
}
double TSetup::get_Alpha()
{
    return Guarded([&] { return Model().Alpha() * Units::RadToDeg; });
}
void TSetup::put_Alpha(double Value)
{
    ChangeModel(*this, [&] {
        CheckAlpha(Value);
        // An equal angle in degrees returns before SetAlpha and posts no notice.
        if (Value == Model().Alpha() * Units::RadToDeg)
            return;
        Model().SetAlpha(Value * Units::DegToRad);
        TellSetup(ncValue);
    });
}
double TSetup::get_Beta()
{
    return Guarded([&] { return Model().Beta() * Units::RadToDeg; });
}
void TSetup::put_Beta(double Value)
{
    ChangeModel(*this, [&] {
        // 0° to 90° reflection, beyond 90° transmission; as documents hold it, never folded.
        CheckBeta(Value);
        if (Value == Model().Beta() * Units::RadToDeg)
            return;
        Model().SetBeta(Value * Units::DegToRad);
        TellSetup(ncValue);
    });
}
double TSetup::get_ParticlesSr()
{
    return Guarded([&] { return Model().NdO; });
}
void TSetup::put_ParticlesSr(double Value)
{
    ChangeModel(*this, [&] {
        CheckParticlesSr(Value);
        Model().NdO = Value;
        TellSetup(ncValue);
    });
}

double TSetup::get_Beamspread()
{
    // The beam spread is kept as two sigmas, slow and sup; the interface width is their sum times
    // SigmaToHWHM, so a symmetric spread of sigma s reads as 2s * SigmaToHWHM.
    return Guarded([&] { return (Model().BeamSpread.slow + Model().BeamSpread.sup) * Units::SigmaToHWHM; });
}

void TSetup::put_Beamspread(double Value)
{
    ChangeModel(*this, [&] {
        CheckEnergyWidth(Value, "beam energy spread");
        // Compared with the width as read, so a put of the value just got changes neither half and
        // posts no notice.
        if (Value == (Model().BeamSpread.slow + Model().BeamSpread.sup) * Units::SigmaToHWHM)
            return;
        // Both halves get the same sigma, which makes the spread symmetric even when it was not
        // before.
        Model().BeamSpread.slow = Value * Units::FWHMToSigma;
        Model().BeamSpread.sup = Model().BeamSpread.slow;
        TellSetup(ncValue);
    });
}

// Computes beta for the chosen standard geometry from the current alpha and theta, remembers the
// geometry in ForcedGeometry and returns beta in degrees as the model holds it after SetBeta.
double TSetup::SetBeta(int Geometry)
{
    return ChangeModel(*this, [&] {
        // An unlisted geometry is refused before anything changes.
        CheckOption(Geometry, Modelcheck::Options::StandardGeometry);
        ::TSetup& m = Model();
        m.SetBeta(TBetaForm::CalculateBeta(m.Alpha(), m.Theta(), Geometry));
        m.ForcedGeometry = Geometry;
        TellSetup(ncValue);
        return m.Beta() * Units::RadToDeg;
    });
}

// --- calibration and resolution ---

double TSetup::get_CalibrationOffset()
{
    return Guarded([&] { return Model().Calibration.b(); });
}
void TSetup::put_CalibrationOffset(double Value)
{
    ChangeModel(*this, [&] {
        CheckOffset(Value);
        Model().Calibration.Set_b(Value);
        TellSetup(scCalibration);
    });
}
double TSetup::get_CalibrationLinear()
{
    return Guarded([&] { return Model().Calibration.a(); });
}
void TSetup::put_CalibrationLinear(double Value)
{
    ChangeModel(*this, [&] {
        CheckLinear(Value);
        Model().Calibration.Set_a(Value);
        TellSetup(scCalibration);
    });
}
double TSetup::get_CalibrationQuadratic()
{
    return Guarded([&] { return Model().Calibration.c(); });
}
void TSetup::put_CalibrationQuadratic(double Value)
{
    ChangeModel(*this, [&] {
        CheckQuadratic(Value);
        Model().Calibration.Set_c(Value);
        TellSetup(scCalibration);
    });
}
double TSetup::get_DetectorResolution()
{
    return Guarded([&] { return Model().SSDEnergyResolution.FWHM(); });
}
void TSetup::put_DetectorResolution(double Value)
{
    ChangeModel(*this, [&] {
        CheckEnergyWidth(Value, "detector resolution");
        Model().SSDEnergyResolution.SetFWHM(Value);
        TellSetup(ncValue);
    });
}

// --- times and pile-up ---

double TSetup::get_RealTime()
{
    return Guarded([&] { return Model().TReal; });
}
void TSetup::put_RealTime(double Value)
{
    ChangeModel(*this, [&] {
        // No upper limit here; scLiveTime is the notice shared by all the time and pile-up puts.
        CheckNumber(Value, "real time", TAllowed::NonNegative);
        Model().TReal = Value;
        TellSetup(scLiveTime);
    });
}
// LifeTime and LiveTime are two names of the same TLive value.
double TSetup::get_LifeTime() { return get_LiveTime(); }
void TSetup::put_LifeTime(double Value) { put_LiveTime(Value); }
double TSetup::get_LiveTime()
{
    return Guarded([&] { return Model().TLive; });
}
void TSetup::put_LiveTime(double Value)
{
    ChangeModel(*this, [&] {
        CheckNumber(Value, "live time", TAllowed::NonNegative);
        Model().TLive = Value;
        TellSetup(scLiveTime);
    });
}
double TSetup::get_RiseTime()
{
    return Guarded([&] { return Model().PulseRiseTime * PerMicroSecond; });
}
void TSetup::put_RiseTime(double Value)
{
    ChangeModel(*this, [&] {
        CheckElectronicsTime(Value, "pulse rise time", PerMicroSecond);
        // Compared in microseconds against the value a get would answer; an equal put changes
        // nothing.
        if (Value == Model().PulseRiseTime * PerMicroSecond)
            return;
        Model().PulseRiseTime = Value * MicroSecond;
        TellSetup(scLiveTime);
    });
}
double TSetup::get_PURResolution()
{
    return Guarded([&] { return Model().PURTime; });
}
void TSetup::put_PURResolution(double Value)
{
    ChangeModel(*this, [&] {
        // The pile-up rejector time is in seconds (Scale 1), unlike the rise time.
        CheckElectronicsTime(Value, "pile-up rejector resolution");
        Model().PURTime = Value;
        TellSetup(scLiveTime);
    });
}
bool TSetup::get_PUROn()
{
    return Guarded([&] { return Model().PUROn; });
}
void TSetup::put_PUROn(bool Value)
{
    ChangeModel(*this, [&] {
        // Flags take any value; there is nothing to check.
        Model().PUROn = Value;
        TellSetup(scLiveTime);
    });
}
bool TSetup::get_LTCorrection()
{
    return Guarded([&] { return Model().CalculateLiveTimeCorrection; });
}
void TSetup::put_LTCorrection(bool Value)
{
    ChangeModel(*this, [&] {
        Model().CalculateLiveTimeCorrection = Value;
        TellSetup(scLiveTime);
    });
}
bool TSetup::get_PUCalculation()
{
    return Guarded([&] { return Model().CalculatePileup; });
}
void TSetup::put_PUCalculation(bool Value)
{
    ChangeModel(*this, [&] {
        Model().CalculatePileup = Value;
        TellSetup(scLiveTime);
    });
}

// --- detector ---

int TSetup::get_DetectorType()
{
    return Guarded([&] { return int(Model().DetectorType); });
}
void TSetup::put_DetectorType(int Value)
{
    ChangeModel(*this, [&] {
        // The type must be one of Modelcheck's listed options; scDetectorType gives it its own
        // notice code.
        CheckOption(Value, Modelcheck::Options::DetectorType);
        Model().DetectorType = Value;
        TellSetup(scDetectorType);
    });
}
double TSetup::get_TOFLength()
{
    return Guarded([&] { return Model().TOFLength; });
}
void TSetup::put_TOFLength(double Value)
{
    ChangeModel(*this, [&] {
        CheckNumber(Value, "time-of-flight length", TAllowed::NonNegative);
        Model().TOFLength = Value;
        TellSetup(ncValue);
    });
}
double TSetup::get_TOFTimeResolution()
{
    return Guarded([&] { return Model().TOFTimeResolution.FWHM(); });
}
void TSetup::put_TOFTimeResolution(double Value)
{
    ChangeModel(*this, [&] {
        // The TOF time resolution is held to the electronics-time limits in seconds and stored as
        // a full width.
        CheckElectronicsTime(Value, "time resolution");
        Model().TOFTimeResolution.SetFWHM(Value);
        TellSetup(ncValue);
    });
}

bool TSetup::ReadDetectorSensitivity(const QString& FileName, int Format)
{
    return Guarded([&] {
        // Runs under Guarded with its own busy check rather than ChangeModel, and answers what the
        // main window's reader returns for the file and format.
        RefuseWhileBusy();
        return MainWindow().ReadSensitivityFile(FileName.toStdString(), Format);
    });
}

int TSetup::get_DetectorSensitivity()
{
    // 1 means no sensitivity file name is held, 2 that one is.
    return Guarded([&] { return Model().DetectorSensitivity.FileName.empty() ? 1 : 2; });
}

void TSetup::put_DetectorSensitivity(int Value)
{
    ChangeModel(*this, [&] {
        // Only 1 acts, resetting the sensitivity; any other value returns without change or error,
        // since a file comes only through ReadDetectorSensitivity.
        if (Value != 1)
            return;
        Model().DetectorSensitivity.Reset();
        TellSetup(ncValue);
    });
}

QString TSetup::get_DetectorSensitivityFileName()
{
    return Guarded([&] { return QString::fromStdString(Model().DetectorSensitivity.FileName); });
}

// --- copy of another setup ---

namespace {

// Reads the getter `member` of the Setup object S; throws when it fails.
class TRemoteSetup {
public:
    // Holds a copy of the bus and the source reference for the getter calls that follow.
    TRemoteSetup(const QDBusConnection& bus, const Automation::TObjectRef& S) : bus_(bus), s_(S) {}

    QVariant Get(const char* member) const
    {
        // The member name gets a get_ prefix: Get("Alpha") calls get_Alpha on the source's service
        // and path.
        QDBusMessage call = QDBusMessage::createMethodCall(s_.service, s_.path.path(), QLatin1String(SetupInterface),
                                                           QLatin1String("get_") + QLatin1String(member));
        // This process's own calls are served while it waits: a source
        // copying from us at the same time gets its answers.
        const QDBusMessage reply = Automation::callServingEvents(bus_, call, TSetup::SetEqualTimeoutMs);
        // An error reply, or a reply with no value, throws with the member's name and the reply's
        // error text.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            throw std::runtime_error("SetEqual: the source setup did not answer " + std::string(member) + ": " +
                                     reply.errorMessage().toStdString());
        return reply.arguments().constFirst();
    }
    // QVariant conversions give 0 or false for a value of another kind, which the checks then
    // judge.
    double Real(const char* member) const { return Get(member).toDouble(); }
    int Integer(const char* member) const { return Get(member).toInt(); }
    bool Boolean(const char* member) const { return Get(member).toBool(); }

private:
    QDBusConnection bus_;
    Automation::TObjectRef s_;
};

} // namespace

void TSetup::SetEqual(const Automation::TObjectRef& S)
{
    ChangeModel(*this, [&] {
        if (S.service.isEmpty() || S.path.path().isEmpty())
            throw std::runtime_error("SetEqual: no source setup given.");
        // A call over D-Bus uses the caller's connection; a C++ caller uses the session bus.
        const QDBusConnection bus = calledFromDBus() ? connection() : QDBusConnection::sessionBus();
        // Only a source at this object's path can be this object; a well-known name is resolved to
        // its unique owner (unique names begin with ':') before it is compared with this
        // connection's own.
        if (S.path.path() == QLatin1String(SetupPath) && bus.isConnected()) {
            QString owner = S.service;
            if (!owner.startsWith(QLatin1Char(':')) && bus.interface())
                owner = bus.interface()->serviceOwner(S.service).value();
            // Our own setup is already equal to itself.
            if (owner == bus.baseService())
                return;
        }
        const TRemoteSetup source(bus, S);
        ::TSetup& m = Model();
        // Theta before the copy, to decide after the stores whether scTheta joins the notice.
        const double theta = m.Theta();
        // Each value is read first and held to the limits of its put; a
        // value refused copies nothing. A read that fails copies what was
        // read before it.
        struct TCopied {
            std::function<void()> check;
            std::function<void()> store;
        };
        std::vector<TCopied> copied;
        // Reads at once, so a failing getter throws here; the value is captured by copy into a
        // queued check and store.
        auto real = [&](const char* member, std::function<void(double)> check, std::function<void(double)> store) {
            const double v = source.Real(member);
            copied.push_back({[=] { check(v); }, [=] { store(v); }});
        };
        auto flag = [&](const char* member, bool& field) {
            const bool v = source.Boolean(member);
            // No check for flags; the store writes through the reference into the model's field.
            copied.push_back({[] {}, [v, &field] { field = v; }});
        };
        auto nonNegative = [](const char* what) {
            return [what](double v) { CheckNumber(v, what, TAllowed::NonNegative); };
        };
        // All checks run before any store, so the first refused value throws and leaves the model
        // untouched; one notice covers every copied group, with scTheta only when theta moved.
        auto apply = [&] {
            for (const TCopied& c : copied)
                c.check();
            for (const TCopied& c : copied)
                c.store();
            if (!copied.empty())
                TellSetup(scCalibration | scLiveTime | scDetectorType | (m.Theta() != theta ? scTheta : 0));
        };
        try {
            // Reads go in this order and the stores run in the same order, alpha and beta before
            // theta.
            real("Alpha", CheckAlpha, [&](double v) { m.SetAlpha(v * Units::DegToRad); });
            real("Beta", CheckBeta, [&](double v) { m.SetBeta(v * Units::DegToRad); });
            real("Theta", CheckTheta, [&](double v) { m.SetTheta(v * Units::DegToRad); });
            // A setup whose document left the beam energy open (0) is copied as it is.
            real(
                "Energy", [](double v) { v == 0 ? void() : CheckEnergy(v); }, [&](double v) { m.E0 = v; });
            real("ParticlesSr", CheckParticlesSr, [&](double v) { m.NdO = v; });
            // The detector type is read as an integer and queued with its option check by hand,
            // since real() takes doubles.
            const int type = source.Integer("DetectorType");
            copied.push_back({[type] { CheckOption(type, Modelcheck::Options::DetectorType); },
                              [&m, type] { m.DetectorType = type; }});
            real("TOFLength", nonNegative("time-of-flight length"), [&](double v) { m.TOFLength = v; });
            real(
                "TOFTimeResolution", [](double v) { CheckElectronicsTime(v, "time resolution"); },
                [&](double v) { m.TOFTimeResolution.SetFWHM(v); });
            flag("LTCorrection", m.CalculateLiveTimeCorrection);
            flag("PUCalculation", m.CalculatePileup);
            real("RealTime", nonNegative("real time"), [&](double v) { m.TReal = v; });
            real("LiveTime", nonNegative("live time"), [&](double v) { m.TLive = v; });
            real(
                "RiseTime", [](double v) { CheckElectronicsTime(v, "pulse rise time", PerMicroSecond); },
                [&](double v) { m.PulseRiseTime = v * MicroSecond; });
            flag("PUROn", m.PUROn);
            real(
                "PURResolution", [](double v) { CheckElectronicsTime(v, "pile-up rejector resolution"); },
                [&](double v) { m.PURTime = v; });
            real("CalibrationOffset", CheckOffset, [&](double v) { m.Calibration.Set_b(v); });
            real("CalibrationLinear", CheckLinear, [&](double v) { m.Calibration.Set_a(v); });
            real("CalibrationQuadratic", CheckQuadratic, [&](double v) { m.Calibration.Set_c(v); });
        } catch (const std::exception&) {
            apply();
            throw;
        }
        // Every read succeeded: check all, store all, post the notice.
        apply();
    });
}

} // namespace uOleAuto
