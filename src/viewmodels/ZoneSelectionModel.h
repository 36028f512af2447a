#pragma once

#include "models/Zone.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

class Cancellation;

// The zones picked on the Sites screen (by id, across pages, searches and accounts) and the deletion
// of all of them after a typed confirmation. The deletion draws from the request budget (one turn a
// zone) and says while it waits; `stopBulkDelete` ends it between two zones.
class ZoneSelectionModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isBulkDeleting READ isBulkDeleting NOTIFY isBulkDeletingChanged)

public:
    struct BulkDeleteResult
    {
        int deleted = 0;
        int failed = 0; // every zone sent and not deleted, counting the two below
        // Not sent: the run was stopped first.
        int notSent = 0;
        // "<zone>: <cause>" for each failed zone, in the order they were sent.
        QStringList errors;
        int notMade = 0; // shown not deleted by a read past the server's horizon
        int unknown = 0; // may or may not have been deleted
    };

    explicit ZoneSelectionModel(QObject *parent = nullptr);

    const QSet<QString> &selectedZones() const { return m_selected; }
    int count() const { return int(m_selected.size()); }
    bool isSelected(const QString &zoneId) const { return m_selected.contains(zoneId); }
    bool isBulkDeleting() const { return m_isBulkDeleting; }
    // While the running deletion waits for the request budget: until when.
    std::optional<Clock::Instant> bulkDeleteWaitUntil() const { return m_deleteWaitUntil; }

    void toggleZoneSelection(const QString &zoneId);
    void clear();
    // Drops one zone (deleted elsewhere) and keeps the rest.
    void deselect(const QString &zoneId);
    // The selection outlives the page it was made on, so the zones of each page shown are noted: the
    // bulk sheets get every selected zone with its name, whatever page is shown when they open.
    void noteShownZones(const QList<Zone> &page);
    // The selected zones known by value (selected on a page shown since), in no fixed order.
    QList<Zone> selectedZoneValues() const;
    // The names of the selected zones, sorted; a zone never shown since it was selected by its id.
    QStringList selectedZoneNames() const;
    // As above, of the selected zones the page shown now does not hold (hidden by the search, on another
    // page or in another account): a deletion names them apart, so that none goes unseen.
    QStringList hiddenSelectedZoneNames() const;
    // Every zone of the page is selected (and the page is not empty).
    static bool isPageFullySelected(const QList<Zone> &page, const QSet<QString> &selected);
    // "Select All": removes the page's ids when all are selected, else adds them; other ids stay.
    void toggleSelectAll(const QList<Zone> &page);

    // "deleteall<count>zone" for one zone, "deleteall<count>zones" otherwise.
    QString requiredConfirmationText() const { return requiredConfirmationText(count()); }
    static QString requiredConfirmationText(int count);
    // The typed text, lower-cased and trimmed of spaces and tabs (not line breaks), equals the required
    // text lower-cased.
    static bool isConfirmationValid(const QString &typed, const QString &required);
    // "Deleted 3 zones successfully" or "Deleted 2 zones. 1 failed." (the plural follows `deleted`); a
    // stopped run: "Stopped after deleting 2 of 5 zones." (then " 1 failed." when some did). Failures
    // follow after a blank line, one "<zone>: <cause>" a line.
    static QString resultMessage(const BulkDeleteResult &result);

    // Deletes every selected zone, one after another; a failure does not stop the run. Afterwards the
    // selection is empty (failed ids included). Does nothing when a run is already going. A zone whose
    // deletion may or may not have been made is read first when deleted again: gone, nothing is sent.
    QCoro::Task<BulkDeleteResult> bulkDeleteZones(QString token);
    // Sends no more deletions (the main screen went); the run ends with what it did.
    void stopBulkDelete();

signals:
    void selectionChanged();
    void isBulkDeletingChanged();
    void bulkDeleteWaitChanged();

private:
    void setBulkDeleting(bool value);
    void setBulkDeleteWaitUntil(std::optional<Clock::Instant> until);
    QSet<QString> m_selected;
    // The zones of the page shown last and of every selected zone, by id.
    QHash<QString, Zone> m_known;
    // The zones of the page shown last.
    QSet<QString> m_shown;
    bool m_isBulkDeleting = false;
    std::optional<Clock::Instant> m_deleteWaitUntil;
    std::shared_ptr<Cancellation> m_deleteCancel;
};
