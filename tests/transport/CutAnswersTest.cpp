#include "TransportFixture.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerR2.h"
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

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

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
    EXPECT_TRUE(failsWith<TransportError>(failure)) << errorText(failure).toStdString();
    EXPECT_FALSE(errorText(failure).isEmpty());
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
    EXPECT_TRUE(failsWith<TransportError>(failure)) << errorText(failure).toStdString();

    // The editor of the key: no part of the value reaches it, and Save sends nothing.
    auto vm = std::make_shared<KVViewModel>();
    vm->loadNamespaces("test-token", account);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingNamespaces() && !vm->namespaces().isEmpty(); }));
    vm->selectNamespace(vm->namespaces()[0]);
    ASSERT_TRUE(waitUntil([&] { return !vm->isLoadingKeys(); }));
    server.injectFault("GET", path, Fault::cutMidBody());
    KeyValueEditorSheet sheet(vm, KVKey{"k", std::nullopt, std::nullopt, std::nullopt}, [] {});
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
    EXPECT_TRUE(failsWith<TransportError>(failure)) << errorText(failure).toStdString();
    EXPECT_FALSE(errorText(failure).contains("Data corrupted")) << errorText(failure).toStdString();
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
