#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AccountScreenHeader;
class BadgeItemDelegate;
class ClientPaginationBar;
class KitLabel;
class ListGridModeToggle;
class ListScaffold;
class QAbstractButton;
class QAbstractItemModel;
class QDialog;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QStackedWidget;
class ResourceSearchBar;

// The frame of an account section that lists one kind of resource: a header with title, create button
// and list/grid toggle, a search bar once anything is loaded, the loading/error/empty/no-match pages, the
// badge rows or cards with client paging, and a stack where opening a row pushes its detail screen.
// The section gives its texts and object names as data and its resource's steps through the hooks.
//
// Keyboard on the list: Return opens the current row, F2 renames it (where the section can), Delete
// asks to delete it, the menu key opens its context menu.
class AccountListSection : public QWidget
{
    Q_OBJECT
public:
    struct Setup
    {
        // Those with {} may be left out of a screen's setup.
        QString screenName;
        QString headerName;
        QString title;
        QString subtitle{}; // or set later with setSubtitle()
        QString subtitleName{};
        QString createTip{};
        QString createName{}; // none: the section has no create button
        QString toggleName;
        QString searchPlaceholder;
        QString searchName;
        QString errorName;
        QString symbol; // the empty page's and each badge's
        QString emptyText;
        QString emptyCreateText{}; // none: the empty page has no create link
        QString emptyCreateName{};
        QString noMatchName;
        QString noMatchText; // %1: the search text
        QString listName;
        QString pagingName;
        QString resourcesName; // what the list holds, as a plural ("KV namespaces"), for the no-account page
        QString statePagesName{}; // names "Try Again" and the no-account page; the screen's name when empty
        int titleRole = 0;
        int subtitleRole = 0;
        int gridSubtitleSize = 10;
        int rowHeight = 50;
        Qt::TextElideMode subtitleElide = Qt::ElideMiddle;
        bool subtitleOptional = false; // a row without subtitle data shows its title alone
    };

    // Takes `model` (the rows shown) as its child.
    AccountListSection(Setup setup, QAbstractItemModel *model, const std::optional<QString> &token,
                       const std::optional<QString> &accountId, QWidget *parent = nullptr);
    ~AccountListSection() override;

    // Another token or account for the screen while it is shown: back to the list, which is cleared and
    // loaded for the new account.
    void setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId);

    // Loads again what is shown: the list, or the pushed detail screen's list (Ctrl+R, "Try Again").
    void reload();
    bool hasAccount() const { return m_token && m_accountId; }

    // Parts a user sees, for tests.
    QString messageText() const;
    QString subtitleText() const;
    QLineEdit *searchField() const;
    bool isSearchBarShown() const;
    QAbstractButton *createButton() const { return m_create; }
    QAbstractButton *emptyCreateButton() const { return m_emptyCreate; }
    ListGridModeToggle *modeToggle() const { return m_toggle; }
    ClientPaginationBar *paginationBar() const { return m_paging; }
    QMessageBox *deleteConfirmation() const;
    int currentPage() const;

    // Sections with a create button or link show their sheet here.
    virtual void showCreateSheet() {}

signals:
    // "All Accounts" is selected and the user asks for the account picker.
    void accountPickerRequested();

protected:
    // The first load when first shown, and the switch on setAccount().
    virtual void load(const QString &token, const QString &accountId) = 0;
    virtual void switchAccount(const QString &token, const QString &accountId) = 0;
    // The data or the search changed: call showFrame(), then feed the model from scaffold()->clientPage().
    virtual void refresh() = 0;
    virtual void openRow(int row) = 0;
    // A section whose rows have no actions leaves these: no context menu opens and Delete does nothing.
    virtual void addRowActions(QMenu *, int) {}
    virtual void deleteRow(int) {}
    // False: the section has no rename and F2 is not taken.
    virtual bool renameRow(int row);
    // Loads the pushed detail screen's list again.
    virtual void reloadDetail() {}

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    ListScaffold *scaffold() const { return m_scaffold; }
    QListView *listView() const { return m_list; }
    QAbstractItemModel *listModel() const { return m_model; }
    const QString &searchText() const { return m_searchText; }

    void showFrame(bool anyLoaded, const std::optional<QString> &error);
    void setSubtitle(const QString &text);
    // Runs `replace`, then puts the current row back on the item with the same `keyRole` value.
    void replaceRows(int keyRole, const std::function<void()> &replace);

    QWidget *pushedDetail() const { return m_detail; }
    void pushDetail(QWidget *detail, QWidget *focus);
    void popToList();

    // One sheet and one confirmation at a time; both are window-modal children of the window.
    QDialog *sheet() const;
    void openSheet(QDialog *sheet);
    void closeSheet();
    void openConfirmation(QMessageBox *dialog);

private:
    QWidget *buildPage();
    AccountScreenHeader *buildHeader();
    void buildContent();
    void showContextMenu(const QPoint &at);
    bool hasRow(int row) const;
    void updateCreateButton();

    Setup m_setup;
    std::optional<QString> m_token;
    std::optional<QString> m_accountId;
    bool m_started = false;
    QString m_searchText;

    QStackedWidget *m_stack = nullptr;
    QAbstractButton *m_create = nullptr;
    KitLabel *m_subtitle = nullptr;
    ListGridModeToggle *m_toggle = nullptr;
    QWidget *m_searchHost = nullptr;
    ResourceSearchBar *m_search = nullptr;
    ListScaffold *m_scaffold = nullptr;
    KitLabel *m_errorText = nullptr;
    KitLabel *m_noMatchText = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_noAccountPage = nullptr;
    QAbstractButton *m_emptyCreate = nullptr;
    QListView *m_list = nullptr;
    QAbstractItemModel *m_model = nullptr;
    BadgeItemDelegate *m_rowDelegate = nullptr;
    BadgeItemDelegate *m_cardDelegate = nullptr;
    ClientPaginationBar *m_paging = nullptr;
    QPointer<QWidget> m_detail;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
