#pragma once

#include "models/DNSRecord.h"
#include "models/Zone.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// What the three bulk DNS engines share: the loading flag, the one summary of the last run (in
// successMessage or errorMessage) and the run's client. A run keeps its engine alive through a
// std::shared_ptr, so an engine is made with std::make_shared; a run goes on when its sheet closes.
class BulkDNSRunViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(QString successMessage READ successMessageText NOTIFY successMessageChanged)

public:
    // (success count, error count, error lines in the order they arose).
    using Completion = std::function<void(int successCount, int errorCount, QStringList errorLines)>;

    explicit BulkDNSRunViewModel(QObject *parent = nullptr);
    ~BulkDNSRunViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &successMessage() const { return m_successMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    QString successMessageText() const { return m_successMessage.value_or(QString()); }
    // The token of the latest run's client; nothing before the first run.
    std::optional<QString> clientToken() const;

    // The first zone with this id, if any.
    static std::optional<Zone> findZone(const QList<Zone> &zones, const QString &id);

signals:
    void isLoadingChanged();
    void errorMessageChanged();
    void successMessageChanged();

protected:
    // The synchronous start of every run: loading on, both messages cleared, a new client.
    void beginRun(const QString &token);
    // Loading off, then the summary in one of the two messages.
    void finishRun(const QString &summary, bool succeeded);
    // The client each request goes through; held by the request so a newer run cannot free it.
    std::shared_ptr<const CloudflareAPIClient> apiClient() const { return m_apiClient; }

    void setIsLoading(bool value);
    void setErrorMessage(std::optional<QString> message);
    void setSuccessMessage(std::optional<QString> message);

private:
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_successMessage;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
};
