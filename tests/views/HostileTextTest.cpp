// Over 600 lines on purpose, one program for every kind of row. A server's names and statuses of any size and any
// characters reach the painter bounded and written out:
// every row, badge, header and label that draws one takes a bounded text first, then cuts it to its width in
// its middle, so the window neither holds nor reorders what the user reads, and nothing asks for more width
// than the screen has.

#include <gtest/gtest.h>

#include "models/AutomationLog.h"
#include "models/BoundedText.h"
#include "models/DNSHistoryEntry.h"
#include "models/HiddenCharacters.h"
#include "models/SSLSettings.h"
#include "models/User.h"
#include "models/ZoneDetail.h"
#include "support/RunSync.h"
#include "views/components/BadgeItemDelegate.h"
#include "views/components/ElidedName.h"
#include "views/components/NameListView.h"
#include "views/components/PlainText.h"
#include "views/components/StatusTitle.h"
#include "views/dashboard/DashboardView.h"
#include "views/history/AutomationLogRow.h"
#include "views/history/HistoryListModel.h"
#include "views/history/HistoryRowView.h"
#include "views/kv/KVKeyRow.h"
#include "views/kv/KVListModels.h"
#include "views/pages/PagesProjectsModel.h"
#include "views/r2/R2ListModels.h"
#include "views/r2/R2ObjectRow.h"
#include "views/shell/SidebarAccountFooter.h"
#include "views/sites/ZoneCardDelegate.h"
#include "views/sites/ZoneMultiSelectView.h"
#include "views/sites/ZoneRowDelegate.h"
#include "views/sites/ZonesListModel.h"
#include "views/subdomains/SubdomainGridCard.h"
#include "views/subdomains/SubdomainListModel.h"
#include "views/subdomains/SubdomainRowView.h"
#include "views/tunnels/TunnelsListParts.h"
#include "views/workers/WorkerScriptsModel.h"
#include "views/zone/DNSCardView.h"
#include "views/zone/DNSRecordsModel.h"
#include "views/zone/DNSRowView.h"
#include "views/zone/OverviewView.h"
#include "views/zone/SSLRows.h"
#include "support/MiddleCut.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// The longest text a painter may be handed: what the widest screen's row can show (ElidedName's bound).
constexpr qsizetype longestDrawn = rowTextChars;

// A paint device that keeps every text run a painter hands it and draws nothing.
class TextRecorder : public QPaintDevice
{
public:
    // One entry stands for one text item in painting order. Qt may split a single drawText call
    // into several items, by line, font, script or direction, so a check on an entry is a check on
    // one run.
    QStringList texts() const { return m_engine.texts; }

    // The recorder hands out the same engine for its whole life, so texts from painters opened one
    // after another on it add up.
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // QPainter asks here for the size and resolution of the device. The 4000 by 4000 area is wider
    // than the widths drawn in these tests (at most 1400), and 96 dots per inch sets how
    // point-sized fonts scale.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 4000;
        case PdmHeight: return 4000;
        case PdmWidthMM: return 1000;
        case PdmHeightMM: return 1000;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt reads this metric as a fixed-point number, the ratio times devicePixelRatioFScale, so
        // a ratio of 1 is the scale itself and not 1.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming every feature tells QPainter that it need not emulate what an engine lacks, so
        // text keeps arriving through drawTextItem.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        // A false result would make QPainter::begin fail, and then no text would be recorded.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}
        // The item's text is the characters of the run and not its glyphs, so a control that has
        // no visible shape is still recorded and can be checked.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

        QStringList texts;
    };
    // Mutable because QPaintDevice declares paintEngine const but returns a pointer that painting
    // writes through.
    mutable Engine m_engine;
};

// A direction control, a line break or half a pair drawn raw reorders or breaks what is around it.
bool holdsRawControl(const QString &text)
{
    // The walk goes by UTF-16 units. The controls looked for take one unit each, so only
    // surrogates need a look at the next unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // The two ranges are the embeddings with the overrides, and the isolates. The single
        // values after them are direction marks, then come the characters that end a line or a
        // paragraph.
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C
            || u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029)
            return true;
        // A whole pair is one valid character, so its low half is stepped over here; otherwise the
        // next turn would report it as a lone one. In "lone", U+D800, "half" the high half is
        // followed by "h", so it falls to the branch below and returns true.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The most combining marks stacked on one letter of `text`.
int mostStackedMarks(const QString &text)
{
    // The text is read as code points, so a mark outside the basic plane counts once and not as
    // two surrogates. Any character that is not a mark starts the count again: "a", 5,000 marks,
    // "b" gives 5,000, while one mark on each of two letters gives 1.
    int most = 0, run = 0;
    for (const char32_t c : QStringView(text).toUcs4()) {
        const auto category = QChar::category(c);
        run = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Mark_SpacingCombining ? run + 1 : 0;
        most = std::max(most, run);
    }
    return most;
}

// A text together with the words that name it in a failure's trace.
struct Hostile
{
    const char *what;
    QString text;
};

// Texts a hostile server may send in any name or status field.
const QList<Hostile> &hostileTexts()
{
    // Built on the first call and kept for the rest of the process, so the million-character
    // strings are made once and the returned reference stays valid.
    static const QList<Hostile> table = [] {
        // The two end words let a test see whether a cut kept both ends of the 1,000,008
        // characters.
        const QString huge = QStringLiteral("BEGIN") + QString(1'000'000, QLatin1Char('x')) + QStringLiteral("END");
        // The halves are appended as QChar values because a string literal may not name a
        // surrogate by itself. Letters stand between the two halves, so they do not join into a
        // valid pair.
        QString surrogate = QStringLiteral("lone");
        surrogate += QChar(0xD800);
        surrogate += QStringLiteral("half");
        surrogate += QChar(0xDC00);
        return QList<Hostile>{
            {"1,000,000 characters", huge},
            {"a right-to-left override", QStringLiteral("BEGINw\u202Eevil") + QString(3000, QLatin1Char('y')) + QStringLiteral("END")},
            {"isolates", QStringLiteral("a\u2066iso\u2067late\u2068d\u2069z")},
            {"newlines", QStringLiteral("line one\nline two\r\nthree")},
            {"a lone surrogate", surrogate},
            {"5,000 marks on one letter", QStringLiteral("a") + QString(5000, QChar(0x0301)) + QStringLiteral("b")},
            {"all at once", QStringLiteral("\u202E\n") + huge + QChar(0x2066) + QString(5000, QChar(0x0308))},
        };
    }();
    return table;
}

// Every text the painter was handed is bounded, written out, and stacks at most a few marks.
void expectDrawnBounded(const QStringList &texts, const char *where)
{
    // An empty list passes without a single check, so callers first expect that something was
    // drawn.
    for (const QString &text : texts) {
        EXPECT_LE(text.size(), longestDrawn) << where;
        // The failure message shows at most the first 200 characters, with hidden ones written
        // out, so that the output itself stays readable.
        EXPECT_FALSE(holdsRawControl(text)) << where << ": " << shownName(text.left(200)).toStdString();
        EXPECT_LE(mostStackedMarks(text), stackedMarks) << where;
    }
}

int screenWidth()
{
    // The available area leaves out what the desktop reserves, such as a task bar, so it can be
    // narrower than the screen.
    return QGuiApplication::primaryScreen()->availableGeometry().width();
}

// The texts a delegate hands the painter for every row of `model`, drawn at `width`.
QStringList paintRows(QAbstractItemModel &model, QAbstractItemDelegate &delegate, int width)
{
    // The view is never shown. It gives the delegate a real widget, with its font, palette and
    // style, to draw for. It owns neither the model nor the delegate, so both stay with the
    // caller.
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(width, 400);
    TextRecorder recorder;
    {
        // The inner scope ends the painter before the recorder, which it paints on, can be
        // destroyed.
        QPainter painter(&recorder);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            QStyleOptionViewItem option;
            // This has to come first: initFrom sets the option's state and rect from the viewport
            // and would overwrite the hover flag and the row's rect set below.
            option.initFrom(view.viewport());
            option.widget = &view;
            // The row is drawn as if the pointer were over it, so texts a delegate draws only on
            // hover are recorded as well.
            option.state |= QStyle::State_MouseOver;
            // Each row starts at the top left corner, because where a text lands does not matter
            // to the recorder. The height is the one the delegate asks for.
            option.rect = QRect(0, 0, width, delegate.sizeHint(option, index).height());
            delegate.paint(&painter, option, index);
        }
    }
    // Detaches the caller's model, which outlives this local view.
    view.setModel(nullptr);
    return recorder.texts();
}

// The texts a widget (and its children) hand the painter, laid out at `width`.
QStringList paintWidget(QWidget &widget, int width)
{
    // heightForWidth gives -1 for a widget whose height does not depend on its width, and then the
    // size hint decides. At least 40 pixels are kept: a result of 120 gives 120, while -1 with a
    // hint of 24 gives 40.
    widget.resize(width, std::max(40, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width) : widget.sizeHint().height()));
    // The widget has not been shown, so the steps that showing would bring are done by hand:
    // polishing sets its style and font, and activating the layout places the children before they
    // are painted.
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    TextRecorder recorder;
    // By default render paints the children too, so their texts land in the same recorder.
    widget.render(&recorder);
    return recorder.texts();
}

// One kind of list. The model and the delegate are given as functions so that each hostile text
// gets a fresh pair.
struct DelegateCase
{
    const char *list;
    // A model of one item whose every shown text is `text`.
    std::function<std::unique_ptr<QAbstractItemModel>(const QString &text)> make;
    // The result is a plain new object; the caller takes ownership of it.
    std::function<QAbstractItemDelegate *()> delegate;
};

// A TXT record that carries the text in both its name and its content. The id is fixed, so only
// the shown fields are hostile.
DNSRecord record(const QString &text)
{
    DNSRecord r;
    r.id = QStringLiteral("r");
    r.type = QStringLiteral("TXT");
    r.name = text;
    r.content = text;
    return r;
}

} // namespace

// Hidden characters are written out at every bound, however small.
TEST(HostileText, AShownTextWritesOutHiddenCharactersAtEveryBound)
{
    for (const QString &text : {QStringLiteral("\u202E"), QStringLiteral("\u202Eabc"), QStringLiteral("a\u2066"),
                                QStringLiteral("\n"), QString(QChar(0xD800))}) {
        // A written-out code such as <U+202E> takes 8 characters, so bounds 0 to 11 fall below, at
        // and above its length. At 11 the code and the "abc" after it would just fit.
        for (qsizetype bound = 0; bound < 12; ++bound) {
            const QString shown = BoundedText::shown(text, bound);
            EXPECT_LE(shown.size(), bound);
            EXPECT_FALSE(hasHiddenCharacters(shown)) << bound << ": " << shownName(shown).toStdString();
        }
    }
    // One hidden character has length 1 and so already meets a bound of 1. A check of length alone
    // would let it through raw.
    EXPECT_NE(BoundedText::shown(QStringLiteral("\u202E"), 1), QStringLiteral("\u202E"));
    // A few marks stay on their letter; the ones past them are written out.
    EXPECT_EQ(shownName(QStringLiteral("e\u0301\u0301\u0301\u0301")), QStringLiteral("e\u0301\u0301\u0301<U+0301>"));
    // The second word begins with the hidden character and not with a letter, so its "u" stays
    // small after the code is written out.
    EXPECT_EQ(capitalizedWords(QStringLiteral("pending \u202Eupdate")), QStringLiteral("Pending <U+202E>update"));
}

// A cut to a width keeps both ends, fits the width, and never falls inside a written-out code or a pair.
TEST(HostileText, ACutToAWidthIsBoundedAndKeepsWrittenOutCodesWhole)
{
    // The same metrics make the cut and measure it, so the width check below compares like with
    // like.
    const QFontMetrics metrics(QApplication::font());
    QString coded;
    // Each round adds two letters, a direction override and an emoji stored as a surrogate pair.
    // Codes and pairs therefore come every few characters, and cuts at many widths land on or near
    // one.
    for (int i = 0; i < 30; ++i)
        coded += QStringLiteral("ab\u202E") + QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const Hostile &h : hostileTexts() + QList<Hostile>{{"codes", coded}}) {
        SCOPED_TRACE(h.what);
        // Steps of 7 pixels run from 0 to 595, so the cut lands at many different places. At width
        // 0 only a text that takes no room can pass.
        for (int width = 0; width <= 600; width += 7) {
            for (const Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
                const QString cut = elidedServerText(metrics, h.text, width, mode);
                EXPECT_LE(metrics.horizontalAdvance(cut), width);
                // Measured width alone would not limit characters that take no room, so the count
                // is bounded too. The limit is 24 characters at width 0 and 297 + 24 = 321 at
                // width 595.
                EXPECT_LE(cut.size(), width / 2 + 8 + 16);
                EXPECT_FALSE(hasHiddenCharacters(cut));
                EXPECT_LE(mostStackedMarks(cut), stackedMarks);
                // Every "<" opens a whole code.
                for (qsizetype at = cut.indexOf(QLatin1Char('<')); at >= 0; at = cut.indexOf(QLatin1Char('<'), at + 1)) {
                    // None of the source texts holds a "<", so each one found here was written by
                    // the code for a hidden character. Without a closing ">" the search gives -1,
                    // and the check fails.
                    const qsizetype close = cut.indexOf(QLatin1Char('>'), at);
                    EXPECT_TRUE(close > at && cut.mid(at, 3) == QLatin1String("<U+")) << cut.toStdString();
                }
                // A code with its middle cut out, such as "<U+…2E>", has both its opening and its
                // closing sign and would pass the loop above, so it is looked for separately.
                EXPECT_FALSE(cut.endsWith(QLatin1String("<U")) || cut.contains(QLatin1String("<U+\u2026")));
            }
        }
        // With room, both ends show.
        const QString wide = elidedName(metrics, h.text, 400);
        // Only a text that was really cut says anything about its ends. The mixed text is left out
        // because it starts with an override and not with BEGIN.
        if (wide.contains(QChar(0x2026)) && h.text.startsWith(QLatin1String("BEGIN"))) {
            EXPECT_TRUE(wide.startsWith(QLatin1String("BEGIN")) && wide.endsWith(QLatin1String("END"))) << wide.toStdString();
        }
    }
}

// Every list road: the texts its delegate hands the painter are bounded and written out.
TEST(HostileText, EveryListRowDrawsABoundedWrittenOutText)
{
    // Each entry fills one item with the hostile text and names the delegate that draws it. A new
    // kind of row joins the test by adding an entry here.
    const QList<DelegateCase> cases{
        {"Sites", [](const QString &t) {
             // The text is both the zone's name and its status, so the name and the badge are
             // tested in one row.
             auto m = std::make_unique<ZonesListModel>();
             m->setZones({Zone{QStringLiteral("z"), t, t}});
             return m;
         }, [] { return new ZoneRowDelegate; }},
        {"Sites cards", [](const QString &t) {
             auto m = std::make_unique<ZonesListModel>();
             m->setZones({Zone{QStringLiteral("z"), t, t}});
             return m;
         }, [] { return new ZoneCardDelegate; }},
        {"DNS", [](const QString &t) {
             auto m = std::make_unique<DNSRecordsModel>();
             m->setRecords({record(t)});
             return m;
         }, [] { return new DNSRowView; }},
        {"DNS cards", [](const QString &t) {
             auto m = std::make_unique<DNSRecordsModel>();
             m->setRecords({record(t)});
             return m;
         }, [] { return new DNSCardView; }},
        {"Workers", [](const QString &t) {
             auto m = std::make_unique<WorkerScriptsModel>();
             WorkerScript s;
             s.id = t;
             m->setScripts({s});
             return m;
         }, [] { return new WorkerScriptDelegate(WorkerScriptDelegate::Kind::row); }},
        {"Tunnels", [](const QString &t) {
             auto m = std::make_unique<TunnelsListModel>();
             CloudflareTunnel tunnel;
             tunnel.id = QStringLiteral("t");
             tunnel.name = t;
             // The status is normally a short word, but it comes from the server too, so it gets
             // the same text as the name.
             tunnel.status = t;
             m->setTunnels({tunnel});
             return m;
         }, [] { return new TunnelItemDelegate(false); }},
        {"R2 buckets", [](const QString &t) {
             auto m = std::make_unique<R2BucketsListModel>();
             R2Bucket b;
             b.name = t;
             b.location = t;
             m->setBuckets({b});
             return m;
         }, [] { return new BadgeItemDelegate({QStringLiteral("archivebox"), R2BucketsListModel::NameRole, R2BucketsListModel::LocationRole}); }},
        {"R2 objects", [](const QString &t) {
             auto m = std::make_unique<R2ObjectsListModel>();
             R2Object o;
             o.key = t;
             o.lastModified = t;
             m->setObjects({o});
             return m;
         }, [] { return new R2ObjectRow; }},
        {"KV namespaces", [](const QString &t) {
             auto m = std::make_unique<KVNamespacesListModel>();
             KVNamespace n;
             n.id = t;
             n.title = t;
             m->setNamespaces({n});
             return m;
         }, [] { return new BadgeItemDelegate({QStringLiteral("tray"), KVNamespacesListModel::TitleRole, KVNamespacesListModel::IdRole}); }},
        {"KV keys", [](const QString &t) {
             auto m = std::make_unique<KVKeysListModel>();
             KVKey k;
             k.name = t;
             m->setKeys({k});
             return m;
         }, [] { return new KVKeyRow; }},
        {"Pages projects", [](const QString &t) {
             auto m = std::make_unique<PagesProjectsModel>();
             PagesProject p;
             p.name = t;
             PagesDeployment d;
             d.id = t;
             // The badge is drawn from StatusLineRole and not from the project's name, so the
             // latest deployment and both parts of its stage carry the text as well.
             d.latestStage = PagesDeploymentStage{t, t};
             p.latestDeployment = d;
             m->setProjects({p});
             return m;
         }, [] { return new BadgeItemDelegate({QStringLiteral("doc"), PagesProjectsModel::NameRole, PagesProjectsModel::StatusLineRole}); }},
        {"Sub Domains", [](const QString &t) {
             auto m = std::make_unique<SubdomainListModel>();
             // The text enters by both roads, through the zone and through the DNS record, since
             // an entry is made from the two together.
             m->setEntries({SubdomainEntry::make(Zone{QStringLiteral("z"), t, t}, record(t))});
             return m;
         }, [] { return new SubdomainRowView; }},
        {"Sub Domain cards", [](const QString &t) {
             auto m = std::make_unique<SubdomainListModel>();
             m->setEntries({SubdomainEntry::make(Zone{QStringLiteral("z"), t, t}, record(t))});
             return m;
         }, [] { return new SubdomainGridCard; }},
        {"History", [](const QString &t) {
             auto m = std::make_unique<HistoryListModel>();
             m->setItems({UnifiedLogEntry{DNSHistoryEntry::make(t, QStringLiteral("z"), DNSHistoryAction::deleted,
                                                                QStringLiteral("A"), t)}}, {}, {});
             return m;
         }, [] { return new HistoryRowView; }},
    };
    for (const DelegateCase &c : cases) {
        for (const Hostile &h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.list) + ", " + h.what);
            auto model = c.make(h.text);
            // The function returns a plain pointer, and the view in paintRows does not take the
            // delegate over, so it is freed here after both widths.
            std::unique_ptr<QAbstractItemDelegate> delegate(c.delegate());
            // A narrow row forces hard cuts; a wide one leaves so much room that the bound on the
            // characters matters more.
            for (const int width : {320, 1400}) {
                const QStringList drawn = paintRows(*model, *delegate, width);
                // Without this a delegate that draws nothing would pass, because the check below
                // has then nothing to look at.
                EXPECT_FALSE(drawn.isEmpty()) << "nothing drawn";
                expectDrawnBounded(drawn, c.list);
            }
        }
    }
}

// The automation run log's rows: a run's zone name, detail and addresses come from outside.
TEST(HostileText, TheRunLogDrawsBoundedTexts)
{
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.what);
        AutomationLog log;
        log.id = QStringLiteral("run");
        log.timestamp = QDateTime::currentDateTimeUtc();
        log.zoneName = h.text;
        log.recordName = h.text;
        log.oldIP = h.text;
        log.newIP = h.text;
        log.triggerSource = h.text;
        log.ruleName = h.text;
        // An action's result has its own zone name, detail and error message, apart from those of
        // the run, so they are filled separately.
        AutomationActionResult result;
        result.zoneName = h.text;
        result.detail = h.text;
        result.errorMessage = h.text;
        log.actionResults = QList<AutomationActionResult>{result};
        TextRecorder recorder;
        {
            QPainter painter(&recorder);
            // The height is asked for with the same log, factor and width that paint gets, so the
            // row is drawn in a rect of the size it reckons with.
            AutomationLogRow::paint(&painter, QRect(0, 0, 600, AutomationLogRow::height(log, 1.0, 600)), log, 1.0, true,
                                    QDateTime::currentDateTimeUtc());
        }
        EXPECT_FALSE(recorder.texts().isEmpty());
        expectDrawnBounded(recorder.texts(), "run log");
    }
}

// Headers, badges and labels: the zone's Overview with every field hostile, the SSL/TLS tab's certificate
// pack, the sidebar's account, the Dashboard's greeting, the lists of names. Each draws bounded texts and asks
// for no more width than the screen has.
TEST(HostileText, EveryLabelAndBadgeDrawsBoundedAndFitsTheScreen)
{
    const struct
    {
        const char *where;
        // Each call returns a new widget without a parent, which the loop below owns and deletes.
        std::function<QWidget *(const QString &text)> make;
    } cases[] = {
        {"a zone's Overview", [](const QString &t) {
             ZoneDetail d;
             d.id = QStringLiteral("z");
             d.name = t;
             d.status = t;
             d.type = t;
             d.verificationKey = t;
             d.originalRegistrar = t;
             d.originalDnshost = t;
             d.createdOn = t;
             d.account = ZoneAccount{t, t};
             ZonePlan plan;
             plan.name = t;
             plan.frequency = t;
             d.plan = plan;
             d.nameServers = QStringList{t, t};
             d.originalNameServers = QStringList{t};
             return new OverviewView(d, std::nullopt, t, AnalyticsTimeRange::last24h, [](AnalyticsTimeRange) {});
         }},
        {"a certificate pack", [](const QString &t) {
             CertificatePack pack;
             pack.id = QStringLiteral("p");
             pack.type = t;
             pack.status = t;
             // This tests the number of hosts as well as their length: 5,000 hosts of up to 300
             // characters would come to 1,500,000 characters if joined whole.
             pack.hosts = QStringList(5000, t.left(300));
             // The full text goes first, so the host at the head of the list is the longest one.
             pack.hosts->prepend(t);
             return new CertificatePackRow(pack);
         }},
        {"the sidebar's account", [](const QString &t) {
             auto *footer = new SidebarAccountFooter;
             User user;
             user.id = QStringLiteral("u");
             user.email = t;
             user.firstName = t;
             user.lastName = t;
             footer->setAccounts(user, Account{QStringLiteral("a"), t, t, std::nullopt}, {Account{QStringLiteral("a"), t, t, std::nullopt}});
             return footer;
         }},
        {"the sidebar's account without a user", [](const QString &t) {
             auto *footer = new SidebarAccountFooter;
             // With no user and an empty account list, the chosen account is the only source of
             // the hostile text.
             footer->setAccounts(std::nullopt, Account{QStringLiteral("a"), t, t, std::nullopt}, {});
             return footer;
         }},
        {"the Dashboard's greeting", [](const QString &t) {
             auto *label = new KitLabel(DashboardView::greeting(9) + QStringLiteral(", ")
                                        + DashboardView::displayName(User{QStringLiteral("u"), t, t, t, t}, std::nullopt));
             label->setWrapping(true);
             return label;
         }},
        {"a name label", [](const QString &t) { return new NameLabel(t); }},
        {"a list of names", [](const QString &t) { return new NameListView({t, t}, 3); }},
        {"a zone picker", [](const QString &t) {
             return new ZoneMultiSelectView({Zone{QStringLiteral("z1"), t, t}, Zone{QStringLiteral("z2"), t, t}}, {t});
         }},
    };
    for (const auto &c : cases) {
        for (const Hostile &h : hostileTexts()) {
            SCOPED_TRACE(std::string(c.where) + ", " + h.what);
            std::unique_ptr<QWidget> widget(c.make(h.text));
            // A layout does not go below the minimum size hints of what it holds, so one label
            // that asked for its whole text would push the window past the edge of the screen.
            EXPECT_LE(widget->minimumSizeHint().width(), screenWidth());
            // findChildren gives only descendants, so the widget itself is added for the cases
            // that are a label. For other widgets the cast gives null, which the test inside the
            // loop skips.
            for (QLabel *label : widget->findChildren<QLabel *>() + QList<QLabel *>{qobject_cast<QLabel *>(widget.get())}) {
                if (label) {
                    // This checks the text a label keeps, not only what it paints. The extra 200
                    // characters leave room for words around the value, as in the greeting, where
                    // a name follows the greeting and a comma.
                    EXPECT_LE(label->text().size(), longestDrawn + 200) << label->objectName().toStdString();
                }
            }
            const QStringList drawn = paintWidget(*widget, 640);
            EXPECT_FALSE(drawn.isEmpty());
            expectDrawnBounded(drawn, c.where);
        }
    }
}

// A status badge is bounded by its row: it gives way to the row's width and cuts its text in its middle.
TEST(HostileText, AStatusBadgeIsNoWiderThanItsRow)
{
    const QString status = QStringLiteral("pending-") + QString(2000, QLatin1Char('s')) + QStringLiteral("-end");
    ZonesListModel model;
    model.setZones({Zone{QStringLiteral("z"), QStringLiteral("example.com"), status}});
    ZoneRowDelegate delegate;
    for (const int width : {300, 700}) {
        // A real image is used because this test checks the width that painting returns and not
        // the texts.
        QImage image(width, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The last argument is the most width the badge may take, here half of the row: 150 pixels
        // of 300 and 350 of 700.
        const qreal badge = ZoneItemDelegate::paintStatusBadge(&painter, QPointF(0, 0), status, 6, 2, width / 2.0);
        // Half a pixel is allowed for rounding.
        EXPECT_LE(badge, width / 2.0 + 0.5);
    }
}

// The Add Automation Rule sheet's zone list cuts names in their middle and never scrolls sideways.
TEST(HostileText, TheZonePickerCutsNamesInTheirMiddle)
{
    // 400 letters and an ending of 14 characters. The ending is what tells similar names apart, so
    // it has to survive the cut.
    const QString name = QStringLiteral("y").repeated(400) + QStringLiteral("-end-A.example");
    ZoneMultiSelectView picker({Zone{QStringLiteral("z1"), name, QStringLiteral("active")}}, {});
    picker.resize(360, 400);
    picker.show();
    // The viewport has its final width only after the window is laid out and shown; the
    // measurements below depend on that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto *list = picker.findChild<QListView *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Turning the scroll bar off only hides it. Contents wider than the viewport could still be
    // moved sideways, so the width the rows ask for is checked too.
    EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width());
    TextRecorder recorder;
    list->viewport()->render(&recorder);
    bool sawName = false;
    // The list may draw other texts as well, so only runs that start like the name are judged.
    for (const QString &text : recorder.texts()) {
        if (!text.startsWith(QLatin1String("yyy")))
            continue;
        sawName = true;
        EXPECT_TRUE(isCutInItsMiddle(text, name, QStringLiteral("-end-A.example").size()));
    }
    // If no run started like the name, the loop above checked nothing; this makes that case fail.
    EXPECT_TRUE(sawName);
}

// A tooltip with its frame fits the screen, at most half its height, and lies beside the pointer, never under
// it, wherever the pointer rests; a very long name's tip keeps its first and last lines around "…".
TEST(HostileText, ATooltipFitsTheScreenBesideThePointer)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->geometry();
    QWidget anchor;
    anchor.setGeometry(area);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    // Qt's tooltip widget is a private class, so it is looked up by its class name among the
    // top-level windows. The result is null until a tip is visible.
    const auto shownTip = []() -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return nullptr;
    };
    // The three names differ in how they can wrap: 252 characters, close to the 253 a DNS name may
    // have, then 100,014 characters without a space, then 10,004 characters with a break after
    // each word.
    const QString dnsName = QStringLiteral("a").repeated(240) + QStringLiteral(".example.end");
    const QString huge = QStringLiteral("BEGIN") + QStringLiteral("w").repeated(100'000) + QStringLiteral("-tail-end");
    const QString spaced = QStringLiteral("word ").repeated(2000) + QStringLiteral("last");
    // The centre leaves room on each side. Five pixels from a corner there is no room on two
    // sides, so the tip has to go the other way.
    const QList<QPoint> pointers{area.center(), area.topLeft() + QPoint(5, 5), area.bottomRight() - QPoint(5, 5),
                                 QPoint(area.right() - 5, area.top() + 5), QPoint(area.left() + 5, area.bottom() - 5)};
    for (const QString &name : {dnsName, huge, spaced}) {
        const QString tip = plainToolTip(name);
        // Only the two long names must be shortened; the DNS name is not held to that here.
        if (name.size() > 10'000) {
            EXPECT_TRUE(tip.contains(QChar(0x2026)));
            EXPECT_TRUE(tip.startsWith(QStringLiteral("BEGIN")) || tip.startsWith(QStringLiteral("word")));
            EXPECT_TRUE(tip.contains(QStringLiteral("-tail-end")) || tip.contains(QStringLiteral("last")));
        }
        for (const QPoint &pointer : pointers) {
            SCOPED_TRACE(QStringLiteral("%1 chars at %2,%3").arg(name.size()).arg(pointer.x()).arg(pointer.y()).toStdString());
            QToolTip::showText(pointer, tip, &anchor);
            QPointer<QWidget> label;
            // The condition also stores the tip it finds. As a QPointer, the label turns null when
            // Qt deletes the widget, which the wait at the end of the loop relies on.
            ASSERT_TRUE(waitUntil([&] { return (label = shownTip()) != nullptr; }));
            // The frame geometry is the tip's outer rect in screen coordinates, so it can be
            // compared directly with the screen and the pointer.
            const QRect frame = label->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            EXPECT_LE(frame.height(), area.height() / 2);
            EXPECT_FALSE(frame.contains(pointer)) << "the tip lies under the pointer";
            // Qt hides a tip a moment after it is told to and then deletes it; the next tip is a new one.
            QToolTip::hideText();
            // Going on before the old tip is gone could let the next turn find it and measure it
            // in place of the new one.
            ASSERT_TRUE(waitUntil([&] { return label.isNull(); }));
        }
    }
}
