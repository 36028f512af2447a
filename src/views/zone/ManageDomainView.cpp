/*
 * Shows one zone: a header, a tab picker and a content area that holds a loading page, a failure
 * page or the selected tab. ZoneDetailViewModel holds the state: user actions write to it, and its
 * change signals lead back to refreshContent() or refreshOverview(), which update the widgets.
 * Loading starts when the screen is shown, not when it is built. A single tab view exists at a
 * time, created on demand and deleted when the tab changes or a loading or failure page takes
 * over. The classes at the top draw the header's back button, zone mark and status capsule.
 */
#include "views/zone/ManageDomainView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "views/components/AccountStatePages.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ChangeOnce.h"
#include "views/components/EntryFocus.h"
#include "views/components/PlainText.h"
#include "views/components/ElidedName.h"
#include "views/components/ServerText.h"
#include "views/zone/CardFrame.h"
#include "views/zone/DNSView.h"
#include "views/zone/DangerView.h"
#include "views/zone/OverviewView.h"
#include "views/zone/SSLView.h"
#include "views/zone/SecurityView.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

using C = DesignSystem::Color;

// The 30 x 30 "Back to Sites" square.
class BackButton : public QPushButton
{
public:
    explicit BackButton(QWidget *parent) : QPushButton(parent)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Back to Sites"));
        setAccessibleName(QStringLiteral("Back to Sites"));
    }

protected:
    // Draws the whole button itself, without the base class, so no style frame or focus mark
    // appears.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of 0.25 is half the 0.5 pen, which keeps the outline inside the widget instead
        // of clipped at its edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        // darker(100) returns the colour unchanged; 110 makes it slightly darker while the button
        // is pressed.
        p.fillPath(path, DesignSystem::color(C::controlBackground).darker(isDown() ? 110 : 100));
        p.setPen(QPen(DesignSystem::color(C::separator), 0.5));
        p.drawPath(path);
        // A 12 px symbol in a 30 px square is centred at (30 - 12) / 2 = 9.
        p.drawPixmap(QPoint(9, 9), Symbols::pixmap(QStringLiteral("chevron.left"), 12, DesignSystem::color(C::secondaryLabel),
                                                   devicePixelRatioF()));
    }
};

// The zone's initial on its accent colour.
class ZoneMark : public QWidget
{
public:
    // The square is 40 x 40; the extra 4 px of height leave room for the shadow, which ends at 2 +
    // 40 = 42.
    ZoneMark(const QString &name, QWidget *parent) : QWidget(parent), m_name(name) { setFixedSize(40, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Deep enough for the white initial to read in either appearance.
        const QColor colour = DesignSystem::withContrast(ManageDomainView::domainAccentColor(m_name), Qt::white);
        // A soft shadow of the same colour, 2 px down.
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(0, 2, 40, 40), 8, 8);
        p.fillPath(shadow, DesignSystem::withOpacity(colour, 0.35));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 40, 40), 8, 8);
        p.fillPath(path, colour);
        QFont font = DesignSystem::systemFont(17, QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        // at(0) needs a non-empty string, so an empty name gets the coloured square without a
        // letter. "example.com" gives "E".
        const QString initial = m_name.isEmpty() ? QString() : QString(m_name.at(0)).toUpper();
        p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, initial);
    }

private:
    QString m_name;
};

// The status capsule: a glowing dot and the status text in the status colour.
class StatusBadge : public QWidget
{
public:
    StatusBadge(const QString &status, QWidget *parent) : QWidget(parent), m_status(status)
    {
        // The capitalized form is for display only. m_status keeps the raw value, because
        // statusColor() compares it with lowercase "active".
        m_text = capitalizedWords(status);
        setObjectName(QStringLiteral("statusBadge"));
        setToolTip(plainToolTip(m_text));
        // Its whole word while the row has room, cut in its middle when it has not.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A new font size while the zone is open: the capsule keeps its whole word.
        connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] { updateGeometry(); });
    }
    // Asks for the whole word, but for no more than half the screen's width, or 400 px when there
    // is no screen. On a 1920 px wide screen the room is 960, of which 960 - 26 = 934 are left for
    // the text before it is cut.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(UserPreferencesService::shared().getFont(10));
        const int room = screen() ? screen()->availableGeometry().width() / 2 : 400;
        return {chrome + fm.horizontalAdvance(elidedName(fm, m_text, room - chrome)), fm.height() + 6};
    }
    // One wide letter and an ellipsis: the layout may shrink the capsule this far, and shownText()
    // then cuts the text to fit.
    QSize minimumSizeHint() const override
    {
        const QFontMetrics fm(UserPreferencesService::shared().getFont(10));
        return {chrome + fm.horizontalAdvance(QStringLiteral("W…")), fm.height() + 6};
    }
    QString text() const { return m_text; }
    // The text as drawn at the capsule's width.
    QString shownText() const
    {
        return elidedName(QFontMetrics(UserPreferencesService::shared().getFont(10)), m_text, width() - chrome);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = ManageDomainView::statusColor(m_status);
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath capsule;
        // A radius of half the height makes both ends full half circles.
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, DesignSystem::withOpacity(colour, 0.1));
        p.setPen(QPen(DesignSystem::withOpacity(colour, 0.2), 0.5));
        p.drawPath(capsule);
        // The dot is 6 px wide after 8 px of padding, so its centre is at x = 11. The glow's
        // radius of 4 reaches one pixel further on each side.
        const QPointF dot(8 + 3, height() / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::withOpacity(colour, 0.5));
        p.drawEllipse(dot, 4, 4);
        p.setBrush(colour);
        p.drawEllipse(dot, 3, 3);
        p.setFont(UserPreferencesService::shared().getFont(10));
        // The text reads on the capsule's tint over the header.
        const QColor under = DesignSystem::over(DesignSystem::withOpacity(colour, 0.1),
                                                DesignSystem::color(DesignSystem::Color::controlBackground));
        p.setPen(DesignSystem::withContrast(colour, under));
        // The text starts at 8 + 6 + 4 = 18. The rectangle runs to the right edge, but shownText()
        // is cut to width() - 26, which keeps the last 8 px free as padding.
        p.drawText(QRectF(8 + 6 + 4, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    }

private:
    // The dot and the padding around the text.
    static constexpr int chrome = 8 + 6 + 4 + 8;
    QString m_status;
    QString m_text;
};

} // namespace

// Builds the frame and the loading and failure pages once. Tab views are left to
// showSelectedTab(), and the first load to showEvent().
ManageDomainView::ManageDomainView(const Zone &zone, QWidget *parent)
    : QWidget(parent), m_zone(zone), m_viewModel(std::make_shared<ZoneDetailViewModel>())
{
    setObjectName(QStringLiteral("ManageDomainView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(makeDivider());

    // Tab bar.
    auto *tabBar = new CardFrame(this);
    tabBar->setFill([] { return namedColor(C::controlBackground); });
    auto *tabLayout = new QHBoxLayout(tabBar);
    tabLayout->setContentsMargins(16, 8, 16, 8);
    QStringList titles;
    // Titles are taken in the order of allZoneDetailTabs(), so a segment's index and a tab's
    // position in that list are the same number in both directions.
    for (ZoneDetailTab tab : allZoneDetailTabs())
        titles << rawValue(tab);
    m_tabPicker = new SegmentedPicker(titles, tabBar);
    m_tabPicker->setObjectName(QStringLiteral("tabPicker"));
    m_tabPicker->setAccessibleName(QStringLiteral("Section"));
    followAppearance(m_tabPicker, [picker = m_tabPicker] {
        picker->setAccentColor(UserPreferencesService::shared().getPrimaryColor());
    });
    m_tabPicker->setCurrentIndex(int(allZoneDetailTabs().indexOf(m_viewModel->selectedTab())));
    // A pick only writes to the model. The picker's index and the content follow from
    // selectedTabChanged, so a tab chosen in code takes the same path as a click.
    connect(m_tabPicker, &SegmentedPicker::picked, this, [this](int index) {
        const auto tabs = allZoneDetailTabs();
        if (index >= 0 && index < tabs.size())
            m_viewModel->setSelectedTab(tabs.at(index));
    });
    tabLayout->addWidget(m_tabPicker);
    // Opened by the keyboard, the screen gives it to the tab picker: Right switches the tab at once.
    setEntryFocus(this, [picker = m_tabPicker]() -> QWidget * {
        // The checked segment is looked up when focus is wanted, not now, because the selection
        // may have changed by then. With none checked there is no entry widget.
        for (QAbstractButton *segment : picker->findChildren<QAbstractButton *>())
            if (segment->isChecked())
                return segment;
        return nullptr;
    });
    layout->addWidget(tabBar);
    layout->addWidget(makeDivider());

    // Content area: loading, failure, or the selected tab.
    m_content = new QStackedWidget(this);
    const auto &prefs = UserPreferencesService::shared();

    m_loadingPage = new QWidget(m_content);
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->setSpacing(16);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ActivityIndicator(32, m_loadingPage), 0, Qt::AlignHCenter);
    loadingLayout->addWidget(makeLabel(QStringLiteral("Loading zone details…"), prefs.getFont(14),
                                       namedColor(C::secondaryLabel), m_loadingPage),
                             0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_content->addWidget(m_loadingPage);

    m_failurePage = new QWidget(m_content);
    auto *failureLayout = new QVBoxLayout(m_failurePage);
    failureLayout->setContentsMargins(32, 32, 32, 32);
    failureLayout->setSpacing(16);
    failureLayout->addStretch(1);
    auto *badge = new CardFrame(m_failurePage);
    badge->setFixedSize(64, 64);
    badge->setRadius(16);
    badge->setFill([] { return namedColor(C::orange, 0.1); });
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 28, namedColor(C::orange), badge), 0,
                           Qt::AlignCenter);
    failureLayout->addWidget(badge, 0, Qt::AlignHCenter);
    auto *failureTitle = makeLabel(QStringLiteral("Failed to load zone"), prefs.getSemiboldFont(18),
                                   namedColor(C::primaryLabel), m_failurePage);
    failureLayout->addWidget(failureTitle, 0, Qt::AlignHCenter);
    m_failureText = makeLabel(QString(), prefs.getFont(12), namedColor(C::secondaryLabel), m_failurePage);
    m_failureText->setObjectName(QStringLiteral("failureText"));
    m_failureText->setAlignment(Qt::AlignHCenter);
    m_failureText->setWordWrap(true);
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureLayout->addWidget(m_failureText);
    // A failed read is read again from here, without leaving the zone.
    failureLayout->addWidget(tryAgainButton(QStringLiteral("zoneTryAgain"), [this] {
        // The token is read at each press. Without a cached one the press does nothing and the
        // failure page stays.
        if (const auto token = KeychainService::cachedToken())
            m_viewModel->loadZoneDetails(m_zone.id, *token);
    }), 0, Qt::AlignHCenter);
    failureLayout->addStretch(1);
    m_content->addWidget(m_failurePage);

    m_tabScroll = new QScrollArea(m_content);
    // Lets the tab view follow the viewport's width. With the horizontal bar switched off, a tab
    // has to fit that width.
    m_tabScroll->setWidgetResizable(true);
    m_tabScroll->setFrameShape(QFrame::NoFrame);
    // A panel: Tab goes to the tab's controls, which it brings into view, not to the panel.
    m_tabScroll->setFocusPolicy(Qt::NoFocus);
    // Behind a tab: the window's background of the appearance of the moment.
    followAppearance(m_tabScroll->viewport(), [viewport = m_tabScroll->viewport()] {
        QPalette pal = viewport->palette();
        pal.setColor(QPalette::Window, namedColor(C::windowBackground));
        pal.setColor(QPalette::Base, namedColor(C::windowBackground));
        viewport->setPalette(pal);
    });
    m_tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->addWidget(m_tabScroll);
    layout->addWidget(m_content, 1);

    // The picker is set from the model first, then the content is changed to match.
    connect(m_viewModel.get(), &ZoneDetailViewModel::selectedTabChanged, this, [this] {
        m_tabPicker->setCurrentIndex(int(allZoneDetailTabs().indexOf(m_viewModel->selectedTab())));
        refreshContent();
    });
    connect(m_viewModel.get(), &ZoneDetailViewModel::isLoadingChanged, this, &ManageDomainView::refreshContent);
    connect(m_viewModel.get(), &ZoneDetailViewModel::errorMessageChanged, this, &ManageDomainView::refreshContent);
    // The loop works only while these four signals share one signature, since a braced list of
    // member pointers needs a single type. They update an open overview in place rather than
    // rebuilding it.
    for (auto signal : {&ZoneDetailViewModel::zoneDetailChanged, &ZoneDetailViewModel::zoneAnalyticsChanged,
                        &ZoneDetailViewModel::zoneAnalyticsErrorChanged, &ZoneDetailViewModel::analyticsTimeRangeChanged})
        connect(m_viewModel.get(), signal, this, &ManageDomainView::refreshOverview);
    // No signal has fired yet, so the model's initial state is applied by hand.
    refreshContent();
}

ManageDomainView::~ManageDomainView()
{
    // The model is shared, so dropping this pointer need not destroy it. Its loads are therefore
    // cancelled explicitly when the screen goes.
    m_viewModel->cancelLoads();
}

QWidget *ManageDomainView::buildHeader()
{
    const auto &prefs = UserPreferencesService::shared();
    auto *header = new CardFrame(this);
    header->setObjectName(QStringLiteral("zoneHeader"));
    header->setFill([] { return namedColor(C::controlBackground); });
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto *back = new BackButton(header);
    back->setObjectName(QStringLiteral("backButton"));
    // The screen only asks to be dismissed; closing it is up to whoever listens to the signal.
    connect(back, &QPushButton::clicked, this, &ManageDomainView::dismissRequested);
    row->addWidget(back);
    row->addWidget(new ZoneMark(m_zone.name, header));

    auto *texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    // Cut in its middle: a long name never widens the zone's page past the window.
    auto *name = new NameLabel(shownName(m_zone.name), header);
    name->setFont(prefs.getSemiboldFont(18));
    name->setColor(namedColor(C::primaryLabel));
    name->setObjectName(QStringLiteral("zoneName"));
    nameRow->addWidget(name);
    nameRow->addWidget(new StatusBadge(m_zone.status, header), 0, Qt::AlignVCenter);
    // Takes up the spare width, so the badge stays next to the name instead of drifting to the
    // right edge.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *zoneId = new NameLabel(QStringLiteral("Zone ID: ") + m_zone.id, header);
    zoneId->setFont(prefs.getFont(10));
    zoneId->setColor(namedColor(C::secondaryLabel));
    zoneId->setObjectName(QStringLiteral("zoneIdLabel"));
    zoneId->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(zoneId);
    row->addLayout(texts, 1);
    return header;
}

// Returns a new view without a parent. The caller must hand it to the scroll area, whose
// setWidget() takes ownership.
QWidget *ManageDomainView::makeTabView(ZoneDetailTab tab)
{
    switch (tab) {
    case ZoneDetailTab::overview: {
        // The view keeps this callback, so it holds the model weakly: the callback neither keeps
        // the model alive nor touches it after it has gone.
        const std::weak_ptr<ZoneDetailViewModel> model = m_viewModel;
        // The overview starts from the model's values of this moment; refreshOverview() passes on
        // later changes.
        return new OverviewView(m_viewModel->zoneDetail(), m_viewModel->zoneAnalytics(), m_viewModel->zoneAnalyticsError(),
                                m_viewModel->analyticsTimeRange(), [model](AnalyticsTimeRange range) {
                                    if (auto m = model.lock())
                                        m->setAnalyticsTimeRange(range);
                                });
    }
    case ZoneDetailTab::dns:
        return new DNSView(m_zone);
    case ZoneDetailTab::ssl:
        return new SSLView(m_zone);
    case ZoneDetailTab::security:
        return new SecurityView(m_zone);
    case ZoneDetailTab::danger: {
        // Closes this screen only, and only while it still exists.
        const QPointer<ManageDomainView> screen(this);
        auto *danger = new DangerView(m_zone, [screen] {
            if (screen)
                emit screen->dismissRequested();
        });
        // The lambda holds its own copy of the id, so the signal's argument does not refer to a
        // member of the screen.
        const QString zoneId = m_zone.id;
        danger->setOnDeleted([screen, zoneId] {
            if (!screen)
                return;
            // The zone is gone: until the screen closes, nothing on it takes a press.
            ChangeOnce::made(screen);
            emit screen->zoneDeleted(zoneId);
        });
        // The delay is read when the tab is created; a later change of m_dismissDelay reaches only
        // a Danger tab built after it.
        danger->setDismissDelay(m_dismissDelay);
        return danger;
    }
    }
    // Reached only for a value outside the cases above: an empty page, so that callers never get
    // null.
    return new QWidget();
}

// The order decides: loading wins over an error, so a retry shows the loading page even if the
// previous message is still set, and a tab appears only when neither applies.
ManageDomainView::ContentState ManageDomainView::contentState() const
{
    if (m_viewModel->isLoading())
        return ContentState::loading;
    if (m_viewModel->errorMessage())
        return ContentState::failure;
    return ContentState::tab;
}

void ManageDomainView::refreshContent()
{
    switch (contentState()) {
    case ContentState::loading:
        m_content->setCurrentWidget(m_loadingPage);
        break;
    case ContentState::failure:
        setServerText(m_failureText, m_viewModel->errorMessageText());
        m_content->setCurrentWidget(m_failurePage);
        break;
    case ContentState::tab:
        // The view is put in place before its page becomes current. This case returns instead of
        // breaking, because the code after the switch would delete that view again.
        showSelectedTab();
        m_content->setCurrentWidget(m_tabScroll);
        return;
    }
    // A tab's view exists only while it is shown.
    if (m_tabView) {
        // takeWidget() gives ownership back to the caller, hence the delete. A reload therefore
        // discards whatever the tab view held, and the tab is built anew once loading ends.
        delete m_tabScroll->takeWidget();
        m_tabView = nullptr;
    }
}

void ManageDomainView::showSelectedTab()
{
    const ZoneDetailTab tab = m_viewModel->selectedTab();
    // Repeated refreshes with the same tab keep the existing view and its state. m_tabViewFor
    // records which tab that view was made for.
    if (m_tabView && m_tabViewFor == tab)
        return;
    if (m_tabView)
        delete m_tabScroll->takeWidget();
    m_tabView = makeTabView(tab);
    m_tabViewFor = tab;
    m_tabScroll->setWidget(m_tabView);
}

// The cast gives null both when no tab view exists and when another tab is shown. Skipping the
// update then loses nothing, as makeTabView() reads the current values when the overview is next
// opened.
void ManageDomainView::refreshOverview()
{
    if (auto *overview = qobject_cast<OverviewView *>(m_tabView.data()))
        overview->setValues(m_viewModel->zoneDetail(), m_viewModel->zoneAnalytics(), m_viewModel->zoneAnalyticsError(),
                            m_viewModel->analyticsTimeRange());
}

void ManageDomainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // a window restore is not a new visit
    // Each new visit reads the zone again. Without a cached token no load starts, and the content
    // stays as the model's state has it.
    if (const auto token = KeychainService::cachedToken())
        m_viewModel->loadZoneDetails(m_zone.id, *token);
}

// Adds up the code points of the name and takes the remainder by 9, so a name gets the same colour
// in every run. For "a.io" that is 97 + 46 + 105 + 111 = 359, and 359 % 9 = 8, the last palette
// entry. An empty name gives 0.
int ManageDomainView::domainAccentIndex(const QString &name)
{
    qint64 sum = 0;
    // toUcs4() joins surrogate pairs, so a character outside the basic plane counts once with its
    // full code point.
    for (char32_t scalar : name.toUcs4())
        sum += qint64(scalar);
    return int(std::llabs(sum) % 9);
}

QColor ManageDomainView::domainAccentColor(const QString &name)
{
    // Must keep exactly nine entries to match the indexes 0 to 8. Reordering them gives existing
    // zones other colours.
    static const C palette[] = {C::blue, C::indigo, C::purple, C::pink, C::orange, C::teal, C::cyan, C::green, C::mint};
    return DesignSystem::color(palette[domainAccentIndex(name)]);
}

QColor ManageDomainView::statusColor(const QString &status)
{
    // The comparison is exact and case-sensitive: "active" is green, while "pending", "Active" or
    // an empty status is orange.
    return DesignSystem::color(status == QLatin1String("active") ? C::green : C::orange);
}
