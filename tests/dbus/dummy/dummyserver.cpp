// The automation tests' dummy server: a library "Dummy" with the classes
// Echo and Sibling, single use unless started with -MultiUse. With --client
// it is a client instead: it creates a Dummy.Echo, prints the serving
// process's unique name and stays until it is ended. With --acquire-for NAME
// it passes an Acquire of Dummy.Echo on for NAME, as a taken server does,
// prints the answer (the serving process's unique name, or the error's name
// and text) and ends. TARVEX_DUMMY_STARTUP_MS gives it a start-up of that
// many milliseconds, run inside the Acquire that takes it.

#include "dummyobjects.h"
#include "echoadaptor.h"
#include "siblingadaptor.h"

#include "engine/status.h"
#include "foundation/cmdline.h"
#include "platform/dbus/client.h"
#include "platform/dbus/factory.h"
#include "platform/dbus/registration.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {
// Holds the dummy server's object methods and its entry point, which runs the process as a client,
// as a passer-on of AcquireFor, as a registration run or as the server. Each Echo call first
// raises served_ and then runs its body through Automation::guarded; Sibling's one method uses
// guarded without the count. Because the count rises before the body runs, the pump methods can
// measure how many other calls were answered while they held the event loop. In server mode, main
// maps EEngineBusy to Busy, adds a factory for each class and can add a start-up wait before it
// starts the server.
template <class F>
auto Guarded(const QDBusContext& context, int& served, F&& member)
{
    ++served;
    return Automation::guarded(context, std::forward<F>(member));
}
} // namespace

bool TDummyEcho::EchoBool(bool v)
{
    return Guarded(*this, served_, [&] { return v; });
}
int TDummyEcho::EchoInt(int v)
{
    return Guarded(*this, served_, [&] { return v; });
}
double TDummyEcho::EchoDouble(double v)
{
    return Guarded(*this, served_, [&] { return v; });
}
QString TDummyEcho::EchoString(const QString& v)
{
    return Guarded(*this, served_, [&] { return v; });
}
double TDummyEcho::EchoDate(double v)
{
    return Guarded(*this, served_, [&] { return v; });
}
QList<int> TDummyEcho::EchoIntArray(const QList<int>& v)
{
    return Guarded(*this, served_, [&] { return v; });
}
QList<double> TDummyEcho::EchoDoubleArray(const QList<double>& v)
{
    return Guarded(*this, served_, [&] { return v; });
}
Automation::TObjectRef TDummyEcho::EchoObject(const Automation::TObjectRef& v)
{
    return Guarded(*this, served_, [&] { return v; });
}
QByteArray TDummyEcho::EchoStream(const QByteArray& v)
{
    return Guarded(*this, served_, [&] { return v; });
}
double TDummyEcho::get_Value()
{
    return Guarded(*this, served_, [&] { return value_; });
}
void TDummyEcho::put_Value(double v)
{
    Guarded(*this, served_, [&] { value_ = v; });
}

void TDummyEcho::Raise(const QString& name, const QString& text)
{
    // Each known name throws its matching exception type with the given text, except EngineBusy,
    // which takes no text; any other name throws a plain int.
    Guarded(*this, served_, [&] {
        const std::string t = text.toStdString();
        if (name == QLatin1String("Busy"))
            throw Automation::EBusy(t);
        if (name == QLatin1String("InvalidIndex"))
            throw Automation::EInvalidIndex(t);
        if (name == QLatin1String("NotOffered"))
            throw Automation::ENotOffered(t);
        if (name == QLatin1String("ClassNotRegistered"))
            throw Automation::EClassNotRegistered(t);
        if (name == QLatin1String("EngineBusy"))
            throw EEngineBusy();
        if (name == QLatin1String("Unexpected"))
            throw std::runtime_error(t);
        throw 42;
    });
}

int TDummyEcho::Pump(int milliseconds)
{
    return Guarded(*this, served_, [&] {
        // served_ has already counted this call, so before excludes it and the result counts only
        // calls served during the wait.
        const int before = served_;
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return served_ - before;
    });
}

int TDummyEcho::NestedLoop(int milliseconds)
{
    return Guarded(*this, served_, [&] {
        const int before = served_;
        QEventLoop loop;
        // The timer is parented to the loop, so it goes away with the loop if the call ends some
        // other way.
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return served_ - before;
    });
}

int TDummyEcho::PumpUntilServed(int calls)
{
    return Guarded(*this, served_, [&] {
        const int before = served_;
        // Waits for events instead of spinning, and loops until enough other calls are served. A
        // calls value of zero or less returns 0 without pumping.
        while (served_ - before < calls)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return served_ - before;
    });
}

int TDummyEcho::NestedLoopUntilServed(int calls)
{
    return Guarded(*this, served_, [&] {
        const int before = served_;
        QEventLoop loop;
        QTimer look;
        // A nested loop cannot test the count itself, so a 1 ms timer checks it and quits the loop
        // once the target is reached.
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (served_ - before >= calls)
                loop.quit();
        });
        look.start(1);
        loop.exec();
        return served_ - before;
    });
}

QString TDummySibling::get_Name()
{
    return Automation::guarded(*this, [] { return QStringLiteral("Sibling"); });
}

namespace {

int RunClient()
{
    Automation::TAutomationClient client;
    // The created object keeps this process holding the server until the process is ended.
    const auto echo = client.create(QStringLiteral("Dummy.Echo"));
    if (!echo) {
        std::fprintf(stderr, "%s\n", echo.error.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", echo.service.toLocal8Bit().constData());
    // Flushing is needed because stdout is a pipe and the process then stays in exec; the reader
    // would otherwise not see the name.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int RunAcquireFor(const QString& client)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.orlavik.Dummy"), QStringLiteral("/org/orlavik/Dummy"),
                                       QLatin1String(Automation::FactoryInterface), QStringLiteral("AcquireFor"));
    call << QStringLiteral("Echo") << client;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    // Prints either the first reply argument or the error's name and message, and returns 0 in
    // both cases, so the caller judges only the printed text.
    const QString answer = reply.type() == QDBusMessage::ReplyMessage
                               ? reply.arguments().value(0).toString()
                               : reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
    std::printf("%s\n", answer.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Ucmdlineutils::SetCommandLine(argc, argv);
    // The first --client or --acquire-for found decides the mode. An --acquire-for with no
    // argument after it is skipped, and the scan goes on.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--client") == 0)
            return RunClient();
        else if (std::strcmp(argv[i], "--acquire-for") == 0 && i + 1 < argc)
            return RunAcquireFor(QString::fromLocal8Bit(argv[i + 1]));

    const QString lib = QStringLiteral("Dummy");
    const auto mode = Automation::startMode(Ucmdlineutils::FindSwitch);
    // A registration run only records the library, the program file and each class's interface
    // file, and then returns without building a server.
    if (Automation::isRegistration(mode)) {
        const Automation::TRegistration reg{
            lib,
            QString::fromStdString(Ucmdlineutils::ProgramFileName()),
            {{QStringLiteral("Echo"), QStringLiteral(":/dbus/org.orlavik.Dummy.IEcho.xml")},
             {QStringLiteral("Sibling"), QStringLiteral(":/dbus/org.orlavik.Dummy.ISibling.xml")}}};
        return Automation::runRegistration(mode, reg);
    }

    // Set before any call is served, so an EngineBusy thrown by Raise comes back as Busy.
    Automation::mapException<EEngineBusy>(Automation::Busy);
    Automation::TAutomationServer server(lib, Ucmdlineutils::FindSwitch("MULTIUSE")
                                                  ? Automation::TInstancing::MultiUse
                                                  : Automation::TInstancing::SingleUse);
    server.addClass(QStringLiteral("Echo"), [] {
        auto* echo = new TDummyEcho;
        // The adaptor takes the object as its Qt parent, so it is deleted with the object.
        new EchoAdaptor(echo);
        return echo;
    });
    server.addClass(QStringLiteral("Sibling"), [] {
        auto* sibling = new TDummySibling;
        new SiblingAdaptor(sibling);
        return sibling;
    });
    // A start-up that runs the event loop for a while, as one that reads
    // its data with a progress window or waits on a box does
    // (TARVEX_DUMMY_STARTUP_MS, for the tests only).
    if (const int startup = qEnvironmentVariableIntValue("TARVEX_DUMMY_STARTUP_MS"); startup > 0)
        server.setPrepare([startup] {
            // The wait runs a nested event loop, so bus traffic keeps being handled while it
            // lasts; a value of 0 or less, or an unset variable, adds no wait.
            QEventLoop loop;
            QTimer::singleShot(startup, &loop, &QEventLoop::quit);
            loop.exec();
        });
    QString error;
    // The flag tells the server whether the start mode was Automation.
    if (!server.start(mode == Automation::TStartMode::Automation, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return app.exec();
}
