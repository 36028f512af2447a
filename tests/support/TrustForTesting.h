#pragma once

#include <QList>
#include <QSslCertificate>

// An authority that every road (the API's requests, the streamed transfers, the live log's socket) trusts
// for any host, so that a test can put a stand-in of a server under that server's real name. It is added
// to Qt's default configuration, which the streamed road follows too (platform/AddedAuthorities.h).
namespace TrustForTesting {

// Trusted besides the system's authorities from now on; an empty list takes back what was given.
void set(const QList<QSslCertificate> &authorities);

} // namespace TrustForTesting
