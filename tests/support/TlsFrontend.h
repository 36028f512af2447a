#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class QProcess;

// A certificate authority and a server certificate for 127.0.0.1, ::1 and localhost (and any further host
// names given, for a stand-in reached under a real name through a proxy), made at test time in a private
// folder (the `openssl` tool). Valid for two days from now.
class TestCertificate
{
public:
    explicit TestCertificate(const QStringList &moreNames = {});
    ~TestCertificate();
    TestCertificate(const TestCertificate &) = delete;
    TestCertificate &operator=(const TestCertificate &) = delete;

    // One for the whole test program, made at its first use and removed when the tests end: for the app,
    // which may read LARKSPAN_API_CA_FILE once, to trust every frontend of the run.
    static std::shared_ptr<const TestCertificate> shared();

    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    QString caFile() const;   // PEM: the authority that signed the server certificate
    QString certFile() const; // PEM: the server certificate
    QString keyFile() const;  // PEM: the server certificate's private key (EC P-256, unencrypted)

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
};

// A real TLS server with HTTP/2 (nginx) on a free loopback port, in front of an HTTP/1.1 upstream on
// 127.0.0.1 (the in-process FakeCloudflareServer or the standalone fake). It passes requests and answers
// through as they are: nothing buffered either way, bodies of any size, headers untouched, no compression
// of its own, WebSocket upgrades passed on. Clients get HTTP/2 by ALPN, or HTTP/1.1 when they ask for it.
// When the upstream closes before the answer's Content-Length is reached, an HTTP/2 client sees its stream
// reset after the headers, an HTTP/1.1 client a closed connection; when it closes before any status, the stream
// is reset (the connection closed) without one, as the server would have done, unless it is told to answer as a
// gateway does then (its own 502 page). Every file it uses is in its own
// temporary folder. nginx (a master and one worker, in a process group of their own) is a child of this
// process and ends with it.
class TlsFrontend
{
public:
    struct LogEntry
    {
        QByteArray protocol; // "HTTP/2.0" or "HTTP/1.1"
        QByteArray method;
        QByteArray target;   // path and query as sent
        int status = 0;      // as nginx logged it (0 when it gave none)
    };

    // Without a certificate it makes its own.
    explicit TlsFrontend(quint16 upstreamPort, std::shared_ptr<const TestCertificate> certificate = {});
    TlsFrontend(const TlsFrontend &) = delete;
    TlsFrontend &operator=(const TlsFrontend &) = delete;
    ~TlsFrontend(); // stop()

    // An upstream that ends without a status gets nginx's own answer, "502 Bad Gateway" with its HTML page, as
    // a gateway in front of the API gives it, rather than silence. Takes effect at the next start() or restart().
    void setAnswersAsGateway(bool answers) { m_answersAsGateway = answers; }
    // Whether HTTP/2 is offered by ALPN (by default it is); without it every client speaks HTTP/1.1, as behind a
    // TLS-inspecting proxy. Takes effect at the next start() or restart().
    void setOffersHttp2(bool offers) { m_offersHttp2 = offers; }

    // Starts nginx on a free port (the same port after a kill or stop) and waits, at most 10 s, until it
    // accepts connections. False (see error()) when it cannot.
    bool start();
    // Ends nginx at once (SIGKILL): open TLS connections drop without a word.
    void kill();
    // A graceful stop (SIGQUIT): idle HTTP/2 connections get GOAWAY, streams under way finish, then nginx
    // ends. Waits at most 10 s, then kills. Without waiting it returns at once: a stream still under way
    // needs this thread's event loop when the upstream is in-process; isRunning() turns false at the end.
    void stopGracefully(bool wait = true);
    // Ends nginx (SIGTERM, then SIGKILL after 5 s). Nothing when it is not running.
    void stop();
    // kill() or stopGracefully(), then start() on the same port.
    bool restart(bool graceful = false);
    bool isRunning() const;

    quint16 port() const { return m_port; }
    quint16 upstreamPort() const { return m_upstreamPort; }
    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path = QStringLiteral("/")) const;
    // https://127.0.0.1:<port>/client/v4, the API base for the fake behind it.
    QUrl apiBaseURL() const { return url(QStringLiteral("/client/v4")); }
    QString caFile() const { return m_certificate->caFile(); }
    const TestCertificate &certificate() const { return *m_certificate; }
    QString error() const { return m_error; }
    QString errorLog() const; // nginx's own log, for a failing test's message

    // Each finished request as nginx logged it, oldest first. nginx writes a line when a request ends, which
    // may be a moment after the client has its answer: waitForLogEntries waits (at most `boundMs`) for at
    // least `count` lines.
    QList<LogEntry> accessLog() const;
    QList<LogEntry> waitForLogEntries(int count, int boundMs = 5000) const;

private:
    bool writeConfig();
    bool launch();
    void signalAndWait(int signal, int boundMs);

    quint16 m_upstreamPort;
    quint16 m_port = 0;
    std::shared_ptr<const TestCertificate> m_certificate;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    bool m_answersAsGateway = false;
    bool m_offersHttp2 = true;
};
