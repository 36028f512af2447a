#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class Cancellation;
class HttpSession;

// An IPv4 or IPv6 address literal (surrounding white space ignored; no zone index, nothing around it)
// in its canonical text form, or nothing.
std::optional<QString> parseIPAddressLiteral(const QString &text);
// Whether two texts name the same address (compared as parsed addresses; exact text otherwise).
bool sameIPAddress(const QString &a, const QString &b);
bool isIPv6Address(const QString &canonical);
// Whether the address (any literal parseIPAddressLiteral reads) can be this machine's address on the
// internet: not unspecified, loopback, private, shared (carrier-grade NAT), link-local, multicast or
// reserved; an IPv6 address only within 2000::/3. The documentation ranges count as public.
bool isGlobalUnicastAddress(const QString &address);

// No lookup service gave a usable address.
class PublicIPLookupError : public std::runtime_error
{
public:
    PublicIPLookupError() : std::runtime_error("Failed to get public IP from all services") {}
};

// Finds this machine's public IP address by asking the lookup services one after another.
class IPMonitoringService : public QObject
{
    Q_OBJECT
public:
    static IPMonitoringService &shared();

    // The configured services by default; tests give their own.
    explicit IPMonitoringService(QStringList lookupURLs = {}, QObject *parent = nullptr);
    ~IPMonitoringService() override;

    QStringList ipCheckURLs() const { return m_urls; }
    void setLookupURLs(QStringList urls) { m_urls = std::move(urls); }
    // Each request: at most `inactivity` without data, `whole` in all (10 s and 15 s by default).
    void setTimeouts(std::chrono::milliseconds inactivity, std::chrono::milliseconds whole);
    void restoreDefaultTimeouts();

    // The first usable answer in canonical form: a JSON {"ip": "<address>"} (IPv4 or IPv6) or a plain
    // IPv4 text. Throws PublicIPLookupError when none answers usably, or when `cancel` is set.
    QCoro::Task<QString> getCurrentPublicIP(std::shared_ptr<Cancellation> cancel = {}) const;

    // One answer body read by the rules above; nothing when it is not usable.
    static std::optional<QString> addressFromAnswer(const QByteArray &body);

private:
    QStringList m_urls;
    std::unique_ptr<HttpSession> m_session;
};
