#pragma once

#include "models/ImportResult.h"
#include "models/ZoneExport.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// Recreates the zones of an export file, each with its records, and holds the run's progress, its
// per-zone results or its error. Made with std::make_shared: a run keeps it alive after its sheet closes.
class ZoneImportViewModel : public QObject, public std::enable_shared_from_this<ZoneImportViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    Q_PROPERTY(QString importProgress READ importProgress NOTIFY importProgressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    using Completion = std::function<void(std::optional<ImportResult>)>;

    explicit ZoneImportViewModel(QObject *parent = nullptr);
    ~ZoneImportViewModel() override;

    bool isImporting() const { return m_isImporting; }
    QString importProgress() const { return m_importProgress; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const std::optional<ImportResult> &importResult() const { return m_importResult; }

    // The wait between creating a zone and its records (1 s; tests shorten it).
    void setPauseBeforeRecords(std::chrono::milliseconds pause) { m_pauseBeforeRecords = pause; }

    // Starts a run and returns at once; `completion` runs once on the main thread, after the state of
    // the finished run is published, with the result or with nothing when the run failed as a whole.
    void importZones(const ZoneExportData &exportData, const std::optional<QString> &accountId, const QString &token,
                     Completion completion);

signals:
    void isImportingChanged();
    void importProgressChanged();
    void errorMessageChanged();
    void importResultChanged();

private:
    void setIsImporting(bool value);
    void setImportProgress(const QString &value);
    void setErrorMessage(std::optional<QString> value);
    void setImportResult(std::optional<ImportResult> value);

    bool m_isImporting = false;
    QString m_importProgress;
    std::optional<QString> m_errorMessage;
    std::optional<ImportResult> m_importResult;
    std::chrono::milliseconds m_pauseBeforeRecords = std::chrono::seconds(1);
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    // What this sheet's runs read before creating each zone: Import pressed again reads first and sends
    // only what the server does not hold.
    std::shared_ptr<QHash<QString, QSet<QString>>> m_tries = std::make_shared<QHash<QString, QSet<QString>>>();
};
