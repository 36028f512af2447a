#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

// Tests only: an authority that every road (the API's requests, the streamed transfers, the live log's
// socket) trusts for any host, so that a test can put a stand-in of a server under that server's real name.
// Nothing in the app calls it; no setting, switch or environment variable leads here.
namespace TrustForTesting {

// Trusted besides the system's authorities from now on; an empty list takes back what was given.
void set(const QList<QSslCertificate> &authorities);

// What a test gave, as PEM (for curl); empty when nothing was.
QByteArray pem();

} // namespace TrustForTesting
