#include "TransportFixture.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/Gzip.h"
#include "support/RunSync.h"
#include "services/StatusBarService.h"
#include "viewmodels/KVViewModel.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

// An answer cut mid-body: the fake sends the status, the headers with the whole body's Content-Length and
// half the body, then closes its connection (nginx then resets the HTTP/2 stream after the headers). Whatever
// the transport, the cut answer is never taken as a whole one.

using namespace std::chrono_literals;
using Fault = FakeCloudflareServer::Fault;

namespace {

class CutAnswer : public OverBothTransports
{
};

} // namespace

// Qt takes a compressed answer apart and drops its Content-Length, which the whole-answer rule then cannot
// compare: a whole one still reads, a cut one is still an error. Without a Content-Length the closed
// connection ends the body (over HTTP/2 nginx ends the stream as if whole), so only inflating shows the cut.
// What is judged is what the app said of each row: HTTP/1.1 may send a read again by itself on a fresh
// connection when one closes under it, so every send of a row gets the row's answer, and the reads are
// counted only as at least one a row.
TEST_P(CutAnswer, AGzipCompressedAnswerIsReadWholeOrIsAnError)
{
    const QByteArray envelope = R"({"success":true,"errors":[],"messages":[],"result":{"id":"t1","status":"active",)"
                                R"("note":")" + QByteArray(40000, 'n') + R"("}})";
    struct Row
    {
        const char *name;
        bool cut;
        bool withLength;
    };
    const Row rows[] = {
        {"whole", false, true},
        {"cut, with its length", true, true},
        {"cut, no length", true, false},
    };
    qsizetype asked = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fault fault = Fault::raw(200, Gzip::compress(envelope));
        fault.headers = {{"Content-Encoding", "gzip"}};
        if (!row.withLength)
            fault.removeHeaders = {"Content-Length"};
        fault.cutBody = fault.cutConnection = row.cut;
        server.clearFaults();
        server.injectFault("GET", "/user/tokens/verify", fault, -1);
        if (row.cut) {
            const auto failure = failureOf(client.verifyToken());
            EXPECT_TRUE(failsWith<TransportError>(failure)) << textOf(failure).toStdString();
            EXPECT_EQ(textOf(failure), HttpSession::closedText);
        } else {
            EXPECT_EQ(runSync(client.verifyToken()), QStringLiteral("active"));
        }
        const auto reads = server.requests("GET", "/user/tokens/verify");
        EXPECT_GT(reads.size(), asked) << "the row was not read";
        asked = reads.size();
        EXPECT_TRUE(reads.last().header("Accept-Encoding").contains("gzip")) << "the client did not ask for gzip";
    }
    server.clearFaults();
}

// An upload over each transport: whole, it is stored; its answer cut after the success status, it was made.
TEST_P(CutAnswer, AnR2UploadIsStoredWholeAndItsCutAnswerMeansMade)
{
    server.r2().addBucket(account, "my-bucket");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile source(dir.filePath("up.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    QByteArray bytes(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    source.write(bytes);
    source.close();

    EXPECT_EQ(outcomeOf(client.uploadR2Object(account, "my-bucket", "whole.bin", source.fileName(), "text/plain")), "ok");
    ASSERT_TRUE(server.r2().object(account, "my-bucket", "whole.bin"));
    EXPECT_TRUE(server.r2().object(account, "my-bucket", "whole.bin")->body == bytes);

    server.injectFault("PUT", QRegularExpression("^.*/objects/cut\\.bin$"), Fault::cutMidBody());
    EXPECT_EQ(outcomeOf(client.uploadR2Object(account, "my-bucket", "cut.bin", source.fileName(), "text/plain")),
              "made, unread");
    ASSERT_TRUE(server.r2().object(account, "my-bucket", "cut.bin"));
    EXPECT_TRUE(server.r2().object(account, "my-bucket", "cut.bin")->body == bytes);
    EXPECT_EQ(server.requests("PUT", ".*/objects/.*").size(), 2);
}

TEST_P(CutAnswer, AnR2DownloadKeepsNoFileAndSaysWhy)
{
    server.r2().addBucket(account, "my-bucket");
    server.r2().put(account, "my-bucket", "cut.bin", QByteArray(3 * 1024 * 1024, 'r'));
    server.injectFault("GET", QRegularExpression("^.*/objects/cut\\.bin$"), Fault::cutMidBody());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("cut.bin");

    const auto failure = failureOf(client.downloadR2Object(account, "my-bucket", "cut.bin", target));
    ASSERT_TRUE(failure) << "a cut download was taken as done";
    EXPECT_TRUE(failsWith<TransportError>(failure)) << textOf(failure).toStdString();
    EXPECT_FALSE(textOf(failure).isEmpty());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
    EXPECT_EQ(server.requests("GET", ".*/objects/cut\\.bin").size(), 1);
}

TEST_P(CutAnswer, AKVValueReadIsAnErrorAndTheEditorCannotSave)
{
    server.kv().addNamespace(account, "A", "nsA");
    const QByteArray value = "line 1\nline 2\nline 3\nline 4\n";
    server.kv().put("nsA", "k", value);
    const QString path = "/accounts/" + account + "/storage/kv/namespaces/nsA/values/k";

    server.injectFault("GET", path, Fault::cutMidBody());
    const auto failure = failureOf(client.readKVValue(account, "nsA", "k"));
    EXPECT_TRUE(failsWith<TransportError>(failure)) << textOf(failure).toStdString();

    // The editor of the key: no part of the value reaches it, and Save sends nothing.
    auto vm = std::make_shared<KVViewModel>();
    vm->loadNamespaces("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces() && !vm->namespaces().isEmpty(); }));
    vm->selectNamespace(vm->namespaces()[0]);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    server.injectFault("GET", path, Fault::cutMidBody());
    KeyValueEditorSheet sheet(vm, KVKey{"k", std::nullopt, std::nullopt}, [] {});
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isLoadingValue(); }));
    EXPECT_FALSE(sheet.valueEditor()->toPlainText().contains("line 1")) << "a cut value reached the editor";
    EXPECT_TRUE(sheet.valueEditor()->isReadOnly());
    EXPECT_FALSE(sheet.footer()->primaryButton()->isEnabled());
    sheet.save();
    EXPECT_FALSE(waitUntil([&] { return !server.requests("PUT", ".*").isEmpty(); }, 200ms));
    ASSERT_TRUE(server.kv().entry("nsA", "k"));
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, value);
}

TEST_P(CutAnswer, ADNSListIsAConnectionErrorNotCorruptData)
{
    server.addGeneratedRecords(zoneId, 200);
    server.injectFault("GET", "/zones/" + zoneId + "/dns_records", Fault::cutMidBody());
    const auto failure = failureOf(client.listDNSRecords(zoneId));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failsWith<TransportError>(failure)) << textOf(failure).toStdString();
    EXPECT_FALSE(textOf(failure).contains("Data corrupted")) << textOf(failure).toStdString();
}

// A success status arrived before the cut: the change was made, and both transports say so by one rule.
TEST_P(CutAnswer, AWritesCutAnswerIsToldByTheSameRule)
{
    server.injectFault("POST", "/zones/" + zoneId + "/dns_records", Fault::cutMidBody());
    const QJsonObject body{{"type", "A"}, {"name", "fresh"}, {"content", "192.0.2.7"}, {"ttl", 1}};
    EXPECT_EQ(outcomeOf(client.createDNSRecord(zoneId, body)), "made, unread");
    EXPECT_EQ(server.requests("POST", "/zones/" + zoneId + "/dns_records").size(), 1);
    EXPECT_EQ(server.records(zoneId).size(), 1);
}

// The same on a screen: a key saved whose answer is cut after its success status is done, and the keys are
// read again rather than the save said to have failed (a retry would only write it again).
TEST_P(CutAnswer, AKeySavedWhoseAnswerIsCutIsDoneAndTheKeysAreReadAgain)
{
    server.kv().addNamespace(account, "A", "nsA");
    server.kv().put("nsA", "k", "old");
    auto vm = std::make_shared<KVViewModel>();
    vm->loadNamespaces("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces() && !vm->namespaces().isEmpty(); }));
    vm->selectNamespace(vm->namespaces()[0]);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    const QString keys = ".*/storage/kv/namespaces/nsA/keys.*";
    const auto listed = server.requests("GET", keys).size();

    server.injectFault("PUT", "/accounts/" + account + "/storage/kv/namespaces/nsA/values/k", Fault::cutMidBody());
    std::optional<bool> done;
    vm->writeValue("k", "new", std::nullopt, false, [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    // The toast is shown from the event loop.
    EXPECT_TRUE(waitUntil([] { return StatusBarService::shared().messageText() == "Key updated"; }))
        << StatusBarService::shared().messageText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return server.requests("GET", keys).size() > listed; })) << "the keys were not read again";
    EXPECT_EQ(server.requests("PUT", ".*/values/k").size(), 1);
    EXPECT_EQ(server.kv().entry("nsA", "k")->value, "new");
}

INSTANTIATE_TEST_SUITE_P(Transports, CutAnswer, ::testing::Values(Transport::plainHttp11, Transport::tlsHttp2),
                         transportName);
