#include "views/components/PlainText.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

// Room kept free on each side of the tip: its frame, its margin and Qt's offset from the pointer.
constexpr int screenMargin = 24;
// Qt shows a tip 16 px under the pointer, or 24 px above it when it does not fit under: a tip at most this
// much shorter than half the screen always fits on one side, and never lies under the pointer (Qt hides a
// tip the pointer is over).
constexpr int pointerRoom = 24 + 16;

// Whether `line` with `piece` after it is wider than `width`. Advances summed piece by piece miss kerning and
// rounding: near the edge the line is measured whole.
bool overflows(const QString &line, int lineWidth, const QString &piece, int advance, const QFontMetrics &metrics, int width)
{
    const int near = 4 * metrics.maxWidth();
    if (lineWidth + advance <= width - near)
        return false;
    return metrics.horizontalAdvance(line + piece) > width;
}

QRect screenRoom()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

qsizetype pieceAfter(const QString &text, qsizetype at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype pieceBefore(const QString &text, qsizetype at)
{
    return text.at(at - 1).isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate() ? 2 : 1;
}

// The lines of `text` from its start, each within `width`, until `most` lines were made; `whole` tells whether
// they hold all of it. Only the characters laid into those lines are measured.
QStringList linesFromStart(const QString &text, const QFontMetrics &metrics, int width, int most, bool *whole)
{
    QStringList lines;
    QString line;
    int lineWidth = 0;
    qsizetype at = 0;
    while (at < text.size() && lines.size() < most) {
        const qsizetype length = pieceAfter(text, at);
        const QString piece = text.mid(at, length);
        at += length;
        if (piece == QLatin1String("\n")) {
            lines << line;
            line.clear();
            lineWidth = 0;
            continue;
        }
        const int advance = metrics.horizontalAdvance(piece);
        if (!line.isEmpty() && overflows(line, lineWidth, piece, advance, metrics, width)) {
            // At a space when one is in the line's second half, else where the line is full.
            const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
            if (space >= line.size() / 2) {
                lines << line.left(space);
                line = line.mid(space + 1);
            } else {
                lines << line;
                line.clear();
            }
            lineWidth = metrics.horizontalAdvance(line);
        }
        line += piece;
        lineWidth += advance;
    }
    *whole = at >= text.size() && lines.size() < most;
    if (*whole)
        lines << line;
    return lines;
}

// The last `most` lines of `text`, each within `width`, broken where they fill up from the end.
QStringList linesFromEnd(const QString &text, const QFontMetrics &metrics, int width, int most)
{
    QStringList lines;
    QString line;
    int lineWidth = 0;
    qsizetype at = text.size();
    while (at > 0 && lines.size() < most) {
        const qsizetype length = pieceBefore(text, at);
        at -= length;
        const QString piece = text.mid(at, length);
        if (piece == QLatin1String("\n")) {
            lines.prepend(line);
            line.clear();
            lineWidth = 0;
            continue;
        }
        const int advance = metrics.horizontalAdvance(piece);
        if (!line.isEmpty() && overflows(piece, advance, line, lineWidth, metrics, width)) {
            lines.prepend(line);
            line.clear();
            lineWidth = 0;
        }
        line.prepend(piece);
        lineWidth += advance;
    }
    if (lines.size() < most && !line.isEmpty())
        lines.prepend(line);
    return lines;
}

} // namespace

QString plainToolTip(const QString &text, const QString &copy)
{
    return text.isEmpty() ? text : plainToolTip(text, copy, screenRoom());
}

QString plainToolTip(const QString &text, const QString &copy, const QRect &room)
{
    if (text.isEmpty())
        return text;
    const QFontMetrics metrics(QToolTip::font());
    const int width = std::max(metrics.averageCharWidth() * 8, room.width() - 2 * screenMargin);
    // Beside the pointer: at most half the screen tall, frame and Qt's offset included.
    const int mostLines = std::max(5, ((room.height() - pointerRoom) / 2 - screenMargin) / std::max(1, metrics.lineSpacing()));
    bool whole = false;
    QStringList lines = linesFromStart(text, metrics, width, mostLines, &whole);
    if (!whole) {
        // The middle goes: the start and the end tell two names apart.
        const QString note = copy.isEmpty() ? QString() : QStringLiteral("%1 copies it whole.").arg(copy);
        const int kept = mostLines - 1 - (note.isEmpty() ? 0 : 1);
        const int head = kept / 2;
        lines = lines.mid(0, head) + QStringList{QString(QChar(0x2026))} + linesFromEnd(text, metrics, width, kept - head);
        if (!note.isEmpty())
            lines << note;
    }
    const QString joined = lines.join(QLatin1Char('\n'));
    if (!Qt::mightBeRichText(joined))
        return joined;
    // Escaped, each line kept as broken here: the tip never re-wraps it wider.
    QStringList escaped;
    for (const QString &line : std::as_const(lines))
        escaped << line.toHtmlEscaped();
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}
