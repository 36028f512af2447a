/*
 * Builds the zones screen: a stack of bars over one list that shows rows or cards, with a paging
 * footer and pages for loading, empty and failed reads. The zones view model and the selection
 * model hold the data; their change signals lead to refresh() or refreshSelection(), which rewrite
 * the widgets from them. User input goes two ways: searching, paging, page size and selecting call
 * the models directly, while opening, adding, importing, reloading and the bulk actions leave as
 * signals for the owner. The builders fill the member pointers that the refresh methods use
 * without a null check, so they have to run before the first refresh.
 */
#include "views/sites/SitesView.h"

#include "config/DesignSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "viewmodels/ZonesViewModel.h"
#include "views/components/AccountStatePages.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/EntryFocus.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/TabOrder.h"
#include "views/components/ToolbarIconButton.h"
#include "views/components/ElidedName.h"
#include "views/components/PreferenceFont.h"
#include "views/sites/ZoneCardDelegate.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/sites/SitesViewParts.h"
#include "views/sites/ZonesListModel.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SitesViewParts;

// The token and account are passed as functions and asked at the moment of a request, so a search
// or page turn uses the values of that moment, not those from when the view was built. The build
// order matters: buildContent() uses the search field from buildSearch(), setViewMode() needs the
// toggle from buildHeader(), and refresh() touches widgets from nearly all the builders.
SitesView::SitesView(std::shared_ptr<ZonesViewModel> zones, std::shared_ptr<ZoneSelectionModel> selection,
                     std::function<std::optional<QString>()> token, std::function<std::optional<QString>()> accountId,
                     ListGridMode mode, const QString &searchText, QWidget *parent)
    : QWidget(parent),
      m_zones(std::move(zones)),
      m_selection(std::move(selection)),
      m_token(std::move(token)),
      m_accountId(std::move(accountId)),
      m_mode(mode)
{
    setObjectName(QStringLiteral("sites"));
    // The scaffold comes first because the bars, the list, the footer and the state pages are all
    // handed to it. The bars are added in the order they are meant to be read, from header to
    // selection bar.
    m_scaffold = ListScaffold::fill(this);
    m_scaffold->addBar(buildHeader());
    m_scaffold->addBar(divider());
    m_scaffold->addBar(buildInfoBar());
    m_scaffold->addBar(divider());
    m_scaffold->addBar(buildSearch());
    m_scaffold->addBar(divider());
    // The selection bar keeps its place while hidden: rows must not move under the pointer when it comes.
    m_scaffold->addBar(buildSelectionBar());
    m_selectionDivider = divider();
    m_scaffold->addBar(m_selectionDivider);
    // refreshSelection() hides both the bar and its divider, so both need the policy; with one
    // left out, the rows would still shift by that one's height.
    for (QWidget *kept : {m_selectionBar, m_selectionDivider}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }
    buildContent();

    // Set before textChanged is connected, so the text the view starts with neither emits
    // searchTextChanged nor starts a search. Text set after this point does both, whether it is
    // typed or set by code.
    m_search->setText(searchText);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &value) {
        // The owner hears of the new text even when there is no token; just the server search is
        // dropped then. The account may be absent and is passed on as it is.
        emit searchTextChanged(value);
        const auto token = m_token();
        if (!token)
            return;
        m_zones->searchZones(*token, m_accountId(), value);
    });
    // The centre is shared by the whole app, so names other than this one are passed over. With
    // `this` as context, the connection ends with the view.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == QLatin1String("com.larkspan.focusSearch"))
            focusSearchField();
    });

    // A load may fire several of these, and each runs the full refresh(), so refresh() has to give
    // the same result when repeated. The braced list needs one common pointer type: a signal with
    // different parameters has to be connected on its own.
    auto *vm = m_zones.get();
    for (auto signal : {&ZonesViewModel::zonesChanged, &ZonesViewModel::isLoadingChanged, &ZonesViewModel::currentPageChanged,
                        &ZonesViewModel::perPageChanged, &ZonesViewModel::totalCountChanged, &ZonesViewModel::totalPagesChanged,
                        &ZonesViewModel::errorMessageChanged, &ZonesViewModel::readErrorChanged})
        connect(vm, signal, this, &SitesView::refresh);
    connect(m_selection.get(), &ZoneSelectionModel::selectionChanged, this, &SitesView::refreshSelection);
    connect(m_selection.get(), &ZoneSelectionModel::isBulkDeletingChanged, this, &SitesView::refreshSelection);
    // The select-all box is tinted by the selection: after its button took the new appearance.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::appearanceApplied, this, &SitesView::refreshSelection);
    // The toggle already got the mode in buildHeader(), but the scaffold gets it here, before the
    // first refresh() gives it a status to show.
    setViewMode(mode);
    refresh();
}

SitesView::~SitesView() = default;

QWidget *SitesView::buildHeader()
{
    auto *bar = new Fill(DesignSystem::Color::controlBackground);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    row->addWidget(text(QStringLiteral("Sites"), 20, DesignSystem::Color::primaryLabel, QFont::DemiBold));
    row->addStretch(1);
    auto *import = new ToolbarIconButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import Zones"),
                                         [this] { emit importZonesRequested(); });
    import->setObjectName(QStringLiteral("importZones"));
    auto *add = new ToolbarIconButton(QStringLiteral("plus"), QStringLiteral("Add New Site"), [this] { emit addZoneRequested(); });
    add->setObjectName(QStringLiteral("addSite"));
    auto *refreshButton = new ToolbarIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), [this] {
        // The view does not reload by itself: it names the page it is on and leaves the work to
        // the owner. The accounts are asked for as well, which the error page's "Try Again" does
        // not do.
        emit reloadRequested(m_zones->currentPage(), true);
        emit refreshAccountsRequested();
    });
    refreshButton->setObjectName(QStringLiteral("refresh"));
    row->addWidget(import);
    row->addWidget(add);
    row->addWidget(refreshButton);
    m_toggle = new ListGridModeToggle(m_mode);
    // The mode is applied here first and then announced, so the view has already switched when
    // viewModeChanged reaches its listeners.
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, [this](ListGridMode mode) {
        setViewMode(mode);
        emit viewModeChanged(mode);
    });
    row->addWidget(m_toggle);
    return bar;
}

QWidget *SitesView::buildInfoBar()
{
    auto *bar = new Fill(DesignSystem::Color::controlBackground);
    auto *row = new CompactingRow(bar);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(12);
    auto *selectAll = plainButton(QStringLiteral("square"), QStringLiteral("Select All"),
                                  named(DesignSystem::Color::secondaryLabel), 16);
    selectAll->setObjectName(QStringLiteral("selectAll"));
    m_selectAll = selectAll;
    // Passes the zones of the current page, not the whole account: with 50 of 120 zones listed,
    // the box works on those 50.
    connect(selectAll, &QToolButton::clicked, this, [this] { m_selection->toggleSelectAll(m_zones->zones()); });
    row->addWidget(selectAll);
    m_infoCount = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_infoCount->setObjectName(QStringLiteral("infoCount"));
    row->addWidget(m_infoCount);
    row->addStretch(1);
    // Both labels and the box share one parent so that refresh() can show or hide them with a
    // single call.
    m_perPageBox = new QWidget;
    auto *perPage = new QHBoxLayout(m_perPageBox);
    perPage->setContentsMargins(0, 0, 0, 0);
    perPage->setSpacing(6);
    perPage->addWidget(text(QStringLiteral("Show:"), 12, DesignSystem::Color::secondaryLabel));
    m_perPage = new QComboBox;
    m_perPage->setObjectName(QStringLiteral("perPage"));
    m_perPage->setFixedWidth(60);
    for (int value : {10, 50, 100})
        m_perPage->addItem(QString::number(value), value);
    // findData() gives -1 for a size that is not on offer; max() turns that into 0, so the box
    // shows its first entry instead of going blank.
    m_perPage->setCurrentIndex(std::max(0, m_perPage->findData(m_zones->perPage())));
    // activated comes from the user's choice and not from setCurrentIndex(), so refresh() can set
    // the box without starting a reload. The reload begins at page 1 because the old page number
    // may not exist at the new size: 120 zones make 12 pages of 10 but 3 pages of 50.
    connect(m_perPage, &QComboBox::activated, this, [this](int index) {
        m_zones->setPerPage(m_perPage->itemData(index).toInt());
        emit reloadRequested(1, false);
    });
    perPage->addWidget(m_perPage);
    perPage->addWidget(text(QStringLiteral("per page"), 12, DesignSystem::Color::secondaryLabel));
    row->addWidget(m_perPageBox);
    return bar;
}

QWidget *SitesView::buildSearch()
{
    auto *host = new QWidget;
    auto *outer = new QHBoxLayout(host);
    outer->setContentsMargins(20, 10, 20, 10);
    auto *plate = new Fill(DesignSystem::Color::controlBackground, 6);
    auto *row = new QHBoxLayout(plate);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 14, DesignSystem::Color::secondaryLabel));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search domains..."));
    // The plate behind is the visible field, so the line edit gives up its own frame, background
    // and macOS focus ring.
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    setPreferenceFont(m_search, 13);
    row->addWidget(m_search, 1);
    outer->addWidget(plate);
    return host;
}

QWidget *SitesView::buildSelectionBar()
{
    auto *bar = new SelectionBar(DesignSystem::Color::controlBackground);
    m_selectionBar = bar;
    QList<QToolButton *> compacting;
    auto *row = new CompactingRow(bar);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(8);
    const QColor primary = UserPreferencesService::shared().getPrimaryColor();
    auto *chip = new QWidget;
    chip->setAutoFillBackground(true);
    // The closure reads the primary colour anew when it runs, and starts from the chip's current
    // palette so that its other colours are kept.
    followAppearance(chip, [chip] {
        QPalette chipPalette = chip->palette();
        chipPalette.setColor(QPalette::Window,
                             DesignSystem::withOpacity(UserPreferencesService::shared().getPrimaryColor(), 0.08));
        chip->setPalette(chipPalette);
    });
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(8, 4, 8, 4);
    chipRow->setSpacing(4);
    chipRow->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, primary));
    m_selectedCount = new KitLabel;
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    m_selectedCount->setPreferenceFont(12, QFont::DemiBold);
    m_selectedCount->setColor(primary);
    chipRow->addWidget(m_selectedCount);
    row->addWidget(chip);
    row->addWidget(divider(Qt::Vertical, 16));

    // One entry describes one bulk button: its object name, icon, label, colour and the signal
    // that a click emits. The object name is what button() finds it by.
    struct Spec
    {
        const char *name;
        const char *icon;
        const char *label;
        std::function<QColor()> color;
        void (SitesView::*signal)();
    };
    const auto accent = [] { return UserPreferencesService::shared().getPrimaryColor(); };
    const QList<Spec> specs = {
        {"addDNS", "plus.circle", "Add DNS", accent, &SitesView::bulkDNSUpdateRequested},
        {"updateDNS", "pencil", "Update DNS", accent, &SitesView::bulkDNSUpdateRecordsRequested},
        {"deleteDNS", "trash", "Delete DNS", named(DesignSystem::Color::orange), &SitesView::bulkDNSDeleteRequested},
        {"export", "square.and.arrow.up", "Export", accent, &SitesView::exportZonesRequested},
        {"deleteZone", "trash.fill", "Delete Zone", named(DesignSystem::Color::red), &SitesView::deleteZonesRequested},
    };
    for (int i = 0; i < specs.size(); ++i) {
        const Spec &spec = specs[i];
        // The divider sets "Delete Zone" apart from the actions before it. The index is that
        // entry's place in the list, so adding, removing or moving entries ahead of it means
        // changing this number.
        if (i == 4)
            row->addWidget(divider(Qt::Vertical, 16));
        auto *button = plainButton(QString::fromLatin1(spec.icon), QString::fromLatin1(spec.label), spec.color);
        button->setObjectName(QString::fromLatin1(spec.name));
        // `spec` refers into a list that is gone once this method returns, so the click handler
        // keeps its own copy of the signal pointer.
        auto signal = spec.signal;
        connect(button, &QToolButton::clicked, this, [this, signal] {
            // The model is asked at the moment of the click, in addition to refreshSelection()
            // disabling the buttons while a bulk delete runs.
            if (!m_selection->isBulkDeleting())
                emit(this->*signal)();
        });
        // refreshSelection() casts each bulk button's graphics effect to this type without
        // checking it. A button added to m_bulkButtons without an opacity effect, or given another
        // kind later, would break that cast.
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
        m_bulkButtons << button;
        compacting << button;
        row->addWidget(button);
    }
    row->setCompacting(compacting);
    row->addStretch(1);
    auto *clear = plainButton(QString(), QStringLiteral("Clear"), named(DesignSystem::Color::secondaryLabel));
    clear->setObjectName(QStringLiteral("clearSelection"));
    connect(clear, &QToolButton::clicked, this, [this] { m_selection->clear(); });
    row->addWidget(clear);
    return bar;
}

// Sets up what lies below the bars: one model, drawn by a row or a card delegate depending on the
// mode, and a page for each state without a list. The pages are built once; refresh() later
// changes their texts and passes the status by which the scaffold picks what to show.
void SitesView::buildContent()
{
    auto *loadingText = text(QStringLiteral("Loading zones…"), 14, DesignSystem::Color::secondaryLabel);
    loadingText->setAlignment(Qt::AlignCenter);
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(loadingText));

    m_model = new ZonesListModel(this);
    auto *rowDelegate = new ZoneRowDelegate(this);
    auto *cardDelegate = new ZoneCardDelegate(this);
    m_list = m_scaffold->listView();
    tabStraightTo(m_search, m_list);
    // Back from a zone by the keyboard, the keys are on the zones again.
    setEntryFocus(this, [list = m_list] { return list; });
    m_list->setObjectName(QStringLiteral("zonesList"));
    offerWholeNames(m_list, [](const QModelIndex &index) { return index.data().toString(); }, true);
    m_scaffold->setModel(m_model);
    m_scaffold->setDelegates(rowDelegate, cardDelegate, &ZoneCardDelegate::cellSize);
    // Both delegates get the same wiring, so a zone toggles and opens alike in either mode. A
    // toggle carries the zone's id, an open request its row.
    const auto wire = [this](ZoneItemDelegate *delegate) {
        connect(delegate, &ZoneItemDelegate::toggleRequested, this,
                [this](const QString &id) { m_selection->toggleZoneSelection(id); });
        connect(delegate, &ZoneItemDelegate::openRequested, this, [this](int row) { emit openZoneRequested(m_model->zoneAt(row)); });
    };
    wire(rowDelegate);
    wire(cardDelegate);
    // The scaffold's own signals end in the same actions as the delegates'. They carry a row
    // number, which is looked up in the model when the signal arrives, so it must be a row of the
    // zones held at that time.
    connect(m_scaffold, &ListScaffold::rowActivated, this, [this](int row) { emit openZoneRequested(m_model->zoneAt(row)); });
    connect(m_scaffold, &ListScaffold::rowToggleRequested, this,
            [this](int row) { m_selection->toggleZoneSelection(m_model->zoneAt(row).id); });
    m_scaffold->setFooter(buildPagingFooter());

    // One page for no zones and no match: the search runs on the server, which says only "none".
    auto *empty = new ListStatePage(16, 32);
    auto *plate = new Fill(DesignSystem::Color::blue, 20);
    QColor plateColor = DesignSystem::Brand::accent();
    plateColor.setAlphaF(0.1);
    plate->setFixedColor(plateColor);
    plate->setObjectName(QStringLiteral("emptyPlate"));
    plate->setFixedSize(72, 72);
    auto *plateLayout = new QVBoxLayout(plate);
    plateLayout->addWidget(new SymbolView(QStringLiteral("globe.americas"), 30, DesignSystem::Brand::accent()), 0,
                           Qt::AlignCenter);
    empty->add(plate);
    // The title stays the same for an empty account and a search without matches. refresh() tells
    // the two apart through the message and the "Add Zone" button.
    m_emptyTitle = text(QStringLiteral("No domains found"), 18, DesignSystem::Color::primaryLabel, QFont::DemiBold);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->add(m_emptyTitle, {});
    m_emptyMessage = text(QString(), 14, DesignSystem::Color::secondaryLabel);
    m_emptyMessage->setObjectName(QStringLiteral("emptyMessage"));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWrapping(true);
    empty->add(m_emptyMessage, {});
    auto *addZone = new PrimaryButton(QStringLiteral("Add Zone"));
    addZone->setObjectName(QStringLiteral("emptyAddZone"));
    addZone->setSymbol(QStringLiteral("plus.circle.fill"));
    connect(addZone, &QPushButton::clicked, this, [this] { emit addZoneRequested(); });
    m_emptyButton = addZone;
    empty->add(addZone);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    // A read that failed is told as such, never as an account without zones.
    auto *error = new ListStatePage(16, 32);
    error->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, DesignSystem::Color::secondaryLabel));
    m_errorText = text(QString(), 14, DesignSystem::Color::secondaryLabel);
    m_errorText->setObjectName(QStringLiteral("zonesError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    error->add(m_errorText, {});
    // Asks for the current page again, so a failed read of page 3 is retried as page 3.
    error->add(tryAgainButton(QStringLiteral("zonesTryAgain"), [this] { emit reloadRequested(m_zones->currentPage(), true); }));
    m_scaffold->setStatePage(ListScaffold::State::error, error);
}

// Pages of the server's listing: the divider stays, the row shows from two pages on.
QWidget *SitesView::buildPagingFooter()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider());
    m_footer = new Fill(DesignSystem::Color::controlBackground);
    column->addWidget(m_footer);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(20, 8, 20, 8);
    m_pageText = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    m_pageText->setObjectName(QStringLiteral("pageText"));
    m_footerCount = text(QString(), 12, DesignSystem::Color::secondaryLabel);
    footer->addWidget(m_pageText);
    footer->addStretch(1);
    footer->addWidget(m_footerCount);
    footer->addStretch(1);
    auto *previous = new QToolButton;
    previous->setObjectName(QStringLiteral("previousPage"));
    auto *next = new QToolButton;
    next->setObjectName(QStringLiteral("nextPage"));
    // Registered once, on `next`, but draws both arrows: the tint is baked into the icons, so they
    // have to be made again for a new appearance.
    followAppearance(next, [previous, next] {
        const QColor tint = DesignSystem::color(DesignSystem::Color::primaryLabel);
        previous->setIcon(Symbols::tinted(QStringLiteral("chevron.left"), tint, 12));
        next->setIcon(Symbols::tinted(QStringLiteral("chevron.right"), tint, 12));
    });
    m_previous = previous;
    m_next = next;
    footer->addWidget(previous);
    footer->addSpacing(8);
    footer->addWidget(next);
    // Without a token the click does nothing. The page limits are not checked here; refresh()
    // keeps the button disabled where there is no page to go to.
    connect(previous, &QToolButton::clicked, this, [this] {
        if (const auto token = m_token())
            m_zones->previousPage(*token, m_accountId());
    });
    connect(next, &QToolButton::clicked, this, [this] {
        if (const auto token = m_token())
            m_zones->nextPage(*token, m_accountId());
    });
    return box;
}

// Keeps the field, the toggle and the scaffold on the same mode. It emits nothing itself:
// viewModeChanged is sent by the toggle's handler in buildHeader().
void SitesView::setViewMode(ListGridMode mode)
{
    m_mode = mode;
    m_toggle->setMode(mode);
    m_scaffold->setMode(mode);
}

QString SitesView::searchText() const
{
    return m_search->text();
}

// Selects the old text as well, so that typing at once replaces the previous search.
void SitesView::focusSearchField()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

// Rewrites the whole screen from the view model and keeps no state but m_shownPage, so it may run
// at any time after construction and as often as signals come.
void SitesView::refresh()
{
    const ZonesViewModel &vm = *m_zones;
    // Many of the signals that lead here leave the zones as they were; the comparison spares the
    // list from being given the same rows again.
    if (m_model->zones() != vm.zones())
        m_model->setZones(vm.zones());
    // Goes to the top once per page change, after loading has ended and the new rows are in the
    // model. Going from page 1 to 2 scrolls when page 2 has arrived; later refreshes on page 2
    // find m_shownPage equal and leave the user's scroll position alone.
    if (!vm.isLoading() && vm.currentPage() != m_shownPage) {
        m_shownPage = vm.currentPage();
        m_scaffold->listView()->scrollToTop();
    }
    const int count = int(vm.zones().size());
    // A read that failed, also once its error box is closed; a failed change (a deletion) leaves the zones shown
    // under its box.
    const std::optional<QString> error = vm.readError() ? vm.readError() : vm.errorMessage();
    // The error page needs an error, no load under way and no zones. A deletion that fails with 10
    // zones listed gives a count of 10, so the list stays.
    const bool failed = !vm.isLoading() && error.has_value() && count == 0;
    setServerText(m_errorText, error.value_or(QString()));
    // The count is passed twice because nothing is filtered in this view: what the server returned
    // is what is listed.
    m_scaffold->setStatus({vm.isLoading(), failed, count, count});
    const bool counts = !vm.isLoading() && !failed && vm.totalCount() >= 1;
    m_infoCount->setVisible(counts);
    m_perPageBox->setVisible(counts);
    // The total decides between singular and plural, not the number listed: "Showing 1 of 1 site",
    // but "Showing 1 of 51 sites" on a last page with one zone.
    m_infoCount->setText((vm.totalCount() == 1 ? QStringLiteral("Showing %1 of %2 site") : QStringLiteral("Showing %1 of %2 sites")).arg(vm.zones().size()).arg(vm.totalCount()));
    m_perPage->setCurrentIndex(std::max(0, m_perPage->findData(vm.perPage())));
    m_selectAll->setVisible(!vm.zones().isEmpty());

    m_footer->setVisible(vm.totalPages() >= 2);
    m_pageText->setText(QStringLiteral("Page %1 of %2").arg(vm.currentPage()).arg(vm.totalPages()));
    m_footerCount->setText(QStringLiteral("Showing %1 of %2").arg(vm.zones().size()).arg(vm.totalCount()));
    // On page 1 of 3 just the next arrow works, on page 2 both, on page 3 just the previous one.
    m_previous->setEnabled(vm.currentPage() >= 2);
    m_next->setEnabled(vm.currentPage() < vm.totalPages());

    // Taken from the field itself, so the message quotes what the user sees there. The invitation
    // to add a zone goes away with a search, since an empty result then says nothing about the
    // account.
    const QString typed = m_search->text();
    m_emptyMessage->setText(typed.isEmpty() ? QStringLiteral("Add your first Cloudflare zone to get started.")
                                            : QStringLiteral("No zones match \"%1\".").arg(typed));
    m_emptyButton->setVisible(typed.isEmpty());
    // The "not shown" count and the select-all box depend on the listed zones too, so they have to
    // be worked out again after the zones change, even if the selection did not.
    refreshSelection();
}

void SitesView::refreshSelection()
{
    const QSet<QString> &selected = m_selection->selectedZones();
    m_model->setSelection(selected);
    const bool any = !selected.isEmpty();
    m_selectionBar->setVisible(any);
    m_selectionDivider->setVisible(any);
    // The selection outlives the page and the search: zones it holds that are not listed are said, so a bulk
    // action never acts on more than the user sees without being told.
    qsizetype listed = 0;
    // contains() adds 1 for a listed zone that is selected and 0 otherwise. With 5 selected and 3
    // of them on this page, listed is 3 and hidden is 2, which reads "5 selected, 2 not shown".
    for (const Zone &zone : m_zones->zones())
        listed += selected.contains(zone.id);
    const qsizetype hidden = selected.size() - listed;
    m_selectedCount->setText(hidden == 0 ? QStringLiteral("%1 selected").arg(selected.size())
                                         : QStringLiteral("%1 selected, %2 not shown").arg(selected.size()).arg(hidden));
    const bool busy = m_selection->isBulkDeleting();
    // While a bulk delete runs, the buttons are both disabled and dimmed to 40 %; the next call
    // after it ends restores them. "Clear" is not in this list and stays enabled.
    for (QAbstractButton *button : m_bulkButtons) {
        button->setEnabled(!busy);
        static_cast<QGraphicsOpacityEffect *>(button->graphicsEffect())->setOpacity(busy ? 0.4 : 1.0);
    }
    const bool full = ZoneSelectionModel::isPageFullySelected(m_zones->zones(), selected);
    setFollowingIcon(m_selectAll, full ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                     full ? UserPreferencesService::shared().getPrimaryColor()
                          : DesignSystem::color(DesignSystem::Color::secondaryLabel),
                     16);
    m_selectAll->setProperty("fullySelected", full);
}

// Searches the whole widget tree by the names set in the builders, so renaming one there breaks
// its lookup. The result is null for an unknown name and for a widget that is no button, such as
// "perPage", which is a combo box.
QAbstractButton *SitesView::button(const QString &objectName) const
{
    return findChild<QAbstractButton *>(objectName);
}

SitesView::ContentState SitesView::contentState() const
{
    // No zones and no match share the empty page.
    const ListScaffold::State state = m_scaffold->state();
    // Loading, error and page are matched by name; whatever other state the scaffold reports
    // counts as empty.
    if (state == ListScaffold::State::loading)
        return ContentState::loading;
    if (state == ListScaffold::State::error)
        return ContentState::error;
    return state == ListScaffold::State::page ? ContentState::zones : ContentState::empty;
}

// These ask isHidden() and not isVisible(): the answer follows what refresh() or
// refreshSelection() last set, even while the window itself is not on screen, when isVisible()
// would be false throughout.
bool SitesView::isSelectionBarShown() const { return !m_selectionBar->isHidden(); }
bool SitesView::isPagingFooterShown() const { return !m_footer->isHidden(); }
bool SitesView::isInfoCountShown() const { return !m_infoCount->isHidden(); }
QString SitesView::infoCountText() const { return m_infoCount->text(); }
QString SitesView::pageText() const { return m_pageText->text(); }
QString SitesView::emptyTitle() const { return m_emptyTitle->text(); }
QString SitesView::errorText() const
{
    // refresh() also fills the label when an error comes with zones still listed, so the text is
    // returned just when the error page is the one showing.
    return contentState() == ContentState::error ? shownServerText(m_errorText) : QString();
}
QString SitesView::emptyMessage() const { return m_emptyMessage->text(); }
QString SitesView::selectedCountText() const { return m_selectedCount->text(); }
