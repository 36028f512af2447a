#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <thread>

// nginx with TLS and HTTP/2 on a free loopback port in front of a plain HTTP/1.1 server, with a
// certificate made for this run: what a streamed transfer meets against the real API. Passes the
// upstream's answer on as it comes (no buffering). (The suite's TlsFrontend does more, but lives in the
// test support library, which benchmarks do not link.)
class Http2Front
{
public:
    explicit Http2Front(quint16 upstreamPort)
    {
        const QString d = m_dir.path();
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                               QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                               QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                               d + QStringLiteral("/key.pem"), QStringLiteral("-out"), d + QStringLiteral("/cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QFile conf(d + QStringLiteral("/nginx.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral(R"(daemon off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events {}
http {
  access_log off;
  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fcgi;
  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;
  server {
    listen 127.0.0.1:%2 ssl http2;
    ssl_certificate %1/cert.pem; ssl_certificate_key %1/key.pem;
    client_max_body_size 0;
    location / {
      proxy_pass http://127.0.0.1:%3;
      proxy_http_version 1.1;
      proxy_buffering off;
      proxy_request_buffering off;
    }
  }
}
)")
                       .arg(d)
                       .arg(m_port)
                       .arg(upstreamPort)
                       .toUtf8());
        conf.close();
        m_nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), d, QStringLiteral("-e"), d + QStringLiteral("/error.log"),
                                                QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
        if (!m_nginx.waitForStarted(5000))
            return;
        // Up once it accepts connections; a bounded number of tries.
        for (int i = 0; i < 200 && !m_ready; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            m_ready = socket.waitForConnected(50);
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Http2Front()
    {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(5000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
    bool ready() const { return m_ready; }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    // The request as the app builds it for a loopback host with a certificate of its own to trust.
    QNetworkRequest request(const QString &path) const
    {
        QNetworkRequest request(url(path));
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(certificateFile()));
        request.setSslConfiguration(tls);
        return request;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_port = 0;
    bool m_ready = false;
};
