/*
 * Checks that enlarged text still fits by measuring the laid-out widgets of a running app. The
 * test seeds an account, launches once, then for each pairing of font size and window size changes
 * the setting through the Settings sheet, resizes, and visits the dashboard and one zone's screen.
 * On each screen it waits for the figures before handing the root widget to a collector, which
 * returns one line of text per problem found. An empty list is a pass, so measuring before the
 * figures arrive would prove little.
 */
#include "journeys/Journey.h"

#include "services/UserPreferencesService.h"
#include "support/ScreenshotDir.h"
#include "views/dashboard/StatCard.h"
#include "views/zone/OverviewStatTile.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <algorithm>

// At the larger font sizes the dashboard and a zone's Overview show every figure and title whole, inside
// its card, in the smallest window and in a common one: cards go fewer to a row and grow with the font.

namespace {

QString nameOf(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    return QStringLiteral("%1 \"%2\"").arg(widget->objectName(), label ? label->text() : QString());
}

// The container up to `root` (or the view it scrolls in) that a part of `widget` lies outside, if any.
QString clippedByItsContainers(const QWidget *widget, const QWidget *root)
{
    // Climbs through every ancestor up to and including `root`, since a parent that holds the
    // widget whole may itself be cut by one further out.
    for (const QWidget *up = widget->parentWidget(); up && up != root->parentWidget(); up = up->parentWidget()) {
        const QRect at(widget->mapTo(up, QPoint(0, 0)), widget->size());
        // The climb ends at the first viewport, because a position above or below it is reached by
        // scrolling. Sideways, a widget 100 px wide at x 10 in a 105 px viewport has right() 109,
        // so it is reported as 109 + 1 - 105 = 5 px past.
        if (qobject_cast<const QAbstractScrollArea *>(up->parentWidget())) {
            // A viewport: what lies above or below it is scrolled to, not what lies under its scroll bar.
            if (at.left() < 0 || at.right() >= up->width())
                return QStringLiteral("reaches %1 px past the side of the view it scrolls in").arg(std::max(-at.left(), at.right() + 1 - up->width()));
            break;
        }
        if (!up->rect().contains(at))
            return QStringLiteral("%1 \"%2\" of %3 px holds it at %4 px from its top, %5 px high")
                .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName()).arg(up->height()).arg(at.top()).arg(at.height());
    }
    return {};
}

// The texts under `root` that are not read whole: a label narrower than its line or shorter than its
// wrapped lines, or one reaching past the right edge of the area it scrolls in (or of the window).
QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // Hidden labels, blank ones and those showing a picture have no text to lose.
        if (!label->isVisible() || label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            continue;
        // A wrapped label adapts to its width and loses lines at the bottom, so its height is
        // compared; an unwrapped one loses the end of its line, so its width is.
        if (label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width()))
                cut << nameOf(label) + QStringLiteral(": %1 px high, its lines take %2").arg(label->height()).arg(label->heightForWidth(label->width()));
        } else if (label->width() < label->sizeHint().width()) {
            cut << nameOf(label) + QStringLiteral(": %1 px wide, its line takes %2").arg(label->width()).arg(label->sizeHint().width());
        }
        // The window is the limit unless a scroll area lies between; then the nearest one's
        // viewport is, as nothing is drawn beyond it.
        QWidget *frame = root->window();
        for (QWidget *up = label->parentWidget(); up; up = up->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                frame = area->viewport();
                break;
            }
        // This is the first x past the label, so equality with the frame's width still fits. A 200
        // px label at x 620 in an 800 px frame ends at 820, 20 px too far.
        const int right = label->mapTo(frame, QPoint(label->width(), 0)).x();
        if (right > frame->width())
            cut << nameOf(label) + QStringLiteral(": ends %1 px past the edge").arg(right - frame->width());
    }
    for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
        if (!area->isVisible() || area->horizontalScrollBar()->maximum() <= 0)
            continue;
        // Names the children too wide for the viewport to help find the cause. The area is
        // reported even when none is found.
        QString widest;
        for (QWidget *child : area->viewport()->findChildren<QWidget *>())
            if (child->isVisible() && child->minimumSizeHint().width() > area->viewport()->width())
                widest += QStringLiteral(" %1(%2) needs %3;").arg(child->objectName(), QString::fromLatin1(child->metaObject()->className())).arg(child->minimumSizeHint().width());
        cut << area->objectName() + QStringLiteral(": scrolls sideways, part of it hidden:") + widest;
    }
    // The label pass reads only QLabel text, so cards are judged by what they say they show.
    // Untitled ones are skipped, which is why the caller waits for titles first.
    for (StatCard *card : root->findChildren<StatCard *>()) {
        if (!card->isVisible() || card->title().isEmpty())
            continue;
        if (card->shownTitle() != card->title() || card->shownValue() != card->value())
            cut << QStringLiteral("card %1: shows \"%2\" \"%3\" at %4 px").arg(card->title(), card->shownValue(), card->shownTitle()).arg(card->width());
        if (!card->cardRect().contains(card->valueRect()) || !card->cardRect().contains(card->titleRect()))
            cut << QStringLiteral("card %1: its text crosses the card's edge").arg(card->title());
        if (card->height() < card->sizeHint().height())
            cut << QStringLiteral("card %1: %2 px high of %3").arg(card->title()).arg(card->height()).arg(card->sizeHint().height());
        // A card can be whole in itself and still be cut by a container, so this check is separate
        // from those on its own size.
        if (const QString by = clippedByItsContainers(card, root); !by.isEmpty())
            cut << QStringLiteral("card %1: cut, %2").arg(card->title(), by);
    }
    for (OverviewStatTile *tile : root->findChildren<OverviewStatTile *>()) {
        if (!tile->isVisible())
            continue;
        if (tile->shownTitle() != tile->title() || tile->shownValue() != tile->value())
            cut << QStringLiteral("tile %1: shows \"%2\" \"%3\" at %4 px").arg(tile->title(), tile->shownValue(), tile->shownTitle()).arg(tile->width());
        if (tile->height() < tile->sizeHint().height())
            cut << QStringLiteral("tile %1: %2 px high of %3").arg(tile->title()).arg(tile->height()).arg(tile->sizeHint().height());
        if (const QString by = clippedByItsContainers(tile, root); !by.isEmpty())
            cut << QStringLiteral("tile %1: cut, %2").arg(tile->title(), by);
    }
    return cut;
}

} // namespace

TEST_F(Journey, AtLargeFontSizesTheDashboardAndOverviewShowEveryFigureWhole)
{
    KeepFontSize keep;
    // Saved before launch so that the first case, "Large", is a real change whatever size was
    // stored earlier.
    UserPreferencesService::shared().saveFontSize(FontSize::medium);
    signedIn();
    const QString account = fake.addAccount(QStringLiteral("Acme Corporation"), QStringLiteral("acc-acme")).id;
    const QString zone = fake.addZone(QStringLiteral("shop.example"), account).id;
    // Figures as long as the dashboard gets: "21.17M", "506.1 GB".
    fake.setZoneAnalytics(zone, {21'170'000, 543'428'000'000LL, 1'234'567});
    // Eleven more sites make twelve in the account. The long byte figure above is 543,428,000,000
    // / 1024³, about 506.1; each of these has exactly 3 × 1024³.
    for (auto *other : fake.addZones(11, account, QStringLiteral("site")))
        fake.setZoneAnalytics(other->id, {131'970, 3'221'225'472LL, 48'210});
    launch();

    const struct
    {
        // Also the label of the button clicked in Settings, so it must match that text. The sizes
        // alternate, so each case changes the font size left by the one before.
        const char *size;
        QSize window;
    } cases[] = {{"Large", {800, 619}}, {"Extra Large", {800, 619}}, {"Large", {1280, 800}}, {"Extra Large", {1280, 800}}};
    for (const auto &c : cases) {
        const QString where = QStringLiteral("%1 at %2x%3").arg(QString::fromLatin1(c.size)).arg(c.window.width()).arg(c.window.height());
        SCOPED_TRACE(where.toStdString());
        // The font size as the user sets it, in Settings.
        clickButton(QStringLiteral("Settings"));
        waitFor(QStringLiteral("settings"));
        clickButton(QStringLiteral("Appearance"));
        clickButton(QString::fromLatin1(c.size));
        QTest::keyClick(waitFor(QStringLiteral("settings")), Qt::Key_Escape);
        waitUntil([&] { return shown(QStringLiteral("settings")) == nullptr; }, QStringLiteral("Settings to close"));
        window()->resize(c.window);
        // The window cannot go below its minimum, so the wait expects the larger of the two in
        // each direction: with a minimum of 860x600, asking for 800x619 gives 860x619. The minimum
        // is read again on each poll.
        waitUntil([&] { return window()->size() == c.window.expandedTo(window()->minimumSize()); }, where);

        openSection(QStringLiteral("Dashboard"));
        QWidget *dashboard = waitFor(QStringLiteral("dashboard"));
        // Counts only visible cards with both a title and a value; cards still unfilled would slip
        // through the checks below.
        waitUntil([&] {
            int figures = 0;
            for (const StatCard *card : dashboard->findChildren<StatCard *>())
                figures += card->isVisible() && !card->value().isEmpty() && !card->title().isEmpty();
            return figures == 8;
        }, QStringLiteral("the dashboard's eight figures"));
        settle();
        // Delivers events still queued, layout requests among them, so that the sizes measured
        // next are current.
        QCoreApplication::processEvents();
        QStringList cut = cutTexts(dashboard);
        EXPECT_TRUE(cut.isEmpty()) << "the dashboard:\n" << cut.join('\n').toStdString();
        // Every figure at one size, every title at one size.
        QSet<qreal> valueSizes, titleSizes;
        // Sets keep distinct heights only, so seven figures at one height and one at another give
        // size 2 and fail; no cards at all gives 0 and fails too.
        for (const StatCard *card : dashboard->findChildren<StatCard *>()) {
            if (card->isVisible() && !card->title().isEmpty()) {
                valueSizes << QFontMetricsF(card->shownValueFont()).height();
                titleSizes << QFontMetricsF(card->shownTitleFont()).height();
            }
        }
        EXPECT_EQ(valueSizes.size(), 1) << "figures drawn at " << valueSizes.size() << " sizes";
        EXPECT_EQ(titleSizes.size(), 1) << "titles drawn at " << titleSizes.size() << " sizes";
        // Runs only when a screenshot directory is set. Font size and requested width together
        // keep the four cases' files apart.
        if (!screenshotDir().isEmpty())
            window()->grab().save(screenshotFile(QStringLiteral("dashboard-%1-%2.png").arg(QString::fromLatin1(c.size)).arg(c.window.width())));

        // Sites shows the zone opened before, or its list.
        openSection(QStringLiteral("Sites/Zones"));
        waitForAccountSelected(account);
        waitUntil([&] { return shown(QStringLiteral("ManageDomainView")) || shown(QStringLiteral("zonesList")); },
                  QStringLiteral("Sites"));
        // The cases share one launch, so a zone opened in an earlier case may still be showing;
        // the row is clicked only when it is not.
        if (!shown(QStringLiteral("ManageDomainView")))
            clickRow(waitFor<QAbstractItemView>(QStringLiteral("zonesList")), QStringLiteral("shop.example"));
        QWidget *screen = waitFor(QStringLiteral("ManageDomainView"));
        // Waits for all four tiles to be visible, since hidden ones are skipped by the collector
        // and would go unchecked.
        waitUntil([&] {
            int tiles = 0;
            for (const OverviewStatTile *tile : screen->findChildren<OverviewStatTile *>())
                tiles += tile->isVisible();
            return tiles == 4;
        }, QStringLiteral("the zone's analytics"));
        settle();
        QCoreApplication::processEvents();
        cut = cutTexts(screen);
        EXPECT_TRUE(cut.isEmpty()) << "the Overview:\n" << cut.join('\n').toStdString();
        if (!screenshotDir().isEmpty())
            window()->grab().save(screenshotFile(QStringLiteral("overview-%1-%2.png").arg(QString::fromLatin1(c.size)).arg(c.window.width())));
    }
}
