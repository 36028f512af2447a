#pragma once

#include "models/DNSRecord.h"
#include "networking/ChangeOutcome.h"
#include "viewmodels/DNSRecordFormViewModel.h"

#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The request behind the "Add DNS Record" sheet: creates one record. Owned by std::shared_ptr: a running
// request keeps the model (and its completion) alive after the sheet is gone, so the follow-ups of a
// create still run.
class DNSAddViewModel : public DNSRecordFormViewModel, public std::enable_shared_from_this<DNSAddViewModel>
{
    Q_OBJECT
public:
    // (success, created record, failure): the record on success, what to tell and its kind otherwise. A create
    // that got no answer of the API's own is settled by the zone's records read back, judged against the ids of
    // the records of its type and name before it was sent (still unknown when that read fails or tells
    // nothing). A retry refused while the zone cannot be read leaves its earlier try open (unreadRetry).
    using Completion = std::function<void(bool success, std::optional<DNSRecord> record, std::optional<ToldEnd> error)>;

    // What finds the created record again when its answer is lost: the zone's name (to qualify the sent
    // name) and the zone's records before, when the screen has read them all; else the zone is read first,
    // and when that read fails nothing is sent (ChangeOutcome::zoneUnreadText).
    struct ReadBack
    {
        QString zoneName;
        std::optional<QList<DNSRecord>> listed;
    };
    // The last create sent: its body and the ids of the zone's records of its type and name before it (when
    // read), for its History entry.
    struct Sent
    {
        QJsonObject body;
        std::optional<QSet<QString>> before;
    };
    const Sent &lastSent() const { return m_lastSent; }
    // The zone's records as the read that settled the last create made saw them (its answer lost, or a retry that
    // found its earlier try made), so that the screen shows them rather than reading again; nothing when no such
    // read was made.
    const std::optional<QList<DNSRecord>> &settleRead() const { return m_settleRead; }

    explicit DNSAddViewModel(QObject *parent = nullptr);

    // Sends the record dictionary. Returns at once; `completion` runs once on the main thread.
    void createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                         Completion completion, ReadBack readBack = {});

    // History's unconfirmed add of exactly `body` in the zone, with the ids it kept, if any.
    static std::optional<Sent> unconfirmedTry(const QString &zoneId, const QJsonObject &body);

private:
    // This sheet's create that may or may not have been made: a retry of the same body reads the zone first
    // and judges it by the ids kept with it.
    std::optional<Sent> m_unsettled;
    Sent m_lastSent;
    std::optional<QList<DNSRecord>> m_settleRead;
};
