#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

// An HTTP proxy on 127.0.0.1 that tunnels with CONNECT, as a company's proxy does, for the app to reach a
// stand-in under a real (non-loopback) name: Qt never proxies a loopback host. Each CONNECT's target is
// logged; a target with a route is relayed to that port on 127.0.0.1, byte for byte both ways (the proxy
// answers "200 Connection established" first), holding a few hundred KiB each way at most: a side that does
// not read holds the other back, as a real proxy's buffers do. A target without a route, or every one while refusing, gets
// the proxy's own answer and nothing is relayed. It connects nowhere but to 127.0.0.1.
class ConnectProxy : public QObject
{
    Q_OBJECT
public:
    explicit ConnectProxy(QObject *parent = nullptr);
    ~ConnectProxy() override;

    bool listen();
    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port>, the value a user gives https_proxy.
    QByteArray url() const;

    // Tunnels to `target` ("host:port" as CONNECT names it) go to this loopback port.
    void relay(const QByteArray &target, quint16 loopbackPort);
    // Every CONNECT from now on is answered with this status (403: the proxy refuses it; 407: it asks for
    // Basic credentials, and refuses any it is given); 0 relays again.
    void refuseWith(int status) { m_refusal = status; }
    // Every CONNECT from now on is held: logged, then neither answered nor relayed, until releaseHeld() closes
    // each without a word (as a proxy that hangs, then dies).
    void holdNew(bool hold) { m_holding = hold; }
    void releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    // Every connection through it ends at once, as when its process dies and is started again: it still
    // listens on its port.
    void dropTunnels();
    // Its process dies: every connection ends and nothing listens on its port (connections are refused)
    // until it comes back on the same port.
    void stop();
    bool comeBack();

    // The target of every CONNECT so far, the refused ones included, oldest first.
    const QList<QByteArray> &connects() const { return m_connects; }
    // The User-Agent each of those CONNECTs sent (empty when none), in the same order.
    const QList<QByteArray> &connectAgents() const { return m_connectAgents; }
    // Requests that were not CONNECT (a proxy is asked with CONNECT for https:// and wss:// alike).
    int otherRequests() const { return m_otherRequests; }

private:
    void onReadyRead(QTcpSocket *client);
    void answer(QTcpSocket *client, int status, const QByteArray &reason);

    QHash<QByteArray, quint16> m_routes;
    QHash<QTcpSocket *, QByteArray> m_heads; // clients whose CONNECT is not read yet
    QList<QByteArray> m_connects;
    QList<QByteArray> m_connectAgents;
    int m_otherRequests = 0;
    int m_refusal = 0;
    bool m_holding = false;
    QList<QPointer<QTcpSocket>> m_held;
    quint16 m_port = 0;
    QTcpServer m_server; // declared last: its sockets go before the members their handlers use
};
