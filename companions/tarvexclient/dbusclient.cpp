/*
 * Implements TTarvexClient over D-Bus with generated proxies for Tarvex's App, Setup, Calc and
 * Target interfaces. The constructor makes one automation object per requested class and keeps a
 * typed proxy for it. Every member then goes through an accessor that first checks the class with
 * Require, makes the call, and hands the pending reply to Await. Await waits through Wait, which
 * keeps the application's event loop going, and turns a bus error into ETarvexCallError via Fail.
 * Release drops the proxies before letting go of the objects, and runs both from the destructor
 * and from a constructor that failed partway.
 */
#include "companions/tarvexclient/dbusclient.h"

#include "tarvex_app_proxy.h"
#include "tarvex_calc_proxy.h"
#include "tarvex_setup_proxy.h"
#include "tarvex_target_proxy.h"

#include "platform/dbus/client.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QThread>

#include <vector>

namespace {

using AppProxy = OrgOrlavikTarvexIAppInterface;
using SetupProxy = OrgOrlavikTarvexISetupInterface;
using CalcProxy = OrgOrlavikTarvexICalcInterface;
using TargetProxy = OrgOrlavikTarvexITargetInterface;

// Waits for the answer. In the application's thread the event loop runs
// meanwhile, user input excepted, so that windows repaint and calls to this
// process are served; keys and clicks stay queued for later.
void Wait(QDBusPendingCall& call)
{
    // An answer that is already in needs neither a loop nor a block.
    if (call.isFinished())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off its thread, the call simply blocks this thread until
    // it is answered.
    if (!app || QThread::currentThread() != app->thread()) {
        call.waitForFinished();
        return;
    }
    QDBusPendingCallWatcher watcher(call);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The loop is entered only while the answer is still outstanding; the watcher's finished
    // signal then quits it.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

[[noreturn]] void Fail(const QDBusError& error)
{
    // An error with empty text falls back to its name, so what() is not blank for a named error.
    const QString text = error.message().isEmpty() ? error.name() : error.message();
    throw ETarvexCallError(text.toStdString());
}

template <class T>
T Await(QDBusPendingReply<T> reply)
{
    Wait(reply);
    // The error is checked first, so a failed reply's default value is never returned as an
    // answer.
    if (reply.isError())
        Fail(reply.error());
    return reply.value();
}

void Await(QDBusPendingReply<> reply)
{
    Wait(reply);
    if (reply.isError())
        Fail(reply.error());
}

std::string Std(const QString& s) { return s.toStdString(); }
QString Qt(const std::string& s) { return QString::fromStdString(s); }

class TDBusTarvexClient final : public TTarvexClient {
public:
    TDBusTarvexClient(unsigned Classes, const QDBusConnection& Bus) : TTarvexClient(Classes), client_(Bus)
    {
        try {
            // Objects are made in this fixed order, whatever the bit order of Classes, and only
            // for the bits set; e.g. Classes 6 (tcSetup|tcCalc) makes Setup, then Calc.
            for (TTarvexClass cls : {tcApp, tcSetup, tcCalc, tcTarget}) {
                if (!HasClass(cls))
                    continue;
                // The bus class name is "Tarvex." plus the class name, e.g. "Tarvex.Setup" for
                // tcSetup.
                Automation::TAutomationObject object =
                    client_.create(QStringLiteral("Tarvex.") + QLatin1String(TarvexClassName(cls)));
                if (!object)
                    Fail(object.error);
                // The object is recorded before its proxy is made, so Release covers it even if
                // making the proxy throws.
                objects_.push_back(object);
                switch (cls) {
                case tcApp: app_ = client_.proxy<AppProxy>(object); break;
                case tcSetup: setup_ = client_.proxy<SetupProxy>(object); break;
                case tcCalc: calc_ = client_.proxy<CalcProxy>(object); break;
                case tcTarget: target_ = client_.proxy<TargetProxy>(object); break;
                }
            }
        } catch (...) {
            // A constructor that throws never reaches the destructor, so the objects made so far
            // are released here before the error goes on.
            Release();
            throw;
        }
    }

    ~TDBusTarvexClient() override { Release(); }

    // --- App ---
    std::string get_OLEUser() override { return Std(Await(App("get_OLEUser").get_OLEUser())); }
    void put_OLEUser(const std::string& Value) override { Await(App("put_OLEUser").put_OLEUser(Qt(Value))); }
    void Hide() override { Await(App("Hide").Hide()); }
    bool OpenAs(const std::string& FileName, int32_t FileType) override
    {
        // The file name is made absolute on this side before it is sent.
        return Await(App("OpenAs").OpenAs(Automation::TAutomationClient::absoluteFileName(Qt(FileName)), FileType));
    }
    std::string get_FileName() override { return Std(Await(App("get_FileName").get_FileName())); }
    bool CalculateSpectrum() override { return Await(App("CalculateSpectrum").CalculateSpectrum()); }
    bool CalculateSpectrumToDepth(double Depth) override
    {
        return Await(App("CalculateSpectrumToDepth").CalculateSpectrumToDepth(Depth));
    }
    std::string get_LastMessage() override { return Std(Await(App("get_LastMessage").get_LastMessage())); }
    void put_SpectrumChanged(bool Value) override { Await(App("put_SpectrumChanged").put_SpectrumChanged(Value)); }
    std::string get_Version() override { return Std(Await(App("get_Version").get_Version())); }

    // --- Setup ---
    double get_Energy() override { return Await(Setup("get_Energy").get_Energy()); }
    void put_Energy(double Value) override { Await(Setup("put_Energy").put_Energy(Value)); }
    double get_Alpha() override { return Await(Setup("get_Alpha").get_Alpha()); }
    void put_Alpha(double Value) override { Await(Setup("put_Alpha").put_Alpha(Value)); }
    double get_Beta() override { return Await(Setup("get_Beta").get_Beta()); }
    void put_Beta(double Value) override { Await(Setup("put_Beta").put_Beta(Value)); }
    double SetBeta(int32_t Geometry) override { return Await(Setup("SetBeta").SetBeta(Geometry)); }
    bool get_PUCalculation() override { return Await(Setup("get_PUCalculation").get_PUCalculation()); }
    void put_PUCalculation(bool Value) override { Await(Setup("put_PUCalculation").put_PUCalculation(Value)); }

    // --- Calc ---
    bool get_LogFile() override { return Await(Calc("get_LogFile").get_LogFile()); }
    void put_LogFile(bool Value) override { Await(Calc("put_LogFile").put_LogFile(Value)); }
    bool get_CreateSpectrum() override { return Await(Calc("get_CreateSpectrum").get_CreateSpectrum()); }
    void put_CreateSpectrum(bool Value) override { Await(Calc("put_CreateSpectrum").put_CreateSpectrum(Value)); }
    bool get_DualScattering() override { return Await(Calc("get_DualScattering").get_DualScattering()); }
    void put_DualScattering(bool Value) override { Await(Calc("put_DualScattering").put_DualScattering(Value)); }
    int32_t get_CrossSecStraggling() override { return Await(Calc("get_CrossSecStraggling").get_CrossSecStraggling()); }
    void put_CrossSecStraggling(int32_t Value) override
    {
        Await(Calc("put_CrossSecStraggling").put_CrossSecStraggling(Value));
    }

    // --- Target ---
    int32_t get_NumberOfLayers() override { return Await(Target("get_NumberOfLayers").get_NumberOfLayers()); }
    bool get_HasLayerRoughness(int32_t i) override
    {
        return Await(Target("get_HasLayerRoughness").get_HasLayerRoughness(i));
    }
    void put_HasLayerRoughness(int32_t i, bool Value) override
    {
        Await(Target("put_HasLayerRoughness").put_HasLayerRoughness(i, Value));
    }
    bool get_HasSubstrateRoughness() override
    {
        return Await(Target("get_HasSubstrateRoughness").get_HasSubstrateRoughness());
    }
    void put_HasSubstrateRoughness(bool Value) override
    {
        Await(Target("put_HasSubstrateRoughness").put_HasSubstrateRoughness(Value));
    }

private:
    // The Member name only feeds Require's error text: calling get_Energy on a client made without
    // tcSetup throws "The TARVEX object Setup was not created: get_Energy is not available."
    AppProxy& App(const char* Member) const { return Proxy(app_, tcApp, Member); }
    SetupProxy& Setup(const char* Member) const { return Proxy(setup_, tcSetup, Member); }
    CalcProxy& Calc(const char* Member) const { return Proxy(calc_, tcCalc, Member); }
    TargetProxy& Target(const char* Member) const { return Proxy(target_, tcTarget, Member); }

    template <class P>
    P& Proxy(const std::unique_ptr<P>& p, TTarvexClass Class, const char* Member) const
    {
        // Require throws before the dereference, so the null proxy of a class that was not made is
        // never touched; a class that was made always has its proxy, since otherwise the
        // constructor threw.
        Require(Class, Member);
        return *p;
    }

    // Lets go of the objects, the last made first; a Tarvex that has gone
    // meanwhile is no failure.
    void Release()
    {
        // The proxies go before the objects they talk to are released.
        app_.reset();
        setup_.reset();
        calc_.reset();
        target_.reset();
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
            client_.release(*it);
        // Clearing the list keeps a second Release from releasing the same objects again.
        objects_.clear();
    }

    Automation::TAutomationClient client_;
    std::vector<Automation::TAutomationObject> objects_;
    std::unique_ptr<AppProxy> app_;
    std::unique_ptr<SetupProxy> setup_;
    std::unique_ptr<CalcProxy> calc_;
    std::unique_ptr<TargetProxy> target_;
};

} // namespace

std::unique_ptr<TTarvexClient> ConnectTarvex(unsigned Classes, const QDBusConnection& Bus)
{
    // An error while making the objects propagates from the constructor, after it has released
    // what it made.
    return std::make_unique<TDBusTarvexClient>(Classes, Bus);
}
