#include "journeys/Journey.h"

#include "services/DNSHistoryService.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/shell/DomainsListView.h"
#include "views/shell/SidebarItem.h"
#include "views/zone/DNSRowView.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>

// The keyboard goes where the user is: a sheet opened by keys takes what is typed at once, every Tab stop
// shows that it has the focus, a list is the Tab after its search field, and a window whose sheet or
// Settings closed takes the keys again without a click.

namespace {

const QString account = QStringLiteral("acc-acme");

class KeyboardJourney : public Journey
{
protected:
    // A key as the user presses it: to the control with the focus, else to the active window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            throw std::runtime_error("no window takes the keyboard");
        QTest::keyClick(target, key, modifiers);
    }

    void type(const QString &text) const
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            throw std::runtime_error("no window takes the keyboard");
        QTest::keyClicks(target, text);
    }

    void windowTakesKeys(QWidget *top) const
    {
        top->activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == top; }, QStringLiteral("the window to take the keyboard"));
    }

    // Whether the user sees which control has the focus: the ring is around it, or (a list that marks its
    // current item) it marks it itself.
    static bool focusShown(QWidget *focus)
    {
        if (focus->property("marksOwnFocus").toBool())
            return KeyboardFocusRing::hasKeyboardFocus(focus);
        return KeyboardFocusRing::instance()->target() == focus;
    }

    static QString describe(QWidget *w)
    {
        QString path;
        for (QWidget *up = w; up && !up->isWindow(); up = up->parentWidget())
            path.prepend(QStringLiteral("/%1(%2)").arg(up->objectName(), QString::fromLatin1(up->metaObject()->className())));
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            path += QStringLiteral(" \"%1\"").arg(button->text().isEmpty() ? button->toolTip() : button->text());
        return path;
    }

    // Tabs once round the active window and lists each stop that does not show its focus.
    QStringList stopsWithoutFocusShown() const
    {
        QStringList hidden;
        QWidget *first = nullptr;
        for (int i = 0; i < 120; ++i) {
            press(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                return {QStringLiteral("Tab left nothing focused")};
            if (focus == first)
                break;
            if (!first)
                first = focus;
            if (!focusShown(focus))
                hidden << describe(focus);
        }
        return hidden;
    }
};

} // namespace

// From the DNS tab by keys: Tab to the add button, Space opens the sheet, and the name typed at once is in
// the name field; each of the sheet's Tab stops shows its focus.
TEST_F(KeyboardJourney, TheAddRecordSheetOpenedByKeysTakesTypedTextAtOnce)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.addZone(QStringLiteral("shop.example"), account);
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    waitForText(QStringLiteral("No DNS records"));
    settle();

    windowTakesKeys(window());
    const auto isAddButton = [](QWidget *w) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        return button && button->objectName() == QStringLiteral("addButton");
    };
    for (int i = 0; i < 80 && !isAddButton(QApplication::focusWidget()); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(isAddButton(QApplication::focusWidget())) << "Tab never reached the add button";
    press(Qt::Key_Space);
    QDialog *sheet = waitForDialog(QStringLiteral("Add DNS Record"));
    waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to take the keyboard"));

    type(QStringLiteral("www"));
    auto *name = waitFor<QLineEdit>(QStringLiteral("nameField"));
    EXPECT_EQ(name->text(), QStringLiteral("www"));

    const QStringList hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join('\n').toStdString();

    // Escape closes the sheet and the zone's window takes the keys again.
    press(Qt::Key_Escape);
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
    waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
              QStringLiteral("the window to take the keyboard back"));
}

// Every Tab stop of the zone page shows its focus: on the DNS tab with its records as a list and as
// cards, and with none.
TEST_F(KeyboardJourney, EveryTabStopOfTheZonePageShowsItsFocus)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addZone(QStringLiteral("empty.example"), account);
    fake.addRecord(zone, QStringLiteral("A"), QStringLiteral("www.shop.example"), QStringLiteral("198.51.100.7"));
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("recordsView")), QStringLiteral("www.shop.example"));
    settle();
    windowTakesKeys(window());
    QStringList hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "as a list:\n" << hidden.join('\n').toStdString();

    click(waitFor(QStringLiteral("gridModeButton")));
    settle();
    hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "as cards:\n" << hidden.join('\n').toStdString();

    click(waitFor(QStringLiteral("backButton")));
    openZoneTab(account, QStringLiteral("empty.example"), QStringLiteral("DNS"));
    waitForText(QStringLiteral("No DNS records"));
    settle();
    hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "with none:\n" << hidden.join('\n').toStdString();
}

namespace {

struct SearchCase
{
    const char *name;
    QString section;
    QString search; // the search field's line
    QString list;
    std::function<void(FakeCloudflareServer &, FakeWorkersStore &)> arrange;
};

void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.name;
}

class SearchThenList : public KeyboardJourney, public ::testing::WithParamInterface<SearchCase>
{
protected:
    FakeWorkersStore workers;
};

} // namespace

// From a list's search field, one Tab lands on the list.
TEST_P(SearchThenList, TheListIsOneTabFromItsSearchField)
{
    const SearchCase &c = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.addZone(QStringLiteral("shop.example"), account);
    if (c.arrange)
        c.arrange(fake, workers);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    if (c.section != QStringLiteral("Sites/Zones"))
        openSection(c.section);
    settle();
    auto *search = qobject_cast<QLineEdit *>(waitFor(c.search));
    if (!search)
        search = waitFor(c.search)->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    windowTakesKeys(window());
    click(search);
    ASSERT_EQ(QApplication::focusWidget(), search);
    press(Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), c.list) << describe(focus).toStdString();
    EXPECT_TRUE(focusShown(focus)) << describe(focus).toStdString();
    // And Backtab goes back to the field.
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), search);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SearchThenList,
    ::testing::Values(SearchCase{"Sites", QStringLiteral("Sites/Zones"), QStringLiteral("searchField"), QStringLiteral("zonesList"), {}},
                      SearchCase{"History", QStringLiteral("History"), QStringLiteral("historySearch"),
                                 QStringLiteral("historyList"),
                                 [](FakeCloudflareServer &, FakeWorkersStore &) {
                                     DNSHistoryService::shared().record(DNSHistoryEntry::make(
                                         QStringLiteral("shop.example"), QStringLiteral("zone-1"), DNSHistoryAction::added,
                                         QStringLiteral("A"), QStringLiteral("www.shop.example")));
                                 }},
                      SearchCase{"Workers", QStringLiteral("Workers"), QStringLiteral("workersSearch"), QStringLiteral("workersList"),
                                 [](FakeCloudflareServer &fake, FakeWorkersStore &workers) {
                                     workers.install(fake);
                                     workers.addScript(account, QStringLiteral("edge-router"));
                                 }},
                      SearchCase{"Tunnels", QStringLiteral("Zero Trust Tunnels"), QStringLiteral("tunnelSearchField"),
                                 QStringLiteral("tunnelsList"),
                                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                                     FakeCloudflareServerTunnels::install(fake)->addTunnel(account, QStringLiteral("home-lab"));
                                 }},
                      SearchCase{"SubDomain", QStringLiteral("Sub Domains"), QStringLiteral("subdomainSearch"),
                                 QStringLiteral("subdomainsList"),
                                 [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                                     fake.addRecord(fake.zoneByName(QStringLiteral("shop.example"))->id, QStringLiteral("CNAME"),
                                                    QStringLiteral("www"), QStringLiteral("shop.example"));
                                 }}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// Settings opened from the window and closed by Ctrl+W: the window's shortcut Ctrl+4 opens History
// without a click on the window first.
TEST_F(KeyboardJourney, AfterSettingsClosesByCtrlWAShortcutActs)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.addZone(QStringLiteral("shop.example"), account);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    settle();
    windowTakesKeys(window());

    press(Qt::Key_Comma, Qt::ControlModifier);
    QWidget *settings = waitFor(QStringLiteral("settings"));
    waitUntil([&] { return QApplication::activeWindow() == settings; }, QStringLiteral("Settings to take the keyboard"));
    press(Qt::Key_W, Qt::ControlModifier);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));
    waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
              QStringLiteral("the window to take the keyboard back"));

    press(Qt::Key_4, Qt::ControlModifier);
    waitForText(QStringLiteral("No history yet"));

    // And again through a click: Settings by its button, closed by Ctrl+W, Ctrl+2 acts.
    clickButton(QStringLiteral("Settings"));
    settings = waitFor(QStringLiteral("settings"));
    waitUntil([&] { return QApplication::activeWindow() == settings; }, QStringLiteral("Settings to take the keyboard"));
    press(Qt::Key_W, Qt::ControlModifier);
    waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));
    waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
              QStringLiteral("the window to take the keyboard back"));
    press(Qt::Key_2, Qt::ControlModifier);
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), QStringLiteral("shop.example"));
}

// Every Tab stop of Settings shows its focus, on the pages with controls.
TEST_F(KeyboardJourney, EveryTabStopOfSettingsShowsItsFocus)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    settle();
    clickButton(QStringLiteral("Settings"));
    QWidget *settings = waitFor(QStringLiteral("settings"));
    for (const QString &page : {QStringLiteral("General"), QStringLiteral("Appearance"), QStringLiteral("API Key")}) {
        click(waitForButton(page));
        windowTakesKeys(settings);
        const QStringList hidden = stopsWithoutFocusShown();
        EXPECT_TRUE(hidden.isEmpty()) << page.toStdString() << ":\n" << hidden.join('\n').toStdString();
    }
}

// After a confirmation or a sheet closed, a shortcut that opens another screen takes the keyboard there,
// not to a control the user never touched (the sidebar's account chooser).
TEST_F(KeyboardJourney, AShortcutAfterAConfirmationTakesTheKeyboardToItsScreen)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zone, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
    launch();
    const auto keyboardInScreen = [&](const char *after) {
        QWidget *detail = waitFor(QStringLiteral("detail"));
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == detail || detail->isAncestorOf(focus)))
            << after << ": the keyboard is on " << (focus ? describe(focus).toStdString() : std::string("nothing"));
        QWidget *ring = KeyboardFocusRing::instance()->target();
        EXPECT_TRUE(!ring || detail->isAncestorOf(ring)) << after << ": the ring is on " << describe(ring).toStdString();
    };

    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    auto *records = waitFor<QAbstractItemView>(QStringLiteral("recordsView"));
    clickRow(records, QStringLiteral("www.shop.example"), [](const QRect &r) { return DNSRowView::deleteButtonRect(r).center(); });
    answerDialog(QStringLiteral("Delete DNS Record"), QStringLiteral("Cancel"));
    waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
              QStringLiteral("the window to take the keyboard back"));
    press(Qt::Key_4, Qt::ControlModifier);
    waitForText(QStringLiteral("No history yet"));
    keyboardInScreen("a confirmation, then Ctrl+4");
}

// The same after a sheet, closed by Escape or by its Cancel, opened by a click or by keys.
TEST_F(KeyboardJourney, AShortcutAfterASheetTakesTheKeyboardToItsScreen)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.addZone(QStringLiteral("shop.example"), account);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    settle();
    const auto keyboardIn = [&](const QString &screen, const char *after) {
        QWidget *detail = waitFor(QStringLiteral("detail"));
        QWidget *target = waitFor(screen);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == target || target->isAncestorOf(focus) || focus == detail))
            << after << ": the keyboard is on " << (focus ? describe(focus).toStdString() : std::string("nothing"));
        QWidget *ring = KeyboardFocusRing::instance()->target();
        EXPECT_TRUE(!ring || detail->isAncestorOf(ring)) << after << ": the ring is on " << describe(ring).toStdString();
    };
    const auto backInWindow = [&](const QString &title) {
        waitUntil([&] { return shownDialog(title) == nullptr; }, title + QStringLiteral(" to close"));
        waitUntil([&] { return QApplication::activeWindow() == static_cast<QWidget *>(window()); },
                  QStringLiteral("the window to take the keyboard back"));
    };

    // By a click on the toolbar's button, closed with Escape; Ctrl+1 goes to the dashboard.
    clickButton(QStringLiteral("Add New Site"));
    QDialog *sheet = waitForDialog(QStringLiteral("Add New Site"));
    waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to take the keyboard"));
    press(Qt::Key_Escape);
    backInWindow(QStringLiteral("Add New Site"));
    press(Qt::Key_1, Qt::ControlModifier);
    keyboardIn(QStringLiteral("dashboard"), "Add New Site closed by Escape, then Ctrl+1");

    // Back on Sites by keys, the sheet opened from the keyboard and closed with its Cancel; Ctrl+4 to History.
    press(Qt::Key_2, Qt::ControlModifier);
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitUntil([&] { return QApplication::focusWidget() == list; }, QStringLiteral("the keyboard in the zones list"));
    auto *add = waitFor<QAbstractButton>(QStringLiteral("addSite"));
    for (int i = 0; i < 40 && QApplication::focusWidget() != add; ++i)
        press(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), add) << "Backtab never reached the add button";
    press(Qt::Key_Space);
    sheet = waitForDialog(QStringLiteral("Add New Site"));
    waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to take the keyboard"));
    clickButton(QStringLiteral("Cancel"));
    backInWindow(QStringLiteral("Add New Site"));
    press(Qt::Key_4, Qt::ControlModifier);
    waitForText(QStringLiteral("No history yet"));
    keyboardIn(QStringLiteral("detail"), "Add New Site closed by Cancel, then Ctrl+4");
}

// A zone opened from Sites with Return: one Right switches to the next tab.
TEST_F(KeyboardJourney, RightSwitchesTheTabOfAZoneOpenedWithReturn)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    fake.addZone(QStringLiteral("shop.example"), account);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    auto *list = waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
    waitForRow(list, QStringLiteral("shop.example"));
    settle();
    windowTakesKeys(window());
    click(waitFor<QLineEdit>(QStringLiteral("searchField")));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    press(Qt::Key_Return);
    auto *tabs = waitFor<SegmentedPicker>(QStringLiteral("tabPicker"));
    ASSERT_EQ(tabs->currentIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 1) << "focus on " << describe(QApplication::focusWidget()).toStdString();
}

// The onboarding token step takes what is typed or pasted as soon as it shows.
TEST_F(KeyboardJourney, TheOnboardingTokenTakesWhatIsTypedAtOnce)
{
    launch();
    waitFor(QStringLiteral("onboarding"));
    clickButton(QStringLiteral("Continue"));
    auto *field = waitFor<QLineEdit>(QStringLiteral("tokenField"));
    windowTakesKeys(window());
    type(QStringLiteral("pasted-token"));
    EXPECT_EQ(field->text(), QStringLiteral("pasted-token"));
}

// Every step of onboarding takes Return for its button, and on each the Tab stops show their focus.
TEST_F(KeyboardJourney, EveryOnboardingStepTakesReturnForItsButton)
{
    launch();
    waitFor(QStringLiteral("onboarding"));
    windowTakesKeys(window());
    QStringList hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "Welcome:\n" << hidden.join('\n').toStdString();
    press(Qt::Key_Return);
    auto *field = waitFor<QLineEdit>(QStringLiteral("tokenField"));
    waitUntil([&] { return QApplication::focusWidget() == field; }, QStringLiteral("the token field to take the keys"));
    hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "Token:\n" << hidden.join('\n').toStdString();
}

// From the Dashboard every sidebar page opens by keyboard alone: Tab to the sidebar, which shows its focus,
// Down to the next page's row and Return to open it.
TEST_F(KeyboardJourney, EverySidebarPageOpensByKeyboardFromTheDashboard)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    launch();
    auto *main = waitFor<DomainsListView>(QStringLiteral("domainsList"));
    waitFor(QStringLiteral("dashboard"));
    settle();
    windowTakesKeys(window());
    const QStringList hidden = stopsWithoutFocusShown();
    EXPECT_TRUE(hidden.isEmpty()) << "Dashboard:\n" << hidden.join('\n').toStdString();
    auto *sidebar = waitFor<QAbstractItemView>(QStringLiteral("sidebarList"));
    const QList<SidebarItem> items = allSidebarItems();
    ASSERT_EQ(main->selectedSidebarItem(), items.first());
    for (int row = 1; row < items.size(); ++row) {
        const QString title = sidebarTitle(items.at(row));
        SCOPED_TRACE(title.toStdString());
        // The page just opened may keep the keys for itself: Tab goes round to the sidebar.
        for (int i = 0; i < 120 && QApplication::focusWidget() != sidebar; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), sidebar) << "Tab never reached the sidebar";
        EXPECT_TRUE(focusShown(sidebar));
        EXPECT_EQ(sidebar->currentIndex().row(), row - 1) << "the keys start on the page shown";
        press(Qt::Key_Down);
        EXPECT_EQ(sidebar->currentIndex().row(), row);
        EXPECT_EQ(main->selectedSidebarItem(), items.at(row - 1)) << "moving does not open";
        press(Qt::Key_Return);
        waitUntil([&] { return main->selectedSidebarItem() == items.at(row) && main->detailWidget()
                               && main->detailWidget()->isVisible(); },
                  QStringLiteral("the page ") + title);
        settle();
    }
}

// Each sidebar page has an entry in the menu bar, with its own keys, which opens it.
TEST_F(KeyboardJourney, TheMenuBarOpensEverySidebarPage)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    launch();
    auto *main = waitFor<DomainsListView>(QStringLiteral("domainsList"));
    settle();
    QList<SidebarItem> opened;
    QList<QKeySequence> keys;
    for (QAction *bar : window()->menuBar()->actions()) {
        if (!bar->menu())
            continue;
        for (QAction *entry : bar->menu()->actions()) {
            if (!entry->objectName().startsWith(QLatin1String("com.larkspan.shortcut.nav.")))
                continue;
            SCOPED_TRACE(entry->text().toStdString());
            EXPECT_FALSE(entry->shortcut().isEmpty());
            keys << entry->shortcut();
            // Opened from elsewhere, so that each entry is seen to open its page.
            if (main->selectedSidebarItem() != SidebarItem::dashboard)
                main->setSelectedSidebarItem(SidebarItem::dashboard);
            entry->trigger();
            waitUntil([&] { return main->selectedSidebarItem() != SidebarItem::dashboard
                                   || entry->objectName().endsWith(QLatin1String(".dashboard")); },
                      QStringLiteral("the page of ") + entry->text());
            opened << *main->selectedSidebarItem();
        }
    }
    QList<SidebarItem> every = allSidebarItems();
    std::sort(opened.begin(), opened.end());
    std::sort(every.begin(), every.end());
    EXPECT_EQ(opened, every);
    EXPECT_EQ(QSet<QKeySequence>(keys.cbegin(), keys.cend()).size(), keys.size()) << "each has keys of its own";
}

// The record edit sheet opens with the caret in its first field and nothing selected: the first key adds.
TEST_F(KeyboardJourney, TheEditSheetsFirstKeyAddsToTheName)
{
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    fake.addRecord(zone, QStringLiteral("A"), QStringLiteral("www"), QStringLiteral("192.0.2.1"), 300);
    launch();
    openZoneTab(account, QStringLiteral("shop.example"), QStringLiteral("DNS"));
    clickRow(waitFor<QAbstractItemView>(QStringLiteral("recordsView")), QStringLiteral("www.shop.example"),
             [](const QRect &r) { return DNSRowView::editButtonRect(r).center(); });
    QDialog *sheet = waitForDialog(QStringLiteral("Edit DNS Record"));
    waitUntil([&] { return QApplication::activeWindow() == sheet; }, QStringLiteral("the sheet to take the keyboard"));
    auto *name = waitFor(QStringLiteral("nameField"))->findChild<QLineEdit *>();
    ASSERT_NE(name, nullptr);
    const QString before = name->text();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_FALSE(name->hasSelectedText()) << name->selectedText().toStdString();
    type(QStringLiteral("x"));
    EXPECT_EQ(name->text(), before + QStringLiteral("x"));
}

// A double-click on DNS "+": the first press opens the sheet, the second lands on the window under it, which
// the window system then activates (with or without a window manager). What is typed next still goes to
// the sheet's first field, and Escape closes it.
TEST_F(KeyboardJourney, ADoubleClickThatOpensASheetLeavesTheKeysInIt)
{
    openShopDNSTab();
    windowTakesKeys(window());
    QAbstractButton *add = waitForButton(QStringLiteral("Add DNS Record"));
    const QPoint at = add->mapToGlobal(add->rect().center());
    QWindow *handle = window()->windowHandle();
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons, int stamp) {
        qt_handleMouseEvent(handle, handle->mapFromGlobal(at), at, buttons, Qt::LeftButton, type, {}, stamp);
        QCoreApplication::processEvents();
    };
    const int stamp = QTest::lastMouseTimestamp + 10'000;
    send(QEvent::MouseButtonPress, Qt::LeftButton, stamp);
    send(QEvent::MouseButtonRelease, Qt::NoButton, stamp + 40);
    QDialog *sheet = waitForDialog(QStringLiteral("Add DNS Record"));
    send(QEvent::MouseButtonPress, Qt::LeftButton, stamp + 120);
    handle->requestActivate(); // what the window system does for a press on a window
    send(QEvent::MouseButtonRelease, Qt::NoButton, stamp + 160);
    QTest::lastMouseTimestamp = stamp + 10'000;

    waitUntil([&] { return QGuiApplication::focusWindow() == sheet->windowHandle(); },
              QStringLiteral("the sheet to take the keyboard"));
    // Keys as the window system sends them: to the window it has activated.
    for (const char c : QByteArray("blog"))
        QTest::keyClick(QGuiApplication::focusWindow(), c);
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(field && sheet->isAncestorOf(field)) << screenText().toStdString();
    EXPECT_EQ(field->text(), QStringLiteral("blog"));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    waitUntil([&] { return shownDialog(QStringLiteral("Add DNS Record")) == nullptr; }, QStringLiteral("the sheet to close"));
}
