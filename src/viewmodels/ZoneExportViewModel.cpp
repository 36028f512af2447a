#include "viewmodels/ZoneExportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

ZoneExportViewModel::ZoneExportViewModel(QObject *parent) : QObject(parent) {}

ZoneExportViewModel::~ZoneExportViewModel() = default;

void ZoneExportViewModel::exportZones(const QStringList &zoneIds, const QString &token, Completion completion)
{
    setIsExporting(true);
    setErrorMessage(std::nullopt);
    setExportProgress(QStringLiteral("Starting export..."));
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    startTask(TaskGuard(this), [client = m_apiClient, zoneIds,
                                completion = std::move(completion)](TaskGuard<ZoneExportViewModel> self) -> QCoro::Task<> {
        self->setExportProgress(QStringLiteral("Exporting %1 zone(s)...").arg(zoneIds.size()));
        std::optional<ZoneExportData> data;
        QString failure;
        try {
            data = co_await client->exportZones(zoneIds);
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        if (self) {
            if (data) {
                self->setIsExporting(false);
                self->setExportProgress(QStringLiteral("Export completed!"));
            } else {
                self->setErrorMessage(failure);
                self->setIsExporting(false);
                self->setExportProgress(QString());
            }
        }
        if (completion)
            completion(std::move(data));
    });
}

void ZoneExportViewModel::setIsExporting(bool value)
{
    if (m_isExporting == value)
        return;
    m_isExporting = value;
    emit isExportingChanged();
}

void ZoneExportViewModel::setExportProgress(const QString &value)
{
    if (m_exportProgress == value)
        return;
    m_exportProgress = value;
    emit exportProgressChanged();
}

void ZoneExportViewModel::setErrorMessage(std::optional<QString> value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = std::move(value);
    emit errorMessageChanged();
}
