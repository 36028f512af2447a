#pragma once

#include "models/SSLSettings.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;
enum class StatusBarType;

// Everything the SSL/TLS tab of one zone shows and changes.
//
// load() fans out into ten independent reads; a setting that cannot be read gets its own unavailable
// text and never blocks the others. Only the reads of the latest load are applied. Every change is
// optimistic: the value changes at once, its saving flag rises, and a failure puts back the value that
// was shown at the call and reports an error toast. Updates before the first load do nothing.
//
// Owned by std::shared_ptr: a running read or change keeps the model alive until it has applied its
// result and shown its toast, also after the tab has gone.
class SSLSettingsViewModel : public QObject, public std::enable_shared_from_this<SSLSettingsViewModel>
{
    Q_OBJECT
public:
    using Completion = std::function<void(bool success)>;

    static inline const QString planUnavailableText = QStringLiteral("Not available for this zone's plan.");
    static inline const QString permissionUnavailableText =
        QStringLiteral("Your API token doesn't have permission to view this (needs Zone Settings: Edit and SSL and "
                       "Certificates: Edit).");
    static inline const QString ctUpdateFailedText = QStringLiteral("Couldn't update Certificate Transparency Monitoring");

    explicit SSLSettingsViewModel(QObject *parent = nullptr);
    ~SSLSettingsViewModel() override;

    // ---- State (changed() follows every change) ----
    std::optional<SSLMode> sslMode() const { return m_sslMode; }
    bool isSavingSSLMode() const { return m_isSavingSSLMode; }
    std::optional<QString> sslModeUnavailable() const { return m_sslModeUnavailable; }

    const QList<CertificatePack> &certificatePacks() const { return m_certificatePacks; }
    // Packs the zone has past those kept.
    qsizetype certificatePacksMore() const { return m_certificatePacksMore; }
    bool isLoadingCertificates() const { return m_isLoadingCertificates; }
    std::optional<QString> certificatesUnavailable() const { return m_certificatesUnavailable; }

    std::optional<bool> alwaysUseHTTPS() const { return m_alwaysUseHTTPS; }
    bool isSavingAlwaysUseHTTPS() const { return m_isSavingAlwaysUseHTTPS; }
    std::optional<QString> alwaysUseHTTPSUnavailable() const { return m_alwaysUseHTTPSUnavailable; }

    std::optional<MinTLSVersion> minTLSVersion() const { return m_minTLSVersion; }
    bool isSavingMinTLSVersion() const { return m_isSavingMinTLSVersion; }
    std::optional<QString> minTLSVersionUnavailable() const { return m_minTLSVersionUnavailable; }

    std::optional<bool> opportunisticEncryption() const { return m_opportunisticEncryption; }
    bool isSavingOpportunisticEncryption() const { return m_isSavingOpportunisticEncryption; }
    std::optional<QString> opportunisticEncryptionUnavailable() const { return m_opportunisticEncryptionUnavailable; }

    std::optional<bool> tls13Enabled() const { return m_tls13Enabled; }
    bool isSavingTLS13() const { return m_isSavingTLS13; }
    std::optional<QString> tls13Unavailable() const { return m_tls13Unavailable; }

    std::optional<bool> automaticHTTPSRewrites() const { return m_automaticHTTPSRewrites; }
    bool isSavingAutomaticHTTPSRewrites() const { return m_isSavingAutomaticHTTPSRewrites; }
    std::optional<QString> automaticHTTPSRewritesUnavailable() const { return m_automaticHTTPSRewritesUnavailable; }

    const HSTSConfig &hsts() const { return m_hsts; }
    bool isLoadingHSTS() const { return m_isLoadingHSTS; }
    bool isSavingHSTS() const { return m_isSavingHSTS; }
    std::optional<QString> hstsUnavailable() const { return m_hstsUnavailable; }

    bool ctMonitoringAvailable() const { return m_ctMonitoringAvailable; }
    bool ctMonitoringEnabled() const { return m_ctMonitoringEnabled; }
    bool isSavingCTMonitoring() const { return m_isSavingCTMonitoring; }

    std::optional<bool> universalSSLEnabled() const { return m_universalSSLEnabled; }
    bool isSavingUniversalSSL() const { return m_isSavingUniversalSSL; }
    std::optional<QString> universalSSLUnavailable() const { return m_universalSSLUnavailable; }

    // Reads of the latest load that have not been applied yet (0 when the tab shows all it will).
    int loadsInFlight() const { return m_loadsInFlight; }

    // ---- Operations (all return at once) ----
    // Makes a new client for the token and starts the ten reads for the zone.
    void load(const QString &zoneId, const QString &token);
    void updateSSLMode(SSLMode mode);
    void updateAlwaysUseHTTPS(bool on);
    void updateMinTLSVersion(MinTLSVersion version);
    void updateOpportunisticEncryption(bool on);
    void updateTLS13(bool on);
    void updateAutomaticHTTPSRewrites(bool on);
    // `completion` runs after the toast, with whether the save worked.
    void updateHSTS(const HSTSConfig &config, Completion completion);
    void updateCTMonitoring(bool on);
    void updateUniversalSSL(bool on, Completion completion);

    // The unavailable text of a failed read: 400/405 the plan text, 401/403 the permission text, any
    // other failure its own text.
    static QString classifyUnavailable(std::exception_ptr error);

signals:
    void changed();

private:
    struct Toast
    {
        QString message;
        StatusBarType type;
    };
    using Request = std::function<QCoro::Task<void>(const CloudflareAPIClient &client, const QString &zoneId)>;
    // Whether the zone holds the value a change sent, read back when the change's answer never came.
    using Holds = std::function<QCoro::Task<bool>(const CloudflareAPIClient &client, const QString &zoneId)>;

    void loadSSLMode();
    void loadCertificatePacks();
    void loadAlwaysUseHTTPS();
    void loadMinTLSVersion();
    void loadOpportunisticEncryption();
    void loadTLS13();
    void loadAutomaticHTTPSRewrites();
    void loadHSTS();
    void loadCTMonitoring();
    void loadUniversalSSL();

    // Runs one read of the current load; `apply` gets the value or the error, only while no newer load began.
    template <typename R>
    void startLoad(std::function<QCoro::Task<R>(const CloudflareAPIClient &, const QString &)> read,
                   std::function<void(SSLSettingsViewModel &, std::optional<R>, std::exception_ptr)> apply);
    // The optimistic change of `field` with its saving flag.
    template <typename F>
    void startUpdate(F SSLSettingsViewModel::*field, bool SSLSettingsViewModel::*saving, F newValue, Request request,
                     std::optional<Toast> successToast, std::function<QString(std::exception_ptr)> failureText,
                     Completion completion, Holds holds);

    std::optional<SSLMode> m_sslMode;
    bool m_isSavingSSLMode = false;
    std::optional<QString> m_sslModeUnavailable;
    QList<CertificatePack> m_certificatePacks;
    qsizetype m_certificatePacksMore = 0;
    bool m_isLoadingCertificates = false;
    std::optional<QString> m_certificatesUnavailable;
    std::optional<bool> m_alwaysUseHTTPS;
    bool m_isSavingAlwaysUseHTTPS = false;
    std::optional<QString> m_alwaysUseHTTPSUnavailable;
    std::optional<MinTLSVersion> m_minTLSVersion;
    bool m_isSavingMinTLSVersion = false;
    std::optional<QString> m_minTLSVersionUnavailable;
    std::optional<bool> m_opportunisticEncryption;
    bool m_isSavingOpportunisticEncryption = false;
    std::optional<QString> m_opportunisticEncryptionUnavailable;
    std::optional<bool> m_tls13Enabled;
    bool m_isSavingTLS13 = false;
    std::optional<QString> m_tls13Unavailable;
    std::optional<bool> m_automaticHTTPSRewrites;
    bool m_isSavingAutomaticHTTPSRewrites = false;
    std::optional<QString> m_automaticHTTPSRewritesUnavailable;
    HSTSConfig m_hsts;
    bool m_isLoadingHSTS = false;
    bool m_isSavingHSTS = false;
    std::optional<QString> m_hstsUnavailable;
    bool m_ctMonitoringAvailable = false;
    bool m_ctMonitoringEnabled = false;
    bool m_isSavingCTMonitoring = false;
    std::optional<bool> m_universalSSLEnabled;
    bool m_isSavingUniversalSSL = false;
    std::optional<QString> m_universalSSLUnavailable;

    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_zoneId;
    // Latest-wins counter of load().
    quint64 m_loadGeneration = 0;
    int m_loadsInFlight = 0;
};
