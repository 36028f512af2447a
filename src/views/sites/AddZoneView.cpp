/*
 * Runs the sheet that adds a domain: it takes a name and a zone type, has the view model create
 * the zone, then shows the result and waits for activation. Requests go out through the view
 * model, and results come back as its change signals, on which refreshState updates the controls
 * and rebuildCreatedSection builds the result section anew. Once a zone exists, the Cancel and
 * Create footer gives way to a single Done button. The activation polling belongs to the view
 * model, which is shared and may outlive the sheet, so closing, hiding and destroying the sheet
 * each stop it.
 */
#include "views/sites/AddZoneView.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "platform/Symbols.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ChangeOnce.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFieldBackground.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalFooterDoneButton.h"
#include "views/components/ModalSection.h"
#include "views/components/ElidedName.h"
#include "views/components/RowWindow.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/components/ServerText.h"
#include "views/zone/CardFrame.h"
#include "views/zone/InfoRow.h"
#include "views/zone/SegmentedPicker.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// Name servers in view at once; a longer list scrolls inside the section.
constexpr int nameServerRowsInView = 6;

// With a text the button shows it beside the icon; with an empty one, as in the name server rows,
// it stays a bare icon. The caller connects the click.
QToolButton *copyButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    setFollowingIcon(button, QStringLiteral("doc.on.doc"), UserPreferencesService::shared().getPrimaryColor(), 14);
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

} // namespace

// Makes a view model of its own and hands over to the constructor below, which takes one from
// outside.
AddZoneView::AddZoneView(std::optional<QString> accountId, std::function<void()> onZoneCreated, QWidget *parent)
    : AddZoneView(std::move(accountId), std::move(onZoneCreated), std::make_shared<AddZoneViewModel>(), parent)
{
}

AddZoneView::AddZoneView(std::optional<QString> accountId, std::function<void()> onZoneCreated,
                         std::shared_ptr<AddZoneViewModel> viewModel, QWidget *parent)
    : ModalSheet(parent), m_accountId(std::move(accountId)), m_onZoneCreated(std::move(onZoneCreated)),
      m_viewModel(std::move(viewModel))
{
    setObjectName(QStringLiteral("AddZoneView"));
    setWindowTitle(QStringLiteral("Add New Site"));
    // The widgets must exist before the signals are connected and before refreshState runs,
    // because the handlers use the overlay, the footer and the body layout without creating them.
    build();

    auto *model = m_viewModel.get();
    connect(model, &AddZoneViewModel::isLoadingChanged, this, &AddZoneView::refreshState);
    // The result section has no partial update: a change of either activation flag replaces it
    // whole, which is how the spinner, the clock and the activated block take each other's place.
    connect(model, &AddZoneViewModel::isActivatedChanged, this, &AddZoneView::rebuildCreatedSection);
    connect(model, &AddZoneViewModel::isCheckingActivationChanged, this, &AddZoneView::rebuildCreatedSection);
    connect(model, &AddZoneViewModel::createdZoneChanged, this, [this] {
        // Only the first appearance of a created zone is announced, not the activated detail replacing it.
        static const char *announcedKey = "announcedZone";
        // The last known state is kept as a dynamic property, which reads as false until it is
        // first set. The first zone goes from false to true and is announced; its activated detail
        // finds true and stays silent. Should the zone be cleared, the next one is announced
        // again.
        const bool hadZone = property(announcedKey).toBool();
        const bool hasZone = m_viewModel->createdZone().has_value();
        setProperty(announcedKey, hasZone);
        if (hasZone && !hadZone)
            StatusBarService::shared().show(QStringLiteral("Zone created successfully!"), StatusBarType::success, 4.0);
        rebuildCreatedSection();
        refreshState();
    });
    connect(model, &AddZoneViewModel::errorMessageChanged, this, [this] {
        const auto message = m_viewModel->errorMessage();
        // Clearing the message, as the timer below does, may raise this signal once more; an
        // absent or empty message ends here and shows nothing.
        if (!message || message->isEmpty())
            return;
        StatusBarService::shared().show(*message, StatusBarType::error, 4.0);
        // The sheet is the timer's context object, so the call is dropped if the sheet is
        // destroyed within the 100 ms.
        QTimer::singleShot(100, this, [this] { m_viewModel->setErrorMessage(std::nullopt); });
    });
    // Sets the starting state: with an empty name field, Create is disabled and the overlay stays
    // hidden.
    refreshState();
}

AddZoneView::~AddZoneView()
{
    // The sheet holds only a share of the view model; destroying the sheet does not end the
    // polling if another owner remains.
    m_viewModel->stopActivationPolling();
}

void AddZoneView::build()
{
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();

    auto *content = new QWidget();
    m_bodyLayout = new QVBoxLayout(content);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(24);

    auto *intro = makeLabel(QStringLiteral("Connect a domain to Cloudflare to optimize web traffic speed and security"),
                            prefs.getFont(13), namedColor(C::secondaryLabel), content);
    intro->setWordWrap(true);
    m_bodyLayout->addWidget(intro);

    auto *domainSection = new ModalSection(QStringLiteral("Domain Information"), nullptr, content);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(0);
    auto *nameLabel = makeLabel(QStringLiteral("Domain Name"), prefs.getFont(14), namedColor(C::secondaryLabel), content);
    nameRow->addWidget(nameLabel);
    m_nameField = new QLineEdit(content);
    m_nameField->setObjectName(QStringLiteral("domainNameField"));
    m_nameField->setPlaceholderText(QStringLiteral("example.com"));
    m_nameField->setFont(prefs.getFont(14));
    modalFieldBackground(m_nameField, accent);
    connect(m_nameField, &QLineEdit::textChanged, this, &AddZoneView::refreshState);
    nameRow->addWidget(m_nameField, 1);
    domainSection->contentLayout()->addLayout(nameRow);

    auto *typeRow = new QHBoxLayout();
    typeRow->setSpacing(0);
    auto *typeLabel = makeLabel(QStringLiteral("Zone Type"), prefs.getFont(14), namedColor(C::secondaryLabel), content);
    // Both labels as wide as the wider one at the font in use, at least 110: the fields line up and no label
    // is cut at a large font.
    const int labelWidth = std::max({110, nameLabel->sizeHint().width() + 8, typeLabel->sizeHint().width() + 8});
    nameLabel->setFixedWidth(labelWidth);
    typeLabel->setFixedWidth(labelWidth);
    typeRow->addWidget(typeLabel);
    m_typePicker = new SegmentedPicker({QStringLiteral("Full"), QStringLiteral("Partial")}, content);
    m_typePicker->setObjectName(QStringLiteral("zoneTypePicker"));
    m_typePicker->setAccentColor(accent);
    m_typePicker->setCurrentIndex(0);
    m_typePicker->setMaximumWidth(240);
    // Index 1 is Partial, in the order the names were given to the picker; setZoneType relies on
    // the same order when it sets the index.
    connect(m_typePicker, &SegmentedPicker::picked, this,
            [this](int index) { setZoneType(index == 1 ? QStringLiteral("partial") : QStringLiteral("full")); });
    typeRow->addWidget(m_typePicker);
    typeRow->addStretch(1);
    domainSection->contentLayout()->addLayout(typeRow);
    m_typeDescription = makeLabel(typeDescription(m_zoneType), prefs.getFont(12), namedColor(C::secondaryLabel), content);
    m_typeDescription->setObjectName(QStringLiteral("zoneTypeDescription"));
    m_typeDescription->setWordWrap(true);
    // Indents the description by the label width, so that it starts below the picker and not below
    // the label.
    m_typeDescription->setContentsMargins(labelWidth, 0, 0, 0);
    domainSection->contentLayout()->addWidget(m_typeDescription);
    m_bodyLayout->addWidget(domainSection);
    // This stretch must remain the last entry of the body: rebuildCreatedSection inserts its
    // section just in front of it.
    m_bodyLayout->addStretch(1);

    m_footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Create"), QString(), false, true, false,
                                      accent, [this] { cancel(); }, [this] { createZone(); });

    // The container's close action and the footer's Cancel both go through cancel(), so neither
    // can close the sheet during creation.
    auto *container = new ModalContainer(QStringLiteral("Add New Site"), [this] { cancel(); }, content, m_footer);
    setContainer(container);

    // Covers the sheet while the zone is being created.
    m_loadingOverlay = new QWidget(this);
    m_loadingOverlay->setObjectName(QStringLiteral("creatingOverlay"));
    m_loadingOverlay->setAutoFillBackground(true);
    QPalette overlayPalette = m_loadingOverlay->palette();
    // An alpha of 51 out of 255 is 20 percent black, so the form stays visible beneath.
    overlayPalette.setColor(QPalette::Window, QColor(0, 0, 0, 51));
    m_loadingOverlay->setPalette(overlayPalette);
    auto *overlayLayout = new QVBoxLayout(m_loadingOverlay);
    auto *card = new CardFrame(m_loadingOverlay);
    card->setFill([] { return namedColor(C::windowBackground); });
    card->setRadius(12);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(new ActivityIndicator(32, card), 0, Qt::AlignHCenter);
    cardLayout->addWidget(makeLabel(QStringLiteral("Creating zone..."), prefs.getFont(13), namedColor(C::primaryLabel), card),
                          0, Qt::AlignHCenter);
    overlayLayout->addWidget(card, 0, Qt::AlignCenter);
    m_loadingOverlay->hide();

    // The sheet's own notice, along the bottom edge above the footer.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("sheetNotice"));
    // A notice can contain names and messages that come from the server; as plain text, any markup
    // in them is not rendered.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setFont(prefs.getFont(12));
    m_notice->hide();
}

QString AddZoneView::typeDescription(const QString &zoneType)
{
    // Only the exact word "full" gives the first text; any other value is described as partial,
    // just as setZoneType then picks the second segment.
    if (zoneType == QLatin1String("full"))
        return QStringLiteral("Full zone: Cloudflare manages all DNS records. Change your domain's nameservers to Cloudflare.");
    return QStringLiteral("Partial zone: Cloudflare manages only specific DNS records. Keep your existing nameservers.");
}

QString AddZoneView::zoneName() const
{
    return m_nameField->text();
}

void AddZoneView::setZoneName(const QString &name)
{
    // A text that differs from the present one emits textChanged, so refreshState updates the
    // Create button without a call here.
    m_nameField->setText(name);
}

void AddZoneView::setZoneType(const QString &type)
{
    // The type sent to the server, the picked segment and the description change together here;
    // setting m_zoneType alone would leave the sheet showing something other than what it sends.
    m_zoneType = type;
    m_typePicker->setCurrentIndex(type == QLatin1String("full") ? 0 : 1);
    m_typeDescription->setText(typeDescription(type));
}

void AddZoneView::createZone()
{
    if (zoneName().isEmpty()) {
        showToast(QStringLiteral("Please enter a domain name"), ToastType::error);
        return;
    }
    // The token is looked up at each request and not kept in the sheet. Without one nothing is
    // sent, and the notice is the only effect.
    const auto token = KeychainService::cachedToken();
    if (!token) {
        showToast(QStringLiteral("Failed to load API token"), ToastType::error);
        return;
    }
    // The name goes out exactly as typed.
    m_viewModel->createZone(zoneName(), m_zoneType, m_accountId, *token);
}

void AddZoneView::cancel()
{
    if (m_viewModel->isLoading())
        return; // no closing while the zone is being created
    // Stopped before the sheet closes, so that no further automatic check is started for a sheet
    // that is gone.
    m_viewModel->stopActivationPolling();
    reject();
}

void AddZoneView::checkNow()
{
    // Without a token or a created zone this returns silently. The answer to the check arrives
    // through the view model's activation signals.
    const auto token = KeychainService::cachedToken();
    if (!token || !m_viewModel->createdZone())
        return;
    m_viewModel->checkActivation(m_viewModel->createdZone()->id, *token);
}

void AddZoneView::copyAllNameServers()
{
    const auto zone = m_viewModel->createdZone();
    if (!zone || !zone->nameServers)
        return;
    QApplication::clipboard()->clear();
    // Takes the list held by the view model, including entries beyond those shown in the section.
    // Two servers a and b become "a", a line break and "b", with none at the end.
    QApplication::clipboard()->setText(zone->nameServers->join(QLatin1Char('\n')));
    showToast(QStringLiteral("Name servers copied to clipboard"), ToastType::success);
}

void AddZoneView::copyNameServer(const QString &server)
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(server);
    showToast(QStringLiteral("Copied: ") + server, ToastType::success);
}

// Shows one notice at a time: a new message replaces the text, colour and position of the present
// one and restarts its time. The message, type and shown flag are also kept in fields, separately
// from the label.
void AddZoneView::showToast(const QString &message, ToastType type)
{
    m_noticeMessage = message;
    m_noticeType = type;
    m_noticeShown = true;
    setServerText(m_notice, message);
    // The label and the success flag are captured by value, because the function is kept beyond
    // this call to style the label again when the appearance changes.
    followAppearance(m_notice, "notice", [notice = m_notice, success = type == ToastType::success] {
        notice->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 6px 12px; }")
                                  .arg(DesignSystem::color(success ? C::green : C::red).name()));
    });
    // The size has to fit the new text before the label is centred. In a sheet 500 wide a notice
    // 200 wide goes to x = 150, and its lower edge sits 80 above the bottom, clear of the footer.
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 80);
    m_notice->show();
    // The container and the overlay are its siblings, so without this the notice could appear
    // behind them.
    m_notice->raise();
    // A newer notice keeps its full time: only the latest one's hide applies.
    const quint64 generation = ++m_noticeGeneration;
    // Each timer remembers the number of its own notice. If notice 2 appears while notice 1 is up,
    // the first timer finds 1 against 2 and does nothing; the second one hides the label.
    QTimer::singleShot(m_noticeDuration, this, [this, generation] {
        if (generation != m_noticeGeneration)
            return;
        m_noticeShown = false;
        m_notice->hide();
    });
}

bool AddZoneView::isLoadingOverlayShown() const
{
    // isVisible would also be false while the sheet itself is not on screen; isHidden tells only
    // whether the overlay was hidden explicitly.
    return m_loadingOverlay && !m_loadingOverlay->isHidden();
}

void AddZoneView::refreshState()
{
    // Derives the controls from the view model and the name field, so it can be called after any
    // change and as often as needed.
    const bool loading = m_viewModel->isLoading();
    setBusy(loading);
    if (container())
        container()->setEnabled(!loading);
    // The footer is swapped once: m_doneFooter is set from then on, and later calls skip this
    // block.
    if (m_viewModel->createdZone() && !m_doneFooter && container()) {
        // Created: there is nothing left to cancel or create; "Done" closes the sheet (a pending zone
        // goes on activating in the account all the same).
        m_doneFooter = new ModalFooterDoneButton(QStringLiteral("Done"), UserPreferencesService::shared().getPrimaryColor(),
                                                 [this] {
                                                     m_viewModel->stopActivationPolling();
                                                     // The callback may be empty, and calling an empty
                                                     // std::function throws.
                                                     if (m_onZoneCreated)
                                                         m_onZoneCreated();
                                                 });
        m_doneFooter->setObjectName(QStringLiteral("doneFooter"));
        container()->setFooter(m_doneFooter);
        // The replaced footer must not be touched again; with the pointer cleared, the block below
        // is skipped now and on later calls.
        m_footer = nullptr;
    }
    if (m_footer) {
        m_footer->setLoading(loading);
        m_footer->setPrimaryDisabled(zoneName().isEmpty() || m_viewModel->createdZone().has_value());
    }
    // Fitted to the sheet before it is shown, and raised after that, so that it lies above the
    // container.
    m_loadingOverlay->setGeometry(rect());
    m_loadingOverlay->setVisible(loading);
    if (loading)
        m_loadingOverlay->raise();
}

// Discards the section for the created zone and builds it again from the view model. Without a
// zone the old section is removed and none takes its place.
void AddZoneView::rebuildCreatedSection()
{
    if (m_createdSection) {
        m_bodyLayout->removeWidget(m_createdSection);
        // Deleted later and not at once, because the rebuild may come from a click on Check Now
        // inside this very section, whose signal is then still being handled.
        m_createdSection->deleteLater();
        m_createdSection = nullptr;
    }
    const auto zone = m_viewModel->createdZone();
    if (!zone)
        return;
    const auto &prefs = UserPreferencesService::shared();
    const QColor accent = prefs.getPrimaryColor();

    // Created without a parent, like most widgets below; they get one when the section is inserted
    // into the body at the end.
    auto *section = new ModalSection(QStringLiteral("Zone Created"));
    section->setObjectName(QStringLiteral("zoneCreatedSection"));
    auto *layout = section->contentLayout();
    layout->addWidget(new InfoRow(QStringLiteral("Zone ID"), zone->id));
    layout->addWidget(new InfoRow(QStringLiteral("Name"), zone->name));

    if (zone->status) {
        auto *row = new QHBoxLayout();
        row->setSpacing(6);
        row->addWidget(makeLabel(QStringLiteral("Status:"), prefs.getFont(13), namedColor(C::secondaryLabel)));
        auto *dot = new CardFrame();
        dot->setFixedSize(8, 8);
        dot->setRadius(4);
        // Only the exact status "active" is green. Any other, such as "pending", gets orange, and
        // a zone without a status has no row at all.
        const C dotColour = *zone->status == QLatin1String("active") ? C::green : C::orange;
        dot->setFill([dotColour] { return namedColor(dotColour); });
        row->addWidget(dot, 0, Qt::AlignVCenter);
        // A status from the server: one line, cut to the sheet's width.
        auto *status = new NameLabel(capitalizedWords(*zone->status));
        status->setFont(prefs.getSemiboldFont(13));
        status->setRole(C::primaryLabel);
        status->setObjectName(QStringLiteral("createdStatus"));
        row->addWidget(status, 1);
        layout->addLayout(row);
    }

    if (zone->nameServers && !zone->nameServers->isEmpty()) {
        auto *headerRow = new QHBoxLayout();
        headerRow->addWidget(makeLabel(QStringLiteral("Name Servers:"), prefs.getSemiboldFont(13), namedColor(C::primaryLabel)));
        headerRow->addStretch(1);
        auto *copyAll = copyButton(QStringLiteral("Copy All"), section);
        copyAll->setObjectName(QStringLiteral("copyAllButton"));
        connect(copyAll, &QToolButton::clicked, this, &AddZoneView::copyAllNameServers);
        headerRow->addWidget(copyAll);
        layout->addLayout(headerRow);
        // The list is only shown: its first entries are kept, the rest counted, and only the rows in view exist.
        const QStringList shown = zone->nameServers->mid(0, shownListEntries);
        const int gap = layout->spacing();
        // Builds an empty row that belongs to no entry yet; fill puts an entry into it. The holder
        // around the card carries the gap to the next row as its bottom margin.
        const auto make = [this, gap] {
            auto *holder = new QWidget();
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, gap);
            auto *row = new CardFrame(holder);
            row->setObjectName(QStringLiteral("nameServerRow"));
            row->setFill([] { return namedColor(C::windowBackground); });
            row->setRadius(6);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(10, 6, 6, 6);
            auto *name = new NameLabel(QString(), row);
            name->setObjectName(QStringLiteral("nameServer"));
            name->setFont(DesignSystem::monospacedSystemFont(13));
            setLabelColor(name, namedColor(C::primaryLabel));
            name->setTextInteractionFlags(Qt::TextSelectableByMouse);
            rowLayout->addWidget(name, 1);
            auto *copy = copyButton(QString(), row);
            copy->setObjectName(QStringLiteral("copyNameServer"));
            copy->setToolTip(QStringLiteral("Copy"));
            // The entry is asked for at the time of the click, since a row is not tied to one when
            // it is made. The list is read afresh too, and the bounds check covers one that has
            // become shorter since.
            connect(copy, &QToolButton::clicked, this, [this, copy] {
                const auto created = m_viewModel->createdZone();
                const int entry = RowWindow::entryOf(copy);
                if (created && created->nameServers && entry >= 0 && entry < created->nameServers->size())
                    copyNameServer(created->nameServers->at(entry));
            });
            rowLayout->addWidget(copy);
            column->addWidget(row);
            return holder;
        };
        const int total = int(shown.size());
        // Holds its own copies of the list, the count and the gap, as it is called again after
        // this function has returned. With three entries and a gap of 8, entries 0 and 1 get a
        // bottom margin of 8 and entry 2 gets 0.
        const auto fill = [shown, total, gap](QWidget *holder, int entry) {
            // The label is found by the object name given in make and is used without a null
            // check, so the two names must stay the same.
            holder->findChild<NameLabel *>(QStringLiteral("nameServer"))->setText(shown.at(entry));
            // The section's own spacing follows the last row.
            holder->layout()->setContentsMargins(0, 0, 0, entry + 1 < total ? gap : 0);
        };
        auto *rows = new RowWindow(nameServerRowsInView, make, fill);
        rows->setObjectName(QStringLiteral("nameServerRows"));
        rows->setCount(total);
        layout->addWidget(rows);
        // The total is the entries held plus those counted in nameServersMore: 100 held and 20
        // more make 120. An empty text means there is nothing to add, and no label is made.
        if (const QString more = moreEntriesText(zone->nameServers->size() + zone->nameServersMore, shown.size()); !more.isEmpty()) {
            auto *label = makeLabel(more, prefs.getFont(12), namedColor(C::secondaryLabel));
            label->setObjectName(QStringLiteral("moreNameServers"));
            layout->addWidget(label);
        }
        auto *warning = makeLabel(
            QStringLiteral("⚠️ Important: Update these nameservers at your domain registrar (where you bought the domain). "
                           "Go to your registrar's DNS settings and replace the existing nameservers with the ones shown above."),
            prefs.getFont(12), namedColor(C::orange));
        warning->setWordWrap(true);
        warning->setAutoFillBackground(true);
        followPaletteColor(warning, QPalette::Window, C::orange, 0.1);
        warning->setContentsMargins(10, 8, 10, 8);
        layout->addWidget(warning);
    }

    if (zone->verificationKey) {
        layout->addWidget(makeLabel(QStringLiteral("Verification Key:"), prefs.getSemiboldFont(13), namedColor(C::primaryLabel)));
        auto *keyBox = new CardFrame();
        keyBox->setFill([] { return namedColor(C::windowBackground); });
        keyBox->setRadius(6);
        auto *keyLayout = new QHBoxLayout(keyBox);
        keyLayout->setContentsMargins(10, 6, 10, 6);
        auto *key = makeLabel(*zone->verificationKey, DesignSystem::monospacedSystemFont(12), namedColor(C::primaryLabel), keyBox);
        // This box has no copy button; selecting with the mouse is the way to take the key from
        // it.
        key->setTextInteractionFlags(Qt::TextSelectableByMouse);
        key->setWordWrap(true);
        keyLayout->addWidget(key);
        layout->addWidget(keyBox);
    }

    // Activation block.
    auto *block = new CardFrame();
    block->setRadius(8);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(12, 12, 12, 12);
    blockLayout->setSpacing(6);
    // Exactly one of two blocks closes the section: waiting, with the steps and a manual check, or
    // activated, with a Done button. The accent is copied into the fill and border functions
    // because the card keeps them.
    if (!m_viewModel->isActivated()) {
        block->setObjectName(QStringLiteral("waitingView"));
        block->setFill([accent] { return DesignSystem::withOpacity(accent, 0.08); });
        block->setBorder([accent] { return DesignSystem::withOpacity(accent, 0.3); }, 1);
        auto *titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        // A rebuild follows each change of the checking flag, so the clock and the spinner need no
        // switching of their own.
        if (m_viewModel->isCheckingActivation())
            titleRow->addWidget(new ActivityIndicator(14, block));
        else
            titleRow->addWidget(makeSymbol(QStringLiteral("clock"), 14, namedColor(C::orange), block));
        titleRow->addWidget(makeLabel(QStringLiteral("Waiting for DNS activation..."), prefs.getSemiboldFont(13),
                                      namedColor(C::primaryLabel), block));
        titleRow->addStretch(1);
        blockLayout->addLayout(titleRow);
        const QFont caption = prefs.getFont(11);
        QFont captionBold = prefs.getSemiboldFont(11);
        blockLayout->addWidget(makeLabel(QStringLiteral("Steps to activate your zone:"), captionBold, namedColor(C::secondaryLabel), block));
        // The zone's name is bounded in length and made wrappable before it enters the first step,
        // so that a long one cannot stretch the sheet.
        for (const QString &step : {QStringLiteral("1. Go to your domain registrar (where you purchased ") + wrappableText(BoundedText::shown(zone->name, BoundedText::valueChars)) + QLatin1Char(')'),
                                    QStringLiteral("2. Find DNS/Nameserver settings"),
                                    QStringLiteral("3. Replace existing nameservers with Cloudflare's nameservers shown above"),
                                    QStringLiteral("4. Save changes and wait for DNS propagation (usually 5-30 minutes)")}) {
            auto *line = makeLabel(step, caption, namedColor(C::secondaryLabel), block);
            line->setWordWrap(true);
            blockLayout->addWidget(line);
        }
        blockLayout->addSpacing(4);
        // The interval is only text here; the polling runs in the view model, so a change there
        // must be repeated in this sentence.
        blockLayout->addWidget(makeLabel(QStringLiteral("Activation is checked automatically every 5 seconds."), caption,
                                         namedColor(C::secondaryLabel), block));
        auto *checkNow = new SecondaryButton(QStringLiteral("Check Now"), block);
        checkNow->setObjectName(QStringLiteral("checkNowButton"));
        checkNow->setSymbol(QStringLiteral("arrow.clockwise"));
        // Disabled while a check runs, so a second one cannot be started from here; the rebuild at
        // its end brings an enabled button.
        checkNow->setEnabled(!m_viewModel->isCheckingActivation());
        ChangeOnce::guard(checkNow);
        connect(checkNow, &QPushButton::clicked, this, &AddZoneView::checkNow);
        blockLayout->addWidget(checkNow, 0, Qt::AlignLeft);
    } else {
        block->setObjectName(QStringLiteral("activatedView"));
        block->setFill([] { return namedColor(C::green, 0.1); });
        auto *titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        titleRow->addWidget(makeSymbol(QStringLiteral("checkmark.circle.fill"), 16, namedColor(C::green), block));
        titleRow->addWidget(makeLabel(QStringLiteral("Zone is activated and ready!"), prefs.getSemiboldFont(13),
                                      namedColor(C::green), block));
        titleRow->addStretch(1);
        blockLayout->addLayout(titleRow);
        auto *done = new PrimaryButton(QStringLiteral("Done"), accent, block);
        done->setObjectName(QStringLiteral("doneButton"));
        connect(done, &QPushButton::clicked, this, [this] {
            if (m_onZoneCreated)
                m_onZoneCreated();
        });
        blockLayout->addWidget(done, 0, Qt::AlignLeft);
    }
    layout->addWidget(block);

    m_createdSection = section;
    // After build() the body holds the intro, the domain section and the stretch, so the count is
    // 3 and the section goes in at index 2, above the stretch. The old section was taken out
    // first, so a rebuild finds the same count.
    m_bodyLayout->insertWidget(m_bodyLayout->count() - 1, section);
}

QPushButton *AddZoneView::doneFooterButton() const
{
    // Null until a zone has been created and refreshState has swapped the footer.
    return m_doneFooter ? m_doneFooter->button() : nullptr;
}

void AddZoneView::hideEvent(QHideEvent *event)
{
    ModalSheet::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised,
    // and the polling goes on. A hide from within the application means the sheet is being put
    // away, so it stops.
    if (!event->spontaneous())
        m_viewModel->stopActivationPolling();
}

void AddZoneView::resizeEvent(QResizeEvent *event)
{
    ModalSheet::resizeEvent(event);
    // The overlay and the notice lie outside the layouts and have to follow the new size by hand.
    // The notice uses the same centring and distance from the bottom as showToast, so the two must
    // be changed together.
    m_loadingOverlay->setGeometry(rect());
    if (m_notice->isVisible())
        m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 80);
}
