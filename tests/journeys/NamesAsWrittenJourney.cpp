#include "journeys/Journey.h"

#include "models/HiddenCharacters.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/kv/KVKeyRow.h"
#include "views/zone/DNSRowView.h"

#include <QAbstractItemView>
#include <QMessageBox>

namespace {

// A name with one hidden character, and the name as the app draws it.
struct Name
{
    QString raw;
    QString shown;
};

// Each hidden character between two visible parts, after `prefix` and before `suffix`.
QList<Name> namesLike(const QString &prefix, const QString &suffix)
{
    QList<Name> names;
    const QList<QPair<QChar, QString>> hidden{{QChar(0x202E), QStringLiteral("<U+202E>")},  // right-to-left override
                                              {QChar(0x200F), QStringLiteral("<U+200F>")},  // right-to-left mark
                                              {QChar(0x0007), QStringLiteral("<U+0007>")},  // bell
                                              {QChar(0x200D), QStringLiteral("<U+200D>")}}; // zero-width joiner
    for (const auto &[c, written] : hidden)
        names.append({prefix + c + QStringLiteral("evil") + suffix, prefix + written + QStringLiteral("evil") + suffix});
    return names;
}

} // namespace

// Names someone else chose, with control and text-direction characters in them, read as written in the
// lists and the delete confirmations: each such character written out, nothing reordered around it.
TEST_F(Journey, NamesFromOutsideAreShownAsWritten)
{
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme"), QStringLiteral("acc-acme")).id;
    const QString zoneId = fake.addZone(QStringLiteral("names.test"), account).id;
    const QList<Name> zones = namesLike(QStringLiteral("zone"), QStringLiteral(".test"));
    for (const Name &zone : zones)
        fake.addZone(zone.raw, account);
    const QList<Name> records = namesLike(QStringLiteral("rec"), QStringLiteral(".names.test"));
    for (const Name &record : records)
        fake.addRecord(zoneId, QStringLiteral("TXT"), record.raw, QStringLiteral("v=1"));
    const QString ns = fake.kv().addNamespace(account, namesLike(QStringLiteral("ns"), {}).first().raw).id;
    const QList<Name> keys = namesLike(QStringLiteral("key"), {});
    for (const Name &key : keys)
        fake.kv().put(ns, key.raw, "value");
    FakeWorkersStore workers;
    workers.install(fake);
    const QList<Name> scripts = namesLike(QStringLiteral("worker"), {});
    for (const Name &script : scripts)
        workers.addScript(account, script.raw);
    auto *tunnels = FakeCloudflareServerTunnels::install(fake);
    const QList<Name> tunnelNames = namesLike(QStringLiteral("tunnel"), {});
    for (const Name &tunnel : tunnelNames)
        tunnels->addTunnel(account, tunnel.raw, QStringLiteral("healthy"));

    const auto expectNothingHiddenIn = [&](QWidget *widget, const char *where) {
        for (const QString &text : textsShownIn(widget))
            EXPECT_FALSE(hasHiddenCharacters(text)) << where << ": " << shownName(text).toStdString();
    };
    const auto confirmationText = [&](const QString &title) {
        auto *box = qobject_cast<QMessageBox *>(waitForDialog(title));
        return box ? box->text() : QString();
    };

    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    auto *sites = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    for (const Name &zone : zones)
        waitForRow(sites, zone.shown);
    expectNothingHiddenIn(sites, "Sites");

    // The DNS tab: every record written out, and so is its delete confirmation.
    openZoneTab(account, QStringLiteral("names.test"), QStringLiteral("DNS"));
    auto *recordsView = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    for (const Name &record : records)
        waitForRow(recordsView, record.shown);
    expectNothingHiddenIn(recordsView, "DNS");
    for (const Name &record : records) {
        clickRow(recordsView, record.shown, [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
        EXPECT_EQ(confirmationText(QStringLiteral("Delete DNS Record")),
                  QStringLiteral("Are you sure you want to delete the DNS record \"%1\" (Type: TXT)? This action cannot "
                                 "be undone.")
                      .arg(record.shown));
        answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(QStringLiteral("Delete DNS Record")) == nullptr; },
                  QStringLiteral("the confirmation to close"));
    }
    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());

    // Workers KV: the namespace's title and its keys, and a key's delete confirmation.
    openSection(QStringLiteral("Workers KV"));
    auto *namespaces = waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
    const Name title = namesLike(QStringLiteral("ns"), {}).first();
    waitForRow(namespaces, title.shown);
    expectNothingHiddenIn(namespaces, "KV namespaces");
    clickRow(namespaces, title.shown);
    auto *keysList = waitFor<QAbstractItemView>(QStringLiteral("keysList"));
    for (const Name &key : keys)
        waitForRow(keysList, key.shown);
    waitForText(title.shown); // the namespace's own page is titled with it
    expectNothingHiddenIn(keysList, "KV keys");
    for (const Name &key : keys) {
        clickRow(keysList, key.shown, [](const QRect &r) { return KVKeyRow::deleteButtonRect(r).center(); });
        EXPECT_EQ(confirmationText(QStringLiteral("Delete Key")),
                  QStringLiteral("This permanently deletes the key \"%1\". This cannot be undone.").arg(key.shown));
        answerDialog(QStringLiteral("Delete Key"), QStringLiteral("Cancel"));
        waitUntil([&] { return shownDialog(QStringLiteral("Delete Key")) == nullptr; }, QStringLiteral("the confirmation to close"));
    }

    // Workers and tunnels.
    openSection(QStringLiteral("Workers"));
    auto *workersList = waitFor<QAbstractItemView>(QStringLiteral("workersList"));
    for (const Name &script : scripts)
        waitForRow(workersList, script.shown);
    expectNothingHiddenIn(workersList, "Workers");
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *tunnelsList = waitFor<QAbstractItemView>(QStringLiteral("tunnelsList"));
    for (const Name &tunnel : tunnelNames)
        waitForRow(tunnelsList, tunnel.shown);
    expectNothingHiddenIn(tunnelsList, "Tunnels");
    EXPECT_TRUE(sent("DELETE", QStringLiteral(".*")).isEmpty());
}
