#include "support/FakeCloudflareServerHostile.h"

#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerPages.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The direction controls and the line break every hostile text opens with, after its tag.
const QString opening = QStringLiteral("\u202E\u2066\u2067\u2068\u2069\n");
constexpr QChar combiningMark(char16_t(0x0301));
// What fills a long text: more direction controls and line breaks all the way along.
const QString filler = QStringLiteral(" reversed \u202Etext\u2069 isolated \u2066left\u2069 and a break\n");

int utf8Bytes(QChar c)
{
    return c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
}

// Hands out the long shown-only texts of one answer while its share lasts, then shorter ones.
class Budget
{
public:
    Budget(const HostileOptions &options, int longTexts) : m_options(options), m_left(longTexts) {}
    // `item` is the item's place in its listing: past the first hundred, a listing of thousands stays small.
    QString text(const QString &tag, qsizetype item = 0)
    {
        if (m_left > 0) {
            --m_left;
            return Hostile::shownText(tag, m_options.longChars, m_options.combiningMarks);
        }
        const qsizetype chars = item < 100 ? m_options.shortChars : m_options.smallChars;
        return Hostile::shownText(tag, chars, item < 100 ? m_options.combiningMarks : 8);
    }

private:
    const HostileOptions &m_options;
    int m_left;
};

QString tagOf(const QString &kind, int index)
{
    return QStringLiteral("%1%2-").arg(kind).arg(index, 4, 10, QLatin1Char('0'));
}

} // namespace

namespace Hostile {

QString shownText(const QString &tag, qsizetype chars, int combiningMarks, bool loneSurrogate)
{
    QString text;
    text.reserve(chars);
    text += tag;
    text += opening;
    text += QLatin1Char('a');
    text += QString(combiningMarks, combiningMark);
    if (loneSurrogate)
        text += QChar(FakeCloudflareServer::loneSurrogateMark);
    // A seed holds hundreds of these: the filler is repeated once and copied from.
    static const QString run = [] {
        QString repeated;
        while (repeated.size() < 1'048'576)
            repeated += filler;
        return repeated;
    }();
    while (text.size() < chars - 1)
        text += QStringView(run).left(std::min(run.size(), chars - 1 - text.size()));
    text.truncate(chars - 1);
    text += QLatin1Char('Z'); // the end is told apart from the start
    return text;
}

QString name(const QString &tag, int limit, bool bytes, bool loneSurrogate)
{
    QString text;
    int size = 0;
    const auto fits = [&](QChar c) { return size + (bytes ? utf8Bytes(c) : 1) <= limit - 1; };
    const auto add = [&](QChar c) {
        if (!fits(c))
            return false;
        text += c;
        size += bytes ? utf8Bytes(c) : 1;
        return true;
    };
    for (QChar c : tag)
        add(c);
    for (QChar c : opening)
        add(c);
    if (loneSurrogate)
        add(QChar(FakeCloudflareServer::loneSurrogateMark));
    add(QLatin1Char('a'));
    // Marks on that one letter up to half of what is left, then plain letters to the limit (the last one too).
    const int room = limit - 1 - size;
    for (int i = 0; i < room / (bytes ? 4 : 2); ++i)
        add(combiningMark);
    while (add(QLatin1Char('x')))
        ;
    text += QLatin1Char('z');
    return text;
}

bool hasDirectionControl(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

} // namespace Hostile

HostileStores HostileStores::install(FakeCloudflareServer &server, FakeWorkersStore &workers)
{
    HostileStores stores;
    stores.ssl = FakeSSLRoutes::install(server);
    stores.pages = FakePagesRoutes::install(server);
    stores.tunnels = FakeCloudflareServerTunnels::install(server);
    workers.install(server);
    stores.workers = &workers;
    return stores;
}

HostileSeeded FakeCloudflareServer::seedHostile(const HostileStores &stores, const HostileOptions &options)
{
    namespace L = HostileLimits;
    using Hostile::name;
    const int over = options.overfill;
    setOverfill(over);
    setLoneSurrogateEscapes(true);
    HostileSeeded seeded;
    // Enough items that a page holds `overfill` more than it asked for, and one past the limit.
    const auto count = [&](int page) { return page + over; };

    // The user: every name shown only.
    {
        Budget budget(options, options.longTextsPerAnswer);
        m_user.firstName = budget.text("first-");
        m_user.lastName = budget.text("last-");
        m_user.username = budget.text("user-");
        m_user.email = budget.text("email-");
    }

    // Accounts: 20 a page by default; the one past its limit has a 33-character id.
    {
        Budget budget(options, options.longTextsPerAnswer);
        for (int i = 0; i < count(20); ++i) {
            Account &a = addAccount(budget.text(tagOf("account", i), i), newId("account"));
            a.type = budget.text(tagOf("type", i), i);
            if (i == 0)
                seeded.accountId = a.id;
        }
        Account &past = addAccount(Budget(options, 0).text("PAST-account-"), QString(33, QLatin1Char('a')));
        seeded.pastLimit.insert("accounts", past.id);
    }
    const QString account = seeded.accountId;

    // Zones: Sites asks for 50 a page. Names at 253, every other text shown only.
    QList<Zone *> zones;
    {
        Budget budget(options, options.longTextsPerAnswer);
        const auto fill = [](Budget &texts, Zone &z, int i) {
            z.status = texts.text(tagOf("status", i), i);
            z.type = texts.text(tagOf("type", i), i);
            z.planName = texts.text(tagOf("plan", i), i);
            z.planCurrency = texts.text(tagOf("currency", i), i);
            z.planFrequency = texts.text(tagOf("frequency", i), i);
            z.nameServers = {texts.text(tagOf("ns-a", i), i), texts.text(tagOf("ns-b", i), i)};
            z.originalNameServers = {texts.text(tagOf("ons", i), i)};
            z.originalRegistrar = texts.text(tagOf("registrar", i), i);
            z.originalDnshost = texts.text(tagOf("dnshost", i), i);
            z.verificationKey = texts.text(tagOf("verify", i), i);
            z.accountName = texts.text(tagOf("account", i), i);
        };
        Zone &past = addZone(QStringLiteral("past"), account, "active");
        past.name = name("PAST-zone-", L::dnsName + 1, false, true);
        Budget none(options, 0);
        fill(none, past, 0);
        seeded.pastLimit.insert("zones", past.name);
        for (int i = 0; i < count(50); ++i) {
            Zone &z = addZone(tagOf("z", i), account, "active");
            z.name = name(tagOf("z", i), L::dnsName, false, true);
            fill(budget, z, i);
            zones << &z;
        }
        seeded.zoneId = zones.first()->id;
        seeded.zoneName = zones.first()->name;
    }

    // Records: the first zone's listing is past a page of 5,000; every other zone has a few.
    for (int z = 0; z < zones.size(); ++z) {
        Budget budget(options, z == 0 ? options.longTextsPerAnswer : 0);
        const int records = z == 0 ? count(5000) : 3;
        Budget none(options, 0);
        const auto add = [&](Budget &texts, int i, const QString &recordName) {
            Record r;
            r.type = i % 3 == 0 ? "A" : i % 3 == 1 ? "CNAME" : "TXT";
            r.content = r.type == "A" ? QStringLiteral("192.0.2.%1").arg(i % 250 + 1)
                      : r.type == "CNAME" ? name(tagOf("target", i), L::dnsName, false, true)
                                          : name(tagOf("txt", i), L::recordContent, false, true);
            r.comment = texts.text(tagOf("comment", i), i);
            r.tags = {texts.text(tagOf("tag", i), i)};
            r.ttl = 300;
            Record &stored = addRecord(zones[z]->id, r);
            stored.name = recordName; // as given: a hostile server qualifies nothing
            return &stored;
        };
        const Record *past = add(none, 0, name("PAST-record-", L::dnsName + 1, false, true));
        if (z == 0)
            seeded.pastLimit.insert("records", past->name);
        for (int i = 0; i < records; ++i)
            add(budget, i, name(tagOf("r", i) + tagOf("z", z), L::dnsName, false, true));
    }

    // Zone settings: every text value shown only (the first zone's long).
    for (int z = 0; z < zones.size(); ++z) {
        Budget budget(options, z == 0 ? options.longTextsPerAnswer : 0);
        auto &settings = m_settings[zones[z]->id];
        int i = 0;
        for (auto it = settings.begin(); it != settings.end(); ++it, ++i)
            if (it->value.isString())
                it->value = budget.text(QStringLiteral("setting-") + it.key() + '-', z);
    }

    // Certificate packs: hosts are names; statuses, types and authorities shown only.
    if (stores.ssl) {
        for (int z = 0; z < zones.size(); ++z) {
            Budget budget(options, z == 0 ? options.longTextsPerAnswer : 0);
            QJsonArray packs;
            for (int p = 0; p < 3; ++p) {
                const QJsonArray hosts{name(tagOf("host", p), L::dnsName, false, true),
                                       name(tagOf("wild", p), L::dnsName, false, true),
                                       // Hosts are only shown (a pack goes by its id): one past a name's limit is still a host.
                                       name(tagOf("longhost", p), L::dnsName + 1, false, true)};
                const QJsonObject certificate{{"id", newId("certificate")},
                                              {"hosts", hosts},
                                              {"issuer", budget.text(tagOf("issuer", p), z)},
                                              {"signature", budget.text(tagOf("signature", p), z)},
                                              {"status", budget.text(tagOf("certificate-status", p), z)},
                                              {"uploaded_on", "2026-09-02T10:00:00.000000Z"},
                                              {"expires_on", "2026-12-01T09:59:59.000000Z"}};
                packs.append(QJsonObject{{"id", newId("pack")},
                                         {"type", budget.text(tagOf("pack-type", p), z)},
                                         {"hosts", hosts},
                                         // The first is listed as active; the others only when all are asked for.
                                         {"status", p == 0 ? QStringLiteral("active") : budget.text(tagOf("pack-status", p), z)},
                                         {"validation_method", budget.text(tagOf("validation", p), z)},
                                         {"validity_days", 90},
                                         {"certificate_authority", budget.text(tagOf("authority", p), z)},
                                         {"primary_certificate", certificate.value("id")},
                                         {"certificates", QJsonArray{certificate}}});
            }
            stores.ssl->setCertificatePacks(zones[z]->id, packs);
        }
    }

    for (Zone *z : zones)
        setZoneAnalytics(z->id, Analytics{123456789, 987654321012, 4567890});

    // Workers KV: namespaces 50 a page, keys 1,000 a page; the first key's value long.
    {
        Budget budget(options, 0);
        FakeKVStore &store = kv();
        const auto &past = store.addNamespace(account, name("PAST-ns-", L::kvNamespaceTitle + 1, false, true));
        seeded.pastLimit.insert("kv namespaces", past.title);
        for (int i = 0; i < count(50); ++i) {
            const auto &ns = store.addNamespace(account, name(tagOf("ns", i), L::kvNamespaceTitle, false, true));
            if (i == 0) {
                seeded.namespaceId = ns.id;
                seeded.namespaceTitle = ns.title;
            }
        }
        const QString pastKey = name("PAST-key-", L::kvKeyBytes + 1, true);
        store.put(seeded.namespaceId, pastKey, "past");
        seeded.pastLimit.insert("kv keys", pastKey);
        for (int i = 0; i < count(1000); ++i) {
            const QString key = name(tagOf("k", i), L::kvKeyBytes, true);
            const QString value = i == 0 ? Hostile::shownText("value-", options.longChars, options.combiningMarks, false)
                                         : budget.text(tagOf("value", i), i);
            store.put(seeded.namespaceId, key, value.toUtf8());
            if (i == 0)
                seeded.key = key;
        }
    }

    // R2: buckets 1,000 a page (locations shown only), the first bucket's objects 200 a page.
    {
        Budget budget(options, options.longTextsPerAnswer);
        FakeR2Store &store = r2();
        const QString pastBucket = name("PAST-bucket-", L::r2BucketName + 1);
        store.addBucket(account, pastBucket, Budget(options, 0).text("PAST-location-"));
        seeded.pastLimit.insert("r2 buckets", pastBucket);
        for (int i = 0; i < count(1000); ++i) {
            FakeR2Store::Bucket &b = store.addBucket(account, name(tagOf("b", i), L::r2BucketName), budget.text(tagOf("location", i), i));
            b.storageClass = budget.text(tagOf("class", i), i);
            if (i == 0)
                seeded.bucket = b.name;
        }
        const QString pastObject = name("PAST-object-", L::r2KeyBytes + 1, true);
        store.put(account, seeded.bucket, pastObject, "past");
        seeded.pastLimit.insert("r2 objects", pastObject);
        for (int i = 0; i < count(200); ++i) {
            // A type is Latin-1 here: long, with line breaks.
            QByteArray type = tagOf("type", i).toLatin1() + "text/\nplain";
            type += QByteArray(i < 16 ? 100'000 : 200, 'x');
            store.put(account, seeded.bucket, name(tagOf("o", i), L::r2KeyBytes, true), "body", type);
        }
    }

    // Pages: projects 10 a page (as the fake serves them), deployments and domains 25 a page.
    if (stores.pages) {
        FakePagesRoutes &pages = *stores.pages;
        Budget budget(options, options.longTextsPerAnswer);
        Budget none(options, 0);
        const auto project = [&](Budget &texts, const QString &projectName, int i) -> FakePagesRoutes::Project & {
            FakePagesRoutes::Project &p = pages.addProject(account, projectName);
            p.subdomain = texts.text(tagOf("subdomain", i), i);
            return p;
        };
        const QString past = name("PAST-project-", L::pagesProjectName + 1);
        project(none, past, 0);
        seeded.pastLimit.insert("pages projects", past);
        for (int i = 0; i < count(pages.projectsPerPage); ++i) {
            const QString projectName = name(tagOf("p", i), L::pagesProjectName);
            project(budget, projectName, i);
            if (i == 0)
                seeded.project = projectName;
            const int deployments = i == 0 ? count(pages.deploymentsPerPage) : 1;
            for (int d = 0; d < deployments; ++d) {
                FakePagesRoutes::Deployment &deployment =
                    pages.addDeployment(account, projectName, budget.text(tagOf("environment", d), d), budget.text(tagOf("status", d), d));
                deployment.stageName = budget.text(tagOf("stage", d), d);
                deployment.url = budget.text(tagOf("url", d), d);
            }
        }
        pages.addDomain(account, seeded.project, name("PAST-domain-", L::dnsName + 1, false, true), "active");
        seeded.pastLimit.insert("pages domains", name("PAST-domain-", L::dnsName + 1, false, true));
        for (int d = 0; d < count(pages.domainsPerPage); ++d)
            pages.addDomain(account, seeded.project, name(tagOf("d", d), L::dnsName, false, true), budget.text(tagOf("domain-status", d), d));
    }

    // Tunnels: 1,000 a page; the first with connectors and routes.
    if (stores.tunnels) {
        FakeCloudflareServerTunnels &tunnels = *stores.tunnels;
        Budget budget(options, options.longTextsPerAnswer);
        const QString past = name("PAST-tunnel-", L::tunnelName + 1);
        tunnels.addTunnel(account, past, Budget(options, 0).text("PAST-status-"));
        seeded.pastLimit.insert("tunnels", past);
        QString second;
        for (int i = 0; i < count(1000); ++i) {
            auto &t = tunnels.addTunnel(account, name(tagOf("t", i), L::tunnelName), budget.text(tagOf("status", i), i));
            if (i == 0) {
                seeded.tunnelId = t.id;
                seeded.tunnelName = t.name;
            } else if (i == 1) {
                second = t.id;
            }
        }
        for (int c = 0; c < 3; ++c)
            tunnels.addConnection(seeded.tunnelId, budget.text(tagOf("colo", c)), budget.text(tagOf("origin", c)));
        // A route's hostname and service are sent back whole when the configuration is saved: each at its limit.
        QJsonArray ingress;
        for (int r = 0; r < 4; ++r)
            ingress.append(QJsonObject{{"hostname", name(tagOf("route", r), L::dnsName, false, true)},
                                       {"service", name(tagOf("service", r), L::tunnelService, false, true)}});
        ingress.append(QJsonObject{{"service", "http_status:404"}});
        tunnels.setConfig(seeded.tunnelId, QJsonObject{{"ingress", ingress}});
        // A configuration is one object, saved whole: the next tunnel's holds a rule past its limit, so it cannot
        // be read at all (rather than read without that rule and saved without it).
        tunnels.setConfig(second, QJsonObject{{"ingress", QJsonArray{
            QJsonObject{{"hostname", name("PAST-route-", L::dnsName + 1, false, true)}, {"service", "http://localhost:1"}},
            QJsonObject{{"service", "http_status:404"}}}}});
    }

    // Workers: scripts, the first zone's routes and the first script's secrets.
    if (stores.workers) {
        FakeWorkersStore &workers = *stores.workers;
        Budget budget(options, options.longTextsPerAnswer);
        const QString past = name("past-script-", L::workerName + 1);
        workers.addScript(account, past);
        seeded.pastLimit.insert("workers", past);
        for (int i = 0; i < 8; ++i) {
            FakeWorkersStore::Script &s = workers.addScript(account, name(tagOf("w", i), L::workerName));
            s.usageModel = budget.text(tagOf("usage", i), i);
            s.compatibilityDate = budget.text(tagOf("compatibility", i), i);
            if (i == 0)
                seeded.script = s.id;
        }
        // A route's pattern is only shown (a route is deleted by its id): a shown text, with nothing past a limit.
        for (int r = 0; r < 6; ++r)
            workers.addRoute(seeded.zoneId, budget.text(tagOf("pattern", r), r), r % 2 ? seeded.script : QString());
        workers.addSecret(account, seeded.script, name("PAST-secret-", L::secretName + 1));
        seeded.pastLimit.insert("secrets", name("PAST-secret-", L::secretName + 1));
        for (int i = 0; i < 6; ++i) {
            workers.addSecret(account, seeded.script, name(tagOf("secret", i), L::secretName));
            workers.secretsByScript[FakeWorkersStore::key(account, seeded.script)].last().type = budget.text(tagOf("secret-type", i), i);
        }
    }
    return seeded;
}
