/*
 * Stores every request before choosing the answer, so a test can inspect even those left hanging.
 */
#include "support/FakeWebhookReceiver.h"

FakeWebhookReceiver::FakeWebhookReceiver(QObject *parent)
    : QObject(parent), m_server([this](const RawHttpServer::Request &request) {
          m_requests.append(request);
          if (m_hangs)
              return RawHttpServer::Reply{RawHttpServer::Action::Stall, {}};
          QList<QPair<QByteArray, QByteArray>> headers;
          // The redirect target is served by this same handler, so a client that follows it adds
          // another recorded request.
          if (m_status >= 300 && m_status < 400)
              headers.append({"Location", m_server.baseUrl() + "/moved"});
          // A 204 response must not carry a body.
          return RawHttpServer::Reply{RawHttpServer::Action::Respond,
                                      RawHttpServer::response(m_status, m_status == 204 ? QByteArray() : "ok", headers,
                                                              "text/plain")};
      })
{
}

QString FakeWebhookReceiver::url(const QString &path) const
{
    return QString::fromLatin1(m_server.baseUrl()) + path;
}
