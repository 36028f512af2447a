#include "platform/ConnectWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <list>
#include <vector>

struct ConnectWatch::Host
{
    QTimer timer;
    std::function<void()> passed; // judges, once every word Qt sent before is delivered
    std::list<std::weak_ptr<Waiter>> waiters;
    quint64 nextSerial = 0;
    bool everUp = false; // a handshake ended, or an answer began, on one of its connections
    quint64 ups = 0;     // handshakes ended
    quint64 frees = 0;   // requests ended: each may have left a connection free for the next
};

struct ConnectWatch::Waiter
{
    std::weak_ptr<Host> host;
    QPointer<QNetworkReply> reply;
    quint64 serial = 0;
    bool bodylessChange = false;
    std::function<bool()> bodyTaken;
    std::function<void()> end;
    bool word = false; // a word that it was written, or is on a connection whose handshake ended
    // Known to wait in the host's queue, with the handshakes and frees counted then.
    bool queued = false;
    quint64 upsWhenQueued = 0;
    quint64 freesWhenQueued = 0;

    void markQueued(const Host &h)
    {
        queued = true;
        upsWhenQueued = h.ups;
        freesWhenQueued = h.frees;
    }
};

namespace {

// Every host watched, for a test to ask whether a limit is armed.
std::list<std::weak_ptr<ConnectWatch::Host>> &allHosts()
{
    static std::list<std::weak_ptr<ConnectWatch::Host>> hosts;
    return hosts;
}

} // namespace

bool ConnectWatch::armedForTesting()
{
    std::erase_if(allHosts(), [](const std::weak_ptr<Host> &h) { return h.expired(); });
    return std::ranges::any_of(allHosts(), [](const std::weak_ptr<Host> &weak) {
        const auto h = weak.lock();
        return h && h->timer.isActive();
    });
}

std::shared_ptr<ConnectWatch::Waiter> ConnectWatch::watch(QNetworkAccessManager &manager, const QString &host,
                                                          QNetworkReply *reply, bool bodylessChange,
                                                          std::function<bool()> bodyTaken, std::function<void()> end)
{
    auto *watch = manager.findChild<ConnectWatch *>(QString(), Qt::FindDirectChildrenOnly);
    if (!watch)
        watch = new ConnectWatch(&manager);
    std::shared_ptr<Host> &known = watch->m_hosts[host];
    if (!known) {
        known = std::make_shared<Host>();
        allHosts().push_back(known);
        known->timer.setSingleShot(true);
        const std::weak_ptr<Host> weakHost = known;
        known->passed = [watch = QPointer<ConnectWatch>(watch), weakHost] {
            const auto h = weakHost.lock();
            if (!h || !watch)
                return;
            // Only those sent before the limit passed.
            const quint64 sentBefore = h->nextSerial;
            QMetaObject::invokeMethod(
                watch.data(),
                [watch, weakHost, sentBefore] {
                    if (const auto again = weakHost.lock(); again && watch)
                        watch->judge(again, sentBefore);
                },
                Qt::QueuedConnection);
        };
        QObject::connect(&known->timer, &QTimer::timeout, watch, [weakHost] {
            if (const auto h = weakHost.lock())
                h->passed();
        });
    }
    const std::shared_ptr<Host> h = known;
    std::erase_if(h->waiters, [](const std::weak_ptr<Waiter> &w) { return w.expired(); });

    auto waiter = std::make_shared<Waiter>();
    waiter->host = h;
    waiter->reply = reply;
    waiter->serial = h->nextSerial++;
    waiter->bodylessChange = bodylessChange;
    waiter->bodyTaken = std::move(bodyTaken);
    waiter->end = std::move(end);
    if (!h->everUp)
        waiter->markQueued(*h); // no connection of the host is up: it waits for one
    h->waiters.push_back(waiter);

    const std::weak_ptr<Waiter> weak = waiter;
    const auto heard = [weak] {
        if (const auto w = weak.lock())
            w->word = true;
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, heard);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, heard);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [heard](qint64 sent, qint64) {
        if (sent > 0)
            heard();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [heard](qint64 received, qint64) {
        if (received > 0)
            heard();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        if (const auto w = weak.lock()) {
            w->word = true;
            if (const auto hh = w->host.lock())
                hh->everUp = true;
        }
    });
    // Over HTTP/1.1 said for the request a connection takes once its handshake ended; over HTTP/2 for the first.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [weak] {
        if (const auto w = weak.lock()) {
            w->word = true;
            if (const auto hh = w->host.lock()) {
                hh->everUp = true;
                ++hh->ups;
                hh->timer.stop(); // a connection came up: the requests queued go out on it in turn
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [weak] {
        const auto w = weak.lock();
        const auto hh = w ? w->host.lock() : nullptr;
        if (!hh)
            return;
        // Qt names the request next in its queue: this one waits for a connection.
        if (!w->word)
            w->markQueued(*hh);
        if (!hh->timer.isActive())
            hh->timer.start(limit);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
        if (const auto w = weak.lock())
            if (const auto hh = w->host.lock())
                ++hh->frees;
    });
    return waiter;
}

bool ConnectWatch::passNow(const std::shared_ptr<Waiter> &waiter)
{
    const auto h = waiter ? waiter->host.lock() : nullptr;
    if (!h || !h->timer.isActive())
        return false;
    h->timer.stop();
    h->passed();
    return true;
}

void ConnectWatch::judge(const std::shared_ptr<Host> &host, quint64 sentBefore)
{
    std::vector<std::shared_ptr<Waiter>> stalled;
    for (const std::weak_ptr<Waiter> &weak : host->waiters) {
        const auto w = weak.lock();
        if (!w || w->serial >= sentBefore || w->word || !w->reply || w->reply->isFinished())
            continue;
        if (w->bodyTaken && w->bodyTaken())
            continue;
        if (w->bodylessChange && (!w->queued || host->ups != w->upsWhenQueued || host->frees != w->freesWhenQueued))
            continue; // it may have gone out on a connection that came up or freed
        stalled.push_back(w);
    }
    for (const auto &w : stalled) {
        // Each end may resume its send, which may send again (through a new manager).
        if (w->reply && !w->reply->isFinished() && w->end)
            w->end();
    }
}
