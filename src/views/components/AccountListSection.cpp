/*
 * Assembles a resource list screen from a Setup and drives it, leaving the resource's own steps to
 * virtual hooks. The constructor builds the header, search bar, state pages and list; the first
 * show, reload() or setAccount() starts loading through load() or switchAccount(). Search input
 * and paging changes both end in refresh(), where the subclass calls showFrame() and refills the
 * model. Clicks, Return and the keys caught by eventFilter() become calls to openRow(),
 * renameRow(), deleteRow() or the context menu, each after hasRow() has accepted the row. Token
 * and account together decide between the empty page and the no-account page.
 */
#include "views/components/AccountListSection.h"

#include "models/HiddenCharacters.h"
#include "config/DesignSystem.h"
#include "views/components/AccountScreenHeader.h"
#include "views/components/AccountStatePages.h"
#include "views/components/BadgeItemDelegate.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/ToolbarIconButton.h"
#include "views/components/ElidedName.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

constexpr int gridSpacing = 12;
constexpr int gridMargin = 16;
constexpr int minimumCardWidth = 220;

} // namespace

// Nothing is loaded here: load() is pure virtual and the subclass is not constructed yet, so the
// first load waits for showEvent(). The list page goes into the stack first and therefore has
// index 0, which popToList() relies on.
AccountListSection::AccountListSection(Setup setup, QAbstractItemModel *model, const std::optional<QString> &token,
                                       const std::optional<QString> &accountId, QWidget *parent)
    : QWidget(parent), m_setup(std::move(setup)), m_token(token), m_accountId(accountId), m_model(model)
{
    setObjectName(m_setup.screenName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildPage());
    column->addWidget(m_stack);
}

AccountListSection::~AccountListSection()
{
    // The sheet is a child of the window, not of this section, so it would otherwise outlive it.
    if (m_sheet)
        m_sheet->deleteLater();
}

void AccountListSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set even without an account. Later shows then load nothing, and setAccount() does the
    // loading once an account is chosen.
    m_started = true;
    if (m_token && m_accountId)
        load(*m_token, *m_accountId);
}

void AccountListSection::reload()
{
    if (!hasAccount())
        return;
    // Having a detail screen is not enough; it must also be the page on top of the stack.
    if (m_detail && m_stack->currentWidget() == m_detail) {
        reloadDetail();
        return;
    }
    // A reload before the first show counts as the first load, so showEvent() does not load a
    // second time.
    m_started = true;
    load(*m_token, *m_accountId);
}

// Setting the same pair again changes nothing, so an open detail screen stays open. Otherwise the
// new values are stored first, because updateCreateButton() and the hooks that follow read them
// through hasAccount().
void AccountListSection::setAccount(const std::optional<QString> &token, const std::optional<QString> &accountId)
{
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = token;
    m_accountId = accountId;
    updateCreateButton();
    popToList();
    if (m_token && m_accountId) {
        m_started = true;
        switchAccount(*m_token, *m_accountId);
    } else {
        refresh(); // the no-account page, not the last account's list
    }
}

QWidget *AccountListSection::buildPage()
{
    // Created before the header's parts because addTo() places the search bar in it and the mode
    // toggle's handler calls it.
    m_scaffold = new ListScaffold;
    auto *header = buildHeader();
    m_search = new ResourceSearchBar(m_setup.searchPlaceholder);
    m_search->setObjectName(m_setup.searchName);
    connect(m_search, &ResourceSearchBar::textChanged, this, [this](const QString &text) {
        m_searchText = text; // the page stays where it is
        refresh();
    });
    m_searchHost = header->addTo(m_scaffold, m_search);

    buildContent();
    return m_scaffold;
}

AccountScreenHeader *AccountListSection::buildHeader()
{
    auto *header = new AccountScreenHeader(m_setup.title, m_setup.subtitle);
    header->setObjectName(m_setup.headerName);
    m_subtitle = header->subtitleLabel();
    m_subtitle->setObjectName(m_setup.subtitleName);

    // An empty createName leaves m_create null, which updateCreateButton() checks for.
    if (!m_setup.createName.isEmpty()) {
        auto *create = new ToolbarIconButton(QStringLiteral("plus"), m_setup.createTip, [this] { showCreateSheet(); }, header);
        create->setObjectName(m_setup.createName);
        m_create = create;
        updateCreateButton();
        header->addTool(create);
    }

    m_toggle = new ListGridModeToggle(ListGridMode::list, header);
    m_toggle->setObjectName(m_setup.toggleName);
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) { m_scaffold->setMode(mode); });
    header->addTool(m_toggle);
    return header;
}

void AccountListSection::buildContent()
{
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));
    // The base for the page names: with statePagesName empty and a screenName of "zones", the
    // retry button is named "zonesTryAgain".
    const QString statePagesName = m_setup.statePagesName.isEmpty() ? m_setup.screenName : m_setup.statePagesName;

    auto *error = new ListStatePage;
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, C::secondaryLabel));
    m_errorText = new KitLabel;
    m_errorText->setObjectName(m_setup.errorName);
    m_errorText->setPreferenceFont(12);
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    m_errorText->setContentsMargins(24, 0, 24, 0);
    error->add(m_errorText, {});
    error->add(tryAgainButton(statePagesName + QStringLiteral("TryAgain"), [this] { reload(); }));
    m_scaffold->setStatePage(ListScaffold::State::error, error);

    m_noAccountPage = noAccountPage(m_setup.resourcesName, statePagesName + QStringLiteral("NoAccount"),
                                    [this] { emit accountPickerRequested(); });
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, m_noAccountPage);

    auto *empty = new ListStatePage;
    auto *symbol = new SymbolView(m_setup.symbol, 28, C::secondaryLabel);
    symbol->setRole(C::secondaryLabel, 0.6);
    empty->add(symbol);
    auto *emptyText = new KitLabel(m_setup.emptyText);
    emptyText->setPreferenceFont(14);
    emptyText->setRole(C::secondaryLabel);
    empty->add(emptyText);
    if (!m_setup.emptyCreateText.isEmpty()) {
        auto *emptyCreate = new LinkButton(m_setup.emptyCreateText);
        emptyCreate->setObjectName(m_setup.emptyCreateName);
        connect(emptyCreate, &QAbstractButton::clicked, this, &AccountListSection::showCreateSheet);
        m_emptyCreate = emptyCreate;
        empty->add(emptyCreate);
    }
    m_emptyPage = empty;
    // The no-account page and the empty page share one scaffold state. This picks the one for the
    // starting account, and showFrame() picks again on each refresh.
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, hasAccount() ? m_emptyPage : m_noAccountPage);

    auto *noMatch = new ListStatePage;
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 24, C::secondaryLabel);
    glass->setRole(C::secondaryLabel, 0.6);
    noMatch->add(glass);
    m_noMatchText = new KitLabel;
    m_noMatchText->setObjectName(m_setup.noMatchName);
    m_noMatchText->setPreferenceFont(14);
    m_noMatchText->setRole(C::secondaryLabel);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatchText, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model->setParent(this);
    const BadgeItemDelegate::Look look{.symbol = m_setup.symbol,
                                       .titleRole = m_setup.titleRole,
                                       .subtitleRole = m_setup.subtitleRole,
                                       .gridSubtitleSize = m_setup.gridSubtitleSize,
                                       .rowHeight = m_setup.rowHeight,
                                       .subtitleElide = m_setup.subtitleElide,
                                       .subtitleOptional = m_setup.subtitleOptional};
    m_rowDelegate = new BadgeItemDelegate(look, this);
    m_cardDelegate = new BadgeItemDelegate(look, this);
    m_cardDelegate->setGrid(true);
    m_scaffold->setModel(m_model);
    // Adaptive columns: as many as fit at 220 or more, sharing the width, 12 apart.
    m_scaffold->setDelegates(m_rowDelegate, m_cardDelegate, [this](int width) {
        // Each cell carries one gap, so n cards need one gap more than lies between them, which is
        // why a spacing is added back. At width 1000: 1000 - 32 + 12 = 980 usable, 980 / 232 gives
        // 4 columns, the cell is 245 and the card 233. At width 200 the sum is 180, so the lower
        // bound of 232 applies: one column with a 220 card, and never a division by zero.
        const int usable = std::max(minimumCardWidth + gridSpacing, width - 2 * gridMargin + gridSpacing);
        const int columns = std::max(1, usable / (minimumCardWidth + gridSpacing));
        const int cell = usable / columns;
        m_cardDelegate->setCardWidth(cell - gridSpacing);
        return QSize(cell, BadgeItemDelegate::cardHeight + gridSpacing);
    });
    m_list = m_scaffold->listView();
    m_list->setObjectName(m_setup.listName);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sees key presses before the list does, so F2, Delete and the menu key can be
    // taken from it.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::customContextMenuRequested, this, &AccountListSection::showContextMenu);
    // The rows cut a long name in its middle: whole in the tooltip, and "Copy Name" in the context menu.
    offerWholeNames(m_list, [role = m_setup.titleRole](const QModelIndex &index) {
        return shownRowText(index.data(role).toString());
    }, false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (hasRow(index.row()))
            openRow(index.row());
    });
    // Return reaches the scaffold, not the list's activated().
    connect(m_scaffold, &ListScaffold::rowActivated, this, [this](int row) {
        if (hasRow(row))
            openRow(row);
    });
    m_paging = m_scaffold->clientPaging();
    m_paging->setObjectName(m_setup.pagingName);
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &AccountListSection::refresh);
}

void AccountListSection::updateCreateButton()
{
    // Under "All Accounts" there is no account to create in.
    if (m_create)
        m_create->setEnabled(hasAccount());
}

QMessageBox *AccountListSection::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

int AccountListSection::currentPage() const
{
    return m_paging->currentPage();
}

// Follows the scaffold's state, so it answers for the page being shown; while loading or with rows
// listed it is empty.
QString AccountListSection::messageText() const
{
    switch (m_scaffold->state()) {
    case ListScaffold::State::error: return shownServerText(m_errorText);
    case ListScaffold::State::nothingLoaded: return hasAccount() ? m_setup.emptyText : QStringLiteral("Choose an account");
    case ListScaffold::State::nothingMatching: return m_noMatchText->text();
    default: return {};
    }
}

QString AccountListSection::subtitleText() const
{
    return m_subtitle->text();
}

void AccountListSection::setSubtitle(const QString &text)
{
    m_subtitle->setText(text);
}

QLineEdit *AccountListSection::searchField() const
{
    return m_search->lineEdit();
}

bool AccountListSection::isSearchBarShown() const
{
    return !m_searchHost->isHidden();
}

bool AccountListSection::hasRow(int row) const
{
    // An invalid index has row -1, so this also rejects clicks on empty space and a list without a
    // current row.
    return row >= 0 && row < m_model->rowCount();
}

bool AccountListSection::renameRow(int)
{
    return false;
}

// Called by the subclass at the start of refresh(). Without an error the old error text stays in
// its label; the scaffold's state decides whether that page shows.
void AccountListSection::showFrame(bool anyLoaded, const std::optional<QString> &error)
{
    m_searchHost->setVisible(anyLoaded);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, hasAccount() ? m_emptyPage : m_noAccountPage);
    if (error)
        setServerText(m_errorText, *error);
    m_noMatchText->setText(m_setup.noMatchText.arg(m_searchText));
}

void AccountListSection::replaceRows(int keyRole, const std::function<void()> &replace)
{
    // The value is copied before replacing, because the index may no longer point at the same item
    // afterwards.
    const QVariant current = m_list->currentIndex().data(keyRole);
    replace();
    if (!current.isValid())
        return;
    // With the current row on "b" in a, b, c and new rows b, c, the current row moves from 1 to 0.
    // If the item is gone, the selection stays as `replace` left it. The search does not stop at a
    // match, so among rows with equal keys the last one wins.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(keyRole) == current)
            m_list->setCurrentIndex(index);
    }
}

void AccountListSection::pushDetail(QWidget *detail, QWidget *focus)
{
    m_detail = detail;
    m_stack->addWidget(detail);
    // The stack can only switch to a widget it already holds, so the detail is added first.
    m_stack->setCurrentWidget(detail);
    GestureGuard::endGesture();
    focus->setFocus();
}

// Also works with no detail open, as in setAccount(): it then just shows the list and focuses it.
void AccountListSection::popToList()
{
    if (m_detail) {
        m_stack->removeWidget(m_detail);
        // removeWidget() does not delete the page. Deletion is deferred so that a detail screen
        // whose own signal led here can finish its handler.
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_stack->setCurrentIndex(0);
    GestureGuard::endGesture();
    m_list->setFocus();
}

QDialog *AccountListSection::sheet() const
{
    return m_sheet;
}

void AccountListSection::openSheet(QDialog *sheet)
{
    m_sheet = sheet;
    // open() returns at once, so the caller goes on while the sheet is showing.
    sheet->open();
}

void AccountListSection::closeSheet()
{
    if (auto sheet = m_sheet) {
        // Cleared before accept(), which emits signals: a slot that calls closeSheet() or sheet()
        // then finds no sheet and does not close it twice.
        m_sheet = nullptr;
        sheet->accept();
        sheet->deleteLater();
    }
}

void AccountListSection::openConfirmation(QMessageBox *dialog)
{
    m_deleteConfirmation = dialog;
    dialog->open();
}

// `at` is in the list viewport's coordinates, which indexAt() expects; both the mouse request and
// the menu key supply it that way.
void AccountListSection::showContextMenu(const QPoint &at)
{
    const int row = m_list->indexAt(at).row();
    if (!hasRow(row))
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addRowActions(menu, row);
    if (menu->isEmpty()) { // a list without row actions has no menu (Pages)
        // WA_DeleteOnClose only acts on closing, and this menu was never shown, so it is deleted
        // by hand.
        delete menu;
        return;
    }
    // A long name is cut in its row: the menu copies it whole.
    QAction *first = menu->actions().constFirst();
    QAction *copy = addCopyNameAction(menu, shownName(m_list->model()->index(row, 0).data(m_setup.titleRole).toString()));
    // `first` was taken before the copy action existed, so it is still the section's own first
    // action. Inserting before it twice turns Edit, Delete into the copy action, a separator,
    // Edit, Delete.
    menu->insertAction(first, copy);
    menu->insertSeparator(first);
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

// Returning true keeps the key from the list. With no current row, every key goes on to the list.
bool AccountListSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_list->currentIndex().row();
        // renameRow() is called last in the test, so only F2 on an existing row triggers it. When
        // it returns false the key passes on to the list.
        if (hasRow(row) && key->key() == Qt::Key_F2 && renameRow(row))
            return true;
        if (hasRow(row) && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            deleteRow(row);
            // Delete and Backspace are taken even where the section leaves deleteRow() empty.
            return true;
        }
        if (hasRow(row) && key->key() == Qt::Key_Menu) {
            // The key has no mouse position, so the menu opens at the middle of the current row.
            showContextMenu(m_list->visualRect(m_list->currentIndex()).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
