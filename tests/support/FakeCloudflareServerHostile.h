#pragma once

#include "support/FakeCloudflareServer.h"

#include <QMap>
#include <QString>

class FakeSSLRoutes;
class FakePagesRoutes;
class FakeCloudflareServerTunnels;
class FakeWorkersStore;

// The hostile account: every string field of every object the app shows is made to hurt.
//
// - A text the app only shows (a status, a plan, a location, a comment, a user's or an account's name...) holds
//   `longChars` characters while its answer's share of those lasts (`longTextsPerAnswer`, so that an answer stays
//   within the client's 32 MiB answer bound), and `shortChars` otherwise (`smallChars` past the first items of a
//   listing of thousands).
// - A name or value the app sends back holds exactly its field's limit (HostileLimits), in UTF-16 units or in
//   UTF-8 bytes as the API counts it.
// - Each listing holds one more item whose name is one past its limit, and enough items that the server, which
//   serves `overfill` more than a page asks for, answers more than the page.
//
// Every such text carries U+202E, the isolates U+2066..U+2069, a newline and a letter with many combining marks;
// shown-only texts also carry a lone surrogate (written as "\ud800" in the JSON), which names sent back in a path
// leave out, so that the app can still open what they name.
namespace HostileLimits {
inline constexpr int dnsName = 253;          // zone, record, Pages domain and certificate host names
inline constexpr int r2KeyBytes = 1024;
inline constexpr int kvKeyBytes = 512;
inline constexpr int r2BucketName = 64;      // r2_bucket_name in the reference
inline constexpr int workerName = 63;        // published: a Worker's name is a DNS label
inline constexpr int pagesProjectName = 58;  // published
inline constexpr int kvNamespaceTitle = 512; // none in the reference; as a KV key
inline constexpr int tunnelName = 256;       // none in the reference; as the client reads it
inline constexpr int secretName = 256;       // none in the reference; as the client reads it
inline constexpr int tunnelService = 2048;   // a route's service: none in the reference; as the client reads it
inline constexpr int recordContent = 2048;   // a TXT record's content
} // namespace HostileLimits

struct HostileOptions
{
    qsizetype longChars = 1'000'000;
    int longTextsPerAnswer = 16;
    qsizetype shortChars = 5'000;
    qsizetype smallChars = 64;
    int combiningMarks = 3'000; // on one letter of each shown-only text
    int overfill = 5;
};

// Where the app finds the stores of the areas the server itself does not keep.
struct HostileStores
{
    FakeSSLRoutes *ssl = nullptr;
    FakePagesRoutes *pages = nullptr;
    FakeCloudflareServerTunnels *tunnels = nullptr;
    FakeWorkersStore *workers = nullptr;

    // Installs the SSL, Pages and Tunnels routes on `server` and `workers`'s.
    static HostileStores install(FakeCloudflareServer &server, FakeWorkersStore &workers);
};

// What was seeded: the first item of each area (the one a journey opens) and, per listing, the name of its
// item past the limit.
struct HostileSeeded
{
    QString accountId;
    QString zoneId;
    QString zoneName;
    QString namespaceId;
    QString namespaceTitle;
    QString key;
    QString bucket;
    QString project;
    QString script;
    QString tunnelId;
    QString tunnelName;
    QMap<QString, QString> pastLimit; // listing ("zones", "records", "kv keys", ...) -> its name past the limit
};

namespace Hostile {
// A shown-only text of exactly `chars` UTF-16 units, starting with `tag`.
QString shownText(const QString &tag, qsizetype chars, int combiningMarks, bool loneSurrogate = true);
// A name of exactly `limit` units (UTF-8 bytes when `bytes`), starting with `tag`; no lone surrogate when it goes
// into a path.
QString name(const QString &tag, int limit, bool bytes = false, bool loneSurrogate = false);
// Whether `text` holds a direction control (U+202A..U+202E, U+2066..U+2069).
bool hasDirectionControl(const QString &text);
} // namespace Hostile
