/*
 * Shows an account's Worker scripts in a searchable, paged list and swaps in a detail page when
 * one is opened. One view model is shared with the detail page; its changed signal, the search
 * text, the list mode and paging all lead to refresh(), which recomputes the visible page from the
 * model's state. The list stays at index 0 of the stack, and at most one detail page sits beside
 * it. Leaving that page, switching account or hiding the screen stops the live tail.
 */
#include "views/workers/WorkersView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "models/WorkerScript.h"
#include "viewmodels/DisplayFormat.h"
#include "viewmodels/WorkersViewModel.h"
#include "views/components/AccountScreenHeader.h"
#include "views/components/AccountStatePages.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/GestureGuard.h"
#include "views/components/KitLabel.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/ElidedName.h"
#include "views/workers/WorkerScriptDetailView.h"
#include "views/workers/WorkerScriptsModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Makes a label in the user's preferred font, unlike the labels here that call setSystemFont() and
// keep a fixed one.
KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

} // namespace

WorkersView::WorkersView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : QWidget(parent), m_token(token), m_accountId(accountId), m_viewModel(std::make_shared<WorkersViewModel>())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    column->addWidget(m_stack);
    // The list must be added first, because showList() returns to it by index 0. buildList() also
    // creates the widgets that refresh() uses without null checks, so it has to run before the
    // first refresh().
    m_stack->addWidget(buildList());
    connect(m_viewModel.get(), &WorkersViewModel::changed, this, &WorkersView::refresh);
    refresh();
}

WorkersView::~WorkersView()
{
    // The model outlives its screens by the tasks that hold it: what it says as they stop reaches none of them,
    // the Worker's page below this one included, while the window around them is being taken down.
    QObject::disconnect(m_viewModel.get(), nullptr, nullptr, nullptr);
    // These stops come after the disconnect, so signals they cause find no receiver. They are
    // needed because other holders of the shared pointer can keep the model alive after this
    // screen is gone.
    m_viewModel->stopTail();
    m_viewModel->stopRouteLoad();
}

QWidget *WorkersView::buildList()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scaffold = new ListScaffold;
    column->addWidget(m_scaffold);

    auto *header = new AccountScreenHeader(QStringLiteral("Workers"));
    m_count = header->subtitleLabel();
    m_count->setObjectName(QStringLiteral("workersCount"));
    m_toggle = new ListGridModeToggle(ListGridMode::list);
    header->addTool(m_toggle);
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) {
        // The mode is set before refresh(), so the page is worked out for the layout now in use.
        m_scaffold->setMode(mode);
        refresh();
    });
    m_search = new ResourceSearchBar(QStringLiteral("Search Workers..."));
    m_search->setObjectName(QStringLiteral("workersSearch"));
    connect(m_search, &ResourceSearchBar::textChanged, this, &WorkersView::refresh);
    m_searchBox = header->addTo(m_scaffold, m_search);

    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));

    auto *error = new ListStatePage(12, 32);
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28,
                              DesignSystem::color(DesignSystem::Color::secondaryLabel)));
    m_error = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_error->setObjectName(QStringLiteral("workersError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWrapping(true);
    error->add(m_error, {});
    error->add(tryAgainButton(QStringLiteral("workersTryAgain"), [this] { load(); }));
    m_scaffold->setStatePage(ListScaffold::State::error, error);

    m_noAccount = noAccountPage(QStringLiteral("Workers"), QStringLiteral("workersNoAccount"),
                                [this] { emit accountPickerRequested(); });
    // This state has two possible pages, no account chosen and no scripts deployed. Both are built
    // once here, and refresh() installs the one that fits m_accountId.
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, m_noAccount);

    auto *empty = new ListStatePage(12, 32);
    m_empty = empty;
    empty->add(new SymbolView(QStringLiteral("bolt.fill"), 28,
                              DesignSystem::color(DesignSystem::Color::secondaryLabel, 0.6)));
    auto *emptyTitle = text(QStringLiteral("No Workers deployed"), 14, DesignSystem::Color::secondaryLabel);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->add(emptyTitle, {});
    auto *emptyHint = new KitLabel(
        QStringLiteral("Deploy a Worker with wrangler or the Cloudflare dashboard, then manage it here."));
    emptyHint->setSystemFont(11);
    emptyHint->setRole(DesignSystem::Color::secondaryLabel);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWrapping(true);
    empty->add(emptyHint, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    auto *noMatch = new ListStatePage(12, 32);
    noMatch->add(new SymbolView(QStringLiteral("magnifyingglass"), 24,
                                DesignSystem::color(DesignSystem::Color::secondaryLabel, 0.6)));
    m_noMatch = text(QString(), 14, DesignSystem::Color::secondaryLabel);
    m_noMatch->setObjectName(QStringLiteral("workersNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatch, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model = new WorkerScriptsModel(this);
    m_scaffold->setModel(m_model);
    // The list asks cellSize() for the card grid, so the card delegate and the grid share one
    // source for their size.
    m_scaffold->setDelegates(new WorkerScriptDelegate(WorkerScriptDelegate::Kind::row, this),
                             new WorkerScriptDelegate(WorkerScriptDelegate::Kind::card, this),
                             &WorkerScriptDelegate::cellSize);
    QListView *list = m_scaffold->listView();
    list->setObjectName(QStringLiteral("workersList"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            openScript(m_model->scriptAt(index.row()));
    });
    // Return reaches the scaffold, not the list's activated().
    connect(m_scaffold, &ListScaffold::rowActivated, this, [this](int row) { openScript(m_model->scriptAt(row)); });
    // Works on the row under the pointer, which need not be the current one. A click on empty
    // space opens no menu.
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
        const QModelIndex index = list->indexAt(at);
        if (!index.isValid())
            return;
        // Takes a copy, not a reference: menu.exec() runs its own event loop, in which a refresh
        // may replace the model's list before the user picks Delete.
        const WorkerScript script = m_model->scriptAt(index.row());
        QMenu menu(this);
        addCopyNameAction(&menu, shownName(script.id));
        menu.addSeparator();
        QAction *remove = menu.addAction(QStringLiteral("Delete"));
        // exec() returns null when the menu is dismissed, which doesn't equal the Delete action,
        // so nothing is asked.
        if (menu.exec(list->viewport()->mapToGlobal(at)) == remove)
            confirmDelete(script);
    });
    // The Delete key asks for the current script's deletion.
    auto *deleteKey = new QAction(list);
    deleteKey->setShortcut(QKeySequence::Delete);
    // Limits the shortcut to the list having focus, so Delete in the search field still edits the
    // text.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    list->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, [this, list] {
        const QModelIndex index = list->currentIndex();
        if (index.isValid())
            confirmDelete(m_model->scriptAt(index.row()));
    });
    // A change of page or paging setting loads nothing; refresh() cuts a new page from the scripts
    // already held.
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &WorkersView::refresh);
    return page;
}

QString WorkersView::countText() const
{
    return m_count->text();
}

QString WorkersView::noMatchText() const
{
    return m_noMatch->text();
}

// Brings every changing part of the list page in line with the view model. It is safe to repeat,
// as it derives everything from current state, and it runs even while a detail page covers the
// list.
void WorkersView::refresh()
{
    const WorkersViewModel &vm = *m_viewModel;
    // Depends on the full list, not on the matches, so a search that finds nothing leaves the
    // field there to be edited.
    m_searchBox->setVisible(!vm.scripts().isEmpty());
    setServerText(m_error, vm.scriptsErrorMessage().value_or(QString()));
    const QString typed = m_search->text();
    m_noMatch->setText(QStringLiteral("No Workers match \"%1\"").arg(typed));
    // Chosen before clientPage() is called, so the right page is in place if the scaffold ends up
    // in this state.
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, m_accountId ? m_empty : m_noAccount);
    // Search runs on the raw script id, while the rows show a display form of it. Loading and
    // error are passed along so the scaffold can choose between its state pages and the rows.
    const QList<WorkerScript> shown = m_scaffold->clientPage(
        vm.scripts(), typed, [](const WorkerScript &s) { return s.id; }, vm.isLoadingScripts(),
        vm.scriptsErrorMessage().has_value());
    // An unchanged page skips the model reset, which would otherwise drop the user's selection and
    // current item on each changed signal.
    if (m_model->scripts() != shown)
        m_model->setScripts(shown);
    // The state is read after clientPage() has had this round's data. The number counts all loaded
    // scripts, not the matches: with 12 scripts and 3 matches it still says 12. When the count
    // doesn't suit the state, a sentence without a number is shown.
    m_count->setText(pageAgreesWithCount(m_scaffold->state(), m_accountId.has_value()) ? QStringLiteral("%1 deployed to this account").arg(DisplayFormat::count(vm.scripts().size(), QStringLiteral("Worker script"), QStringLiteral("Worker scripts")))
                             : QStringLiteral("Worker scripts deployed to this account"));
}

void WorkersView::load()
{
    // Without both a token and an account there is nothing to ask for, so no request starts and
    // the list keeps its state.
    if (m_token && m_accountId)
        m_viewModel->loadScripts(*m_token, *m_accountId);
}

void WorkersView::reload()
{
    // With a detail page in front, routes and secrets are read again for the script selected in
    // the view model, and the script list is left alone.
    if (m_detail && m_stack->currentWidget() == m_detail) {
        m_viewModel->loadRoutes();
        m_viewModel->loadSecrets();
        return;
    }
    load();
}

void WorkersView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads once per visit. Restoring a minimised window shows the widget again with the flag
    // still set, so it causes no new load.
    if (!m_loadedOnShow) {
        m_loadedOnShow = true;
        load();
    }
}

void WorkersView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the screen (another sidebar item) ends a live tail; a minimised window does not.
    if (!event->spontaneous()) {
        // A hide made by the application also clears the flag, so the next visit loads the scripts
        // afresh.
        m_viewModel->stopTail();
        m_loadedOnShow = false;
    }
}

void WorkersView::setAccountContext(const std::optional<QString> &token, const std::optional<QString> &accountId)
{
    // The same token and account again must change nothing, or an open Worker page would be closed
    // and its tail stopped for no reason.
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = token;
    m_accountId = accountId;
    // The order matters: showList() stops the tail and route reading and drops the detail page,
    // then the old account's data is cleared, and load() starts last so that clearing can't wipe
    // what it brings.
    showList();
    m_viewModel->clearAccount();
    load();
}

void WorkersView::openScript(const WorkerScript &script)
{
    if (m_detail) {
        // removeWidget() takes the page off the stack without deleting it, so the old page needs
        // its own deleteLater() or it would stay alive as a hidden child.
        m_stack->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    // The constructor takes the script by value, so the page keeps its own copy even when the
    // caller passed a reference into the list model.
    m_detail = new WorkerScriptDetailView(m_viewModel, script);
    connect(m_detail, &WorkerScriptDetailView::backRequested, this, &WorkersView::showList);
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_detail);
    GestureGuard::endGesture();
    // Gives the page the keyboard, so its keyPressEvent() sees keys at once.
    m_detail->setFocus();
}

void WorkersView::showList()
{
    // Leaving a Worker stops reading its routes across zones, and ends its live tail (socket and session).
    m_viewModel->stopRouteLoad();
    m_viewModel->stopTail();
    m_stack->setCurrentIndex(0);
    GestureGuard::endGesture();
    if (m_detail) {
        m_stack->removeWidget(m_detail);
        // Deletion is deferred because this can run from the page's own backRequested signal, and
        // the page must outlive that call. Clearing the pointer makes reload() and detailView()
        // treat the list as current.
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_scaffold->listView()->setFocus();
}

void WorkersView::confirmDelete(const WorkerScript &script)
{
    // The dialog shows the display form of the id, but the deletion gets the script itself. The
    // callback holds its own share of the view model and a copy of the script, so it doesn't
    // depend on this screen or on the list row still existing.
    QMessageBox *box = destructiveConfirmation(
        window(), QStringLiteral("Delete Worker"),
        QStringLiteral("This permanently deletes the Worker \"%1\" and all its routes. This cannot be undone.")
            .arg(shownName(script.id)),
        QStringLiteral("Delete \"%1\"").arg(shownName(script.id)),
        [model = m_viewModel, script] { model->deleteScript(script, [](bool) {}); }, [] {}, {shownName(script.id)});
    box->setObjectName(QStringLiteral("deleteWorkerConfirm"));
    // open() returns at once, so the deletion happens later from the callback, and cancelling runs
    // the empty one.
    box->open();
}
