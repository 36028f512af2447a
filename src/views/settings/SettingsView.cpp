/*
 * Runs the settings sheet: a sidebar of tabs on the left and one page at a time on the right. A
 * click on a sidebar row goes to selectTab(), which checks the matching row, drops the old page
 * and has makePage() build the new one, so pages exist only while selected. The sheet also watches
 * its owner window and the whole application while shown, to keep its size within the available
 * room and to close on Escape wherever the focus is. The sidebar and the page column must both
 * exist before the first selectTab() call, and the constructor is ordered accordingly.
 */
#include "views/settings/SettingsView.h"

#include "config/AppConfig.h"
#include "platform/Defaults.h"
#include "platform/Symbols.h"
#include "services/KeychainService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/AuthViewModel.h"
#include "views/components/BrandIconView.h"
#include "views/components/DialogRoom.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SettingsPageHeader.h"
#include "views/components/SymbolView.h"
#include "views/settings/AboutSettingsView.h"
#include "views/settings/APIKeySettingsView.h"
#include "views/settings/APIUsageSettingsView.h"
#include "views/settings/AppearanceSettingsView.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/HotkeysSettingsView.h"
#include "views/settings/SettingsKit.h"
#include "views/settings/UpdateSettingsView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

using C = DesignSystem::Color;

namespace SettingsTabs {

// Lists the tabs in an order of its own, which is not the sidebar's: buildSidebar() adds its rows
// one by one and leaves out integrations and scripting.
QList<SettingsTab> all()
{
    return {SettingsTab::apiKey,       SettingsTab::apiUsage,     SettingsTab::general,
            SettingsTab::hotkeys,      SettingsTab::appearance,   SettingsTab::integrations,
            SettingsTab::scripting,    SettingsTab::about,        SettingsTab::updates};
}

// The id becomes part of each sidebar row's object name, and selectTab() finds the row to check by
// comparing that name. Ids therefore have to be distinct, or two rows would light up together.
QString id(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::apiKey: return QStringLiteral("apiKey");
    case SettingsTab::apiUsage: return QStringLiteral("apiUsage");
    case SettingsTab::general: return QStringLiteral("general");
    case SettingsTab::hotkeys: return QStringLiteral("hotkeys");
    case SettingsTab::appearance: return QStringLiteral("appearance");
    case SettingsTab::integrations: return QStringLiteral("integrations");
    case SettingsTab::scripting: return QStringLiteral("scripting");
    case SettingsTab::about: return QStringLiteral("about");
    case SettingsTab::updates: return QStringLiteral("updates");
    }
    // Reached only by a value outside the listed tabs. Leaving out a default case lets the
    // compiler warn when a new tab is missing from the switch.
    return {};
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::apiKey: return QStringLiteral("API Key");
    case SettingsTab::apiUsage: return QStringLiteral("API Usage");
    case SettingsTab::general: return QStringLiteral("General");
    case SettingsTab::hotkeys: return QStringLiteral("Hotkeys");
    case SettingsTab::appearance: return QStringLiteral("Appearance");
    case SettingsTab::integrations: return QStringLiteral("Integrations");
    case SettingsTab::scripting: return QStringLiteral("Scripting");
    case SettingsTab::about: return QStringLiteral("About");
    case SettingsTab::updates: return QStringLiteral("Updates");
    }
    return {};
}

QString icon(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::apiKey: return QStringLiteral("key.fill");
    case SettingsTab::apiUsage: return QStringLiteral("gauge.with.dots.needle.67percent");
    case SettingsTab::general: return QStringLiteral("gearshape.fill");
    case SettingsTab::hotkeys: return QStringLiteral("keyboard");
    case SettingsTab::appearance: return QStringLiteral("wand.and.stars");
    case SettingsTab::integrations: return QStringLiteral("puzzlepiece.fill");
    case SettingsTab::scripting: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case SettingsTab::about: return QStringLiteral("info.circle.fill");
    case SettingsTab::updates: return QStringLiteral("arrow.down.circle.fill");
    }
    return {};
}

C badgeColor(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::apiKey: return C::blue;
    case SettingsTab::apiUsage: return C::teal;
    case SettingsTab::general: return C::gray;
    case SettingsTab::hotkeys: return C::orange;
    case SettingsTab::appearance: return C::purple;
    case SettingsTab::integrations: return C::indigo;
    case SettingsTab::scripting: return C::teal;
    case SettingsTab::about: return C::green;
    case SettingsTab::updates: return C::blue;
    }
    return C::blue;
}

// An empty list means there is nothing to announce, and placeholderPage() then leaves out the
// whole “Planned features” section.
QStringList plannedFeatures(SettingsTab tab)
{
    if (tab == SettingsTab::integrations)
        return {QStringLiteral("Slack notifications on DNS changes"), QStringLiteral("Webhook triggers on zone events"),
                QStringLiteral("Zapier integration"), QStringLiteral("PagerDuty alerting")};
    if (tab == SettingsTab::scripting)
        return {QStringLiteral("Run shell scripts on zone change"), QStringLiteral("D-Bus scripting support"),
                QStringLiteral("Custom pre/post hooks"), QStringLiteral("Scheduled automation scripts")};
    return {};
}

} // namespace SettingsTabs

namespace {

// One sidebar row: the tab's symbol and title over a tinted rounded fill while selected.
class SettingsSidebarRow : public QAbstractButton
{
public:
    // The row is checkable so that isChecked() can stand for the selected tab in paintEvent().
    // There is no button group: selectTab() unchecks the other rows itself.
    SettingsSidebarRow(SettingsTab tab, QWidget *parent) : QAbstractButton(parent), m_tab(tab)
    {
        setObjectName(QStringLiteral("settingsRow_") + SettingsTabs::id(tab));
        setText(SettingsTabs::title(tab));
        setAccessibleName(SettingsTabs::title(tab));
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read on each paint, so a changed primary colour shows at the row's next repaint.
        const QColor primary = UserPreferencesService::shared().getPrimaryColor();
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, DesignSystem::withOpacity(primary, 0.15));
        }
        const QColor iconColor = isChecked() ? primary : DesignSystem::color(C::secondaryLabel);
        const QPixmap symbol = Symbols::pixmap(SettingsTabs::icon(m_tab), 13, iconColor, devicePixelRatioF());
        // The 13-pixel symbol is centred in a slot 20 wide that starts at x = 8, hence the extra
        // (20 - 13) / 2 = 3.5. In a row 30 high its top is at 8.5.
        p.drawPixmap(QRectF(8 + 3.5, (height() - 13) / 2.0, 13, 13), symbol, QRectF(symbol.rect()));
        p.setPen(DesignSystem::color(C::primaryLabel));
        p.setFont(DesignSystem::systemFont(13, isChecked() ? QFont::DemiBold : QFont::Normal));
        // The text starts at 36, which is 8 past the symbol's slot, and the 44 taken off the width
        // leaves 8 free on the right: 36 + (width - 44) = width - 8.
        p.drawText(QRect(36, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter act as a click and stop here. Passed on, they could reach the dialog,
        // where QDialog uses them to press a default button. Other keys, Space among them, keep
        // the usual button behaviour.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // A click on a checkable button normally flips its state, which would clear the highlight when
    // the current tab is clicked again. This way a click can only check the row, and unchecking is
    // left to selectTab().
    void nextCheckState() override { setChecked(true); }

private:
    SettingsTab m_tab;
};

// The page of a tab that is not built yet.
QWidget *placeholderPage(SettingsTab tab, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("settingsPlaceholder"));
    QVBoxLayout *column = SettingsKit::scrollColumn(page);
    // The column sits inside the scroll area, so the widgets below are parented to its inner
    // widget and not to `page`; otherwise they would not scroll with it.
    QWidget *content = column->parentWidget();
    column->addWidget(settingsPageHeader(SettingsTabs::icon(tab), SettingsTabs::badgeColor(tab), SettingsTabs::title(tab),
                                         QStringLiteral("Coming in a future update"), content));
    column->addWidget(new SettingsKit::Divider(content));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(0, 20, 0, 20);
    body->setSpacing(20);
    auto *block = new QVBoxLayout;
    block->setContentsMargins(20, 20, 20, 0);
    block->setSpacing(0);
    auto *symbol = new SymbolView(SettingsTabs::icon(tab), 36, C::secondaryLabel, content);
    block->addWidget(symbol, 0, Qt::AlignHCenter);
    block->addSpacing(16);
    auto *title = SettingsKit::label(SettingsTabs::title(tab) + QStringLiteral(" Settings"), 17, QFont::DemiBold,
                                     C::primaryLabel, content);
    title->setAlignment(Qt::AlignCenter);
    block->addWidget(title, 0, Qt::AlignHCenter);
    block->addSpacing(6);
    auto *note = SettingsKit::label(
        QStringLiteral("This section is actively being developed and will arrive in an upcoming release."), 13,
        QFont::Normal, C::secondaryLabel, content);
    note->setWrapping(true);
    note->setAlignment(Qt::AlignCenter);
    // Caps the wrapped note at 360 so that it stays a compact centred block on a wide page.
    note->setMaximumWidth(360);
    block->addWidget(note, 0, Qt::AlignHCenter);
    body->addLayout(block);

    const QStringList features = SettingsTabs::plannedFeatures(tab);
    if (!features.isEmpty()) {
        auto *section = new QVBoxLayout;
        section->setContentsMargins(20, 0, 20, 0);
        section->setSpacing(8);
        section->addWidget(sectionHeader(QStringLiteral("Planned features"), content));
        auto *card = SettingsKit::card(content);
        card->setObjectName(QStringLiteral("plannedFeatures"));
        // Relies on SettingsKit::card() having installed a QVBoxLayout.
        auto *rows = static_cast<QVBoxLayout *>(card->layout());
        for (int i = 0; i < features.size(); ++i) {
            auto *row = new RoundedPanel(card);
            row->setRadius(0);
            // Stripes the list: rows 0, 2 and so on get a half-transparent fill, the odd ones
            // none.
            if (i % 2 == 0)
                row->setFill(C::controlBackground, 0.5);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(20, 10, 20, 10);
            line->setSpacing(12);
            auto *dot = new SymbolView(QStringLiteral("circle.fill"), 5, C::secondaryLabel, row);
            // The 5-pixel dot gets a 20 by 20 box, so the text starts at 20 + 20 + 12 = 52.
            dot->setFixedSize(20, 20);
            line->addWidget(dot);
            line->addWidget(SettingsKit::label(features[i], 13, QFont::Normal, C::primaryLabel, row), 1);
            rows->addWidget(row);
            // Dividers go between rows only: four features give three lines, with none after the
            // last.
            if (i + 1 < features.size())
                rows->addWidget(new SettingsKit::Divider(card, 60));
        }
        section->addWidget(card);
        body->addLayout(section);
    }
    column->addLayout(body);
    column->addStretch(1);
    return page;
}

} // namespace

// Without an initial tab the sheet opens on defaultTab(). The body builds the sidebar, the
// separating line and the empty page column first, then the close button, and only then selects a
// tab, since selectTab() uses m_rows and m_pageColumn.
SettingsView::SettingsView(std::optional<SettingsTab> initialTab, std::shared_ptr<AuthViewModel> authViewModel,
                           QWidget *parent)
    : QDialog(parent), m_authViewModel(std::move(authViewModel)), m_currentTab(initialTab.value_or(defaultTab()))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    // Blocks input to the owner window while the sheet is open, but not to unrelated windows of
    // the application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    // Ctrl+W closes the sheet as Escape does.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // Goes through reject(), the same way out as Escape and the close button, so whoever listens
    // for the dialog's result sees one kind of closing.
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);

    auto *split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(buildSidebar());
    auto *line = new RoundedPanel(this);
    line->setRadius(0);
    line->setFill(C::separator);
    line->setFixedWidth(1);
    split->addWidget(line);
    auto *detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("settingsDetail"));
    // Holds one page at a time. makePage() takes the parent for new pages from this layout, so the
    // layout has to be attached to `detail` before any page is built.
    m_pageColumn = new QVBoxLayout(detail);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    split->addWidget(detail, 1);

    auto *close = new SettingsKit::SymbolButton(QStringLiteral("xmark.circle.fill"), 20, 24, this);
    close->setObjectName(QStringLiteral("closeSettings"));
    close->setToolTip(QStringLiteral("Close Settings"));
    close->setAccessibleName(QStringLiteral("Close Settings"));
    // The button is in no layout and is placed by hand: 12 from the right edge with its own width
    // of 24, and centred on y = 36, so its top is at 24. resizeEvent() repeats the same sum for
    // other widths.
    close->move(sheetWidth - 12 - 24, 36 - 12);
    close->raise();
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    const SettingsTab first = m_currentTab;
    // It matters only that this differs from `first`: general becomes apiKey, and apiKey becomes
    // general. selectTab() then sets the real value.
    m_currentTab = first == SettingsTab::apiKey ? SettingsTab::general : SettingsTab::apiKey; // force a build
    selectTab(first);
    close->raise();
}

// Covers a sheet destroyed while still shown: by the time the base class destructor runs, this
// class's hideEvent() is no longer called, so the application filter is taken off here. After a
// normal hide the call returns at once.
SettingsView::~SettingsView()
{
    setEscapeMonitor(false);
}

// Decides from a stored flag, which counts as false when it was never written. A first start
// therefore opens on the API key tab, later ones on the general tab once the flag is set.
SettingsTab SettingsView::defaultTab()
{
    return Defaults::shared().boolValue(QString::fromLatin1(KeychainService::tokenExistsKey), false)
               ? SettingsTab::general
               : SettingsTab::apiKey;
}

// Builds the fixed-width left side: a header with icon and version, then a scrolling list of rows.
// Each row is also stored in m_rows, which selectTab() goes through to move the highlight.
QWidget *SettingsView::buildSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(210);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    header->setSpacing(10);
    header->addWidget(new BrandIconView(30, 8, sidebar));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(SettingsKit::label(QStringLiteral("Settings"), 14, QFont::Bold, C::primaryLabel, sidebar));
    names->addWidget(SettingsKit::label(AppConfig::appVersion(), 11, QFont::Normal, C::secondaryLabel, sidebar));
    header->addLayout(names);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new SettingsKit::Divider(sidebar));

    auto *scroll = new QScrollArea(sidebar);
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent is needed here, as setWidget() below passes ownership to the scroll area.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(2);
    // `extraTop` widens the gap above a heading that follows other rows: the first heading has a
    // top margin of 4, “Preferences” 4 + 10 = 14.
    auto sectionLabel = [&](const QString &text, int extraTop) {
        QLabel *label = sectionHeader(text, list);
        QFont f = DesignSystem::systemFont(11, QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        label->setFont(f);
        label->setContentsMargins(8, 4 + extraTop, 8, 2);
        rows->addWidget(label);
    };
    auto addRow = [&](SettingsTab tab) {
        auto *row = new SettingsSidebarRow(tab, list);
        // The inner lambda copies `tab`, because it runs on later clicks when this function has
        // long returned. The outer helpers may capture by reference, since they are used only
        // within this function.
        connect(row, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        m_rows.append(row);
        rows->addWidget(row);
    };
    // The order of these calls is the order on screen. Integrations and scripting get no row, yet
    // makePage() can still show them, for instance when one is passed as the initial tab; no row
    // is highlighted then.
    sectionLabel(QStringLiteral("Connectivity"), 0);
    addRow(SettingsTab::apiKey);
    addRow(SettingsTab::apiUsage);
    sectionLabel(QStringLiteral("Preferences"), 10);
    addRow(SettingsTab::general);
    addRow(SettingsTab::appearance);
    addRow(SettingsTab::hotkeys);
    rows->addSpacing(8);
    rows->addWidget(new SettingsKit::Divider(list));
    rows->addSpacing(8);
    addRow(SettingsTab::updates);
    addRow(SettingsTab::about);
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sidebar;
}

// Switches the sheet to `tab`. The rows are updated before the early return, so the highlight is
// right even when the page stays as it is.
void SettingsView::selectTab(SettingsTab tab)
{
    for (QAbstractButton *row : std::as_const(m_rows))
        row->setChecked(row->objectName() == QStringLiteral("settingsRow_") + SettingsTabs::id(tab));
    // Choosing the current tab again keeps the page, along with whatever has been typed or
    // scrolled in it, instead of rebuilding it.
    if (tab == m_currentTab && m_page)
        return;
    m_currentTab = tab;
    if (m_page) {
        m_pageColumn->removeWidget(m_page);
        // Deletion waits for the event loop, so the old page stays valid until any of its handlers
        // still running have returned.
        m_page->deleteLater();
    }
    m_page = makePage(tab);
    m_pageColumn->addWidget(m_page);
    // The button is looked up by object name, so that name must match the one set in the
    // constructor. It lies over the page area outside any layout and has to stay on top to be seen
    // and clicked.
    if (auto *close = findChild<QWidget *>(QStringLiteral("closeSettings")))
        close->raise();
}

// Creates a fresh page on each call, parented to the detail area. A page keeps nothing in memory
// from one visit to the next, so whatever should last must be stored elsewhere before the tab
// changes.
QWidget *SettingsView::makePage(SettingsTab tab)
{
    QWidget *detail = m_pageColumn->parentWidget();
    switch (tab) {
    case SettingsTab::apiKey: return new APIKeySettingsView(m_authViewModel, detail);
    case SettingsTab::apiUsage: return new APIUsageSettingsView(detail);
    case SettingsTab::general: return new GeneralSettingsView(detail);
    case SettingsTab::hotkeys: return new HotkeysSettingsView(detail);
    case SettingsTab::appearance: return new AppearanceSettingsView(detail);
    case SettingsTab::about: return new AboutSettingsView(detail);
    case SettingsTab::updates: return new UpdateSettingsView(detail);
    case SettingsTab::integrations:
    case SettingsTab::scripting: return placeholderPage(tab, detail);
    }
    return new QWidget(detail);
}

// Puts an event filter on the application object, which sees events before the widgets they are
// meant for. The flag makes repeated calls with the same value do nothing, so showEvent(),
// hideEvent() and the destructor can each call it without tracking the others.
void SettingsView::setEscapeMonitor(bool on)
{
    if (on == m_monitoring)
        return;
    m_monitoring = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setEscapeMonitor(true);
    // The filter on the owner window reports its moves and resizes, which eventFilter() answers by
    // fitting the sheet again. Removing before installing leaves exactly one filter however often
    // the sheet is shown.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        owner->removeEventFilter(this);
        owner->installEventFilter(this);
    }
    // Expose events go to the QWindow and not to the widget, so the handle needs a filter too. It
    // is fetched here because the native window exists by the time the sheet is shown.
    if (QWindow *handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    // Called last, after the base class has handled the event and the filters are in place, so a
    // later change to the owner window leads to another fit.
    fitInWindow();
}

// Undoes what showEvent() set up on the application and the owner. A hidden sheet must not go on
// swallowing Escape for the rest of the application.
void SettingsView::hideEvent(QHideEvent *event)
{
    setEscapeMonitor(false);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        owner->removeEventFilter(this);
    QDialog::hideEvent(event);
}

// Starts from the full sheet size each time, so a sheet that was shrunk grows back when the owner
// does. Each dimension is limited separately: if the room is 40 too narrow but high enough, only
// the width drops by 40. Without a visible owner the size set in the constructor stays.
void SettingsView::fitInWindow()
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    // The pages scroll and wrap: a main window or a screen smaller than the sheet gets a smaller sheet rather
    // than one hanging past its edges. The sheet's own frame (a title bar, when the window manager draws one)
    // counts.
    setFixedSize(QSize(sheetWidth, sheetHeight).boundedTo(DialogRoom::room(this)));
    // Comes after the resize, because where the sheet fits depends on its new size.
    DialogRoom::placeWithin(this);
}

// Serves the filters on the application, the owner window and the sheet's own window handle, so
// `watched` may be any object in the program. It refits the sheet on geometry changes, which it
// lets pass, and takes Escape for itself.
bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched->isWidgetType() &&
        parentWidget() && watched == parentWidget()->window() && isVisible())
        fitInWindow();
    // Some window managers tell the sheet's frame only once it is on the screen.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        fitInWindow();
    // Anything but the two key events goes on to the base class, including the resize, move and
    // expose events already acted on above.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    // A dialog or an open menu of the sheet takes its own Escape.
    QWidget *modal = QApplication::activeModalWidget();
    if ((modal && modal != this) || QApplication::activePopupWidget())
        return false;
    // Qt sends a ShortcutOverride before the KeyPress. Accepting it keeps Escape from firing a
    // shortcut elsewhere, so it arrives as a key press, and only that one closes the sheet.
    // Rejecting on both would act twice for one stroke.
    if (event->type() == QEvent::KeyPress)
        reject();
    event->accept();
    // True ends the delivery, so the widget with the focus never sees this Escape.
    return true;
}

// Runs when fitInWindow() changes the size. At a width of 600 the 24-pixel button lands at x = 600
// - 12 - 24 = 564. The lookup may find nothing while the sheet is still being built, hence the
// check.
void SettingsView::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The close button keeps to the top right corner of a narrower sheet.
    if (auto *close = findChild<QWidget *>(QStringLiteral("closeSettings")))
        close->move(width() - 12 - close->width(), 36 - 12);
}

// Fills the whole sheet with the window colour from the design system, so the areas that child
// widgets leave unpainted follow the app's theme and not the widget style.
void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignSystem::color(C::windowBackground));
}
