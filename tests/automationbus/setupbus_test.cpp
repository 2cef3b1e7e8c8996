// The setup, calculation and projectile objects of real Tarvex processes on
// a private bus: their introspected interfaces, and SetEqual between two
// processes (what it copies, its own setup, a source that answers only in
// part or has gone, two processes copying from each other at once).

#include "introspection.h"
#include "tarvexbus.h"

#include "platform/dbus/automation.h"
#include "platform/dbus/client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <QVariant>

#include <cstdio>
#include <iterator>
#include <set>

namespace {

using testsupport::TMember;

// Methods, then get_X/put_X for a property X, in the interfaces' order.
const TMember SetupMembers[] = {
    {"get_Energy", 1, "", "d"},
    {"put_Energy", 1, "d", ""},
    {"get_Theta", 2, "", "d"},
    {"put_Theta", 2, "d", ""},
    {"get_Alpha", 3, "", "d"},
    {"put_Alpha", 3, "d", ""},
    {"get_Beta", 4, "", "d"},
    {"put_Beta", 4, "d", ""},
    {"get_ParticlesSr", 5, "", "d"},
    {"put_ParticlesSr", 5, "d", ""},
    {"get_CalibrationOffset", 6, "", "d"},
    {"put_CalibrationOffset", 6, "d", ""},
    {"get_CalibrationLinear", 7, "", "d"},
    {"put_CalibrationLinear", 7, "d", ""},
    {"get_CalibrationQuadratic", 8, "", "d"},
    {"put_CalibrationQuadratic", 8, "d", ""},
    {"get_DetectorResolution", 9, "", "d"},
    {"put_DetectorResolution", 9, "d", ""},
    {"get_Beamspread", 10, "", "d"},
    {"put_Beamspread", 10, "d", ""},
    {"get_RealTime", 11, "", "d"},
    {"put_RealTime", 11, "d", ""},
    {"get_LifeTime", 12, "", "d"},
    {"put_LifeTime", 12, "d", ""},
    {"get_RiseTime", 13, "", "d"},
    {"put_RiseTime", 13, "d", ""},
    {"get_PURResolution", 14, "", "d"},
    {"put_PURResolution", 14, "d", ""},
    {"get_PUROn", 15, "", "b"},
    {"put_PUROn", 15, "b", ""},
    {"get_LTCorrection", 16, "", "b"},
    {"put_LTCorrection", 16, "b", ""},
    {"get_PUCalculation", 17, "", "b"},
    {"put_PUCalculation", 17, "b", ""},
    {"get_LiveTime", 18, "", "d"},
    {"put_LiveTime", 18, "d", ""},
    {"get_DetectorType", 19, "", "i"},
    {"put_DetectorType", 19, "i", ""},
    {"get_TOFLength", 20, "", "d"},
    {"put_TOFLength", 20, "d", ""},
    {"get_TOFTimeResolution", 21, "", "d"},
    {"put_TOFTimeResolution", 21, "d", ""},
    {"SetBeta", 22, "i", "d"},
    {"ReadDetectorSensitivity", 201, "si", "b"},
    {"get_DetectorSensitivity", 202, "", "i"},
    {"put_DetectorSensitivity", 202, "i", ""},
    {"get_DetectorSensitivityFileName", 203, "", "s"},
    {"SetEqual", 204, "(so)", ""},
};
// Entries come in get/put pairs that share one number; get_Accuracy has no put, so 57 entries
// cover 29 numbers (1 to 21 and 201 to 208).
const TMember CalcMembers[] = {
    {"get_dEin", 1, "", "d"},
    {"put_dEin", 1, "d", ""},
    {"get_dEout", 2, "", "d"},
    {"put_dEout", 2, "d", ""},
    {"get_Emin", 3, "", "d"},
    {"put_Emin", 3, "d", ""},
    {"get_Straggling", 4, "", "b"},
    {"put_Straggling", 4, "b", ""},
    {"get_Isotopes", 5, "", "b"},
    {"put_Isotopes", 5, "b", ""},
    {"get_DualScattering", 6, "", "b"},
    {"put_DualScattering", 6, "b", ""},
    {"get_MultipleScattering", 7, "", "b"},
    {"put_MultipleScattering", 7, "b", ""},
    {"get_AutoStepwidthIn", 8, "", "b"},
    {"put_AutoStepwidthIn", 8, "b", ""},
    {"get_AutoStepwidthOut", 9, "", "b"},
    {"put_AutoStepwidthOut", 9, "b", ""},
    {"get_NumberOfDVariations", 10, "", "i"},
    {"put_NumberOfDVariations", 10, "i", ""},
    {"get_NumberOfAngleVariations", 11, "", "i"},
    {"put_NumberOfAngleVariations", 11, "i", ""},
    {"get_ElementSpectra", 12, "", "b"},
    {"put_ElementSpectra", 12, "b", ""},
    {"get_IsotopeSpectra", 13, "", "b"},
    {"put_IsotopeSpectra", 13, "b", ""},
    {"get_ZBStopping", 14, "", "b"},
    {"put_ZBStopping", 14, "b", ""},
    {"get_HighEnergyStopping", 15, "", "b"},
    {"put_HighEnergyStopping", 15, "b", ""},
    {"get_SubstrateRoughnessDimension", 16, "", "i"},
    {"put_SubstrateRoughnessDimension", 16, "i", ""},
    {"get_StragglingModel", 17, "", "i"},
    {"put_StragglingModel", 17, "i", ""},
    {"get_ScreeningModel", 18, "", "i"},
    {"put_ScreeningModel", 18, "i", ""},
    {"get_PUModel", 19, "", "i"},
    {"put_PUModel", 19, "i", ""},
    {"get_LogFile", 20, "", "b"},
    {"put_LogFile", 20, "b", ""},
    {"get_CreateSpectrum", 21, "", "b"},
    {"put_CreateSpectrum", 21, "b", ""},
    {"get_CrossSecStraggling", 201, "", "i"},
    {"put_CrossSecStraggling", 201, "i", ""},
    {"get_StragglingShape", 202, "", "i"},
    {"put_StragglingShape", 202, "i", ""},
    {"get_DualScatteringRoughness", 203, "", "i"},
    {"put_DualScatteringRoughness", 203, "i", ""},
    {"get_StoppingModel", 204, "", "i"},
    {"put_StoppingModel", 204, "i", ""},
    {"get_NuclearStoppingModel", 205, "", "i"},
    {"put_NuclearStoppingModel", 205, "i", ""},
    {"get_CreateSpectrumFromLayerNr", 206, "", "i"},
    {"put_CreateSpectrumFromLayerNr", 206, "i", ""},
    {"get_Accuracy", 207, "", "i"},
    {"get_CalculateToEMin", 208, "", "b"},
    {"put_CalculateToEMin", 208, "b", ""},
};
// Numbering starts at 4 here: six entries, three numbers.
const TMember ProjectileMembers[] = {
    {"get_Name", 4, "", "s"},   {"put_Name", 4, "s", ""}, {"get_Charge", 5, "", "i"},
    {"put_Charge", 5, "i", ""}, {"get_Mass", 6, "", "d"}, {"put_Mass", 6, "d", ""},
};

// One object of a Tarvex process.
struct TRemote {
    // The client connection that every call of this object goes out on.
    QDBusConnection bus;
    // Gives the service and object path that each message is addressed to.
    Automation::TAutomationObject object;
    // The full interface name, the class name appended to the common prefix (for example
    // org.orlavik.Tarvex.ISetup).
    QString interface;

    // Builds the call without sending it, so that a caller can send it itself (blocking,
    // asynchronously or while serving events).
    QDBusMessage message(const QString& member, const QVariantList& args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, member);
        m.setArguments(args);
        return m;
    }
    // The answer of `member`; an error reply fails the test.
    QVariant call(const QString& member, const QVariantList& args = {}) const
    {
        // Blocks for up to 20000 ms; a timeout comes back as an error reply and so fails the test
        // too.
        const QDBusMessage reply = bus.call(message(member, args), QDBus::Block, 20000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << member.toStdString() << ": " << reply.errorMessage().toStdString();
        // value(0) gives an invalid QVariant for a put's empty reply, so the same path serves
        // getters and setters.
        return reply.arguments().value(0);
    }
    double get(const char* property) const { return call(QStringLiteral("get_") + QLatin1String(property)).toDouble(); }
    // Always sends a double, whatever the property's declared signature.
    void put(const char* property, double value) const
    {
        call(QStringLiteral("put_") + QLatin1String(property), {value});
    }
    // SetEqual(S); the reply (an error reply included), serving this
    // process's own objects meanwhile.
    QDBusMessage setEqual(const Automation::TObjectRef& S) const
    {
        // Sent through callServingEvents rather than call(), so an error reply is handed back to
        // the test instead of failing it; several tests expect ErrorMessage.
        QDBusMessage m = message(QStringLiteral("SetEqual"));
        // The single argument is the source's reference, matching the (so) signature of SetEqual
        // in the member table.
        m.setArguments({QVariant::fromValue(S)});
        return Automation::callServingEvents(bus, m, 20000);
    }
    // The reference another process's SetEqual takes as its source.
    Automation::TObjectRef ref() const { return object.ref(); }
};

// A source setup in the test process that knows its angles only: any other
// getter is answered with UnknownMethod.
class TAnglesOnly : public QDBusVirtualObject {
public:
    // Replies as a double to three getters only, so a copy that reads anything else gets an error
    // partway through.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        static const QHash<QString, double> angles = {
            {QStringLiteral("get_Alpha"), 12}, {QStringLiteral("get_Beta"), 21}, {QStringLiteral("get_Theta"), 151}};
        // The error message is the member's own name, which lets a test find the failing field in
        // the error SetEqual passes on.
        if (angles.contains(message.member()))
            connection.send(message.createReply(angles.value(message.member())));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        // Returning true marks the message handled; any reply, success or error, is sent here.
        return true;
    }
    // An empty introspection: callers must call members directly, without discovering them.
    QString introspect(const QString&) const override { return {}; }
};

// A source setup in the test process that answers every getter SetEqual
// reads from a table (numbers as doubles, as a script's own object may).
class TSetupTable : public QDBusVirtualObject {
public:
    // Public and mutable so that a test can swap one entry for a bad value and put it back; flags
    // such as LTCorrection are held as 0 rather than as booleans.
    QHash<QString, double> values = {
        {QStringLiteral("get_Alpha"), 12},
        {QStringLiteral("get_Beta"), 21},
        {QStringLiteral("get_Theta"), 151},
        {QStringLiteral("get_Energy"), 0},
        {QStringLiteral("get_ParticlesSr"), 3e12},
        {QStringLiteral("get_DetectorType"), 0},
        {QStringLiteral("get_TOFLength"), 1},
        {QStringLiteral("get_TOFTimeResolution"), 0.2},
        {QStringLiteral("get_LTCorrection"), 0},
        {QStringLiteral("get_PUCalculation"), 0},
        {QStringLiteral("get_RealTime"), 100},
        {QStringLiteral("get_LiveTime"), 90},
        {QStringLiteral("get_RiseTime"), 0.5},
        {QStringLiteral("get_PUROn"), 0},
        {QStringLiteral("get_PURResolution"), 0},
        {QStringLiteral("get_CalibrationOffset"), 20},
        {QStringLiteral("get_CalibrationLinear"), 1.9},
        {QStringLiteral("get_CalibrationQuadratic"), 0},
    };
    // Same dispatch as TAnglesOnly, but over the mutable table.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (values.contains(message.member()))
            connection.send(message.createReply(values.value(message.member())));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

} // namespace

// Each test starts its own Tarvex processes through a fresh client and releases them at the end.
class SetupBusTest : public testsupport::TarvexBusTest {
protected:
    // A new client with its own Tarvex: App and the object of `cls`.
    struct TTarvex {
        // Owns the connection; the TRemote below holds a copy of it.
        std::unique_ptr<Automation::TAutomationClient> client;
        Automation::TAutomationObject app;
        // Despite its name it holds whichever class start was given, Calc or Projectile included.
        TRemote setup;
    };
    TTarvex start(const QString& cls = QStringLiteral("Setup"))
    {
        // QDBusConnection has no default constructor, so an unconnected one named by an empty
        // string fills the field until the real object is known.
        TTarvex t{
            std::make_unique<Automation::TAutomationClient>(newClient()), {}, {QDBusConnection(QString()), {}, {}}};
        t.app = t.client->create(QStringLiteral("Tarvex.App"));
        EXPECT_TRUE(t.app) << t.app.error.message().toStdString();
        const auto object = t.client->create(QStringLiteral("Tarvex.") + cls);
        EXPECT_TRUE(object) << object.error.message().toStdString();
        // The class object must come from the same process as App, otherwise later pids and
        // releases would point at a different Tarvex.
        EXPECT_EQ(object.service, t.app.service);
        t.setup = TRemote{t.client->connection(), object, QStringLiteral("org.orlavik.Tarvex.I") + cls};
        return t;
    }
    // The pid is read first because releasing both objects is expected to end the process, after
    // which serverPid could no longer find it.
    void finish(TTarvex& t)
    {
        const qint64 pid = serverPid(t.app.service);
        t.client->release(t.setup.object);
        t.client->release(t.app);
        // Checks that releasing the class object and App lets the process exit.
        EXPECT_TRUE(waitForExit(pid));
    }
};

// For each class a separate Tarvex is started, its interface is introspected and compared with the
// table, then the process is finished.
TEST_F(SetupBusTest, TheIntrospectedInterfacesHaveEveryMemberInOrder)
{
    struct TInterface {
        const char* cls;
        const TMember* members;
        size_t count;
        // The count of distinct numbers in the table, for example Setup: 1 to 22 plus 201 to 204
        // gives 26.
        size_t dispIds;
    };
    const TInterface interfaces[] = {
        {"Setup", SetupMembers, std::size(SetupMembers), 26},
        {"Calc", CalcMembers, std::size(CalcMembers), 29},
        {"Projectile", ProjectileMembers, std::size(ProjectileMembers), 3},
    };
    // Pins the table sizes so that an entry dropped by mistake fails at compile time; Setup has 21
    // paired properties (42) plus six more entries, making 48.
    static_assert(std::size(SetupMembers) == 48 && std::size(CalcMembers) == 57 && std::size(ProjectileMembers) == 6);
    for (const TInterface& i : interfaces) {
        TTarvex t = start(QString::fromLatin1(i.cls));
        QString error;
        const auto seen = testsupport::introspectMethods(t.setup.bus, t.setup.object.service,
                                                         t.setup.object.path.path(), t.setup.interface, &error);
        ASSERT_TRUE(error.isEmpty()) << i.cls << ": " << error.toStdString();
        SCOPED_TRACE(i.cls);
        // seen is matched against the table's names, signatures, order and number count.
        testsupport::expectMembers(seen, i.members, i.count, i.dispIds);
        finish(t);
    }
}

TEST_F(SetupBusTest, SetEqualCopiesGeometryAndTimesButNotSpreadOrResolution)
{
    // Two clients, two processes: the copy has to cross between processes over the bus.
    TTarvex a = start(), b = start();
    ASSERT_NE(a.app.service, b.app.service);
    const TRemote& target = a.setup;
    const TRemote& source = b.setup;
    // The source gets values that differ from the target's, so a copied value can be told apart
    // from one left as it was.
    source.put("Alpha", 12.5);
    source.put("Beta", 33);
    source.put("Theta", 158);
    source.put("RiseTime", 0.3);
    source.put("Energy", 2500);
    source.put("CalibrationLinear", 1.75);
    source.put("Beamspread", 15);
    source.put("DetectorResolution", 18);
    // The target's own spread and resolution, which the copy must leave alone.
    target.put("Beamspread", 5);
    target.put("DetectorResolution", 11);

    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = target.setEqual(source.ref());
    // The time is printed only, never asserted.
    const qint64 ms = clock.elapsed();
    std::printf("SetEqual across two Tarvex processes: %lld ms\n", static_cast<long long>(ms));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Degrees and microseconds go through the model's units on the way.
    for (const char* p : {"Alpha", "Beta", "Theta", "RiseTime", "Energy", "CalibrationLinear"})
        EXPECT_DOUBLE_EQ(target.get(p), source.get(p)) << p;
    // 10 × 0.424660900146 × 1.177410022515 is 5 up to rounding; EXPECT_EQ asks for exactly this
    // double, so the target keeps its own 5 rather than the source's 15.
    EXPECT_EQ(target.get("Beamspread"), (5 * 0.424660900146 + 5 * 0.424660900146) * 1.177410022515);
    // Resolution stays 11, not the source's 18.
    EXPECT_EQ(target.get("DetectorResolution"), 11);

    // Its own setup: answered (a copy that asked itself over the bus would
    // meet the read's timeout), nothing changes.
    const QDBusMessage self = target.setEqual(target.ref());
    // An answer at all is the check; a copy that read its own setup over the bus would block on
    // itself until the timeout.
    EXPECT_EQ(self.type(), QDBusMessage::ReplyMessage) << self.errorMessage().toStdString();
    // Alpha is still the 12.5 copied earlier.
    EXPECT_DOUBLE_EQ(target.get("Alpha"), source.get("Alpha"));

    // Both copy from each other at the same time: both answer.
    target.put("Alpha", 40);
    // Each process gets a SetEqual naming the other, sent asynchronously so that both are in
    // flight together.
    QDBusMessage one = target.message(QStringLiteral("SetEqual")), two = source.message(QStringLiteral("SetEqual"));
    one.setArguments({QVariant::fromValue(source.ref())});
    two.setArguments({QVariant::fromValue(target.ref())});
    // Sent on two different client connections, so neither call waits behind the other in this
    // test.
    QDBusPendingCall first = target.bus.asyncCall(one, 20000), second = b.client->connection().asyncCall(two, 20000);
    first.waitForFinished();
    second.waitForFinished();
    // A timeout after 20000 ms would make isError true, so these checks catch two processes
    // waiting on each other.
    EXPECT_FALSE(first.isError()) << first.error().message().toStdString();
    EXPECT_FALSE(second.isError()) << second.error().message().toStdString();

    // A source whose process has gone: an error.
    const double alpha = target.get("Alpha");
    // The reference is taken while b still runs; after the kill only its service name and path
    // remain.
    const Automation::TObjectRef gone = source.ref();
    // b is not finished later, since its process is already gone.
    killRecorded(serverPid(b.app.service));
    const QDBusMessage failed = target.setEqual(gone);
    EXPECT_EQ(failed.type(), QDBusMessage::ErrorMessage);
    // Not the read's timeout: the copy learns at once that the source is gone.
    EXPECT_EQ(failed.errorMessage().indexOf(QStringLiteral("Did not receive a reply")), -1)
        << failed.errorMessage().toStdString();
    // A failed copy changes nothing the target had.
    EXPECT_EQ(target.get("Alpha"), alpha);
    finish(a);
}

// The source is a virtual object on a fresh client connection of this test process, answering the
// three angles and nothing else.
TEST_F(SetupBusTest, SetEqualKeepsWhatItCopiedBeforeASourceFailed)
{
    TTarvex a = start();
    const double energy = a.setup.get("Energy");
    QDBusConnection sourceBus = newClient();
    TAnglesOnly angles;
    ASSERT_TRUE(sourceBus.registerVirtualObject(QStringLiteral("/org/orlavik/Tarvex/Setup"), &angles));
    // Source reference: the connection's unique bus name plus the registered path.
    const QDBusMessage reply =
        a.setup.setEqual({sourceBus.baseService(), QDBusObjectPath(QStringLiteral("/org/orlavik/Tarvex/Setup"))});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // The failure names the first field the source could not give.
    EXPECT_NE(reply.errorMessage().indexOf(QLatin1String("Energy")), -1) << reply.errorMessage().toStdString();
    // The angles read before the failure stay copied: 12, 21 and 151 from TAnglesOnly.
    EXPECT_DOUBLE_EQ(a.setup.get("Alpha"), 12);
    EXPECT_DOUBLE_EQ(a.setup.get("Beta"), 21);
    EXPECT_DOUBLE_EQ(a.setup.get("Theta"), 151);
    EXPECT_EQ(a.setup.get("Energy"), energy);
    // Unregistered before angles goes out of scope, since the connection holds a pointer to it.
    sourceBus.unregisterObject(QStringLiteral("/org/orlavik/Tarvex/Setup"));
    finish(a);
}

// A value the put of its field refuses is refused by the copy too, naming
// the field, the value and the limit, and nothing is copied; a beam energy
// left open (0) is copied as it is.
TEST_F(SetupBusTest, SetEqualHoldsEachValueToTheLimitsOfItsPut)
{
    TTarvex a = start();
    QDBusConnection sourceBus = newClient();
    TSetupTable table;
    ASSERT_TRUE(sourceBus.registerVirtualObject(QStringLiteral("/org/orlavik/Tarvex/Setup"), &table));
    const Automation::TObjectRef source{sourceBus.baseService(),
                                        QDBusObjectPath(QStringLiteral("/org/orlavik/Tarvex/Setup"))};
    // Taken before any copy, so each refused row can show that nothing moved.
    const double alpha = a.setup.get("Alpha"), energy = a.setup.get("Energy"), gain = a.setup.get("CalibrationLinear");
    // Each row puts one getter out of range, for example Theta 0 is below the lower limit of
    // 0.01°, and gives the refusal text it expects.
    const struct {
        const char* getter;
        double value;
        const char* refusal;
    } refused[] = {
        {"get_Beta", 200, "The exit angle must be in the range 0° to 180°, not 200"},
        {"get_Theta", 0, "The scattering angle must be in the range 0.01° to 180°, not 0"},
        {"get_Energy", 1e12, "The incident energy must be in the range 1 to 1000000 keV, not 1e+12"},
        {"get_DetectorType", 7, "The detector type must be in the range 0 to 2, not 7"},
        {"get_ParticlesSr", -1, "The value for particles*sr must be in the range 0 to 1e+300, not -1"},
        {"get_CalibrationQuadratic", 1e308,
         "The quadratic calibration term must be in the range -1000000 to 1000000 keV per channel squared, not "
         "1e+308"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.getter);
        // The good value is saved so it can be restored; each row then fails on a single field.
        const double good = table.values.value(QLatin1String(r.getter));
        table.values[QLatin1String(r.getter)] = r.value;
        const QDBusMessage reply = a.setup.setEqual(source);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        // fromUtf8 keeps the degree sign of the expected text intact.
        EXPECT_NE(reply.errorMessage().indexOf(QString::fromUtf8(r.refusal)), -1) << reply.errorMessage().toStdString();
        // Alpha, Energy and CalibrationLinear would be valid in the table, yet they must keep the
        // target's earlier values: a refused copy sets nothing.
        EXPECT_EQ(a.setup.get("Alpha"), alpha);
        EXPECT_EQ(a.setup.get("Energy"), energy);
        EXPECT_EQ(a.setup.get("CalibrationLinear"), gain);
        table.values[QLatin1String(r.getter)] = good;
    }
    // With every row restored the table is within limits, so the copy succeeds.
    const QDBusMessage reply = a.setup.setEqual(source);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_DOUBLE_EQ(a.setup.get("Alpha"), 12);
    // Energy 0 is copied as it is, although the put's range starts at 1 keV.
    EXPECT_EQ(a.setup.get("Energy"), 0);
    EXPECT_EQ(a.setup.get("CalibrationLinear"), 1.9);
    // LiveTime 90 comes from the table too, showing that times are copied.
    EXPECT_EQ(a.setup.get("LiveTime"), 90);
    // Unregistered before table is destroyed at the end of the test.
    sourceBus.unregisterObject(QStringLiteral("/org/orlavik/Tarvex/Setup"));
    finish(a);
}
