#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Endpoint paths. Every segment that comes from data (ids, names, keys) is percent-encoded here, "/"
// included, so a value can never change which endpoint is addressed. Pass raw values: do not encode
// before calling (a Cloudflare id is unchanged by the encoding).
class CloudflareAPIConfig
{
public:
    // One path segment: every byte but A-Z a-z 0-9 - . _ ~ is percent-encoded ("a/b" -> "a%2Fb").
    static QString segment(const QString &raw);

    // "/" + the encoded segments joined by "/": path({"zones", zoneId, "dns_records"}).
    static QString path(const QStringList &rawSegments);

    // The API base (AppConfig::apiBaseURL(), or the given base) followed by an encoded path. Invalid
    // (QUrl::isValid() false) when no safe URL can be formed: a "." or ".." segment, which URL handling
    // would turn into a move up the path. Callers report an invalid URL and send nothing.
    static QUrl url(const QString &encodedPath);
    static QUrl url(const QString &base, const QString &encodedPath);

    struct KV
    {
        // "/accounts/<accountId>/storage/kv/namespaces/<namespaceId>/values/<keyName>"
        static QString readValue(const QString &accountId, const QString &namespaceId, const QString &keyName);
        static QString writeValue(const QString &accountId, const QString &namespaceId, const QString &keyName);
        static QString deleteValue(const QString &accountId, const QString &namespaceId, const QString &keyName);
    };

    struct Workers
    {
        // "/accounts/<accountId>/workers/scripts/<scriptName>/secrets/<secretName>"
        static QString deleteSecret(const QString &accountId, const QString &scriptName, const QString &secretName);
        // "/accounts/<accountId>/workers/scripts/<scriptName>/tails/<tailId>"
        static QString deleteTail(const QString &accountId, const QString &scriptName, const QString &tailId);
    };

    struct Pages
    {
        // "/accounts/<accountId>/pages/projects/<projectName>/deployments/<deploymentId>/retry"
        static QString retryDeployment(const QString &accountId, const QString &projectName,
                                       const QString &deploymentId);
        // ".../deployments/<deploymentId>/rollback"
        static QString rollbackDeployment(const QString &accountId, const QString &projectName,
                                          const QString &deploymentId);
        // ".../deployments/<deploymentId>"
        static QString deleteDeployment(const QString &accountId, const QString &projectName,
                                        const QString &deploymentId);
        // "/accounts/<accountId>/pages/projects/<projectName>/domains/<domainName>"
        static QString deleteDomain(const QString &accountId, const QString &projectName, const QString &domainName);
    };
};
