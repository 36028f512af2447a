/*
 * Runs one cancellable fetch of zones at a time and publishes its course as observable state.
 * exportZones resets that state and starts a task, which reports its reads through setReadProgress
 * and ends by handing the data, or nothing, to the completion. Starting again and cancel() both
 * raise m_generation and cancel the current token, so an outdated run cannot write its outcome
 * over newer state.
 */
#include "viewmodels/ZoneExportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "platform/Cancellation.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

ZoneExportViewModel::ZoneExportViewModel(QObject *parent) : QObject(parent) {}

ZoneExportViewModel::~ZoneExportViewModel()
{
    if (m_cancel)
        m_cancel->cancel();
}

void ZoneExportViewModel::exportZones(const QStringList &zoneIds, const QString &token, Completion completion)
{
    ++m_generation;
    if (m_cancel)
        m_cancel->cancel();
    // Each run needs a fresh token because a cancelled one stays cancelled. The task captures its
    // own copy, so a later run replacing m_cancel does not change which token this one checks.
    m_cancel = Cancellation::make();
    setIsExporting(true);
    setErrorMessage(std::nullopt);
    setReadProgress(0, int(zoneIds.size()), std::nullopt);
    setExportProgress(QStringLiteral("Starting export..."));
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    using Guard = TaskGuard<ZoneExportViewModel>;
    startTask(Guard(this, &ZoneExportViewModel::m_generation),
              [client = m_apiClient, zoneIds, cancel = m_cancel, completion = std::move(completion)](Guard self) -> QCoro::Task<> {
        self->setExportProgress((zoneIds.size() == 1 ? QStringLiteral("Exporting %1 zone...") : QStringLiteral("Exporting %1 zones...")).arg(zoneIds.size()));
        const CloudflareAPIClient::ExportProgress progress = [self, total = int(zoneIds.size())](int read,
                                                                                                std::optional<Clock::Instant> until) {
            if (self.isCurrent())
                self->setReadProgress(read, total, until);
        };
        std::optional<ZoneExportData> data;
        QString failure;
        try {
            data = co_await client->exportZones(zoneIds, cancel, progress);
        } catch (...) {
            // Only the text is kept; data stays empty, and that is what marks the failure below.
            failure = errorMessageWithStatus(std::current_exception());
        }
        // A stopped export was settled by cancel(): no error to show, and no data for the closed sheet.
        if (cancel->isCancelled()) {
            if (completion)
                completion(std::nullopt);
            co_return;
        }
        if (self.isCurrent()) {
            self->setReadProgress(0, 0, std::nullopt);
            if (data) {
                self->setIsExporting(false);
                self->setExportProgress(QStringLiteral("Export completed!"));
            } else {
                // The error is set before isExporting drops, so a listener to isExportingChanged
                // already finds it.
                self->setErrorMessage(failure);
                self->setIsExporting(false);
                self->setExportProgress(QString());
            }
        }
        if (completion)
            completion(std::move(data));
    });
}

void ZoneExportViewModel::cancel()
{
    // A repeated call stops here. After a finished fetch the token is still live, but isExporting
    // is already false, so the "Export completed!" text stays.
    if (!m_cancel || m_cancel->isCancelled())
        return;
    ++m_generation;
    m_cancel->cancel();
    setReadProgress(0, 0, std::nullopt);
    if (m_isExporting) {
        setIsExporting(false);
        setExportProgress(QString());
    }
}

void ZoneExportViewModel::setReadProgress(int read, int total, std::optional<Clock::Instant> waitUntil)
{
    // One signal covers three values: going from 3 of 10 with a wait to 3 of 10 without one emits,
    // while an identical report is silent.
    if (m_read == read && m_total == total && m_waitUntil == waitUntil)
        return;
    m_read = read;
    m_total = total;
    m_waitUntil = waitUntil;
    emit readProgressChanged();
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
