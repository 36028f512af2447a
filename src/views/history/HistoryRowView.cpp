// Over 600 lines on purpose: the row's summary drawing, its detail widget and their heights are measured
// from the same helpers, and the delegate must size a row exactly as it later paints and hosts it.
#include "views/history/HistoryRowView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/DNSHistoryService.h"
#include "services/UserPreferencesService.h"
#include "views/components/GestureGuard.h"
#include "views/components/TextBounds.h"
#include "views/history/AutomationLogRow.h"
#include "views/components/ElidedName.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

namespace {

using DS = DesignSystem;

// Pixel metrics for the expanded part. RowDetail lays out with them and detailHeight adds them up,
// so a number changed in only one of the two would make the row taller or shorter than the widget
// it hosts.
constexpr int detailInset = 40;
constexpr int detailSpacing = 8;
constexpr int detailBottom = 12;
constexpr int labelColumn = 44;
constexpr int buttonHeight = 26;
constexpr int chevronSide = 10;

struct ActionStyle
{
    DS::Color color;
    const char *symbol;
    const char *text;
};

// An action outside the three still gets a style, a grey question mark without text, so paint has
// something to draw.
ActionStyle actionStyle(DNSHistoryAction action)
{
    switch (action) {
    case DNSHistoryAction::added: return {DS::Color::green, "plus.circle.fill", "Added"};
    case DNSHistoryAction::edited: return {DS::Color::blue, "pencil.circle.fill", "Edited"};
    case DNSHistoryAction::deleted: return {DS::Color::red, "trash.circle.fill", "Deleted"};
    }
    return {DS::Color::gray, "questionmark.circle", ""};
}

QFont monoValueFont() { return DS::monospacedSystemFont(11); }

// Text colour through a style sheet: the item view's editor machinery does not keep palettes.
void setLabelColor(QWidget *label, const QColor &color)
{
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                             .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF()));
}

// Measures a value by laying it out in a throwaway document. The font, the zero margin and the
// wrap mode have to match the QTextEdit built in diffRow, or the fixed height there would cut the
// last line or leave a gap. The width is held at 20 or more for very narrow rows, and a fractional
// height is rounded up, since rounding down would clip.
int valueHeight(const QString &text, int width)
{
    QTextDocument doc;
    doc.setDefaultFont(monoValueFont());
    doc.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    doc.setTextWidth(std::max(20, width));
    return int(std::ceil(doc.size().height()));
}

const QString unavailableText = QStringLiteral(
    "Rollback isn't available for this entry. It was logged before rollback tracking existed.");
const QString reversedText = QStringLiteral("This change has already been rolled back.");
const QString nothingCapturedText =
    QStringLiteral("Rollback isn't available for this entry: no earlier values were captured.");

const QString unconfirmedText = QStringLiteral(
    "No answer came for this change, so it may or may not have been made. The next read of this zone's records "
    "settles it; until then it can't be rolled back.");

const QString closedText = QStringLiteral(
    "A read of this zone after the server could act could not settle this change, so it can't be rolled back.");

const QString unreadText = QStringLiteral(
    "This change was made, but its record could not be read yet. The next read of this zone's records fills it "
    "in; until then it can't be rolled back.");

// What a row lays out of a text kept in an entry: an older entry may hold a server's listing of megabytes,
// which measured and laid out whole holds the window for seconds on every expand. A record's value is at
// most a few kilobytes, so the bound cuts only such a text.
constexpr int shownValueLength = 4096;
constexpr int shownReasonLength = 1000;

QString shownReason(const std::optional<QString> &why)
{
    // The leading space lets the reason follow a sentence directly, and no reason adds nothing.
    // The text is cut before shownName works on it, so a huge text is not processed whole.
    return why ? QLatin1Char(' ') + shownName(cutText(*why, shownReasonLength)) : QString();
}

// Why an entry offers no rollback.
QString noRollbackText(const DNSHistoryEntry &entry, bool reversed)
{
    // The first match wins, so the order carries meaning: an entry that is both unconfirmed and
    // reversed is explained as unconfirmed, because its own outcome is still open.
    if (entry.unconfirmed)
        return unconfirmedText + shownReason(entry.waitingWhy);
    // No read of its zone could be had, or what it names was cut: the reason is the whole story.
    if (entry.cut)
        return DNSHistoryService::cutWhy;
    // Has to precede the general closed case. That one speaks of a read that could not settle the
    // change, and would put this reason behind the wrong sentence.
    if (entry.closed && entry.waitingWhy == DNSHistoryService::zoneGoneWhy)
        return DNSHistoryService::zoneGoneWhy + QStringLiteral(" It can't be rolled back.");
    if (entry.closed)
        return closedText + shownReason(entry.waitingWhy);
    if (entry.unread) // and why it still is, when a read said (its zone out of the token's reach, say)
        return unreadText + shownReason(entry.waitingWhy);
    if (reversed)
        return reversedText;
    // An edit that carries a record id gets the narrower reason, missing earlier values; whatever
    // is left falls to the general text below.
    if (entry.action == DNSHistoryAction::edited && entry.recordId.has_value())
        return nothingCapturedText;
    return unavailableText;
}

const QString unconfirmedBadge = QStringLiteral("Unconfirmed");
const QString closedBadge = QStringLiteral("Unsettled");

// Decides whether the detail ends in buttons or in an explanation. RowDetail::build and
// detailHeight both ask here, which keeps the reserved height in step with what is shown. An
// unconfirmed or closed entry is refused even when it supports a rollback otherwise.
bool offersRollback(const DNSHistoryEntry &entry, bool reversed)
{
    return entry.supportsReliableRollback() && !reversed && !entry.unconfirmed && !entry.closed;
}

// What an entry not known made sent: "add 192.0.2.81", "edit to 192.0.2.2", "delete", and for a rollback the
// change it reverses.
QString sentText(const DNSHistoryEntry &entry)
{
    QString text;
    switch (entry.action) {
    case DNSHistoryAction::added: text = QStringLiteral("add"); break;
    case DNSHistoryAction::edited: text = QStringLiteral("edit to"); break;
    case DNSHistoryAction::deleted: text = QStringLiteral("delete"); break;
    }
    // A deletion is described by the one word alone, even when the entry holds a new value.
    if (entry.action != DNSHistoryAction::deleted && entry.newValue && !entry.newValue->isEmpty())
        text += QLatin1Char(' ') + shownName(cutText(*entry.newValue, shownValueLength));
    if (entry.reversesEntryId) {
        // The reversed entry is looked up only for its date. It may no longer be in the history,
        // and then the wording does without one.
        const auto reversed = DNSHistoryService::shared().entry(*entry.reversesEntryId);
        text += reversed ? QStringLiteral(", rolling back the change of ") + HistoryRowView::absoluteText(reversed->date)
                         : QStringLiteral(", rolling back an earlier change");
    }
    return text;
}

// Height of the explanation under the detail. The 19 pixels taken off are the 13-pixel icon and
// the 6-pixel gap in infoRow: a content width of 520 leaves 501 for the text. The rectangle is
// very tall so that only its width shapes the wrapping.
int infoLineHeight(const QString &text, int width)
{
    const QFontMetrics fm(DS::systemFont(11));
    return fm.boundingRect(QRect(0, 0, std::max(20, width - 19), 10000), Qt::TextWordWrap, text).height();
}

// The label, its colour and the finished text of each detail line, in display order.
struct DetailRows
{
    QList<std::tuple<QString, DS::Color, QString>> diffs;
};

// Builds the lines that both RowDetail and detailHeight go through, so the measured text is the
// very text shown. A missing value gives no line: an entry with only a new value starts at
// "After".
DetailRows detailRows(const DNSHistoryEntry &entry)
{
    DetailRows rows;
    if (entry.oldValue)
        rows.diffs.append({QStringLiteral("Before"), DS::Color::red, shownName(cutText(*entry.oldValue, shownValueLength))});
    // A change not known made shows what was sent, not what the record became; the writer's note speaks of it as
    // made ("Record added") and shows once it is.
    if (entry.unconfirmed || entry.closed) {
        rows.diffs.append({QStringLiteral("Sent"), DS::Color::green, sentText(entry)});
        return rows;
    }
    if (entry.newValue)
        rows.diffs.append({QStringLiteral("After"), DS::Color::green, shownName(cutText(*entry.newValue, shownValueLength))});
    if (entry.comment)
        rows.diffs.append({QStringLiteral("Note"), DS::Color::secondaryLabel, cutText(*entry.comment, shownReasonLength)});
    return rows;
}

// A one-pixel separator line (painted, so it shows on the row's clear background).
class LineWidget : public QWidget
{
public:
    // detailHeight counts this one pixel as its divider.
    LineWidget() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DS::color(DS::Color::separator));
    }
};

// The live expanded part of a DNS row.
class RowDetail : public QWidget
{
public:
    RowDetail(QWidget *parent, std::function<void()> onToggle) : QWidget(parent), m_onToggle(std::move(onToggle))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
        m_layout = new QVBoxLayout(this);
        // No top margin, since the widget starts right below the summary. The side insets and the
        // bottom margin are part of the sums in detailHeight.
        m_layout->setContentsMargins(detailInset, 0, detailInset, detailBottom);
        m_layout->setSpacing(detailSpacing);
    }

    // Fills the widget, or keeps what is there when nothing that shapes it has changed. It is
    // reached on every geometry update as well as on data changes, so rebuilding each time would
    // throw away a text selection and replace the buttons under the pointer.
    void build(const DNSHistoryEntry &entry, int batchSize, bool busy, bool reversed, int width,
               std::function<void()> onRollback, std::function<void()> onRollbackBatch)
    {
        // The busy flag is left out of this comparison because it alters no layout; it is applied
        // to the existing buttons instead. A new field that changes the detail's text or height
        // has to be compared here, or an open row keeps showing the old content.
        const bool sameShape = m_built && m_entryId == entry.id && m_batchSize == batchSize && m_reversed == reversed
                            && m_width == width && m_unconfirmed == entry.unconfirmed && m_unread == entry.unread
                            && m_closed == entry.closed && m_waitingWhy == entry.waitingWhy;
        if (sameShape) {
            for (QPushButton *b : std::as_const(m_buttons))
                b->setEnabled(!busy);
            return;
        }
        m_built = true;
        m_entryId = entry.id;
        m_batchSize = batchSize;
        m_reversed = reversed;
        m_unconfirmed = entry.unconfirmed;
        m_unread = entry.unread;
        m_closed = entry.closed;
        m_waitingWhy = entry.waitingWhy;
        m_width = width;
        // The list is emptied before the widgets are scheduled for deletion, so it never points at
        // a button that is going away.
        m_buttons.clear();
        // takeAt hands over ownership of the layout item, which is deleted on the spot. Its widget
        // goes through deleteLater, so one whose event is still being handled is not destroyed in
        // the middle of it.
        while (QLayoutItem *item = m_layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }

        // With insets of 40 on both sides, a width of 600 leaves 520 for the content.
        const int contentWidth = width - 2 * detailInset;
        for (const auto &[label, color, value] : detailRows(entry).diffs)
            m_layout->addWidget(diffRow(label, color, value, contentWidth));

        auto *time = new QLabel(HistoryRowView::absoluteText(entry.date));
        time->setFont(DS::monospacedSystemFont(10));
        time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setLabelColor(time, DS::color(DS::Color::secondaryLabel, 0.6));
        m_layout->addWidget(time);

        m_layout->addWidget(new LineWidget);

        if (offersRollback(entry, reversed)) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            m_buttons.append(button(QStringLiteral("Roll Back This Change"), QStringLiteral("arrow.uturn.backward"), onRollback));
            h->addWidget(m_buttons.last());
            // A batch of one would only repeat the first button, and without a batch id there is
            // nothing to ask for.
            if (batchSize >= 2 && entry.batchId) {
                m_buttons.append(button(HistoryRowView::batchButtonTitle(batchSize),
                                        QStringLiteral("arrow.uturn.backward.circle"), onRollbackBatch));
                h->addWidget(m_buttons.last());
            }
            h->addStretch();
            // The whole line has the height of one button, however many it holds, which is what
            // detailHeight adds for it.
            row->setFixedHeight(buttonHeight);
            m_layout->addWidget(row);
            // New buttons start enabled, so a detail built during a rollback has to be disabled
            // here.
            for (QPushButton *b : std::as_const(m_buttons))
                b->setEnabled(!busy);
        } else {
            m_layout->addWidget(infoRow(noRollbackText(entry, reversed), contentWidth));
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click on the row's background folds it, as a click on the summary does.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle) {
            m_onToggle();
            GestureGuard::endGesture();
        }
    }

private:
    // Makes one line of the detail: a fixed-width label and a read-only, selectable text box whose
    // height is set to show its whole value.
    QWidget *diffRow(const QString &label, DS::Color color, const QString &value, int contentWidth)
    {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *name = new QLabel(label);
        name->setFont(DS::systemFont(11, QFont::DemiBold));
        name->setFixedWidth(labelColumn);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setLabelColor(name, DS::color(color));
        h->addWidget(name, 0, Qt::AlignTop);

        auto *text = new QTextEdit;
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFrameShape(QFrame::NoFrame);
        // The box is already as tall as its text. A scroll bar would take width from it and wrap
        // the text differently from the measurement.
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text->document()->setDocumentMargin(0);
        text->setFont(monoValueFont());
        const QColor primary = DS::color(DS::Color::primaryLabel);
        text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(primary.name()));
        text->setPlainText(value);
        // The same sum as in detailHeight, where 8 is this row's spacing: a content width of 520
        // gives 520 - 44 - 8 = 468. Both have to change together.
        const int valueWidth = contentWidth - labelColumn - 8;
        text->setFixedHeight(valueHeight(value, valueWidth));
        h->addWidget(text, 1);
        row->setFixedHeight(valueHeight(value, valueWidth));
        return row;
    }

    QWidget *infoRow(const QString &message, int contentWidth)
    {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        const QColor secondary = DS::color(DS::Color::secondaryLabel);
        auto *icon = new QLabel;
        icon->setPixmap(Symbols::pixmap(QStringLiteral("info.circle"), 13, secondary, devicePixelRatioF()));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(message);
        text->setFont(DS::systemFont(11));
        text->setWordWrap(true);
        setLabelColor(text, secondary);
        h->addWidget(text, 1);
        row->setFixedHeight(infoLineHeight(message, contentWidth));
        return row;
    }

    QPushButton *button(const QString &title, const QString &symbol, const std::function<void()> &onClick)
    {
        auto *b = new QPushButton(Symbols::tinted(symbol, DS::color(DS::Color::primaryLabel), 12), title);
        b->setFont(DS::systemFont(11, QFont::DemiBold));
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(buttonHeight);
        // The connection keeps its own copy of the callback and ends with the button.
        QObject::connect(b, &QPushButton::clicked, b, [onClick] { onClick(); });
        return b;
    }

    std::function<void()> m_onToggle;
    QVBoxLayout *m_layout = nullptr;
    QList<QPushButton *> m_buttons;
    // From here on, mostly what the last build() was given, compared on the next call. m_built
    // makes the first call build whatever the values are.
    bool m_built = false;
    QUuid m_entryId;
    int m_batchSize = -1;
    bool m_reversed = false;
    bool m_unconfirmed = false;
    bool m_unread = false;
    bool m_closed = false;
    std::optional<QString> m_waitingWhy;
    int m_width = -1;
};

// Height of the folded part, used for sizing, painting, the chevron and the top of the detail.
// Name and zone heights of 17 and 15 give a block of 17 + 3 + 15 = 35, raised to the 36 of the
// round badge, plus 24 of padding: 60. It is computed afresh on each call because the fonts come
// from the user's preferences.
int summaryHeightFor()
{
    auto &prefs = UserPreferencesService::shared();
    const QFontMetrics name(prefs.getSemiboldFont(14));
    const QFontMetrics zone(prefs.getFont(12));
    const int block = std::max(name.height(), 16) + 3 + std::max(zone.height(), QFontMetrics(DS::systemFont(11)).height());
    return std::max(36, block) + 24;
}

// A corner radius of half the height gives fully round ends. An invalid border colour, such as a
// default QColor, means no outline.
void drawCapsule(QPainter *p, const QRectF &rect, const QColor &fill, const QColor &border)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p->fillPath(path, fill);
    if (border.isValid()) {
        // drawPath also fills with the current brush, and paint leaves one set from the round
        // badge; it would tint the capsule a second time.
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(border, 0.5));
        p->drawPath(path);
    }
}

// Draws a small capsule badge with text; returns its width.
int drawBadge(QPainter *p, int x, int centerY, const QString &text, const QColor &textColor, const QColor &fill,
              const QColor &border)
{
    const QFont font = DS::systemFont(9, QFont::Bold);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text) + 10;
    const int h = fm.height() + 4;
    const QRectF rect(x, centerY - h / 2.0, w, h);
    drawCapsule(p, rect, fill, border);
    p->setFont(font);
    p->setPen(textColor);
    p->drawText(rect, Qt::AlignCenter, text);
    return w;
}

// Has to give the same width as drawBadge, with its font and its 10 pixels of padding, because
// paint reserves the room by this before anything is drawn.
int badgeWidth(const QString &text)
{
    return QFontMetrics(DS::systemFont(9, QFont::Bold)).horizontalAdvance(text) + 10;
}

} // namespace

HistoryRowView::HistoryRowView(QObject *parent) : QStyledItemDelegate(parent) {}

namespace {

// Meant for automation rows: the model answers LogRole with nothing for a DNS row, which would
// give the id of an empty log.
QString runId(const QModelIndex &index)
{
    return index.data(HistoryRowView::LogRole).value<AutomationLog>().id;
}

} // namespace

// Slides an automation row open or shut. Each step emits sizeHintChanged, on which the view asks
// sizeHint again, and that reads the current fraction through expansion(). DNS rows return at
// once, as their height follows the expanded flag directly.
void HistoryRowView::animateExpansion(const QModelIndex &index, bool expanded)
{
    if (index.data(IsDNSRole).toBool())
        return;
    const QString id = runId(index);
    // From where a running animation stands (a quick second click turns it round), else the old state.
    qreal from = expanded ? 0.0 : 1.0;
    // Closing a row whose opening has reached 0.4 runs from 0.4 down to 0 instead of jumping to 1
    // first.
    if (QVariantAnimation *running = m_expansions.take(id)) {
        from = running->currentValue().toReal();
        // stop() does not emit finished, so the handler below will not delete this animation; it
        // has to be done here.
        running->stop();
        running->deleteLater();
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(AutomationLogRow::expandDurationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(expanded ? 1.0 : 0.0);
    // The rows may change while the animation runs. A persistent index follows its row, and once
    // that row is gone or the model is reset it turns invalid and the handlers emit nothing.
    const QPersistentModelIndex row(index);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, row] {
        if (row.isValid())
            emit sizeHintChanged(row);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, id, animation, row] {
        // Removes only its own entry, as the same run may have a newer animation by then. The
        // signal after it makes the view measure once more, now from the stored state, since
        // expansion() finds no animation left.
        if (m_expansions.value(id) == animation)
            m_expansions.remove(id);
        animation->deleteLater();
        if (row.isValid())
            emit sizeHintChanged(row);
    });
    // Stored before start(), which may report a value at once; the sizeHint call that follows has
    // to find the animation here.
    m_expansions.insert(id, animation);
    animation->start();
}

// 0 is folded and 1 is open. A running animation outranks the model's flag, which already holds
// the end state while the row is still moving.
qreal HistoryRowView::expansion(const QModelIndex &index) const
{
    if (const QVariantAnimation *running = m_expansions.value(runId(index)))
        return running->currentValue().toReal();
    return index.data(ExpandedRole).toBool() ? 1.0 : 0.0;
}

QVariantAnimation *HistoryRowView::expansionAnimation(const QModelIndex &index) const
{
    return m_expansions.value(runId(index));
}

QDateTime HistoryRowView::now() const
{
    // A valid m_now stands in for the clock, which holds the relative times at a fixed moment.
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

bool HistoryRowView::isExpandable(const DNSHistoryEntry &entry)
{
    // A change not known made always has what it sent to show.
    return entry.oldValue.has_value() || entry.newValue.has_value() || entry.unconfirmed || entry.closed;
}

QString HistoryRowView::batchButtonTitle(int batchSize)
{
    return QStringLiteral("Roll Back All %1 in This Batch").arg(batchSize);
}

// Picks the largest fitting unit and drops the remainder: 90 seconds give "1 min. ago", 10 days "1
// wk. ago". Months count as 30 days and years as 365, so 364 days read "12 mo. ago".
QString HistoryRowView::relativeText(const QDateTime &date, const QDateTime &now)
{
    const qint64 delta = date.secsTo(now);
    const qint64 span = std::llabs(delta);
    QString amount;
    if (span < 60)
        amount = QStringLiteral("%1 sec.").arg(span);
    else if (span < 3600)
        amount = QStringLiteral("%1 min.").arg(span / 60);
    else if (span < 86400)
        amount = QStringLiteral("%1 hr.").arg(span / 3600);
    else if (span < 7 * 86400)
        amount = span / 86400 == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(span / 86400);
    else if (span < 30 * 86400)
        amount = QStringLiteral("%1 wk.").arg(span / (7 * 86400));
    else if (span < 365 * 86400)
        amount = QStringLiteral("%1 mo.").arg(span / (30 * 86400));
    else
        amount = QStringLiteral("%1 yr.").arg(span / (365 * 86400));
    // Equal times count as past, "0 sec. ago". A date ahead of now, as with clocks that disagree,
    // reads "in 5 min."
    return delta >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QString HistoryRowView::absoluteText(const QDateTime &date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // The locale's short time, without seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Covers locales that separate seconds with a colon and those that use a dot: "h:mm:ss AP"
    // becomes "h:mm AP".
    timeFormat.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
         + locale.toString(local.time(), timeFormat);
}

// Repeats the centring that paint uses for the time and the chevron as one block. With a centre of
// 30 and a time height of 12, the block is 12 + 2 + 10 = 24 tall and starts at 18, which puts the
// chevron at 32.
QRect HistoryRowView::chevronRect(const QRect &row)
{
    const int timeH = QFontMetrics(UserPreferencesService::shared().getFont(10)).height();
    const int centerY = row.top() + summaryHeightFor() / 2;
    const int trailingTop = centerY - (timeH + 2 + chevronSide) / 2;
    return QRect(row.right() - 16 - chevronSide, trailingTop + timeH + 2, chevronSide, chevronSide);
}

// Predicts how tall RowDetail will be, without creating it, by adding up the same pieces in the
// same order: the value lines, the time, the divider, then the buttons or the explanation.
// Anything added to build() has to be added here as well.
int HistoryRowView::detailHeight(const DNSHistoryEntry &entry, int batchSize, bool reversed, int width)
{
    // The batch button shares a line with the first one, so the batch size does not change the
    // height.
    Q_UNUSED(batchSize);
    const int contentWidth = width - 2 * detailInset;
    int height = 0;
    int items = 0;
    for (const auto &row : detailRows(entry).diffs) {
        height += valueHeight(std::get<2>(row), contentWidth - labelColumn - 8);
        ++items;
    }
    height += QFontMetrics(DS::monospacedSystemFont(10)).height();
    height += 1; // divider
    items += 2;
    if (offersRollback(entry, reversed))
        height += buttonHeight;
    else
        height += infoLineHeight(noRollbackText(entry, reversed), contentWidth);
    items += 1;
    // Gaps lie only between items. Two value lines make 2 + 2 + 1 = 5 items, hence 4 gaps of 8
    // pixels, 32 in all, plus the bottom margin of 12.
    return height + (items - 1) * detailSpacing + detailBottom;
}

QSize HistoryRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The detail wraps to the list's width, which the option does not always carry.
    int width = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    if (width <= 0)
        width = 600;
    // The fraction from expansion() goes into the height, so each animation step gives the row a
    // new size.
    if (!index.data(IsDNSRole).toBool())
        return {width, AutomationLogRow::height(index.data(LogRole).value<AutomationLog>(), expansion(index), width)};
    int height = summaryHeightFor();
    // An open DNS row takes its full height at once: the summary plus everything the hosted detail
    // needs.
    if (index.data(ExpandedRole).toBool()) {
        const auto entry = index.data(EntryRole).value<DNSHistoryEntry>();
        height += detailHeight(entry, index.data(BatchSizeRole).toInt(), index.data(ReversedRole).toBool(), width);
    }
    return {width, height};
}

void HistoryRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Automation rows are drawn in full by AutomationLogRow, including their opening part. For DNS
    // rows the code below paints only the summary and the divider, because the open part is a live
    // widget lying over the row.
    if (!index.data(IsDNSRole).toBool()) {
        AutomationLogRow::paint(painter, option.rect, index.data(LogRole).value<AutomationLog>(), expansion(index),
                                option.state & QStyle::State_MouseOver, now());
        return;
    }
    auto &prefs = UserPreferencesService::shared();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, DS::color(DS::Color::controlBackground, 0.5));

    // Everything is centred on the summary's height, not on the rectangle's, which also takes in
    // the detail when the row is open. Centring on the latter would make the text jump down on
    // expanding.
    const int sumH = summaryHeightFor();
    const int centerY = rect.top() + sumH / 2;
    const QColor secondary = DS::color(DS::Color::secondaryLabel);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool isDNS = index.data(IsDNSRole).toBool();

    QColor accent;
    QString symbol, line1, actionText, line2;
    DNSHistoryEntry entry;
    int batchSize = 0;
    if (isDNS) {
        entry = index.data(EntryRole).value<DNSHistoryEntry>();
        batchSize = index.data(BatchSizeRole).toInt();
        const ActionStyle style = actionStyle(entry.action);
        accent = DS::color(style.color);
        symbol = QString::fromLatin1(style.symbol);
        line1 = shownRowText(entry.recordName);
        actionText = QString::fromLatin1(style.text);
        line2 = shownRowText(entry.zoneName);
    } else {
        accent = DS::color(DS::Color::purple);
        symbol = QStringLiteral("bolt.circle.fill");
        line1 = index.data(RunTitleRole).toString();
        actionText = QStringLiteral("Automation");
        line2 = index.data(RunSubtitleRole).toString();
    }

    // Action badge.
    const QRectF circle(rect.left() + 16, centerY - 18, 36, 36);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DS::withOpacity(accent, 0.12));
    painter->drawEllipse(circle);
    const QPixmap icon = Symbols::pixmap(symbol, 18, accent, dpr);
    painter->drawPixmap(QPointF(circle.center().x() - 9, circle.center().y() - 9), icon);

    // Trailing block: relative time and, for expandable rows, the chevron.
    const QFont timeFont = prefs.getFont(10);
    const QString when = relativeText(index.data(DateRole).toDateTime(), now());
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(when);
    const bool expandable = isDNS && isExpandable(entry);
    const int right = rect.right() - 16;
    const int timeH = QFontMetrics(timeFont).height();
    const int chevronSize = chevronSide;
    // For an expandable row this has to agree with chevronRect, which places the chevron on its
    // own. Without a chevron, the time alone is centred.
    const int trailingH = expandable ? timeH + 2 + chevronSize : timeH;
    const int trailingTop = centerY - trailingH / 2;
    painter->setFont(timeFont);
    painter->setPen(secondary);
    painter->drawText(QRect(right - timeWidth, trailingTop, timeWidth, timeH), Qt::AlignRight | Qt::AlignVCenter, when);
    if (expandable) {
        const bool expanded = index.data(ExpandedRole).toBool();
        const QPixmap chevron = Symbols::pixmap(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                                chevronSize, secondary, dpr);
        painter->drawPixmap(chevronRect(rect).topLeft(), chevron);
    }

    // Two-line block.
    const int left = rect.left() + 16 + 36 + 12;
    // The text ends 12 pixels before the time, so a longer time such as "10 months" away from a
    // short one narrows the name and the zone.
    const int textRight = right - timeWidth - 12;
    const QFont nameFont = prefs.getSemiboldFont(14);
    const QFont zoneFont = prefs.getFont(12);
    const QFont actionFont = DS::systemFont(11, QFont::DemiBold);
    const int line1H = std::max(QFontMetrics(nameFont).height(), 16);
    const int line2H = std::max(QFontMetrics(zoneFont).height(), QFontMetrics(actionFont).height());
    const int blockTop = centerY - (line1H + 3 + line2H) / 2;

    // The badges are measured before the name is drawn, so that a long name is shortened to make
    // room for them. Each costs its own width and a gap of 6.
    int badges = 0;
    const QString type = isDNS ? entry.recordType : QString();
    if (!type.isEmpty())
        badges += 6 + badgeWidth(type);
    if (batchSize > 1)
        badges += 6 + badgeWidth(QStringLiteral("Bulk"));
    const bool unconfirmed = isDNS && entry.unconfirmed;
    const bool closed = isDNS && entry.closed;
    if (unconfirmed)
        badges += 6 + badgeWidth(unconfirmedBadge);
    if (closed)
        badges += 6 + badgeWidth(closedBadge);
    // With the text between 64 and 400 and 60 pixels of badges, 276 remain for the name. It keeps
    // at least 20, even where the row is too narrow for everything.
    const int nameRoom = std::max(20, textRight - left - badges);
    painter->setFont(nameFont);
    painter->setPen(DS::color(DS::Color::primaryLabel));
    const QString shownName = elidedName(QFontMetrics(nameFont), line1, nameRoom);
    // The width of the shortened text, not of the room, so the first badge follows right after a
    // short name. The 2 extra pixels in the drawing rectangle are slack against clipping the last
    // letter.
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(shownName);
    painter->drawText(QRect(left, blockTop, nameWidth + 2, line1H), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    int x = left + nameWidth + 6;
    const int line1Center = blockTop + line1H / 2;
    if (!type.isEmpty())
        x += drawBadge(painter, x, line1Center, type, secondary, DS::color(DS::Color::controlBackground),
                       DS::color(DS::Color::separator)) + 6;
    if (batchSize > 1) {
        const QColor orange = DS::color(DS::Color::orange);
        x += drawBadge(painter, x, line1Center, QStringLiteral("Bulk"), orange, DS::withOpacity(orange, 0.12), QColor()) + 6;
    }
    // May or may not have been made: said on the summary too, not only in the detail.
    if (unconfirmed) {
        const QColor yellow = DS::color(DS::Color::yellow);
        drawBadge(painter, x, line1Center, unconfirmedBadge, secondary, DS::withOpacity(yellow, 0.2), QColor());
    }
    if (closed)
        drawBadge(painter, x, line1Center, closedBadge, secondary, DS::color(DS::Color::controlBackground),
                  DS::color(DS::Color::separator));

    const int line2Top = blockTop + line1H + 3;
    painter->setFont(actionFont);
    painter->setPen(accent);
    const int actionWidth = QFontMetrics(actionFont).horizontalAdvance(actionText);
    painter->drawText(QRect(left, line2Top, actionWidth + 2, line2H), Qt::AlignLeft | Qt::AlignVCenter, actionText);
    x = left + actionWidth + 4;
    painter->setPen(secondary);
    const QString dot = QStringLiteral("·");
    painter->drawText(QRect(x, line2Top, 10, line2H), Qt::AlignLeft | Qt::AlignVCenter, dot);
    // The dot is still drawn in the action's font, so it is measured in that one; the zone's font
    // is set only afterwards.
    x += QFontMetrics(actionFont).horizontalAdvance(dot) + 4;
    painter->setFont(zoneFont);
    const QString zone = elidedName(QFontMetrics(zoneFont), line2, std::max(20, textRight - x));
    painter->drawText(QRect(x, line2Top, textRight - x, line2H), Qt::AlignLeft | Qt::AlignVCenter, zone);

    // Divider below the row, indented past the badge.
    painter->setPen(QPen(DS::color(DS::Color::separator), 1));
    // Half a pixel down puts a one-pixel antialiased line exactly on the row's last pixel line
    // instead of smearing it over two. updateEditorGeometry leaves that line free.
    painter->drawLine(QPointF(rect.left() + dividerIndent, rect.bottom() + 0.5), QPointF(rect.right(), rect.bottom() + 0.5));
    painter->restore();
}

// Toggles a row on the release of the left button inside it. In an open DNS row the hosted detail
// covers the lower part and handles its own clicks, so what arrives here concerns the summary.
bool HistoryRowView::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            const bool expandable = index.data(IsDNSRole).toBool()
                                  ? isExpandable(index.data(EntryRole).value<DNSHistoryEntry>())
                                  : AutomationLogRow::isExpandable(index.data(LogRole).value<AutomationLog>());
            if (expandable) {
                // The state changes only through the model, whose signals tell the view and other
                // listeners; the delegate keeps no flag of its own.
                model->setData(index, !index.data(ExpandedRole).toBool(), ExpandedRole);
                // The row opened or closed under the pointer: the rest of a double-click acts on nothing.
                GestureGuard::endGesture();
            }
            // The release counts as handled even on a row with nothing to open, so the base class
            // does not act on it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Uses the view's editor mechanism to host the live detail; nothing is edited. The widget starts
// empty and is filled by setEditorData. Its callback holds a persistent index, as the row's number
// may shift while it is open, and always passes false because the detail belongs to an open row.
QWidget *HistoryRowView::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QPersistentModelIndex persistent(index);
    // index.model() is const, but folding the row needs setData.
    auto *model = const_cast<QAbstractItemModel *>(index.model());
    return new RowDetail(parent, [persistent, model] {
        if (persistent.isValid())
            model->setData(persistent, false, ExpandedRole);
    });
}

void HistoryRowView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The cast relies on createEditor, which makes no other kind of widget.
    auto *detail = static_cast<RowDetail *>(editor);
    const auto entry = index.data(EntryRole).value<DNSHistoryEntry>();
    // The width of the parent, not of the editor, which may not have its final size yet. For a
    // view's editor the parent is the viewport, so the text wraps at the width that sizeHint
    // measured with.
    const int width = editor->parentWidget() ? editor->parentWidget()->width() : 600;
    const QUuid id = entry.id;
    const QString batchId = entry.batchId.value_or(QString());
    // The callbacks carry the ids by value and a guarded pointer, so a click needs neither the
    // entry nor the index, and does nothing once the delegate is gone.
    QPointer<HistoryRowView> self(const_cast<HistoryRowView *>(this));
    detail->build(entry, index.data(BatchSizeRole).toInt(), index.data(BusyRole).toBool(),
                  index.data(ReversedRole).toBool(), width,
                  [self, id] { if (self) emit self->rollbackRequested(id); },
                  [self, batchId] { if (self) emit self->rollbackBatchRequested(batchId); });
}

void HistoryRowView::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int top = summaryHeightFor();
    // The summary above and the last pixel line below stay with paint. A 200-pixel row with a
    // 60-pixel summary puts the detail at 60 with a height of 139. The lower bound of 0 covers a
    // row that is no taller than its summary.
    editor->setGeometry(option.rect.left(), option.rect.top() + top, option.rect.width(),
                        std::max(0, option.rect.height() - top - 1));
    // The width decides wrapping; rebuild when it changed.
    setEditorData(editor, index);
}
