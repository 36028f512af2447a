/*
 * Turns one automation run into display texts and paints them as a list row. lines() reduces the
 * log to what is shown; height() and paint() both start from it and share headerHeight() and
 * resultsHeight(), so the height reserved for a row matches what is drawn into it. The header
 * holds a status tile, a text column and a right-aligned trailing column, and the action results
 * follow below it as far as the row is expanded. Nothing is kept between calls, so the caller
 * passes the expansion, the hover state and the current time each time.
 */
#include "views/history/AutomationLogRow.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DisplayFormat.h"
#include "views/components/ElidedName.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

using DS = DesignSystem;

constexpr int margin = 16;
constexpr int tile = 36;
constexpr int textLeft = margin + tile + 12;
constexpr int resultLineGap = 2;
constexpr int resultGap = 8;

QFont titleFont() { return UserPreferencesService::shared().getSemiboldFont(14); }
QFont subtitleFont() { return UserPreferencesService::shared().getFont(12); }
QFont smallFont() { return DS::systemFont(11); }
QFont smallSemibold() { return DS::systemFont(11, QFont::DemiBold); }
QFont monoFont() { return DS::monospacedSystemFont(11); }

int lineH(const QFont &font) { return QFontMetrics(font).height(); }

// Height of the part that shows even when collapsed: the taller of the tile and the text block,
// plus 12 above and below. paint() repeats the text sum as textH, and both must change together or
// the text no longer sits inside the header.
int headerHeight(const AutomationLogRow::Lines &l)
{
    int h = lineH(titleFont()) + 2 + lineH(subtitleFont());
    if (l.triggerCapsule)
        h += 4 + lineH(smallSemibold()) + 4;
    if (l.errorLine)
        h += 4 + std::min(2, 2) * lineH(smallFont());
    return std::max(tile, h) + 24;
}

int resultsHeight(const AutomationLogRow::Lines &l)
{
    if (l.results.isEmpty())
        return 0;
    const int one = lineH(smallSemibold()) + resultLineGap + lineH(smallFont());
    // Gaps lie only between results, and the 12 is extra room at the end: three results take three
    // blocks, 2 * 8 and 12.
    return int(l.results.size()) * one + int(l.results.size() - 1) * resultGap + 12;
}

} // namespace

bool AutomationLogRow::isExpandable(const AutomationLog &log)
{
    return log.actionResults && !log.actionResults->isEmpty();
}

AutomationLogRow::Lines AutomationLogRow::lines(const AutomationLog &log)
{
    Lines l;
    l.success = log.success;
    // Every text is bounded and written out before a row measures it: a run's zone name or detail is the
    // server's.
    l.title = shownRowText(log.ruleName.value_or(log.zoneName));
    l.subtitle = shownRowText(log.recordName);
    if (log.triggerSource)
        l.triggerCapsule = shownRowText(*log.triggerSource);
    // An expandable run lists its errors by action, so the run's own message gets a line only when
    // there are no results to open.
    if (!log.success && !isExpandable(log) && log.errorMessage)
        l.errorLine = BoundedText::shown(*log.errorMessage, BoundedText::fieldChars);
    if (log.oldIP)
        l.oldIP = BoundedText::shown(*log.oldIP, BoundedText::valueChars);
    l.newIP = BoundedText::shown(log.newIP, BoundedText::valueChars);
    l.expandable = isExpandable(log);
    if (log.actionResults)
        for (const AutomationActionResult &result : *log.actionResults)
            l.results << ResultLine{result.success, displayName(result.actionType),
                                    shownRowText(result.zoneName.value_or(QString())),
                                    shownRowText(result.errorMessage.value_or(result.detail))};
    return l;
}

int AutomationLogRow::height(const AutomationLog &log, qreal expansion, int width)
{
    Q_UNUSED(width);
    const Lines l = lines(log);
    const qreal shown = std::clamp(expansion, 0.0, 1.0);
    // With a header of 70 and results of 90, an expansion of 0.5 gives 70 + 45 = 115. The width
    // plays no part, because long texts are cut or confined to a fixed number of lines instead of
    // making the row taller.
    return headerHeight(l) + (l.expandable ? qRound(shown * resultsHeight(l)) : 0);
}

void AutomationLogRow::paint(QPainter *p, const QRect &rect, const AutomationLog &log, qreal expansion, bool hovered,
                             const QDateTime &now)
{
    const Lines l = lines(log);
    expansion = std::clamp(expansion, 0.0, 1.0);
    const bool expanded = expansion >= 0.5;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (hovered)
        p->fillRect(rect, DS::color(DS::Color::controlBackground, 0.5));
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QColor secondary = DS::color(DS::Color::secondaryLabel);
    const QColor primaryText = DS::color(DS::Color::primaryLabel);
    const QColor accent = UserPreferencesService::shared().getPrimaryColor();
    const QColor green = DS::color(DS::Color::green);
    const QColor red = DS::color(DS::Color::red);
    const int headH = headerHeight(l);

    // Status tile.
    const QColor status = l.success ? green : red;
    const QRectF tileRect(rect.left() + margin, rect.top() + (headH - tile) / 2.0, tile, tile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tileRect, 8, 8);
    p->fillPath(tilePath, DS::withOpacity(status, 0.12));
    p->drawPixmap(QPointF(tileRect.center().x() - 9, tileRect.center().y() - 9),
                  Symbols::pixmap(l.success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 18,
                                  status, dpr));

    // Trailing column: address, time, chevron.
    const int right = rect.right() - margin;
    const QString when = DisplayFormat::relativeTime(log.timestamp, now);
    const int timeW = QFontMetrics(smallFont()).horizontalAdvance(when);
    int trailingW = timeW;
    QString ipText;
    if (l.oldIP)
        ipText = *l.oldIP + QStringLiteral("  →  ") + l.newIP;
    else
        ipText = l.newIP;
    // The address is measured as one string, arrow included, so that its parts can be laid out
    // from a common left edge and still end at the right margin.
    const int ipW = QFontMetrics(monoFont()).horizontalAdvance(ipText);
    trailingW = std::max(trailingW, ipW);
    // From here on this count hides the lines() function. Address, time and chevron make three
    // lines and two gaps of 2.
    const int lines = (ipText.isEmpty() ? 0 : 1) + 1 + (l.expandable ? 1 : 0);
    const int trailingH = lines * lineH(smallFont()) + (lines - 1) * 2;
    int y = rect.top() + (headH - trailingH) / 2;
    if (!ipText.isEmpty()) {
        p->setFont(monoFont());
        int x = right - ipW;
        if (l.oldIP) {
            const QString oldText = *l.oldIP;
            p->setPen(secondary);
            p->drawText(QRect(x, y, ipW, lineH(monoFont())), Qt::AlignLeft | Qt::AlignVCenter, oldText);
            // Steps over the old address and its two spaces as measured text. The arrow is an icon
            // centred in the width its character would take, so the new address starts where the
            // measured string has it.
            x += QFontMetrics(monoFont()).horizontalAdvance(oldText + QStringLiteral("  "));
            const int arrowW = QFontMetrics(monoFont()).horizontalAdvance(QStringLiteral("→"));
            p->drawPixmap(QPointF(x + (arrowW - 10) / 2.0, y + (lineH(monoFont()) - 10) / 2.0),
                          Symbols::pixmap(QStringLiteral("arrow.right"), 10, secondary, dpr));
            x += QFontMetrics(monoFont()).horizontalAdvance(QStringLiteral("→  "));
        }
        p->setPen(accent);
        p->drawText(QRect(x, y, right - x + 1, lineH(monoFont())), Qt::AlignLeft | Qt::AlignVCenter, l.newIP);
        y += lineH(smallFont()) + 2;
    }
    p->setFont(smallFont());
    p->setPen(secondary);
    p->drawText(QRect(right - timeW, y, timeW + 1, lineH(smallFont())), Qt::AlignRight | Qt::AlignVCenter, when);
    y += lineH(smallFont()) + 2;
    if (l.expandable)
        p->drawPixmap(QPointF(right - 10, y + 1),
                      Symbols::pixmap(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 10, secondary, dpr));

    // Text column.
    const int left = rect.left() + textLeft;
    const int textRight = right - trailingW - 12;
    // The trailing column takes its space first, as wide as the wider of address and time. The
    // floor of 40 keeps the text's width positive in a very narrow row, where the text then
    // reaches into that column.
    const int width = std::max(40, textRight - left);
    int textH = lineH(titleFont()) + 2 + lineH(subtitleFont());
    if (l.triggerCapsule)
        textH += 4 + lineH(smallSemibold()) + 4;
    if (l.errorLine)
        textH += 4 + 2 * lineH(smallFont());
    // The trailing column has moved y, so the text block starts anew, centred in the header by its
    // own height.
    y = rect.top() + (headH - textH) / 2;
    p->setFont(titleFont());
    p->setPen(primaryText);
    p->drawText(QRect(left, y, width, lineH(titleFont())), Qt::AlignLeft | Qt::AlignVCenter,
                elidedName(QFontMetrics(titleFont()), l.title, width));
    y += lineH(titleFont()) + 2;
    p->setFont(subtitleFont());
    p->setPen(secondary);
    p->drawText(QRect(left, y, width, lineH(subtitleFont())), Qt::AlignLeft | Qt::AlignVCenter,
                elidedName(QFontMetrics(subtitleFont()), l.subtitle, width));
    y += lineH(subtitleFont());
    if (l.triggerCapsule) {
        y += 4;
        // Cuts to the column less 7 of padding on either side, then measures the cut text, so that
        // the capsule hugs what it shows: a column of 200 leaves 186 for the text.
        const QString text = elidedServerText(QFontMetrics(smallSemibold()), *l.triggerCapsule, width - 14, Qt::ElideRight);
        const int w = QFontMetrics(smallSemibold()).horizontalAdvance(text) + 14;
        const QRectF capsule(left, y, w, lineH(smallSemibold()) + 4);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p->fillPath(path, DS::color(DS::Color::controlBackground));
        p->setPen(QPen(DS::color(DS::Color::separator), 0.5));
        p->drawPath(path);
        p->setFont(smallSemibold());
        p->setPen(secondary);
        p->drawText(capsule, Qt::AlignCenter, text);
        y += int(capsule.height());
    }
    if (l.errorLine) {
        y += 4;
        p->setFont(smallFont());
        p->setPen(red);
        // The message may wrap into the two lines that headerHeight() reserves; drawText() clips
        // what goes beyond the rectangle.
        p->drawText(QRect(left, y, width, 2 * lineH(smallFont())), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    *l.errorLine);
    }

    // Action results.
    if (expansion > 0 && l.expandable) {
        // Fades in and moves down from the header's edge while the row grows.
        p->save();
        // While the results slide they start above the header's edge, and the clip keeps them off
        // the header. The max() avoids a negative height when the rectangle is shorter than the
        // header.
        p->setClipRect(QRect(rect.left(), rect.top() + headH, rect.width(), std::max(0, rect.height() - headH)));
        // Multiplied rather than set, so that an opacity already on the painter still counts.
        p->setOpacity(p->opacity() * expansion);
        // The shift is half of the part still hidden: with results of 100 and an expansion of 0.5
        // they start 25 above the edge, and at 1 exactly on it.
        y = rect.top() + headH - qRound((1.0 - expansion) * resultsHeight(l) * 0.5);
        for (const ResultLine &result : l.results) {
            const QColor c = result.success ? green : red;
            p->drawPixmap(QPointF(left, y + 1),
                          Symbols::pixmap(result.success ? QStringLiteral("checkmark.circle.fill")
                                                         : QStringLiteral("xmark.circle.fill"), 12, c, dpr));
            const int x = left + 18;
            p->setFont(smallSemibold());
            p->setPen(primaryText);
            p->drawText(QRect(x, y, right - x, lineH(smallSemibold())), Qt::AlignLeft | Qt::AlignVCenter, result.title);
            if (!result.zone.isEmpty()) {
                // Measured in the semibold font the title was drawn in, although the zone after it
                // uses the regular one.
                const int tw = QFontMetrics(smallSemibold()).horizontalAdvance(result.title + QStringLiteral(" "));
                p->setFont(smallFont());
                p->setPen(secondary);
                p->drawText(QRect(x + tw, y, right - x - tw, lineH(smallSemibold())), Qt::AlignLeft | Qt::AlignVCenter,
                            elidedName(QFontMetrics(smallFont()), QStringLiteral("· ") + result.zone, right - x - tw));
            }
            y += lineH(smallSemibold()) + resultLineGap;
            p->setFont(smallFont());
            p->setPen(result.success ? secondary : red);
            p->drawText(QRect(x, y, right - x, lineH(smallFont())), Qt::AlignLeft | Qt::AlignVCenter,
                        elidedServerText(QFontMetrics(smallFont()), result.message, right - x, Qt::ElideRight));
            y += lineH(smallFont()) + resultGap;
        }
        p->restore();
    }

    // Divider below the row.
    p->setPen(QPen(DS::color(DS::Color::separator), 1));
    // QRect::bottom() is the last pixel row inside the rectangle. Adding 0.5 centres the one-pixel
    // line on that row, so antialiasing does not smear it over two.
    p->drawLine(QPointF(rect.left() + textLeft, rect.bottom() + 0.5), QPointF(rect.right(), rect.bottom() + 0.5));
    p->restore();
}
