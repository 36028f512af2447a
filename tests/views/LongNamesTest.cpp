// Two long names that differ only at their ends (…-end-A, …-end-B) read differently in every list, header and
// name row: a name too long for its room is cut in its middle, and the whole name is in its tooltip and can be
// copied.

#include <gtest/gtest.h>

#include "models/AutomationRule.h"
#include "models/DNSHistoryEntry.h"
#include "services/AutomationMonitor.h"
#include "views/automation/AutomationRuleRow.h"
#include "views/components/BadgeItemDelegate.h"
#include "views/components/ElidedName.h"
#include "views/components/ItemListPage.h"
#include "views/history/HistoryListModel.h"
#include "views/history/HistoryRowView.h"
#include "views/kv/KVListModels.h"
#include "views/r2/R2ListModels.h"
#include "views/sites/ZoneCardDelegate.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/sites/ZonesListModel.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/tunnels/TunnelsListParts.h"
#include "views/workers/WorkerScriptsModel.h"
#include "views/zone/DNSCardView.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSRowView.h"
#include "views/zone/InfoRow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// A name of `length` characters ending in "-end-" and `end`; for DNS names, a domain's.
QString longName(QChar end, int length = 200)
{
    // The ending takes six characters, five for "-end-" and one for the letter, so 200 gives 194
    // times x before it. The length must be at least 6.
    return QString(length - 6, QLatin1Char('x')) + QStringLiteral("-end-") + end;
}

// A host name whose last label is long and differs at its end.
QString longDomain(QChar end)
{
    // Twelve characters of prefix and 180 of label make 192, with the only difference in the last
    // one.
    return QStringLiteral("www.example.") + longName(end, 180);
}

// One list under test: how to fill its model with two names, and which delegate paints it.
struct ListCase
{
    // Labels failures, and is also part of the file name when images are dumped.
    const char *list;
    // A model holding two items, the first named with `a`, the second with `b`, alike in all else.
    std::function<std::unique_ptr<QAbstractItemModel>(const QString &a, const QString &b)> make;
    // Returns a new delegate on each call; the caller owns it.
    std::function<QAbstractItemDelegate *()> delegate;
    // Set for lists whose names are host names, which then get longDomain instead of longName.
    // Entries that leave it out use plain names.
    bool domains = false;
};

// Only the id is set, because it is what the worker lists show as the name.
WorkerScript script(const QString &id)
{
    WorkerScript s;
    s.id = id;
    return s;
}

R2Bucket bucket(const QString &name)
{
    R2Bucket b;
    b.name = name;
    return b;
}

KVNamespace nameSpace(const QString &title)
{
    KVNamespace n;
    // The id is the same for every namespace, because the KV rows show it beside the title. A
    // differing id would make two rows look different even with their titles cut alike.
    n.id = QStringLiteral("id");
    n.title = title;
    return n;
}

// The row as its delegate paints it on its own, on a plain ground.
QImage rowImage(QListView &view, int row)
{
    const QModelIndex index = view.model()->index(row, 0);
    QStyleOptionViewItem option;
    // Takes font, palette and state from the viewport, so the row is painted much as the view
    // would paint it.
    option.initFrom(view.viewport());
    // Focus, hover and selection could fall on one row and not the other, and would then make rows
    // of the same name differ.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
    option.widget = &view;
    // The size comes from the view's layout, so the view must be shown first. A row without an
    // area gives a null image, which the caller checks for.
    const QSize size = view.visualRect(index).size();
    // Both rows are painted from the origin, so their place in the list cannot affect the
    // comparison.
    option.rect = QRect(QPoint(0, 0), size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.itemDelegateForIndex(index)->paint(&painter, option, index);
    return image;
}

} // namespace

// Each list is drawn in two passes. In the first both rows carry the same name and must match
// pixel for pixel, which proves that nothing else sets them apart. Only then does a difference in
// the second pass mean that the ends of the names can be seen.
TEST(LongNames, EveryListTellsApartTwoNamesThatDifferAtTheEnd)
{
    // One fixed time in UTC for both history entries, so the time shown cannot differ between the
    // rows or between runs.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    const QList<ListCase> lists{
        {"Workers", [](const QString &a, const QString &b) {
             auto m = std::make_unique<WorkerScriptsModel>();
             m->setScripts({script(a), script(b)});
             return m;
         }, [] { return new WorkerScriptDelegate(WorkerScriptDelegate::Kind::row); }},
        {"Worker cards", [](const QString &a, const QString &b) {
             auto m = std::make_unique<WorkerScriptsModel>();
             m->setScripts({script(a), script(b)});
             return m;
         }, [] { return new WorkerScriptDelegate(WorkerScriptDelegate::Kind::card); }},
        {"Tunnels", [](const QString &a, const QString &b) {
             auto m = std::make_unique<TunnelsListModel>();
             CloudflareTunnel one, two;
             // Both tunnels share an id, so the name is all that separates them.
             one.id = two.id = QStringLiteral("t");
             one.name = a;
             two.name = b;
             m->setTunnels({one, two});
             return m;
         }, [] { return new TunnelItemDelegate(false); }},
        {"R2 buckets", [](const QString &a, const QString &b) {
             auto m = std::make_unique<R2BucketsListModel>();
             m->setBuckets({bucket(a), bucket(b)});
             return m;
         }, [] { return new BadgeItemDelegate({QStringLiteral("archivebox"), R2BucketsListModel::NameRole, R2BucketsListModel::LocationRole}); }},
        {"KV namespaces", [](const QString &a, const QString &b) {
             auto m = std::make_unique<KVNamespacesListModel>();
             m->setNamespaces({nameSpace(a), nameSpace(b)});
             return m;
         }, [] { return new BadgeItemDelegate({QStringLiteral("tray"), KVNamespacesListModel::TitleRole, KVNamespacesListModel::IdRole}); }},
        {"Sites", [](const QString &a, const QString &b) {
             auto m = std::make_unique<ZonesListModel>();
             // The two zones agree in id and status and differ in name alone.
             m->setZones({Zone{QStringLiteral("z"), a, QStringLiteral("active")}, Zone{QStringLiteral("z"), b, QStringLiteral("active")}});
             return m;
         }, [] { return new ZoneRowDelegate; }, true},
        {"Sites cards", [](const QString &a, const QString &b) {
             auto m = std::make_unique<ZonesListModel>();
             m->setZones({Zone{QStringLiteral("z"), a, QStringLiteral("active")}, Zone{QStringLiteral("z"), b, QStringLiteral("active")}});
             return m;
         }, [] { return new ZoneCardDelegate; }, true},
        {"Zone DNS", [](const QString &a, const QString &b) {
             auto m = std::make_unique<DNSRecordsModel>();
             DNSRecord one;
             one.id = QStringLiteral("r");
             one.type = QStringLiteral("A");
             one.content = QStringLiteral("192.0.2.1");
             // Copied before the names are set, so every other field is certain to be equal. The
             // card case below does the same.
             DNSRecord two = one;
             one.name = a;
             two.name = b;
             m->setRecords({one, two});
             return m;
         }, [] { return new DNSRowView; }, true},
        {"Zone DNS cards", [](const QString &a, const QString &b) {
             auto m = std::make_unique<DNSRecordsModel>();
             DNSRecord one;
             one.id = QStringLiteral("r");
             one.type = QStringLiteral("A");
             one.content = QStringLiteral("192.0.2.1");
             DNSRecord two = one;
             one.name = a;
             two.name = b;
             m->setRecords({one, two});
             return m;
         }, [] { return new DNSCardView; }, true},
        {"History", [when](const QString &a, const QString &b) {
             auto m = std::make_unique<HistoryListModel>();
             DNSHistoryEntry one = DNSHistoryEntry::make(QStringLiteral("example.com"), QStringLiteral("z"),
                                                         DNSHistoryAction::deleted, QStringLiteral("A"), a, when);
             // The second entry is a copy with just its record name replaced, so whatever make
             // fills in is shared by both.
             DNSHistoryEntry two = one;
             two.recordName = b;
             m->setItems({UnifiedLogEntry{one}, UnifiedLogEntry{two}}, {}, {});
             return m;
         }, [] { return new HistoryRowView; }, true},
        {"Subdomains", [](const QString &a, const QString &b) {
             auto m = std::make_unique<SubdomainListModel>();
             DNSRecord record;
             record.id = QStringLiteral("r");
             record.type = QStringLiteral("CNAME");
             record.content = QStringLiteral("target.example.net");
             // The entry is made from a record that has no name yet, then copied. Anything make
             // derives from the record is therefore equal in both entries, and only the record
             // names differ.
             SubdomainEntry one = SubdomainEntry::make(Zone{QStringLiteral("z"), QStringLiteral("example.com"), QStringLiteral("active")}, record);
             SubdomainEntry two = one;
             one.record.name = a;
             two.record.name = b;
             m->setEntries({one, two});
             return m;
         }, [] { return new SubdomainRowView; }, true},
    };
    for (const ListCase &c : lists) {
        SCOPED_TRACE(c.list);
        const QString a = c.domains ? longDomain(QLatin1Char('A')) : longName(QLatin1Char('A'));
        const QString b = c.domains ? longDomain(QLatin1Char('B')) : longName(QLatin1Char('B'));
        // The same name twice draws the same row: what differs below is the name's end alone.
        for (const bool differ : {false, true}) {
            // In the control pass both items are given a; in the second pass the other item gets
            // b.
            auto model = c.make(a, differ ? b : a);
            QListView view;
            // A view does not own its delegate, so the unique_ptr frees it at the end of each
            // pass.
            std::unique_ptr<QAbstractItemDelegate> delegate(c.delegate());
            view.setItemDelegate(delegate.get());
            view.setModel(model.get());
            view.resize(700, 600);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            const QImage first = rowImage(view, 0), second = rowImage(view, 1);
            // Two null images would compare equal and let the control pass succeed without a row
            // being drawn.
            ASSERT_FALSE(first.isNull());
            // A debugging aid: with the variable set, both rows of each pass are saved for
            // viewing. For the Sites list, the first row of the differing pass becomes
            // Sites-1-0.png. Saving does not create the folder, so it has to exist already.
            if (qEnvironmentVariableIsSet("LONG_NAMES_DUMP")) {
                first.save(QStringLiteral("/tmp/elide/%1-%2-0.png").arg(QString::fromLatin1(c.list)).arg(differ));
                second.save(QStringLiteral("/tmp/elide/%1-%2-1.png").arg(QString::fromLatin1(c.list)).arg(differ));
            }
            if (differ)
                EXPECT_NE(first, second) << "the two rows look the same";
            else
                EXPECT_EQ(first, second) << "rows of one name differ by more than the name";
            // The delegate was declared last and is destroyed before the view. With the model
            // detached, the view has no rows left that need it.
            view.setModel(nullptr);
        }
    }
}

// Widgets that hold a name: a cut one keeps both its ends.
TEST(LongNames, NameRowsAndHeadersTellApartTwoNamesThatDifferAtTheEnd)
{
    // Each case builds a complete widget around a given name, so the test covers the name label
    // inside its real surroundings as well as on its own.
    const struct
    {
        const char *where;
        std::function<QWidget *(const QString &name)> make;
    } cases[] = {
        {"an Overview row", [](const QString &name) { return new InfoRow(QStringLiteral("Domain Name"), name); }},
        {"a KV or R2 header", [](const QString &name) {
             // Only the widget of the returned header is kept, and the loop below takes ownership
             // of it.
             return ItemListPage::buildHeader(QStringLiteral("header"), QStringLiteral("Back"), name, QStringLiteral("title")).widget;
         }},
        {"an automation rule", [](const QString &name) {
             AutomationRule rule;
             rule.id = QStringLiteral("rule");
             rule.name = name;
             return new AutomationRuleRow(rule, AutomationMonitor::shared());
         }},
        {"a name label", [](const QString &name) { return new NameLabel(name); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        QImage drawn[2];
        const QString names[2] = {longName(QLatin1Char('A')), longName(QLatin1Char('B'))};
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<QWidget> widget(c.make(names[i]));
            // The same widget with a one-letter name is the yardstick: a long name must not raise
            // the minimum width above it, or it would force its window wider instead of being cut.
            const std::unique_ptr<QWidget> shortNamed(c.make(QStringLiteral("x")));
            EXPECT_LE(widget->minimumSizeHint().width(), shortNamed->minimumSizeHint().width())
                << "the name widens what holds it";
            // 420 px, or more if the widget needs that even with a short name. A name of 200
            // characters is far too long for it and has to be cut.
            widget->resize(std::max(420, shortNamed->minimumSizeHint().width()), widget->sizeHint().height());
            widget->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
            QList<NameLabel *> labels = widget->findChildren<NameLabel *>();
            // findChildren does not return the widget itself, so it is added for the case where
            // the widget is the label. For other widgets the cast gives null, which the loop
            // skips.
            labels << qobject_cast<NameLabel *>(widget.get());
            for (NameLabel *label : labels) {
                // Labels that show something other than the name are passed over. If none holds
                // the name, the image comparison at the end is what tests the case.
                if (!label || label->text() != names[i])
                    continue;
                // The end of the cut text must still carry its own letter, for instance "-end-A",
                // and the next check wants the start kept too. Together they rule out a cut at
                // either end.
                EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("-end-") + names[i].back())) << label->shownText().toStdString();
                EXPECT_TRUE(label->shownText().startsWith(QStringLiteral("xxx"))) << label->shownText().toStdString();
            }
            drawn[i] = widget->grab().toImage();
        }
        // Compares the two widgets as drawn, which also catches a label that reports the right
        // text but paints another.
        EXPECT_NE(drawn[0], drawn[1]);
    }
}

// A cut name is whole in its tooltip and copied whole from its context menu, in a list and in a label.
TEST(LongNames, ACutNameIsWholeInItsTooltipAndCopiedWhole)
{
    const QString name = longName(QLatin1Char('A'));
    {
        DNSRecordsModel model;
        DNSRecord record;
        record.id = QStringLiteral("r");
        record.type = QStringLiteral("A");
        record.name = name;
        record.content = QStringLiteral("192.0.2.1");
        model.setRecords({record});
        QListView view;
        DNSRowView delegate;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        // Tells the view how to find the full name of an item, here its display text. The tooltip
        // and the copy action below must both return this and not the cut text.
        offerWholeNames(&view, [](const QModelIndex &index) { return index.data().toString(); }, true);
        view.resize(420, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QRect row = view.visualRect(model.index(0, 0));
        const QPoint at(row.left() + 80, row.center().y());
        // The help event is built by hand and sent to the viewport, where item views receive their
        // mouse and tooltip events. This avoids waiting for a real hover.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        // Line breaks are removed before comparing, since the tooltip may wrap the name; every
        // other character must be there.
        EXPECT_EQ(QToolTip::text().remove(QLatin1Char('\n')), name) << "whole, in lines that fit the screen";
        QToolTip::hideText();

        // Emptied first, so that text left by an earlier copy cannot satisfy the check.
        QApplication::clipboard()->clear();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &menuEvent);
        // The menu is looked up after sendEvent has returned, so it must open without blocking and
        // stay a child of the view under this object name. A menu run with exec would hold the
        // test here.
        auto *menu = view.findChild<QMenu *>(QStringLiteral("nameMenu"));
        ASSERT_TRUE(menu);
        auto *copy = menu->findChild<QAction *>(QStringLiteral("copyName"));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy Name"));
        // Triggers the action directly, so no menu geometry or mouse click is involved.
        copy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), name);
        menu->close();
    }
    {
        NameLabel label(name);
        // 200 px is too narrow for the 200 characters, so the label has to cut them.
        label.resize(200, label.sizeHint().height());
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        // Paints at once, so the tooltip is read after the label has been drawn at its final
        // width.
        label.repaint();
        // The label carries the whole name in its own toolTip property, so no help event is needed
        // as it was for the list.
        EXPECT_EQ(label.toolTip().remove(QLatin1Char('\n')), name) << "whole, in lines that fit the screen";
        QApplication::clipboard()->clear();
        const QPoint at(10, 5);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, label.mapToGlobal(at));
        // Sent to the label itself, which has no viewport. The menu and action names are the same
        // as in the list, so both places can be checked alike.
        QApplication::sendEvent(&label, &menuEvent);
        auto *menu = label.findChild<QMenu *>(QStringLiteral("nameMenu"));
        ASSERT_TRUE(menu);
        menu->findChild<QAction *>(QStringLiteral("copyName"))->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), name);
        menu->close();
    }
}
