#pragma once

#include "support/RawHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// A webhook endpoint on 127.0.0.1 that records every request and answers with the status set (a 302
// carries a Location to itself), or never answers.
class FakeWebhookReceiver : public QObject
{
public:
    explicit FakeWebhookReceiver(QObject *parent = nullptr);

    QString url(const QString &path = QStringLiteral("/hook")) const;
    void setStatus(int status) { m_status = status; }
    void setHangs(bool hang) { m_hangs = hang; }
    QList<RawHttpServer::Request> requests() const { return m_requests; }

private:
    int m_status = 200;
    bool m_hangs = false;
    QList<RawHttpServer::Request> m_requests;
    RawHttpServer m_server;
};
