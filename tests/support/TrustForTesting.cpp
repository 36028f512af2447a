#include "support/TrustForTesting.h"

#include <QSslConfiguration>

#include <optional>

void TrustForTesting::set(const QList<QSslCertificate> &authorities)
{
    static std::optional<QSslConfiguration> before; // Qt's default before a test changed it
    if (!before)
        before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration configuration = *before;
    if (!authorities.isEmpty())
        configuration.addCaCertificates(authorities);
    // Qt's requests and sockets start from the default configuration.
    QSslConfiguration::setDefaultConfiguration(configuration);
}
