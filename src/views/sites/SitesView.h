#pragma once

#include "models/ListGridMode.h"
#include "models/Zone.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListView;
class ZoneSelectionModel;
class ZonesListModel;
class ZonesViewModel;

// The Sites screen: one page of zones with search, paging, list and grid, the selection bar for the
// bulk operations, and the header's import, add and refresh buttons. It owns no state of its own: the
// zones list model and the selection belong to the main screen, which also runs what the buttons ask.
class SitesView : public QWidget
{
    Q_OBJECT
public:
    // `token` and `accountId` are read at each use.
    SitesView(std::shared_ptr<ZonesViewModel> zones, std::shared_ptr<ZoneSelectionModel> selection,
              std::function<std::optional<QString>()> token, std::function<std::optional<QString>()> accountId,
              ListGridMode mode, const QString &searchText, QWidget *parent = nullptr);
    ~SitesView() override;

    ListGridMode viewMode() const { return m_mode; }
    void setViewMode(ListGridMode mode);
    QString searchText() const;
    void focusSearchField();

    // Parts a user sees, for tests.
    QLineEdit *searchField() const { return m_search; }
    QListView *zonesView() const { return m_list; }
    QAbstractButton *selectAllButton() const { return m_selectAll; }
    QAbstractButton *button(const QString &objectName) const;
    QComboBox *perPageBox() const { return m_perPage; }
    enum class ContentState { loading, zones, empty, error };
    ContentState contentState() const;
    bool isSelectionBarShown() const;
    bool isPagingFooterShown() const;
    bool isInfoCountShown() const;
    QString infoCountText() const;
    QString pageText() const;
    QString emptyTitle() const;
    // The failed read's error, while the error page stands in the list's place.
    QString errorText() const;
    QString emptyMessage() const;
    QString selectedCountText() const;

signals:
    void viewModeChanged(ListGridMode mode);
    void searchTextChanged(const QString &text);
    void reloadRequested(int page, bool forceRefresh);
    void refreshAccountsRequested();
    void openZoneRequested(const Zone &zone);
    void importZonesRequested();
    void addZoneRequested();
    void bulkDNSUpdateRequested();
    void bulkDNSUpdateRecordsRequested();
    void bulkDNSDeleteRequested();
    void exportZonesRequested();
    void deleteZonesRequested();

private:
    QWidget *buildHeader();
    QWidget *buildInfoBar();
    QWidget *buildSearch();
    QWidget *buildSelectionBar();
    void buildContent();
    QWidget *buildPagingFooter();
    void refresh();
    void refreshSelection();

    std::shared_ptr<ZonesViewModel> m_zones;
    std::shared_ptr<ZoneSelectionModel> m_selection;
    std::function<std::optional<QString>()> m_token;
    std::function<std::optional<QString>()> m_accountId;
    ListGridMode m_mode;

    ListScaffold *m_scaffold = nullptr;
    ZonesListModel *m_model = nullptr;
    // The page whose zones the list shows: another page starts at its top.
    int m_shownPage = 0;
    ListGridModeToggle *m_toggle = nullptr;
    QAbstractButton *m_selectAll = nullptr;
    KitLabel *m_infoCount = nullptr;
    QWidget *m_perPageBox = nullptr;
    QComboBox *m_perPage = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_selectionBar = nullptr;
    QWidget *m_selectionDivider = nullptr;
    KitLabel *m_selectedCount = nullptr;
    QList<QAbstractButton *> m_bulkButtons;
    KitLabel *m_emptyTitle = nullptr;
    KitLabel *m_errorText = nullptr;
    KitLabel *m_emptyMessage = nullptr;
    QWidget *m_emptyButton = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_footer = nullptr;
    KitLabel *m_pageText = nullptr;
    KitLabel *m_footerCount = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
};
