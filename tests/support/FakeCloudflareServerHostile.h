#pragma once

#include "support/FakeCloudflareServer.h"

#include <QHash>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

// ---- The generated hostile account ------------------------------------------------------------------------
//
// Any account the fake holds made hostile one dimension at a time: a filter walks the `result` (GraphQL's
// `data`) of every answer and blows up every value of one kind, whatever its field, so that a field added later
// is covered without anyone naming it.
enum class HostileDimension {
    stringsAtLimit,    // every string at its field's limit (FieldLimits; a field it does not name: the shown cut)
    stringsPastLimit,  // one past it
    stringsOfMillion,  // 1,000,000 characters
    listsOfHundredThousand, // every list to 100,000 entries (its entries over again)
    objectsThousandDeep,    // every object holds one more member, objects nested 1,000 deep
    numbersNegative,   // every number -1
    numbersHuge,       // 1e308
    numbersFractional, // 2.5
    numbersNaNText,    // the string "NaN"
    numbersPast64Bits, // 2^64
};

namespace Hostile {
// The demo account in every store (the fake program's --seed demo), each area with what its screens show: a
// zone's records, name servers and certificate packs, KV keys, buckets, projects, tunnels with connectors and
// routes, Workers with routes and secrets. Names the first account and the first item of each area.
HostileSeeded seedDemo(FakeCloudflareServer &server, const HostileStores &stores);

QList<HostileDimension> dimensions();
// "StringsAtLimit", ...: a test's and the fake program's name for it.
QString dimensionName(HostileDimension dimension);
std::optional<HostileDimension> dimensionNamed(const QString &name); // any case
} // namespace Hostile

// Transforms every answer by one dimension (or none), and keeps the GET answers it built, by their target, until
// a request of another method may have changed the store: a slow answer is then built once, before the test
// that reads it starts (FakeCloudflareServer::answerNow). A test that changes the store itself calls forget().
//
// Every answer stays within the client's answer bound: where the values blown up would pass it, each field (by
// its path in the answer) gets an equal share, and a list or text past its share is shorter (notes() says so).
// A string made longer keeps what it held at its start; a request naming one is read as naming the original, so
// the app can open what it lists.
class HostileAnswers : public FakeCloudflareServer::Filter, public std::enable_shared_from_this<HostileAnswers>
{
public:
    static constexpr qsizetype millionChars = 1'000'000;
    static constexpr int hundredThousand = 100'000;
    static constexpr int thousandDeep = 1'000;

    // `bound`: the bytes one answer may take (answerBound(); a test of the sharing itself gives less).
    explicit HostileAnswers(std::optional<HostileDimension> dimension = std::nullopt, qsizetype bound = answerBound());
    // Makes every answer of `server` hostile in `dimension`.
    static std::shared_ptr<HostileAnswers> install(FakeCloudflareServer &server,
                                                   std::optional<HostileDimension> dimension);

    // The answer's body transformed (its `result`, or `data`), within the bound.
    QByteArray transformBody(const QByteArray &body);

    // Whether to keep built answers (on by default).
    void setKeeping(bool on) { m_keeping = on; }
    void forget()
    {
        m_kept.clear();
        m_keptBytes = 0;
    }
    // Where the answer bound made a dimension smaller, one line per answer.
    QStringList notes() const { return m_notes; }
    qsizetype largestAnswer() const { return m_largest; }
    qsizetype keptBytes() const { return m_keptBytes; }
    // The bytes the fake may send in one answer: the client's bound, less room for the envelope.
    static qsizetype answerBound();

    void arrived(QByteArray &target, QByteArray &body) override;
    std::optional<FakeCloudflareServer::Response> kept(const FakeCloudflareServer::Request &request) override;
    void answering(const FakeCloudflareServer::Request &request, FakeCloudflareServer::Response &response) override;
    // An answer of tens of megabytes takes seconds to build under the sanitizers: built off the thread the app
    // under test shares with the fake.
    std::function<FakeCloudflareServer::Filter::Apply()> answeringAside(const FakeCloudflareServer::Request &request,
                                                                        const FakeCloudflareServer::Response &response) override;

private:
    struct Built
    {
        QByteArray body;
        bool transformed = false;
        QHash<QString, QString> made; // strings made longer by this answer -> what they were
        int cut = 0;
    };
    static Built build(HostileDimension dimension, qsizetype bound, const QByteArray &body);
    void took(Built &built);
    void keep(const FakeCloudflareServer::Request &request, const FakeCloudflareServer::Response &response);

    std::optional<HostileDimension> m_dimension;
    qsizetype m_bound;
    bool m_keeping = true;
    QHash<QByteArray, FakeCloudflareServer::Response> m_kept; // GET target -> answer
    QHash<QString, QString> m_made;                           // a string made longer -> what it was
    QStringList m_notes;
    qsizetype m_keptBytes = 0;
    qsizetype m_largest = 0;
};
