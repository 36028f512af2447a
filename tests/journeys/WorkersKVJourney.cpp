/*
 * Drives the Workers KV screen as a user would, in one long journey where each stage starts from
 * the state the stage before it left. The Journey helpers make the gestures; after each one the
 * test waits for a text, a row or a closed dialog, and only then looks at the fake server's store
 * or its request log, because the app's requests are asynchronous. The namespace id taken after
 * the create step is the handle for the later lookups in the store, including the one after the
 * rename. Moving a stage means rebuilding the state it relies on.
 */
#include "journeys/Journey.h"

#include "support/FakeCloudflareServerKV.h"
#include "views/kv/KVKeyRow.h"

#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// Workers KV: create a namespace, open it, add a key, edit its value, delete it, bulk-delete two keys,
// then rename and delete the namespace.
TEST_F(Journey, WorkersKVNamespaceKeysAndValues)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme"));

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    // The KV screen is made with the account selected at that moment.
    waitForAccountSelected(QStringLiteral("acc-acme"));
    openSection(QStringLiteral("Workers KV"));
    waitUntil([&] { return !sent("GET", QStringLiteral(".*/storage/kv/namespaces")).isEmpty(); },
              QStringLiteral("the account's namespaces to be asked for"));
    waitForText(QStringLiteral("No KV namespaces"));

    // Create a namespace with the header's "+".
    clickButton(QStringLiteral("Create namespace"));
    waitForDialog(QStringLiteral("New KV Namespace"));
    typeInto(QStringLiteral("namespaceTitleField"), QStringLiteral("sessions"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("New KV Namespace")) == nullptr; }, QStringLiteral("the sheet to close"));
    // Fatal, because first() on an empty list is undefined and the rest of the journey needs this
    // id.
    ASSERT_EQ(fake.kv().namespaces(QStringLiteral("acc-acme")).size(), 1);
    const QString ns = fake.kv().namespaces(QStringLiteral("acc-acme")).first().id;
    auto *namespaces = waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));

    // Open it and add a key.
    clickRow(namespaces, QStringLiteral("sessions"));
    waitForText(QStringLiteral("No keys in this namespace"));
    clickButton(QStringLiteral("Add Key"));
    waitForDialog(QStringLiteral("New Key"));
    typeInto(QStringLiteral("keyNameField"), QStringLiteral("greeting"));
    auto *value = waitFor<QPlainTextEdit>(QStringLiteral("valueEditor"));
    value->setFocus();
    QTest::keyClicks(value, QStringLiteral("hello"));
    typeInto(QStringLiteral("ttlField"), QStringLiteral("3600"));
    clickButton(QStringLiteral("Create"));
    waitUntil([&] { return shownDialog(QStringLiteral("New Key")) == nullptr; }, QStringLiteral("the sheet to close"));
    auto *keys = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
    waitForRow(keys, QStringLiteral("greeting"));
    // Fatal, because the checks below dereference the entry.
    ASSERT_TRUE(fake.kv().entry(ns, QStringLiteral("greeting")));
    EXPECT_EQ(fake.kv().entry(ns, QStringLiteral("greeting"))->value, QByteArray("hello"));
    // The 3600 typed into the TTL field has to travel as a relative lifetime in the query, not in
    // the body.
    EXPECT_EQ(sent("PUT", QStringLiteral(".*/values/greeting")).last().rawQuery, QByteArray("expiration_ttl=3600"));
    // Taken before the edit, so that the stored expiry can be compared with it once the value has
    // been saved again.
    const auto expiry = fake.kv().entry(ns, QStringLiteral("greeting"))->expiration;
    ASSERT_TRUE(expiry);

    // Edit its value with the row's eye button; the expiry it has is kept.
    clickRow(keys, QStringLiteral("greeting"), [](const QRect &r) { return KVKeyRow::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit Key"));
    // The earlier pointer belongs to the closed New Key sheet, so the editor is looked up again in
    // this one.
    value = waitFor<QPlainTextEdit>(QStringLiteral("valueEditor"));
    // The value arrives after the sheet has opened, and a read-only editor ignores typed keys.
    // Waiting for both conditions makes sure the typing below replaces the loaded text rather than
    // being lost or overwritten by it.
    waitUntil([&] { return !value->isReadOnly() && value->toPlainText() == QStringLiteral("hello"); },
              QStringLiteral("the stored value in the editor"));
    // With everything selected, the first typed character replaces the old text. Without it "hello
    // again" would be added to "hello".
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("hello again"));
    clickButton(QStringLiteral("Save"));
    waitUntil([&] { return shownDialog(QStringLiteral("Edit Key")) == nullptr; }, QStringLiteral("the sheet to close"));
    EXPECT_EQ(fake.kv().entry(ns, QStringLiteral("greeting"))->value, QByteArray("hello again"));
    EXPECT_EQ(fake.kv().entry(ns, QStringLiteral("greeting"))->expiration, expiry);

    // Delete it with the row's trash button.
    clickRow(keys, QStringLiteral("greeting"), [](const QRect &r) { return KVKeyRow::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete Key"), QStringLiteral("Delete \"greeting\""));
    waitForText(QStringLiteral("No keys in this namespace"));
    EXPECT_FALSE(fake.kv().entry(ns, QStringLiteral("greeting")));

    // Two keys written elsewhere come in with Return in the search field; select both and delete them.
    fake.kv().put(ns, QStringLiteral("session:1"), "a");
    fake.kv().put(ns, QStringLiteral("session:2"), "b");
    auto *search = waitFor<QLineEdit>(QStringLiteral("keysSearchField"));
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    waitForRow(keys, QStringLiteral("session:2"));
    for (const QString &name : {QStringLiteral("session:1"), QStringLiteral("session:2")})
        clickRow(keys, name, [](const QRect &r) { return KVKeyRow::selectBoxRect(r).center(); });
    waitForText(QStringLiteral("2 selected"));
    clickButton(QStringLiteral("Delete Selected"));
    answerDialog(QStringLiteral("Delete Selected Keys"), QStringLiteral("Delete 2 keys"));
    waitForText(QStringLiteral("No keys in this namespace"));
    const QList<Request> bulk = sent("DELETE", QStringLiteral(".*/bulk"));
    // Both keys go in a single bulk request. The fatal check also guards first() below.
    ASSERT_EQ(bulk.size(), 1);
    // Arrays compare element by element, so the order matters as well: session:1 first, then
    // session:2.
    EXPECT_EQ(QJsonDocument::fromJson(bulk.first().body).array(), (QJsonArray{"session:1", "session:2"}));
    EXPECT_TRUE(fake.kv().keys(ns).isEmpty());

    // Back to the namespaces; rename with F2 and delete with the Delete key.
    clickButton(QStringLiteral("Back to namespaces"));
    namespaces = waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
    namespaces->setFocus();
    // F2 and Delete act on the list's current row, so it has to be set before either key is sent.
    namespaces->setCurrentIndex(waitForRow(namespaces, QStringLiteral("sessions")));
    QTest::keyClick(namespaces, Qt::Key_F2);
    waitForDialog(QStringLiteral("Rename Namespace"));
    typeInto(QStringLiteral("namespaceTitleField"), QStringLiteral("sessions-v2"));
    clickButton(QStringLiteral("Rename"));
    waitForRow(namespaces, QStringLiteral("sessions-v2"));
    EXPECT_EQ(fake.kv().findNamespace(ns)->title, QStringLiteral("sessions-v2"));
    // No row is picked again here. The renamed namespace must still be the current one, or the
    // dialog below would not name "sessions-v2".
    QTest::keyClick(namespaces, Qt::Key_Delete);
    answerDialog(QStringLiteral("Delete Namespace"), QStringLiteral("Delete \"sessions-v2\""));
    waitForText(QStringLiteral("No KV namespaces"));
    EXPECT_TRUE(fake.kv().namespaces(QStringLiteral("acc-acme")).isEmpty());
    // Runs over the whole log at the end, so it covers the requests of all the stages above.
    for (const Request &request : fake.requests())
        EXPECT_EQ(bearer(request), token);
}
