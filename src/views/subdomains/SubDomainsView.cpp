// Over 600 lines on purpose: the list, its pager and states, and the three changes the screen starts (add,
// edit, delete) share the view model's generation and the failed-zones bar; split, each half would reach
// into the other's members.

#include "views/components/DestructiveConfirmation.h"
#include "views/subdomains/SubDomainsView.h"

#include "config/DesignSystem.h"
#include "networking/ChangeOutcome.h"
#include "models/HiddenCharacters.h"
#include "networking/RequestBudget.h"
#include "services/DNSHistoryService.h"
#include "services/StatusBarService.h"
#include "services/ToldStatus.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DNSViewModel.h"
#include "viewmodels/RateLimitWait.h"
#include "views/components/AccountStatePages.h"
#include "views/components/KitLabel.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/SecondaryButton.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/TabOrder.h"
#include "views/components/ToolbarIconButton.h"
#include "views/components/WaitCountdown.h"
#include "views/components/PreferenceFont.h"
#include "views/subdomains/AddSubdomainView.h"
#include "views/subdomains/SubdomainGridCard.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/zone/DNSEditView.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Clock.h"

namespace {

using C = DesignSystem::Color;

// The label comes back without a parent, so the caller has to put it into a layout or page that
// takes ownership of it.
KitLabel *text(const QString &value, qreal size, C role, QFont::Weight weight = QFont::Normal)
{
    auto *label = new KitLabel(value);
    label->setPreferenceFont(size, weight);
    label->setRole(role);
    return label;
}

KitLabel *failedZonesLabel()
{
    auto *label = text(QString(), 12, C::orange, QFont::DemiBold);
    label->setObjectName(QStringLiteral("failedZones"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Same ids, same records: nothing to redraw.
bool sameEntries(const QList<SubdomainEntry> &a, const QList<SubdomainEntry> &b)
{
    // The sizes are compared first, so the loop can index b with a's range. Order counts: the same
    // entries in another order are not the same page, while two empty lists are.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || !(a[i].record == b[i].record))
            return false;
    return true;
}

} // namespace

// Makes a view model of its own and leaves all building to the other constructor, which takes a
// shared one.
SubDomainsView::SubDomainsView(std::optional<QString> token, std::optional<QString> accountId, QWidget *parent)
    : SubDomainsView(std::move(token), std::move(accountId), std::make_shared<SubDomainsViewModel>(), parent)
{
}

// Bars are added from top to bottom, then the list, the pager and the state pages, and only after
// that the signals are connected. refresh() writes to widgets from all of these builders, so
// neither a signal nor the closing call may reach it before they exist.
SubDomainsView::SubDomainsView(std::optional<QString> token, std::optional<QString> accountId,
                               std::shared_ptr<SubDomainsViewModel> viewModel, QWidget *parent)
    : QWidget(parent), m_token(std::move(token)), m_accountId(std::move(accountId)), m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("SubDomainsView"));
    m_scaffold = ListScaffold::fill(this);
    m_scaffold->addBar(buildHeader());
    m_scaffold->addBar(separatorLine());
    m_scaffold->addBar(buildFailedBar());
    m_progress = text(QString(), 12, C::secondaryLabel);
    m_progress->setObjectName(QStringLiteral("gatheringProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setContentsMargins(20, 6, 20, 6);
    m_progress->hide();
    m_scaffold->addBar(m_progress);
    // The wait's countdown moves on every second.
    m_progressTick = new WaitCountdown(this, [this] { refreshProgress(); });
    m_addWaitTick = new WaitCountdown(this, [this] { refreshAddWait(); });
    m_toolbar = buildToolbar();
    m_searchBar = buildSearch();
    // The two separators are in the list as well, so refresh() hides them together with the bars
    // they belong to. The separator under the header is not in it and stays in every state.
    m_listBars = {m_toolbar, separatorLine(), m_searchBar, separatorLine()};
    for (QWidget *bar : m_listBars)
        m_scaffold->addBar(bar);

    m_model = new SubdomainListModel(this);
    auto *rows = new SubdomainRowView(this);
    auto *cards = new SubdomainGridCard(this);
    m_scaffold->setModel(m_model);
    m_scaffold->setDelegates(rows, cards, &SubdomainGridCard::cellSize);
    listView()->setObjectName(QStringLiteral("subdomainsList"));
    listView()->installEventFilter(this);
    tabStraightTo(m_search, listView());
    // The row is a position in the model, which holds only the current page, not the whole
    // filtered list. It is turned into an entry when the signal arrives.
    const auto edit = [this](int row) { editEntry(m_model->entryAt(row)); };
    const auto remove = [this](int row) { confirmDelete(m_model->entryAt(row)); };
    connect(rows, &SubdomainRowView::editRequested, this, edit);
    connect(cards, &SubdomainGridCard::editRequested, this, edit);
    connect(rows, &SubdomainRowView::deleteRequested, this, remove);
    connect(cards, &SubdomainGridCard::deleteRequested, this, remove);
    m_scaffold->setFooter(buildPager());
    buildStates();

    auto *vm = m_viewModel.get();
    // Second link of the loading chain: showEvent() asks for the zones, their arrival here starts
    // the reading of subdomains, and the entries then come in through onEntriesChanged(). The
    // refresh is needed with no zones too, as that alone changes which page is shown.
    connect(vm, &SubDomainsViewModel::zonesChanged, this, [this] {
        if (!m_viewModel->zones().isEmpty() && m_token)
            m_viewModel->loadSubdomains(*m_token);
        refresh();
    });
    // Entries do not go straight to refresh() like the signals below: the paging first has to be
    // given the old list along with the new one.
    connect(vm, &SubDomainsViewModel::subdomainEntriesChanged, this, &SubDomainsView::onEntriesChanged);
    // One loop can connect these only because the four signals have the same signature; a signal
    // with other parameters needs a connect of its own.
    for (auto signal : {&SubDomainsViewModel::isLoadingChanged, &SubDomainsViewModel::isLoadingSubdomainsChanged,
                        &SubDomainsViewModel::errorMessageChanged, &SubDomainsViewModel::failedZoneCountChanged})
        connect(vm, signal, this, &SubDomainsView::refresh);
    connect(vm, &SubDomainsViewModel::gatheringProgressChanged, this, &SubDomainsView::refreshProgress);
    connect(vm, &SubDomainsViewModel::addWaitChanged, this, &SubDomainsView::refreshAddWait);
    // A view model handed in may already hold entries. Taking them over here lets the first
    // onEntriesChanged() compare against what was really shown instead of an empty list.
    m_shownEntries = m_viewModel->subdomainEntries();
    refresh();
}

// The signals are cut before stop(), so nothing it emits can call refresh() on a view that is
// being destroyed. The view model is shared and may live on after this screen.
SubDomainsView::~SubDomainsView()
{
    // Leaving the screen stops the gathering: nothing more is spent of the request budget.
    m_viewModel->disconnect(this);
    m_viewModel->stop();
}

QWidget *SubDomainsView::buildFailedBar()
{
    // Built hidden; refresh() alone decides when the bar shows and when its button can be pressed.
    m_failedBar = new QWidget;
    auto *row = new QHBoxLayout(m_failedBar);
    row->setContentsMargins(20, 6, 20, 6);
    m_failedZones = failedZonesLabel();
    m_failedZones->setWrapping(true);
    row->addWidget(m_failedZones, 1);
    m_retryFailed = new SecondaryButton(QStringLiteral("Try Again"));
    m_retryFailed->setObjectName(QStringLiteral("retryFailedZones"));
    connect(m_retryFailed, &QPushButton::clicked, this, [this] {
        if (m_token)
            m_viewModel->retryFailedZones(*m_token);
    });
    row->addWidget(m_retryFailed);
    m_failedBar->hide();
    return m_failedBar;
}

// Chooses among three texts: waiting while the zone pages are read, waiting during the gathering,
// and the plain count. It runs from the view model's signal, from refresh() and once a second from
// m_progressTick.
void SubDomainsView::refreshProgress()
{
    const SubDomainsViewModel &vm = *m_viewModel;
    const auto until = vm.rateLimitWaitUntil();
    // The total must be above zero, so the moment before the zones are counted does not show as
    // "Read 0 of 0 zones".
    const bool gathering = vm.isLoadingSubdomains() && vm.gatheringZoneCount() > 0;
    // The zone pages are read before any gathering: their wait has no count to show yet.
    const bool zonePagesWaiting = until && vm.isLoading() && !gathering;
    if (zonePagesWaiting) {
        m_progress->setText(rateLimitWaitingText(secondsUntil(*until)));
    } else if (until && gathering) {
        m_progress->setText(fanOutWaitingText(vm.gatheredZoneCount(), vm.gatheringZoneCount(), secondsUntil(*until)));
    } else {
        // The noun follows the total, not the number read: 0 of 1 gives "Read 0 of 1 zone", 3 of
        // 1200 gives "Read 3 of 1,200 zones". The text is set even when the label is about to be
        // hidden, which does no harm as the visibility is decided below.
        m_progress->setText((vm.gatheringZoneCount() == 1 ? QStringLiteral("Read %1 of %2 zone") : QStringLiteral("Read %1 of %2 zones"))
                                .arg(QLocale(QLocale::English).toString(vm.gatheredZoneCount()),
                                     QLocale(QLocale::English).toString(vm.gatheringZoneCount())));
    }
    // Shown from the first zones read until the gathering ends.
    m_progress->setVisible(zonePagesWaiting || (gathering && (until || vm.hasPartialEntries())));
    // The tick is wanted only while a countdown is part of the text. Since each tick calls this
    // method again, the first call after the wait has ended also lets the tick go.
    m_progressTick->follow(until && (gathering || zonePagesWaiting));
}

void SubDomainsView::refreshAddWait()
{
    const auto until = m_viewModel->addWaitUntil();
    // Both are needed: a wait without an add run of this screen shows nothing, and an add run
    // without a wait has no countdown to show.
    const bool waiting = until && m_isAddingSubdomain;
    if (m_addSheet)
        m_addSheet->setWaitingText(waiting ? rateLimitWaitingText(secondsUntil(*until)) : QString());
    // Followed even when no sheet is open, so a sheet opened again during the wait finds the
    // countdown still moving.
    m_addWaitTick->follow(waiting);
}

QWidget *SubDomainsView::buildHeader()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("Sub Domains"), 20, C::primaryLabel, QFont::DemiBold));
    titles->addWidget(text(QStringLiteral("View and add subdomains across all zones"), 12, C::secondaryLabel));
    row->addLayout(titles);
    row->addStretch(1);
    auto *add = new ToolbarIconButton(QStringLiteral("plus"), QStringLiteral("Add subdomain to selected zones"),
                                      [this] { openAddSheet(); });
    add->setObjectName(QStringLiteral("addSubdomain"));
    row->addWidget(add);
    m_toggle = new ListGridModeToggle(m_mode);
    // A click on the toggle and a call from code both end in setViewMode(), which keeps m_mode,
    // the toggle and the scaffold on the same mode.
    connect(m_toggle, &ListGridModeToggle::modeChanged, this, &SubDomainsView::setViewMode);
    row->addWidget(m_toggle);
    return bar;
}

QWidget *SubDomainsView::buildToolbar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(6);
    m_toolbarText = text(QString(), 12, C::secondaryLabel);
    m_toolbarText->setObjectName(QStringLiteral("subdomainsCount"));
    row->addWidget(m_toolbarText);
    row->addStretch(1);
    m_perPageBox = new QWidget;
    auto *perPage = new QHBoxLayout(m_perPageBox);
    perPage->setContentsMargins(0, 0, 0, 0);
    perPage->setSpacing(6);
    perPage->addWidget(text(QStringLiteral("Show:"), 12, C::secondaryLabel));
    m_perPage = new QComboBox;
    m_perPage->setObjectName(QStringLiteral("perPage"));
    m_perPage->setAccessibleName(QStringLiteral("Entries per page"));
    // The number is stored as item data beside its text. The handler below reads it back with
    // itemData(), and refresh() finds the current choice with findData().
    for (int value : SubdomainPaging::perPageChoices)
        m_perPage->addItem(QString::number(value), value);
    // activated comes only from a choice made by the user. refresh() sets the current index
    // itself, and with currentIndexChanged that could lead back into this handler.
    connect(m_perPage, &QComboBox::activated, this, [this](int index) {
        m_paging.setPerPage(m_perPage->itemData(index).toInt());
        refresh();
    });
    perPage->addWidget(m_perPage);
    perPage->addWidget(text(QStringLiteral("per page"), 12, C::secondaryLabel));
    row->addWidget(m_perPageBox);
    return bar;
}

QWidget *SubDomainsView::buildSearch()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 14, C::secondaryLabel));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("subdomainSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search subdomains..."));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    setPreferenceFont(m_search, 13);
    // The text is only stored here; the filtering happens in refresh(), which also recounts the
    // pages for the narrower list.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_paging.setSearchText(value);
        refresh();
    });
    row->addWidget(m_search, 1);
    return bar;
}

QWidget *SubDomainsView::buildPager()
{
    // Page text, range text and buttons are made empty or unset here; refresh() fills them and
    // hides what a short or empty list does not need.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(separatorLine());
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(12);
    m_pageText = text(QString(), 12, C::secondaryLabel);
    m_pageText->setObjectName(QStringLiteral("pageText"));
    m_rangeText = text(QString(), 12, C::secondaryLabel);
    m_rangeText->setObjectName(QStringLiteral("rangeText"));
    row->addWidget(m_pageText);
    row->addWidget(m_rangeText);
    row->addStretch(1);
    m_previous = new QPushButton(QStringLiteral("‹"));
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_previous->setToolTip(QStringLiteral("Previous page"));
    m_next = new QPushButton(QStringLiteral("›"));
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_next->setToolTip(QStringLiteral("Next page"));
    for (QPushButton *button : {m_previous, m_next}) {
        button->setFixedWidth(36);
        row->addWidget(button);
    }
    connect(m_previous, &QPushButton::clicked, this, [this] {
        // Held at page 1, so a click that arrives on the first page changes nothing.
        m_paging.currentPage = std::max(m_paging.currentPage - 1, 1);
        refresh();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        // m_pageCount is the count from the last refresh(), after filtering. On page 3 of 3 this
        // is min(4, 3), so the page stays 3.
        m_paging.currentPage = std::min(m_paging.currentPage + 1, m_pageCount);
        refresh();
    });
    column->addWidget(bar);
    return box;
}

void SubDomainsView::buildStates()
{
    // Sets up a page for each scaffold state other than the list itself. The texts that never
    // change are written here, and the error text is filled in by refresh().
    auto *loadingText = text(QStringLiteral("Loading subdomains..."), 14, C::secondaryLabel);
    loadingText->setAlignment(Qt::AlignCenter);
    m_scaffold->setStatePage(ListScaffold::State::loading, ListStatePage::loading(loadingText));

    auto *empty = new ListStatePage(12, 32);
    empty->setObjectName(QStringLiteral("subdomainsEmpty"));
    empty->add(new SymbolView(QStringLiteral("link"), 48, C::secondaryLabel));
    auto *title = text(QStringLiteral("No subdomains yet"), 18, C::primaryLabel, QFont::DemiBold);
    empty->add(title);
    auto *lines = text(QStringLiteral("Add a subdomain to one or more zones.\nIt will create a CNAME record pointing to the zone."), 13,
                       C::secondaryLabel);
    lines->setAlignment(Qt::AlignCenter);
    empty->add(lines);
    auto *add = new ToolbarIconButton(QStringLiteral("plus"), QString(), [this] { openAddSheet(); });
    add->setObjectName(QStringLiteral("emptyAddSubdomain"));
    add->setAccessibleName(QStringLiteral("Add subdomain"));
    empty->add(add);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    // The cascade's error state stands for "no zones": either none exist, or they could not be read. A
    // read that failed is told as such, with its error and a way to read again.
    auto *noZonesStates = new QWidget;
    auto *statesColumn = new QVBoxLayout(noZonesStates);
    statesColumn->setContentsMargins(0, 0, 0, 0);
    // This page and m_zonesFailed share one container because the scaffold has a single error
    // state for both. refresh() shows one and hides the other, depending on whether the view model
    // has an error message.
    m_noZones = new ListStatePage(12, 32);
    m_noZones->setObjectName(QStringLiteral("subdomainsNoZones"));
    m_noZones->add(new SymbolView(QStringLiteral("globe"), 48, C::secondaryLabel));
    m_noZones->add(text(QStringLiteral("No zones available"), 18, C::primaryLabel, QFont::DemiBold));
    m_noZonesMessage = text(QStringLiteral("Add or select zones in Sites/Zones first."), 13, C::secondaryLabel);
    m_noZonesMessage->setObjectName(QStringLiteral("noZonesMessage"));
    m_noZonesMessage->setAlignment(Qt::AlignCenter);
    m_noZonesMessage->setWrapping(true);
    m_noZones->add(m_noZonesMessage, {});
    statesColumn->addWidget(m_noZones);

    m_zonesFailed = new ListStatePage(16, 32);
    m_zonesFailed->setObjectName(QStringLiteral("subdomainsZonesFailed"));
    m_zonesFailed->add(new SymbolView(QStringLiteral("exclamationmark.triangle"), 28, C::secondaryLabel));
    m_zonesError = text(QString(), 14, C::secondaryLabel);
    m_zonesError->setObjectName(QStringLiteral("zonesReadError"));
    m_zonesError->setAlignment(Qt::AlignCenter);
    m_zonesError->setWrapping(true);
    m_zonesFailed->add(m_zonesError, {});
    // Reads the zones again, not the subdomains: zonesChanged then carries on with the subdomains
    // as on the first load.
    m_zonesFailed->add(tryAgainButton(QStringLiteral("subdomainsZonesTryAgain"), [this] {
        if (m_token)
            m_viewModel->loadZones(*m_token, m_accountId);
    }));
    // Hidden from the start so the two pages are not stacked in the shared container before the
    // first refresh().
    m_zonesFailed->hide();
    statesColumn->addWidget(m_zonesFailed);
    m_scaffold->setStatePage(ListScaffold::State::error, noZonesStates);
}

void SubDomainsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again, for instance after switching
    // screens. The flag keeps the first load from being repeated then.
    if (m_started)
        return;
    m_started = true;
    if (m_token)
        m_viewModel->loadZones(*m_token, m_accountId);
}

bool SubDomainsView::eventFilter(QObject *watched, QEvent *event)
{
    // Enter edits the current entry, Delete asks to delete it.
    if (watched == listView() && event->type() == QEvent::KeyPress) {
        // The cast is valid because the condition above has already established that this is a key
        // press.
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex current = listView()->currentIndex();
        // There may be no current row at all, for example in an empty list, and the row is checked
        // against the model before entryAt() uses it.
        if (current.isValid() && current.row() < m_model->rowCount()) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                editEntry(m_model->entryAt(current.row()));
                // Returning true keeps the list view from handling the key as well. All other keys
                // fall through to the base class, so the arrows still move the current row.
                return true;
            }
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                confirmDelete(m_model->entryAt(current.row()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SubDomainsView::setViewMode(ListGridMode mode)
{
    // The toggle is set here too, because the mode can be changed by a call that did not come from
    // it.
    m_mode = mode;
    m_toggle->setMode(mode);
    m_scaffold->setMode(mode);
}

QListView *SubDomainsView::listView() const
{
    return m_scaffold->listView();
}

void SubDomainsView::onEntriesChanged()
{
    const QList<SubdomainEntry> &entries = m_viewModel->subdomainEntries();
    // Has to come before m_shownEntries is overwritten: the paging needs the list that was shown
    // until now as well as the new one.
    m_paging.entriesReplaced(m_shownEntries, entries);
    m_shownEntries = entries;
    refresh();
}

// Works out the whole screen anew from the view model and m_paging: filter, count the pages, cut
// out the current page, choose the state, then set texts and visibility. It keeps no progress of
// its own between calls, so any change can simply call it.
void SubDomainsView::refresh()
{
    const SubDomainsViewModel &vm = *m_viewModel;
    const QList<SubdomainEntry> filtered = SubdomainPaging::filter(vm.subdomainEntries(), m_paging.searchText);
    const int pages = SubdomainPaging::pageCount(int(filtered.size()), m_paging.perPage);
    // The paging learns of the new page count before the slice is taken, so that the slice uses
    // the page number it has settled on. A search that cuts five pages down to one is such a
    // change.
    if (pages != m_pageCount) {
        m_paging.pageCountChanged(m_pageCount, pages);
        m_pageCount = pages;
    }
    const QList<SubdomainEntry> shown = SubdomainPaging::slice(filtered, m_paging.currentPage, m_paging.perPage);
    // refresh() also runs for loading flags and counters that leave the rows as they are, and then
    // the model is not touched.
    if (!sameEntries(shown, m_model->entries()))
        m_model->setEntries(shown);

    // Counts the entries before the search is applied, unlike filtered.size() used for the pages.
    const int loaded = int(vm.subdomainEntries().size());
    // The rows read so far are usable while the gathering goes on; until there are any, the spinner.
    const bool gatheringShown = vm.hasPartialEntries() && loaded > 0;
    // With 0 rows read, a running gathering counts as loading; with 5 partial rows it does not,
    // and the list shows. Both counts passed are the unfiltered total, so the search text has no
    // part in choosing the state, and a search without matches does not take the search field
    // away.
    m_scaffold->setStatus({vm.isLoading() || (vm.isLoadingSubdomains() && !gatheringShown), vm.zones().isEmpty(), loaded, loaded});
    const ListScaffold::State state = m_scaffold->state();
    // Read after setStatus(), as the state follows from it. Without the list on screen there is
    // nothing to search or page through.
    for (QWidget *bar : m_listBars)
        bar->setVisible(state == ListScaffold::State::page);

    m_toolbarText->setText(SubdomainPaging::toolbarText(int(shown.size()), int(filtered.size())));
    m_toolbarText->setVisible(loaded > 0);
    m_perPageBox->setVisible(!filtered.isEmpty());
    // findData() gives -1 for a value that is not among the choices, and index -1 would leave the
    // box blank. The first choice is shown instead.
    m_perPage->setCurrentIndex(std::max(0, m_perPage->findData(m_paging.perPage)));
    m_pageText->setText(SubdomainPaging::pageText(m_paging.currentPage, pages));
    m_rangeText->setText(SubdomainPaging::rangeText(m_paging.currentPage, m_paging.perPage, int(filtered.size())));
    m_pageText->setVisible(!filtered.isEmpty());
    m_rangeText->setVisible(!filtered.isEmpty());
    // One page needs no buttons, so they appear from two pages on. On page 1 of 2 only the next
    // button is enabled, on page 2 of 2 only the previous one.
    m_previous->setVisible(pages >= 2);
    m_next->setVisible(pages >= 2);
    m_previous->setEnabled(m_paging.currentPage >= 2);
    m_next->setEnabled(m_paging.currentPage < pages);

    // An empty result counts here too: when some zones could not be read, "No subdomains yet" may
    // not be the whole truth, and the bar says so. While loading or without zones the bar stays
    // away.
    const bool failedShown = vm.failedZoneCount() > 0 &&
                             (state == ListScaffold::State::page || state == ListScaffold::State::nothingLoaded);
    setServerText(m_failedZones, SubDomainsViewModel::failedZonesText(vm.failedZoneNames()));
    m_failedBar->setVisible(failedShown);
    // Off during a gathering, so a second read cannot be started from here on top of the running
    // one.
    m_retryFailed->setEnabled(!vm.isLoadingSubdomains());
    refreshProgress();
    const bool zonesFailed = vm.errorMessage().has_value();
    if (zonesFailed)
        setServerText(m_zonesError, *vm.errorMessage());
    // These two flags are set in every state, but the user sees their effect only when the
    // scaffold shows the error page that holds both.
    m_noZones->setVisible(!zonesFailed);
    m_zonesFailed->setVisible(zonesFailed);
}

// ---- Adding ------------------------------------------------------------------------------------------

void SubDomainsView::openAddSheet()
{
    // One sheet at a time. The sheet deletes itself on closing, so this test relies on m_addSheet
    // reading as null from then on.
    if (m_addSheet)
        return;
    // The sheet takes the zones by value: zones that load while it is open do not appear in it
    // until it is opened again. Cancel only closes the sheet and does not stop an add that is
    // already running.
    auto *sheet = new AddSubdomainView(
        m_viewModel->zones(), [this](const QString &label, const QSet<QString> &zoneIds) { addSubdomain(label, zoneIds); },
        [this] {
            if (m_addSheet)
                m_addSheet->close();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // An add may still be running from a sheet that was closed early. The new sheet starts in the
    // adding state, and refreshAddWait() gives it the countdown.
    sheet->setAdding(m_isAddingSubdomain);
    m_addSheet = sheet;
    refreshAddWait();
    sheet->open();
}

void SubDomainsView::addSubdomain(const QString &label, const QSet<QString> &zoneIds)
{
    // The sheet stays open here, so what was typed is not lost.
    if (!m_token) {
        StatusBarService::shared().show(QStringLiteral("Not authenticated"), StatusBarType::error, 4.0);
        return;
    }
    // Set before the view model is called, because refreshAddWait() shows a wait only while this
    // flag is true.
    m_isAddingSubdomain = true;
    if (m_addSheet)
        m_addSheet->setAdding(true);
    const QString token = *m_token;
    // The answer can come after the screen is gone. The callback therefore holds its own copy of
    // the token and a guarded pointer, and never uses this directly.
    QPointer<SubDomainsView> self(this);
    const bool manyZones = zoneIds.size() > 1;
    m_viewModel->addSubdomain(label, zoneIds, token, [self, token, manyZones](bool success, std::optional<ToldEnd> message) {
        if (self) {
            // Cleared before refreshAddWait(), which then finds nothing to wait for, empties the
            // sheet's waiting text and lets the tick go.
            self->m_isAddingSubdomain = false;
            self->refreshAddWait();
            if (self->m_addSheet)
                self->m_addSheet->setAdding(false);
        }
        if (!success) {
            // Used when the view model reports failure without a message. After a failure the
            // sheet stays open and can be submitted again.
            const ToldEnd told = message.value_or(ToldEnd{ToldEnd::Kind::failed, SubDomainsViewModel::addFailedText});
            // The result of an add to many zones says how far it got and why the rest did not plainly go; each
            // in its kind's colour ("may or may not" is no failure).
            if (manyZones)
                StatusBarService::shared().showFailureList(told.text, statusTypeOf(told.kind));
            else
                StatusBarService::shared().show(told.text, statusTypeOf(told.kind), 4.0);
            return;
        }
        // Shown before the check for the screen, so the user hears of the result even after
        // leaving it. Only the reload and the closing need the view.
        StatusBarService::shared().showResult(QStringLiteral("Subdomain added successfully"), StatusBarType::success);
        if (!self)
            return;
        self->m_viewModel->loadSubdomains(token);
        if (self->m_addSheet)
            self->m_addSheet->close();
    });
}

// ---- Editing -----------------------------------------------------------------------------------------

DNSHistoryEntry SubDomainsView::editedEntry(const SubdomainEntry &entry, const DNSRecord &updated)
{
    const DNSRecord &old = entry.record;
    // Filed under the type and name the record had before the edit. Content, TTL and proxy state
    // are kept as pairs of old and new value.
    auto history = DNSHistoryEntry::make(entry.zoneName, entry.zoneId, DNSHistoryAction::edited, old.type, old.name);
    history.oldValue = old.content;
    history.newValue = updated.content;
    history.comment = QStringLiteral("Subdomain edited");
    history.recordId = old.id;
    history.oldTTL = old.ttl;
    history.newTTL = updated.ttl;
    history.oldProxied = old.proxied;
    history.newProxied = updated.proxied;
    return history;
}

void SubDomainsView::editEntry(const SubdomainEntry &entry)
{
    if (m_editSheet)
        return;
    // The form hands over after a pause, maybe when this screen is gone: the history entry is written
    // whatever happened to the screen, the reload only while it is still there.
    QPointer<SubDomainsView> self(this);
    // Copied now, since the callbacks below may run when the members of this screen no longer
    // exist. The entry is captured by value for the same reason.
    const std::optional<QString> token = m_token;
    auto *sheet = new DNSEditView(
        entry.record, entry.zoneId,
        [self, entry, token](const DNSRecord &updated) {
            DNSHistoryService::shared().record(editedEntry(entry, updated));
            if (self && token)
                self->m_viewModel->loadSubdomains(*token);
        },
        this);
    // A save that may or may not have been made: History keeps it unconfirmed, and the gathering read
    // again settles it.
    connect(sheet->viewModel().get(), &DNSRecordFormViewModel::changeUnsettled, sheet->viewModel().get(),
            [self, entry, token](const QJsonObject &sent) {
                // Only id and name are filled in, as the subdomain entry is the source here. The
                // connection hangs on the form's view model and not on this screen, so it lasts as
                // long as the form's model does.
                Zone zone;
                zone.id = entry.zoneId;
                zone.name = entry.zoneName;
                DNSHistoryService::shared().record(DNSViewModel::unconfirmedEditedEntry(zone, entry.record, sent));
                if (self && token)
                    self->m_viewModel->loadSubdomains(*token);
            });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editSheet = sheet;
    sheet->open();
}

// ---- Deleting ----------------------------------------------------------------------------------------

void SubDomainsView::confirmDelete(const SubdomainEntry &entry)
{
    // Pressing Delete again while the question is open must not stack a second dialog.
    if (m_deleteConfirmation)
        return;
    // The dialog keeps its own copy of the entry. The list can be reloaded while the question is
    // open, and the record deleted must still be the one named in the text, whatever row it is in
    // by then.
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Subdomain"),
        QStringLiteral("Are you sure you want to delete the CNAME record \"%1\"? This cannot be undone.")
            .arg(shownName(entry.record.name)),
        QStringLiteral("Delete"), [this, entry] { deleteSubdomain(entry); }, [] {}, {shownName(entry.record.name)});
    dialog->setObjectName(QStringLiteral("deleteSubdomainConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

void SubDomainsView::deleteSubdomain(const SubdomainEntry &entry)
{
    if (!m_token)
        return;
    const QString token = *m_token;
    QPointer<SubDomainsView> self(this);
    // The row is not taken out of the list here. It goes when the reload after a success brings
    // the new entries; after a failure the list stays as it was.
    m_viewModel->deleteSubdomain(entry, token, [self, token](bool success, std::optional<ToldEnd> message) {
        if (!success) {
            const ToldEnd told =
                message.value_or(ToldEnd{ToldEnd::Kind::failed, QStringLiteral("Failed to delete subdomain")});
            // A retry that sent nothing while its earlier try is open is no failure of its own.
            StatusBarService::shared().show(told.text, statusTypeOf(told.kind), 4.0);
            return;
        }
        StatusBarService::shared().show(QStringLiteral("Subdomain deleted"), StatusBarType::success, 4.0);
        if (self)
            self->m_viewModel->loadSubdomains(token);
    });
}

// ---- For tests -----------------------------------------------------------------------------------------

SubDomainsView::ContentState SubDomainsView::contentState() const
{
    switch (m_scaffold->state()) {
    case ListScaffold::State::loading:
        return ContentState::loading;
    case ListScaffold::State::error:
        // The scaffold knows one error state, so the hidden flag set by refresh() tells a failed
        // read from an account without zones.
        return m_zonesFailed->isHidden() ? ContentState::noZones : ContentState::zonesFailed;
    case ListScaffold::State::nothingLoaded:
        return ContentState::empty;
    default:
        return ContentState::list;
    }
}

// isHidden() looks at the widget's own flag, while isVisible() would also be false whenever a
// parent is not shown. The accessors below therefore answer correctly before the window has ever
// been on screen.
QString SubDomainsView::toolbarText() const { return m_toolbarText->isHidden() ? QString() : m_toolbarText->text(); }
QString SubDomainsView::pageText() const { return m_pageText->text(); }
QString SubDomainsView::rangeText() const { return m_rangeText->text(); }
bool SubDomainsView::isPagerTextShown() const { return !m_pageText->isHidden(); }
bool SubDomainsView::arePageButtonsShown() const { return !m_next->isHidden(); }
QString SubDomainsView::failedZonesText() const { return m_failedBar->isHidden() ? QString() : shownServerText(m_failedZones); }
QString SubDomainsView::noZonesMessage() const { return shownServerText(m_noZonesMessage); }
QString SubDomainsView::zonesReadError() const { return m_zonesFailed->isHidden() ? QString() : shownServerText(m_zonesError); }
QAbstractButton *SubDomainsView::zonesTryAgainButton() const
{
    // Found by the name given to the button in buildStates(); the two strings must stay the same,
    // or this returns null.
    return m_zonesFailed->findChild<QAbstractButton *>(QStringLiteral("subdomainsZonesTryAgain"));
}
AddSubdomainView *SubDomainsView::addSheet() const { return m_addSheet; }
DNSEditView *SubDomainsView::editSheet() const { return m_editSheet; }
QMessageBox *SubDomainsView::deleteConfirmation() const { return m_deleteConfirmation; }
QString SubDomainsView::progressText() const { return m_progress->isHidden() ? QString() : m_progress->text(); }
