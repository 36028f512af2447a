#include "journeys/Journey.h"

#include "networking/ListingNotes.h"
#include "services/DNSHistoryService.h"
#include "services/IPMonitoringService.h"
#include "support/FakeCloudflareServerHostile.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "support/FakePublicIPServices.h"
#include "views/kv/KVKeyRow.h"
#include "views/shell/MenuBarView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextItem>

#include <algorithm>
#include <string>

// The hostile account (FakeCloudflareServer::seedHostile) walked on every screen by its controls. On each, what
// the bounds guarantee is asserted over every widget there is, not over the fields known today: so a field added
// later is held to the same bounds.

namespace {

// What a label or button may hold, what one item of a view may hand its delegate, and what one run of drawn
// text may be (a cut name or status is at most a line).
constexpr qsizetype labelChars = 4096;
constexpr qsizetype itemChars = 4096;
constexpr qsizetype drawnChars = 4096;

bool hasDirectionControl(const QString &text)
{
    return Hostile::hasDirectionControl(text);
}

// Records the text every widget draws: QWidget::render onto this device hands each run of text to the engine.
class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_device->texts << item.text(); }
        Type type() const override { return User; }

    private:
        TextRecorder *m_device;
    };

    QSize m_size;
    Engine m_engine;
};

QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            windows << top;
    return windows;
}

// The least width a layout gives the widget (as Qt's layouts reckon it): a set least width wins, an ignored
// width is none, and a widget that may not shrink keeps its preferred width.
int leastWidth(const QWidget *widget)
{
    if (widget->minimumWidth() > 0)
        return widget->minimumWidth();
    const QSizePolicy::Policy policy = widget->sizePolicy().horizontalPolicy();
    if (policy == QSizePolicy::Ignored)
        return 0;
    const int hint = widget->minimumSizeHint().width();
    return (policy & QSizePolicy::ShrinkFlag) ? hint : std::max(hint, widget->sizeHint().width());
}

// The start of a text, with what cannot be read written as code points: for a failure's message.
std::string opening(const QString &text)
{
    std::string out;
    for (const QChar c : text.left(60)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    }
    return out;
}

std::string whereIs(QWidget *widget)
{
    return std::string(widget->metaObject()->className()) + '#' + widget->objectName().toStdString();
}

} // namespace

class HostileAccountJourney : public Journey
{
protected:
    // Every hostile text carries its direction controls and line breaks together: a raw direction control is
    // the sign of a text drawn as it was sent.
    // Every bound the screen on show must keep, over every shown window and its widgets. `pageSize`: the most rows
    // the view named `listName` may hold.
    void checkScreen(const QString &where, const QString &listName = {}, int pageSize = 0)
    {
        SCOPED_TRACE(where.toStdString());
        QCoreApplication::processEvents();
        const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
        for (QWidget *window : shownWindows()) {
            EXPECT_LE(window->windowTitle().size(), labelChars) << whereIs(window);
            EXPECT_FALSE(hasDirectionControl(window->windowTitle())) << whereIs(window);
            QList<QWidget *> widgets{window};
            for (QWidget *child : window->findChildren<QWidget *>())
                if (child->isVisible())
                    widgets << child;
            for (QWidget *widget : widgets) {
                std::string name = whereIs(widget);
                if (auto *label = qobject_cast<QLabel *>(widget))
                    name += " \"" + opening(label->text()) + '"';
                else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                    name += " \"" + opening(button->text()) + '"';
                // The least width a widget asks for, against the screen (a preferred width may be wider: the
                // window opens at 1000 px where the screen allows).
                EXPECT_LE(leastWidth(widget), screenWidth) << name;
                EXPECT_LE(widget->toolTip().size(), labelChars) << name;
                EXPECT_FALSE(hasDirectionControl(widget->toolTip())) << name;
                if (auto *label = qobject_cast<QLabel *>(widget)) {
                    EXPECT_LE(label->text().size(), labelChars) << name;
                    EXPECT_FALSE(hasDirectionControl(label->text())) << name;
                    EXPECT_FALSE(label->text().contains(QStringLiteral("PAST-"))) << name << " shows an item past its limit";
                } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                    EXPECT_LE(button->text().size(), labelChars) << name;
                    EXPECT_FALSE(hasDirectionControl(button->text())) << name;
                } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
                    checkItems(view, name);
                    if (!listName.isEmpty() && widget->objectName() == listName) {
                        EXPECT_LE(view->model()->rowCount(view->rootIndex()), pageSize) << name << ": one page";
                    }
                }
            }
            // What is drawn: every run of text, delegates' included.
            TextRecorder recorder(window->size());
            window->render(&recorder);
            qsizetype longest = 0;
            for (const QString &text : std::as_const(recorder.texts)) {
                longest = std::max(longest, text.size());
                EXPECT_FALSE(hasDirectionControl(text)) << whereIs(window) << " draws a raw direction control: \"" << opening(text) << '"';
            }
            EXPECT_LE(longest, drawnChars) << whereIs(window) << " draws a run of " << longest << " characters";
        }
    }

    // What the view's model hands its delegates, and that no item past its limit is among them.
    static void checkItems(QAbstractItemView *view, const std::string &name)
    {
        const QAbstractItemModel *model = view->model();
        const int rows = model->rowCount(view->rootIndex());
        const int columns = std::max(1, model->columnCount(view->rootIndex()));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const QModelIndex index = model->index(r, c, view->rootIndex());
                const QString display = index.data(Qt::DisplayRole).toString();
                const QString tip = index.data(Qt::ToolTipRole).toString();
                EXPECT_LE(display.size(), itemChars) << name << " row " << r;
                EXPECT_LE(tip.size(), itemChars) << name << " row " << r << " (tooltip)";
                EXPECT_FALSE(display.contains(QStringLiteral("PAST-"), Qt::CaseInsensitive))
                    << name << " row " << r << " lists an item past its limit";
            }
        }
    }

    // The row whose shown text starts with `tag` (the seeded items' names do).
    QModelIndex waitForRowStarting(QAbstractItemView *view, const QString &tag) const
    {
        QModelIndex found;
        waitUntil(
            [&] {
                if (!view->model())
                    return false;
                for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
                    const QModelIndex index = view->model()->index(r, 0, view->rootIndex());
                    if (index.data().toString().startsWith(tag)) {
                        found = index;
                        return true;
                    }
                }
                return false;
            },
            QStringLiteral("a row starting \"%1\"").arg(tag));
        return found;
    }

    void clickRowStarting(QAbstractItemView *view, const QString &tag,
                          const std::function<QPoint(const QRect &)> &at = {}) const
    {
        const QModelIndex index = waitForRowStarting(view, tag);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        const QPoint point = at ? at(rect) : rect.center();
        QTest::mouseMove(view->viewport(), point);
        click(view->viewport(), point);
    }

    QAbstractItemView *waitForRows(const QString &listName) const
    {
        auto *view = waitFor<QAbstractItemView>(listName);
        waitUntil([&] { return view->model() && view->model()->rowCount(view->rootIndex()) > 0; },
                  QStringLiteral("rows in %1").arg(listName));
        settle();
        return view;
    }

    // A listing that left its item past the limit out said so (the notice itself shows for a few seconds: what
    // is counted is that it was said since the last listing checked).
    void expectLeftOutCounted(const QString &where)
    {
        EXPECT_GT(leftOutNotes, leftOutNotesChecked) << where.toStdString() << ": no line counts the item past its limit";
        leftOutNotesChecked = leftOutNotes;
    }

    void closeSheet(const QString &title) const
    {
        QDialog *sheet = waitForDialog(title);
        QTest::keyClick(sheet, Qt::Key_Escape);
        waitUntil([&] { return shownDialog(title) == nullptr; }, QStringLiteral("the sheet to close"));
    }

    // Seeds the hostile account (and History with a server's long names), signs in and opens the window on
    // the Dashboard.
    void start()
    {
        // Every answer holds the account's long texts, and Sub Domains reads every zone's records: far more than
        // a user's account, under the sanitizers and beside other tests.
        waitBound = std::chrono::seconds(90);
        lookups.setAnswer(1, FakePublicIPServices::Answer::json(QStringLiteral("203.0.113.10")));
        shippedLookups = IPMonitoringService::shared().ipCheckURLs();
        IPMonitoringService::shared().setLookupURLs(lookups.urls());

        // Fewer 1,000,000-character texts than the standalone fake serves: the same bounds, in less time.
        HostileOptions options;
        options.longTextsPerAnswer = 2;
        seeded = fake.seedHostile(HostileStores::install(fake, workers), options);
        const QString longName = Hostile::shownText(QStringLiteral("history-"), 1'000'000, 3000, false);
        for (int i = 0; i < 6; ++i)
            DNSHistoryService::shared().record(DNSHistoryEntry::make(
                longName, seeded.zoneId, DNSHistoryAction::deleted, QStringLiteral("TXT"), QString::number(i) + longName));

        signedIn();
        launch();
        // Every page read that left items out, counted beside the notice the app shows for a few seconds.
        appNotes = ListingNotes::handler();
        ListingNotes::setHandler([this](int leftOut) {
            ++leftOutNotes;
            if (appNotes)
                appNotes(leftOut);
        });
        waitFor(QStringLiteral("dashboard"));
        settle();
    }

    void TearDown() override
    {
        if (appNotes)
            ListingNotes::setHandler(appNotes);
        if (!shippedLookups.isEmpty())
            IPMonitoringService::shared().setLookupURLs(shippedLookups);
        Journey::TearDown();
    }

    // The first account chosen from the sidebar's account menu, as a user with many accounts does; the menu
    // itself holds the accounts' names.
    void chooseFirstAccount()
    {
        QMenu *menu = openAccountMenu();
        checkScreen(QStringLiteral("the account menu"));
        QAction *first = nullptr;
        for (QAction *action : menu->actions())
            if (!first && action->text().startsWith(QStringLiteral("account0000-")))
                first = action;
        ASSERT_TRUE(first) << "no account in the menu starts \"account0000-\"";
        for (QAction *action : menu->actions())
            EXPECT_FALSE(action->text().startsWith(QStringLiteral("PAST-"))) << "the menu lists an account past its limit";
        menu->setActiveAction(first);
        QTest::keyClick(menu, Qt::Key_Return);
        waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu to close"));
    }

    // Sites as a list, then a zone's page (Overview on show).
    void openZone()
    {
        chooseFirstAccount();
        openSection(QStringLiteral("Sites/Zones"));
        waitForAccountSelected(seeded.accountId);
        clickRowStarting(waitForRows(QStringLiteral("zonesList")), QStringLiteral("z0000-"));
        waitFor(QStringLiteral("ManageDomainView"));
        settle();
    }

    FakeWorkersStore workers;
    FakePublicIPServices lookups;
    QStringList shippedLookups;
    HostileSeeded seeded;
    ListingNotes::Handler appNotes;
    int leftOutNotes = 0;
    int leftOutNotesChecked = 0;
};

TEST_F(HostileAccountJourney, DashboardSidebarAndSites)
{
    start();
    checkScreen(QStringLiteral("Dashboard and the sidebar"));

    chooseFirstAccount();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(seeded.accountId);
    waitForRows(QStringLiteral("zonesList"));
    checkScreen(QStringLiteral("Sites as a list"), QStringLiteral("zonesList"), 100);
    expectLeftOutCounted(QStringLiteral("Sites"));
    clickButton(QStringLiteral("Grid"));
    settle();
    checkScreen(QStringLiteral("Sites as cards"), QStringLiteral("zonesList"), 100);
}

TEST_F(HostileAccountJourney, AZonesOverviewAndDNSTab)
{
    start();
    openZone();
    checkScreen(QStringLiteral("a zone's Overview, its analytics and status"));
    clickButton(QStringLiteral("DNS"));
    waitForRows(QStringLiteral("recordsView"));
    checkScreen(QStringLiteral("a zone's DNS tab"), QStringLiteral("recordsView"), 5000);
    expectLeftOutCounted(QStringLiteral("the DNS tab"));
}

TEST_F(HostileAccountJourney, AZonesOtherTabs)
{
    start();
    openZone();
    for (const char *tab : {"SSL/TLS", "Security", "Danger"}) {
        clickButton(QString::fromLatin1(tab));
        settle();
        checkScreen(QStringLiteral("a zone's %1 tab").arg(QString::fromLatin1(tab)));
    }
}

TEST_F(HostileAccountJourney, SubDomainsAndAddSubdomain)
{
    start();
    openSection(QStringLiteral("Sub Domains"));
    waitForRows(QStringLiteral("subdomainsList"));
    checkScreen(QStringLiteral("Sub Domains"));
    clickButton(QStringLiteral("Add subdomain to selected zones"));
    waitForDialog(QStringLiteral("Add Subdomain"));
    waitForRows(QStringLiteral("zonePickList"));
    checkScreen(QStringLiteral("Add Subdomain"));
    closeSheet(QStringLiteral("Add Subdomain"));
}

TEST_F(HostileAccountJourney, WorkersAndAWorkersPage)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Workers"));
    auto *scripts = waitForRows(QStringLiteral("workersList"));
    checkScreen(QStringLiteral("Workers"));
    expectLeftOutCounted(QStringLiteral("Workers"));
    clickRowStarting(scripts, QStringLiteral("w0000-"));
    waitFor(QStringLiteral("scriptTitle"));
    settle();
    checkScreen(QStringLiteral("a Worker's page"));
}

TEST_F(HostileAccountJourney, KVNamespacesKeysAndTheEditor)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Workers KV"));
    auto *namespaces = waitForRows(QStringLiteral("namespacesList"));
    checkScreen(QStringLiteral("KV namespaces"), QStringLiteral("namespacesList"), 50);
    expectLeftOutCounted(QStringLiteral("KV namespaces"));
    clickRowStarting(namespaces, QStringLiteral("ns0000-"));
    auto *keys = waitForRows(QStringLiteral("keysList"));
    checkScreen(QStringLiteral("KV keys"), QStringLiteral("keysList"), 1000);
    expectLeftOutCounted(QStringLiteral("KV keys"));
    clickRowStarting(keys, QStringLiteral("k0000-"), [](const QRect &r) { return KVKeyRow::editButtonRect(r).center(); });
    waitForDialog(QStringLiteral("Edit Key"));
    settle();
    checkScreen(QStringLiteral("the KV value editor"));
    closeSheet(QStringLiteral("Edit Key"));
}

TEST_F(HostileAccountJourney, R2BucketsAndObjects)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("R2 Storage"));
    auto *buckets = waitForRows(QStringLiteral("bucketsList"));
    checkScreen(QStringLiteral("R2 buckets"), QStringLiteral("bucketsList"), 1000);
    expectLeftOutCounted(QStringLiteral("R2 buckets"));
    clickRowStarting(buckets, QStringLiteral("b0000-"));
    waitForRows(QStringLiteral("objectsList"));
    checkScreen(QStringLiteral("R2 objects"), QStringLiteral("objectsList"), 200);
    expectLeftOutCounted(QStringLiteral("R2 objects"));
}

TEST_F(HostileAccountJourney, PagesProjectsDeploymentsAndDomains)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Pages"));
    auto *projects = waitForRows(QStringLiteral("projectsList"));
    checkScreen(QStringLiteral("Pages projects"));
    expectLeftOutCounted(QStringLiteral("Pages projects"));
    clickRowStarting(projects, QStringLiteral("p0000-"));
    waitFor(QStringLiteral("PagesProjectDetailView"));
    waitFor(QStringLiteral("deploymentRow"));
    settle();
    checkScreen(QStringLiteral("a Pages project's deployments and domains"));
    const auto shownCount = [&](const QString &objectName) {
        int count = 0;
        for (QWidget *w : window()->findChildren<QWidget *>(objectName))
            count += w->isVisible() ? 1 : 0;
        return count;
    };
    EXPECT_LE(shownCount(QStringLiteral("deploymentRow")), 25);
    EXPECT_LE(shownCount(QStringLiteral("domainRow")), 25);
    expectLeftOutCounted(QStringLiteral("Pages domains"));
}

TEST_F(HostileAccountJourney, TunnelsAndATunnelsPage)
{
    start();
    chooseFirstAccount();
    openSection(QStringLiteral("Zero Trust Tunnels"));
    auto *tunnels = waitForRows(QStringLiteral("tunnelsList"));
    checkScreen(QStringLiteral("Tunnels"), QStringLiteral("tunnelsList"), 1000);
    expectLeftOutCounted(QStringLiteral("Tunnels"));
    clickRowStarting(tunnels, QStringLiteral("t0000-"));
    waitFor(QStringLiteral("tunnelConfig"));
    settle();
    checkScreen(QStringLiteral("a tunnel's page"));
}

TEST_F(HostileAccountJourney, HistoryAutomationAndTheTray)
{
    start();
    openSection(QStringLiteral("History"));
    waitForRows(QStringLiteral("historyList"));
    checkScreen(QStringLiteral("History"));

    openSection(QStringLiteral("Automation"));
    waitForText(QStringLiteral("203.0.113.10"));
    checkScreen(QStringLiteral("automation rules"));
    clickButton(QStringLiteral("Add Rule"));
    waitForDialog(QStringLiteral("Add Automation Rule"));
    settle();
    checkScreen(QStringLiteral("the Add Automation Rule sheet"));
    closeSheet(QStringLiteral("Add Automation Rule"));

    MenuBarView tray([] {}, [] {}, [] {});
    tray.show();
    waitUntil([&] { return tray.shownRowCount() > 0; }, QStringLiteral("the tray's recent changes"));
    checkScreen(QStringLiteral("the tray's recent changes"));
}
