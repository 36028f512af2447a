// Names from outside are drawn as written: a control or text-direction character in a record, zone, key,
// bucket, namespace, Worker, project or tunnel name is written out as "<U+…>" in every list and destructive
// confirmation, so nothing around it is reordered, while the name the app keeps and sends stays as it was.

#include <gtest/gtest.h>

#include "models/AutomationRule.h"
#include "models/HiddenCharacters.h"
#include "views/automation/AutomationRulesView.h"
#include "views/components/NameListView.h"
#include "views/history/HistoryListModel.h"
#include "views/history/HistoryView.h"
#include "views/kv/KVListModels.h"
#include "views/pages/PagesProjectsModel.h"
#include "views/r2/R2ListModels.h"
#include "views/sites/ZonesListModel.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/tunnels/TunnelsListParts.h"
#include "views/workers/WorkerScriptsModel.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSView.h"
#include "views/zone/DangerView.h"
#include "views/zone/SSLView.h"

#include <functional>

namespace {

// Checks that names carrying a control or text-direction character are drawn with it spelled out,
// while the models still hand back the untouched name. A small table pairs each raw name with its
// written-out form, and both tests run through all of it. The first test builds one single-row
// model per list through a factory, reads the roles that are drawn or read aloud, then compares
// the identity role, where there is one, with the raw text. The second passes the same names to
// the static message builders of the confirmations, so no dialog has to be opened. Both judge a
// text through one shared helper.
struct Name
{
    QString raw;
    QString shown;
};

// Each hidden character between two visible parts.
const QList<Name> &names()
{
    static const QList<Name> table{
        {QStringLiteral("rec\u202Eevil.test"), QStringLiteral("rec<U+202E>evil.test")}, // right-to-left override
        {QStringLiteral("rec\u200Fmark.test"), QStringLiteral("rec<U+200F>mark.test")}, // right-to-left mark
        {QStringLiteral("rec\u0007bell.test"), QStringLiteral("rec<U+0007>bell.test")}, // a control (bell)
        {QStringLiteral("rec\u200Djoin.test"), QStringLiteral("rec<U+200D>join.test")}, // zero-width joiner
    };
    return table;
}

// The text holds the name written out and none of the hidden characters.
void expectWrittenOut(const QString &text, const Name &name, const char *where)
{
    // Two checks are needed. An empty or shortened text holds no hidden characters and would pass
    // the second one alone, while a text that holds the name twice, once written out and once raw,
    // would pass the first one alone.
    EXPECT_TRUE(text.contains(name.shown)) << where << ": " << text.toStdString();
    EXPECT_FALSE(hasHiddenCharacters(text)) << where << ": " << text.toStdString();
}

// A list model over one item named `raw`: its row as drawn and read out, and its identity role if it has one.
struct ListCase
{
    const char *list;
    // Builds a new model for each name, so nothing carries over from one name to the next. The
    // lambdas below return their own model type, which converts to the base pointer here.
    std::function<std::unique_ptr<QAbstractItemModel>(const QString &raw)> make;
    QList<int> drawnRoles;
    // Left empty for a list where no role is compared with the raw name; the identity check is
    // then skipped.
    std::optional<int> identityRole;
};

} // namespace

TEST(ShownNames, EveryListDrawsTheNameWrittenOutAndKeepsItAsItIs)
{
    const QList<ListCase> lists{
        {"Sites", [](const QString &raw) {
             auto m = std::make_unique<ZonesListModel>();
             m->setZones({Zone{QStringLiteral("z1"), raw, QStringLiteral("active")}});
             return m;
         }, {Qt::DisplayRole, Qt::ToolTipRole}, int(ZonesListModel::NameRole)},
        {"DNS records", [](const QString &raw) {
             auto m = std::make_unique<DNSRecordsModel>();
             DNSRecord record;
             record.id = QStringLiteral("r1");
             record.type = QStringLiteral("TXT");
             // Name and content both carry the raw text, so a role that draws either of them
             // unchanged is caught by the hidden-character check.
             record.name = raw;
             record.content = raw;
             m->setRecords({record});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, std::nullopt},
        {"Sub Domains", [](const QString &raw) {
             auto m = std::make_unique<SubdomainListModel>();
             SubdomainEntry entry;
             // Three roles are read for this list, so the zone name, the record name and the
             // content are all given the raw text.
             entry.zoneName = raw;
             entry.record.name = raw;
             entry.record.content = raw;
             m->setEntries({entry});
             return m;
         }, {Qt::DisplayRole, int(SubdomainListModel::ZoneNameRole), int(SubdomainListModel::TargetRole)}, std::nullopt},
        {"R2 buckets", [](const QString &raw) {
             auto m = std::make_unique<R2BucketsListModel>();
             R2Bucket bucket;
             bucket.name = raw;
             m->setBuckets({bucket});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, int(R2BucketsListModel::NameRole)},
        {"R2 objects", [](const QString &raw) {
             auto m = std::make_unique<R2ObjectsListModel>();
             R2Object object;
             object.key = raw;
             m->setObjects({object});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, int(R2ObjectsListModel::KeyRole)},
        {"KV namespaces", [](const QString &raw) {
             auto m = std::make_unique<KVNamespacesListModel>();
             KVNamespace ns;
             ns.id = QStringLiteral("ns1");
             ns.title = raw;
             m->setNamespaces({ns});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, int(KVNamespacesListModel::TitleRole)},
        {"KV keys", [](const QString &raw) {
             auto m = std::make_unique<KVKeysListModel>();
             KVKey key;
             key.name = raw;
             m->setKeys({key});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, int(KVKeysListModel::NameRole)},
        {"Workers", [](const QString &raw) {
             auto m = std::make_unique<WorkerScriptsModel>();
             WorkerScript script;
             // The id is the text under test here, since a script is filled in with nothing else.
             script.id = raw;
             m->setScripts({script});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::ToolTipRole}, std::nullopt},
        {"Pages projects", [](const QString &raw) {
             auto m = std::make_unique<PagesProjectsModel>();
             PagesProject project;
             project.name = raw;
             m->setProjects({project});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole}, int(PagesProjectsModel::NameRole)},
        {"Tunnels", [](const QString &raw) {
             auto m = std::make_unique<TunnelsListModel>();
             CloudflareTunnel tunnel;
             tunnel.id = QStringLiteral("t1");
             tunnel.name = raw;
             m->setTunnels({tunnel});
             return m;
         }, {Qt::DisplayRole, Qt::AccessibleTextRole, Qt::ToolTipRole}, std::nullopt},
        {"History", [](const QString &raw) {
             auto m = std::make_unique<HistoryListModel>();
             // The raw text goes in both as the first argument and as the record name, so a row
             // that draws either one must write it out.
             m->setItems({UnifiedLogEntry{DNSHistoryEntry::make(raw, QStringLiteral("z1"), DNSHistoryAction::deleted,
                                                                QStringLiteral("A"), raw)}},
                         {}, {});
             return m;
         }, {Qt::DisplayRole}, std::nullopt},
    };
    for (const ListCase &c : lists) {
        for (const Name &name : names()) {
            const auto model = c.make(name.raw);
            // Stops the test before a row is read from an empty model, where the index would be
            // invalid and each role would come back as an empty string.
            ASSERT_EQ(model->rowCount(), 1) << c.list;
            const QModelIndex row = model->index(0, 0);
            for (int role : c.drawnRoles)
                expectWrittenOut(row.data(role).toString(), name, c.list);
            if (c.identityRole) {
                // The comparison is with the raw name, character for character. "rec", U+202E and
                // "evil.test" make 13 characters, and the written-out form has 20, so a model that
                // stored the drawn form would fail here.
                EXPECT_EQ(row.data(*c.identityRole).toString(), name.raw) << c.list << ": the name kept as it is";
            }
        }
    }
}

TEST(ShownNames, EveryDestructiveConfirmationWritesTheNameOut)
{
    for (const Name &name : names()) {
        DNSRecord record;
        record.type = QStringLiteral("A");
        record.name = name.raw;
        expectWrittenOut(DNSView::deleteConfirmationMessage(record), name, "DNS record");
        expectWrittenOut(DangerView::confirmationMessage(name.raw), name, "zone");
        expectWrittenOut(SSLView::universalSSLConfirmationMessage(name.raw, true), name, "Universal SSL");
        // The first argument is plain and only the record name is raw, so the message passes only
        // if it names the record itself.
        expectWrittenOut(HistoryView::rollbackConfirmationMessage(DNSHistoryEntry::make(
                             QStringLiteral("plain.test"), QStringLiteral("z1"), DNSHistoryAction::added,
                             QStringLiteral("A"), name.raw)),
                         name, "rollback");
        AutomationRule rule = AutomationRule::make();
        rule.name = QStringLiteral("Home");
        // The rule's own name is plain, so the hidden character can reach the message only through
        // the zone names, and the message has to list them to pass.
        rule.zoneNames = {name.raw};
        expectWrittenOut(AutomationRulesView::deleteMessage(rule), name, "automation rule");

        // The names listed under a bulk confirmation.
        const NameListView listed({QStringLiteral("plain.test"), name.raw}, 6);
        // The plain name must come through unchanged and the order must hold, so the whole list is
        // compared, not just the second entry.
        EXPECT_EQ(listed.names(), (QStringList{QStringLiteral("plain.test"), name.shown}));
    }
    // The rest of the sentence reads in its own order: after the name, nothing hidden is left open.
    DNSRecord record;
    record.type = QStringLiteral("TXT");
    record.name = names().first().raw;
    // Comparing the whole sentence catches what the helper would let through, such as a changed
    // word or an extra visible character around the name.
    EXPECT_EQ(DNSView::deleteConfirmationMessage(record),
              QStringLiteral("Are you sure you want to delete the DNS record \"rec<U+202E>evil.test\" (Type: TXT)? History "
                             "keeps it, so it can be restored from there."));
}
