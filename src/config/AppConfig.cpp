/*
 * Works out the API base, the IP lookup services and the extra certificate file from environment
 * variables, which count only when they point at loopback hosts. Each reader without parameters
 * hands its variables to a twin ending in From, which works on plain text. isLoopbackBase() is the
 * shared gate, and a refused override gives the built-in value or, for the certificate file, an
 * empty path.
 */
#include "config/AppConfig.h"

#include "platform/LoopbackHost.h"

#include <QUrl>

namespace {

QString buildVersion()
{
#ifdef LARKSPAN_VERSION
    const QString version = QStringLiteral(LARKSPAN_VERSION);
    if (!version.isEmpty())
        return version;
#endif
    return QStringLiteral("2.0");
}

} // namespace

QString AppConfig::appVersion()
{
    static const QString version = buildVersion();
    return version;
}

bool AppConfig::isLoopbackBase(const QString &text)
{
    // StrictMode refuses malformed text, where QUrl's default tolerant parsing would repair it
    // first.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    return isLoopbackHost(url.host());
}

QStringList AppConfig::ipLookupURLsFrom(const QString &environmentValue)
{
    QStringList urls;
    for (const QString &part : environmentValue.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString url = part.trimmed();
        if (url.isEmpty())
            continue;
        // The loopback test without the query rule: the JSON services are asked with "?format=json".
        QUrl parsed(url, QUrl::StrictMode);
        parsed.setQuery(QString());
        // One refused entry discards the whole list. The call with empty text adds nothing in the
        // loop and returns the public services, so the recursion ends there.
        if (!isLoopbackBase(parsed.toString()))
            return ipLookupURLsFrom(QString());
        urls << url;
    }
    if (urls.isEmpty()) {
        for (const char *url : publicIPLookupURLs)
            urls << QString::fromLatin1(url);
    }
    return urls;
}

QStringList AppConfig::ipLookupURLs()
{
    return ipLookupURLsFrom(qEnvironmentVariable("LARKSPAN_IP_LOOKUP_URLS"));
}

QString AppConfig::apiBaseURLFrom(const QString &environmentValue)
{
    const QString value = environmentValue.trimmed();
    if (value.isEmpty() || !isLoopbackBase(value))
        return QString::fromLatin1(defaultAPIBaseURL);
    QString base = value;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString AppConfig::apiBaseURL()
{
    return apiBaseURLFrom(qEnvironmentVariable("LARKSPAN_API_BASE_URL"));
}

QString AppConfig::extraCaFileFrom(const QString &baseEnvironmentValue, const QString &caEnvironmentValue)
{
    const QString base = baseEnvironmentValue.trimmed();
    if (base.isEmpty() || !isLoopbackBase(base))
        return {};
    return caEnvironmentValue.trimmed();
}

QString AppConfig::extraCaFile()
{
    return extraCaFileFrom(qEnvironmentVariable("LARKSPAN_API_BASE_URL"), qEnvironmentVariable("LARKSPAN_API_CA_FILE"));
}
