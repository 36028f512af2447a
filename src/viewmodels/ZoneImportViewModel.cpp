#include "viewmodels/ZoneImportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"

ZoneImportViewModel::ZoneImportViewModel(QObject *parent) : QObject(parent) {}

ZoneImportViewModel::~ZoneImportViewModel() = default;

void ZoneImportViewModel::importZones(const ZoneExportData &exportData, const std::optional<QString> &accountId,
                                      const QString &token, Completion completion)
{
    setIsImporting(true);
    setErrorMessage(std::nullopt);
    setImportProgress(QStringLiteral("Starting import..."));
    setImportResult(std::nullopt);
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    std::shared_ptr<ZoneImportViewModel> self = weak_from_this().lock();
    if (!self) // not owned by a shared_ptr (a test's local): the caller keeps it alive
        self = std::shared_ptr<ZoneImportViewModel>(std::shared_ptr<void>(), this);
    run(std::move(self), m_apiClient, exportData, accountId, m_pauseBeforeRecords, std::move(completion));
}

QCoro::Task<> ZoneImportViewModel::run(std::shared_ptr<ZoneImportViewModel> self,
                                       std::shared_ptr<CloudflareAPIClient> client, ZoneExportData exportData,
                                       std::optional<QString> accountId, std::chrono::milliseconds pause,
                                       Completion completion)
{
    self->setImportProgress(QStringLiteral("Importing %1 zone(s)...").arg(exportData.zones.size()));
    std::optional<ImportResult> result;
    QString failure;
    try {
        result = co_await client->importZones(exportData, accountId, pause);
    } catch (...) {
        failure = errorMessageWithStatus(std::current_exception());
    }
    try {
        if (result) {
            self->setIsImporting(false);
            self->setImportProgress(QStringLiteral("Import completed!"));
            self->setImportResult(result);
        } else {
            self->setErrorMessage(failure);
            self->setIsImporting(false);
            self->setImportProgress(QString());
        }
        if (completion)
            completion(std::move(result));
    } catch (...) {
        // Nothing may escape a detached task.
    }
}

void ZoneImportViewModel::setIsImporting(bool value)
{
    if (m_isImporting == value)
        return;
    m_isImporting = value;
    emit isImportingChanged();
}

void ZoneImportViewModel::setImportProgress(const QString &value)
{
    if (m_importProgress == value)
        return;
    m_importProgress = value;
    emit importProgressChanged();
}

void ZoneImportViewModel::setErrorMessage(std::optional<QString> value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = std::move(value);
    emit errorMessageChanged();
}

void ZoneImportViewModel::setImportResult(std::optional<ImportResult> value)
{
    m_importResult = std::move(value);
    emit importResultChanged();
}
