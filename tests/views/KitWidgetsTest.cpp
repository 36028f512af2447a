// Over 600 lines on purpose: every widget of the shared kit, each with its own few checks, in one program.
#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "support/ShownText.h"
#include "views/components/AfterFirstFrame.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/ClientPaginationBar.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/ListGridModeToggle.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/ModalSection.h"
#include "views/components/ModalSheet.h"
#include "views/components/KitLabel.h"
#include "views/components/PlainText.h"
#include "views/components/PrimaryButton.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SecondaryButton.h"
#include "views/components/OutcomeListView.h"
#include "views/components/StatusBarView.h"
#include "views/settings/HotkeysSettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The callback copies the paint flag at the moment it runs. Looking at the flag after the wait
// would prove nothing, since the window would have been drawn by then in any case.
TEST(AfterFirstFrame, RunsOnceTheWindowHasDrawnOrAtOnceWhenItHas)
{
    QWidget window;
    window.resize(200, 100);
    bool painted = false;
    // The probe writes through a pointer to the test's own flag, so the flag can be read without
    // asking the widget. The member hides the outer variable of the same name inside the struct.
    struct PaintProbe : QWidget
    {
        bool *painted;
        PaintProbe(QWidget *parent, bool *flag) : QWidget(parent), painted(flag) {}
        void paintEvent(QPaintEvent *) override { *painted = true; }
    } *probe = new PaintProbe(&window, &painted);
    probe->resize(200, 100);
    window.show();
    bool paintedBeforeWork = false;
    int runs = 0;
    afterFirstFrame(probe, [&] {
        paintedBeforeWork = painted;
        ++runs;
    });
    // Neither the paint nor the event loop has had a turn yet, so a count above zero would mean
    // that the work ran inside afterFirstFrame itself.
    EXPECT_EQ(runs, 0) << "never from inside the call";
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
    EXPECT_TRUE(paintedBeforeWork);
    // A paint and a fallback could both start the work. Waiting past the later of them shows that
    // the first to fire cancels the other; a second run would make the count 2.
    QTest::qWait(400); // past the fallback: still once
    EXPECT_EQ(runs, 1);

    // The window is already on screen: the work runs from the event loop.
    afterFirstFrame(probe, [&] { ++runs; });
    // Even with the window already drawn the caller gets control back first, so callers may finish
    // their own setup after the call.
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
}

// The work is tied to the widget passed in, not to its window: the window here outlives the child,
// and still nothing may run.
TEST(AfterFirstFrame, IsDroppedWithItsWidget)
{
    QWidget window;
    window.show();
    int runs = 0;
    auto *child = new QWidget(&window);
    child->show();
    afterFirstFrame(child, [&] { ++runs; });
    // Deleted before the event loop gets a turn, so the work is still pending at this point. Real
    // work would often touch the widget, which is gone by the time the wait ends.
    delete child;
    QTest::qWait(400);
    EXPECT_EQ(runs, 0);
}

// Walks one bar through its states in order, so each block relies on the page and counts left by
// the one before it.
TEST(ClientPaginationBar, PagesThroughAndResetsOnPerPageChange)
{
    ClientPaginationBar bar;
    // The first number is the total and the second how many rows are on show. 25 items make three
    // pages at the starting page size, the last one holding the remaining 5.
    bar.setCounts(25, 10);
    bar.show();
    // The spy is attached before the first click, so its count at the end covers every page change
    // made by the buttons.
    QSignalSpy pages(&bar, &ClientPaginationBar::currentPageChanged);
    EXPECT_EQ(bar.totalPages(), 3);
    EXPECT_EQ(bar.pageText(), QStringLiteral("Page 1 of 3"));
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());

    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    // The owner reports the rows of the new page after each change. New counts with the same total
    // must not move the bar off page 3.
    bar.setCounts(25, 5);
    EXPECT_EQ(bar.currentPage(), 3);
    EXPECT_EQ(bar.showingText(), QStringLiteral("Showing 5 of 25"));
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton); // disabled: stays
    EXPECT_EQ(bar.currentPage(), 3);
    // Two real moves, two signals: neither the new counts nor the click on the disabled button may
    // add one, or the owner would reload a page for nothing.
    EXPECT_EQ(pages.count(), 2);

    // Picking 50 per page goes back to page 1.
    QSignalSpy perPage(&bar, &ClientPaginationBar::perPageChanged);
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user. The test therefore sends it by hand to stand for the pick.
    bar.perPagePicker()->setCurrentIndex(1);
    emit bar.perPagePicker()->activated(1);
    // One signal for the pair of lines above: if the bar also answered the plain index change, a
    // single pick would be reported twice.
    ASSERT_EQ(perPage.count(), 1);
    EXPECT_EQ(perPage.at(0).at(0).toInt(), 50);
    EXPECT_EQ(bar.currentPage(), 1);
    // 25 items at 50 per page fit on one page, so staying on page 3 would point past the end.
    EXPECT_EQ(bar.totalPages(), 1);
    EXPECT_FALSE(bar.nextButton()->isEnabled());

    bar.setCompact(true);
    // The compact form folds both texts into one. The 5 is still the count given last, since
    // changing the page size does not itself tell the bar how many rows are shown.
    EXPECT_EQ(bar.pageText(), QStringLiteral("Page 1 of 1 · 5 of 25"));

    bar.setCounts(0, 0);
    EXPECT_FALSE(bar.isVisible()); // nothing after filtering: no bar at all
}

// With a single page both ends are reached at once, so the two buttons are disabled together.
TEST(ClientPaginationBar, SevenItemsFitOnePage)
{
    ClientPaginationBar bar;
    bar.setCounts(7, 7);
    EXPECT_EQ(bar.totalPages(), 1);
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
}

TEST(ResourceSearchBar, ReportsEveryKeystroke)
{
    ResourceSearchBar bar(QStringLiteral("Search buckets…"));
    bar.show();
    EXPECT_EQ(bar.lineEdit()->placeholderText(), QStringLiteral("Search buckets…"));
    QSignalSpy spy(&bar, &ResourceSearchBar::textChanged);
    QTest::keyClicks(bar.lineEdit(), QStringLiteral("abc"));
    // One signal per key, with no delay that gathers them. The last carries the whole text and not
    // just the letter typed, so a listener can filter from the argument alone.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("abc"));
    EXPECT_EQ(bar.text(), QStringLiteral("abc"));
}

// The two buttons act as one choice: exactly one is checked, and pressing the checked one does not
// clear it.
TEST(ListGridModeToggle, PressingAButtonSetsItsMode)
{
    ListGridModeToggle toggle;
    toggle.show();
    QSignalSpy spy(&toggle, &ListGridModeToggle::modeChanged);
    EXPECT_EQ(toggle.mode(), ListGridMode::list);
    EXPECT_TRUE(toggle.listButton()->isChecked());
    QTest::mouseClick(toggle.gridButton(), Qt::LeftButton);
    EXPECT_EQ(toggle.mode(), ListGridMode::grid);
    EXPECT_TRUE(toggle.gridButton()->isChecked());
    EXPECT_FALSE(toggle.listButton()->isChecked());
    QTest::mouseClick(toggle.gridButton(), Qt::LeftButton); // the current mode stays chosen
    EXPECT_TRUE(toggle.gridButton()->isChecked());
    QTest::mouseClick(toggle.listButton(), Qt::LeftButton);
    EXPECT_EQ(toggle.mode(), ListGridMode::list);
    // Three presses but two signals, to grid and back to list. The repeated press on grid changes
    // nothing and is not reported.
    ASSERT_EQ(spy.count(), 2);
}

// Counts the calls of each handler, so a press that reaches the wrong button, or none, shows up in
// the totals.
TEST(ModalFooterButtons, ForwardsPressesAndHonoursDisabledAndLoading)
{
    int cancels = 0;
    int primaries = 0;
    ModalFooterButtons footer(QStringLiteral("Cancel"), QStringLiteral("Delete 2 Zones"), QStringLiteral("trash"), true,
                              false, false, QColor(Qt::blue), [&] { ++cancels; }, [&] { ++primaries; });
    footer.show();
    QTest::mouseClick(footer.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(footer.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_NE(footer.primaryButton()->color(), QColor(Qt::blue)); // destructive is red whatever the colour

    // Disabling concerns the primary button alone. The way out must stay open, so the cancel count
    // goes on to 2 while the primary stays at 1.
    footer.setPrimaryDisabled(true);
    QTest::mouseClick(footer.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(footer.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(cancels, 2);

    // The disabled flag is cleared first, so that loading alone has to block the button; otherwise
    // the check below would pass for the wrong reason.
    footer.setPrimaryDisabled(false);
    footer.setLoading(true);
    EXPECT_FALSE(footer.primaryButton()->isEnabled());
    EXPECT_TRUE(footer.primaryButton()->isLoading());
    EXPECT_TRUE(footer.primaryButton()->symbol().isEmpty()); // the spinner replaces the icon
    // The label stays while loading, so the user still reads which action is under way.
    EXPECT_EQ(footer.primaryButton()->text(), QStringLiteral("Delete 2 Zones"));
    QTest::mouseClick(footer.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(primaries, 1);
    EXPECT_TRUE(footer.cancelButton()->isEnabled());
}

// The container's own hint has to stop at its cap although the body asks for 2000 pixels; the rest
// is reached by scrolling.
TEST(ModalContainer, ScrollsATallBodyAndHasCloseOnlyWithOnClose)
{
    auto *body = new QWidget;
    body->setMinimumHeight(2000);
    ModalContainer tall(QStringLiteral("Edit Record"), [] {}, body, new QPushButton(QStringLiteral("OK")));
    EXPECT_EQ(tall.sizeHint().width(), 640);
    EXPECT_LE(tall.sizeHint().height(), 640);
    ASSERT_NE(tall.closeButton(), nullptr);
    EXPECT_EQ(tall.closeButton()->toolTip(), QStringLiteral("Close"));

    // With an empty handler there is no close button at all, not a hidden or disabled one, so code
    // that uses closeButton() must be ready for null.
    ModalContainer plain(QStringLiteral("Info"), {});
    EXPECT_EQ(plain.closeButton(), nullptr);
    EXPECT_EQ(plain.title(), QStringLiteral("Info"));
}

// While busy the sheet swallows Escape, so work in progress cannot lose its sheet. Clearing the
// flag afterwards shows that the same key then works, and that the first press was held back by
// the flag and not by a missing handler.
TEST(ModalSheet, EscapeClosesUnlessBusy)
{
    QWidget window;
    window.show();
    ModalSheet sheet(&window);
    sheet.setContainer(new ModalContainer(QStringLiteral("Sheet"), [&] { sheet.reject(); }));
    sheet.open();
    ASSERT_TRUE(sheet.isVisible());
    sheet.setBusy(true);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    sheet.setBusy(false);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(StatusBarView, FollowsTheServiceAndDismisses)
{
    // Each status bar test builds its own service instead of using a shared one, so no message is
    // carried over from another test.
    StatusBarService service;
    // A short exit keeps the waits below brief; the strip counts as showing until its exit has
    // ended.
    service.setExitDurationMs(20);
    QWidget host;
    host.resize(600, 400);
    StatusBarView *strip = StatusBarView::overlay(service, &host);
    host.show();
    EXPECT_FALSE(strip->isShowing());
    service.show(QStringLiteral("Record saved"), StatusBarType::success, 10);
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing(); }));
    EXPECT_EQ(strip->messageText(), QStringLiteral("Record saved"));
    EXPECT_EQ(strip->width(), 600);
    QTest::mouseClick(strip->dismissButton(), Qt::LeftButton);
    // Dismissing has two halves, the strip leaving and the service dropping its message. Waiting
    // for both catches a strip that hides while the service still holds the text.
    ASSERT_TRUE(waitUntil([&] { return !strip->isShowing() && !service.message().has_value(); }));
}

// A list of failures stays until it is closed, so it is reached and closed as a dialog is: Tab from the screen's
// field lands on its close button, which shows that it has the keyboard; Space or Escape there closes the list,
// and so does Escape from the list itself.
TEST(StatusBarView, AListOfFailuresIsClosedFromTheKeyboard)
{
    // Each row names a way to close the list, where the focus starts and which key is pressed. The
    // name is printed with any failure through SCOPED_TRACE.
    const struct
    {
        const char *how;
        bool fromTheList;
        Qt::Key key;
    } closings[] = {{"Space on its close button", false, Qt::Key_Space},
                    {"Escape on its close button", false, Qt::Key_Escape},
                    {"Escape in its list", true, Qt::Key_Escape}};
    StatusBarService service;
    service.setExitDurationMs(20);
    QWidget host;
    host.resize(800, 619);
    auto *field = new QLineEdit(&host);
    field->setGeometry(20, 20, 200, 24);
    StatusBarView *strip = StatusBarView::overlay(service, &host);
    host.show();
    // Widgets have keyboard focus only in the active window. Without this step hasFocus() would be
    // false everywhere and the Tab walk below could not succeed.
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The rounds share one service and one strip, so each must end fully closed before the next
    // begins. The wait at the foot of the loop sees to that.
    for (const auto &c : closings) {
        SCOPED_TRACE(c.how);
        service.showFailureList(QStringLiteral("Deleted 0 zones. 1 failed.\n\nshop.example: Forbidden"));
        ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->outcomes(); }));
        QWidget *closer = strip->outcomes();
        if (!c.fromTheList) {
            // Starts each walk from the same field, since the round before left the focus wherever
            // the closed strip put it.
            field->setFocus(Qt::OtherFocusReason);
            // Tab goes to whichever widget holds the focus at that moment, as it would for a user.
            // The limit of six presses turns a button left out of the chain into a failure instead
            // of an endless loop.
            for (int i = 0; i < 6 && !strip->dismissButton()->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(strip->dismissButton()->hasFocus()) << "the close button is not in the Tab chain";
            // The button declares that it draws its own focus mark, and the next check asks
            // whether the focus counts as coming from the keyboard. Reaching it by Tab matters
            // here: focus set with another reason need not be shown.
            EXPECT_TRUE(strip->dismissButton()->property("marksOwnFocus").toBool());
            EXPECT_TRUE(KeyboardFocusRing::hasKeyboardFocus(strip->dismissButton())) << "the close button's focus is not shown";
            closer = strip->dismissButton();
        } else {
            // The list is focused directly because this round is about the key pressed inside it,
            // not about the way there.
            closer->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(closer, c.key);
        ASSERT_TRUE(waitUntil([&] { return !strip->isShowing() && !service.message().has_value(); }));
    }
}

// Over a screen with a sidebar the strip lies along the content only: the sidebar's foot stays in view
// (and so in reach of Tab), and the strip follows the content when the split between them moves.
TEST(StatusBarView, AStripAlongTheContentLeavesTheSidebarUncovered)
{
    StatusBarService service;
    service.setExitDurationMs(20);
    QWidget host;
    host.resize(800, 619);
    auto *sidebar = new QWidget(&host);
    // The sidebar covers x 0 to 219 and the content starts at 221, one pixel being left for the
    // divider. 221 + 579 gives the host's full 800.
    sidebar->setGeometry(0, 0, 220, 619);
    auto *logout = new QPushButton(QStringLiteral("Logout"), sidebar);
    logout->setGeometry(10, 580, 200, 30);
    auto *content = new QWidget(&host);
    content->setGeometry(221, 0, 579, 619);
    StatusBarView *strip = StatusBarView::overlay(service, &host, content);
    host.show();
    service.showFailureList(QStringLiteral("Deleted 0 zones. 1 failed.\n\nshop.example: Forbidden"));
    // The strip slides in from below, so being shown is not enough: its geometry is still moving.
    // The wait ends once its lower edge is inside the host and its top is clearly above the foot,
    // and only then is the overlap check meaningful.
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->geometry().bottom() < 619 + 1 && strip->y() < 619 - 40; }));
    EXPECT_EQ(strip->geometry().left(), 221);
    EXPECT_EQ(strip->width(), 579);
    // The button's position is relative to the sidebar, while the strip's is relative to the host.
    // Both must be in the host's coordinates before they are compared.
    EXPECT_FALSE(strip->geometry().intersects(QRect(logout->mapTo(&host, QPoint(0, 0)), logout->size())));
    // Moves the split by 40 pixels while the strip is on show: the content now starts at 261 and
    // is 539 wide. No new message is sent, so the strip has to follow the content's own move.
    sidebar->setGeometry(0, 0, 260, 619);
    content->setGeometry(261, 0, 539, 619);
    ASSERT_TRUE(waitUntil([&] { return strip->x() == 261 && strip->width() == 539; }));
}

// The one line reads a message of several lines as sentences: no run of spaces, a stop between parts.
TEST(StatusBarView, ShowsAMessageOfSeveralLinesAsSentences)
{
    // A break becomes a full stop and a space, except where the part before it already ends in a
    // stop or a colon: "Done." is not given a second stop, and "Failed to save:" runs straight on
    // into its cause.
    const struct
    {
        const char *message, *shown;
    } cases[] = {
        {"Record saved", "Record saved"},
        {"Created in 1 zone, failed in 1 zone\n\nblog.example: Record quota exceeded",
         "Created in 1 zone, failed in 1 zone. blog.example: Record quota exceeded"},
        {"Summary\n\nZone not found: a\nZone not found: b", "Summary. Zone not found: a. Zone not found: b"},
        {"Done.\n\nAll good", "Done. All good"},
        {"Failed to save:\nFile too large", "Failed to save: File too large"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StatusBarView::oneLine(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;

    StatusBarService service;
    QWidget host;
    host.resize(900, 400);
    StatusBarView *strip = StatusBarView::overlay(service, &host);
    host.show();
    // The cases are picked by position, so a row added above the third or the fifth changes what
    // is shown here.
    service.show(QString::fromUtf8(cases[2].message), StatusBarType::error, 10);
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing(); }));
    // A summary over a line per failure: the summary is the sentence, the failures a list under it.
    EXPECT_EQ(strip->messageText(), QStringLiteral("Summary"));
    ASSERT_TRUE(strip->outcomes());
    // The blank line after the summary splits it from the list. Each later line becomes one row,
    // in the order given.
    EXPECT_EQ(strip->outcomes()->wholeLines(), QStringList({"Zone not found: a", "Zone not found: b"}));
    service.show(QString::fromUtf8(cases[4].message), StatusBarType::error, 10);
    // The strip is already on show from the message before, so isShowing() would be true too
    // early; the wait is for the new text.
    ASSERT_TRUE(waitUntil([&] { return strip->messageText() == QString::fromUtf8(cases[4].shown); }));
    // With a single break and no blank line there is no summary over a list, so the message stays
    // one sentence and the earlier list must be gone.
    EXPECT_FALSE(strip->outcomes());
}

// A result naming several failures and their causes is read whole at the smallest window: the summary, then
// a line per failure; a list taller than half the window scrolls within the strip, to its last line.
TEST(StatusBarView, ShowsALongResultWholeAtTheSmallestWindow)
{
    StatusBarService service;
    QWidget host;
    host.resize(800, 619);
    StatusBarView *strip = StatusBarView::overlay(service, &host);
    host.show();
    const QString cause = QStringLiteral("The connection closed before the server answered. The change may or may not have been made.");
    const struct
    {
        // Two failures fit in half the window without scrolling and forty do not, so the cases lie
        // on either side of the limit.
        int failures;
        bool scrolls;
    } cases[] = {{2, false}, {40, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failures);
        QStringList lines;
        for (int i = 0; i < c.failures; ++i)
            lines << QStringLiteral("zone-%1.example: Error creating www (A): ").arg(i) + cause;
        const QString summary = QStringLiteral("Created in 0 zones, failed in %1 zones").arg(c.failures);
        service.show(summary + QStringLiteral("\n\n") + lines.join('\n'), StatusBarType::error, 10);
        // In the second round the strip is still up with the first result. Waiting for the new
        // summary and its line count keeps the checks below from measuring the old list.
        ASSERT_TRUE(waitUntil([&] {
            return strip->isShowing() && strip->messageText() == summary && strip->outcomes()
                && strip->outcomes()->lineCount() == c.failures;
        }));
        // The slide goes on after the strip counts as showing, so positions are read only once its
        // lower edge has arrived; one pixel is allowed for rounding.
        ASSERT_TRUE(waitUntil([&] { return strip->y() + strip->height() <= host.height() + 1; })); // slid in
        OutcomeListView *list = strip->outcomes();
        EXPECT_EQ(list->wholeLines(), lines);
        EXPECT_GT(strip->height(), 46);
        // The half is an integer division: 619 / 2 gives 309 pixels at most, so over half of the
        // screen beneath stays visible.
        EXPECT_LE(strip->height(), host.height() / 2);
        // The list must lie wholly within the strip. If it were taller, its last rows would be
        // clipped by the strip and its own scroll bar could not bring them into view.
        EXPECT_TRUE(strip->rect().contains(QRect(list->mapTo(strip, QPoint()), list->size())))
            << strip->height() << " " << list->mapTo(strip, QPoint()).y() << " " << list->height() << " "
            << strip->findChild<QScrollArea *>()->height();
        // The list lays its rows out on a later turn of the loop, which a loaded machine may reach after the slide.
        EXPECT_TRUE(waitUntil([&] { return (list->verticalScrollBar()->maximum() > 0) == c.scrolls; }));
        // processEvents lets the scroll take effect before the row's rectangle is read. visualRect
        // is in viewport coordinates, hence the comparison with the viewport's own rectangle.
        list->scrollToBottom();
        QApplication::processEvents();
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(c.failures - 1, 0))))
            << "the last failure cannot be scrolled to";
        // A picture is an extra for looking at; a failed save does not fail the test.
        if (!screenshotDir().isEmpty())
            host.grab().save(screenshotFile(QStringLiteral("toast-%1-failures.png").arg(c.failures)));
    }
}

// A failure list of long zone names at the smallest window: each line keeps both ends of its name, so two
// that differ only at the end read apart; the list never scrolls sideways; the whole line is the tooltip and
// what Copy takes.
TEST(StatusBarView, AFailureListTellsLongNamesApart)
{
    StatusBarService service;
    QWidget host;
    host.resize(800, 619);
    auto *content = new QWidget(&host);
    content->setGeometry(221, 0, 579, 619);
    StatusBarView *strip = StatusBarView::overlay(service, &host, content);
    host.show();
    // Three labels of 63 letters, the longest DNS allows, then a common tail. The two names first
    // differ at the character after this stem, where cutting at the end would drop the difference.
    const QString stem = QString(63, QLatin1Char('a')) + QLatin1Char('.') + QString(63, QLatin1Char('b')) + QLatin1Char('.')
                       + QString(63, QLatin1Char('c')) + QStringLiteral(".example-end-");
    QStringList lines;
    for (const QString &end : {QStringLiteral("A"), QStringLiteral("B")})
        lines << stem + end + QStringLiteral(": HTTP 403: Authentication error");
    service.showFailureList(QStringLiteral("Deleted 0 zones. 2 failed.\n\n") + lines.join('\n'));
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing() && strip->outcomes() && strip->outcomes()->lineCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return strip->y() + strip->height() <= host.height() + 1; }));
    OutcomeListView *list = strip->outcomes();
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QString a = list->shownLineAt(0), b = list->shownLineAt(1);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.contains(QStringLiteral("end-A: HTTP 403"))) << a.toStdString();
    EXPECT_TRUE(a.startsWith(QStringLiteral("aaaa")));
    // Measured with the list's own font: the shortened line must fit the viewport, because with
    // the sideways bar off an overflow could not be reached.
    EXPECT_LE(list->fontMetrics().horizontalAdvance(a), list->viewport()->width());
    // The tooltip may carry zero-width spaces as places to break a long name, so they are taken
    // out before the text is compared.
    EXPECT_TRUE(shownToolTip(list->model()->index(1, 0).data(Qt::ToolTipRole).toString()).remove(QChar(0x200B)).contains(stem + "B"));
    // The second row is used because copying the wrong row, such as the first, would then be
    // noticed.
    list->setCurrentIndex(list->model()->index(1, 0));
    list->copySelected();
    // Copy takes the full line from the data and not the shortened one on screen, so it can be
    // pasted as a usable name.
    EXPECT_EQ(QApplication::clipboard()->text(), lines[1]);
    list->copyAll();
    EXPECT_EQ(QApplication::clipboard()->text(), lines.join('\n'));
}

// A message of megabytes (a server's listing) is cut before any layout: no label of the toast is given more than
// the bound, the toast shows its start, and a long unbroken run keeps both ends.
TEST(StatusBarView, AHugeMessageIsCutBeforeItIsLaidOut)
{
    StatusBarService service;
    QWidget host;
    host.resize(800, 619);
    StatusBarView *strip = StatusBarView::overlay(service, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // 37 characters of opening text and 3,000 runs of 2,002 make 6,006,037 characters. Laying out
    // that much in a label would stall the interface.
    const QString huge = QStringLiteral("Could not settle: other records hold ")
                       + (QString(2'000, QLatin1Char('v')) + QStringLiteral(", ")).repeated(3'000);
    service.show(huge, StatusBarType::error, 10);
    ASSERT_TRUE(waitUntil([&] { return strip->isShowing(); }));
    host.repaint();
    strip->repaint();
    // Looks at every label inside the strip and not only the message, so that a second label given
    // the whole text does not go unnoticed.
    for (const QLabel *label : strip->findChildren<QLabel *>())
        EXPECT_LE(label->text().size(), StatusBarView::shownTextLength) << label->objectName().toStdString();
    EXPECT_LE(strip->messageText().size(), StatusBarView::shownTextLength);
    EXPECT_TRUE(strip->messageText().startsWith(QStringLiteral("Could not settle: other records hold vvvv")));
    // Each run of 2,000 letters has no place to wrap, so it is shortened in its middle, with the
    // ellipsis between its two ends.
    EXPECT_TRUE(strip->messageText().contains(QStringLiteral("vvvv\u2026vvvv")));
    EXPECT_LE(strip->height(), host.height() / 2);
    // The whole message is still what the toast holds, and what its Copy takes.
    EXPECT_EQ(service.messageText().size(), huge.size());
}

TEST(Symbols, EveryNameDrawsSomething)
{
    QStringList names = Symbols::knownNames();
    // An unknown name is added on purpose: a misspelt symbol must still draw some mark, not leave
    // an empty button.
    names << QStringLiteral("no.such.symbol");
    for (const QString &name : names) {
        const QImage img = Symbols::pixmap(name, 16, Qt::black).toImage();
        // Any pixel that is not fully transparent counts as drawn, and both loops stop at the
        // first one. An image of zero size has no such pixel and fails as well.
        bool inked = false;
        for (int y = 0; y < img.height() && !inked; ++y)
            for (int x = 0; x < img.width() && !inked; ++x)
                inked = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << name.toStdString() << " from " << Symbols::source(name).toStdString();
    }
}

} // namespace

// A drop-down or spin box the pointer passes over while a sheet scrolls keeps its value; the body scrolls.
TEST(ModalContainerWheel, UnfocusedControlsLeaveTheWheelToTheBody)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    // The sheet's first field, which takes the focus when the sheet is shown.
    layout->addWidget(new QLineEdit(content));
    auto *type = new QComboBox(content);
    type->addItems({QStringLiteral("TXT"), QStringLiteral("CAA"), QStringLiteral("MX")});
    auto *number = new QSpinBox(content);
    number->setValue(5);
    layout->addWidget(type);
    layout->addWidget(number);
    auto *tall = new QWidget(content);
    tall->setMinimumHeight(2000);
    layout->addWidget(tall);
    ModalContainer container(QStringLiteral("Sheet"), {}, content);
    // With 400 pixels for a body of over 2000 there is surely something to scroll, which the
    // ASSERT below confirms before the wheel is tried.
    container.resize(container.size().width(), 400);
    container.show();
    QApplication::processEvents();
    QScrollBar *bar = container.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    // Sends one notch of the wheel, 120 units in Qt, towards the user at the middle of the target.
    // It goes to the control itself, as if the pointer were over it; what the control ignores, Qt
    // passes on to its parents, and so to the scroll area.
    const auto wheelDown = [](QWidget *target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Under WheelFocus the turn itself would give the control the focus, and it would then take
    // the wheel as its own.
    EXPECT_NE(type->focusPolicy(), Qt::WheelFocus);
    wheelDown(type);
    wheelDown(number);
    EXPECT_EQ(type->currentText(), QStringLiteral("TXT"));
    EXPECT_EQ(number->value(), 5);
    // Unchanged values alone could also mean that the event was lost. The moved scroll bar shows
    // that it went through to the body.
    EXPECT_GT(bar->value(), 0);

    // Focused, they take it as usual.
    type->setFocus();
    QApplication::processEvents();
    // The focus is only gained when the window is active, which not every test platform grants, so
    // this part runs just where it can mean something.
    if (type->hasFocus()) {
        wheelDown(type);
        EXPECT_NE(type->currentText(), QStringLiteral("TXT"));
    }
}

// The shortcuts page lists the app's own keys (Escape among them) and says how to bind a global one.
TEST(HotkeysPage, ListsTheAppSectionAndTheGlobalShortcutHelp)
{
    QStringList titles;
    for (const auto &section : HotkeysSettingsView::sections())
        titles << section.title;
    EXPECT_EQ(titles, QStringList({"Navigation", "Data", "App", "Global (system-wide)"}));
    // The App section is found by its position, which the title check above pins down.
    const auto &app = HotkeysSettingsView::sections().at(2).rows;
    // An ASSERT, because the lines below read rows 0 and 2 and would run past the end of a shorter
    // list.
    ASSERT_EQ(app.size(), 3);
    EXPECT_EQ(app[0].keys, QStringList({"Ctrl", ","}));
    EXPECT_EQ(app[2].keys, QStringList({"Esc"}));
    HotkeysSettingsView page;
    // Found by object name, so renaming the panel in the page breaks this lookup. The help text is
    // then searched for inside the panel only, not on the whole page.
    auto *info = page.findChild<QWidget *>("globalShortcutInfo");
    ASSERT_TRUE(info);
    QStringList texts;
    for (QLabel *label : info->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("How to set a global open shortcut")) << texts.join('|').toStdString();
}

// A sheet whose body fits in its window shows it whole, with no scroll bar, also after a part of it
// appears; a body taller than the sheet's cap scrolls with the footer in view.
TEST(ModalSheetSize, ABodyThatFitsShowsNoScrollBar)
{
    // Covers three ways a height is worked out: fixed fields, text whose height depends on its
    // width, and a body beyond the cap.
    const struct
    {
        const char *name;
        int fields;
        bool wrappingText;
    } cases[] = {
        {"a few fields", 3, false},
        {"fields and a paragraph that wraps", 4, true},
        {"more fields than fit", 30, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(900, 760);
        window.show();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        auto *section = new ModalSection(QStringLiteral("Details"));
        for (int i = 0; i < c.fields; ++i)
            section->contentLayout()->addWidget(new QLineEdit);
        column->addWidget(section);
        if (c.wrappingText) {
            // Wrapped text is the hard case: its height is known only once the width is settled. A
            // sheet sized from the unwrapped hint would come out too short and show a scroll bar.
            auto *text = new KitLabel(QStringLiteral("A paragraph long enough to take several lines in a sheet of this "
                                                     "width, so that its height depends on the width it is given. ")
                                          .repeated(4));
            text->setWrapping(true);
            column->addWidget(text);
        }
        // Hidden before the sheet is measured, so the first size leaves no room for it.
        auto *late = new KitLabel(QStringLiteral("A line that appears after the sheet is shown."));
        late->hide();
        column->addWidget(late);
        ModalSheet sheet(&window);
        auto *footer = new ModalFooterButtons(QStringLiteral("Cancel"), QStringLiteral("Save"));
        auto *container = new ModalContainer(QStringLiteral("Sheet"), [&] { sheet.reject(); }, content, footer);
        sheet.setContainer(container);
        sheet.show();
        QApplication::processEvents();
        QScrollBar *bar = container->scrollArea()->verticalScrollBar();
        // The count of fields decides which half of the checks applies: 3 and 4 should fit, 30
        // should not.
        const bool fits = c.fields < 10;
        if (!fits) {
            EXPECT_LE(sheet.height(), int(ModalContainer::maxHeight));
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_TRUE(footer->isVisible());
            // A sheet already at its cap cannot grow for the late line, so the remaining checks do
            // not apply to it.
            continue;
        }
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_FALSE(bar->isVisible());
        // The sheet has to grow while it is open. If it kept its first size, the new line would
        // push the body past the visible height and the bar's maximum would rise above 0.
        late->show();
        QApplication::processEvents();
        EXPECT_EQ(bar->maximum(), 0) << "after a line appeared";
        EXPECT_FALSE(bar->isVisible());
    }
}

// Qt's tooltips read text that looks like markup as rich text. A name with tags in it would then
// appear as bold type, a picture or a link instead of the characters it is made of.
TEST(KitLabel, AnElidedLabelsTooltipShowsItsTextAsWritten)
{
    const QString texts[] = {
        QStringLiteral("<b>bold</b>.example with a long tail that cannot fit"),
        QStringLiteral("<img src=\"/tmp/x.png\"><a href=\"https://elsewhere.example/\">Session expired, sign in</a>"),
        QStringLiteral("&lt;b&gt; already escaped, and long enough to be cut"),
        QStringLiteral("plain-name.example.com with nothing special but long"),
    };
    for (const QString &text : texts) {
        KitLabel label(text);
        label.setElided(true);
        // 60 pixels is too narrow for any of the texts, so each one is cut and needs its tooltip.
        label.resize(60, 20);
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        // The tooltip appears once the label has found that its text does not fit, which may be
        // after it is shown, so it is waited for.
        ASSERT_TRUE(waitUntil([&] { return !label.toolTip().isEmpty(); })) << text.toStdString();
        // The comparison is with what the user would read, not with the raw tooltip, which may
        // hold escaped text. The third text checks that entities already in it are not decoded
        // into tags.
        EXPECT_EQ(shownToolTip(label.toolTip()), text) << label.toolTip().toStdString();
    }
    // Text that reads as plain is left as it is.
    EXPECT_EQ(plainToolTip(QStringLiteral("a.example")), QStringLiteral("a.example"));
}

// A colour handed to a widget once is kept by what it is: after a switch the accent and a named colour (at
// its opacity) read as in the new appearance, any other colour as given.
TEST(FollowingColor, TakesTheOtherAppearancesValueOfWhatItIs)
{
    using C = DesignSystem::Color;
    auto &preferences = UserPreferencesService::shared();
    // The preference is shared with the other tests in this program, so the value found here is
    // put back at the end.
    const ColorSchemePreference before = preferences.colorScheme();
    // Set before the table is built: the accent and the named colours in it must be the light
    // values, as a widget made in light would receive them.
    preferences.saveColorScheme(ColorSchemePreference::light);
    const struct
    {
        const char *name;
        QColor given;
        // A function and not a colour, since the accent is read from the preferences and would
        // still give its light value if it were taken now.
        std::function<QColor()> inDark;
    } cases[] = {
        {"the accent", preferences.getPrimaryColor(), [&] { return preferences.getPrimaryColor(); }},
        {"a named colour", DesignSystem::color(C::red), [] { return DesignSystem::color(C::red, true); }},
        {"a named colour at an opacity", DesignSystem::color(C::orange, 0.3),
         [] { return DesignSystem::withOpacity(DesignSystem::color(C::orange, true), 0.3); }},
        {"another colour", QColor(0x12, 0x34, 0x56), [] { return QColor(0x12, 0x34, 0x56); }},
    };
    // Each colour is turned into its follower while light is in force, because that is when the
    // plain value can be matched to what it stands for.
    std::vector<std::function<QColor()>> followed;
    for (const auto &c : cases)
        followed.push_back(followingColor(c.given));
    preferences.saveColorScheme(ColorSchemePreference::dark);
    // The followers are asked again after the switch without being made anew. The last case has no
    // counterpart in dark and must come back exactly as given.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(followed[i]().rgba(), cases[i].inDark().rgba()) << cases[i].name;
    preferences.saveColorScheme(ColorSchemePreference::light);
    // Going back to light shows that a follower reads the appearance at each call, and does not
    // change over once and stay there. Index 1 is the red case.
    EXPECT_EQ(followed[1]().rgba(), DesignSystem::color(C::red, false).rgba());
    preferences.saveColorScheme(before);
}

// A look given again under the same key replaces the earlier: a switch applies only the latest.
TEST(FollowAppearance, AKeyedLookGivenAgainReplacesTheEarlier)
{
    auto &preferences = UserPreferencesService::shared();
    const ColorSchemePreference before = preferences.colorScheme();
    QWidget widget;
    QStringList applied;
    // The same widget and key with two different looks: the second call has to take the place of
    // the first, or every restyle would leave another stale one behind.
    followAppearance(&widget, "tint", [&] { applied << QStringLiteral("first"); });
    followAppearance(&widget, "tint", [&] { applied << QStringLiteral("second"); });
    followAppearance(&widget, "other", [&] { applied << QStringLiteral("other"); });
    // Drops whatever registering the looks may have added, so the list holds only what the two
    // switches cause.
    applied.clear();
    preferences.saveColorScheme(ColorSchemePreference::dark);
    preferences.saveColorScheme(ColorSchemePreference::light);
    // Two switches give two rounds of two entries. "first" appears in neither, and the look under
    // the other key is untouched; the replacement also keeps its place ahead of it.
    EXPECT_EQ(applied, (QStringList{QStringLiteral("second"), QStringLiteral("other"), QStringLiteral("second"),
                                    QStringLiteral("other")}));
    preferences.saveColorScheme(before);
}
