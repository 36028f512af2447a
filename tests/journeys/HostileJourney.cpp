/*
 * Holds the checks and steps that hostile journeys share. checkScreen looks at each visible window
 * in two ways: it reads the widgets' texts, least widths and item models, then renders the window
 * onto a device that keeps nothing but the text drawn. The row helpers wait for a model to fill
 * and find a row by the start of its text. Left-out notes are counted by a handler put round the
 * app's own; TearDown restores that handler before the app closes and the client's timeouts after
 * it.
 */
#include "journeys/HostileJourney.h"

#include "networking/CloudflareAPIClient.h"

#include "support/FakeCloudflareServerHostile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QTest>
#include <QTextItem>

#include <algorithm>

namespace {

bool hasDirectionControl(const QString &text)
{
    return Hostile::hasDirectionControl(text);
}

// Records the text every widget draws: QWidget::render onto this device hands each run of text to the engine.
class TextRecorder : public QPaintDevice
{
public:
    // The engine receives this while the device is still being built, which holds because its
    // constructor only stores the pointer.
    explicit TextRecorder(QSize size) : m_size(size), m_engine(this) {}
    // The base class declares this const yet wants a pointer it can change, hence the cast.
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 dots per inch, 960 pixels are 10 inches or 254 mm, so a window 1000 pixels wide
        // reports 1000 * 254 / 960 = 264 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt reads this metric as the ratio times a fixed scale, so a ratio of 1 is the scale
        // itself.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features tells QPainter that nothing needs emulating, so text arrives as
        // text items.
        explicit Engine(TextRecorder *device) : QPaintEngine(AllFeatures), m_device(device) {}
        // A false here would leave the painter inactive, and no text would be recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        // One call is one run: a text broken over lines or fonts arrives as several entries, so an
        // entry's length is that of a run, not of the whole text.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_device->texts << item.text(); }
        Type type() const override { return User; }

    private:
        TextRecorder *m_device;
    };

    QSize m_size;
    Engine m_engine;
};

// Open menus, sheets and dialogs are top-level widgets too, so a check made while one is up covers
// it along with the main window.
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
    // With a minimum hint of 80 and a preferred width of 200, a Preferred policy gives 80 and a
    // Fixed one 200. A widget without hints reports -1, which passes any bound.
    return (policy & QSizePolicy::ShrinkFlag) ? hint : std::max(hint, widget->sizeHint().width());
}

// The start of a text, with what cannot be read written as code points: for a failure's message.
std::string opening(const QString &text)
{
    std::string out;
    // Goes by UTF-16 unit, at most 60 of them: a right-to-left override reads <U+202E> instead of
    // turning the message round, and a character beyond U+FFFF shows as its two surrogates.
    for (const QChar c : text.left(60)) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    }
    return out;
}

// Class and object name, as in QLabel#title; an unnamed widget ends in a bare #.
std::string whereIs(QWidget *widget)
{
    return std::string(widget->metaObject()->className()) + '#' + widget->objectName().toStdString();
}

} // namespace

// pageSize counts only for the view whose object name is listName; with listName empty, just the
// general bounds apply. The checks are EXPECTs, so one call reports all that is wrong on a screen.
void HostileJourney::checkScreen(const QString &where, const QString &listName, int pageSize)
{
    SCOPED_TRACE(where.toStdString());
    // Lets pending layouts and updates take effect before anything is measured.
    QCoreApplication::processEvents();
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (QWidget *window : shownWindows()) {
        EXPECT_LE(window->windowTitle().size(), labelChars) << whereIs(window);
        EXPECT_FALSE(hasDirectionControl(window->windowTitle())) << whereIs(window);
        // This list holds hidden descendants as well, so the bound on the number of widgets counts
        // them, while the text and width checks below take visible ones only.
        const QList<QWidget *> children = window->findChildren<QWidget *>();
        EXPECT_LE(children.size(), widgetsPerWindow) << whereIs(window) << " holds " << children.size() << " widgets";
        QList<QWidget *> widgets{window};
        for (QWidget *child : children)
            if (child->isVisible())
                widgets << child;
        for (QWidget *widget : std::as_const(widgets)) {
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
                // The tag marks seeded items that lie beyond a listing's limit, so a label that
                // carries it shows something that should have been left out.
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
        // Views paint just the rows in sight, so this pass covers what delegates draw there;
        // checkItems reads the rows further down from the model.
        window->render(&recorder);
        qsizetype longest = 0;
        for (const QString &text : std::as_const(recorder.texts)) {
            longest = std::max(longest, text.size());
            EXPECT_FALSE(hasDirectionControl(text)) << whereIs(window) << " draws a raw direction control: \"" << opening(text) << '"';
        }
        // Checked once per window on the longest run, so an overlong screen gives one failure and
        // not one for each run.
        EXPECT_LE(longest, drawnChars) << whereIs(window) << " draws a run of " << longest << " characters";
    }
}

// Reads the model and not the screen, so rows scrolled out of sight count too. The loop stops at
// rowsPerView: a model with too many rows fails once on its count and is not walked to its end.
void HostileJourney::checkItems(QAbstractItemView *view, const std::string &name)
{
    const QAbstractItemModel *model = view->model();
    const int rows = model->rowCount(view->rootIndex());
    EXPECT_LE(rows, rowsPerView) << name << " holds " << rows << " rows";
    // Column 0 is asked for even where a model reports no columns.
    const int columns = std::max(1, model->columnCount(view->rootIndex()));
    for (int r = 0; r < std::min(rows, rowsPerView); ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c, view->rootIndex());
            const QString display = index.data(Qt::DisplayRole).toString();
            const QString tip = index.data(Qt::ToolTipRole).toString();
            EXPECT_LE(display.size(), itemChars) << name << " row " << r;
            EXPECT_LE(tip.size(), itemChars) << name << " row " << r << " (tooltip)";
            // Case is ignored here, unlike for labels, so a tag shown in lower case is caught as
            // well.
            EXPECT_FALSE(display.contains(QStringLiteral("PAST-"), Qt::CaseInsensitive))
                << name << " row " << r << " lists an item past its limit";
        }
    }
}

// Looks through column 0 afresh on each try, as the model may be set or refilled meanwhile. The
// result is a plain index, valid only until the model changes, so it should be used at once.
QModelIndex HostileJourney::waitForRowStarting(QAbstractItemView *view, const QString &tag) const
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

void HostileJourney::clickRowStarting(QAbstractItemView *view, const QString &tag,
                                      const std::function<QPoint(const QRect &)> &at) const
{
    const QModelIndex index = waitForRowStarting(view, tag);
    // A row out of sight has its rectangle outside the viewport, and a click there would miss it.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    // An empty function means the row's centre; otherwise the caller picks a point from the row's
    // rectangle, such as a button drawn in it.
    const QPoint point = at ? at(rect) : rect.center();
    QTest::mouseMove(view->viewport(), point);
    click(view->viewport(), point);
}

// Waits first for the view and then for its first row, since a view can be on screen before its
// data has come.
QAbstractItemView *HostileJourney::waitForRows(const QString &listName) const
{
    auto *view = waitFor<QAbstractItemView>(listName);
    waitUntil([&] { return view->model() && view->model()->rowCount(view->rootIndex()) > 0; },
              QStringLiteral("rows in %1").arg(listName));
    settle();
    return view;
}

// Compares with the count at the previous call. With 3 notes then and 5 now it passes and moves
// the mark to 5; a further call without a new note compares 5 with 5 and fails. The mark moves
// after a failure too, so one listing's miss does not carry over to the next.
void HostileJourney::expectLeftOutCounted(const QString &where)
{
    EXPECT_GT(leftOutNotes, leftOutNotesChecked) << where.toStdString() << ": no line counts the item past its limit";
    leftOutNotesChecked = leftOutNotes;
}

void HostileJourney::closeSheet(const QString &title) const
{
    QDialog *sheet = waitForDialog(title);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Looks the sheet up by title again and leaves the pointer alone, as a closed sheet may be
    // deleted.
    waitUntil([&] { return shownDialog(title) == nullptr; }, QStringLiteral("the sheet to close"));
}

void HostileJourney::chooseAccount(const QString &tag)
{
    QMenu *menu = openAccountMenu();
    checkScreen(QStringLiteral("the account menu"));
    QAction *first = nullptr;
    // The first entry that matches is kept; later ones with the same start are passed over.
    for (QAction *action : menu->actions())
        if (!first && action->text().startsWith(tag))
            first = action;
    ASSERT_TRUE(first) << "no account in the menu starts \"" << tag.toStdString() << '"';
    // Menu entries are actions, not labels or model items, so checkScreen above did not look for
    // the tag in them.
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->text().startsWith(QStringLiteral("PAST-"))) << "the menu lists an account past its limit";
    menu->setActiveAction(first);
    QTest::keyClick(menu, Qt::Key_Return);
    waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, QStringLiteral("the menu to close"));
}

// To be called once in a test: a second call would save the counter itself as m_appNotes, and a
// note would then call it without end.
void HostileJourney::countLeftOutNotes()
{
    m_appNotes = ListingNotes::handler();
    m_counting = true;
    ListingNotes::setHandler([this](int leftOut) {
        // Counts notes, not items: a note of 500 items left out adds one, and the number itself
        // goes on to the app's handler.
        ++leftOutNotes;
        if (m_appNotes)
            m_appNotes(leftOut);
    });
}

void HostileJourney::appWaitsAsLongAsTheRoad()
{
    // All three limits take the value waitBound has now; raising it later does not reach the
    // client.
    CloudflareAPIClient::setTimeoutsForTesting(waitBound, waitBound, waitBound);
    m_waitsSet = true;
}

void HostileJourney::TearDown()
{
    // The handler holds a pointer to this fixture, so it is replaced while the fixture still
    // exists; notes that come while the app closes go to the app's own handler.
    if (m_counting)
        ListingNotes::setHandler(m_appNotes);
    Journey::TearDown();
    // Once the app has closed: a session is not replaced under requests still in flight.
    if (m_waitsSet)
        CloudflareAPIClient::restoreDefaultTimeouts();
}
