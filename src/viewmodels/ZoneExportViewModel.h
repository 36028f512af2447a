#pragma once

#include "models/ZoneExport.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Cancellation;
class CloudflareAPIClient;

// Fetches the zones of an export (their details and all their records) and publishes the progress
// and the error of the fetch. The fetch draws from the request budget: while the budget makes it wait,
// `rateLimitWaitUntil` says until when. Made with std::make_shared: a fetch keeps it alive after its sheet
// closes, but `cancel` (or the model going) ends it: nothing more is sent, no error is set and the
// completion gets nothing.
class ZoneExportViewModel : public QObject, public std::enable_shared_from_this<ZoneExportViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(QString exportProgress READ exportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    using Completion = std::function<void(std::optional<ZoneExportData>)>;

    explicit ZoneExportViewModel(QObject *parent = nullptr);
    ~ZoneExportViewModel() override;

    bool isExporting() const { return m_isExporting; }
    QString exportProgress() const { return m_exportProgress; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // The running fetch: zones read so far of all, and the budget's wait when it waits.
    int readZoneCount() const { return m_read; }
    int exportingZoneCount() const { return m_total; }
    std::optional<Clock::Instant> rateLimitWaitUntil() const { return m_waitUntil; }

    // Starts the fetch and returns at once; `completion` runs once on the main thread with the data,
    // or with nothing when the fetch failed (errorMessage then says why).
    void exportZones(const QStringList &zoneIds, const QString &token, Completion completion);
    // Stops the running fetch (its sheet closed).
    void cancel();

signals:
    void isExportingChanged();
    // Zones read so far or the budget's wait changed.
    void readProgressChanged();
    void exportProgressChanged();
    void errorMessageChanged();

private:
    void setIsExporting(bool value);
    void setExportProgress(const QString &value);
    void setErrorMessage(std::optional<QString> value);
    void setReadProgress(int read, int total, std::optional<Clock::Instant> waitUntil);

    bool m_isExporting = false;
    QString m_exportProgress;
    std::optional<QString> m_errorMessage;
    int m_read = 0;
    int m_total = 0;
    std::optional<Clock::Instant> m_waitUntil;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
    std::shared_ptr<Cancellation> m_cancel;
    quint64 m_generation = 0;
};
