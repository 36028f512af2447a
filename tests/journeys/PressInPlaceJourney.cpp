/*
 * Runs one press-and-release test over ten lists of the app, twice each: with a row cut by the top
 * edge of the viewport and with one cut by the bottom edge. What differs between the lists sits in
 * a table of PressCase entries, whose functions the test body calls in a fixed order: arrange
 * before the window starts, open to reach the list, at and nameOf once the row is in place, and
 * acted after the release. The body itself does the scrolling, the mouse events and the comparison
 * of scroll positions. The fixture lends the table's functions its helpers and holds the Workers
 * store they fill.
 */
#include "journeys/Journey.h"

#include "services/DNSHistoryService.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/FakeCloudflareServerR2.h"
#include "support/FakeCloudflareServerTunnels.h"
#include "support/FakeCloudflareServerWorkers.h"
#include "views/components/ClientPaginationBar.h"
#include "views/history/HistoryRowView.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/r2/R2ListModels.h"
#include "views/r2/R2ObjectRow.h"
#include "views/sites/ZoneMultiSelectView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QListView>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <stdexcept>

// A press on a row that is only partly in view, at the list's top or bottom edge: the list stays where it
// is after the double-click time (the view would scroll the row into view then, under the pointer), and
// the click acts on the row that was pressed.

namespace {

const QString account = QStringLiteral("acc-acme");
// Must be enough rows to overflow the list, since the test waits for at least 10 rows and a scroll
// range. Up to 100 zones keep the two-digit names that zoneName makes.
constexpr int zoneCount = 40;

// Declared ahead because PressCase's functions take a PressJourney, while PressJourney in turn is
// defined with PressCase as its parameter.
class PressJourney;

struct PressCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char *label;
    // Fills the fake server before the window starts. The store belongs to the fixture, and cases
    // without Workers ignore it.
    std::function<void(FakeCloudflareServer &, FakeWorkersStore &)> arrange;
    // From the main window to the list.
    std::function<QAbstractItemView *(PressJourney &)> open;
    // Where in the row a press acts on it, in the viewport.
    std::function<QPoint(const QRect &row)> at;
    // What names the row for the check that it was acted on.
    std::function<QString(const QModelIndex &)> nameOf;
    // Waits until the click acted on the row named so.
    std::function<void(PressJourney &, QAbstractItemView *, const QString &)> acted;
};

// GoogleTest finds this by its argument's type when it prints the parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const PressCase &c, std::ostream *out)
{
    *out << c.label;
}

enum class Edge { top, bottom };

void PrintTo(Edge edge, std::ostream *out)
{
    *out << (edge == Edge::top ? "top" : "bottom");
}

// The using declarations make these Journey members public here, because the functions in the case
// table are not members of the fixture and could not call protected ones. A new case that needs
// another helper has to have it listed here too.
class PressJourney : public Journey, public ::testing::WithParamInterface<std::tuple<PressCase, Edge>>
{
public:
    using Journey::clickButton;
    using Journey::openSection;
    using Journey::shown;
    using Journey::shownButton;
    using Journey::textsShownIn;
    using Journey::waitFor;
    using Journey::waitForDialog;
    using Journey::waitForText;
    using Journey::waitUntil;
    using Journey::click;
    using Journey::clickRow;
    using Journey::waitForRow;
    using Journey::row;
    using Journey::settle;

    // The list's client paging shows the most rows a page can hold, picked with the keyboard.
    QAbstractItemView *mostPerPage(QAbstractItemView *list)
    {
        // Climbs from the list through its parents and stops at the nearest one that has a paging
        // bar somewhere below it, so a bar on another screen is not taken while the list's own
        // screen has one.
        QWidget *scaffold = list;
        ClientPaginationBar *paging = nullptr;
        while (scaffold && !(paging = scaffold->findChild<ClientPaginationBar *>()))
            scaffold = scaffold->parentWidget();
        // An ASSERT needs a function that returns void, so this one throws instead, which
        // GoogleTest reports as a failure of the test.
        if (!paging)
            throw std::runtime_error("the list has no paging bar");
        QComboBox *picker = paging->perPagePicker();
        picker->setFocus();
        // End selects the last entry of the combo box without opening its popup. The wait below
        // then needs more than 10 rows, so a case using this has to arrange more than that.
        QTest::keyClick(picker, Qt::Key_End);
        waitUntil([&] { return list->model()->rowCount() > 10; }, QStringLiteral("more rows on the page"));
        return list;
    }

    FakeWorkersStore workers;

    void TearDown() override
    {
        // The style hints are shared by the whole process, so the short interval set by the test
        // would reach later tests. A negative value puts the platform's own interval back.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
        Journey::TearDown();
    }
};

QString zoneName(int i)
{
    // Padded to two digits, as in site07.example, so that the names have equal length and none is
    // part of another: a page showing "site10" could not pass for "site1".
    return QStringLiteral("site%1.example").arg(i, 2, 10, QChar('0'));
}

void zones(FakeCloudflareServer &fake, FakeWorkersStore &)
{
    for (int i = 0; i < zoneCount; ++i)
        fake.addZone(zoneName(i), account);
}

QString display(const QModelIndex &index)
{
    return index.data().toString();
}

QPoint middle(const QRect &row)
{
    return row.center();
}

// The opened page shows the row's name.
std::function<void(PressJourney &, QAbstractItemView *, const QString &)> opens(const QString &page)
{
    // The page is looked up again at each poll, as it may not exist until the click has been
    // handled. It is captured by value because the returned function outlives this call.
    return [page](PressJourney &j, QAbstractItemView *, const QString &name) {
        j.waitUntil([&] {
            QWidget *shownPage = j.shown(page);
            return shownPage && PressJourney::textsShownIn(shownPage).join('\n').contains(name);
        }, QStringLiteral("%1 showing %2").arg(page, name));
    };
}

// The row named so is ticked, and only it.
std::function<void(PressJourney &, QAbstractItemView *, const QString &)> ticks(int nameRole, int selectedRole)
{
    return [=](PressJourney &j, QAbstractItemView *list, const QString &name) {
        j.waitUntil([&] {
            QStringList ticked;
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                if (index.data(selectedRole).toBool())
                    ticked << index.data(nameRole).toString();
            }
            // Compares the full list of ticked names, so a second ticked row fails just as a
            // missing one does, and so does a tick on the neighbour of the pressed row.
            return ticked == QStringList{name};
        }, QStringLiteral("%1 ticked alone").arg(name));
    };
}

} // namespace

TEST_P(PressJourney, APressOnAPartlyShownRowMovesNothingAndActsOnThatRow)
{
    const auto &[c, edge] = GetParam();
    signedIn();
    fake.addAccount(QStringLiteral("Acme"), account);
    c.arrange(fake, workers);
    launch();
    openSection(QStringLiteral("Sites/Zones"));
    waitForAccountSelected(account);
    QAbstractItemView *list = c.open(*this);
    // The model is tested first because it may not be set yet. Without a scroll range no row could
    // be moved half out of view.
    waitUntil([&] { return list->model() && list->model()->rowCount() >= 10 && list->verticalScrollBar()->maximum() > 0; },
              QStringLiteral("a list that scrolls"));
    settle();

    // Scroll so that a row stands half outside the edge.
    QScrollBar *bar = list->verticalScrollBar();
    // From the middle there is room to scroll either way, so the half-row adjustment below is not
    // cut short at an end of the range.
    bar->setValue(bar->maximum() / 2);
    const QRect viewport = list->viewport()->rect();
    QModelIndex pressed;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        // For the top edge this takes the first row that reaches into the viewport and stops. For
        // the bottom edge it keeps overwriting the result, so the last row that starts inside the
        // viewport remains.
        if (edge == Edge::top ? rect.bottom() >= 0 : rect.top() <= viewport.bottom()) {
            pressed = index;
            if (edge == Edge::top)
                break;
        }
    }
    ASSERT_TRUE(pressed.isValid());
    QRect rect = list->visualRect(pressed);
    // Top: a 60 px row at -20 gives -20 + 30 = 10, and scrolling by 10 puts its top at -30, half
    // outside. Bottom: with the viewport ending at 399 and the row at 410, 410 - 399 - 30 = -19
    // moves the row's end to 429, 30 px past the edge. This counts on the bar's value being in
    // pixels.
    bar->setValue(bar->value() + (edge == Edge::top ? rect.top() + rect.height() / 2
                                                     : rect.bottom() - viewport.bottom() - rect.height() / 2));
    // Scrolling has shifted the row, so its rectangle is read again; the two checks confirm that
    // it is cut by the edge and not wholly in or out.
    rect = list->visualRect(pressed);
    ASSERT_TRUE(rect.intersects(viewport));
    ASSERT_FALSE(viewport.contains(rect)) << "the row is wholly in view";
    QPoint point = c.at(rect);
    // The middle of a row cut in half lies about on the edge itself. With a viewport ending at
    // 399, a centre at 0 becomes 3 and one at 399 becomes 396, so the press stays inside the
    // viewport and on the visible half.
    point.setY(std::clamp(point.y(), 3, viewport.bottom() - 3));
    ASSERT_EQ(list->indexAt(point), pressed);
    // Read before the press, as the click may change the model or leave the screen, and a plain
    // QModelIndex is not kept up to date.
    const QString name = c.nameOf(pressed);
    const int before = bar->value();

    // With 50 ms the late scroll falls due after about 150 ms, well within the wait of 400 ms.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(50);
    QTest::mouseMove(list->viewport(), point);
    // Press and release are sent apart, so the position can be checked while the button is still
    // down.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, point);
    QTest::qWait(400); // past the view's late scroll (the double-click time and 100 ms)
    EXPECT_EQ(bar->value(), before) << "the list moved after the press";
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
    c.acted(*this, list, name);
    // Cases that open another page can leave the list hidden, and its scroll position is then not
    // compared.
    if (list->isVisible()) {
        EXPECT_EQ(bar->value(), before) << "the list moved after the click";
    }
}

// Combine pairs the ten cases with both edges, which makes 20 tests.
INSTANTIATE_TEST_SUITE_P(
    Lists, PressJourney,
    ::testing::Combine(
        ::testing::Values(
            PressCase{"SitesList", zones,
                      [](PressJourney &j) { return j.waitFor<QAbstractItemView>(QStringLiteral("zonesList")); }, middle,
                      [](const QModelIndex &i) { return i.data(Qt::UserRole + 2).toString(); },
                      opens(QStringLiteral("ManageDomainView"))},
            PressCase{"SitesGrid", zones,
                      [](PressJourney &j) {
                          // Both layouts are found under the same name, so the switch to the grid
                          // comes first and the lookup after it.
                          j.clickButton(QStringLiteral("Grid"));
                          return j.waitFor<QAbstractItemView>(QStringLiteral("zonesList"));
                      },
                      middle, [](const QModelIndex &i) { return i.data(Qt::UserRole + 2).toString(); },
                      opens(QStringLiteral("ManageDomainView"))},
            PressCase{"WorkersList",
                      [](FakeCloudflareServer &fake, FakeWorkersStore &workers) {
                          workers.install(fake);
                          for (int i = 0; i < 40; ++i)
                              workers.addScript(account, QStringLiteral("worker-%1").arg(i, 2, 10, QChar('0')));
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Workers"));
                          return j.mostPerPage(j.waitFor<QAbstractItemView>(QStringLiteral("workersList")));
                      },
                      middle, display, opens(QStringLiteral("scriptTitle"))},
            PressCase{"KVNamespacesGrid",
                      [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                          for (int i = 0; i < 60; ++i)
                              fake.kv().addNamespace(account, QStringLiteral("sessions-%1").arg(i, 2, 10, QChar('0')));
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Workers KV"));
                          // The pointer is taken before the switch to the grid and used after it,
                          // so this case relies on the same view serving both layouts.
                          auto *list = j.waitFor<QAbstractItemView>(QStringLiteral("namespacesList"));
                          j.clickButton(QStringLiteral("Grid"));
                          return j.mostPerPage(list);
                      },
                      middle, display, opens(QStringLiteral("KVNamespaceKeysView"))},
            PressCase{"Tunnels",
                      [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                          auto *tunnels = FakeCloudflareServerTunnels::install(fake);
                          for (int i = 0; i < 40; ++i)
                              tunnels->addTunnel(account, QStringLiteral("tunnel-%1").arg(i, 2, 10, QChar('0')));
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Zero Trust Tunnels"));
                          return j.mostPerPage(j.waitFor<QAbstractItemView>(QStringLiteral("tunnelsList")));
                      },
                      middle, display, opens(QStringLiteral("tunnelConfig"))},
            PressCase{"KVKeys",
                      [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                          fake.kv().addGeneratedKeys(fake.kv().addNamespace(account, QStringLiteral("sessions")).id, 40,
                                                     QStringLiteral("session:"));
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Workers KV"));
                          // Opens the namespace to reach its keys. The press in this case goes to
                          // the row's select box, because acted waits for a tick and not for a
                          // page.
                          j.clickRow(j.waitFor<QAbstractItemView>(QStringLiteral("namespacesList")), QStringLiteral("sessions"));
                          return j.waitFor<QAbstractItemView>(QStringLiteral("keysList"));
                      },
                      [](const QRect &row) { return KVKeyRow::selectBoxRect(row).center(); },
                      [](const QModelIndex &i) { return i.data(KVKeysListModel::NameRole).toString(); },
                      ticks(KVKeysListModel::NameRole, KVKeysListModel::SelectedRole)},
            PressCase{"R2Objects",
                      [](FakeCloudflareServer &fake, FakeWorkersStore &) {
                          fake.r2().addBucket(account, QStringLiteral("backups"));
                          fake.r2().addGeneratedObjects(account, QStringLiteral("backups"), 40);
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("R2 Storage"));
                          j.clickRow(j.waitFor<QAbstractItemView>(QStringLiteral("bucketsList")), QStringLiteral("backups"));
                          return j.waitFor<QAbstractItemView>(QStringLiteral("objectsList"));
                      },
                      [](const QRect &row) { return R2ObjectRow::selectBoxRect(row).center(); },
                      [](const QModelIndex &i) { return i.data(R2ObjectsListModel::KeyRole).toString(); },
                      ticks(R2ObjectsListModel::KeyRole, R2ObjectsListModel::SelectedRole)},
            PressCase{"History",
                      [](FakeCloudflareServer &, FakeWorkersStore &) {
                          for (int i = 0; i < 40; ++i) {
                              // The entries differ in their host name but share zone, action and
                              // values, so the case tells rows apart by the entry's id.
                              auto entry = DNSHistoryEntry::make(QStringLiteral("shop.example"), QStringLiteral("zone-1"),
                                                                 DNSHistoryAction::edited, QStringLiteral("A"),
                                                                 QStringLiteral("host%1.shop.example").arg(i, 2, 10, QChar('0')));
                              entry.oldValue = QStringLiteral("198.51.100.1");
                              entry.newValue = QStringLiteral("198.51.100.2");
                              DNSHistoryService::shared().record(entry);
                          }
                      },
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("History"));
                          return j.waitFor<QAbstractItemView>(QStringLiteral("historyList"));
                      },
                      middle,
                      [](const QModelIndex &i) {
                          return i.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().id.toString();
                      },
                      [](PressJourney &j, QAbstractItemView *list, const QString &id) {
                          j.waitUntil([&] {
                              QStringList expanded;
                              for (int row = 0; row < list->model()->rowCount(); ++row) {
                                  const QModelIndex index = list->model()->index(row, 0);
                                  if (index.data(HistoryRowView::ExpandedRole).toBool())
                                      expanded << index.data(HistoryRowView::EntryRole).value<DNSHistoryEntry>().id.toString();
                              }
                              // Just the pressed entry may be expanded; a neighbour opened by a
                              // list that moved would give another id.
                              return expanded == QStringList{id};
                          }, QStringLiteral("the pressed entry open alone"));
                      }},
            PressCase{"RuleZonePicker", zones,
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Automation"));
                          j.clickButton(QStringLiteral("Add Rule"));
                          j.waitForDialog(QStringLiteral("Add Automation Rule"));
                          // The list is reached as the QListView inside the picker, and the picker
                          // itself is needed again in acted.
                          return static_cast<QAbstractItemView *>(
                              j.waitFor<ZoneMultiSelectView>(QStringLiteral("ruleZoneSelector"))->findChild<QListView *>());
                      },
                      middle, display,
                      [](PressJourney &j, QAbstractItemView *list, const QString &name) {
                          // open handed over just the inner list, so this climbs back to the
                          // picker around it. The summary line for one zone together with the
                          // pressed name proves that this zone alone was chosen.
                          QObject *picker = list;
                          while (picker && !qobject_cast<ZoneMultiSelectView *>(picker))
                              picker = picker->parent();
                          auto *selector = static_cast<ZoneMultiSelectView *>(picker);
                          j.waitUntil([&] {
                              return selector->summaryText() == ZoneMultiSelectView::summaryLine(1) &&
                                     selector->summaryNames().contains(name);
                          },
                                      QStringLiteral("%1 ticked alone").arg(name));
                      }},
            PressCase{"SubdomainZonePicker", zones,
                      [](PressJourney &j) {
                          j.openSection(QStringLiteral("Sub Domains"));
                          j.settle();
                          j.clickButton(QStringLiteral("Add subdomain to selected zones"));
                          j.waitForDialog(QStringLiteral("Add Subdomain"));
                          return j.waitFor<QAbstractItemView>(QStringLiteral("zonePickList"));
                      },
                      middle, display,
                      [](PressJourney &j, QAbstractItemView *list, const QString &name) {
                          j.waitUntil([&] {
                              QStringList ticked;
                              for (int row = 0; row < list->model()->rowCount(); ++row) {
                                  const QModelIndex index = list->model()->index(row, 0);
                                  // This list's ticks are read from the accessible description, so
                                  // a change to that text would make the wait time out.
                                  if (index.data(Qt::AccessibleDescriptionRole).toString() == QStringLiteral("selected"))
                                      ticked << index.data().toString();
                              }
                              return ticked == QStringList{name};
                          }, QStringLiteral("%1 ticked alone").arg(name));
                      }}),
        ::testing::Values(Edge::top, Edge::bottom)),
    [](const ::testing::TestParamInfo<std::tuple<PressCase, Edge>> &info) {
        // Gives names such as "SitesListTop" and "HistoryBottom"; the edge has to be part of them,
        // as GoogleTest does not accept duplicates.
        return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) == Edge::top ? "Top" : "Bottom");
    });
