/*
 * Shows an account's tunnels as a searchable, paged list or grid, and puts the configuration
 * screen of one tunnel on the same stack. Changes in the view model, the search field or the
 * scaffold's paging lead to refresh(), which reads the current state again, picks the state page
 * and hands one page of tunnels to the list model. User actions go back as calls on the view
 * model, and the results of create and delete arrive in callbacks. Token and account are both
 * optional, and loading needs both. The create sheet, the delete dialog and the configuration view
 * are held in QPointers, which turn null once the widget is destroyed.
 */
#include "views/tunnels/TunnelsView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "models/SearchRule.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/components/AccountScreenHeader.h"
#include "views/components/AccountStatePages.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/GestureGuard.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSheet.h"
#include "views/components/PrimaryButton.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/ElidedName.h"
#include "views/tunnels/TunnelConfigView.h"
#include "views/tunnels/TunnelsListParts.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString tunnelSymbol = QStringLiteral("network.badge.shield.half.filled");

// Names no parent for the label; the layout or page it is added to takes it over. The colour is
// given as a role, not as a fixed QColor.
KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

// The plus tile of the header: a white plus on the primary colour.
class CreateButton : public QToolButton
{
public:
    // Neither text nor icon is set, because paintEvent() draws the whole face. The tooltip and the
    // accessible name are therefore what says in words what the tile does.
    CreateButton()
    {
        setObjectName(QStringLiteral("createTunnel"));
        setToolTip(QStringLiteral("Create tunnel"));
        setAccessibleName(QStringLiteral("Create tunnel"));
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so a disabled button fades tile and plus together.
        if (!isEnabled())
            p.setOpacity(0.4);
        p.setPen(KeyboardFocusRing::hasKeyboardFocus(this) ? QPen(palette().highlight(), 2) : Qt::NoPen);
        p.setBrush(UserPreferencesService::shared().getPrimaryColor());
        // The 1 pixel inset leaves room for the focus outline: a 2 pixel pen is centred on the
        // edge, so at 32 by 32 it covers pixels 0 to 2 and is not cut off by the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // For the fixed 32 pixel size the centre is (16, 16), so each arm of the plus runs from 10
        // to 22, plus the round caps.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
    }
};

} // namespace

// The order matters. The search bar must exist before the header is added, since addTo() takes
// both, and buildContent() must be done before the first refresh(), which writes to the labels and
// the model made there. The signals are connected after that for the same reason. Nothing is
// requested here; the first load comes from showEvent() or setContext().
TunnelsView::TunnelsView(std::optional<QString> token, std::optional<QString> accountId, QWidget *parent)
    : QWidget(parent),
      m_token(std::move(token)),
      m_accountId(std::move(accountId)),
      m_viewModel(std::make_shared<TunnelsViewModel>())
{
    setObjectName(QStringLiteral("tunnels"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    column->addWidget(m_stack);
    m_scaffold = new ListScaffold;
    m_stack->addWidget(m_scaffold);
    m_search = new ResourceSearchBar(QStringLiteral("Search tunnels..."));
    m_search->setObjectName(QStringLiteral("tunnelSearch"));
    m_search->lineEdit()->setObjectName(QStringLiteral("tunnelSearchField"));
    m_searchStrip = buildHeader()->addTo(m_scaffold, m_search);
    buildContent();

    connect(m_search, &ResourceSearchBar::textChanged, this, &TunnelsView::refresh);
    connect(m_scaffold, &ListScaffold::pagingChanged, this, &TunnelsView::refresh);
    connect(m_viewModel.get(), &TunnelsViewModel::changed, this, &TunnelsView::refresh);
    refresh();
}

TunnelsView::~TunnelsView() = default;

// Fills m_create and m_toggle on the way. The enabled state set here is the starting value;
// setContext() sets it again whenever the account changes.
AccountScreenHeader *TunnelsView::buildHeader()
{
    auto *header = new AccountScreenHeader(QStringLiteral("Zero Trust Tunnels"),
                                           QStringLiteral("Cloudflare Tunnel connectors for this account"));
    auto *create = new CreateButton;
    // Under "All Accounts" there is no account to create in.
    create->setEnabled(m_accountId.has_value());
    m_create = create;
    connect(create, &QToolButton::clicked, this, &TunnelsView::showCreateSheet);
    header->addTool(create);
    m_toggle = new ListGridModeToggle(m_mode);
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) {
        m_mode = mode;
        m_scaffold->setMode(mode);
    });
    header->addTool(m_toggle);
    return header;
}

// Gives the scaffold a page for each of its states, then the model, the two delegates and the
// list's input handling. The error and no-match labels start empty and are kept as members,
// because refresh() writes their text.
void TunnelsView::buildContent()
{
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(new QWidget));

    auto *error = new ListStatePage(12, 24);
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, DesignSystem::Color::secondaryLabel));
    m_errorText = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_errorText->setObjectName(QStringLiteral("tunnelsError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    error->add(m_errorText, {});
    error->add(tryAgainButton(QStringLiteral("tunnelsTryAgain"), [this] { reload(); }));
    m_scaffold->setStatePage(ListScaffold::State::error, error);
    // Not handed to the scaffold here: refresh() puts it in the nothingLoaded slot in place of
    // m_emptyPage while no account is set.
    m_noAccountPage = noAccountPage(QStringLiteral("Tunnels"), QStringLiteral("tunnelsNoAccount"),
                                    [this] { emit accountPickerRequested(); });

    auto *empty = new ListStatePage(12);
    m_emptyPage = empty;
    empty->add(new SymbolView(tunnelSymbol, 28, DesignSystem::color(DesignSystem::Color::secondaryLabel, 0.6)));
    empty->add(text(QStringLiteral("No tunnels"), 14, DesignSystem::Color::secondaryLabel));
    auto *createLink = new LinkButton(QStringLiteral("Create Tunnel"));
    createLink->setObjectName(QStringLiteral("emptyCreateTunnel"));
    connect(createLink, &QAbstractButton::clicked, this, &TunnelsView::showCreateSheet);
    empty->add(createLink);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    auto *noMatch = new ListStatePage(12);
    noMatch->add(new SymbolView(QStringLiteral("magnifyingglass"), 24, DesignSystem::color(DesignSystem::Color::secondaryLabel, 0.6)));
    m_noMatch = text(QString(), 14, DesignSystem::Color::secondaryLabel);
    m_noMatch->setObjectName(QStringLiteral("tunnelsNoMatch"));
    m_noMatch->setAlignment(Qt::AlignCenter);
    noMatch->add(m_noMatch, {});
    m_scaffold->setStatePage(ListScaffold::State::nothingMatching, noMatch);

    m_model = new TunnelsListModel(this);
    m_scaffold->setModel(m_model);
    // The flag tells the delegates apart: false paints rows, true paints cards. cellSize() is
    // passed as a function, so the scaffold can ask for a cell size for a given viewport width.
    m_scaffold->setDelegates(new TunnelItemDelegate(false, this), new TunnelItemDelegate(true, this),
                             &TunnelItemDelegate::cellSize);
    QListView *list = m_scaffold->listView();
    list->setObjectName(QStringLiteral("tunnelsList"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->installEventFilter(this);
    // Row numbers count within the current page, because the model holds just that page. Look
    // tunnels up through m_model; the same row in the view model's full list would be a different
    // tunnel from page two on.
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            openTunnel(m_model->tunnelAt(index.row()));
    });
    // Return reaches the scaffold, not the list's activated().
    connect(m_scaffold, &ListScaffold::rowActivated, this, [this](int row) { openTunnel(m_model->tunnelAt(row)); });
    // For a scroll area this position is in viewport coordinates, which is why indexAt() takes it
    // unchanged and the popup maps it through viewport(). A click on empty space opens no menu.
    connect(list, &QListView::customContextMenuRequested, this, [this, list](const QPoint &at) {
        const QModelIndex index = list->indexAt(at);
        if (!index.isValid())
            return;
        // Copied, not kept as an index: popup() returns at once, and a refresh while the menu is
        // open may put another tunnel in that row.
        const CloudflareTunnel tunnel = m_model->tunnelAt(index.row());
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        addCopyNameAction(menu, shownName(tunnel.name));
        menu->addSeparator();
        QAction *remove = menu->addAction(QStringLiteral("Delete"));
        connect(remove, &QAction::triggered, this, [this, tunnel] { confirmDelete(tunnel); });
        menu->popup(list->viewport()->mapToGlobal(at));
    });
    // Delete on a focused row asks, as the context menu does.
    auto *deleteKey = new QAction(list);
    deleteKey->setShortcut(QKeySequence::Delete);
    // Limits the shortcut to the moment the list itself has focus, so Delete in the search field
    // still edits the text.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteKey, &QAction::triggered, this, [this, list] {
        const QModelIndex index = list->currentIndex();
        if (index.isValid())
            confirmDelete(m_model->tunnelAt(index.row()));
    });
    list->addAction(deleteKey);
}

// Uses the same search text and the same name key as refresh(), but leaves out the paging, so the
// result can be longer than what the model holds.
QList<CloudflareTunnel> TunnelsView::filteredTunnels() const
{
    return filterBySearch(m_viewModel->tunnels(), m_search->text(), [](const CloudflareTunnel &t) { return t.name; });
}

// Brings every part that depends on data into line with the current state. It can be called
// repeatedly, as it reads the view model, the search text and the sheet afresh and keeps nothing
// from the call before.
void TunnelsView::refresh()
{
    const TunnelsViewModel &vm = *m_viewModel;
    const bool any = !vm.tunnels().isEmpty();
    m_searchStrip->setVisible(any);
    setServerText(m_errorText, vm.tunnelsErrorMessage().value_or(QString()));
    m_noMatch->setText(QStringLiteral("No tunnels match \"%1\"").arg(m_search->text()));
    // Chosen before clientPage() runs, so that an empty result meets the right page: the offer to
    // create a tunnel with an account, the account picker without one.
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, m_accountId ? m_emptyPage : m_noAccountPage);
    // Takes the full list together with the loading and error flags, and returns the tunnels of
    // the current page after the search.
    const QList<CloudflareTunnel> shown = m_scaffold->clientPage(
        vm.tunnels(), m_search->text(), [](const CloudflareTunnel &t) { return t.name; }, vm.isLoadingTunnels(),
        vm.tunnelsErrorMessage().has_value());
    m_model->setTunnels(shown);
    // The Create button follows both the typed name and the view model. A name of three spaces
    // trims to nothing and keeps it disabled, as does a change still running.
    if (m_createSheet) {
        if (auto *footer = m_createSheet->findChild<ModalFooterButtons *>())
            footer->setPrimaryDisabled(m_newTunnelName.trimmed().isEmpty() || vm.isMutating());
    }
}

// A spontaneous show comes from the window system, for instance when the window is restored.
// Skipping it means that a load follows when the application shows this screen, not when the
// desktop does.
void TunnelsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        load();
}

void TunnelsView::load()
{
    if (m_token && m_accountId)
        m_viewModel->loadTunnels(*m_token, *m_accountId);
}

// The configuration view counts as open only if it is also the stack's current page; otherwise the
// list is loaded again.
void TunnelsView::reload()
{
    if (m_configView && m_stack->currentWidget() == m_configView) {
        m_viewModel->loadConfiguration();
        return;
    }
    load();
}

// Setting the same pair again changes nothing, so an open configuration stays open. With a new
// pair both values are stored before load() reads them. If the account is now absent, Create is
// disabled, the list is reset and load() sends no request.
void TunnelsView::setContext(std::optional<QString> token, std::optional<QString> accountId)
{
    if (token == m_token && accountId == m_accountId)
        return;
    m_token = std::move(token);
    m_accountId = std::move(accountId);
    m_create->setEnabled(m_accountId.has_value());
    // Drops a configuration view that belongs to the previous account before the view model is
    // reset under it.
    showList();
    m_viewModel->reset();
    load();
}

// Replaces a configuration view that is still open, so the stack holds at most one besides the
// list. The new view gets the same view model, which is how its configuration and this list share
// one source.
void TunnelsView::openTunnel(const CloudflareTunnel &tunnel)
{
    if (m_configView) {
        m_stack->removeWidget(m_configView);
        m_configView->deleteLater();
    }
    auto *config = new TunnelConfigView(m_viewModel, tunnel);
    connect(config, &TunnelConfigView::backRequested, this, &TunnelsView::showList);
    m_configView = config;
    m_stack->addWidget(config);
    m_stack->setCurrentWidget(config);
    GestureGuard::endGesture();
    config->setFocus();
}

// Also the handler for the configuration view's own backRequested signal. That is why the view
// goes through deleteLater(): deleting it directly would destroy the sender while its signal is
// still being delivered.
void TunnelsView::showList()
{
    m_stack->setCurrentWidget(m_scaffold);
    GestureGuard::endGesture();
    if (m_configView) {
        m_stack->removeWidget(m_configView);
        m_configView->deleteLater();
        m_configView = nullptr;
    }
}

// Opens the sheet without blocking. The typed name lives in m_newTunnelName rather than in the
// field, so refresh() can judge it without knowing the field.
void TunnelsView::showCreateSheet()
{
    // A sheet that still exists blocks a second one. The account is checked here too, because the
    // link on the empty page also leads here and is not disabled.
    if (m_createSheet || !m_accountId)
        return;
    auto *sheet = new ModalSheet(this);
    sheet->setObjectName(QStringLiteral("newTunnelSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *field = new QLineEdit(m_newTunnelName);
    field->setObjectName(QStringLiteral("tunnelName"));
    field->setPlaceholderText(QStringLiteral("tunnel-name"));
    column->addWidget(field);
    auto *help = text(QStringLiteral("Creates a remotely-managed tunnel (config lives in Cloudflare). After creation, run "
                                     "cloudflared on your origin server using the Tunnel ID to bring it online."),
                      11, DesignSystem::Color::secondaryLabel);
    help->setWrapping(true);
    column->addWidget(help);

    const auto close = [this, sheet](bool clearName) {
        if (clearName)
            m_newTunnelName.clear();
        sheet->setBusy(false);
        sheet->close();
    };
    // Repeats the two conditions that disable the footer button, so a blank name or a change in
    // progress sends nothing whichever way this is called.
    const auto create = [this, sheet, close] {
        if (m_newTunnelName.trimmed().isEmpty() || m_viewModel->isMutating())
            return;
        if (!m_viewModel->hasClient()) {
            close(false);
            return;
        }
        sheet->setBusy(true);
        // The result may arrive after the sheet or the whole view is gone. Each is tested on its
        // own: without the view nothing happens, without the sheet just the name is handled.
        QPointer<TunnelsView> self(this);
        QPointer<ModalSheet> guard(sheet);
        m_viewModel->createTunnel(m_newTunnelName, [self, guard](bool success) {
            if (!self)
                return;
            if (success)
                self->m_newTunnelName.clear();
            if (guard) {
                guard->setBusy(false);
                guard->close();
            }
        });
    };
    auto *footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Create"), QString(), false, true, false,
                                          UserPreferencesService::shared().getPrimaryColor(), [close] { close(true); }, create);
    sheet->setContainer(new ModalContainer(QStringLiteral("New Tunnel"), [close] { close(true); }, content, footer));
    connect(field, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_newTunnelName = value;
        refresh();
    });
    connect(sheet, &QDialog::rejected, this, [this] { m_newTunnelName.clear(); });
    // Must come before refresh(), which finds the footer through this pointer and sets the first
    // state of the Create button.
    m_createSheet = sheet;
    refresh();
    sheet->open();
    field->setFocus();
}

QString TunnelsView::noMatchText() const
{
    return m_noMatch->text();
}

QString TunnelsView::statusText(const CloudflareTunnel &tunnel)
{
    return tunnelStatusText(tunnel);
}

// A dialog that still exists makes a second request a no-op. open() returns at once, so the
// confirm action holds its own copy of the tunnel and does not depend on the list staying as it
// is.
void TunnelsView::confirmDelete(const CloudflareTunnel &tunnel)
{
    if (m_deleteConfirmation)
        return;
    m_tunnelToDelete = tunnel;
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Tunnel"),
        QStringLiteral("This permanently deletes the tunnel \"%1\". Any active cloudflared connector using it will stop "
                       "working. This cannot be undone.")
            .arg(shownName(tunnel.name)),
        QStringLiteral("Delete \"%1\"").arg(shownName(tunnel.name)), [this, tunnel] { deleteTunnel(tunnel); },
        [this] { m_tunnelToDelete.reset(); }, {shownName(tunnel.name)});
    dialog->setObjectName(QStringLiteral("deleteTunnelConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

// Starts the deletion and, if the tunnel's configuration is open, goes back to the list straight
// away rather than in the callback. The callback tests the view first, as it may run after the
// view is destroyed.
void TunnelsView::deleteTunnel(const CloudflareTunnel &tunnel)
{
    QPointer<TunnelsView> self(this);
    m_viewModel->deleteTunnel(tunnel, [self](bool) {
        if (self)
            self->m_tunnelToDelete.reset();
    });
    if (tunnel.id == (m_configView ? m_configView->tunnel().id : QString()))
        showList();
}

QListView *TunnelsView::tunnelsList() const
{
    return m_scaffold->listView();
}

QLineEdit *TunnelsView::searchField() const
{
    return m_search->lineEdit();
}

ClientPaginationBar *TunnelsView::pagination() const
{
    return m_scaffold->clientPaging();
}

// Null while no configuration is open, so callers have to test it. The sheet and dialog getters
// below follow the same rule.
TunnelConfigView *TunnelsView::configView() const
{
    return m_configView.data();
}

ModalSheet *TunnelsView::createSheet() const
{
    return m_createSheet.data();
}

QMessageBox *TunnelsView::deleteConfirmation() const
{
    return m_deleteConfirmation.data();
}
