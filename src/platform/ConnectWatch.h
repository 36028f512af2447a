#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The new TLS connections one manager opens to one host, watched for every request that waits for them. Qt names
// one request when it starts a connection (the one it expects to take it), yet every request queued for the host
// waits for that connection, and the one named may go out on a kept connection that frees first. So the limit is
// the host's: armed when any of its requests hears that a connection started, stopped when any handshake ends, and
// when it passes (judged once every word Qt sent before is delivered) it ends each request that has no word of
// being written: no handshake ended for it, nothing of it sent, no answer begun. A change without a body leaves no
// such word over HTTP/1.1, so it is ended only while nothing let it go out elsewhere: it was queued (Qt named it
// for a new connection, or none of the host's connections had come up when it was sent) and no connection came up
// or freed since.
class ConnectWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds limit{10'000};

    struct Waiter;
    struct Host;
    // Watches `reply`, sent through `manager` to `host` ("host:port"), until it finishes. `bodyTaken` tells whether
    // any of a change's body was taken to send (none: a request without one). `end` ends it as stalled.
    static std::shared_ptr<Waiter> watch(QNetworkAccessManager &manager, const QString &host, QNetworkReply *reply,
                                         bool bodylessChange, std::function<bool()> bodyTaken, std::function<void()> end);
    // Tests: the limit of the host `waiter` waits for passes now, if it is armed; whether it was.
    static bool passNow(const std::shared_ptr<Waiter> &waiter);
    // Tests: whether any host's limit is armed (a connection started and no handshake ended since).
    static bool armedForTesting();

private:
    explicit ConnectWatch(QObject *parent) : QObject(parent) {}
    void judge(const std::shared_ptr<Host> &host, quint64 sentBefore);

    QHash<QString, std::shared_ptr<Host>> m_hosts;
};
