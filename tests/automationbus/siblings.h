#pragma once
// A registered Tarvex on a private bus with one client holding its App, and
// further objects of the same process for that client (released, with the
// App, at the end; the process must end then).

#include "introspection.h"
#include "tarvexbus.h"

#include "platform/dbus/client.h"

#include <QDBusMessage>

#include <memory>
#include <vector>

namespace testsupport {

class TarvexSiblingsTest : public TarvexBusTest {
protected:
    void SetUp() override
    {
        TarvexBusTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        beforeAcquire();
        client = std::make_unique<Automation::TAutomationClient>(newClient());
        app = client->create(QStringLiteral("Tarvex.App"));
        ASSERT_TRUE(app) << app.error.message().toStdString();
    }
    void TearDown() override
    {
        if (client && app) {
            const qint64 pid = serverPid(app.service);
            for (const auto& o : objects)
                client->release(o);
            client->release(app);
            if (pid > 0) {
                EXPECT_TRUE(waitForExit(pid));
            }
        }
        client.reset();
        TarvexBusTest::TearDown();
    }
    // Runs on the private bus before the App is acquired (activation
    // variables of the Tarvex that serves it).
    virtual void beforeAcquire() {}
    // A sibling object in the App's process.
    Automation::TAutomationObject sibling(const char* cls)
    {
        Automation::TAutomationObject o = client->create(QStringLiteral("Tarvex.") + QLatin1String(cls));
        EXPECT_TRUE(o) << o.error.message().toStdString();
        EXPECT_EQ(o.service, app.service);
        objects.push_back(o);
        return o;
    }
    // Calls `member` of interface I<cls> on object o.
    QDBusMessage call(const Automation::TAutomationObject& o, const char* cls, const char* member,
                      const QVariantList& arguments = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path.path(),
                                                        QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls),
                                                        QLatin1String(member));
        m.setArguments(arguments);
        return client->connection().call(m);
    }
    // The answer of a member that returns one value; the test fails on an
    // error reply (a timeout included).
    QVariant answer(const Automation::TAutomationObject& o, const char* cls, const char* member,
                    const QVariantList& arguments = {})
    {
        const QDBusMessage r = call(o, cls, member, arguments);
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
            << cls << "." << member << ": " << r.errorName().toStdString() << " " << r.errorMessage().toStdString();
        return r.arguments().value(0);
    }

    // The introspected interface I<cls> of a new sibling against its
    // member table.
    void expectInterface(const char* cls, const TMember* members, size_t count, size_t dispIds)
    {
        SCOPED_TRACE(cls);
        const Automation::TAutomationObject object = sibling(cls);
        ASSERT_TRUE(object);
        QString error;
        const std::vector<TIntrospectedMethod> seen =
            introspectMethods(client->connection(), object.service, object.path.path(),
                              QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        expectMembers(seen, members, count, dispIds);
    }

    std::unique_ptr<Automation::TAutomationClient> client;
    Automation::TAutomationObject app;
    std::vector<Automation::TAutomationObject> objects;
};

} // namespace testsupport
