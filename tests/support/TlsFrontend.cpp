/*
 * Puts an nginx with TLS in front of a plain HTTP server on loopback. TestCertificate has openssl
 * make an authority and a server certificate signed by it; TlsFrontend writes a configuration that
 * uses them, starts nginx and waits until it accepts connections. Every stop that waits goes
 * through signalAndWait(), which reaps the process. The port of a successful start is kept, so a
 * restart serves the same URL. What nginx did is read back from its log files.
 */
#include "support/TlsFrontend.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int toolBoundMs = 10000;
constexpr int startBoundMs = 10000;

// Runs a tool to its end (at most 10 s); its error output on failure.
bool runTool(const QString &program, const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(toolBoundMs)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(toolBoundMs)) {
        process.kill();
        process.waitForFinished(toolBoundMs);
        *error = QStringLiteral("%1 did not end within %2 ms").arg(program).arg(toolBoundMs);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed: %3")
                     .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// A short write counts as failure, and the flush brings out an error, such as a full disk, that
// buffering would hide.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// Asks the system for an unused port and releases it when probe is destroyed. Another program can
// take it before nginx binds it, which start() allows for. Returns 0 when listening fails.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// ---- TestCertificate ----------------------------------------------------------------------------------

TestCertificate::TestCertificate(const QStringList &moreNames)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return;
    }
    const QString folder = m_dir.path();
    // A client checks the host it connects to against these names, and url() uses 127.0.0.1. An
    // entry "a.test" in moreNames adds ",DNS:a.test".
    QByteArray names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    for (const QString &name : moreNames)
        names += ",DNS:" + name.toUtf8();
    const QByteArray extensions = "basicConstraints=critical,CA:FALSE\n"
                                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                  "extendedKeyUsage=serverAuth\n"
                                  "subjectAltName=" + names + "\n";
    if (!writeWhole(QDir(folder).filePath(QStringLiteral("server.ext")), extensions)) {
        m_error = QStringLiteral("cannot write the certificate's extensions");
        return;
    }
    const QString openssl = QStringLiteral("openssl");
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Makes a self-signed authority, then a server key with its signing request, then the
    // certificate, which needs the files of both. The first failure skips the rest and leaves its
    // message in m_error. The names enter only at the signing, through server.ext. The keys stay
    // unencrypted (-nodes), so no passphrase is asked for.
    m_valid = runTool(openssl,
                      QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                          QStringList{QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=Larkspan test authority"), QStringLiteral("-addext"),
                                      QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                      QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
                                      QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem")},
                      folder, &m_error)
              && runTool(openssl,
                         QStringList{QStringLiteral("req")} + ecKey +
                             QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                         QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                         QStringLiteral("-out"), QStringLiteral("server.csr")},
                         folder, &m_error)
              && runTool(openssl,
                         {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                          QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                          QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                          QStringLiteral("server.pem")},
                         folder, &m_error);
}

TestCertificate::~TestCertificate() = default;

// The first call makes the certificate and later ones share it, so the openssl runs are not
// repeated. A failed one is kept as well, and start() then reports its error.
std::shared_ptr<const TestCertificate> TestCertificate::shared()
{
    // The test main leaves without running destructors of statics; the end of the tests removes it.
    struct Holder : ::testing::Environment
    {
        std::shared_ptr<const TestCertificate> certificate = std::make_shared<const TestCertificate>();
        // Drops only this reference: the certificate lasts while a caller still holds it, but
        // shared() returns null from here on.
        void TearDown() override { certificate.reset(); }
    };
    static Holder *holder = [] {
        auto *made = new Holder;
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    return holder->certificate;
}

QString TestCertificate::caFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("ca.pem"));
}

QString TestCertificate::certFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("server.pem"));
}

QString TestCertificate::keyFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("server.key"));
}

// ---- TlsFrontend -----------------------------------------------------------------------------------------

TlsFrontend::TlsFrontend(quint16 upstreamPort, std::shared_ptr<const TestCertificate> certificate)
    : m_upstreamPort(upstreamPort),
      m_certificate(certificate ? std::move(certificate) : std::make_shared<const TestCertificate>())
{
}

// Ends nginx while the members it depends on, its folder and its certificate, still exist.
TlsFrontend::~TlsFrontend()
{
    stop();
}

// Writes the whole configuration anew, so a changed port or HTTP/2 choice reaches nginx only at
// its next launch. The files nginx writes are kept in the private folder, since its built-in paths
// may be closed to an ordinary user.
bool TlsFrontend::writeConfig()
{
    const QDir dir(m_dir.path());
    const auto path = [&dir](const char *name) { return dir.filePath(QString::fromLatin1(name)).toUtf8(); };
    // Staying in the foreground keeps the master the direct child of m_process, so the pid and
    // state seen there are nginx's own.
    QByteArray conf;
    // A master and one worker: only a master stops gracefully (GOAWAY). As root the worker stays root, so
    // that it may use this private folder.
    conf += "daemon off;\nmaster_process on;\nworker_processes 1;\n";
    if (::geteuid() == 0)
        conf += "user root root;\n";
    conf += "pid " + path("nginx.pid") + ";\n";
    conf += "lock_file " + path("nginx.lock") + ";\n";
    conf += "error_log " + path("error.log") + " info;\n";
    conf += "events { worker_connections 512; }\n";
    conf += "http {\n";
    // accessLog() splits on these spaces and relies on this order of fields.
    conf += "  log_format protocols '$server_protocol $status $request_method $request_uri';\n";
    conf += "  access_log " + path("access.log") + " protocols;\n";
    for (const char *kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + kind + "_temp_path " + path(kind) + ";\n";
    conf += "  server_tokens off;\n  gzip off;\n";
    conf += "  ignore_invalid_headers off;\n  underscores_in_headers on;\n  merge_slashes off;\n";
    conf += "  client_max_body_size 0;\n";
    // A request with "Upgrade: websocket" goes on with "Connection: upgrade"; one without Upgrade
    // gets "Connection: close", so the upstream connection is not kept for another request.
    conf += "  map $http_upgrade $upstream_connection { default upgrade; '' close; }\n";
    // HTTP/2 carries the host as :authority, which this nginx does not turn into $http_host.
    conf += "  map $http_host $upstream_host { '' $host:$server_port; default $http_host; }\n";
    conf += "  server {\n";
    conf += "    listen 127.0.0.1:" + QByteArray::number(m_port) + (m_offersHttp2 ? " ssl http2;\n" : " ssl;\n");
    conf += "    ssl_certificate " + m_certificate->certFile().toUtf8() + ";\n";
    conf += "    ssl_certificate_key " + m_certificate->keyFile().toUtf8() + ";\n";
    conf += "    ssl_protocols TLSv1.2 TLSv1.3;\n";
    conf += "    location / {\n";
    // With no path after the port, nginx hands on the request target as it came; even a lone slash
    // here would have it normalised.
    conf += "      proxy_pass http://127.0.0.1:" + QByteArray::number(m_upstreamPort) + ";\n";
    conf += "      proxy_http_version 1.1;\n";
    conf += "      proxy_set_header Host $upstream_host;\n";
    conf += "      proxy_set_header Upgrade $http_upgrade;\n";
    conf += "      proxy_set_header Connection $upstream_connection;\n";
    // Passed through as they come: no buffering either way, no second try at the upstream, no rewriting.
    conf += "      proxy_buffering off;\n      proxy_request_buffering off;\n      proxy_max_temp_file_size 0;\n";
    conf += "      proxy_next_upstream off;\n      proxy_redirect off;\n";
    // nginx would otherwise put its own Server and Date in place of the upstream's.
    conf += "      proxy_pass_header Server;\n      proxy_pass_header Date;\n";
    conf += "      proxy_read_timeout 600s;\n      proxy_send_timeout 600s;\n";
    // An upstream that ends without a status is passed on as silence, not as nginx's own 502: the client
    // meets what it would meet at the server itself.
    if (!m_answersAsGateway)
        conf += "      error_page 502 = @silent;\n";
    conf += "    }\n";
    // 444 makes nginx close without an answer. Only a 502 of its own lands here: one sent by the
    // upstream passes through, since proxy_intercept_errors is left off.
    conf += "    location @silent { return 444; }\n";
    conf += "  }\n}\n";
    return writeWhole(dir.filePath(QStringLiteral("nginx.conf")), conf);
}

// Does nothing when nginx already runs. A port kept from an earlier start is used again with no
// other tried, so URLs handed out before stay good; otherwise it looks for a free one.
bool TlsFrontend::start()
{
    if (isRunning())
        return true;
    if (!m_certificate->isValid()) {
        m_error = QStringLiteral("no test certificate: %1").arg(m_certificate->error());
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    if (m_port != 0)
        return writeConfig() && launch();
    // A free port now may be taken by another test program before nginx binds it: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (m_port != 0 && writeConfig() && launch())
            return true;
        if (!errorLog().contains(QLatin1String("Address already in use")))
            break;
    }
    m_port = 0;
    return false;
}

bool TlsFrontend::launch()
{
    const QDir dir(m_dir.path());
    // A killed nginx leaves its pid file behind, and the wait below would take that for a bound
    // port.
    QFile::remove(dir.filePath(QStringLiteral("nginx.pid")));
    // Keeps errorLog() to the present launch. The access log is left alone, so its entries add up
    // over restarts.
    QFile::remove(dir.filePath(QStringLiteral("error.log")));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // nginx ends with this process, whatever ends it: its master is told to stop (SIGTERM, so that it takes
    // its worker along). Its own process group lets a kill take the worker along too.
    m_process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    // With -e, errors met before the configuration is read also reach the log that errorLog()
    // reads. The death signal follows the thread that forks, so the thread calling start() must
    // live as long as nginx.
    m_process->start(QStringLiteral("nginx"),
                     {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-e"), dir.filePath(QStringLiteral("error.log")),
                      QStringLiteral("-c"), dir.filePath(QStringLiteral("nginx.conf"))});
    if (!m_process->waitForStarted(startBoundMs)) {
        m_error = QStringLiteral("nginx did not start: %1").arg(m_process->errorString());
        m_process.reset();
        return false;
    }
    // nginx writes its pid file once its port is bound; a connection accepted then proves it serves.
    const QDeadlineTimer deadline(startBoundMs);
    while (!deadline.hasExpired()) {
        // No event loop runs here, so waitForFinished(0) is what lets QProcess notice that nginx
        // has ended.
        if (m_process->state() != QProcess::Running || m_process->waitForFinished(0)) {
            m_error = QStringLiteral("nginx ended at its start: %1").arg(errorLog());
            m_process.reset();
            return false;
        }
        if (QFile::exists(dir.filePath(QStringLiteral("nginx.pid")))) {
            // Waiting for the pid file first matters, as another program holding the port could
            // accept the connection too. The probe sends no request, so the upstream is not
            // reached.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(500)) {
                probe.abort();
                return true;
            }
        }
        QThread::msleep(10);
    }
    m_error = QStringLiteral("nginx did not accept connections within %1 ms: %2").arg(startBoundMs).arg(errorLog());
    signalAndWait(SIGKILL, startBoundMs);
    return false;
}

// Ends nginx and drops the process object; without one it does nothing, so a repeated stop is
// harmless. When a signal other than SIGKILL has no effect within boundMs, the group is killed and
// waited for again: stop(), with 5000 ms, can take about 10 s.
void TlsFrontend::signalAndWait(int signal, int boundMs)
{
    if (!m_process)
        return;
    // setpgid(0, 0) in the child made the master's pid the number of its group as well.
    const auto group = pid_t(m_process->processId());
    if (m_process->state() != QProcess::NotRunning && group > 0) {
        // A kill goes to the whole group (the worker holds the connections); the others to the master, which
        // tells its worker.
        ::kill(signal == SIGKILL ? -group : group, signal);
        if (!m_process->waitForFinished(boundMs) && signal != SIGKILL) {
            ::kill(-group, SIGKILL);
            m_process->waitForFinished(boundMs);
        }
    }
    // The group is signalled only while its master is unreaped: its number cannot belong to anyone else then.
    m_process.reset();
}

void TlsFrontend::kill()
{
    signalAndWait(SIGKILL, 5000);
}

// SIGQUIT lets nginx finish open requests but take no new connections. With wait, whatever is left
// after 10 s is killed. Without it m_process is kept, so isRunning() stays true, and start() does
// nothing, until QProcess notices the end.
void TlsFrontend::stopGracefully(bool wait)
{
    if (wait)
        signalAndWait(SIGQUIT, 10000);
    else if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGQUIT);
}

void TlsFrontend::stop()
{
    signalAndWait(SIGTERM, 5000);
}

bool TlsFrontend::restart(bool graceful)
{
    if (graceful)
        stopGracefully();
    else
        kill();
    return start();
}

// QProcess learns of an end from the event loop or a wait call, so this can lag behind a crash.
bool TlsFrontend::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

// Needs a successful start first, as the port is 0 until then. A '?' in path is encoded as part of
// the path and begins no query.
QUrl TlsFrontend::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(path);
    return url;
}

QString TlsFrontend::errorLog() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("error.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QList<TlsFrontend::LogEntry> TlsFrontend::accessLog() const
{
    QList<LogEntry> entries;
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("access.log")));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 4)
            continue;
        // The line "HTTP/2.0 200 GET /v1/items" gives HTTP/2.0, GET, /v1/items and 200, in that
        // order.
        entries.append(LogEntry{parts[0], parts[2], parts[3], parts[1].toInt()});
    }
    return entries;
}

// nginx logs a request once it is done, which can be after the client has its answer. The count
// includes entries from earlier launches, and at the time limit fewer may come back. The wait runs
// no event loop, so a Qt server living in the same thread answers nothing meanwhile.
QList<TlsFrontend::LogEntry> TlsFrontend::waitForLogEntries(int count, int boundMs) const
{
    const QDeadlineTimer deadline(boundMs);
    QList<LogEntry> entries = accessLog();
    while (entries.size() < count && !deadline.hasExpired()) {
        QThread::msleep(5);
        entries = accessLog();
    }
    return entries;
}
