// The automation server under hostile and unlucky clients, on a private bus
// with the real program: every index argument of the thirteen classes given
// indexes that address nothing, wrong signatures, unknown members, absurd
// reals, huge texts and streams, and a seeded random driver. Whatever the
// client does, the server answers, keeps the document on refusal and goes
// on serving.

#include "introspection.h"
#include "tarvexbus.h"

#include "platform/dbus/automation.h"
#include "platform/dbus/client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusMetaType>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The example document is only ever read from here: SetUp opens a copy of it in the test's folder,
// and the refused-numbers test edits its bytes in memory.
QString thinFilmPath() { return QStringLiteral(TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd"); }

// An unreadable file gives an empty array, which the callers turn into a failure: the first saved
// document must not be empty, and the edited document must hold its concentration exactly once.
QByteArray fileContents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The thirteen classes a client can make.
const char* const Classes[] = {"App",       "Setup", "Target",   "Calc",     "Projectile", "Foil", "Window",
                               "TargetOut", "Fit",   "Spectrum", "Stopping", "CrossSec",   "Forms"};

// The name decides whether an integer counts as an index (IsIndex) and, in the random driver,
// whether a text is a file path; the type is one complete D-Bus signature.
struct TArg {
    QString name, type;
};
// cls is the key into objects_ that call() uses; the in-arguments keep the order of the
// introspected signature, which is the order every argument list here is built in.
struct TMethod {
    QString cls, name;
    std::vector<TArg> in;
    QString out;
};

// The methods of `interface` as the object introspects them, with their
// arguments' names and types (each in-argument type is one complete type:
// the interfaces use i, d, b, s, ay, ai, ad and (so)).
std::vector<TMethod> methodsOf(const QDBusConnection& bus, const QString& service, const QString& path,
                               const QString& cls, const QString& interface)
{
    QString error;
    std::vector<TMethod> seen;
    for (const testsupport::TIntrospectedMethod& m :
         testsupport::introspectMethods(bus, service, path, interface, &error)) {
        // Each introspected method becomes one TMethod, with its in-signature split into one type
        // per argument and paired with the argument names in order.
        TMethod t{cls, m.name, {}, m.out};
        QStringList types;
        // An 'a' takes one more character (ai, ad, ay) and a '(' runs to the next ')': "i(so)d"
        // gives "i", then at k = 1 a length of 4 - 1 + 1 = 4 for "(so)", then "d" at k = 5.
        for (qsizetype k = 0; k < m.in.size(); ++k) {
            const QChar c = m.in[k];
            qsizetype len = 1;
            if (c == QLatin1Char('a'))
                len = 2;
            else if (c == QLatin1Char('('))
                len = m.in.indexOf(QLatin1Char(')'), k) - k + 1;
            types << m.in.mid(k, len);
            // The loop adds one more, so k lands on the first character of the next type.
            k += len - 1;
        }
        // With more names than types, types.value(k) gives an empty string, and plain() then
        // yields a null QVariant for that argument.
        for (qsizetype k = 0; k < m.inNames.size(); ++k)
            t.in.push_back({m.inNames[k], types.value(k)});
        seen.push_back(std::move(t));
    }
    return seen;
}

// Arguments that address something: layers, elements, isotopes, regions,
// channels, spectrum ids, list entries, atomic numbers.
bool IsIndex(const TArg& a)
{
    // A match needs both the exact name and the type i: an argument named "Index" of type d, or
    // one named "layer", is not treated as an index.
    static const QStringList names = {QStringLiteral("lay"),   QStringLiteral("el"),      QStringLiteral("iso"),
                                      QStringLiteral("reg"),   QStringLiteral("chan"),    QStringLiteral("spID"),
                                      QStringLiteral("Index"), QStringLiteral("LayerNr"), QStringLiteral("id"),
                                      QStringLiteral("Z"),     QStringLiteral("Z1"),      QStringLiteral("Z2")};
    return a.type == QLatin1String("i") && names.contains(a.name);
}

// Members that open a window waiting for the user, or that need a second
// object: not called blind.
bool IsModalOrCompound(const TMethod& m)
{
    // Every member of Forms is left out, and the three named members are left out in whichever
    // class has them.
    return m.cls == QLatin1String("Forms") || m.name == QLatin1String("SelectReactions") ||
           m.name == QLatin1String("put_ShowMessages") || m.name == QLatin1String("SetEqual");
}

// The array is built with its element type, so the empty value still carries the signature ai or
// ad that the member expects.
QVariant emptyArray(int metaType)
{
    QDBusArgument a;
    a.beginArray(QMetaType(metaType));
    a.endArray();
    return QVariant::fromValue(a);
}

// A harmless value of a D-Bus type.
QVariant plain(const QString& type)
{
    // Indexes get 0 and reals get 1.0; any type not listed here, such as (so), yields a null
    // QVariant.
    if (type == QLatin1String("i"))
        return 0;
    if (type == QLatin1String("d"))
        return 1.0;
    if (type == QLatin1String("b"))
        return false;
    if (type == QLatin1String("s"))
        return QString();
    if (type == QLatin1String("ai"))
        return emptyArray(QMetaType::Int);
    if (type == QLatin1String("ad"))
        return emptyArray(QMetaType::Double);
    if (type == QLatin1String("ay"))
        return QByteArray();
    return {};
}

} // namespace

// Each test starts with one object of every class from a single client, all served by one process
// whose pid is kept, with the example document opened from a copy and the introspected methods of
// all thirteen interfaces gathered in methods_.
class HostileBusTest : public testsupport::TarvexBusTest {
protected:
    void SetUp() override
    {
        TarvexBusTest::SetUp();
        // Without the base fixture's bus and server there is nothing to create, so the rest of the
        // setup is skipped.
        if (HasFailure() || IsSkipped())
            return;
        // A single client owns all thirteen objects, so TearDown's releases are that client's last
        // ones.
        client_ = std::make_unique<Automation::TAutomationClient>(newClient());
        for (const char* c : Classes) {
            // A fatal failure here ends SetUp, and gtest then does not run the test body.
            const Automation::TAutomationObject o = client_->create(QStringLiteral("Tarvex.") + QLatin1String(c));
            ASSERT_TRUE(o) << c << ": " << o.error.message().toStdString();
            objects_.insert(QLatin1String(c), o);
        }
        // The calls address each object by its own service, but the pid is taken from App's, and
        // it is this process that TearDown and the memory check watch.
        service_ = objects_.value(QStringLiteral("App")).service;
        pid_ = serverPid(service_);
        ASSERT_GT(pid_, 0);
        const QString doc = dir() + QStringLiteral("/thinfilm.xtvd");
        // The server works on a copy, so the example document stays unchanged by every save and
        // change that follows.
        ASSERT_TRUE(QFile::copy(thinFilmPath(), doc));
        // Open answers with a bool as its first argument; true means the document was read.
        ASSERT_EQ(call("App", "Open", {doc, -1}).arguments().value(0).toBool(), true);
        for (const char* c : Classes) {
            const Automation::TAutomationObject& o = objects_[QLatin1String(c)];
            // Each object is introspected on its own interface, so methods_ lists methods in the
            // order of Classes, and within a class in the order introspection gives.
            const auto m = methodsOf(client_->connection(), o.service, o.path.path(), QLatin1String(c),
                                     Automation::interfaceName(QStringLiteral("Tarvex"), QLatin1String(c)));
            ASSERT_FALSE(m.empty()) << c;
            methods_.insert(methods_.end(), m.begin(), m.end());
        }
    }

    void TearDown() override
    {
        // Releasing every object removes the server's last client, which is expected to make the
        // process end.
        if (client_)
            for (const auto& o : std::as_const(objects_))
                client_->release(o);
        // pid_ is 0 when no server was found, or when a test has already waited for this one to
        // end, and then there is nothing to wait for.
        if (pid_ > 0) {
            EXPECT_TRUE(waitForExit(pid_)) << "the server does not end after the last release";
        }
        client_.reset();
        TarvexBusTest::TearDown();
    }

    QDBusMessage call(const QString& cls, const QString& member, const QVariantList& args = {}, int timeout = 60000)
    {
        // cls must be one of the keys filled in SetUp; the interface name is derived from it in
        // the same way as the object's.
        const Automation::TAutomationObject& o = objects_[cls];
        QDBusMessage m = QDBusMessage::createMethodCall(
            o.service, o.path.path(), Automation::interfaceName(QStringLiteral("Tarvex"), cls), member);
        m.setArguments(args);
        // Blocking, with a 60 s timeout unless a caller gives another.
        return client_->connection().call(m, QDBus::Block, timeout);
    }
    QDBusMessage call(const char* cls, const char* member, const QVariantList& args = {})
    {
        // This overload always uses the default 60 s timeout.
        return call(QLatin1String(cls), QLatin1String(member), args);
    }

    // The server still answers.
    void expectServing(const std::string& after)
    {
        // get_Version serves as a cheap probe: any reply means the server still handles calls.
        const QDBusMessage v = call("App", "get_Version");
        EXPECT_EQ(v.type(), QDBusMessage::ReplyMessage)
            << "no answer after " << after << ": " << v.errorMessage().toStdString();
    }

    // The document as the program writes it (always to one name: the file
    // name is part of what is written).
    QByteArray savedDocument()
    {
        // The same file name is used for every save, because the name ends up in what is written;
        // saving under different names would make two saves of one document differ.
        const QString file = dir() + QStringLiteral("/saved.xtvd");
        EXPECT_TRUE(call("App", "SaveAs", {file, -1}).arguments().value(0).toBool());
        QByteArray bytes = fileContents(file);
        // The file is removed, so a save that fails to write leaves an empty result instead of the
        // previous save.
        QFile::remove(file);
        // The time of writing is part of it.
        const qsizetype at = bytes.indexOf("<createtime>");
        if (at >= 0)
            bytes.remove(at, bytes.indexOf('\n', at) - at);
        return bytes;
    }

    static bool isError(const QDBusMessage& reply, const char* shortName)
    {
        // A reply matches only when it is an error and its name is the full name the automation
        // layer builds from the short one.
        return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == Automation::errorName(shortName);
    }

    std::unique_ptr<Automation::TAutomationClient> client_;
    QHash<QString, Automation::TAutomationObject> objects_;
    // Filled once in SetUp, and never changed afterwards, so the random driver can keep pointers
    // into it.
    std::vector<TMethod> methods_;
    QString service_;
    // 0 means TearDown does not wait for the server to end.
    qint64 pid_ = 0;
};

TEST_F(HostileBusTest, IndexesThatAddressNothingAreRefusedAndChangeNothing)
{
    // Two saves of the unchanged document must match; otherwise every later comparison would fail
    // for reasons that have nothing to do with the calls.
    QByteArray before = savedDocument();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_EQ(savedDocument(), before) << "two saves of one document differ";
    int calls = 0;
    for (const TMethod& m : methods_) {
        if (IsModalOrCompound(m))
            continue;
        // Only one argument is bad at a time: for a method taking two index arguments, the first
        // gets each of four bad values while the second is 0, and then the other way round, which
        // makes eight calls.
        for (size_t k = 0; k < m.in.size(); ++k) {
            if (!IsIndex(m.in[k]))
                continue;
            for (int bad : {-1, 1000, INT_MAX, INT_MIN}) {
                QVariantList args;
                for (size_t j = 0; j < m.in.size(); ++j)
                    args << (j == k ? QVariant(bad) : plain(m.in[j].type));
                const QDBusMessage r = call(m.cls, m.name, args);
                ++calls;
                const std::string what = (m.cls + QLatin1Char('.') + m.name + QLatin1Char('(') + m.in[k].name +
                                          QLatin1Char('=') + QString::number(bad) + QLatin1Char(')'))
                                             .toStdString();
                // Any answer is accepted, but an error must be InvalidIndex; a normal reply is
                // also allowed, as long as the document stays as it was.
                ASSERT_NE(r.type(), QDBusMessage::InvalidMessage) << what << ": no answer";
                if (r.type() == QDBusMessage::ErrorMessage) {
                    EXPECT_TRUE(isError(r, Automation::InvalidIndex))
                        << what << ": " << r.errorName().toStdString() << " " << r.errorMessage().toStdString();
                }
                expectServing(what);
                // Inserting beyond the last layer appends one.
                const bool appends = m.name == QLatin1String("InsertLayer") && bad > 0;
                const QByteArray after = savedDocument();
                if (appends) {
                    EXPECT_TRUE(r.arguments().value(0).toBool()) << what;
                    before = after;
                    continue;
                }
                EXPECT_TRUE(after == before) << what << " changed the document";
                // Carrying the saved document forward keeps each comparison against the document
                // as the previous calls left it.
                before = after; // on from the document as it is now
            }
        }
    }
    // With four values per index argument, more than 100 calls needs at least 26 index arguments
    // across all the interfaces.
    EXPECT_GT(calls, 100);
}

TEST_F(HostileBusTest, WrongSignaturesUnknownMembersAndPathsGetTheBussErrors)
{
    // Every case uses Target's interface name, including the one that sends the App member
    // get_Version to a path that exists nowhere.
    const Automation::TAutomationObject& target = objects_[QStringLiteral("Target")];
    const QString iface = Automation::interfaceName(QStringLiteral("Tarvex"), QStringLiteral("Target"));
    struct TCase {
        QString path, member;
        QVariantList args;
        QStringList errors;
    };
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
    const QString unknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
    // For a wrong signature the bus may answer either InvalidArgs or UnknownMethod, since a member
    // is looked up together with its signature; for a missing path it may answer UnknownObject or
    // UnknownMethod.
    const TCase cases[] = {
        {target.path.path(),
         QStringLiteral("get_LayerThickness"),
         {QStringLiteral("one")},
         {invalidArgs, unknownMethod}},
        {target.path.path(), QStringLiteral("get_LayerThickness"), {}, {invalidArgs, unknownMethod}},
        {target.path.path(), QStringLiteral("get_LayerThickness"), {0, 1}, {invalidArgs, unknownMethod}},
        {target.path.path(),
         QStringLiteral("put_LayerThickness"),
         {0, QStringLiteral("thick")},
         {invalidArgs, unknownMethod}},
        {target.path.path(), QStringLiteral("NoSuchMember"), {}, {unknownMethod}},
        {QStringLiteral("/org/orlavik/Tarvex/NoSuchClass"),
         QStringLiteral("get_Version"),
         {},
         {unknownObject, unknownMethod}},
    };
    for (const TCase& c : cases) {
        QDBusMessage m = QDBusMessage::createMethodCall(service_, c.path, iface, c.member);
        m.setArguments(c.args);
        const QDBusMessage r = client_->connection().call(m, QDBus::Block, 30000);
        EXPECT_EQ(r.type(), QDBusMessage::ErrorMessage) << c.member.toStdString();
        EXPECT_TRUE(c.errors.contains(r.errorName())) << c.member.toStdString() << ": " << r.errorName().toStdString();
    }
    expectServing("wrong signatures");
}

TEST_F(HostileBusTest, AbsurdNumbersHugeTextsAndStreamsGetAnAnswer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Every real a setter takes, NaN and ±Inf.
    for (const TMethod& m : methods_) {
        // Only setters that take exactly one real are probed; any answer, refusal or acceptance,
        // passes.
        if (IsModalOrCompound(m) || !m.name.startsWith(QLatin1String("put_")))
            continue;
        if (m.in.size() != 1 || m.in[0].type != QLatin1String("d"))
            continue;
        for (double x : {nan, inf, -inf}) {
            const QDBusMessage r = call(m.cls, m.name, {x});
            EXPECT_NE(r.type(), QDBusMessage::InvalidMessage) << m.name.toStdString();
        }
        expectServing(m.name.toStdString());
    }
    // A text of 1 MiB to every text setter.
    const QString huge(1 << 20, QLatin1Char('x'));
    for (const TMethod& m : methods_) {
        if (IsModalOrCompound(m) || !m.name.startsWith(QLatin1String("put_")))
            continue;
        QVariantList args;
        bool text = false;
        // Every text argument of a setter gets the huge text and the other arguments get plain
        // values; a setter with no text argument is skipped.
        for (const TArg& a : m.in) {
            text = text || a.type == QLatin1String("s");
            args << (a.type == QLatin1String("s") ? QVariant(huge) : plain(a.type));
        }
        if (!text)
            continue;
        EXPECT_NE(call(m.cls, m.name, args).type(), QDBusMessage::InvalidMessage) << m.name.toStdString();
        expectServing(m.name.toStdString());
    }
    // 16 MiB of random bytes as a document, in every file type.
    QByteArray noise(16 << 20, Qt::Uninitialized);
    QRandomGenerator gen(20261214);
    for (char& c : noise)
        c = char(gen.bounded(256));
    for (int type : {-1, 0, 1, 2}) {
        const QDBusMessage r = call("App", "OpenStream", {noise, type});
        ASSERT_NE(r.type(), QDBusMessage::InvalidMessage) << "OpenStream type " << type;
        if (r.type() == QDBusMessage::ReplyMessage) {
            // A reply of true would mean the noise was taken for a document.
            EXPECT_FALSE(r.arguments().value(0).toBool()) << "noise was read as a document, type " << type;
        }
    }
    expectServing("OpenStream");
    // Formats that name nothing.
    const QString data = dir() + QStringLiteral("/data.dat");
    {
        // The block closes the file, so its lines are written before the server reads it.
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1 2\n3 4\n");
    }
    // None of these formats is expected to read the two-column file; a refusal as an error also
    // passes.
    for (int format : {-1, 14, 99, INT_MAX, INT_MIN}) {
        const QDBusMessage r = call("App", "ReadSpectrumData", {data, format});
        ASSERT_NE(r.type(), QDBusMessage::InvalidMessage) << "format " << format;
        if (r.type() == QDBusMessage::ReplyMessage) {
            EXPECT_FALSE(r.arguments().value(0).toBool()) << "format " << format;
        }
    }
    expectServing("ReadSpectrumData");
}

// Numbers that once sent a bus-started server into a calculation that never
// ended: each is refused with the field and the value in the error reply and
// in LastMessage, the value before stays, and the calculation answers. A
// document whose layer holds such a number is refused as a whole.
TEST_F(HostileBusTest, NumbersACalculationCannotUseAreRefusedAndTheCalculationAnswers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each case names the getter that must still return the value it had before the refused
    // setter, and the exact text that both the error reply and LastMessage must carry, with nan,
    // +Inf, 1e-300 and 1e+12 written as shown.
    const struct {
        const char *cls, *member, *getter;
        double value;
        const char* text;
    } cases[] = {
        {"Setup", "put_Energy", "get_Energy", nan,
         "The incident energy must be in the range 1 to 1000000 keV, not nan"},
        {"Setup", "put_Energy", "get_Energy", inf,
         "The incident energy must be in the range 1 to 1000000 keV, not +Inf"},
        {"Setup", "put_Energy", "get_Energy", 1e-300,
         "The incident energy must be in the range 1 to 1000000 keV, not 1e-300"},
        {"Setup", "put_Energy", "get_Energy", 1e12,
         "The incident energy must be in the range 1 to 1000000 keV, not 1e+12"},
        {"Setup", "put_CalibrationLinear", "get_CalibrationLinear", nan,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not nan"},
        {"Setup", "put_CalibrationLinear", "get_CalibrationLinear", 0,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not 0"},
        {"Setup", "put_CalibrationLinear", "get_CalibrationLinear", -2,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not -2"},
        {"Setup", "put_CalibrationLinear", "get_CalibrationLinear", 1e-9,
         "The energy per channel must be 0.001 to 1000000 keV per channel, not 1e-09"},
        {"Projectile", "put_Mass", "get_Mass", nan, "The projectile mass must be in the range 0.5 to 300, not nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + "(" + std::to_string(c.value) + ")");
        const QVariant before = call(c.cls, c.getter).arguments().value(0);
        const QDBusMessage r = call(c.cls, c.member, {c.value});
        ASSERT_EQ(r.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(r.errorMessage().toStdString(), c.text);
        EXPECT_EQ(call("App", "get_LastMessage").arguments().value(0).toString().trimmed().toStdString(), c.text);
        EXPECT_EQ(call(c.cls, c.getter).arguments().value(0), before);
        // After each refusal the calculation must answer true, which it can only do if the refused
        // value did not reach the document.
        const QDBusMessage calculated = call("App", "CalculateSpectrum");
        ASSERT_EQ(calculated.type(), QDBusMessage::ReplyMessage) << calculated.errorMessage().toStdString();
        EXPECT_TRUE(calculated.arguments().value(0).toBool());
    }

    QByteArray document = fileContents(thinFilmPath());
    const QByteArray one = "<concentration units=\"fraction\"> 1.00000000000000E+0000</concentration>";
    // The fraction 1 must occur exactly once, so each replacement changes exactly one
    // concentration.
    ASSERT_EQ(document.count(one), 1);
    for (const char* bad : {"Nan", "+Inf", "-0.5"}) {
        SCOPED_TRACE(bad);
        QByteArray d = document;
        d.replace(one, QByteArray("<concentration units=\"fraction\">") + bad + "</concentration>");
        // The edited bytes are passed as file type 2, and the reply must be a normal one whose
        // value is false; LastMessage must name the layer and the element.
        const QDBusMessage r = call("App", "OpenStream", {d, 2});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        EXPECT_FALSE(r.arguments().value(0).toBool());
        const QString why = call("App", "get_LastMessage").arguments().value(0).toString();
        EXPECT_TRUE(why.contains(QStringLiteral("Layer 1 element Au concentration = "))) << why.toStdString();
        // The refused document must not leave the server stuck: the calculation has to reply,
        // whatever its result.
        const QDBusMessage calculated = call("App", "CalculateSpectrum");
        EXPECT_EQ(calculated.type(), QDBusMessage::ReplyMessage) << calculated.errorMessage().toStdString();
    }
    expectServing("refused numbers");
}

TEST_F(HostileBusTest, CountsThatCannotBeMetAreRefusedWithoutExhaustingMemory)
{
    for (const char* cls : {"Target", "TargetOut"}) {
        // 1 << 30 = 1,073,741,824 layers; for the positive counts a normal reply must be false,
        // while -1 may be either refused or accepted.
        for (int n : {INT_MAX, 1 << 30, -1}) {
            const QDBusMessage r = call(cls, "AddLayers", {n});
            ASSERT_NE(r.type(), QDBusMessage::InvalidMessage) << cls << " AddLayers " << n;
            if (r.type() == QDBusMessage::ReplyMessage && n > 0) {
                EXPECT_FALSE(r.arguments().value(0).toBool()) << cls << " AddLayers " << n;
            }
            // AddElements gets the same counts for layer 0; only an answer is required.
            const QDBusMessage e = call(cls, "AddElements", {0, n});
            ASSERT_NE(e.type(), QDBusMessage::InvalidMessage) << cls << " AddElements " << n;
        }
        expectServing(cls);
    }
    for (int n : {INT_MAX, -1}) {
        // Huge and negative sizes for the spectrum and for the thumbnail must each get an answer.
        const QDBusMessage r = call("App", "ResizeSpectrum", {n, false});
        ASSERT_NE(r.type(), QDBusMessage::InvalidMessage) << "ResizeSpectrum " << n;
        const QDBusMessage t = call("App", "SaveThumbnailAs", {dir() + QStringLiteral("/thumb.png"), n});
        ASSERT_NE(t.type(), QDBusMessage::InvalidMessage) << "SaveThumbnailAs " << n;
        expectServing("ResizeSpectrum");
    }
    // Never more than 2 GB on the way.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid_));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) {
            // "VmHWM:     12345 kB" becomes "12345 kB" after the label is cut and the text
            // trimmed; its first word is the number.
            const qint64 kB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            EXPECT_LT(kB, 2LL * 1024 * 1024) << "resident peak " << kB << " kB";
        }
}

// Calls of members from the interfaces with random valid-looking arguments,
// seeded; TARVEX_RANDOM_SECONDS sets the length (30 s by default), and
// TARVEX_RANDOM_SEED one seed to replay.
TEST_F(HostileBusTest, RandomCallsNeverCrashOrHang)
{
    // A value that is not a number reads as 0, and then the loop makes no calls.
    const int seconds =
        qEnvironmentVariableIsSet("TARVEX_RANDOM_SECONDS") ? qEnvironmentVariableIntValue("TARVEX_RANDOM_SECONDS") : 30;
    // The millisecond time is truncated to 32 bits; it is printed before the first call, so a
    // crash or hang can be replayed.
    const quint32 seed = qEnvironmentVariableIsSet("TARVEX_RANDOM_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TARVEX_RANDOM_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
    std::printf("Random driver seed %u (replay with TARVEX_RANDOM_SEED=%u)\n", seed, seed);
    std::fflush(stdout);
    QRandomGenerator gen(seed);
    // The pool holds pointers into methods_, which stays unchanged for the rest of the test.
    std::vector<const TMethod*> pool;
    for (const TMethod& m : methods_) {
        // Files are read and written in the test's folder only; calculations
        // and fits are left to their own tests (they take their time).
        if (IsModalOrCompound(m) || m.name.startsWith(QLatin1String("Calculate")) ||
            m.name == QLatin1String("FitSpectrum") || m.name == QLatin1String("OpenStream"))
            continue;
        pool.push_back(&m);
    }
    ASSERT_FALSE(pool.empty());
    const QString files = dir() + QStringLiteral("/random");
    QDir().mkpath(files);
    // Index integers fall in -1 to 4, atomic numbers (names starting with Z) in -1 to 93
    // (bounded(6) - 1 plus bounded(90)), and other integers in -1 to 10.
    auto value = [&](const TArg& a) -> QVariant {
        if (a.type == QLatin1String("i")) {
            if (IsIndex(a))
                return int(gen.bounded(6)) - 1 + (a.name.startsWith(QLatin1Char('Z')) ? int(gen.bounded(90)) : 0);
            return int(gen.bounded(12)) - 1;
        }
        if (a.type == QLatin1String("d")) {
            static const double pick[] = {0, 1, 2, 10, 100, 1000, -1, 0.5, 1e6};
            return pick[gen.bounded(int(std::size(pick)))];
        }
        if (a.type == QLatin1String("b"))
            return gen.bounded(2) == 1;
        if (a.type == QLatin1String("s")) {
            // Any text argument whose name contains "File" becomes one of three paths, f0.dat to
            // f2.dat, in the random folder, so reads and writes meet the same files.
            if (a.name.contains(QLatin1String("File")))
                return files + QStringLiteral("/f%1.dat").arg(gen.bounded(3));
            static const char* const words[] = {"", "Si", "Au", "O", "H", "x"};
            return QString::fromLatin1(words[gen.bounded(int(std::size(words)))]);
        }
        return plain(a.type);
    };
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    // Each call waits for up to 30 s; NoReply, ServiceUnknown or Disconnected mean the server hung
    // or died, and the seed and call number are reported.
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const TMethod& m = *pool[gen.bounded(int(pool.size()))];
        QVariantList args;
        for (const TArg& a : m.in)
            args << value(a);
        const QDBusMessage r = call(m.cls, m.name, args, 30000);
        ++calls;
        ASSERT_NE(r.type(), QDBusMessage::InvalidMessage)
            << "seed " << seed << ", call " << calls << ": " << m.cls.toStdString() << "." << m.name.toStdString();
        ASSERT_FALSE(r.type() == QDBusMessage::ErrorMessage &&
                     (r.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                      r.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                      r.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected")))
            << "seed " << seed << ", call " << calls << ": " << m.cls.toStdString() << "." << m.name.toStdString()
            << ": " << r.errorMessage().toStdString();
    }
    std::printf("Random driver: %d calls in %d s\n", calls, seconds);
    expectServing("the random calls");
}

// A calculation that lasts: a thick silicon substrate with dual scattering.
class HostileCalcBusTest : public HostileBusTest {
protected:
    void makeTheCalculationLast()
    {
        // A layer of 60000 with dual scattering makes the calculation take long enough to be
        // entered from the test; both setters must reply.
        ASSERT_EQ(call("Target", "put_LayerThickness", {1, 60000.0}).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(call("Calc", "put_DualScattering", {true}).type(), QDBusMessage::ReplyMessage);
    }
    // The simulated spectrum as the chart holds it.
    QList<double> simulated()
    {
        const QDBusMessage r = call("Spectrum", "DataArray", {2});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        // The reply is demarshalled as a list of doubles; an error reply yields an empty list.
        return qdbus_cast<QList<double>>(r.arguments().value(0));
    }
    QDBusPendingCall startCalculation()
    {
        const Automation::TAutomationObject& o = objects_[QStringLiteral("App")];
        QDBusMessage m = QDBusMessage::createMethodCall(
            o.service, o.path.path(), Automation::interfaceName(QStringLiteral("Tarvex"), QStringLiteral("App")),
            QStringLiteral("CalculateSpectrum"));
        // The call returns at once; a timeout of INT_MAX keeps the pending call from failing while
        // the calculation runs.
        return client_->connection().asyncCall(m, INT_MAX);
    }
};

TEST_F(HostileCalcBusTest, InsideACalculationChangesAnswerBusyGettersAnswerAndTheSpectrumIsUndisturbed)
{
    ASSERT_NO_FATAL_FAILURE(makeTheCalculationLast());
    QElapsedTimer clock;
    clock.start();
    // A reference run, not disturbed, gives the time and the spectrum that the disturbed run is
    // compared with.
    ASSERT_TRUE(call("App", "CalculateSpectrum").arguments().value(0).toBool());
    const qint64 undisturbedMs = clock.elapsed();
    const QList<double> undisturbed = simulated();
    ASSERT_FALSE(undisturbed.isEmpty());
    std::printf("The lasting calculation: %lld ms\n", static_cast<long long>(undisturbedMs));

    QDBusPendingCall running = startCalculation();
    // The server is inside the calculation once it says so.
    bool inside = false;
    // Each poll is a blocking getter, which also shows that the server answers while it
    // calculates; at most 200 polls are made, stopping once the server reports it is calculating
    // or the call has finished.
    for (int i = 0; i < 200 && !inside && !running.isFinished(); ++i)
        inside = call("App", "get_CalculatingSpectrum").arguments().value(0).toBool();
    ASSERT_TRUE(inside) << "the calculation ended before it could be disturbed (" << undisturbedMs << " ms)";
    struct TChange {
        const char *cls, *member;
        QVariantList args;
    };
    // Each change, including a second calculation, must be refused as Busy while the first
    // calculation runs.
    const TChange changes[] = {
        {"Target", "AddLayer", {}},
        {"Target", "DeleteLayer", {1}},
        {"Target", "DeleteAllLayer", {}},
        {"Foil", "AddLayer", {}},
        {"App", "Open", {dir() + QStringLiteral("/thinfilm.xtvd"), -1}},
        {"App", "Reset", {}},
        {"App", "CalculateSpectrum", {}},
    };
    for (const TChange& c : changes) {
        const QDBusMessage r = call(c.cls, c.member, c.args);
        EXPECT_TRUE(isError(r, Automation::Busy)) << c.cls << "." << c.member << ": " << r.errorName().toStdString();
    }
    const TChange getters[] = {{"Target", "get_NumberOfLayers", {}},
                               {"Target", "get_LayerThickness", {1}},
                               {"Setup", "get_Energy", {}},
                               {"Calc", "get_dEin", {}},
                               {"App", "get_Version", {}}};
    for (const TChange& g : getters) {
        const QDBusMessage r = call(g.cls, g.member, g.args);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
            << g.cls << "." << g.member << ": " << r.errorMessage().toStdString();
    }
    // Unless the calculation is still running here, the checks above did not happen inside it and
    // prove nothing.
    ASSERT_FALSE(running.isFinished()) << "the calculation ended before the checks did: make it last longer";
    running.waitForFinished();
    ASSERT_FALSE(running.isError()) << running.error().message().toStdString();
    // An equal spectrum shows that the refused changes did not reach the inputs of the running
    // calculation.
    EXPECT_EQ(simulated(), undisturbed);
}

TEST_F(HostileCalcBusTest, AClientKilledInsideItsCalculationLeavesAServerThatFinishesAndEnds)
{
    // The test's own objects are let go of first: the killed client is the
    // server's last one.
    ASSERT_NO_FATAL_FAILURE(makeTheCalculationLast());
    const QString doc = dir() + QStringLiteral("/lasting.xtvd");
    // The lasting document is saved, so that the new server the Python client starts can open it.
    ASSERT_TRUE(call("App", "SaveAs", {doc, -1}).arguments().value(0).toBool());
    // With objects_ cleared and pid_ set to 0, TearDown neither releases objects nor waits again
    // for this server.
    for (const auto& o : std::as_const(objects_))
        client_->release(o);
    objects_.clear();
    ASSERT_TRUE(waitForExit(pid_));
    pid_ = 0;

    // The script prints its server's unique name only after OpenAs has returned; its timeout of
    // 2**31 // 1000 = 2147483 s is still under INT_MAX when counted in milliseconds.
    QProcess* client = startProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import dbus, sys
bus = dbus.SessionBus()
factory = bus.get_object("org.orlavik.Tarvex", "/org/orlavik/Tarvex")
unique, path = factory.Acquire("App", dbus_interface="org.orlavik.Automation.Factory")
app = dbus.Interface(bus.get_object(unique, path), "org.orlavik.Tarvex.IApp")
app.OpenAs(sys.argv[1], -1)
print(unique, flush=True)
app.CalculateSpectrum(timeout=2**31 // 1000)
)"),
                                                                         doc});
    // The first line the client prints is the unique name of the server it started.
    ASSERT_TRUE(client->waitForReadyRead(ProcessWaitMs)) << "the Python client needs the package python3-dbus";
    const QString service = QString::fromUtf8(client->readLine()).trimmed();
    const qint64 server = serverPid(service);
    ASSERT_GT(server, 0) << service.toStdString();
    // The 200 ms give the client time to have sent CalculateSpectrum before it is killed.
    QThread::msleep(200); // inside the calculation
    killRecorded(client->processId());
    // The server must finish the orphaned calculation and then end, since it has no client left.
    EXPECT_TRUE(waitForExit(server)) << "the server does not end after its killed client's calculation";
}
