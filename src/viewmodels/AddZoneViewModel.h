#pragma once

#include "models/ZoneDetail.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class Clock;

// The add-zone sheet's model: creates a zone, then watches it until the API reports it active.
//
// Watching reads the zone's details every poll interval (5 s). The activation-check request, which the
// API accepts at most once every 5 minutes per zone, is sent with the first poll step and by "Check
// Now" only, never more often than that; its failure never stops the details read. A 429 answer doubles
// the poll interval, up to 60 s. The poll ends on activation or when the sheet stops it; a creation that
// completes after its sheet stopped the model's polling starts none.
//
// Owned by std::shared_ptr: a running request keeps the model alive until it has applied its answer.
// The poll's timer belongs to the model, so dropping the model ends the poll.
class AddZoneViewModel : public QObject, public std::enable_shared_from_this<AddZoneViewModel>
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isActivated READ isActivated NOTIFY isActivatedChanged)
    Q_PROPERTY(bool isCheckingActivation READ isCheckingActivation NOTIFY isCheckingActivationChanged)

public:
    struct Timing
    {
        std::chrono::milliseconds pollInterval{5000};
        std::chrono::milliseconds maxPollInterval{60000};
        // The API refuses activation checks of one zone that come sooner than this after the last.
        std::chrono::milliseconds activationCheckSpacing{5 * 60 * 1000};
    };

    explicit AddZoneViewModel(QObject *parent = nullptr);
    AddZoneViewModel(Timing timing, const Clock &clock, QObject *parent = nullptr);
    ~AddZoneViewModel() override;

    // A zone counts as active when its status is exactly "active" and it carries an activation time
    // (any value, even an empty one).
    static bool isActive(const ZoneDetail &detail);

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    // The sheet clears the message once it has shown it.
    void setErrorMessage(std::optional<QString> message);
    const std::optional<ZoneDetail> &createdZone() const { return m_createdZone; }
    bool isActivated() const { return m_isActivated; }
    bool isCheckingActivation() const { return m_isCheckingActivation; }

    // Creates the zone (`type` "full" or "partial"; no account named when `accountId` is empty) and, when
    // it is not active yet, starts watching it. Name and type are sent as given. A create pressed again after
    // "may or may not" reads the account's zones first: a zone of that name there is taken as the earlier
    // try made, and nothing is sent.
    void createZone(const QString &name, const QString &type, const std::optional<QString> &accountId,
                    const QString &token);
    // "Check Now": one activation check and, when it did not answer false, a details read. A check sent
    // less than the API's spacing after the last one is skipped and only the details are read.
    void checkActivation(const QString &zoneId, const QString &token);
    // Ends the poll, if any. Until the next createZone, a creation still under way starts none.
    void stopActivationPolling();

    bool isPolling() const { return m_pollZoneId.has_value(); }
    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }

signals:
    void isLoadingChanged();
    void errorMessageChanged();
    void createdZoneChanged();
    void isActivatedChanged();
    void isCheckingActivationChanged();
    void changed();

private:
    void startActivationPolling(const QString &zoneId, const QString &token);
    void schedulePollStep();
    void runPollStep(quint64 generation);
    // True when an activation check may go out now; records it as sent.
    bool takeActivationCheckSlot();
    void noteFailure(std::exception_ptr error);
    void markActivated(const ZoneDetail &detail);

    void setIsLoading(bool v);
    void setCreatedZone(std::optional<ZoneDetail> v);
    void setIsActivated(bool v);
    void setIsCheckingActivation(bool v);

    Timing m_timing;
    const Clock &m_clock;

    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<ZoneDetail> m_createdZone;
    bool m_isActivated = false;
    bool m_isCheckingActivation = false;

    // The poll: the zone and token it watches (absent: no poll), its timer and interval.
    std::optional<QString> m_pollZoneId;
    QString m_pollToken;
    bool m_pollSentActivationCheck = false;
    std::chrono::milliseconds m_pollInterval;
    QTimer m_pollTimer;
    // Bumped by every start and stop: a step of an earlier poll applies nothing and schedules nothing.
    quint64 m_pollGeneration = 0;
    // Cleared by stopActivationPolling, set again by createZone.
    bool m_pollingAllowed = true;
    std::optional<std::chrono::steady_clock::time_point> m_lastActivationCheck;
    // The name and account of a create that may or may not have been made: pressed again, it reads first.
    std::optional<QString> m_unsettledCreate;
};
