#pragma once

#include <QByteArray>

// The authorities Qt's default configuration trusts beyond the system's, as PEM, so that the streamed road
// (curl) trusts what Qt's road trusts; empty unless something changed that configuration.
QByteArray addedAuthoritiesPem();
