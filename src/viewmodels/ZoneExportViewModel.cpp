#include "viewmodels/ZoneExportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"

ZoneExportViewModel::ZoneExportViewModel(QObject *parent) : QObject(parent) {}

ZoneExportViewModel::~ZoneExportViewModel() = default;

void ZoneExportViewModel::exportZones(const QStringList &zoneIds, const QString &token, Completion completion)
{
    setIsExporting(true);
    setErrorMessage(std::nullopt);
    setExportProgress(QStringLiteral("Starting export..."));
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    std::shared_ptr<ZoneExportViewModel> self = weak_from_this().lock();
    if (!self) // not owned by a shared_ptr (a test's local): the caller keeps it alive
        self = std::shared_ptr<ZoneExportViewModel>(std::shared_ptr<void>(), this);
    run(std::move(self), m_apiClient, zoneIds, std::move(completion));
}

QCoro::Task<> ZoneExportViewModel::run(std::shared_ptr<ZoneExportViewModel> self,
                                       std::shared_ptr<CloudflareAPIClient> client, QStringList zoneIds,
                                       Completion completion)
{
    self->setExportProgress(QStringLiteral("Exporting %1 zone(s)...").arg(zoneIds.size()));
    std::optional<ZoneExportData> data;
    QString failure;
    try {
        data = co_await client->exportZones(zoneIds);
    } catch (...) {
        failure = errorMessageWithStatus(std::current_exception());
    }
    try {
        if (data) {
            self->setIsExporting(false);
            self->setExportProgress(QStringLiteral("Export completed!"));
        } else {
            self->setErrorMessage(failure);
            self->setIsExporting(false);
            self->setExportProgress(QString());
        }
        if (completion)
            completion(std::move(data));
    } catch (...) {
        // Nothing may escape a detached task.
    }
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
