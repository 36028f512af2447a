/*
 * Puts two kinds of event, DNS changes and automation runs, behind one variant type so that one
 * list can hold both. The widget keeps the filters and the rollback state, while the model keeps
 * the rows and the flags they are painted with. The static functions get their input through
 * parameters, so they can be called without a widget. Rollback has two entrances: the confirm
 * functions ask first, the perform functions don't.
 */
#pragma once

#include "models/AutomationLog.h"
#include "models/DNSHistoryEntry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>
#include <variant>

class HistoryRowView;
class QLabel;
class QLineEdit;
class QListView;
#include <QMessageBox>
class QStackedWidget;
class QToolButton;
struct RollbackBatchResult;

// Which kinds of events the history screen lists. Raw values are the segment titles.
enum class HistorySourceFilter { all, dnsChanges, automationRuns };
QString historySourceFilterRawValue(HistorySourceFilter filter);
QList<HistorySourceFilter> allHistorySourceFilters();

// One item of the history list: a DNS change or an automation run.
struct UnifiedLogEntry
{
    std::variant<DNSHistoryEntry, AutomationLog> item;

    bool isDNS() const { return std::holds_alternative<DNSHistoryEntry>(item); }
    // Throws std::bad_variant_access when the item is an automation run, so check isDNS() first.
    // The same holds for automation() the other way round.
    const DNSHistoryEntry &dns() const { return std::get<DNSHistoryEntry>(item); }
    const AutomationLog &automation() const { return std::get<AutomationLog>(item); }
    // "dns-<upper-case UUID>" or "auto-<run id>".
    QString id() const;
    // Gives both kinds one time to sort by, whichever record is inside.
    QDateTime date() const;
};

// The rows of the history list, with the per-row flags the row view paints from.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Rows, batch counts and reversed ids arrive in one call, so the flags can be replaced
    // together with the rows they describe.
    void setItems(QList<UnifiedLogEntry> items, QHash<QString, int> batchCounts, QSet<QUuid> reversed);
    void setBusy(bool busy);
    // Does no range check of its own: row must lie between 0 and items().size() - 1. The reference
    // points into m_items, so copy the entry before anything that may call setItems().
    const UnifiedLogEntry &item(int row) const { return m_items[row]; }
    const QList<UnifiedLogEntry> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void expansionChanged(const QModelIndex &index, bool expanded);

private:
    QList<UnifiedLogEntry> m_items;
    QHash<QString, int> m_batchCounts;
    // Plain UUIDs, unlike the prefixed strings in m_expanded, so a key of one set can't be looked
    // up in the other.
    QSet<QUuid> m_reversed;
    // Keyed by id and not by row number, because a row number can mean another entry once the
    // filter or the data changes.
    QSet<QString> m_expanded; // item ids
    bool m_busy = false;
};

// The history screen: DNS changes and automation runs in one list, newest first, with source,
// action and text filters, single and whole-batch rollback, and clearing.
class HistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryView(QWidget *parent = nullptr);
    ~HistoryView() override;

    // --- The list's rules -------------------------------------------------------------------------
    static QList<DNSHistoryEntry> filteredDNSEntries(const QList<DNSHistoryEntry> &entries, const QString &searchText,
                                                     std::optional<DNSHistoryAction> filterAction);
    // Takes no action, since DNSHistoryAction describes DNS entries only. An action filter
    // therefore has to be dealt with in unifiedEntries().
    static QList<AutomationLog> filteredAutomationLogs(const QList<AutomationLog> &logs, const QString &searchText);
    static QList<UnifiedLogEntry> unifiedEntries(const QList<DNSHistoryEntry> &entries,
                                                 const QList<AutomationLog> &logs, const QString &searchText,
                                                 std::optional<DNSHistoryAction> filterAction,
                                                 HistorySourceFilter sourceFilter);
    // Sees only the entries it is given, so a filtered list can't yield the size of a whole batch.
    static QHash<QString, int> batchCounts(const QList<DNSHistoryEntry> &entries);
    static QString rollbackConfirmationMessage(const DNSHistoryEntry &entry);
    static QString batchConfirmationMessage(int count);
    static QString batchResultMessage(const RollbackBatchResult &result);
    static QString clearMessage(int totalEventCount);

    // --- Screen state -----------------------------------------------------------------------------
    QString searchText() const;
    void setSearchText(const QString &text);
    std::optional<DNSHistoryAction> filterAction() const { return m_filterAction; }
    void setFilterAction(std::optional<DNSHistoryAction> action);
    HistorySourceFilter sourceFilter() const { return m_sourceFilter; }
    void setSourceFilter(HistorySourceFilter filter);
    int totalEventCount() const;
    bool isRollingBack() const { return m_isRollingBack; }
    std::optional<QString> rollbackResultMessage() const { return m_rollbackResultMessage; }
    // Meaningful only while rollbackResultMessage() holds a value. It starts as false, so false
    // alone doesn't report a success.
    bool rollbackResultIsError() const { return m_rollbackResultIsError; }

    // --- Actions ----------------------------------------------------------------------------------
    // Ask for confirmation, then roll back.
    void confirmRollback(const DNSHistoryEntry &entry);
    void confirmBatchRollback(const QString &batchId);
    void confirmClear();
    // Roll back without asking (the confirmation's destructive button).
    void performRollback(const DNSHistoryEntry &entry);
    void performBatchRollback(const QString &batchId);

    // For tests and screenshots.
    QListView *listView() const { return m_list; }
    HistoryListModel *listModel() const { return m_model; }
    HistoryRowView *rowView() const { return m_rowView; }
    // Null before the first dialog and again after the dialog has been destroyed.
    QMessageBox *openDialog() const { return m_dialog; }

signals:
    // The result alert was just shown.
    void rollbackFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The class keyword in the parameter declares the layout type in place, as it has no forward
    // declaration above.
    void buildHeader(class QVBoxLayout *root);
    void refresh();
    void reopenEditors();
    void setRollingBack(bool rolling);
    void showResult(bool isError, const QString &message);
    void showDialog(QMessageBox *box);
    void applyFonts();

    // Needs friendship to reach private members such as setRollingBack() and showResult().
    friend struct HistoryRollbackRunner;

    QString m_searchText;
    std::optional<DNSHistoryAction> m_filterAction;
    HistorySourceFilter m_sourceFilter = HistorySourceFilter::all;
    bool m_isRollingBack = false;
    std::optional<QString> m_rollbackResultMessage;
    bool m_rollbackResultIsError = false;

    HistoryListModel *m_model = nullptr;
    HistoryRowView *m_rowView = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_countLine = nullptr;
    QWidget *m_pills = nullptr;
    QList<class QAbstractButton *> m_pillButtons;
    QToolButton *m_clearButton = nullptr;
    QWidget *m_segments = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchClear = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_noMatchState = nullptr;
    QWidget *m_overlay = nullptr;
    // A QPointer, unlike the widget pointers above: it turns null by itself when the message box
    // is deleted, where a raw pointer would dangle.
    QPointer<QMessageBox> m_dialog;
};
