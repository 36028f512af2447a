/*
 * Serves three lookup services from one HTTP server, told apart by the path prefix. The handler
 * reads the stored answer at each request, so setAnswer() also affects URLs handed out earlier,
 * except for a refusal, which exists only in the URL that urls() builds.
 */
#include "support/FakePublicIPServices.h"

#include <QTcpServer>

FakePublicIPServices::FakePublicIPServices(QObject *parent)
    : QObject(parent), m_server([this](const RawHttpServer::Request &request) {
          // Any path without the first two prefixes counts as service 3. Services are numbered
          // from 1, the arrays from 0.
          const int service = request.target.startsWith("/svc1") ? 1 : request.target.startsWith("/svc2") ? 2 : 3;
          ++m_counts[service - 1];
          const Answer &answer = m_answers[service - 1];
          if (answer.kind == Answer::Kind::hang)
              return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
          return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                      RawHttpServer::response(answer.status, answer.body, {}, answer.contentType)};
      })
{
    m_answers[0] = Answer::json(QStringLiteral("198.51.100.7"));
    m_answers[1] = Answer::json(QStringLiteral("198.51.100.7"));
    m_answers[2] = Answer::text("198.51.100.7\n");
    // Binding to port 0 gets a free port from the system; once the probe closes, nothing of this
    // object listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_closedPort = probe.serverPort();
    probe.close();
}

void FakePublicIPServices::setAnswer(int service, Answer answer)
{
    m_answers[service - 1] = std::move(answer);
}

QStringList FakePublicIPServices::urls() const
{
    QStringList out;
    const QString paths[3] = {QStringLiteral("/svc1/?format=json"), QStringLiteral("/svc2/?format=json"),
                              QStringLiteral("/svc3/ip")};
    for (int i = 0; i < 3; ++i) {
        // Decided when the list is built, so set a refused answer before calling urls().
        const QString base = m_answers[i].kind == Answer::Kind::refused
                                 ? QStringLiteral("http://127.0.0.1:%1").arg(m_closedPort)
                                 : QString::fromLatin1(m_server.baseUrl());
        out << base + paths[i];
    }
    return out;
}
