/*
 * Builds Cloudflare endpoint addresses in two steps: the endpoint methods turn raw ids and names
 * into an encoded path, then url() joins that path to the API base and checks it. Encoding happens
 * in segment() alone, so a finished path goes to url() and never through path() again. path()
 * accepts any text, which leaves url() to stop empty and dot segments, and its callers must test
 * isValid().
 */
#include "config/CloudflareAPIConfig.h"

#include "config/AppConfig.h"

QString CloudflareAPIConfig::segment(const QString &raw)
{
    // The encoded bytes are plain ASCII, so fromLatin1 loses nothing: "é" becomes "%C3%A9". "%"
    // itself is encoded too, so a second pass would turn "a%2Fb" into "a%252Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(raw));
}

QString CloudflareAPIConfig::path(const QStringList &rawSegments)
{
    QString out;
    for (const QString &s : rawSegments) {
        // The slash goes before each segment, so an empty id still leaves its mark as "//" or a
        // trailing "/", which url() then refuses.
        out += QLatin1Char('/');
        out += segment(s);
    }
    return out;
}

QUrl CloudflareAPIConfig::url(const QString &encodedPath)
{
    return url(AppConfig::apiBaseURL(), encodedPath);
}

QUrl CloudflareAPIConfig::url(const QString &base, const QString &encodedPath)
{
    // QUrl decodes "%2E" back to ".", so a dot segment cannot be escaped: refuse it. An empty segment
    // (an empty id) would address the collection above it: refuse that too.
    const QStringList parts = encodedPath.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Decoding before the comparison catches "%2E%2E" as well as "..".
        const QString decoded = QUrl::fromPercentEncoding(parts[i].toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return {};
        // Part 0 is the empty text before the leading "/": "/zones/x" splits into "", "zones" and
        // "x". An empty part after that is a lost segment.
        if (i > 0 && decoded.isEmpty())
            return {};
    }
    // Joined as text because QUrl::resolved() would let a path starting with "/" replace the
    // base's own "/client/v4".
    QUrl result(base + encodedPath, QUrl::StrictMode);
    if (!result.isValid() || result.isRelative() || result.host().isEmpty())
        return {};
    return result;
}

QString CloudflareAPIConfig::KV::readValue(const QString &accountId, const QString &namespaceId,
                                           const QString &keyName)
{
    return path({QStringLiteral("accounts"), accountId, QStringLiteral("storage"), QStringLiteral("kv"),
                 QStringLiteral("namespaces"), namespaceId, QStringLiteral("values"), keyName});
}

QString CloudflareAPIConfig::KV::writeValue(const QString &accountId, const QString &namespaceId,
                                            const QString &keyName)
{
    // Reading, writing and deleting a value share one address, so a change to the path in
    // readValue() moves all three.
    return readValue(accountId, namespaceId, keyName);
}

QString CloudflareAPIConfig::KV::deleteValue(const QString &accountId, const QString &namespaceId,
                                             const QString &keyName)
{
    return readValue(accountId, namespaceId, keyName);
}

QString CloudflareAPIConfig::Workers::deleteSecret(const QString &accountId, const QString &scriptName,
                                                   const QString &secretName)
{
    return path({QStringLiteral("accounts"), accountId, QStringLiteral("workers"), QStringLiteral("scripts"),
                 scriptName, QStringLiteral("secrets"), secretName});
}

QString CloudflareAPIConfig::Workers::deleteTail(const QString &accountId, const QString &scriptName,
                                                 const QString &tailId)
{
    return path({QStringLiteral("accounts"), accountId, QStringLiteral("workers"), QStringLiteral("scripts"),
                 scriptName, QStringLiteral("tails"), tailId});
}

QString CloudflareAPIConfig::Pages::retryDeployment(const QString &accountId, const QString &projectName,
                                                    const QString &deploymentId)
{
    // The fixed suffix goes on after encoding, so its "/" stays a separator. An empty deploymentId
    // gives "/deployments//retry", which url() refuses.
    return deleteDeployment(accountId, projectName, deploymentId) + QStringLiteral("/retry");
}

QString CloudflareAPIConfig::Pages::rollbackDeployment(const QString &accountId, const QString &projectName,
                                                       const QString &deploymentId)
{
    return deleteDeployment(accountId, projectName, deploymentId) + QStringLiteral("/rollback");
}

QString CloudflareAPIConfig::Pages::deleteDeployment(const QString &accountId, const QString &projectName,
                                                     const QString &deploymentId)
{
    return path({QStringLiteral("accounts"), accountId, QStringLiteral("pages"), QStringLiteral("projects"),
                 projectName, QStringLiteral("deployments"), deploymentId});
}

QString CloudflareAPIConfig::Pages::deleteDomain(const QString &accountId, const QString &projectName,
                                                 const QString &domainName)
{
    return path({QStringLiteral("accounts"), accountId, QStringLiteral("pages"), QStringLiteral("projects"),
                 projectName, QStringLiteral("domains"), domainName});
}
