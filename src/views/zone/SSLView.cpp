// Over 600 lines on purpose: the tab's sections are built and refreshed from one view model in one pass; the
// rows they are made of live in SSLRows.

#include "views/components/DestructiveConfirmation.h"
#include "views/zone/SSLView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/SSLSettingsViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/ChangeOnce.h"
#include "views/components/GestureGuard.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RowWindow.h"
#include "views/components/SecondaryButton.h"
#include "views/zone/CardFrame.h"
#include "views/zone/HSTSEditorSheet.h"
#include "views/zone/SSLRows.h"
#include "views/zone/SectionView.h"
#include "views/zone/SegmentedPicker.h"

#include <QHBoxLayout>
#include <algorithm>
#include <tuple>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// Asks the preferences at each call, so the colour is a snapshot. refresh() calls this again for
// the mode label and the Universal SSL button, which is how a newly chosen colour reaches them.
QColor primary()
{
    return UserPreferencesService::shared().getPrimaryColor();
}

// Used for sentences that may need several lines in a narrow card; titles use makeLabel directly
// and stay on one line.
QLabel *wrapping(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = makeLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

// Certificate packs shown as rows; a zone's packs are not paged, so the rest are counted.
constexpr int shownPacks = 20;

// A key for the shown certificate list, so that it is rebuilt only when it changes.
QString packsKey(const QList<CertificatePack> &packs)
{
    // One line per pack, with its fields joined by "|". A pack "p1" of type "universal", status
    // "active", with hosts a.com and b.com and one certificate without a date, gives
    // "p1|universal|active|a.com,b.com|". A field that is left out here cannot trigger a rebuild
    // when it alone changes, so a newly displayed field belongs in the key too.
    QStringList parts;
    for (const auto &p : packs) {
        QStringList certs;
        // A certificate without a date still adds an empty entry, so two of them give "," and
        // differ from one.
        for (const auto &c : p.certificates.value_or(QList<EdgeCertificate>()))
            certs << c.expiresOn.value_or(QString());
        parts << QStringList{p.id, p.type.value_or("-"), p.status.value_or("-"), p.hosts.value_or(QStringList()).join(','),
                             certs.join(',')}
                     .join('|');
    }
    return parts.join('\n');
}

} // namespace

// The widgets of one section that swap places as its state changes. The pointers do not own
// anything: the widgets belong to the Qt widget tree, and the struct itself to m_sections. empty
// stays null except for the certificates section, so it must be checked before use.
struct SSLView::Section
{
    SectionView *view = nullptr;
    UnavailableRow *unavailable = nullptr;
    LoadingRow *loading = nullptr;
    UnavailableRow *empty = nullptr;
    QWidget *content = nullptr;
};

// Each build method appends its card to m_layout, so the order of the calls is the order on
// screen, and the stretch at the end keeps the cards at the top. refresh() dereferences the
// widgets of all sections without checks, so it may be connected and called only after the last
// build method has run. That first call gives the sections their state before anything is loaded.
SSLView::SSLView(const Zone &zone, QWidget *parent)
    : QWidget(parent), m_zone(zone), m_viewModel(std::make_shared<SSLSettingsViewModel>())
{
    setObjectName(QStringLiteral("SSLView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(20);
    buildEncryptionMode();
    buildCertificates();
    buildToggles();
    buildMinTLSVersion();
    buildHSTS();
    buildCTMonitoring();
    buildUniversalSSL();
    m_layout->addStretch(1);

    // The model knows nothing of the widgets: it signals that something changed, and refresh()
    // reads everything again. With this as the receiver, Qt drops the connection when the view is
    // destroyed, even if the model lives on.
    connect(m_viewModel.get(), &SSLSettingsViewModel::changed, this, &SSLView::refresh);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] { update(); });
    refresh();
}

// Both members are QPointers, so a dialog that has already been deleted reads as null here.
SSLView::~SSLView()
{
    // Dialogs of a tab that goes away go with it; the view model finishes its work on its own.
    if (m_hstsEditor)
        m_hstsEditor->deleteLater();
    if (m_universalConfirm)
        m_universalConfirm->deleteLater();
}

void SSLView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored, and does not count as the tab being opened.
    if (m_started || event->spontaneous())
        return;
    // Set before the token is looked up, so the first show uses up the one automatic load even if
    // no token is cached. Later shows do not load again.
    m_started = true;
    if (const auto token = KeychainService::cachedToken())
        m_viewModel->load(m_zone.id, *token);
}

// Creates the card with its unavailable row, loading row and content, in that order, and appends
// it to the tab. Which of them is seen is decided later by applySectionState(). The content may be
// null; a section without it then has nothing to show in the content state.
SSLView::Section *SSLView::addSection(const QString &title, QWidget *content)
{
    auto section = std::make_unique<Section>();
    section->view = new SectionView(title, this);
    // The name is built from the title, for example "section_Edge Certificates". The two sections
    // made without this method set a name of the same form themselves.
    section->view->setObjectName(QStringLiteral("section_") + title);
    section->unavailable = new UnavailableRow();
    section->view->addContent(section->unavailable);
    section->loading = new LoadingRow();
    section->view->addContent(section->loading);
    if (content) {
        section->content = content;
        section->view->addContent(content);
    }
    m_layout->addWidget(section->view);
    m_sections.push_back(std::move(section));
    // The returned pointer stays valid while more sections are added: when the vector grows it
    // moves the unique_ptrs, not the Section objects they point to.
    return m_sections.back().get();
}

// Each row is shown for exactly one state and hidden for the others, so at most one is visible.
// All are set on every call, which makes the result independent of the previous state. The empty
// state shows something only in a section that has an empty row, and certificatesState() is the
// one that returns it.
void SSLView::applySectionState(Section &section, SectionState state, const QString &unavailableText)
{
    section.unavailable->setVisible(state == SectionState::unavailable);
    if (state == SectionState::unavailable)
        section.unavailable->setMessage(unavailableText);
    section.loading->setVisible(state == SectionState::loading);
    if (section.empty)
        section.empty->setVisible(state == SectionState::empty);
    if (section.content)
        section.content->setVisible(state == SectionState::content);
}

// ---- Sections -----------------------------------------------------------------------------------------

void SSLView::buildEncryptionMode()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *current = new QHBoxLayout();
    current->setSpacing(6);
    current->addWidget(makeLabel(QStringLiteral("Currently:"), prefs.getFont(13), namedColor(C::secondaryLabel), content));
    // Starts without text; refresh() fills in the name once the mode is known.
    m_currentMode = makeLabel(QString(), prefs.getSemiboldFont(13), primary(), content);
    m_currentMode->setObjectName(QStringLiteral("currentMode"));
    current->addWidget(m_currentMode);
    m_modeSpinner = new ActivityIndicator(12, content);
    current->addWidget(m_modeSpinner);
    current->addStretch(1);
    column->addLayout(current);
    // A click on a card does no more than ask the model for the change. Which card looks selected
    // is set in refresh() from the model's mode, so the marking cannot drift away from the model's
    // value.
    for (const SSLMode mode : SSLModes::allCases) {
        auto *card = new SSLModeCard(mode, content);
        ChangeOnce::guard(card);
        // The card of the mode in force does nothing.
        connect(card, &QAbstractButton::clicked, this, [this, mode] {
            if (m_viewModel->sslMode() != mode)
                m_viewModel->updateSSLMode(mode);
        });
        m_modeCards << card;
        column->addWidget(card);
    }
    m_modeSection = addSection(QStringLiteral("Encryption Mode"), content);
}

void SSLView::buildCertificates()
{
    // Starts as an empty list. refreshCertificates() fills it and replaces its rows, while the
    // surrounding section stays the same.
    m_certList = new QWidget();
    m_certListLayout = new QVBoxLayout(m_certList);
    m_certListLayout->setContentsMargins(0, 0, 0, 0);
    m_certListLayout->setSpacing(0);
    m_certSection = addSection(QStringLiteral("Edge Certificates"), m_certList);
    // addSection() does not create an empty row, so it is added afterwards. Until the constructor
    // calls refresh(), nobody reads the pointer, so setting it late is fine.
    m_certSection->empty = new UnavailableRow(QStringLiteral("No certificates found for this zone."));
    m_certSection->empty->setObjectName(QStringLiteral("emptyRow"));
    m_certSection->view->addContent(m_certSection->empty);
}

void SSLView::buildToggles()
{
    // Ties the fixed texts of a toggle to the model operation it calls. The texts are read as
    // Latin-1 below, so they must not contain characters beyond that set.
    struct Spec
    {
        const char *icon;
        const char *title;
        const char *description;
        std::function<void(SSLSettingsViewModel &, bool)> update;
    };
    // The order matters beyond the layout: refresh() matches rows to model values by index, so the
    // first entry here must be the first entry of the toggles array there, and so on. A row added,
    // removed or moved here needs the same change in that array.
    const Spec specs[] = {
        {"arrow.triangle.2.circlepath", "Always Use HTTPS", "Redirect all HTTP requests to HTTPS.",
         [](SSLSettingsViewModel &m, bool on) { m.updateAlwaysUseHTTPS(on); }},
        {"lock.shield", "TLS 1.3", "Support the latest, fastest version of TLS.",
         [](SSLSettingsViewModel &m, bool on) { m.updateTLS13(on); }},
        {"bolt.shield", "Opportunistic Encryption",
         "Let supporting browsers use HTTPS for HTTP requests to reduce load times, per RFC 8164.",
         [](SSLSettingsViewModel &m, bool on) { m.updateOpportunisticEncryption(on); }},
        {"arrow.up.right.square", "Automatic HTTPS Rewrites", "Fix mixed content by rewriting HTTP links on your pages to HTTPS.",
         [](SSLSettingsViewModel &m, bool on) { m.updateAutomaticHTTPSRewrites(on); }},
    };
    // Made directly instead of with addSection(), because this card has no state as a whole: each
    // row gets its own value, saving flag and unavailable text. It is therefore not in m_sections,
    // and sectionUnavailableText() does not find it.
    auto *section = new SectionView(QStringLiteral("Encryption Settings"), this);
    section->setObjectName(QStringLiteral("section_Encryption Settings"));
    bool first = true;
    for (const Spec &spec : specs) {
        // A divider goes before each row except the first, so four rows get three dividers and
        // none hangs at either end.
        if (!first)
            section->addContent(makeDivider(58));
        first = false;
        auto *row = new SettingToggleRow(QString::fromLatin1(spec.icon), QString::fromLatin1(spec.title),
                                         QString::fromLatin1(spec.description));
        // Copied out of the local array, which is gone when this method returns, while the
        // connected lambda keeps being called later.
        const auto update = spec.update;
        connect(row, &SettingToggleRow::toggled, this, [this, update](bool on) { update(*m_viewModel, on); });
        m_toggleRows << row;
        section->addContent(row);
    }
    m_layout->addWidget(section);
}

void SSLView::buildMinTLSVersion()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    column->addWidget(wrapping(QStringLiteral("Reject connections from visitors using an older TLS version than this."),
                               prefs.getFont(12), namedColor(C::secondaryLabel), content));
    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    // The labels follow allCases, so a segment's index is also the index of its version. The
    // picked handler and refresh() both rely on this to convert between the two.
    QStringList labels;
    for (const auto version : MinTLSVersions::allCases)
        labels << MinTLSVersions::displayName(version);
    m_tlsPicker = new SegmentedPicker(labels, content);
    m_tlsPicker->setObjectName(QStringLiteral("minTLSVersionPicker"));
    m_tlsPicker->setAccessibleName(QStringLiteral("Minimum TLS Version"));
    m_tlsPicker->setMaximumWidth(320);
    connect(m_tlsPicker, &SegmentedPicker::picked, this, [this](int index) {
        // An index such as -1 for no selection would turn into a huge number in the cast to size_t
        // below, so it is rejected first.
        if (index < 0 || index >= int(MinTLSVersions::allCases.size()))
            return;
        GestureGuard::changeStarted();
        m_viewModel->updateMinTLSVersion(MinTLSVersions::allCases[size_t(index)]);
    });
    row->addWidget(m_tlsPicker, 1);
    m_tlsSpinner = new ActivityIndicator(12, content);
    row->addWidget(m_tlsSpinner);
    row->addStretch(0);
    column->addLayout(row);
    m_tlsSection = addSection(QStringLiteral("Minimum TLS Version"), content);
}

void SSLView::buildHSTS()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // Has no tint of its own yet. The tint, title, summary and button text all depend on whether
    // HSTS is enabled and are set together in refresh().
    m_hstsTile = new SymbolTile(QStringLiteral("checkmark.shield.fill"), nullptr, content);
    row->addWidget(m_hstsTile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_hstsTitle = makeLabel(QString(), prefs.getSemiboldFont(14), namedColor(C::primaryLabel), content);
    m_hstsTitle->setObjectName(QStringLiteral("hstsTitle"));
    texts->addWidget(m_hstsTitle);
    m_hstsSummary = wrapping(QString(), prefs.getFont(12), namedColor(C::secondaryLabel), content);
    m_hstsSummary->setObjectName(QStringLiteral("hstsSummary"));
    texts->addWidget(m_hstsSummary);
    row->addLayout(texts, 1);
    m_hstsButton = new SecondaryButton(QString(), content);
    m_hstsButton->setObjectName(QStringLiteral("hstsButton"));
    // The same button serves both cases: its text changes between configuring and editing, but the
    // editor it opens is the same.
    connect(m_hstsButton, &QPushButton::clicked, this, &SSLView::showHSTSEditor);
    row->addWidget(m_hstsButton, 0, Qt::AlignVCenter);
    m_hstsSection = addSection(QStringLiteral("HTTP Strict Transport Security (HSTS)"), content);
}

void SSLView::buildCTMonitoring()
{
    const auto &prefs = UserPreferencesService::shared();
    // Made without addSection() because this section has no unavailable or loading row: refresh()
    // hides the whole card when the model says monitoring is not available.
    m_ctSection = new SectionView(QStringLiteral("Certificate Transparency Monitoring"), this);
    m_ctSection->setObjectName(QStringLiteral("section_Certificate Transparency Monitoring"));
    auto *content = new QWidget();
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(QStringLiteral("eye.fill"), [] { return namedColor(C::teal); }, content), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(makeLabel(QStringLiteral("Certificate Transparency Monitoring"), prefs.getSemiboldFont(14),
                               namedColor(C::primaryLabel), content));
    texts->addWidget(wrapping(QStringLiteral("Get notified if a certificate is issued for this zone outside of Cloudflare."),
                              prefs.getFont(12), namedColor(C::secondaryLabel), content));
    row->addLayout(texts, 1);
    m_ctSpinner = new ActivityIndicator(14, content);
    row->addWidget(m_ctSpinner, 0, Qt::AlignVCenter);
    m_ctSwitch = new SwitchCheckBox(content);
    m_ctSwitch->setObjectName(QStringLiteral("ctMonitoringSwitch"));
    m_ctSwitch->setAccessibleName(QStringLiteral("Certificate Transparency Monitoring"));
    ChangeOnce::guard(m_ctSwitch);
    // clicked is sent for user actions but not for setChecked(), so when refresh() writes the
    // model's value into the switch, no new update is started. With toggled instead, each
    // programmatic change would call the model again.
    connect(m_ctSwitch, &QCheckBox::clicked, this, [this](bool on) { m_viewModel->updateCTMonitoring(on); });
    row->addWidget(m_ctSwitch, 0, Qt::AlignVCenter);
    m_ctSection->addContent(content);
    m_layout->addWidget(m_ctSection);
}

void SSLView::buildUniversalSSL()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(0);
    m_universalPanel = new CardFrame(content);
    // The member is declared as a plain QWidget, so the frame's own setters need the cast. It
    // holds because the object was created as a CardFrame one line above.
    auto *panel = static_cast<CardFrame *>(m_universalPanel);
    panel->setFill([] { return namedColor(C::red, 0.06); });
    panel->setRadius(8);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(10);
    m_universalText = wrapping(QString(), prefs.getFont(12), namedColor(C::secondaryLabel), panel);
    m_universalText->setObjectName(QStringLiteral("universalSSLText"));
    panelLayout->addWidget(m_universalText);
    // Text and colour are left blank because both depend on whether Universal SSL is on; refresh()
    // sets them.
    m_universalButton = new PrimaryButton(QString(), QColor(), panel);
    m_universalButton->setObjectName(QStringLiteral("universalSSLButton"));
    connect(m_universalButton, &QPushButton::clicked, this, &SSLView::showUniversalSSLConfirm);
    panelLayout->addWidget(m_universalButton, 0, Qt::AlignLeft);
    column->addWidget(m_universalPanel);

    m_universalSection = addSection(QStringLiteral("Advanced"), content);
    // The heading line comes first in the card, above whatever state the section shows.
    auto *heading = new QWidget();
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(16, 12, 16, 4);
    headingRow->setSpacing(6);
    headingRow->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 13, namedColor(C::red), heading));
    headingRow->addWidget(makeLabel(QStringLiteral("Universal SSL"), prefs.getSemiboldFont(14), namedColor(C::primaryLabel), heading));
    headingRow->addStretch(1);
    // addContent() puts the heading into the card after the rows that addSection() made, so it has
    // to be moved up. It is not part of the Section struct, so applySectionState() never hides it.
    m_universalSection->view->addContent(heading);
    // removeWidget() takes the heading out of the layout without deleting it, and insertWidget()
    // puts it back at position 0. If the card had another kind of layout, the cast would give null
    // and the heading would stay below the rows.
    if (auto *cardLayout = qobject_cast<QVBoxLayout *>(m_universalSection->view->card()->layout())) {
        cardLayout->removeWidget(heading);
        cardLayout->insertWidget(0, heading);
    }
}

// ---- State --------------------------------------------------------------------------------------------

SSLView::SectionState SSLView::encryptionModeState() const
{
    // The unavailable text is checked first, so it wins even if a mode is also known. What counts
    // is that the text is present, not that it has characters.
    if (m_viewModel->sslModeUnavailable())
        return SectionState::unavailable;
    // Having neither a mode nor an unavailable text counts as loading, so the section shows its
    // loading row before load() has been called as well.
    return m_viewModel->sslMode() ? SectionState::content : SectionState::loading;
}

SSLView::SectionState SSLView::certificatesState() const
{
    if (m_viewModel->certificatesUnavailable())
        return SectionState::unavailable;
    // Checked before the list, so that a list that is still empty during loading is not reported
    // as a zone without certificates.
    if (m_viewModel->isLoadingCertificates())
        return SectionState::loading;
    return m_viewModel->certificatePacks().isEmpty() ? SectionState::empty : SectionState::content;
}

SSLView::SectionState SSLView::minTLSVersionState() const
{
    if (m_viewModel->minTLSVersionUnavailable())
        return SectionState::unavailable;
    return m_viewModel->minTLSVersion() ? SectionState::content : SectionState::loading;
}

SSLView::SectionState SSLView::hstsState() const
{
    if (m_viewModel->hstsUnavailable())
        return SectionState::unavailable;
    // Uses the loading flag, because hsts() returns a plain config that cannot say whether it has
    // been loaded.
    return m_viewModel->isLoadingHSTS() ? SectionState::loading : SectionState::content;
}

SSLView::SectionState SSLView::universalSSLState() const
{
    if (m_viewModel->universalSSLUnavailable())
        return SectionState::unavailable;
    // Tests whether a value is known, not whether it is true. A known "off" is content too, and
    // the panel then offers to enable it.
    return m_viewModel->universalSSLEnabled() ? SectionState::content : SectionState::loading;
}

bool SSLView::isCTMonitoringSectionShown() const
{
    // isHidden() looks at the card's own setting. isVisible() would also be false whenever the tab
    // or its window is not on screen.
    return !m_ctSection->isHidden();
}

QString SSLView::hstsSummaryText(const HSTSConfig &hsts)
{
    // The age is shown as the label of the option that closest() picks, not as the stored number.
    // With subdomains and no-sniff on and preload off, the text is that label followed by
    // "Subdomains" and "No-Sniff".
    QStringList parts{QStringLiteral("Max-Age: ") + HSTSConfig::label(HSTSConfig::closest(hsts.maxAge))};
    if (hsts.includeSubdomains)
        parts << QStringLiteral("Subdomains");
    if (hsts.preload)
        parts << QStringLiteral("Preload");
    if (hsts.nosniff)
        parts << QStringLiteral("No-Sniff");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString SSLView::universalSSLConfirmationMessage(const QString &zoneName, bool currentlyEnabled)
{
    // The name goes in exactly as shownName() returns it. showUniversalSSLConfirm() searches the
    // message for that same form to replace a long name, so both places must keep using the same
    // function.
    const QString quoted = QLatin1Char('"') + shownName(zoneName) + QLatin1Char('"');
    if (currentlyEnabled)
        return QStringLiteral("Disabling Universal SSL for ") + quoted +
               QStringLiteral(" removes its Cloudflare-managed certificate. HTTPS visitors can see \"connection not "
                              "private\" errors or be unable to reach the site until you re-enable it or provision "
                              "another certificate.");
    return QStringLiteral("This re-enables Cloudflare's free, automatically-managed certificate for ") + quoted +
           QStringLiteral(". It can take up to 24 hours to issue.");
}

// Writes the model's whole state into the widgets, whichever value changed. It keeps nothing
// between calls except the key of the certificate list. Contents of hidden sections are updated as
// well, so they are current when their section returns to the content state.
void SSLView::refresh()
{
    const auto &m = *m_viewModel;

    applySectionState(*m_modeSection, encryptionModeState(), m.sslModeUnavailable().value_or(QString()));
    // Without a mode the label keeps its old text, which is not seen: encryptionModeState() then
    // gives loading or unavailable and the content is hidden.
    if (const auto mode = m.sslMode()) {
        m_currentMode->setText(SSLModes::displayName(*mode));
        setLabelColor(m_currentMode, primary());
    }
    m_modeSpinner->setVisible(m.isSavingSSLMode());
    for (SSLModeCard *card : m_modeCards) {
        // While no mode is known the comparison is false for each card, so none is selected.
        // During a save all cards are put into the disabled state, not just the one that was
        // clicked.
        card->setSelected(m.sslMode() == card->mode());
        card->setDisabledState(m.isSavingSSLMode());
    }

    applySectionState(*m_certSection, certificatesState(), m.certificatesUnavailable().value_or(QString()));
    refreshCertificates();

    // Value, saving flag and unavailable text for each toggle, in the order of the specs in
    // buildToggles().
    const std::tuple<std::optional<bool>, bool, std::optional<QString>> toggles[] = {
        {m.alwaysUseHTTPS(), m.isSavingAlwaysUseHTTPS(), m.alwaysUseHTTPSUnavailable()},
        {m.tls13Enabled(), m.isSavingTLS13(), m.tls13Unavailable()},
        {m.opportunisticEncryption(), m.isSavingOpportunisticEncryption(), m.opportunisticEncryptionUnavailable()},
        {m.automaticHTTPSRewrites(), m.isSavingAutomaticHTTPSRewrites(), m.automaticHTTPSRewritesUnavailable()},
    };
    // The loop runs over the rows, so the array above needs at least as many entries as there are
    // rows; one fewer would be read past its end.
    for (int i = 0; i < m_toggleRows.size(); ++i)
        m_toggleRows[i]->setState(std::get<0>(toggles[i]), std::get<1>(toggles[i]), std::get<2>(toggles[i]));

    applySectionState(*m_tlsSection, minTLSVersionState(), m.minTLSVersionUnavailable().value_or(QString()));
    // Turns the version into its position in allCases: the third version gives index 2, which is
    // the third label of the picker. This needs the version to be one of allCases.
    if (const auto version = m.minTLSVersion())
        m_tlsPicker->setCurrentIndex(int(std::find(MinTLSVersions::allCases.begin(), MinTLSVersions::allCases.end(), *version) -
                                         MinTLSVersions::allCases.begin()));
    m_tlsPicker->setEnabled(!m.isSavingMinTLSVersion());
    m_tlsSpinner->setVisible(m.isSavingMinTLSVersion());

    applySectionState(*m_hstsSection, hstsState(), m.hstsUnavailable().value_or(QString()));
    const HSTSConfig &hsts = m.hsts();
    m_hstsTile->setTint(hsts.enabled ? std::function<QColor()>([] { return namedColor(C::green); })
                                     : std::function<QColor()>([] { return namedColor(C::secondaryLabel); }));
    m_hstsTitle->setText(hsts.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    m_hstsSummary->setText(hsts.enabled ? hstsSummaryText(hsts)
                                        : QStringLiteral("Tell browsers to only connect to this site over HTTPS."));
    m_hstsButton->setText(hsts.enabled ? QStringLiteral("Edit…") : QStringLiteral("Configure…"));
    // Passes the saving flag on to an open editor, so that it follows a save that starts or fails
    // while it is on screen.
    if (m_hstsEditor)
        m_hstsEditor->setSaving(m.isSavingHSTS());

    m_ctSection->setVisible(m.ctMonitoringAvailable());
    m_ctSpinner->setVisible(m.isSavingCTMonitoring());
    // A click flips the switch at once, before the model has answered. Writing the model's value
    // here brings it back in line, also when the change did not go through.
    m_ctSwitch->setChecked(m.ctMonitoringEnabled());
    m_ctSwitch->setEnabled(!m.isSavingCTMonitoring());

    applySectionState(*m_universalSection, universalSSLState(), m.universalSSLUnavailable().value_or(QString()));
    // An unknown value is treated as off, but the "off" wording is not seen then, because
    // universalSSLState() hides the panel until a value is known.
    const bool universalOn = m.universalSSLEnabled().value_or(false);
    m_universalText->setText(
        universalOn ? QStringLiteral("Universal SSL is on. Disabling it removes Cloudflare's free, automatically-managed "
                                     "certificate. HTTPS visitors may see certificate errors or be unable to reach your site "
                                     "until you restore it.")
                    : QStringLiteral("Universal SSL is off for this zone. Visitors using HTTPS may already be seeing "
                                     "certificate errors."));
    m_universalButton->setText(universalOn ? QStringLiteral("Disable Universal SSL") : QStringLiteral("Enable Universal SSL"));
    m_universalButton->setColor(universalOn ? namedColor(C::red) : primary());
    m_universalButton->setLoading(m.isSavingUniversalSSL());
}

void SSLView::refreshCertificates()
{
    // The packs are only shown: the first ones get rows, the rest are counted.
    const QList<CertificatePack> &all = m_viewModel->certificatePacks();
    // mid() copes with a shorter list: with 3 packs it returns all 3.
    const QList<CertificatePack> packs = all.mid(0, shownPacks);
    // Adds the packs that the model counts but does not hold. With 25 in the list and 5 more
    // counted, the total is 30, of which 20 get rows.
    const qsizetype total = all.size() + m_viewModel->certificatePacksMore();
    // The total is part of the key because a change behind the last shown row leaves the rows
    // equal but alters the line that counts the rest.
    const QString key = packsKey(packs) + QStringLiteral("\n%1").arg(total);
    // refresh() runs for changes in any section, so without this check saving a toggle, for
    // instance, would recreate all certificate rows. An empty layout is not skipped, which costs
    // nothing when there is nothing to add.
    if (key == m_shownPacks && m_certListLayout->count() > 0)
        return;
    m_shownPacks = key;
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widgets go with deleteLater(), which waits for the event loop, while the items can be
    // deleted at once. The loop ends when takeAt() returns null.
    while (QLayoutItem *item = m_certListLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (int i = 0; i < packs.size(); ++i) {
        // Dividers stand between rows, so 20 rows have 19. Their object name is what
        // certificateDividerCount() looks for; the divider above the counting line below has no
        // name and is not counted.
        if (i > 0) {
            auto *divider = makeDivider(16, m_certList);
            divider->setObjectName(QStringLiteral("packDivider"));
            m_certListLayout->addWidget(divider);
        }
        m_certListLayout->addWidget(new CertificatePackRow(packs.at(i), m_certList));
    }
    // An empty text means there is nothing left to mention, and then neither the divider nor the
    // label is added.
    if (const QString more = moreEntriesText(total, packs.size()); !more.isEmpty()) {
        m_certListLayout->addWidget(makeDivider(16, m_certList));
        auto *label = makeLabel(more, UserPreferencesService::shared().getFont(13), namedColor(DesignSystem::Color::secondaryLabel),
                                m_certList);
        label->setObjectName(QStringLiteral("morePacks"));
        label->setContentsMargins(16, 10, 16, 10);
        m_certListLayout->addWidget(label);
    }
}

QList<CertificatePackRow *> SSLView::certificateRows() const
{
    // Reads the rows from the layout instead of keeping a second list. Rows waiting for deletion
    // after a rebuild have already left the layout, so they do not appear here.
    QList<CertificatePackRow *> rows;
    for (int i = 0; i < m_certListLayout->count(); ++i)
        if (auto *row = qobject_cast<CertificatePackRow *>(m_certListLayout->itemAt(i)->widget()))
            rows << row;
    return rows;
}

int SSLView::certificateDividerCount() const
{
    int n = 0;
    for (int i = 0; i < m_certListLayout->count(); ++i)
        if (QWidget *w = m_certListLayout->itemAt(i)->widget(); w && w->objectName() == QLatin1StringView("packDivider"))
            ++n;
    return n;
}

SSLModeCard *SSLView::modeCard(SSLMode mode) const
{
    // A mode without a card gives null, so callers have to check the result.
    for (SSLModeCard *card : m_modeCards)
        if (card->mode() == mode)
            return card;
    return nullptr;
}

QString SSLView::sectionUnavailableText(const QString &sectionTitle) const
{
    // Looks at the row's own hidden flag, so the answer is right even while the tab is not on
    // screen. Titles of the two sections that are not in m_sections give an empty string, as does
    // a title that does not exist.
    for (const auto &s : m_sections)
        if (s->view->title() == sectionTitle && !s->unavailable->isHidden())
            return s->unavailable->message();
    return {};
}

// ---- Dialogs ------------------------------------------------------------------------------------------

HSTSEditorSheet *SSLView::hstsEditor() const
{
    return m_hstsEditor;
}

QMessageBox *SSLView::universalSSLConfirmation() const
{
    return m_universalConfirm;
}

void SSLView::showHSTSEditor()
{
    // Prevents a second sheet on top of an open one. A sheet that has been closed but not yet
    // deleted is not visible and does not block a new one.
    if (m_hstsEditor && m_hstsEditor->isVisible())
        return;
    const HSTSConfig config = m_viewModel->hsts();
    QPointer<SSLView> self(this);
    auto *sheet = new HSTSEditorSheet(
        config, HSTSConfig::closest(config.maxAge),
        [self](const HSTSConfig &edited) {
            // The sheet's save handler holds the view through a QPointer, which turns null if the
            // view has been destroyed.
            if (!self)
                return;
            // The sheet closes only after a save that worked; after a failure it keeps the edits.
            self->m_viewModel->updateHSTS(edited, [self](bool success) {
                // The answer to a save can arrive after the view or the sheet is gone, since the
                // model finishes its work independently. Both are therefore checked again here,
                // not just when the save starts.
                if (success && self && self->m_hstsEditor) {
                    self->m_hstsEditor->setSaving(false);
                    self->m_hstsEditor->accept();
                }
            });
        },
        {}, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However it ends (Save, Cancel, Escape, the close control), the sheet goes.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    // A save begun in an earlier sheet may still be running when a new one is opened, so the flag
    // is set right away instead of waiting for the next refresh().
    sheet->setSaving(m_viewModel->isSavingHSTS());
    m_hstsEditor = sheet;
    // open() returns immediately and makes the sheet window-modal. The result therefore arrives
    // through the handler above, not as a return value.
    sheet->open();
}

void SSLView::showUniversalSSLConfirm()
{
    // Without a known value there is no way to tell whether to offer enabling or disabling, so no
    // dialog is opened.
    if ((m_universalConfirm && m_universalConfirm->isVisible()) || !m_viewModel->universalSSLEnabled())
        return;
    // Fixed for the life of the dialog. The message, the button and the change it makes all use
    // this value, so the user gets what the text said even if the model's value changes meanwhile.
    const bool on = *m_viewModel->universalSSLEnabled();
    // A zone name longer than a sentence holds reads with both ends there and whole below it.
    const QString shown = shownName(m_zone.name);
    auto *dialog = new QMessageBox(QMessageBox::Warning, on ? QStringLiteral("Disable Universal SSL") : QStringLiteral("Enable Universal SSL"),
                                   wrappableText(universalSSLConfirmationMessage(m_zone.name, on)
                                                     .replace(shown, confirmationName(shown))),
                                   QMessageBox::NoButton, this);
    // A long name was shortened in the sentence above, so the dialog also gets it in full. A name
    // that fits is not shown twice.
    if (shown.size() > confirmationNameLength)
        showWholeNames(dialog, {shown});
    dialog->setObjectName(QStringLiteral("universalSSLConfirmation"));
    // QMessageBox would otherwise guess the format from the text, and a name that looks like
    // markup could be rendered instead of shown literally.
    dialog->setTextFormat(Qt::PlainText);
    QPushButton *confirm = on ? dialog->addButton(QStringLiteral("Disable"), QMessageBox::DestructiveRole)
                              : dialog->addButton(QStringLiteral("Enable"), QMessageBox::AcceptRole);
    if (on) {
        QPalette palette = confirm->palette();
        palette.setColor(QPalette::ButtonText, namedColor(C::red));
        confirm->setPalette(palette);
    }
    QPushButton *cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape changes the
    // setting by accident.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // The handler holds the model weakly, so the open dialog does not extend its life. If the
    // model is gone, the click does nothing.
    const std::weak_ptr<SSLSettingsViewModel> model = m_viewModel;
    connect(confirm, &QAbstractButton::clicked, this, [model, on] {
        // Asks for the opposite of the value shown: with on true it requests false. The completion
        // is empty because the new value, the spinner and a failure are picked up from the model
        // by refresh().
        if (auto m = model.lock())
            m->updateUniversalSSL(!on, [](bool) {});
    });
    // Remembered before opening, so the visibility check at the top and the destructor can reach
    // the dialog. The QPointer clears itself when the dialog is deleted.
    m_universalConfirm = dialog;
    dialog->open();
}
