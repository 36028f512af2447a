/*
 * Builds a zone's DNS tab and carries out what the user does in it. Records travel one way: a load
 * goes to the view model, whose signals fill the list's model and hand a status to the scaffold,
 * and the scaffold then shows the list or one of the state pages. Actions from the toolbar, rows,
 * cards and the empty page end in the add sheet, the edit sheet or the delete confirmation. Their
 * outcomes go to the history first and only then to the tab, because an answer can arrive after
 * the tab has been destroyed. Requests take the cached token; without one, nothing is sent.
 */
#include "views/zone/DNSView.h"

#include "config/CloudflareAPIConfig.h"
#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "networking/CloudflareAPIClient.h"
#include "platform/Symbols.h"
#include "services/DNSHistoryService.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/IconButton.h"
#include "views/components/ListScaffold.h"
#include "views/components/ListStatePage.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedPanel.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/zone/CardFrame.h"
#include "views/zone/DNSAddView.h"
#include "views/zone/DNSCardView.h"
#include "views/zone/DNSEditView.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSRowView.h"
#include "views/components/ElidedName.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// One button of the list/grid toggle: a 32 x 32 symbol, white on the accent colour when it is the
// current mode, else secondary on clear.
class ModeButton : public QAbstractButton
{
public:
    ModeButton(const QString &symbol, QWidget *parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        // Checkable only so that isChecked() can hold the mode for painting. The two buttons are
        // in no exclusive group, so DNSView sets both after each click.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read on each paint rather than kept, so a changed accent colour shows at the next
        // repaint.
        const QColor accent = UserPreferencesService::shared().getPrimaryColor();
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            p.fillPath(path, accent);
        }
        const QColor tint = isChecked() ? QColor(Qt::white) : DesignSystem::color(C::secondaryLabel);
        // Rendered for the screen's pixel ratio, then drawn from its full pixel size into a 14 x
        // 14 logical square. In the 32 px button that square starts at (32 - 14) / 2 = 9. A pixmap
        // of 28 x 28 pixels on a screen of ratio 2 fills the same square and stays sharp; without
        // the source rectangle the two sizes could be mixed up.
        const QPixmap pixmap = Symbols::pixmap(m_symbol, 14, tint, devicePixelRatioF());
        p.drawPixmap(QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14), pixmap,
                     QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }

private:
    QString m_symbol;
};

// A label whose colour is given by its role. With no parent passed, it is owned only once the page
// or layout that receives it is placed in a widget.
QLabel *text(const QString &value, const QFont &font, C role, QWidget *parent = nullptr)
{
    return makeLabel(value, font, namedColor(role), parent);
}

// A rounded plate with a symbol centred on it.
QWidget *symbolPlate(int size, int radius, C color, qreal fillOpacity, const QString &symbol, int symbolSize)
{
    // One colour serves twice: faintly as the fill and in full for the symbol. The error plate,
    // for example, is a red triangle on red at 0.08 opacity.
    auto *plate = new RoundedPanel;
    plate->setFixedSize(size, size);
    plate->setRadius(radius);
    plate->setFill(color, fillOpacity);
    auto *layout = new QVBoxLayout(plate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SymbolView(symbol, symbolSize, color, plate), 0, Qt::AlignCenter);
    return plate;
}

// A state's texts: its title over `detail`, 6 apart, centred.
QLayout *titledText(const QString &title, QLabel *detail)
{
    // The title and the layout are made without a parent; they get one when the caller adds the
    // result to a page.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleLabel = makeLabel(title, DesignSystem::systemFont(14, QFont::DemiBold), namedColor(C::primaryLabel));
    titleLabel->setAlignment(Qt::AlignCenter);
    texts->addWidget(titleLabel);
    detail->setAlignment(Qt::AlignCenter);
    texts->addWidget(detail);
    return texts;
}

// The records have no search: what is loaded is what matches.
ListScaffold::Status statusOf(const DNSViewModel &model)
{
    const int count = int(model.dnsRecords().size());
    // Twelve loaded records give the counts 12 and 12, so the case of some records loaded but none
    // matching cannot arise here.
    return {model.isLoading(), model.errorMessage().has_value(), count, count};
}

} // namespace

// The order of the steps matters: the scaffold must exist before bars and pages are added to it,
// and the mode buttons, the error label and the list must exist before the last two calls set
// their first state. Nothing is loaded here; that waits for showEvent().
DNSView::DNSView(const Zone &zone, QWidget *parent)
    : QWidget(parent), m_zone(zone), m_viewModel(std::make_shared<DNSViewModel>())
{
    setObjectName(QStringLiteral("DNSView"));
    setAutoFillBackground(true);
    followPaletteColor(this, QPalette::Window, C::windowBackground);

    m_scaffold = ListScaffold::fill(this);
    m_scaffold->addBar(toolbarView());
    m_scaffold->addBar(makeDivider());
    contentView();

    // The list's model gets the whole set again on each change, so rows are not patched one by
    // one.
    connect(m_viewModel.get(), &DNSViewModel::dnsRecordsChanged, this,
            [this] { m_model->setRecords(m_viewModel->dnsRecords()); });
    // Loading and failure arrive through this signal, which redraws the state but leaves the
    // records in the list's model alone.
    connect(m_viewModel.get(), &DNSViewModel::changed, this, &DNSView::refreshContent);
    // A change of this zone whose answer never came: the list shows whether it was made.
    connect(&CloudflareAPIClient::changeOutcomeNotifier(), &ChangeOutcomeNotifier::outcomeUnknown, this,
            [this](const QString &path) {
                // The slash closes the zone's id. For a zone with id "ab", a path below zones/ab/
                // passes, while one below zones/abc/ does not, although it begins with the same
                // letters.
                if (!path.startsWith(CloudflareAPIConfig::path({QStringLiteral("zones"), m_zone.id}) + QLatin1Char('/')))
                    return;
                // The add sheet's own create settles by a read the tab then shows (or reads again when unsettled).
                const auto adding = m_addModel.lock();
                // The path must equal the collection's, not just begin with it. A path that
                // continues with a record's id, such as an edit or delete still open while the add
                // runs, fails this test and reloads the list.
                if (adding && adding->isLoading()
                    && path == CloudflareAPIConfig::path({QStringLiteral("zones"), m_zone.id, QStringLiteral("dns_records")}))
                    return;
                reloadIfTokenCached();
            });
    // These two calls bring the buttons, the scaffold and the state page in line with the members'
    // starting values, since no signal has been sent yet.
    setViewMode(ViewMode::list);
    refreshContent();
}

DNSView::~DNSView()
{
    // The sheets go first, while the members their signals reach still exist. Their running requests
    // and follow-ups carry on by themselves.
    delete m_editSheet.data();
    // A sheet that was closed has deleted itself and its QPointer is null; deleting null does
    // nothing, so no checks are needed.
    delete m_addSheet.data();
    delete m_deleteConfirmation.data();
}

QWidget *DNSView::toolbarView()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *bar = new RoundedPanel;
    bar->setObjectName(QStringLiteral("toolbarView"));
    bar->setRadius(0);
    bar->setFill(C::controlBackground);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = text(QStringLiteral("DNS Records"), prefs.getBoldFont(24), C::primaryLabel, bar);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    // The zone's name is cut in its middle to the room the buttons leave, never widening the tab.
    auto *subtitle = new NameLabel(QStringLiteral("Manage DNS records for ") + m_zone.name, bar);
    subtitle->setFont(prefs.getFont(12));
    subtitle->setRole(C::secondaryLabel);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    titles->addWidget(subtitle);
    // The stretch gives spare width to the titles, so the buttons keep their own size at the right
    // edge.
    row->addLayout(titles, 1);
    row->addWidget(toolbarButtons(), 0, Qt::AlignVCenter);
    return bar;
}

QWidget *DNSView::toolbarButtons()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("toolbarButtons"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto *add = new IconButton(QStringLiteral("plus.circle.fill"), UserPreferencesService::shared().getPrimaryColor(), 32, box);
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(QStringLiteral("Add DNS Record"));
    connect(add, &QPushButton::clicked, this, &DNSView::showAddSheet);
    row->addWidget(add);
    m_addButton = add;

    auto *refreshButton = new IconButton(QStringLiteral("arrow.clockwise"), DesignSystem::color(C::green), 32, box);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    connect(refreshButton, &QPushButton::clicked, this, &DNSView::refresh);
    row->addWidget(refreshButton);
    m_refreshButton = refreshButton;

    row->addWidget(viewModeToggle());
    return box;
}

QWidget *DNSView::viewModeToggle()
{
    auto *toggle = new RoundedPanel;
    toggle->setObjectName(QStringLiteral("viewModeToggle"));
    toggle->setRadius(8);
    toggle->setFill(C::controlBackground);
    toggle->setBorder(C::separator, 1.0, 0.5);
    auto *row = new QHBoxLayout(toggle);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // Both buttons must be made before the first setViewMode(), which checks one and unchecks the
    // other without testing for null.
    m_listButton = new ModeButton(QStringLiteral("list.bullet"), toggle);
    m_listButton->setObjectName(QStringLiteral("listModeButton"));
    m_gridButton = new ModeButton(QStringLiteral("square.grid.2x2"), toggle);
    m_gridButton->setObjectName(QStringLiteral("gridModeButton"));
    connect(m_listButton, &QAbstractButton::clicked, this, [this] { setViewMode(ViewMode::list); });
    connect(m_gridButton, &QAbstractButton::clicked, this, [this] { setViewMode(ViewMode::grid); });
    row->addWidget(m_listButton);
    row->addWidget(m_gridButton);
    return toggle;
}

// Prepares the pages for loading, error and nothing loaded, then the list for the records. Which
// of them is seen is not decided here but by the status that refreshContent() passes on.
void DNSView::contentView()
{
    m_scaffold->setStatePage(ListScaffold::State::loading,
                             ListStatePage::loading(text(QStringLiteral("Loading DNS records…"), DesignSystem::systemFont(14),
                                                         C::secondaryLabel)));

    auto *error = new ListStatePage(16, 16);
    error->add(symbolPlate(64, 16, C::red, 0.08, QStringLiteral("exclamationmark.triangle.fill"), 28));
    // Starts empty; refreshContent() fills it when a load has failed. Its text can be selected, so
    // a message can be copied.
    m_errorText = text(QString(), DesignSystem::systemFont(12), C::secondaryLabel, error);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->add(titledText(QStringLiteral("Error loading DNS records"), m_errorText));
    m_scaffold->setStatePage(ListScaffold::State::error, error);

    auto *empty = new ListStatePage(16, 16);
    empty->add(symbolPlate(72, 20, C::blue, 0.08, QStringLiteral("text.badge.plus"), 28));
    empty->add(titledText(QStringLiteral("No DNS records"),
                          text(QStringLiteral("Add your first DNS record for this zone."), DesignSystem::systemFont(12),
                               C::secondaryLabel, empty)));
    auto *emptyAdd = new PrimaryButton(QStringLiteral("Add DNS Record"), UserPreferencesService::shared().getPrimaryColor(), empty);
    emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    emptyAdd->setSymbol(QStringLiteral("plus.circle.fill"));
    connect(emptyAdd, &QPushButton::clicked, this, &DNSView::showAddSheet);
    m_emptyAddButton = emptyAdd;
    empty->add(emptyAdd);
    m_scaffold->setStatePage(ListScaffold::State::nothingLoaded, empty);

    // Records: rows or cards of one list view.
    m_model = new DNSRecordsModel(this);
    auto *rowView = new DNSRowView(this);
    auto *cardView = new DNSCardView(this);
    m_list = m_scaffold->listView();
    m_list->setObjectName(QStringLiteral("recordsView"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    offerWholeNames(m_list, [](const QModelIndex &index) { return index.data().toString(); }, true);
    m_scaffold->setModel(m_model);
    // Both delegates draw the same model, so switching between rows and cards needs no new load
    // and no second list.
    m_scaffold->setDelegates(rowView, cardView, &DNSCardView::cellSize);
    // The senders report only a row number. It is turned into a record at the moment of the
    // request, so it refers to the model as it stands then. Row buttons, card buttons and the
    // scaffold's own signals share these two handlers and behave alike.
    const auto edit = [this](int row) { editRecord(m_model->recordAt(row)); };
    const auto remove = [this](int row) { confirmDelete(m_model->recordAt(row)); };
    connect(rowView, &DNSRowView::editRequested, this, edit);
    connect(cardView, &DNSCardView::editRequested, this, edit);
    connect(rowView, &DNSRowView::deleteRequested, this, remove);
    connect(cardView, &DNSCardView::deleteRequested, this, remove);
    connect(m_scaffold, &ListScaffold::rowActivated, this, edit);
    connect(m_scaffold, &ListScaffold::rowDeleteRequested, this, remove);
}

// Derived from the view model on each call and never stored, so it cannot lag behind. It asks the
// same function with the same status that the scaffold receives.
DNSView::ContentState DNSView::contentState() const
{
    switch (ListScaffold::stateFor(statusOf(*m_viewModel))) {
    case ListScaffold::State::loading:
        return ContentState::loading;
    case ListScaffold::State::error:
        return ContentState::error;
    case ListScaffold::State::page:
        return ContentState::records;
    // Whatever is not loading, failed or a page of records counts as empty.
    default:
        return ContentState::empty;
    }
}

DNSAddView *DNSView::addSheet() const
{
    return m_addSheet;
}

DNSEditView *DNSView::editSheet() const
{
    return m_editSheet;
}

QMessageBox *DNSView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

// Reads the label, not the view model. The label keeps its last message after a later load
// succeeds, so the text is current only while contentState() is error.
QString DNSView::errorText() const
{
    return shownServerText(m_errorText);
}

void DNSView::refreshContent()
{
    if (contentState() == ContentState::error)
        setServerText(m_errorText, m_viewModel->errorMessageText());
    // Comes after the error text is set, so the error page does not appear with the previous
    // message.
    m_scaffold->setStatus(statusOf(*m_viewModel));
}

// Changes only how the loaded records are laid out. It is also the one place that writes
// m_viewMode, which keeps the buttons and the scaffold in step with it.
void DNSView::setViewMode(ViewMode mode)
{
    m_viewMode = mode;
    m_scaffold->setMode(mode == ViewMode::list ? ListGridMode::list : ListGridMode::grid);
    refreshModeButtons();
}

void DNSView::refreshModeButtons()
{
    // A checkable button flips itself before it reports the click. Clicking list while list is
    // current would leave it unchecked, so both are set again from m_viewMode. setChecked() does
    // not emit clicked, so this does not loop.
    m_listButton->setChecked(m_viewMode == ViewMode::list);
    m_gridButton->setChecked(m_viewMode == ViewMode::grid);
}

void DNSView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) // not for a window restore
        reloadIfTokenCached();
}

// Every load of this tab starts here: showing it, the refresh button, and the follow-ups of
// changes. Without a token the content stays as it is and no message appears.
void DNSView::reloadIfTokenCached()
{
    if (const auto token = KeychainService::cachedToken())
        m_viewModel->loadDNSRecords(m_zone.id, *token);
}

void DNSView::refresh()
{
    reloadIfTokenCached();
}

// Opens the add sheet and sets up what follows each outcome: a created record, a create found by a
// later read, or one that stays unsettled. The callbacks hold a copy of the zone, a guarded
// pointer to the tab and a weak one to the request model, so none of them keeps the tab or the
// model alive.
void DNSView::showAddSheet()
{
    if (m_addSheet)
        return;
    QPointer<DNSView> self(this);
    const Zone zone = m_zone;
    const auto model = std::make_shared<DNSAddViewModel>();
    const std::weak_ptr<DNSAddViewModel> sending = model;
    // Lets the outcome handler in the constructor see whether this sheet's create is still
    // running.
    m_addModel = model;
    auto *sheet = new DNSAddView(m_zone.id, m_zone.name, [self, zone, sending](const DNSRecord &created) {
        // A retry that found the record already made: History holds it since the earlier change was settled.
        if (created.id.isEmpty() || !DNSHistoryService::shared().recordsAddition(zone.id, created.id)) {
            // An empty id means the create succeeded but the new record could not be read back.
            // The entry is then built from the body that was sent, if the model still exists;
            // otherwise from the record passed in. A record with an id that History already holds
            // never gets this far.
            const auto sent = sending.lock();
            DNSHistoryService::shared().record(
                created.id.isEmpty() && sent
                    ? DNSViewModel::unreadAddedEntry(zone, sent->lastSent().body, sent->lastSent().before)
                    : DNSViewModel::addedEntry(zone, created));
        }
        // The history entry is written by now. Only the list's update depends on the tab still
        // being there.
        if (!self)
            return;
        // Made with its answer lost: the read that settled it shows the zone already.
        if (const auto sent = sending.lock(); sent && sent->settleRead())
            self->m_viewModel->showRead(*sent->settleRead());
        else
            self->reloadIfTokenCached();
    }, model, this);
    // What the zone holds, when the tab has read it whole.
    if (!m_viewModel->isLoading() && !m_viewModel->errorMessage())
        sheet->setKnownRecords(m_viewModel->dnsRecords());
    // A create that may or may not have been made: History keeps it unconfirmed, and the records read again
    // show which.
    // Recorded even when the tab is gone by then.
    connect(model.get(), &DNSRecordFormViewModel::changeUnsettled, model.get(),
            [self, zone, sending](const QJsonObject &sent) {
                // The connection belongs to the model, not to the tab, so it still works after the
                // tab has gone. It must lock a weak pointer: a shared one held in the model's own
                // connection would keep the model alive for good.
                const auto model = sending.lock();
                DNSHistoryService::shared().record(DNSViewModel::unconfirmedAddedEntry(
                    zone, sent, model ? model->lastSent().before : std::nullopt));
                if (self)
                    self->reloadIfTokenCached();
            });
    // Deleting itself on close clears m_addSheet, and that is what allows the next add sheet to
    // open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFollowUpDelay(m_sheetFollowUpDelay);
    m_addSheet = sheet;
    // Returns at once; the outcome comes later through the callbacks above.
    sheet->open();
}

// Opens the edit sheet for one record, one sheet at a time. Both outcomes compare against a copy
// of the record taken now, because the reference passed in need not outlive this call and a reload
// may replace the list's records meanwhile.
void DNSView::editRecord(const DNSRecord &record)
{
    if (m_editSheet)
        return;
    m_selectedRecord = record;
    QPointer<DNSView> self(this);
    const Zone zone = m_zone;
    // The entry describes the record as it was when the sheet opened.
    auto *sheet = new DNSEditView(record, m_zone.id, [self, zone, before = record](const DNSRecord &after) {
        // A retry that found the edit made, settled by a read since: History holds it already.
        if (const auto entry = DNSViewModel::editedEntry(zone, before, after); !DNSHistoryService::shared().holdsEdit(entry))
            DNSHistoryService::shared().record(entry);
        // History was written above whether or not the tab remains; the reload needs the tab.
        if (self)
            self->reloadIfTokenCached();
    }, this);
    connect(sheet->viewModel().get(), &DNSRecordFormViewModel::changeUnsettled, sheet->viewModel().get(),
            [self, zone, before = record](const QJsonObject &sent) {
                // Only the fields that were sent are known here, not the resulting record, so the
                // entry is built from the earlier record and that body.
                DNSHistoryService::shared().record(DNSViewModel::unconfirmedEditedEntry(zone, before, sent));
                if (self)
                    self->reloadIfTokenCached();
            });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFollowUpDelay(m_sheetFollowUpDelay);
    // Runs for a saved and a cancelled sheet alike, so selectedRecord() is set only while the
    // sheet is open.
    connect(sheet, &QDialog::finished, this, [this] { m_selectedRecord.reset(); });
    m_editSheet = sheet;
    sheet->open();
}

QString DNSView::deleteConfirmationMessage(const DNSRecord &record)
{
    // Both values go into one arg() call, which fills them in a single pass. A record named "a%2"
    // therefore keeps its "%2"; two chained calls would put the type in its place.
    return QStringLiteral("Are you sure you want to delete the DNS record \"%1\" (Type: %2)? History keeps it, so it can be restored from there.")
        .arg(shownName(record.name), record.type);
}

// Asks first and sends nothing itself. While a confirmation is open, a second request is ignored,
// so the question on screen always belongs to m_recordToDelete.
void DNSView::confirmDelete(const DNSRecord &record)
{
    if (m_deleteConfirmation)
        return;
    m_recordToDelete = record;
    // The delete handler holds its own copy of the record. A reload while the question is open
    // cannot change which record gets deleted.
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete DNS Record"), deleteConfirmationMessage(record), QStringLiteral("Delete"),
        [this, record] { deleteRecord(record); }, [this] { m_recordToDelete.reset(); }, {shownName(record.name)});
    dialog->setObjectName(QStringLiteral("deleteConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

// Sends the delete and reports one of three outcomes: done, failed, or unsettled. Done and
// unsettled go into History; a plain failure only shows a message.
void DNSView::deleteRecord(const DNSRecord &record)
{
    const auto token = KeychainService::cachedToken();
    if (!token) {
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    // The completion may run after the tab is gone; it needs nothing of it.
    const Zone zone = m_zone;
    // The record's id and zone are copied into the completion, which uses only those and the
    // shared services.
    m_viewModel->deleteDNSRecord(
        record.id, m_zone.id, *token,
        [zone, record](bool success, std::optional<QString> message, bool unsettled) {
            // An unsettled delete also arrives as not successful, so the two are told apart inside
            // this branch.
            if (!success) {
                // A delete that may or may not have been made is no failure: drawn as its own kind.
                StatusBarService::shared().show(message.value_or(DNSViewModel::deleteFailedText),
                                                unsettled ? StatusBarType::warning : StatusBarType::error, 4.0);
                // History keeps it unconfirmed until a read of the zone settles it.
                if (unsettled)
                    DNSHistoryService::shared().record(DNSViewModel::unconfirmedDeletedEntry(zone, record));
                return;
            }
            StatusBarService::shared().show(QStringLiteral("DNS record deleted successfully"), StatusBarType::success, 4.0);
            // A retry that found the record gone: the read settled the earlier try, which History holds.
            if (!DNSHistoryService::shared().recordsDeletion(zone.id, record.id))
                DNSHistoryService::shared().record(DNSViewModel::deletedEntry(zone, record));
        });
    // Kept until the end because a caller may pass the very record held in m_recordToDelete.
    // Clearing it earlier would leave the reference dangling before the completion had copied it.
    m_recordToDelete.reset();
}
