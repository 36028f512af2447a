#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The Danger tab's deletion state. A deletion runs to its end even when the tab or the zone screen has
// gone, and reports once through its completion: (true, nothing) or (false, the failure text).
//
// Owned by std::shared_ptr: a running deletion keeps the model alive until it has reported.
class DangerViewModel : public QObject, public std::enable_shared_from_this<DangerViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    using Completion = std::function<void(bool success, std::optional<QString> error)>;

    static inline const QString deleteFailedText = QStringLiteral("Failed to delete zone");

    explicit DangerViewModel(QObject *parent = nullptr);

    bool isDeleting() const { return m_isDeleting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // The tab clears the message once it has shown it.
    void setErrorMessage(std::optional<QString> message);

    void deleteZone(const QString &zoneId, const QString &token, Completion completion);

    // Zones whose deletion may or may not have been made, from this tab or the bulk deletion, for as long as
    // the app runs: deleting one again reads it first, whichever screen sent the earlier try.
    static QSet<QString> &unsettledZoneDeletions();

signals:
    void isDeletingChanged();
    void errorMessageChanged();
    void changed();

private:
    void setIsDeleting(bool v);

    bool m_isDeleting = false;
    std::optional<QString> m_errorMessage;
};
