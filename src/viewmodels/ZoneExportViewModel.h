#pragma once

#include "models/ZoneExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CloudflareAPIClient;

// Fetches the zones of an export (their details and all their records) and publishes the progress
// and the error of the fetch. Made with std::make_shared: a fetch keeps it alive after its sheet closes.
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

    // Starts the fetch and returns at once; `completion` runs once on the main thread with the data,
    // or with nothing when the fetch failed (errorMessage then says why).
    void exportZones(const QStringList &zoneIds, const QString &token, Completion completion);

signals:
    void isExportingChanged();
    void exportProgressChanged();
    void errorMessageChanged();

private:
    void setIsExporting(bool value);
    void setExportProgress(const QString &value);
    void setErrorMessage(std::optional<QString> value);

    bool m_isExporting = false;
    QString m_exportProgress;
    std::optional<QString> m_errorMessage;
    std::shared_ptr<CloudflareAPIClient> m_apiClient;
};
