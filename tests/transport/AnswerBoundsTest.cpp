#include "TransportFixture.h"

#include "support/Gzip.h"
#include "support/RunSync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

// What a whole answer may be: bounded as it comes and as it inflates, and read only when it is what its
// Content-Encoding says. A read past the bound or unreadable is an error of its own; a change answered so
// with a success status was made.

using Fault = FakeCloudflareServer::Fault;

namespace {

class AnswerBounds : public OverBothTransports
{
};

const QByteArray verifyEnvelope = R"({"success":true,"errors":[],"messages":[],"result":{"id":"t1","status":"active"}})";

QByteArray createEnvelope(const QString &zoneId)
{
    const QJsonObject record{{"id", "r1"},       {"zone_id", zoneId}, {"zone_name", "example.com"},
                             {"name", "fresh.example.com"}, {"type", "A"},       {"content", "192.0.2.7"},
                             {"proxiable", true}, {"proxied", false}, {"ttl", 1}};
    return QJsonDocument(QJsonObject{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()},
                                     {"result", record}})
        .toJson(QJsonDocument::Compact);
}

// The envelope padded with white space (still JSON) to one byte past the bound.
QByteArray pastTheBound(const QByteArray &envelope)
{
    return envelope + QByteArray(HttpSession::defaultAnswerLimit + 1 - envelope.size(), ' ');
}

QByteArray twoMembers(const QByteArray &envelope)
{
    const qsizetype half = envelope.size() / 2;
    return Gzip::compress(envelope.left(half)) + Gzip::compress(envelope.mid(half));
}

} // namespace

// Each body answers a read and a change; the change is carried out before its answer goes.
TEST_P(AnswerBounds, AnAnswerIsReadWithinItsBoundAndAsItsEncodingSays)
{
    struct Row
    {
        const char *name;
        std::function<QByteArray(const QByteArray &envelope)> body;
        bool gzipLabel;
        bool withLength;
        const char *error; // nothing: the answer is read
    };
    const Row rows[] = {
        {"a gzip bomb of 1 GiB", [](const QByteArray &) { return Gzip::bomb(1024); }, true, true,
         HttpSession::tooLargeText},
        {"plain, past the bound", pastTheBound, false, true, HttpSession::tooLargeText},
        {"plain, past the bound, no length", pastTheBound, false, false, HttpSession::tooLargeText},
        {"two gzip members", twoMembers, true, true, nullptr},
        {"bytes after the gzip stream", [](const QByteArray &e) { return Gzip::compress(e) + "trailing"; }, true,
         true, HttpSession::unreadableText},
        {"a plain body labelled gzip", [](const QByteArray &e) { return e; }, true, true,
         HttpSession::unreadableText},
    };
    const QString records = "/zones/" + zoneId + "/dns_records";
    qsizetype made = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto faultWith = [&](const QByteArray &envelope) {
            Fault fault = Fault::raw(200, row.body(envelope));
            if (row.gzipLabel)
                fault.headers = {{"Content-Encoding", "gzip"}};
            if (!row.withLength)
                fault.removeHeaders = {"Content-Length"};
            fault.carriedOut = true;
            return fault;
        };

        server.injectFault("GET", "/user/tokens/verify", faultWith(verifyEnvelope));
        const auto readFailure = failureOf(client.verifyToken());
        if (row.error) {
            EXPECT_TRUE(failsWith<TransportError>(readFailure)) << textOf(readFailure).toStdString();
            EXPECT_EQ(textOf(readFailure), row.error);
        } else {
            EXPECT_FALSE(readFailure) << textOf(readFailure).toStdString();
        }

        // A name of its own: the fake refuses a record exactly like one it holds.
        const QJsonObject sent{{"type", "A"}, {"name", QStringLiteral("fresh-%1").arg(made)}, {"content", "192.0.2.7"},
                               {"ttl", 1}};
        server.injectFault("POST", records, faultWith(createEnvelope(zoneId)));
        const auto writeFailure = failureOf(client.createDNSRecord(zoneId, sent));
        EXPECT_EQ(describe(writeFailure), row.error ? "made, unread" : "ok");
        if (row.error) {
            EXPECT_EQ(textOf(writeFailure), row.error);
        }
        EXPECT_EQ(server.records(zoneId).size(), ++made) << "the change was not carried out";
    }
    EXPECT_EQ(server.requests("POST", records).size(), qsizetype(std::size(rows))) << "a change went out twice";
}

INSTANTIATE_TEST_SUITE_P(Transports, AnswerBounds, ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2),
                         transportName);
