#pragma once

#include "views/components/OutcomeLine.h"
#include "views/history/HistoryListModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class HistoryRowView;
class QLabel;
class QLineEdit;
class QListView;
#include <QMessageBox>
class QStackedWidget;
class QToolButton;
struct RollbackBatchResult;

// The history screen: DNS changes and automation runs in one list, newest first, with source,
// action and text filters (HistoryFilters.cpp), single and whole-batch rollback, and clearing
// (HistoryRollbackDialogs.cpp).
class HistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryView(QWidget *parent = nullptr);
    ~HistoryView() override;

    // --- The list's rules -------------------------------------------------------------------------
    static QList<DNSHistoryEntry> filteredDNSEntries(const QList<DNSHistoryEntry> &entries, const QString &searchText,
                                                     std::optional<DNSHistoryAction> filterAction);
    static QList<AutomationLog> filteredAutomationLogs(const QList<AutomationLog> &logs, const QString &searchText);
    static QList<UnifiedLogEntry> unifiedEntries(const QList<DNSHistoryEntry> &entries,
                                                 const QList<AutomationLog> &logs, const QString &searchText,
                                                 std::optional<DNSHistoryAction> filterAction,
                                                 HistorySourceFilter sourceFilter);
    static QHash<QString, int> batchCounts(const QList<DNSHistoryEntry> &entries);
    static QString rollbackConfirmationMessage(const DNSHistoryEntry &entry);
    static QString batchConfirmationMessage(int count);
    // The batch result's summary; with failures, the lines below it name each (batchResultLines).
    static QString batchResultMessage(const RollbackBatchResult &result);
    // A line for each failed and each unconfirmed entry: its record (one of `recordNames`) and why.
    static QList<OutcomeLine> batchResultLines(const RollbackBatchResult &result, const QStringList &recordNames);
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
    QMessageBox *openDialog() const { return m_dialog; }

signals:
    // The result alert was just shown.
    void rollbackFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Enter or Space on the current row opens or closes it, as a click does.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(class QVBoxLayout *root);
    // The bar's count, pills, clear button and segments for the current filters.
    void refreshFilters(int totalEventCount);
    void refresh();
    void reopenEditors();
    void setRollingBack(bool rolling);
    // How a rollback ended: a failure, or a change that may or may not have been made, is not complete.
    enum class RollbackResult { complete, mayOrMayNot, failed };
    // `names` (as shown) are those the message holds; `lines` the outcomes listed under it.
    void showResult(RollbackResult result, const QString &message, const QStringList &names = {},
                    const QList<OutcomeLine> &lines = {});
    void showDialog(QMessageBox *box);
    void applyFonts();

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
    QPointer<QMessageBox> m_dialog;
    class QTimer *m_clock = nullptr;
};
