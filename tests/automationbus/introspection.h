#pragma once
// The methods of one interface of an object as the object introspects them:
// name, DispId annotation and argument types, in the order served.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace testsupport {

struct TIntrospectedMethod {
    QString name, in, out;
    int dispId = 0;
};

// Empty, with the reason in `error`, when the object does not answer.
inline std::vector<TIntrospectedMethod> introspectMethods(const QDBusConnection& bus, const QString& service,
                                                          const QString& path, const QString& interface,
                                                          QString* error)
{
    std::vector<TIntrospectedMethod> seen;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                       QStringLiteral("Introspect"));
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
            seen.push_back({a.value(QLatin1String("name")).toString(), {}, {}, 0});
        else if (inside && xml.name() == QLatin1String("arg") && !seen.empty())
            (a.value(QLatin1String("direction")) == QLatin1String("out") ? seen.back().out : seen.back().in) +=
                a.value(QLatin1String("type"));
        else if (inside && xml.name() == QLatin1String("annotation") && !seen.empty() &&
                 a.value(QLatin1String("name")) == QLatin1String("org.orlavik.Automation.DispId"))
            seen.back().dispId = a.value(QLatin1String("value")).toInt();
    }
    if (xml.hasError())
        *error = xml.errorString();
    return seen;
}

} // namespace testsupport
