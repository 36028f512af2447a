#pragma once

#include "models/CloudflareTunnel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// The account's tunnels, the open tunnel's configuration and the changes to both. List loads and
// configuration loads report failures as texts; changes report through toasts and a completion.
//
// Replies that no longer belong are dropped: a list load overtaken by a newer one, and a configuration
// load or save whose tunnel is no longer the selected one. Route edits need this tunnel's configuration
// as loaded (canEditRoutes), and one save at a time.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
class TunnelsViewModel : public QObject, public std::enable_shared_from_this<TunnelsViewModel>
{
    Q_OBJECT
public:
    using Completion = std::function<void(bool success)>;

    explicit TunnelsViewModel(QObject *parent = nullptr);
    ~TunnelsViewModel() override;

    const QList<CloudflareTunnel> &tunnels() const { return m_tunnels; }
    bool isLoadingTunnels() const { return m_isLoadingTunnels; }
    const std::optional<QString> &tunnelsErrorMessage() const { return m_tunnelsErrorMessage; }
    const std::optional<CloudflareTunnel> &selectedTunnel() const { return m_selectedTunnel; }
    const std::optional<TunnelConfig> &config() const { return m_config; }
    bool isLoadingConfig() const { return m_isLoadingConfig; }
    const std::optional<QString> &configErrorMessage() const { return m_configErrorMessage; }
    bool isMutating() const { return m_isMutating; }
    bool isSavingConfig() const { return m_isSavingConfig; }
    bool hasClient() const { return m_apiClient != nullptr && m_accountId.has_value(); }
    // The selected tunnel's configuration came from a load of it, and no load or save runs.
    bool canEditRoutes() const;

    // Selecting another tunnel drops whatever its predecessor's replies bring.
    void setSelectedTunnel(std::optional<CloudflareTunnel> tunnel);

    void loadTunnels(const QString &token, const QString &accountId);
    void createTunnel(const QString &name, Completion completion);
    void deleteTunnel(const CloudflareTunnel &tunnel, Completion completion);
    void loadConfiguration();
    // Saves `config` (sent as config.normalized()); refused while editing is not possible.
    void saveConfiguration(const TunnelConfig &config, Completion completion);
    // Forgets the account: list, selection and configuration (another account comes next).
    void reset();

    // Tunnels sorted by name, case-insensitively, keeping the given order among equal names.
    static QList<CloudflareTunnel> sortedByName(QList<CloudflareTunnel> tunnels);

signals:
    void changed();
    // Every publication of `config`, by a load or a save, also when it equals the one before.
    void configPublished();

private:
    void toast(const QString &message, bool success) const;
    static QString errorText(std::exception_ptr error);

    QList<CloudflareTunnel> m_tunnels;
    bool m_isLoadingTunnels = false;
    std::optional<QString> m_tunnelsErrorMessage;
    std::optional<CloudflareTunnel> m_selectedTunnel;
    std::optional<TunnelConfig> m_config;
    std::optional<QString> m_configLoadedFor; // tunnel id whose load succeeded since it was selected
    bool m_isLoadingConfig = false;
    std::optional<QString> m_configErrorMessage;
    bool m_isMutating = false;
    bool m_isSavingConfig = false;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    std::optional<QString> m_accountId;
    quint64 m_listGeneration = 0;
    quint64 m_configGeneration = 0;
};
