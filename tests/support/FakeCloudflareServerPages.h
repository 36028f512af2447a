#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class FakeCloudflareServer;

// The Pages endpoints of the fake API, with a store of projects, their deployments (newest first),
// custom domains and the environment variables written to each environment. Installed on a server with
// install(); lives as long as that server.
//
//   GET    /accounts/<a>/pages/projects                            (page=n; projectsPerPage a page)
//   PATCH  /accounts/<a>/pages/projects/<p>                        {"deployment_configs": {env: {"env_vars": {...}}}}
//   GET    /accounts/<a>/pages/projects/<p>/deployments            (page=n, env=production|preview)
//   POST   /accounts/<a>/pages/projects/<p>/deployments/<d>/retry  a new deployment like <d>, first in the list
//   POST   /accounts/<a>/pages/projects/<p>/deployments/<d>/rollback
//   DELETE /accounts/<a>/pages/projects/<p>/deployments/<d>
//   GET    /accounts/<a>/pages/projects/<p>/domains                (page=n)
//   POST   /accounts/<a>/pages/projects/<p>/domains                {"name": ...}
//   DELETE /accounts/<a>/pages/projects/<p>/domains/<name>
//
// Names arrive as one encoded path segment each and are decoded before they are looked up.
class FakePagesRoutes : public QObject
{
    Q_OBJECT
public:
    struct Deployment
    {
        QString id;
        QString environment = "production";
        QString status = "success"; // of the latest stage
        QString stageName = "deploy";
        QString createdOn;
        QString url;                // made from the project's subdomain when empty
    };

    struct Project
    {
        QString accountId;
        QString name;
        QString subdomain;          // "<name>.pages.dev" when empty
        QString createdOn;
        QList<Deployment> deployments; // newest first
        QList<QPair<QString, QString>> domains; // name, status
        // environment -> variable name -> {"type", "value"}
        QHash<QString, QHash<QString, QJsonObject>> envVars;
        std::optional<QString> rolledBackTo;
    };

    // Adds the routes to `server` and returns their store (owned by the server).
    static FakePagesRoutes *install(FakeCloudflareServer &server);

    Project &addProject(const QString &accountId, const QString &name);
    Deployment &addDeployment(const QString &accountId, const QString &projectName, const QString &environment = "production",
                              const QString &status = "success");
    void addDomain(const QString &accountId, const QString &projectName, const QString &domain,
                   const QString &status = "active");
    Project *project(const QString &accountId, const QString &name);
    QList<Project> projects(const QString &accountId) const;

    // Items a page of each listing holds.
    int projectsPerPage = 10;
    int deploymentsPerPage = 25;
    int domainsPerPage = 25;

    // A few projects with deployments and domains in the account, for trying the app.
    void seedDemo(const QString &accountId);

    static QJsonObject deploymentJson(const Project &project, const Deployment &deployment);
    static QJsonObject projectJson(const Project &project);

private:
    explicit FakePagesRoutes(FakeCloudflareServer &server);
    QString newId();

    FakeCloudflareServer &m_server;
    QList<Project> m_projects;
    quint64 m_counter = 0;
};
