// A script's Tarvex whose settings name an atom-data folder without
// ATOMDATA.DAT (a moved data folder): its first LastMessage names the file,
// and every command that needs elements refuses naming it: OpenAs of the
// example (no document opens emptied), SaveAs (no emptied target is written,
// under a new name or over a document), CalculateSpectrum, the projectile's
// and the target's puts and the stopping calculator. With the atom data the
// example opens as it always did.

#include "tarvexbus.h"

#include "platform/dbus/client.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <memory>
#include <string>

namespace {

const QString kExample = QStringLiteral(TARVEX_BUILD_DATA_DIR "/Examples/Au-on-Si.xtvd");

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class AtomDataBusTest : public testsupport::TarvexBusTest {
protected:
    struct TScript {
        std::unique_ptr<Automation::TAutomationClient> client;
        Automation::TAutomationObject app;
    };
    TScript acquire()
    {
        TScript s{std::make_unique<Automation::TAutomationClient>(newClient()), {}};
        s.app = s.client->create(QStringLiteral("Tarvex.App"));
        EXPECT_TRUE(s.app) << s.app.error.message().toStdString();
        return s;
    }
    // A member of `cls` on the script's process (App, or a sibling made for it).
    static QDBusMessage call(const TScript& s, const char* cls, const char* member, const QVariantList& arguments = {})
    {
        Automation::TAutomationObject o = s.app;
        if (QLatin1String(cls) != QLatin1String("App")) {
            o = s.client->create(QStringLiteral("Tarvex.") + QLatin1String(cls));
            EXPECT_TRUE(o) << o.error.message().toStdString();
        }
        QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path.path(),
                                                        QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls),
                                                        QLatin1String(member));
        m.setArguments(arguments);
        const QDBusMessage answer = s.client->connection().call(m, QDBus::Block, ProcessWaitMs);
        if (o.path != s.app.path)
            s.client->release(o);
        return answer;
    }
    static QString lastMessage(const TScript& s)
    {
        return call(s, "App", "get_LastMessage").arguments().value(0).toString();
    }
};

TEST_F(AtomDataBusTest, WithoutATOMDATAEveryCommandThatNeedsElementsRefusesNamingIt)
{
    const QString document = dir() + QStringLiteral("/Au-on-Si.xtvd");
    ASSERT_TRUE(QFile::copy(kExample, document));
    const QByteArray original = bytesOf(document);

    // With the atom data: the example opens with its two layers.
    {
        TScript s = acquire();
        ASSERT_TRUE(s.app);
        const QDBusMessage opened = call(s, "App", "OpenAs", {document, -1});
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        EXPECT_TRUE(opened.arguments().value(0).toBool()) << lastMessage(s).toStdString();
        EXPECT_EQ(call(s, "Target", "get_NumberOfLayers").arguments().value(0).toInt(), 2);
        const qint64 pid = serverPid(s.app.service);
        s.client->release(s.app);
        EXPECT_TRUE(waitForExit(pid));
    }

    // The data folder moved: the next script's Tarvex reads the settings
    // when the script takes it.
    // (the file by its name: a QSettings of the user scope keeps the folder
    // of the first test of the process)
    QSettings settings(environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Orlavik/TARVEX.conf"),
                       QSettings::IniFormat);
    QString atomKey;
    for (const QString& group : settings.childGroups())
        if (settings.contains(group + QStringLiteral("/AtomDataPath")))
            atomKey = group + QStringLiteral("/AtomDataPath");
    ASSERT_FALSE(atomKey.isEmpty()) << settings.fileName().toStdString();
    const QString moved = dir() + QStringLiteral("/moved-data/");
    ASSERT_TRUE(QDir().mkpath(moved));
    settings.setValue(atomKey, moved);
    settings.sync();
    const QString atomFile = moved + QStringLiteral("ATOMDATA.DAT");
    const QString missing =
        QStringLiteral("Unable to read file ") + atomFile + QStringLiteral(". The file could not be found.");

    TScript s = acquire();
    ASSERT_TRUE(s.app);
    const QString notes = lastMessage(s);
    EXPECT_TRUE(notes.contains(atomFile)) << notes.toStdString();

    // The example is refused naming the file, not blamed.
    const QDBusMessage opened = call(s, "App", "OpenAs", {document, -1});
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    EXPECT_FALSE(opened.arguments().value(0).toBool());
    QString why = lastMessage(s);
    EXPECT_TRUE(why.contains(QStringLiteral("Unable to read file ") + document)) << why.toStdString();
    EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("neither an element"))) << why.toStdString();

    // No save writes the emptied model: neither under a new name nor over
    // the document.
    const QString fresh = dir() + QStringLiteral("/saved.xtvd");
    for (const QString& name : {fresh, document}) {
        SCOPED_TRACE(name.toStdString());
        const QDBusMessage saved = call(s, "App", "SaveAs", {name, 2});
        ASSERT_EQ(saved.type(), QDBusMessage::ReplyMessage) << saved.errorMessage().toStdString();
        EXPECT_FALSE(saved.arguments().value(0).toBool());
        why = lastMessage(s);
        EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    }
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(bytesOf(document), original);

    // A calculation names the cause, not the empty projectile.
    const QDBusMessage calculated = call(s, "App", "CalculateSpectrum");
    ASSERT_EQ(calculated.type(), QDBusMessage::ReplyMessage) << calculated.errorMessage().toStdString();
    EXPECT_FALSE(calculated.arguments().value(0).toBool());
    why = lastMessage(s);
    EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("Impossible projectile"))) << why.toStdString();

    // The projectile's puts are refused naming it.
    const std::pair<const char*, QVariant> puts[] = {{"put_Name", QStringLiteral("He")}, {"put_Charge", 2}};
    for (const auto& [member, value] : puts) {
        SCOPED_TRACE(member);
        const QDBusMessage put = call(s, "Projectile", member, {value});
        EXPECT_EQ(put.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(put.errorMessage().contains(missing)) << put.errorMessage().toStdString();
        why = lastMessage(s);
        EXPECT_TRUE(why.contains(missing)) << why.toStdString();
        EXPECT_FALSE(why.contains(QStringLiteral("not an element of the atom data"))) << why.toStdString();
    }

    // No symbol becomes an element of the target.
    ASSERT_GE(call(s, "Target", "get_NumberOfLayers").arguments().value(0).toInt(), 1);
    ASSERT_EQ(call(s, "Target", "AddElement", {1}).type(), QDBusMessage::ReplyMessage);
    const int element = call(s, "Target", "get_NumberOfElements", {1}).arguments().value(0).toInt();
    ASSERT_GE(element, 1);
    const QDBusMessage named = call(s, "Target", "put_ElementName", {1, element, QStringLiteral("Si")});
    EXPECT_EQ(named.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(named.errorMessage().contains(missing)) << named.errorMessage().toStdString();
    EXPECT_EQ(call(s, "Target", "get_ElementName", {1, element}).arguments().value(0).toString().trimmed(),
              QStringLiteral("XX"));

    // The stopping calculators answer 0 naming it.
    const struct {
        const char* member;
        QVariantList arguments;
    } calculators[] = {{"StoppingInElement", {2, 4.0026, 2000.0, 14}},
                       {"StoppingInLayer", {2, 4.0026, 2000.0, 1, 1}},
                       {"EnergylossInLayer", {2, 4.0026, 2000.0, 1, 1}}};
    for (const auto& c : calculators) {
        SCOPED_TRACE(c.member);
        const QDBusMessage answer = call(s, "Stopping", c.member, c.arguments);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        EXPECT_EQ(answer.arguments().value(0).toDouble(), 0);
        why = lastMessage(s);
        EXPECT_TRUE(why.contains(missing)) << why.toStdString();
    }

    const qint64 pid = serverPid(s.app.service);
    s.client->release(s.app);
    EXPECT_TRUE(waitForExit(pid));
}
