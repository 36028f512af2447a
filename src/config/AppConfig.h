#pragma once

#include <QString>
#include <QStringList>

// Application-wide constants.
class AppConfig
{
public:
    // The application's version text, worked out once per process: the build's version, or "2.0" when
    // the build carries none.
    static QString appVersion();

    // The public ntfy server: the default server of ntfy triggers and notifications (no trailing "/").
    static constexpr const char *publicNtfyServerURL = "https://ntfy.sh";
    // Public-IP lookup services, asked in this order: an IPv4-only JSON service, its dual-stack sibling
    // (both answer {"ip": "..."} under "?format=json"), and a plain-text service under "/ip".
    static constexpr const char *publicIPLookupURLs[3] = {"https://api.ipify.org?format=json",
                                                         "https://api64.ipify.org?format=json",
                                                         "https://ifconfig.me/ip"};

    // The lookup services in use: the three above, or LARKSPAN_IP_LOOKUP_URLS (addresses separated by
    // ",") when every one of them is an http(s) URL on a loopback host, for trying the app against a
    // local service. A list naming any other host is ignored.
    static QStringList ipLookupURLs();
    static QStringList ipLookupURLsFrom(const QString &environmentValue);

    // The Cloudflare API v4 base, without a trailing "/".
    static constexpr const char *defaultAPIBaseURL = "https://api.cloudflare.com/client/v4";

    // The base every request uses: LARKSPAN_API_BASE_URL when it names an http(s) URL on a loopback host
    // (127.0.0.0/8, localhost, ::1) for development against a local fake; otherwise the default. A
    // value pointing anywhere else is ignored, so the token is never sent to a host set from outside.
    static QString apiBaseURL();

    // The rule above applied to one value (an empty value gives the default).
    static QString apiBaseURLFrom(const QString &environmentValue);

    // Whether a URL is http(s) on a loopback host, without user info, query or fragment.
    static bool isLoopbackBase(const QString &url);

    // A certificate file to trust besides the system's, for a local TLS stand-in of the API: the path in
    // LARKSPAN_API_CA_FILE, honoured only while LARKSPAN_API_BASE_URL names a loopback base, and then only
    // for loopback hosts (platform/LoopbackHost). Empty otherwise: there is no way to switch certificate checks off.
    static QString extraCaFile();
    static QString extraCaFileFrom(const QString &baseEnvironmentValue, const QString &caEnvironmentValue);

};
