/*
 * Asks a list of web services in turn for this machine's public address and returns the first
 * answer that reads as one. getCurrentPublicIP sends each request through the HttpSession and
 * hands the body to addressFromAnswer, which leaves the check and the canonical spelling to
 * parseIPAddressLiteral. The address helpers beside them need no service object. A service that
 * fails is passed over; the caller gets an error once the list is used up or the lookup is
 * cancelled.
 */
#include "services/IPMonitoringService.h"

#include "config/AppConfig.h"
#include "platform/Cancellation.h"
#include "platform/HttpSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <arpa/inet.h>

using namespace std::chrono_literals;

std::optional<QString> parseIPAddressLiteral(const QString &text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty() || text.trimmed().size() != bytes.size() || bytes.contains('\0'))
        return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) {
        if (!inet_ntop(AF_INET, &v4, out, sizeof out))
            return std::nullopt;
        return QString::fromLatin1(out);
    }
    in6_addr v6{};
    // Going to binary and back gives one spelling per address: "2001:0DB8:0:0::1" comes out as
    // "2001:db8::1".
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) {
        if (!inet_ntop(AF_INET6, &v6, out, sizeof out))
            return std::nullopt;
        return QString::fromLatin1(out);
    }
    return std::nullopt;
}

bool sameIPAddress(const QString &a, const QString &b)
{
    const auto pa = parseIPAddressLiteral(a);
    const auto pb = parseIPAddressLiteral(b);
    // Both are canonical here, so comparing text compares addresses. An IPv4 address and its
    // ::ffff: mapped form still count as different.
    if (pa && pb)
        return *pa == *pb;
    return a == b;
}

bool isIPv6Address(const QString &canonical)
{
    return canonical.contains(QLatin1Char(':'));
}

bool isGlobalUnicastAddress(const QString &address)
{
    const QByteArray bytes = address.trimmed().toLatin1();
    if (bytes.contains('\0'))
        return false;
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) {
        const quint32 a = ntohl(v4.s_addr);
        const auto in = [a](quint32 network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
        return !(in(0x00000000, 8)        // 0.0.0.0/8, "this network"
                 || in(0x0A000000, 8)     // 10.0.0.0/8
                 || in(0x64400000, 10)    // 100.64.0.0/10, shared address space
                 || in(0x7F000000, 8)     // 127.0.0.0/8
                 || in(0xA9FE0000, 16)    // 169.254.0.0/16
                 || in(0xAC100000, 12)    // 172.16.0.0/12
                 || in(0xC0000000, 24)    // 192.0.0.0/24, protocol assignments
                 || in(0xC0A80000, 16)    // 192.168.0.0/16
                 || in(0xC6120000, 15)    // 198.18.0.0/15, benchmarking
                 || in(0xE0000000, 4)     // multicast
                 || in(0xF0000000, 4));   // reserved, the broadcast address included
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1)
        return (v6.s6_addr[0] & 0xE0) == 0x20; // 2000::/3; loopback, link-local, unique-local, mapped lie outside
    return false;
}

IPMonitoringService &IPMonitoringService::shared()
{
    // Never deleted, so no destructor runs for it while other statics are torn down at exit.
    static IPMonitoringService *instance = new IPMonitoringService();
    return *instance;
}

namespace {

// An address is a few bytes; a service that sends more is not read past this.
constexpr qint64 lookupAnswerLimit = 64 * 1024;
constexpr std::chrono::milliseconds defaultInactivity = 10s;
constexpr std::chrono::milliseconds defaultWhole = 15s;

std::unique_ptr<HttpSession> lookupSession(std::chrono::milliseconds inactivity, std::chrono::milliseconds whole)
{
    auto session = std::make_unique<HttpSession>(inactivity, whole);
    // Set here so that a session made by setTimeouts has the limit too.
    session->setAnswerLimit(lookupAnswerLimit);
    return session;
}

} // namespace

IPMonitoringService::IPMonitoringService(QStringList lookupURLs, QObject *parent)
    : QObject(parent), m_urls(std::move(lookupURLs)), m_session(lookupSession(defaultInactivity, defaultWhole))
{
    if (m_urls.isEmpty())
        m_urls = AppConfig::ipLookupURLs();
}

// Defined here because the header only forward-declares HttpSession, and unique_ptr needs the
// complete type to delete it.
IPMonitoringService::~IPMonitoringService() = default;

void IPMonitoringService::setTimeouts(std::chrono::milliseconds inactivity, std::chrono::milliseconds whole)
{
    m_session = lookupSession(inactivity, whole);
}

void IPMonitoringService::restoreDefaultTimeouts()
{
    setTimeouts(defaultInactivity, defaultWhole);
}

std::optional<QString> IPMonitoringService::addressFromAnswer(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        // A string under "ip" decides the matter, even when it is no address. An object without
        // one goes on to the text rule, where its braces keep it from parsing.
        const QJsonValue ip = document.object().value(QStringLiteral("ip"));
        if (ip.isString())
            return parseIPAddressLiteral(ip.toString());
    }
    // A text answer counts only when it is an IPv4 address as a whole.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    // Asked after the conversion to QString above, which is what runs the decoder.
    if (decoder.hasError())
        return std::nullopt;
    const auto address = parseIPAddressLiteral(text);
    if (!address || isIPv6Address(*address))
        return std::nullopt;
    return address;
}

QCoro::Task<QString> IPMonitoringService::getCurrentPublicIP(std::shared_ptr<Cancellation> cancel) const
{
    // A copy, because setLookupURLs may replace the member while this coroutine is suspended in a
    // request.
    const QStringList urls = m_urls;
    HttpSession *session = m_session.get();
    for (const QString &text : urls) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        // Checked before each request, so a cancel that came during the previous one stops the
        // loop here and ends in the throw below.
        if (cancel && cancel->isCancelled())
            break;
        QNetworkRequest request(url);
        // Redirects are followed, except from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        try {
            const HttpResponse response = co_await session->send(request, "GET", {}, 0ms, cancel);
            if (const auto address = addressFromAnswer(response.body))
                co_return *address;
        } catch (const std::exception &) {
            // the next service
        }
    }
    throw PublicIPLookupError();
}
