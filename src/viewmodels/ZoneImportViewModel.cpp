/*
 * Sends the zones of an export file to be recreated and publishes the run's progress, results or
 * error. Zones whose names contain hidden characters are held back before the request and reported
 * as refused; their entries are then merged with the client's results into one list in file order.
 * The state is published first, and the completion runs last.
 */
#include "viewmodels/ZoneImportViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "models/HiddenCharacters.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

ZoneImportViewModel::ZoneImportViewModel(QObject *parent) : QObject(parent) {}

ZoneImportViewModel::~ZoneImportViewModel() = default;

namespace {

// A zone name with characters that change how it reads is not sent: it could be shown as another name.
std::optional<ZoneImportResult> refusedZone(const ExportedZone &zone)
{
    if (!hasHiddenCharacters(zone.name))
        return std::nullopt;
    ZoneImportResult refused;
    refused.zoneName = shownName(zone.name);
    // None of the zone's records is attempted either, so a refused zone with 12 records reports 12
    // untried.
    refused.untriedRecords = zone.dnsRecords.size();
    refused.errors = QStringLiteral("Not imported: the zone name contains control or text-direction characters "
                                    "(shown here as <U+…>).");
    return refused;
}

} // namespace

void ZoneImportViewModel::importZones(const ZoneExportData &exportData, const std::optional<QString> &accountId,
                                      const QString &token, Completion completion)
{
    setIsImporting(true);
    setErrorMessage(std::nullopt);
    setImportProgress(QStringLiteral("Starting import..."));
    setImportResult(std::nullopt);
    m_apiClient = std::make_shared<CloudflareAPIClient>(token);
    // The task works on copies of the file, account and pause, so a pause set later applies to the
    // next run. m_tries is a shared pointer instead, so successive runs of this model use the same
    // table.
    startTask(TaskGuard(this), [client = m_apiClient, exportData, accountId, pause = m_pauseBeforeRecords,
                                tries = m_tries, completion = std::move(completion)](TaskGuard<ZoneImportViewModel> self) -> QCoro::Task<> {
        self->setImportProgress(QStringLiteral("Importing %1...").arg(DisplayFormat::count(exportData.zones.size(), QStringLiteral("zone"), QStringLiteral("zones"))));
        ZoneExportData sent = exportData;
        sent.zones.removeIf([](const ExportedZone &zone) { return refusedZone(zone).has_value(); });
        std::optional<ImportResult> result;
        QString failure;
        try {
            // When every zone was refused, or the file has none, no request is made, yet the run
            // still counts as completed.
            if (sent.zones.isEmpty())
                result = ImportResult{};
            else
                result = co_await client->importZones(sent, accountId, pause, tries);
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        if (result) {
            // One result per zone of the file, in its order.
            ImportResult all;
            // `next` walks the client's results and advances only for zones that were sent. For
            // zones A, B, C with B refused, the client gets A and C, and the merged list is result
            // 0, the refusal of B, result 1. This relies on refusedZone deciding the same way here
            // as in the filter above.
            qsizetype next = 0;
            for (const ExportedZone &zone : exportData.zones) {
                if (const auto refused = refusedZone(zone))
                    all.results.append(*refused);
                else if (next < result->results.size())
                    all.results.append(result->results.at(next++));
            }
            result = std::move(all);
        }
        if (self) {
            if (result) {
                self->setIsImporting(false);
                self->setImportProgress(QStringLiteral("Import completed!"));
                self->setImportResult(result);
            } else {
                // A run that failed as a whole sets no result, so refused zones are not listed
                // then either.
                self->setErrorMessage(failure);
                self->setIsImporting(false);
                self->setImportProgress(QString());
            }
        }
        // This stays outside the check of self and comes after setImportResult has taken its copy,
        // because the result is moved away here.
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
