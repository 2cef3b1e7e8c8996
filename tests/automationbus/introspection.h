#pragma once
// The methods of one interface of an object as the object introspects them:
// name, DispId annotation and argument types, in the order served.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace testsupport {

struct TIntrospectedMethod {
    QString name, in, out; // in and out: the arguments' types run together
    int dispId = 0;
    QStringList inNames;   // the in arguments' names, in order
};

// Empty, with the reason in `error`, when the object does not answer.
inline std::vector<TIntrospectedMethod> introspectMethods(const QDBusConnection& bus, const QString& service,
                                                          const QString& path, const QString& interface, QString* error)
{
    std::vector<TIntrospectedMethod> seen;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = reply.errorMessage();
        return seen;
    }
    QXmlStreamReader xml(reply.arguments().value(0).toString());
    bool inside = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("interface"))
                inside = false;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("interface"))
            inside = a.value(QLatin1String("name")) == interface;
        else if (inside && xml.name() == QLatin1String("method"))
            seen.push_back({a.value(QLatin1String("name")).toString(), {}, {}, 0, {}});
        else if (inside && xml.name() == QLatin1String("arg") && !seen.empty()) {
            const bool out = a.value(QLatin1String("direction")) == QLatin1String("out");
            (out ? seen.back().out : seen.back().in) += a.value(QLatin1String("type"));
            if (!out)
                seen.back().inNames << a.value(QLatin1String("name")).toString();
        } else if (inside && xml.name() == QLatin1String("annotation") && !seen.empty() &&
                   a.value(QLatin1String("name")) == QLatin1String("org.orlavik.Automation.DispId"))
            seen.back().dispId = a.value(QLatin1String("value")).toInt();
    }
    if (xml.hasError())
        *error = xml.errorString();
    return seen;
}

// One row of an interface's member table: methods, then get_X/put_X for a
// property X, in the interface's order.
struct TMember {
    const char* name;
    int dispId;
    const char* in;
    const char* out;
};

// Expects `seen` to be the `count` rows of `members` in order (name, DispId,
// argument types) with `dispIds` different DispIds.
inline void expectMembers(const std::vector<TIntrospectedMethod>& seen, const TMember* members, size_t count,
                          size_t dispIds)
{
    EXPECT_EQ(seen.size(), count);
    std::set<int> ids;
    for (size_t k = 0; k < seen.size() && k < count; ++k) {
        const TMember& want = members[k];
        EXPECT_EQ(seen[k].name.toStdString(), want.name) << "slot " << k + 1;
        EXPECT_EQ(seen[k].dispId, want.dispId) << want.name;
        EXPECT_EQ(seen[k].in.toStdString(), want.in) << want.name;
        EXPECT_EQ(seen[k].out.toStdString(), want.out) << want.name;
        ids.insert(seen[k].dispId);
    }
    EXPECT_EQ(ids.size(), dispIds);
}

} // namespace testsupport
