#include "journeys/Journey.h"

#include "services/UserPreferencesService.h"
#include "views/dashboard/StatCard.h"
#include "views/shell/SidebarItem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTest>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Every main screen and zone tab, reached by shortcut and by click, back and forth, at each font size and at
// window widths from the smallest up to 1,280: no layout feeds back into itself. A layout that does either
// overflows the stack or keeps the event loop from coming back; the watchdog ends the run in the second case.

namespace {

// A zone of the demo data, which fills the screens as a user trying the app sees them.
const QString zoneName = QStringLiteral("larkspan-demo.com");

// Ends the process when the main thread has not come back within `bound` of its last step: a layout loop
// never returns to the test, so no check on the main thread (a timer included) would run.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds bound) : m_bound(bound), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // The main thread is back and about to do `what`.
    void step(const QString &what)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_what = what.toStdString();
            ++m_steps;
        }
        m_wake.notify_one();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const quint64 seen = m_steps;
            if (!m_wake.wait_for(lock, m_bound, [&] { return m_stop || m_steps != seen; })) {
                std::fprintf(stderr, "The event loop did not come back within %lld s while: %s\n",
                             static_cast<long long>(m_bound.count()), m_what.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what = "starting";
    quint64 m_steps = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

TEST_F(Journey, NoScreenOrTabLoopsItsLayoutAtAnyWidthOrFontSize)
{
    KeepFontSize keep;
    UserPreferencesService::shared().saveFontSize(FontSize::medium);
    signedIn();
    fake.seedDemo();
    Watchdog watchdog(std::chrono::seconds(60));
    launch();
    const int height = 619;
    const int least = window()->minimumWidth();
    ASSERT_LE(least, 820);
    openSection(QStringLiteral("Sites/Zones"));
    waitForRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), zoneName);
    settle();
    auto *sidebar = waitFor<QAbstractItemView>(QStringLiteral("sidebarList"));

    const auto key = [&](Qt::Key k) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target ? target : static_cast<QWidget *>(window()), k, Qt::ControlModifier);
    };
    const auto at = [&](const QString &title) {
        waitUntil([&] {
            const QModelIndexList picked = sidebar->selectionModel()->selectedIndexes();
            return picked.size() == 1 && picked.first().data().toString() == title;
        }, title);
        // Lets the screen lay itself out, and any answer that changes it arrive.
        for (int i = 0; i < 3; ++i)
            QTest::qWait(1);
    };

    // The dashboard with its figures in: it reloads them each time it is shown.
    const auto figures = [&] {
        waitUntil([&] {
            QWidget *dashboard = shown(QStringLiteral("dashboard"));
            int figures = 0;
            if (dashboard)
                for (const StatCard *card : dashboard->findChildren<StatCard *>())
                    figures += card->isVisible() && !card->value().isEmpty();
            return figures > 0;
        }, QStringLiteral("the dashboard's figures"));
    };

    // As a user who keeps the window small: the dashboard and History load at the smallest size.
    window()->resize(least, height);
    waitUntil([&] { return window()->width() == least; }, QStringLiteral("the smallest window"));
    for (int round = 0; round < 2; ++round) {
        watchdog.step(QStringLiteral("Dashboard and History in the smallest window"));
        key(Qt::Key_1);
        at(QStringLiteral("Dashboard"));
        settle();
        openSection(QStringLiteral("History"));
        at(QStringLiteral("History"));
        settle();
    }

    const struct
    {
        FontSize size;
        const char *name;
    } fonts[] = {{FontSize::medium, "Medium"}, {FontSize::small, "Small"}, {FontSize::large, "Large"}, {FontSize::extraLarge, "Extra Large"}};
    // From the smallest width up, finer where the screens' scroll bars come and go.
    const QList<int> widths = {least, least + 8, least + 24, 860, 900, 980, 1060, 1160, 1280};
    for (const auto &font : fonts) {
        UserPreferencesService::shared().saveFontSize(font.size);
        for (int width : widths) {
            const QString where = QStringLiteral("%1 at %2x%3").arg(QString::fromLatin1(font.name)).arg(width).arg(height);
            SCOPED_TRACE(where.toStdString());
            watchdog.step(where + QStringLiteral(": resizing"));
            window()->resize(width, height);
            waitUntil([&] { return window()->width() == width; }, where);

            // Dashboard and History, back and forth by click and by shortcut.
            for (int round = 0; round < 2; ++round) {
                watchdog.step(where + QStringLiteral(": Dashboard and History"));
                key(Qt::Key_1);
                at(QStringLiteral("Dashboard"));
                figures();
                openSection(QStringLiteral("History"));
                at(QStringLiteral("History"));
                key(Qt::Key_1);
                at(QStringLiteral("Dashboard"));
                figures();
                key(Qt::Key_4);
                at(QStringLiteral("History"));
            }
            // Every section by click, the shortcut's ones by their keys too.
            for (SidebarItem item : allSidebarItems()) {
                watchdog.step(where + QStringLiteral(": ") + sidebarTitle(item));
                openSection(sidebarTitle(item));
                at(sidebarTitle(item));
            }
            watchdog.step(where + QStringLiteral(": Sites and Sub Domain by shortcut"));
            key(Qt::Key_2);
            at(QStringLiteral("Sites/Zones"));
            key(Qt::Key_3);
            at(QStringLiteral("Sub Domains"));
            key(Qt::Key_2);
            at(QStringLiteral("Sites/Zones"));

            // The zone's tabs, forth and back.
            if (!shown(QStringLiteral("ManageDomainView")))
                clickRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), zoneName);
            waitFor(QStringLiteral("ManageDomainView"));
            const QStringList tabs = {QStringLiteral("Overview"), QStringLiteral("DNS"), QStringLiteral("SSL/TLS"),
                                      QStringLiteral("Security"), QStringLiteral("Danger")};
            for (const QStringList &order : {tabs, QStringList(tabs.crbegin(), tabs.crend())})
                for (const QString &tab : order) {
                    watchdog.step(where + QStringLiteral(": zone tab ") + tab);
                    clickButton(tab);
                    QTest::qWait(1);
                }
        }
    }
    watchdog.step(QStringLiteral("finishing"));
    settle();
}
