#include "viewmodels/ZoneExportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/NotifyingSetter.h"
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
    setNotifying(this, m_isExporting, value, &ZoneExportViewModel::isExportingChanged);
}

void ZoneExportViewModel::setExportProgress(const QString &value)
{
    setNotifying(this, m_exportProgress, value, &ZoneExportViewModel::exportProgressChanged);
}

void ZoneExportViewModel::setErrorMessage(std::optional<QString> value)
{
    setNotifying(this, m_errorMessage, std::move(value), &ZoneExportViewModel::errorMessageChanged);
}
