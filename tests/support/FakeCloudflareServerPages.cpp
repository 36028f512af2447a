/*
 * Keeps Pages projects in memory and answers the Pages endpoints from them. The constructor
 * registers one handler per endpoint; each finds its project by account and name, reads or changes
 * it in place, and answers with JSON built by projectJson or deploymentJson, or with an error.
 * Tests fill the same list directly through addProject, addDeployment and addDomain, so what they
 * add shows up in the next request, and what a request writes can be read back through project().
 * Deployments stay newest first, and code that needs the latest one takes the first. Ids come from
 * a counter and times from a fixed moment, so the same calls in the same order give the same
 * answers.
 */
#include "support/FakeCloudflareServerPages.h"

#include "support/FakeCloudflareServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using Response = FakeCloudflareServer::Response;
using Request = FakeCloudflareServer::Request;

// Counts back from a fixed moment, not from the clock, so that results can be compared literally:
// 0 gives 09:30, 60 gives 08:30 the same day. Qt's zzz writes three digits of a second; the
// appended 000 brings them to six.
QString timestamp(qint64 minutesAgo)
{
    const QDateTime at = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC).addSecs(-60 * minutesAgo);
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z");
}

Response projectNotFound()
{
    return FakeCloudflareServer::error(404, 8000007, QStringLiteral("Project not found. The specified project name does "
                                                                    "not match any of your existing projects."));
}

Response deploymentNotFound()
{
    return FakeCloudflareServer::error(404, 8000009, QStringLiteral("The deployment ID you have specified does not exist. "
                                                                    "Update the deployment ID and try again."));
}

// Gives nothing for malformed JSON and for valid JSON that is not an object, such as an array, so
// callers need one check for both.
std::optional<QJsonObject> bodyObject(const Request &request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

// The pointer needs no delete: the constructor makes the server this object's QObject parent, and
// the parent deletes its children.
FakePagesRoutes *FakePagesRoutes::install(FakeCloudflareServer &server)
{
    return new FakePagesRoutes(server);
}

// Hashes a counter, so ids differ within one store yet repeat from run to run. The 32 hex digits
// of an MD5 are cut into 8, 4, 4, 4 and 12, which uses them all. The counter must go up on each
// call, or two deployments would share an id.
QString FakePagesRoutes::newId()
{
    const QByteArray hex = QCryptographicHash::hash("larkspan-fake/pages/" + QByteArray::number(++m_counter),
                                                    QCryptographicHash::Md5)
                               .toHex();
    // The API's deployment ids are UUIDs.
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20, 12));
}

// Does not look for an existing project of that name; a second one would be hidden, as project()
// returns the first match. The reference points into m_projects and may dangle once another
// project is added.
FakePagesRoutes::Project &FakePagesRoutes::addProject(const QString &accountId, const QString &name)
{
    Project p;
    p.accountId = accountId;
    p.name = name;
    p.subdomain = name + QStringLiteral(".pages.dev");
    p.createdOn = timestamp(60 * 24 * 30);
    m_projects.append(p);
    return m_projects.last();
}

FakePagesRoutes::Deployment &FakePagesRoutes::addDeployment(const QString &accountId, const QString &projectName,
                                                            const QString &environment, const QString &status)
{
    // A missing project is created on the spot, so a test can start with its deployments.
    Project *p = project(accountId, projectName);
    if (!p)
        p = &addProject(accountId, projectName);
    Deployment d;
    d.id = newId();
    d.environment = environment;
    d.status = status;
    // Each call makes a deployment one hour older than the one before: the first gets 08:30, the
    // second 07:30. That is why appending keeps the newest first, and why calls should be made
    // from newest to oldest.
    d.createdOn = timestamp(60 * (p->deployments.size() + 1));
    p->deployments.append(d); // older ones go last
    return p->deployments.last();
}

// Creates the project if needed, like addDeployment. The name is stored as given and not checked
// for duplicates; the POST route compares in lower case, so pass lower-case names here.
void FakePagesRoutes::addDomain(const QString &accountId, const QString &projectName, const QString &domain,
                                const QString &status)
{
    Project *p = project(accountId, projectName);
    if (!p)
        p = &addProject(accountId, projectName);
    p->domains.append({domain, status});
}

// Both account and name must match exactly, since two accounts may use the same project name. The
// pointer leads into m_projects, so changes through it reach the store; don't keep it across
// addProject.
FakePagesRoutes::Project *FakePagesRoutes::project(const QString &accountId, const QString &name)
{
    for (Project &p : m_projects) {
        if (p.accountId == accountId && p.name == name)
            return &p;
    }
    return nullptr;
}

// Returns copies in the order they were added; changing them leaves the store as it was.
QList<FakePagesRoutes::Project> FakePagesRoutes::projects(const QString &accountId) const
{
    QList<Project> out;
    for (const Project &p : m_projects) {
        if (p.accountId == accountId)
            out.append(p);
    }
    return out;
}

QJsonObject FakePagesRoutes::deploymentJson(const Project &project, const Deployment &d)
{
    const QString url = d.url.isEmpty() ? QStringLiteral("https://%1.%2").arg(d.id.left(8), project.subdomain) : d.url;
    // A stage has an end only once it has succeeded or failed; with any other status, such as
    // active or building, ended_on is null. The end equals the start, as one time is stored per
    // deployment.
    const QJsonObject stage{{"name", d.stageName},
                            {"status", d.status},
                            {"started_on", d.createdOn},
                            {"ended_on", d.status == "success" || d.status == "failure" ? QJsonValue(d.createdOn)
                                                                                         : QJsonValue()}};
    // The project_id is the MD5 of the project's name, computed just as projectJson computes its
    // id. Change both together, or a client could no longer match a deployment to its project.
    return {{"id", d.id},
            {"short_id", d.id.left(8)},
            {"project_id", QString::fromLatin1(QCryptographicHash::hash(project.name.toUtf8(), QCryptographicHash::Md5).toHex())},
            {"project_name", project.name},
            {"environment", d.environment},
            {"url", url},
            {"created_on", d.createdOn},
            {"modified_on", d.createdOn},
            {"aliases", QJsonValue()},
            {"latest_stage", stage},
            {"stages", QJsonArray{stage}},
            {"is_skipped", false},
            {"deployment_trigger", QJsonObject{{"type", "ad_hoc"}, {"metadata", QJsonObject{{"branch", "main"}}}}}};
}

QJsonObject FakePagesRoutes::projectJson(const Project &project)
{
    QJsonArray domains;
    for (const auto &[name, status] : project.domains)
        domains.append(name);
    QJsonObject json{{"id", QString::fromLatin1(QCryptographicHash::hash(project.name.toUtf8(), QCryptographicHash::Md5).toHex())},
                     {"name", project.name},
                     {"subdomain", project.subdomain},
                     {"domains", domains},
                     {"created_on", project.createdOn},
                     {"production_branch", "main"}};
    // The key is left out, not set to null, when the project has no deployments. The first one is
    // the latest because the list runs newest first.
    if (!project.deployments.isEmpty())
        json.insert("latest_deployment", deploymentJson(project, project.deployments.first()));
    return json;
}

FakePagesRoutes::FakePagesRoutes(FakeCloudflareServer &server) : QObject(&server), m_server(server)
{
    const QString projects = QStringLiteral("/accounts/([^/]+)/pages/projects");
    const QString project = projects + QStringLiteral("/([^/]+)");
    // The handlers run after this constructor has returned, so they capture this lambda by value.
    // Capture 0 is the account and 1 the project; routes with a third group find the deployment id
    // or domain name in capture 2.
    const auto find = [this](const Request &r) { return this->project(r.captures.value(0), r.captures.value(1)); };

    server.route("GET", projects, [this](const Request &r) {
        QJsonArray all;
        for (const Project &p : m_projects) {
            if (p.accountId == r.captures.value(0))
                all.append(projectJson(p));
        }
        // The page size is read from the member on each request, so a test may change it after
        // install().
        return FakeCloudflareServer::page(r, all, projectsPerPage, projectsPerPage, 1);
    });
    server.route("PATCH", project, [find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        const auto body = bodyObject(r);
        if (!body)
            return FakeCloudflareServer::error(400, 8000000, QStringLiteral("Invalid request body"));
        // Missing or wrongly typed levels turn into empty objects here, so a body without
        // deployment_configs changes nothing and still gets the project back.
        const QJsonObject configs = body->value("deployment_configs").toObject();
        for (auto env = configs.begin(); env != configs.end(); ++env) {
            if (env.key() != "production" && env.key() != "preview")
                return FakeCloudflareServer::error(400, 8000000, QStringLiteral("Unknown environment: ") + env.key());
            const QJsonObject vars = env.value().toObject().value("env_vars").toObject();
            for (auto var = vars.begin(); var != vars.end(); ++var) {
                // Null deletes a variable, while one the body doesn't mention stays as it is. This
                // test must come before the type check below, which would refuse null.
                if (var.value().isNull()) {
                    p->envVars[env.key()].remove(var.key());
                    continue;
                }
                const QJsonObject value = var.value().toObject();
                const QString type = value.value("type").toString();
                if ((type != "plain_text" && type != "secret_text") || !value.value("value").isString())
                    return FakeCloudflareServer::error(400, 8000000, QStringLiteral("Invalid env var: ") + var.key());
                p->envVars[env.key()].insert(var.key(), value);
            }
        }
        return FakeCloudflareServer::ok(projectJson(*p));
    });
    server.route("GET", project + "/deployments", [this, find](const Request &r) {
        const Project *p = find(r);
        if (!p)
            return projectNotFound();
        // Without the env parameter the value is empty, and deployments of both environments are
        // listed.
        const QString env = r.queryValue("env");
        QJsonArray all;
        for (const Deployment &d : p->deployments) {
            if (env.isEmpty() || d.environment == env)
                all.append(deploymentJson(*p, d));
        }
        return FakeCloudflareServer::page(r, all, deploymentsPerPage, deploymentsPerPage, 1);
    });
    server.route("POST", project + "/deployments/([^/]+)/retry", [this, find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        const auto it = std::find_if(p->deployments.begin(), p->deployments.end(),
                                     [&](const Deployment &d) { return d.id == r.captures.value(2); });
        if (it == p->deployments.end())
            return deploymentNotFound();
        // Copied before the insertion because prepend may move the list's elements and leave the
        // iterator dangling. The copy keeps the environment; clearing its URL makes deploymentJson
        // derive one from the new id.
        Deployment retried = *it;
        retried.id = newId();
        retried.status = "active";
        retried.stageName = "queued";
        retried.createdOn = timestamp(0);
        retried.url.clear();
        p->deployments.prepend(retried);
        return FakeCloudflareServer::ok(deploymentJson(*p, retried));
    });
    server.route("POST", project + "/deployments/([^/]+)/rollback", [find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        const auto it = std::find_if(p->deployments.begin(), p->deployments.end(),
                                     [&](const Deployment &d) { return d.id == r.captures.value(2); });
        if (it == p->deployments.end())
            return deploymentNotFound();
        if (it->environment != "production" || it->status != "success")
            return FakeCloudflareServer::error(400, 8000022, QStringLiteral("Rollback is only possible to a successful "
                                                                            "production deployment."));
        // The rollback is only recorded, for tests to read; the order of deployments and so
        // latest_deployment stay the same.
        p->rolledBackTo = it->id;
        return FakeCloudflareServer::ok(deploymentJson(*p, *it));
    });
    server.route("DELETE", project + "/deployments/([^/]+)", [find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        // removeIf returns how many it removed, so zero means that the id was unknown.
        if (p->deployments.removeIf([&](const Deployment &d) { return d.id == r.captures.value(2); }) == 0)
            return deploymentNotFound();
        return FakeCloudflareServer::ok(QJsonValue());
    });
    server.route("GET", project + "/domains", [this, find](const Request &r) {
        const Project *p = find(r);
        if (!p)
            return projectNotFound();
        QJsonArray all;
        // A domain is stored as name and status alone, so the project's creation time stands in
        // for its own.
        for (const auto &[name, status] : p->domains)
            all.append(QJsonObject{{"name", name}, {"status", status}, {"created_on", p->createdOn}});
        return FakeCloudflareServer::page(r, all, domainsPerPage, domainsPerPage, 1);
    });
    server.route("POST", project + "/domains", [find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        const auto body = bodyObject(r);
        if (!body || !body->value("name").isString() || body->value("name").toString().trimmed().isEmpty())
            return FakeCloudflareServer::error(400, 8000018, QStringLiteral("A domain name is required."));
        const QString name = body->value("name").toString().trimmed().toLower();
        for (const auto &[existing, status] : p->domains) {
            if (existing == name)
                return FakeCloudflareServer::error(409, 8000018, QStringLiteral("You have already added this custom "
                                                                                "domain."));
        }
        p->domains.append({name, "initializing"});
        return FakeCloudflareServer::ok(QJsonObject{{"name", name}, {"status", "initializing"}, {"created_on", timestamp(0)}});
    });
    server.route("DELETE", project + "/domains/([^/]+)", [find](const Request &r) {
        Project *p = find(r);
        if (!p)
            return projectNotFound();
        if (p->domains.removeIf([&](const QPair<QString, QString> &d) { return d.first == r.captures.value(2); }) == 0)
            return FakeCloudflareServer::error(404, 8000010, QStringLiteral("Domain not found."));
        return FakeCloudflareServer::ok(QJsonValue());
    });
}

// Covers differing states: marketing-site has a failed preview between two successful production
// deployments, docs has a build still running as its latest, and Blog has no deployments, so its
// JSON lacks latest_deployment. Call it once per account, as a second call would add everything
// again.
void FakePagesRoutes::seedDemo(const QString &accountId)
{
    addDeployment(accountId, "marketing-site", "production", "success");
    addDeployment(accountId, "marketing-site", "preview", "failure");
    addDeployment(accountId, "marketing-site", "production", "success");
    addDomain(accountId, "marketing-site", "www.example.com", "active");
    addDomain(accountId, "marketing-site", "example.com", "pending");
    addDeployment(accountId, "docs", "production", "building");
    addDeployment(accountId, "docs", "production", "success");
    addDomain(accountId, "docs", "docs.example.com", "active");
    addProject(accountId, "Blog");
}
