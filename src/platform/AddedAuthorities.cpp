/*
 * Gives as PEM the default TLS configuration's CA certificates that the system's own list lacks.
 */
#include "platform/AddedAuthorities.h"

#include <QSslCertificate>
#include <QSslConfiguration>

QByteArray addedAuthoritiesPem()
{
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    if (trusted.isEmpty())
        return {};
    // Read once and kept: later changes to the system store go unnoticed.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QByteArray pem;
    for (const QSslCertificate &authority : trusted) {
        if (!system.contains(authority))
            pem += authority.toPem();
    }
    return pem;
}
