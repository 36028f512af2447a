#pragma once

#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>

class Cancellation;
class CloudflareAPIClient;
class DNSHistoryService;

// Settles History's waiting entries without the user: when an entry passes the server's horizon
// (DNSHistoryService::horizonAt), its zone's records are read once, whatever the number of its entries, and the
// listing is handed to DNSHistoryService::settle, which confirms, removes or closes each. A read already begun
// past an entry's horizon (any screen's) leaves nothing for it to do. Its reads go through the request budget
// as a fan-out; a read that fails is tried again later, waiting longer each time, unless the zone is proved gone:
// then its waiting entries are closed (DNSHistoryService::settleGoneZone). An answer that may also mean the zone
// is not this token's ("could not route") proves it gone only to a token known to have reached it (ZoneReach);
// while a zone is out of the token's reach its waiting entries say so.
//
// The application starts one when its window opens and stops it at quit. Its timer runs on RequestBudget's
// clock, looked up at each turn (a test swaps it), and every wait ends at stop().
class HistorySettler : public QObject
{
    Q_OBJECT
public:
    // The first wait after a failed read, doubled after each further failure up to the longest.
    static constexpr std::chrono::seconds firstRetry{60};
    static constexpr std::chrono::seconds longestRetry{30 * 60};
    // How long past the first entry's horizon a read waits for others of its zone coming due after it (a bulk run
    // records its entries over some seconds), so that they share the read.
    static constexpr std::chrono::seconds gather{10};

    explicit HistorySettler(QObject *parent = nullptr);
    ~HistorySettler() override;

    // Watches History and reads each zone when its entries come due. Nothing starts again after stop().
    void start();
    // Nothing more is read; a read under way ends unheard and any wait for a budget turn ends now.
    void stop();
    bool isReading() const { return m_reading; }

signals:
    // A round of reads ended (tests wait for it).
    void readsEnded();

private:
    // The zones with an entry past its horizon that no read begun since has covered, and when the next one
    // comes due.
    struct Due
    {
        QStringList zones;
        std::optional<Clock::Instant> next;
    };
    Due due(Clock::Instant now) const;
    void arm();
    static QCoro::Task<> readDueZones(QPointer<HistorySettler> self, std::shared_ptr<Cancellation> stop);
    // What a records read that failed with `failure` shows of the zone (see the .cpp): nothing, that the token
    // is refused the zone, that the API does not know it for this token (gone, or outside the token's accounts),
    // or, proved, that it is gone.
    enum class Unread { unknown, outOfReach, unknownToToken, gone };
    static QCoro::Task<Unread> whyUnread(CloudflareAPIClient client, QString zoneId, QString zoneName,
                                         std::exception_ptr failure);
    QString zoneName(const QString &zoneId) const;

    DNSHistoryService *m_history;
    QTimer m_timer;
    std::shared_ptr<Cancellation> m_stop;
    bool m_started = false;
    bool m_reading = false;
    // Per zone: when the last read that settled it began, and after a failed read, when to try again.
    QHash<QString, Clock::Instant> m_readAt;
    QHash<QString, Clock::Instant> m_retryAt;
    QHash<QString, int> m_failures;
    // Zones a read proved gone: a made record never read there is not looked for again.
    QSet<QString> m_gone;
};
