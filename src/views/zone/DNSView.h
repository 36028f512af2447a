#pragma once

#include "models/DNSRecord.h"
#include "models/Zone.h"
#include "viewmodels/DNSViewModel.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class DNSAddView;
class DNSAddViewModel;
class DNSEditView;
class DNSRecordsModel;
class ListScaffold;
class QAbstractButton;
class QLabel;
class QListView;
class QMessageBox;

// The DNS tab of one zone: a header (title, add, refresh, list or grid), then the zone's records as rows
// or cards, or the loading, failure or empty state in their place. Records are added and edited through
// sheets and deleted after a confirmation; every successful change made here is written to the DNS change
// history. Each time the tab is shown it loads the records when a token is cached.
//
// The sheets' follow-ups (history entry, reload) may run after the tab is gone: they hold copies of what
// they need and reach the tab only through a QPointer.
class DNSView : public QWidget
{
    Q_OBJECT
public:
    enum class ViewMode { list, grid };
    // What the content area shows, in the order the states are checked.
    enum class ContentState { loading, error, empty, records };

    explicit DNSView(const Zone &zone, QWidget *parent = nullptr);
    ~DNSView() override;

    const Zone &zone() const { return m_zone; }
    std::shared_ptr<DNSViewModel> viewModel() const { return m_viewModel; }

    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    ContentState contentState() const;
    QString errorText() const;
    QListView *recordsView() const { return m_list; }
    DNSRecordsModel *recordsModel() const { return m_model; }

    QAbstractButton *addButton() const { return m_addButton; }
    QAbstractButton *refreshButton() const { return m_refreshButton; }
    QAbstractButton *listModeButton() const { return m_listButton; }
    QAbstractButton *gridModeButton() const { return m_gridButton; }
    QAbstractButton *emptyAddButton() const { return m_emptyAddButton; }

    // The header's and the empty state's actions, and the row and card buttons.
    void refresh();
    void showAddSheet();
    void editRecord(const DNSRecord &record);
    void confirmDelete(const DNSRecord &record);
    // Deletes at once (the confirmation's "Delete").
    void deleteRecord(const DNSRecord &record);

    DNSAddView *addSheet() const;
    DNSEditView *editSheet() const;
    QMessageBox *deleteConfirmation() const;
    // The record whose edit sheet is open.
    const std::optional<DNSRecord> &selectedRecord() const { return m_selectedRecord; }
    // The record the delete confirmation asks about.
    const std::optional<DNSRecord> &recordToDelete() const { return m_recordToDelete; }

    static QString deleteConfirmationMessage(const DNSRecord &record);

    // Tests shorten the sheets' 1.5 s wait before they hand over and close.
    void setSheetFollowUpDelay(std::chrono::milliseconds delay) { m_sheetFollowUpDelay = delay; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *toolbarView();
    QWidget *toolbarButtons();
    QWidget *viewModeToggle();
    void contentView();
    void refreshContent();
    void refreshModeButtons();
    // Loads the records when a token is cached; nothing otherwise.
    void reloadIfTokenCached();

    Zone m_zone;
    std::shared_ptr<DNSViewModel> m_viewModel;
    ViewMode m_viewMode = ViewMode::list;
    std::optional<DNSRecord> m_selectedRecord;
    std::optional<DNSRecord> m_recordToDelete;
    std::chrono::milliseconds m_sheetFollowUpDelay{1500};

    QAbstractButton *m_addButton = nullptr;
    QAbstractButton *m_refreshButton = nullptr;
    QAbstractButton *m_listButton = nullptr;
    QAbstractButton *m_gridButton = nullptr;
    QAbstractButton *m_emptyAddButton = nullptr;
    ListScaffold *m_scaffold = nullptr;
    QLabel *m_errorText = nullptr;
    QListView *m_list = nullptr;
    DNSRecordsModel *m_model = nullptr;
    QPointer<DNSAddView> m_addSheet;
    // The add sheet's request model, alive while its create runs (the sheet may be gone by then).
    std::weak_ptr<DNSAddViewModel> m_addModel;
    QPointer<DNSEditView> m_editSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
