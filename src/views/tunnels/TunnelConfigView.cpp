/*
 * Shows one tunnel as a page and lets its public hostname routes be added and removed. The
 * constructor builds the header, ID and connectors once from m_tunnel, while the route list is
 * torn down and redrawn by refreshRoutes whenever the view model signals or an edit is made.
 * Routes are drawn from m_editable, a copy of the view model's configuration that is replaced each
 * time configPublished arrives. An edit goes from addRoute or removeRoute into save, which stores
 * the new copy, redraws and then hands it to the view model. Showing the page selects the tunnel
 * and then loads its configuration.
 */
#include "views/components/GestureGuard.h"

#include "models/HiddenCharacters.h"
#include "views/tunnels/TunnelConfigView.h"

#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/TunnelsViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSheet.h"
#include "views/components/RoundedPanel.h"
#include "views/components/RowWindow.h"
#include "views/components/SectionHeader.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/tunnels/TunnelsListParts.h"
#include "views/zone/OverviewView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Connectors and routes in view at once; a longer list scrolls inside its box.
constexpr int linesInView = 10;
constexpr int routesInView = 8;

// The label comes back without a parent; the layout that it is added to gives it one, and with
// that an owner. The same goes for the other helpers here.
KitLabel *text(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

QFont monoFont(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizes are scaled by three quarters to get points: 12 gives 9, and 11 gives 8.25, which needs
    // the setter that takes a fraction.
    font.setPointSizeF(size * 0.75);
    return font;
}

// A name or a service address: one line cut in its middle, never widening the page past the window.
NameLabel *name(const QString &value, qreal size, DesignSystem::Color role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new NameLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

// The fixed-width font is set directly, so these names do not go through setPreferenceFont as the
// ones from name() do.
NameLabel *monoName(const QString &value, int size, DesignSystem::Color role)
{
    auto *label = new NameLabel(value);
    label->setFont(monoFont(size));
    label->setRole(role);
    return label;
}

// The panel's layout must stay a QVBoxLayout: callers cast panel->layout() to that type without a
// check.
RoundedPanel *box(int padding)
{
    auto *panel = new RoundedPanel;
    panel->setRadius(8);
    panel->setFill(DesignSystem::Color::controlBackground);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return panel;
}

QToolButton *iconButton(const QString &symbol, const QColor &color, const QString &help)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    setFollowingIcon(button, symbol, color, 14);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(help);
    // The button has no text, so a screen reader has just this name to read. The route rows pass
    // an empty help text and set both strings later, when a row is filled.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

TunnelConfigView::TunnelConfigView(std::shared_ptr<TunnelsViewModel> viewModel, CloudflareTunnel tunnel, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_tunnel(std::move(tunnel))
{
    setObjectName(QStringLiteral("tunnelConfig"));
    // The view can hold the focus itself, so Escape and Alt+Left reach keyPressEvent even when no
    // control inside has it.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto *back = new LinkButton(QStringLiteral("Tunnels"));
    back->setObjectName(QStringLiteral("tunnelsBack"));
    setFollowingIcon(back, QStringLiteral("chevron.left"), UserPreferencesService::shared().getPrimaryColor(), 12);
    back->setToolTip(QStringLiteral("Back to the tunnel list"));
    connect(back, &QAbstractButton::clicked, this, &TunnelConfigView::backRequested);
    bar->addWidget(back);
    bar->addStretch(1);
    outer->addLayout(bar);
    outer->addWidget(separatorLine());

    auto *scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, which is what makes long names get cut instead of
    // making the page scroll sideways.
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->addWidget(buildHeader());
    column->addWidget(buildIdSection());
    column->addWidget(buildConnectors());
    // This creates the spinner, state label, panel and Add button that refreshRoutes and
    // refreshEnablement use without a null check, so it has to run before the first refresh below.
    column->addWidget(buildRoutes());
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // Naming this view as the context ends the connection when the view is destroyed, which
    // matters because the shared view model can live longer. A view model without a configuration
    // gives an empty one, and so no routes.
    connect(m_viewModel.get(), &TunnelsViewModel::configPublished, this, [this] {
        m_editable = m_viewModel->config().value_or(TunnelConfig{});
        refreshRoutes();
    });
    // This signal only redraws: m_editable is left as it is, so a change in loading or editing
    // state does not throw away an edit that is already on the page.
    connect(m_viewModel.get(), &TunnelsViewModel::changed, this, &TunnelConfigView::refreshRoutes);
    // Draws the first state from a default m_editable, so that visibility and enabled buttons are
    // right before any signal has come.
    refreshRoutes();
}

TunnelConfigView::~TunnelConfigView() = default;

// A tunnel without a creation date reads "Created N/A".
QString TunnelConfigView::createdText(const CloudflareTunnel &tunnel)
{
    return QStringLiteral("Created ")
        + (tunnel.createdAt ? OverviewView::formatDate(*tunnel.createdAt) : QStringLiteral("N/A"));
}

// The labels are not kept in members, so nothing updates them later: a changed name or status
// shows only in a newly built view.
QWidget *TunnelConfigView::buildHeader()
{
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = name(shownName(m_tunnel.name), 20, DesignSystem::Color::primaryLabel, QFont::DemiBold);
    title->setObjectName(QStringLiteral("tunnelName"));
    titles->addWidget(title);
    // The date as the server wrote it when it does not read as one.
    auto *created = name(createdText(m_tunnel), 12, DesignSystem::Color::secondaryLabel);
    created->setCopyLabel(QStringLiteral("Copy"));
    created->setObjectName(QStringLiteral("tunnelCreated"));
    titles->addWidget(created);
    // The name takes two shares of a short row and the status badge one, the badge no more than its text needs.
    row->addLayout(titles, 2);

    // One colour serves the faint fill, the dot and the text, so the three parts of the badge
    // always agree.
    const QColor color = tunnelStatusColor(m_tunnel);
    auto *badge = new RoundedPanel;
    badge->setObjectName(QStringLiteral("tunnelStatus"));
    badge->setRadius(6);
    badge->setFillColor(DesignSystem::withOpacity(color, 0.12));
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 5, 10, 5);
    badgeRow->setSpacing(6);
    auto *dot = new RoundedPanel;
    dot->setFixedSize(8, 8);
    // Half of the 8 pixel side, which turns the square into a circle.
    dot->setRadius(4);
    dot->setFillColor(color);
    badgeRow->addWidget(dot);
    // The server's status cut in its middle: the badge shares the row with the name and never widens it.
    auto *status = name(tunnelStatusText(m_tunnel), 12, DesignSystem::Color::primaryLabel, QFont::DemiBold);
    status->setCopyLabel(QStringLiteral("Copy"));
    status->setObjectName(QStringLiteral("tunnelStatusText"));
    status->setColor(color);
    badgeRow->addWidget(status);
    row->addWidget(badge, 1, Qt::AlignTop);
    return host;
}

QWidget *TunnelConfigView::buildIdSection()
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionHeader(QStringLiteral("Tunnel ID")));
    auto *panel = box(10);
    auto *row = new QHBoxLayout;
    auto *id = monoName(m_tunnel.id, 12, DesignSystem::Color::primaryLabel);
    id->setCopyLabel(QStringLiteral("Copy"));
    id->setObjectName(QStringLiteral("tunnelId"));
    // Selecting by keyboard as well as by mouse lets the ID be copied without the button beside
    // it.
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(id, 1);
    auto *copy = iconButton(QStringLiteral("doc.on.doc"), DesignSystem::color(DesignSystem::Color::secondaryLabel),
                            QStringLiteral("Copy Tunnel ID"));
    copy->setObjectName(QStringLiteral("copyTunnelId"));
    connect(copy, &QToolButton::clicked, this, &TunnelConfigView::copyTunnelId);
    row->addWidget(copy);
    // QLayout has no addLayout, hence the cast; it holds because box() installs a QVBoxLayout.
    static_cast<QVBoxLayout *>(panel->layout())->addLayout(row);
    column->addWidget(panel);
    return host;
}

// Picks one of two forms: a list of connectors when the tunnel carries some, or a hint on how to
// start one. A tunnel whose connection list is absent is treated like one with an empty list.
QWidget *TunnelConfigView::buildConnectors()
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QList<TunnelConnection> connections = m_tunnel.connections.value_or(QList<TunnelConnection>{});
    if (!connections.isEmpty()) {
        // The heading counts more than the list holds: 3 connections in the list and a
        // connectionsMore of 2 give "Active Connectors (5)".
        column->addWidget(sectionHeader(QStringLiteral("Active Connectors (%1)").arg(connections.size() + m_tunnel.connectionsMore)));
        auto *panel = box(0);
        // The connectors are only shown: the first ones are kept, the rest counted, and only the rows in view exist.
        const QList<TunnelConnection> shown = connections.mid(0, shownListEntries);
        // RowWindow gets two callbacks: make builds a row with blank labels and fill writes one
        // entry into it. The object names set here are how fill finds the labels, so a renamed
        // label must be renamed in both places, or findChild returns null and setText crashes.
        const auto make = [] {
            auto *holder = new QWidget;
            auto *lines = new QVBoxLayout(holder);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("connector"));
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(8);
            row->addWidget(new SymbolView(QStringLiteral("dot.radiowaves.left.and.right"), 14,
                                          DesignSystem::color(DesignSystem::Color::green)));
            // The place and the address as the server wrote them, each cut in its middle: in a short row the place
            // takes two shares and the address one, the address (at the right) no more than it needs.
            auto *colo = name(QString(), 14, DesignSystem::Color::primaryLabel);
            colo->setCopyLabel(QStringLiteral("Copy"));
            colo->setObjectName(QStringLiteral("connectorColo"));
            row->addWidget(colo, 2);
            auto *ip = monoName(QString(), 11, DesignSystem::Color::secondaryLabel);
            ip->setCopyLabel(QStringLiteral("Copy"));
            ip->setObjectName(QStringLiteral("connectorOrigin"));
            ip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            row->addWidget(ip, 1);
            lines->addWidget(line);
            lines->addWidget(separatorLine());
            return holder;
        };
        // The list is captured by value because RowWindow calls this after buildConnectors has
        // returned and its locals are gone. The entry must be below shown.size(), which setCount
        // below ensures.
        const auto fill = [shown](QWidget *holder, int entry) {
            const TunnelConnection &connection = shown.at(entry);
            holder->findChild<NameLabel *>(QStringLiteral("connectorColo"))
                ->setText(connection.coloName.value_or(QStringLiteral("Unknown region")));
            holder->findChild<NameLabel *>(QStringLiteral("connectorOrigin"))->setText(connection.originIP.value_or(QString()));
        };
        auto *rows = new RowWindow(linesInView, make, fill);
        rows->setObjectName(QStringLiteral("connectorRows"));
        rows->setCount(int(shown.size()));
        panel->layout()->addWidget(rows);
        // The total is the same one the heading shows, so connections known only through
        // connectionsMore are counted here too. No label is made when there is no text.
        if (const QString more = moreEntriesText(connections.size() + m_tunnel.connectionsMore, shown.size()); !more.isEmpty()) {
            auto *label = text(more, 12, DesignSystem::Color::secondaryLabel);
            label->setObjectName(QStringLiteral("moreConnectors"));
            label->setContentsMargins(10, 8, 10, 8);
            panel->layout()->addWidget(label);
        }
        column->addWidget(panel);
    } else {
        column->addWidget(sectionHeader(QStringLiteral("Connectors")));
        auto *panel = box(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle"), 14, DesignSystem::Color::secondaryLabel),
                       0, Qt::AlignTop);
        const QString code = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        // The family name is put inside an HTML attribute, so it is escaped: a double quote in it
        // would otherwise end the attribute early.
        auto *hint = new QLabel(QStringLiteral("No active cloudflared connector. Run <span style=\"font-family:'%1'\">"
                                               "cloudflared tunnel run</span> on your origin server with this Tunnel ID "
                                               "to bring it online.")
                                    .arg(code.toHtmlEscaped()));
        hint->setObjectName(QStringLiteral("connectorHint"));
        // The span is markup, so the format is stated instead of being left to QLabel's detection.
        hint->setTextFormat(Qt::RichText);
        hint->setWordWrap(true);
        hint->setFont(UserPreferencesService::shared().getFont(12));
        followPaletteColor(hint, QPalette::WindowText, DesignSystem::Color::secondaryLabel);
        row->addWidget(hint, 1);
        static_cast<QVBoxLayout *>(panel->layout())->addLayout(row);
        column->addWidget(panel);
    }
    return host;
}

// Creates the parts that stay for the life of the view and stores pointers to them; refreshRoutes
// later decides which of them show and fills the panel. All are left without text or rows here.
QWidget *TunnelConfigView::buildRoutes()
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionHeader(QStringLiteral("Public Hostname Routes")));
    titleRow->addStretch(1);
    auto *add = new LinkButton(QStringLiteral("Add Route"));
    add->setObjectName(QStringLiteral("addRoute"));
    setFollowingIcon(add, QStringLiteral("plus"), UserPreferencesService::shared().getPrimaryColor(), 12);
    connect(add, &QAbstractButton::clicked, this, &TunnelConfigView::showAddRouteSheet);
    m_addRoute = add;
    titleRow->addWidget(add);
    column->addLayout(titleRow);

    m_routesSpinner = new ActivityIndicator(16);
    column->addWidget(m_routesSpinner, 0, Qt::AlignLeft);
    m_routesState = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_routesState->setObjectName(QStringLiteral("routesState"));
    m_routesState->setWrapping(true);
    column->addWidget(m_routesState);
    auto *panel = box(0);
    // The same panel is kept twice: m_routesHost to show or hide it, m_routesBox to empty and
    // refill it.
    m_routesHost = panel;
    m_routesBox = static_cast<QVBoxLayout *>(panel->layout());
    column->addWidget(panel);
    return host;
}

// Redraws the whole route section from m_editable and the view model's state. It runs after a
// published configuration, after any other change the view model reports and inside save.
// Enablement is refreshed last, because the trash buttons are new each time and start enabled.
void TunnelConfigView::refreshRoutes()
{
    const TunnelsViewModel &vm = *m_viewModel;
    // Rows are rebuilt from the editable configuration; each row knows its rule's position.
    while (QLayoutItem *item = m_routesBox->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A click on a trash button leads here through removeRoute and save, so the button's
            // own row may be among these. Deleting it at once would destroy the sender while its
            // signal is still running. Since deleteLater waits for the event loop, the old row is
            // hidden first.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that item does not delete its widget.
        delete item;
    }
    // These plain pointers belong to the rows just scheduled for deletion and would dangle if
    // kept.
    m_removeButtons.clear();
    // Maps a shown position to a position in the ingress list. With indexes of 0 and 2, the second
    // row shows rule 2, not rule 1.
    const QList<int> indexes = m_editable.routeIndexes();
    const auto make = [this] {
        auto *holder = new QWidget;
        auto *lines = new QVBoxLayout(holder);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("route"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(10, 8, 10, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *host = name(QString(), 14, DesignSystem::Color::primaryLabel);
        host->setObjectName(QStringLiteral("routeHostname"));
        texts->addWidget(host);
        auto *service = monoName(QString(), 11, DesignSystem::Color::secondaryLabel);
        service->setObjectName(QStringLiteral("routeService"));
        service->setCopyLabel(QStringLiteral("Copy"));
        texts->addWidget(service);
        row->addLayout(texts, 1);
        auto *remove = iconButton(QStringLiteral("trash"), DesignSystem::color(DesignSystem::Color::red), QString());
        remove->setObjectName(QStringLiteral("removeRoute"));
        // The entry is asked for at the moment of the click, not stored when the row is made,
        // because make does not know which entry fill will put in the row.
        connect(remove, &QToolButton::clicked, this, [this, remove] { removeRoute(RowWindow::entryOf(remove)); });
        row->addWidget(remove);
        lines->addWidget(line);
        lines->addWidget(separatorLine());
        return holder;
    };
    // The rows fill from the configuration they were made for; a new one draws them again.
    const auto fill = [rules = m_editable.ingress, indexes](QWidget *holder, int shown) {
        // The rules and the indexes were copied together, so a position taken from one fits the
        // other even after m_editable has been replaced.
        const TunnelIngressRule &rule = rules.at(indexes.at(shown));
        const QString hostname = shownName(rule.hostname.value_or(QString()));
        holder->findChild<NameLabel *>(QStringLiteral("routeHostname"))->setText(hostname);
        holder->findChild<NameLabel *>(QStringLiteral("routeService"))->setText(shownName(rule.service));
        auto *remove = holder->findChild<QToolButton *>(QStringLiteral("removeRoute"));
        // The button was made without a help text; it gets one here each time the row is filled,
        // so the text names the route that the row shows now.
        remove->setToolTip(QStringLiteral("Remove route %1").arg(hostname));
        remove->setAccessibleName(remove->toolTip());
    };
    // Where the list was scrolled to stays when it is drawn again.
    const int first = m_routeRows ? m_routeRows->firstShown() : 0;
    // The old window is only waiting for deletion, so it could still answer firstShown above. From
    // here on m_routeRows means the new one, and the old position is no longer at hand.
    m_routeRows = new RowWindow(routesInView, make, fill);
    m_routeRows->setObjectName(QStringLiteral("routeRows"));
    // The count is capped before the scroll position is restored, so the position is applied to a
    // list that already has its entries.
    m_routeRows->setCount(int(std::min<qsizetype>(indexes.size(), shownListEntries)));
    m_routeRows->setFirstShown(first);
    m_routesBox->addWidget(m_routeRows);
    if (const QString more = moreEntriesText(indexes.size(), m_routeRows->count()); !more.isEmpty()) {
        auto *label = text(more, 12, DesignSystem::Color::secondaryLabel);
        label->setObjectName(QStringLiteral("moreRoutes"));
        label->setContentsMargins(10, 8, 10, 8);
        m_routesBox->addWidget(label);
    }
    // These are the buttons of the row widgets that the window holds, which can be fewer than the
    // routes. A place in this list is therefore not a route position; RowWindow::entryOf gives
    // that.
    for (QWidget *holder : m_routeRows->rows())
        m_removeButtons << holder->findChild<QToolButton *>(QStringLiteral("removeRoute"));

    m_routesSpinner->setVisible(vm.isLoadingConfig());
    QString state;
    // One state wins at a time: loading shows the spinner without text, then comes an error, then
    // the text for an empty list. An error also hides the rows below, even when m_editable still
    // has routes.
    if (!vm.isLoadingConfig()) {
        if (vm.configErrorMessage())
            state = *vm.configErrorMessage();
        else if (indexes.isEmpty())
            state = QStringLiteral("No public hostname routes configured. Traffic to this tunnel will 404.");
    }
    setServerText(m_routesState, state);
    m_routesState->setVisible(!state.isEmpty());
    m_routesHost->setVisible(!vm.isLoadingConfig() && !vm.configErrorMessage() && !indexes.isEmpty());
    refreshEnablement();
}

// Puts the view model's single answer on the Add button and on the trash buttons held now.
// addRoute and removeRoute ask again themselves, since they can be called without a button.
void TunnelConfigView::refreshEnablement()
{
    const bool editable = m_viewModel->canEditRoutes();
    m_addRoute->setEnabled(editable);
    for (QAbstractButton *button : m_removeButtons)
        button->setEnabled(editable);
}

QStringList TunnelConfigView::shownRouteHostnames() const
{
    // isHidden gives what refreshRoutes last set on the panel itself. isVisible would also be
    // false whenever the page around it is not on screen.
    if (m_routesHost->isHidden())
        return {};
    QStringList out;
    // Hostnames are returned as the configuration has them, without shownName, and the list is not
    // cut at shownListEntries as the rows are.
    for (int index : m_editable.routeIndexes())
        out << m_editable.ingress[index].hostname.value_or(QString());
    return out;
}

QString TunnelConfigView::routesStateText() const
{
    // The label was written by setServerText, so it is read back with the matching function
    // instead of its plain text.
    return m_routesState->isHidden() ? QString() : shownServerText(m_routesState);
}

ModalSheet *TunnelConfigView::addRouteSheet() const
{
    // Null when no sheet exists: the QPointer clears itself once the closed sheet is deleted.
    return m_sheet.data();
}

QList<QAbstractButton *> TunnelConfigView::removeButtons() const
{
    return m_removeButtons;
}

void TunnelConfigView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. It must not start another load, as a new configuration would replace m_editable.
    if (event->spontaneous())
        return;
    // The tunnel has to be selected first, because loadConfiguration takes no argument saying
    // which one to load.
    m_viewModel->setSelectedTunnel(m_tunnel);
    m_viewModel->loadConfiguration();
}

void TunnelConfigView::keyPressEvent(QKeyEvent *event)
{
    // The modifier is tested as one bit, so Alt+Left still works with a further modifier held.
    // Other keys go to the base class, which ignores them and so lets the parent widget have them.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        emit backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TunnelConfigView::copyTunnelId()
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    // The ID comes from the tunnel and not from the label, whose drawn text may be cut in the
    // middle.
    clipboard->setText(m_tunnel.id);
    StatusBarService::shared().show(QStringLiteral("Tunnel ID copied"), StatusBarType::success, 4.0);
}

// The edit is stored and drawn before the save starts, so it shows at once and the next edit
// builds on it. If the view model then publishes a configuration, that one takes its place.
void TunnelConfigView::save(const TunnelConfig &config)
{
    m_editable = config;
    refreshRoutes();
    m_viewModel->saveConfiguration(config, {});
}

void TunnelConfigView::addRoute(const QString &hostname, const QString &service)
{
    // Without permission to edit, the call does nothing. The two texts are passed on exactly as
    // given.
    if (!m_viewModel->canEditRoutes())
        return;
    save(m_editable.addingRoute(hostname, service));
}

void TunnelConfigView::removeRoute(int shownIndex)
{
    // The argument counts shown routes, while removingRule wants a rule position. With indexes of
    // 0 and 2, removeRoute(1) removes rule 2, and a shownIndex of 2 or -1 is ignored.
    const QList<int> indexes = m_editable.routeIndexes();
    if (!m_viewModel->canEditRoutes() || shownIndex < 0 || shownIndex >= indexes.size())
        return;
    // The next route's trash takes this one's place at once: the rest of the gesture must not reach it.
    GestureGuard::endGesture();
    save(m_editable.removingRule(indexes[shownIndex]));
}

void TunnelConfigView::showAddRouteSheet()
{
    // One sheet at a time: m_sheet stays set until the open one is deleted.
    if (m_sheet || !m_viewModel->canEditRoutes())
        return;
    // The typed values live in members and outlast a sheet. Left over from the last one, they
    // would let Add act while the new fields are still empty.
    m_newRouteHostname.clear();
    m_newRouteService.clear();
    auto *sheet = new ModalSheet(this);
    sheet->setObjectName(QStringLiteral("addRouteSheet"));
    // Deletion on close is what resets m_sheet to null; without it the check at the top would
    // refuse every later sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto label = [](const QString &value) {
        auto *l = new KitLabel(value);
        l->setSystemFont(12, QFont::DemiBold);
        l->setRole(DesignSystem::Color::secondaryLabel);
        return l;
    };
    auto *hostGroup = new QVBoxLayout;
    hostGroup->setSpacing(6);
    hostGroup->addWidget(label(QStringLiteral("Hostname")));
    auto *hostField = new QLineEdit;
    hostField->setObjectName(QStringLiteral("routeHostnameField"));
    hostField->setPlaceholderText(QStringLiteral("app.example.com"));
    hostGroup->addWidget(hostField);
    column->addLayout(hostGroup);
    auto *serviceGroup = new QVBoxLayout;
    serviceGroup->setSpacing(6);
    serviceGroup->addWidget(label(QStringLiteral("Service")));
    auto *serviceField = new QLineEdit;
    serviceField->setObjectName(QStringLiteral("routeServiceField"));
    serviceField->setPlaceholderText(QStringLiteral("http://localhost:8080"));
    serviceGroup->addWidget(serviceField);
    auto *hint = new KitLabel(QStringLiteral("e.g. http://localhost:8080, https://10.0.0.5:443, ssh://localhost:22"));
    hint->setSystemFont(10);
    hint->setRole(DesignSystem::Color::secondaryLabel);
    serviceGroup->addWidget(hint);
    column->addLayout(serviceGroup);

    // Only spaces and tabs count as blank. An empty string passes through the loop untouched and
    // is blank as well, while " a" is not.
    const auto blank = [](const QString &value) {
        for (const QChar c : value) {
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                return false;
        }
        return true;
    };
    const auto disabled = [this, blank] { return blank(m_newRouteHostname) || blank(m_newRouteService); };
    // The condition is tested again here, so the action does not depend on the footer having
    // disabled its button.
    const auto add = [this, sheet, disabled] {
        if (disabled())
            return;
        addRoute(m_newRouteHostname, m_newRouteService);
        sheet->close();
    };
    auto *footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Add"), QString(), false, true, false,
                                          UserPreferencesService::shared().getPrimaryColor(), [sheet] { sheet->close(); }, add);
    sheet->setContainer(new ModalContainer(QStringLiteral("Add Public Hostname Route"), [sheet] { sheet->close(); }, content, footer));
    connect(hostField, &QLineEdit::textChanged, this, [this, footer, disabled](const QString &value) {
        // The member must be stored before disabled() is called, because that reads the members
        // and not the value handed to this slot.
        m_newRouteHostname = value;
        footer->setPrimaryDisabled(disabled());
    });
    connect(serviceField, &QLineEdit::textChanged, this, [this, footer, disabled](const QString &value) {
        m_newRouteService = value;
        footer->setPrimaryDisabled(disabled());
    });
    m_sheet = sheet;
    sheet->open();
    // Focus is asked for once the sheet is open, so that typing starts in the hostname field.
    hostField->setFocus();
}
