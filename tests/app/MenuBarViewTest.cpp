/*
 * Checks the menu bar panel in two halves: the recent DNS changes block and the action rows below
 * or beside it. History entries are recorded in the shared history service, and the tests then
 * read back the widgets the panel built from them, by object name. The helpers turn the block into
 * plain string lists so that order and content can be compared in one step. Action rows are tested
 * with real mouse clicks and counting callbacks.
 */
#include <gtest/gtest.h>

#include "config/DesignSystem.h"
#include "services/DNSHistoryService.h"
#include "views/components/KitLabel.h"
#include "views/components/SymbolView.h"
#include "views/shell/MenuBarView.h"

#include <QAbstractButton>
#include <QLayout>
#include <QTest>

namespace {

class MenuBarViewTest : public ::testing::Test
{
protected:
    // The history service is shared by the whole process, so it is cleared on both sides of a
    // test: entries left by others would change the row counts, and entries left here would reach
    // later tests.
    void SetUp() override { DNSHistoryService::shared().clearHistory(); }
    void TearDown() override { DNSHistoryService::shared().clearHistory(); }

    // Records `count` changes named host-1 … host-<count>, oldest first.
    static void recordChanges(int count, DNSHistoryAction action = DNSHistoryAction::edited)
    {
        for (int i = 1; i <= count; ++i)
            DNSHistoryService::shared().record(DNSHistoryEntry::make(
                QStringLiteral("example.com"), QStringLiteral("z1"), action, QStringLiteral("A"),
                QStringLiteral("host-%1.example.com").arg(i)));
    }

    // The block is looked up anew on each call, so callers do not hold on to a pointer across a
    // history change.
    static QWidget *recent(MenuBarView &view) { return view.findChild<QWidget *>(QStringLiteral("recentChanges")); }

    // The object names of the recent-changes block's parts, top to bottom.
    static QStringList recentParts(MenuBarView &view)
    {
        // Spacers and nested layouts have no widget and are skipped. A widget without an object
        // name is listed by its class name, so an unexpected part shows up in the comparison
        // instead of vanishing.
        QStringList parts;
        QLayout *layout = recent(view)->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget())
                parts << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                    : w->objectName());
        return parts;
    }

    // Relies on the record name being the first KitLabel in a row. A row without a label would
    // break first(), and a row that puts another label in front would return the wrong text.
    static QStringList shownNames(MenuBarView &view)
    {
        QStringList names;
        for (QWidget *row : recent(view)->findChildren<QWidget *>(QStringLiteral("historyRow")))
            names << row->findChildren<KitLabel *>().first()->text();
        return names;
    }

    static QStringList texts(QWidget *widget)
    {
        QStringList out;
        for (auto *label : widget->findChildren<KitLabel *>())
            out << label->text();
        return out;
    }
};

} // namespace

// With nothing recorded the block has a clock symbol and one line of text, and the title is not
// merely hidden but absent.
TEST_F(MenuBarViewTest, EmptyHistoryShowsOnlyTheNoChangesLine)
{
    // Empty callbacks are enough here because no action row is clicked.
    MenuBarView view({}, {});
    view.show();
    EXPECT_EQ(view.width(), 280);
    EXPECT_EQ(view.shownRowCount(), 0);
    EXPECT_TRUE(texts(recent(view)).contains(QStringLiteral("No recent DNS changes")));
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("recentTitle")), nullptr);
    const auto symbols = recent(view)->findChildren<SymbolView *>();
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols.first()->symbol(), QStringLiteral("clock.arrow.circlepath"));
}

// Covers one entry (no divider), two (one divider) and seven, which is more than the panel shows.
// Seven entries give the title, five rows and four dividers, ten parts in all, with host-7 first
// and host-3 last; host-2 and host-1 fall out.
TEST_F(MenuBarViewTest, ShowsTheNewestFiveWithDividersBetweenRows)
{
    struct Case
    {
        int recorded;
        QStringList parts; // title, rows and dividers as laid out
        QStringList names; // newest first
    };
    const QString t = QStringLiteral("recentTitle"), r = QStringLiteral("historyRow"), d = QStringLiteral("divider");
    const Case cases[] = {
        {1, {t, r}, {"host-1.example.com"}},
        {2, {t, r, d, r}, {"host-2.example.com", "host-1.example.com"}},
        {7, {t, r, d, r, d, r, d, r, d, r},
         {"host-7.example.com", "host-6.example.com", "host-5.example.com", "host-4.example.com", "host-3.example.com"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recorded);
        // The cases share one fixture, so entries of the previous case must go before the next are
        // recorded.
        DNSHistoryService::shared().clearHistory();
        recordChanges(c.recorded);
        // Built after recording, so this covers the initial fill; the updating of an existing
        // panel has its own test.
        MenuBarView view({}, {});
        view.show();
        EXPECT_EQ(view.shownRowCount(), c.names.size());
        EXPECT_EQ(recentParts(view), c.parts);
        EXPECT_EQ(shownNames(view), c.names);
        auto *title = view.findChild<KitLabel *>(QStringLiteral("recentTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("RECENT CHANGES"));
        EXPECT_FALSE(texts(recent(view)).contains(QStringLiteral("No recent DNS changes")));
    }
}

// The panel exists before the first change is recorded, so the rows can only come from its
// reaction to the history. The count is checked right after the call, without running the event
// loop, so the update has to be immediate.
TEST_F(MenuBarViewTest, AnOpenPanelFollowsTheHistory)
{
    MenuBarView view({}, {});
    view.show();
    recordChanges(1, DNSHistoryAction::deleted);
    EXPECT_EQ(view.shownRowCount(), 1);

    // A deleted record: red bubble with the trash symbol, "Deleted · <zone>" under the name.
    QWidget *row = recent(view)->findChild<QWidget *>(QStringLiteral("historyRow"));
    ASSERT_NE(row, nullptr);
    const auto symbols = row->findChildren<SymbolView *>();
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols.first()->symbol(), QStringLiteral("trash.circle.fill"));
    EXPECT_EQ(symbols.first()->effectiveColor(), DesignSystem::color(DesignSystem::Color::red));
    EXPECT_TRUE(texts(row).contains(QStringLiteral("Deleted \u00B7 example.com")));
    auto *time = row->findChild<KitLabel *>(QStringLiteral("relativeTime"));
    ASSERT_NE(time, nullptr);
    // The text depends on the clock, so only its presence is checked.
    EXPECT_FALSE(time->text().isEmpty());

    // Clearing must bring back the empty state as well, not just remove the row. `row` and its
    // labels are not touched after this.
    DNSHistoryService::shared().clearHistory();
    EXPECT_EQ(view.shownRowCount(), 0);
    EXPECT_TRUE(texts(recent(view)).contains(QStringLiteral("No recent DNS changes")));
}

TEST_F(MenuBarViewTest, LongNamesStayOnOneLineWithinThePanel)
{
    // Six repeats of 24 characters plus 11 make a name of 155 characters, far more than fits into
    // 280 pixels; the zone name has 78.
    const QString longName = QStringLiteral("a-very-long-record-name-").repeated(6) + QStringLiteral("example.com");
    DNSHistoryService::shared().record(DNSHistoryEntry::make(QStringLiteral("long-zone-name-").repeated(5) + "com",
                                                             QStringLiteral("z1"), DNSHistoryAction::added,
                                                             QStringLiteral("A"), longName));
    MenuBarView view({}, {});
    view.show();
    QWidget *row = recent(view)->findChild<QWidget *>(QStringLiteral("historyRow"));
    ASSERT_NE(row, nullptr);
    // The long text must not widen the panel, which a label's size hint could otherwise do.
    EXPECT_EQ(view.width(), 280);
    EXPECT_LE(row->width(), 280);
    for (auto *label : row->findChildren<KitLabel *>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_FALSE(label->wordWrap());
        // A label of two lines would be at least twice the font height, so staying below that
        // proves a single line even if wrapping were caused by something other than the wordWrap
        // flag.
        EXPECT_LT(label->height(), 2 * label->fontMetrics().height());
    }
}

TEST_F(MenuBarViewTest, OnlyQuitIsRedAndEachActionRunsItsCallback)
{
    int opened = 0, settings = 0, quit = 0;
    // Each callback raises its own counter, so a mixed-up connection shows as the wrong counter
    // moving.
    MenuBarView view([&] { ++opened; }, [&] { ++settings; }, [&] { ++quit; });
    view.show();
    struct Case
    {
        const char *label;
        const char *symbol;
        bool red;
        // A pointer, so that the loop reads the live value before and after the click and not a
        // copy taken when the table was built.
        const int *counter;
    };
    const Case cases[] = {
        {"Open Larkspan", "macwindow", false, &opened},
        {"Settings", "gearshape.fill", false, &settings},
        {"Quit Larkspan", "rectangle.portrait.and.arrow.right", true, &quit},
    };
    const QColor red = DesignSystem::color(DesignSystem::Color::red);
    const QColor primary = DesignSystem::color(DesignSystem::Color::primaryLabel);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The buttons carry their visible label as object name, so this lookup also fixes that
        // name.
        auto *button = view.findChild<QAbstractButton *>(QString::fromLatin1(c.label));
        ASSERT_NE(button, nullptr);
        auto *text = button->findChild<KitLabel *>(QStringLiteral("label"));
        auto *symbol = button->findChild<SymbolView *>();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(text->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(symbol->symbol(), QString::fromLatin1(c.symbol));
        // Text and symbol are coloured separately and are therefore both checked.
        EXPECT_EQ(text->palette().color(QPalette::WindowText), c.red ? red : primary);
        EXPECT_EQ(symbol->effectiveColor(), c.red ? red : primary);

        // The whole row is clickable, also away from the text.
        const int before = *c.counter;
        // The click lands 5 pixels from the right edge at half height, where the short labels do
        // not reach.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 5, button->height() / 2));
        EXPECT_EQ(*c.counter, before + 1);
    }
    // Each counter rose by one in its own round, so a total of 3 means that no click also ran
    // another row's callback.
    EXPECT_EQ(opened + settings + quit, 3);
}
