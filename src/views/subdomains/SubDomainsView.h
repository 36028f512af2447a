#pragma once

#include "models/DNSHistoryEntry.h"
#include "models/ListGridMode.h"
#include "viewmodels/SubDomainsViewModel.h"
#include "viewmodels/SubdomainPaging.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AddSubdomainView;
class DNSEditView;
class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class ListStatePage;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class WaitCountdown;
class SubdomainListModel;

// The Sub Domain screen: the CNAME records below each zone's apex across the selected account's
// zones, searched and paged on the client, as rows or cards. Adds one label to many zones (the add
// sheet), edits a record in the DNS record form (one history entry per saved edit) and deletes one after
// a confirmation. The token and account are those of the moment the main screen made it.
class SubDomainsView : public QWidget
{
    Q_OBJECT
public:
    SubDomainsView(std::optional<QString> token, std::optional<QString> accountId, QWidget *parent = nullptr);
    SubDomainsView(std::optional<QString> token, std::optional<QString> accountId,
                   std::shared_ptr<SubDomainsViewModel> viewModel, QWidget *parent = nullptr);
    ~SubDomainsView() override;

    std::shared_ptr<SubDomainsViewModel> viewModel() const { return m_viewModel; }

    // What a user sees, for tests.
    enum class ContentState { loading, zonesFailed, empty, noZones, list };
    ContentState contentState() const;
    const SubdomainPaging &paging() const { return m_paging; }
    ListGridMode viewMode() const { return m_mode; }
    void setViewMode(ListGridMode mode);
    QListView *listView() const;
    SubdomainListModel *listModel() const { return m_model; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *perPagePicker() const { return m_perPage; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QString toolbarText() const;
    QString pageText() const;
    QString rangeText() const;
    bool isPagerTextShown() const;
    bool arePageButtonsShown() const;
    QString failedZonesText() const; // empty when hidden
    QPushButton *retryFailedButton() const { return m_retryFailed; }
    QString progressText() const; // empty when hidden
    QString noZonesMessage() const;
    // The failed zones read's error, shown with "Try Again"; empty when the read did not fail.
    QString zonesReadError() const;
    QAbstractButton *zonesTryAgainButton() const;
    AddSubdomainView *addSheet() const;
    DNSEditView *editSheet() const;
    QMessageBox *deleteConfirmation() const;

    // The flows the rows, cards and buttons start.
    void openAddSheet();
    void editEntry(const SubdomainEntry &entry);
    void confirmDelete(const SubdomainEntry &entry);

    // The history entry of a saved edit.
    static DNSHistoryEntry editedEntry(const SubdomainEntry &entry, const DNSRecord &updated);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildToolbar();
    QWidget *buildSearch();
    QWidget *buildPager();
    void buildStates();
    void addSubdomain(const QString &label, const QSet<QString> &zoneIds);
    void deleteSubdomain(const SubdomainEntry &entry);
    QWidget *buildFailedBar();
    void onEntriesChanged();
    void refresh();
    void refreshProgress();
    void refreshAddWait();

    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    std::shared_ptr<SubDomainsViewModel> m_viewModel;
    SubdomainPaging m_paging;
    ListGridMode m_mode = ListGridMode::list;
    QList<SubdomainEntry> m_shownEntries; // the list the page rules last saw
    int m_pageCount = 0;
    bool m_started = false;
    bool m_isAddingSubdomain = false;

    ListScaffold *m_scaffold = nullptr;
    SubdomainListModel *m_model = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    KitLabel *m_failedZones = nullptr;
    QWidget *m_failedBar = nullptr;
    QPushButton *m_retryFailed = nullptr;
    KitLabel *m_progress = nullptr;
    WaitCountdown *m_progressTick = nullptr;
    WaitCountdown *m_addWaitTick = nullptr;
    QWidget *m_toolbar = nullptr;
    KitLabel *m_toolbarText = nullptr;
    QWidget *m_perPageBox = nullptr;
    QComboBox *m_perPage = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QWidget *> m_listBars; // shown only in the list state
    KitLabel *m_pageText = nullptr;
    KitLabel *m_rangeText = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    ListStatePage *m_noZones = nullptr;
    KitLabel *m_noZonesMessage = nullptr;
    ListStatePage *m_zonesFailed = nullptr;
    KitLabel *m_zonesError = nullptr;
    QList<KitLabel *> m_failedInStates;
    QPointer<AddSubdomainView> m_addSheet;
    QPointer<DNSEditView> m_editSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
