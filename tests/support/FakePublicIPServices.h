#pragma once

#include "support/RawHttpServer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Three public-IP lookup services on 127.0.0.1 in the forms the app asks: two JSON services
// ("<base>/svcN/?format=json") and a plain-text one ("<base>/svc3/ip"). Each answers as set, and counts
// the requests it got. A refused service's URL points at a closed port.
class FakePublicIPServices : public QObject
{
public:
    struct Answer
    {
        enum class Kind { respond, refused, hang };
        Kind kind = Kind::respond;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";

        static Answer json(const QString &ip) { return {Kind::respond, 200, R"({"ip":")" + ip.toUtf8() + R"("})"}; }
        static Answer text(const QByteArray &body) { return {Kind::respond, 200, body, "text/plain"}; }
        static Answer html() { return {Kind::respond, 200, "<html><body>Your IP</body></html>", "text/html"}; }
        static Answer raw(int status, const QByteArray &body, const QByteArray &type = "application/json")
        {
            return {Kind::respond, status, body, type};
        }
        static Answer refused() { return {Kind::refused, 0, {}, {}}; }
        static Answer hang() { return {Kind::hang, 0, {}, {}}; }
    };

    explicit FakePublicIPServices(QObject *parent = nullptr);

    void setAnswer(int service, Answer answer); // service 1...3
    int requestCount(int service) const { return m_counts[service - 1]; }
    QStringList urls() const;

private:
    Answer m_answers[3];
    int m_counts[3] = {0, 0, 0};
    quint16 m_closedPort = 0;
    RawHttpServer m_server;
};
