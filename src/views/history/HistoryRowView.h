#pragma once

#include "models/DNSHistoryEntry.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUuid>

class QVariantAnimation;

// Paints one row of the history list: a DNS change as a one-line summary, an automation run as its
// AutomationLogRow (which expands in place to list the run's action results).
// A DNS change with a before or after value expands on click; the expanded part (values, note,
// exact time and the rollback buttons) is a live widget opened as the row's persistent editor.
// The row reads everything from the model's roles and rolls nothing back itself: it reports the
// user's request through its signals.
class HistoryRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Roles the model answers.
    enum Role {
        IsDNSRole = Qt::UserRole + 1, // bool: a DNS change (true) or an automation run
        EntryRole,                    // DNSHistoryEntry
        BatchSizeRole,                // int: entries sharing the batch id (0 without one)
        BusyRole,                     // bool: a rollback is running
        ExpandedRole,                 // bool (settable): the detail part is shown
        ReversedRole,                 // bool: a later rollback reversed this change
        RunTitleRole,                 // QString: automation run: rule name
        RunSubtitleRole,              // QString: automation run: zone and record
        DateRole,                     // QDateTime
        LogRole,                      // AutomationLog: automation run
    };

    static constexpr int summaryHeight = 60;
    static constexpr int dividerIndent = 60;

    explicit HistoryRowView(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Whether the row can expand: only when there is a before or an after value.
    static bool isExpandable(const DNSHistoryEntry &entry);
    // "5 min. ago", "2 hr. ago", "in 3 days" ...
    static QString relativeText(const QDateTime &date, const QDateTime &now);
    // The exact time of the detail part, in the user's locale.
    static QString absoluteText(const QDateTime &date);
    // "Roll Back All 12 in This Batch"
    static QString batchButtonTitle(int batchSize);
    // Where an expandable DNS change's chevron is drawn in its row.
    static QRect chevronRect(const QRect &row);
    // Height of the detail part for the given row width.
    static int detailHeight(const DNSHistoryEntry &entry, int batchSize, bool reversed, int width);

    // Fixed "now" for tests and screenshots; null means the real time.
    void setNowForTesting(const QDateTime &now) { m_now = now; }

    // An automation run's row grows or shrinks to the model's expanded state over a short animation.
    void animateExpansion(const QModelIndex &index, bool expanded);
    // 0 (collapsed) to 1 (expanded) for an automation run's row: mid-animation, or the model's state.
    qreal expansion(const QModelIndex &index) const;
    QVariantAnimation *expansionAnimation(const QModelIndex &index) const;

signals:
    void rollbackRequested(const QUuid &entryId);
    void rollbackBatchRequested(const QString &batchId);

private:
    QDateTime now() const;
    QDateTime m_now;
    QHash<QString, QPointer<QVariantAnimation>> m_expansions; // by run-log id, while one runs
};
