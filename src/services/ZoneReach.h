#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// Which tokens are known to reach which zones: a whole read of a zone's records succeeded with the token. An
// answer that says the API does not know a zone ("could not route", "invalid zone identifier") is given alike
// for a zone that is gone and for one in an account the token has no part in, so it proves a zone gone only to a
// token that reached it. Only a digest of each token is kept. Marks of zones History holds entries of are stored
// beside History and survive a restart; the others last for the run.
class ZoneReach : public QObject
{
    Q_OBJECT
public:
    static ZoneReach &shared();

    static inline const QString key = QStringLiteral("com.larkspan.dnsHistory.reach");
    // Tokens kept per zone: a newer one replaces the oldest past this.
    static constexpr int tokensPerZone = 4;

    void noteRead(const QString &zoneId, const QString &token);
    bool reached(const QString &zoneId, const QString &token) const;

    // Reads the stored marks again and forgets the run's others, as at start-up (a test's restart); History's
    // reload does it.
    void reload();

private:
    ZoneReach();
    // Stores the marks of the zones History holds entries of, when they differ from what is stored.
    void store();

    QHash<QString, QList<QByteArray>> m_reached; // zone id -> token digests, oldest first
    QByteArray m_stored;
};
