#include "viewmodels/BulkDNSRunViewModel.h"

#include "networking/CloudflareAPIClient.h"

BulkDNSRunViewModel::BulkDNSRunViewModel(QObject *parent) : QObject(parent) {}

BulkDNSRunViewModel::~BulkDNSRunViewModel() = default;

std::optional<QString> BulkDNSRunViewModel::clientToken() const
{
    if (!m_apiClient)
        return std::nullopt;
    return m_apiClient->token();
}

std::optional<Zone> BulkDNSRunViewModel::findZone(const QList<Zone> &zones, const QString &id)
{
    for (const Zone &zone : zones) {
        if (zone.id == id)
            return zone;
    }
    return std::nullopt;
}

void BulkDNSRunViewModel::beginRun(const QString &token)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setSuccessMessage(std::nullopt);
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
}

void BulkDNSRunViewModel::finishRun(const QString &summary, bool succeeded)
{
    setIsLoading(false);
    if (succeeded)
        setSuccessMessage(summary);
    else
        setErrorMessage(summary);
}

void BulkDNSRunViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void BulkDNSRunViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void BulkDNSRunViewModel::setSuccessMessage(std::optional<QString> message)
{
    if (m_successMessage == message)
        return;
    m_successMessage = std::move(message);
    emit successMessageChanged();
}
