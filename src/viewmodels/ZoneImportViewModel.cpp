#include "viewmodels/ZoneImportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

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
    startTask(TaskGuard(this), [client = m_apiClient, exportData, accountId, pause = m_pauseBeforeRecords,
                                completion = std::move(completion)](TaskGuard<ZoneImportViewModel> self) -> QCoro::Task<> {
        self->setImportProgress((exportData.zones.size() == 1 ? QStringLiteral("Importing %1 zone...") : QStringLiteral("Importing %1 zones...")).arg(exportData.zones.size()));
        std::optional<ImportResult> result;
        QString failure;
        try {
            result = co_await client->importZones(exportData, accountId, pause);
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        if (self) {
            if (result) {
                self->setIsImporting(false);
                self->setImportProgress(QStringLiteral("Import completed!"));
                self->setImportResult(result);
            } else {
                self->setErrorMessage(failure);
                self->setIsImporting(false);
                self->setImportProgress(QString());
            }
        }
        if (completion)
            completion(std::move(result));
    });
}

void ZoneImportViewModel::setIsImporting(bool value)
{
    setNotifying(this, m_isImporting, value, &ZoneImportViewModel::isImportingChanged);
}

void ZoneImportViewModel::setImportProgress(const QString &value)
{
    setNotifying(this, m_importProgress, value, &ZoneImportViewModel::importProgressChanged);
}

void ZoneImportViewModel::setErrorMessage(std::optional<QString> value)
{
    setNotifying(this, m_errorMessage, std::move(value), &ZoneImportViewModel::errorMessageChanged);
}

void ZoneImportViewModel::setImportResult(std::optional<ImportResult> value)
{
    replaceNotifying(this, m_importResult, std::move(value), &ZoneImportViewModel::importResultChanged);
}
