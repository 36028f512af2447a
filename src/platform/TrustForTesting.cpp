#include "platform/TrustForTesting.h"

#include <QSslConfiguration>

#include <optional>

namespace {

struct Given
{
    std::optional<QSslConfiguration> before; // Qt's default before a test changed it
    QByteArray pem;
};

Given &given()
{
    static Given value;
    return value;
}

} // namespace

void TrustForTesting::set(const QList<QSslCertificate> &authorities)
{
    Given &g = given();
    if (!g.before)
        g.before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration configuration = *g.before;
    g.pem.clear();
    if (!authorities.isEmpty()) {
        configuration.addCaCertificates(authorities);
        for (const QSslCertificate &authority : authorities)
            g.pem += authority.toPem();
    }
    // Qt's requests and sockets start from the default configuration.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QByteArray TrustForTesting::pem()
{
    return given().pem;
}
