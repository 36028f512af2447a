/*
 * Each outcome is written out and cut to bounded lengths once, when the list is built. Painting
 * then only fits the bounded text to the row's width, while copying goes back to the full text.
 * The model holds a line in these forms, the delegate asks the view's static shownLine for a row's
 * text, and the view reads lines from the model by row number rather than through roles. Nothing
 * changes the lines after construction. splitOutcomes stands apart: it turns one message into a
 * summary and the lines such a list takes.
 */
#include "views/components/OutcomeListView.h"

#include "models/HiddenCharacters.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/components/PressInPlace.h"
#include "views/components/TextBounds.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>

namespace {

// Joining writes it and splitOutcomes searches for it, so a change here also changes which
// messages split into a name and a detail.
const QString separator = QStringLiteral(": ");

// What a row lays out: a name of megabytes keeps both ends, a detail its start. Tooltips and copies take
// the whole line.
constexpr int drawnNameLimit = 1000;
constexpr int drawnDetailLimit = 2000;
constexpr int toolTipNameLimit = 1000;
constexpr int toolTipDetailLimit = 1000;

// The forms of one outcome, worked out once so that a repaint never handles the unbounded text.
struct Line
{
    OutcomeLine whole; // written out
    OutcomeLine drawn; // written out and bounded, a long run in the detail elided
    QString listed;    // the line as the model tells it: written out and bounded
};

// A flat, fixed list: the rows are filled in the constructor, so no change signals are needed.
class OutcomeModel : public QAbstractListModel
{
public:
    OutcomeModel(const QList<OutcomeLine> &lines, QObject *parent) : QAbstractListModel(parent)
    {
        m_lines.reserve(lines.size());
        for (const OutcomeLine &line : lines) {
            const OutcomeLine whole{shownName(line.name), shownName(line.detail)};
            // A long unbroken run in the detail (a record's name) keeps both its ends too.
            const QString detail = cutText(whole.detail, drawnDetailLimit);
            // Only the drawn form has its long runs elided; the listed form keeps them, up to the
            // same detail limit.
            m_lines.append({whole, {middleElided(whole.name, drawnNameLimit), elideLongRuns(detail, 48)},
                            join({middleElided(whole.name, drawnNameLimit), detail})});
        }
    }

    // A valid parent is itself a row, and rows have no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_lines.size())
            return {};
        const Line &line = m_lines.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        // Assistive tools get the line before it is fitted to the row's width; the delegate does
        // that fitting for the screen alone.
        case Qt::AccessibleTextRole:
            return line.listed;
        case Qt::ToolTipRole:
            // As rich text, so that Qt wraps it; a name's long run gets break opportunities.
            return Qt::convertFromPlainText(wrappableText(join({middleElided(line.whole.name, toolTipNameLimit),
                                                                 cutText(line.whole.detail, toolTipDetailLimit)})),
                                            Qt::WhiteSpaceNormal);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Takes no out-of-range row: callers pass rows that come from this model.
    const Line &line(int row) const { return m_lines.at(row); }

    // The separator appears only between two parts: "a" and "b" give "a: b", while an empty name
    // gives just "b".
    static QString join(const OutcomeLine &line)
    {
        if (line.name.isEmpty())
            return line.detail;
        if (line.detail.isEmpty())
            return line.name;
        return line.name + separator + line.detail;
    }

private:
    QList<Line> m_lines;
};

class OutcomeDelegate : public QStyledItemDelegate
{
public:
    OutcomeDelegate(const OutcomeModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call goes first because it fills the option's text from the model, which would
        // otherwise overwrite the fitted line.
        QStyledItemDelegate::initStyleOption(option, index);
        // Four pixels on each side, the same 8 that shownLineAt takes off: a row 300 wide leaves
        // 292 for the text.
        const int margin = 4;
        const int width = option->rect.width() - 2 * margin;
        option->text = OutcomeListView::shownLine(m_model->line(index.row()).drawn, option->fontMetrics, width);
        option->textElideMode = Qt::ElideNone; // shownLine fits it already
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height must stay equal to rowHeight(), from which the list's fixed height is
        // reckoned. The width of 1 keeps long lines from asking for sideways room.
        return {1, option.fontMetrics.height() + 6};
    }

private:
    // Not owned: the view is the parent of both the model and this delegate.
    const OutcomeModel *m_model;
};

} // namespace

OutcomeListView::OutcomeListView(const QList<OutcomeLine> &lines, int visibleRows, QWidget *parent) : QListView(parent)
{
    auto *model = new OutcomeModel(lines, this);
    setModel(model);
    setItemDelegate(new OutcomeDelegate(model, this));
    keepItemsInPlaceOnPress(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    // Holds because a row's height depends on the font alone, not on its text.
    setUniformItemSizes(true);
    setAccessibleName(QStringLiteral("Outcomes"));
    // With 7 visible rows, 3 lines give a height of 3 rows and 20 lines give 7. An empty list
    // still gets one row.
    setFixedHeight(heightForRows(std::min(int(lines.size()), std::max(1, visibleRows))));
}

int OutcomeListView::rowHeight() const
{
    return fontMetrics().height() + 6;
}

int OutcomeListView::heightForRows(int rows) const
{
    return rowHeight() * std::max(1, rows) + 2 * frameWidth();
}

int OutcomeListView::lineCount() const
{
    return model()->rowCount();
}

QString OutcomeListView::shownLine(const OutcomeLine &line, const QFontMetrics &metrics, int width)
{
    const QString whole = OutcomeModel::join(line);
    width = std::max(1, width);
    // Measured whole only while short: a longer line is cut, each part bounded before it is measured.
    if (whole.size() <= rowTextChars && metrics.horizontalAdvance(whole) <= width)
        return whole;
    if (line.name.isEmpty())
        return elidedServerText(metrics, line.detail, width, Qt::ElideMiddle);
    // The separator belongs to the detail from here on, so it is measured and elided along with
    // it.
    const QString detail = line.detail.isEmpty() ? QString() : separator + line.detail;
    // The name keeps at least half the row, both its ends shown; the detail takes what is left, both its ends
    // shown too (a reason's last words often tell it apart).
    const int nameRoom = std::max(width / 2, width - metrics.horizontalAdvance(boundedForWidth(detail, width)));
    // In a row of 400, a detail of 100 leaves the name up to 300; a detail of 300 leaves it half
    // the row, 200.
    const QString name = elidedServerText(metrics, line.name, std::min(width, nameRoom), Qt::ElideMiddle);
    if (detail.isEmpty())
        return name;
    // What the name really took counts, not the room it was offered: a name 80 wide in a row of
    // 400 leaves 320 for the detail.
    return name + elidedServerText(metrics, detail, std::max(0, width - metrics.horizontalAdvance(name)), Qt::ElideMiddle);
}

QString OutcomeListView::wholeLine(const OutcomeLine &line)
{
    return OutcomeModel::join({shownName(line.name), shownName(line.detail)});
}

QString OutcomeListView::shownLineAt(int row) const
{
    // The cast rests on the constructor having set an OutcomeModel; giving the view another model
    // would break it here and in the copying methods.
    const auto *outcomes = static_cast<const OutcomeModel *>(model());
    return shownLine(outcomes->line(row).drawn, fontMetrics(), viewport()->width() - 8);
}

QStringList OutcomeListView::wholeLines() const
{
    const auto *outcomes = static_cast<const OutcomeModel *>(model());
    QStringList lines;
    for (int row = 0; row < outcomes->rowCount(); ++row)
        lines << OutcomeModel::join(outcomes->line(row).whole);
    return lines;
}

void OutcomeListView::copySelected() const
{
    const auto *outcomes = static_cast<const OutcomeModel *>(model());
    QModelIndexList rows = selectionModel()->selectedRows();
    // With nothing selected, the current row stands in for the selection; with neither, the
    // clipboard is left as it was.
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex();
    if (rows.isEmpty())
        return;
    // The selection need not be in row order, so it is sorted to copy the lines as the list shows
    // them.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &index : std::as_const(rows))
        lines << OutcomeModel::join(outcomes->line(index.row()).whole);
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void OutcomeListView::copyAll() const
{
    QApplication::clipboard()->setText(wholeLines().join(QLatin1Char('\n')));
}

void OutcomeListView::keyPressEvent(QKeyEvent *event)
{
    // Handled before the base class, whose own copy would take the current item's bounded display
    // text instead of the whole lines.
    if (event->matches(QKeySequence::Copy)) {
        copySelected();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void OutcomeListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The line under the pointer is the one to copy, unless it is among those selected.
    const QModelIndex under = indexAt(event->pos());
    if (under.isValid() && !selectionModel()->isSelected(under)) {
        selectionModel()->select(under, QItemSelectionModel::ClearAndSelect);
        // The current row moves along, so keyboard moves go on from the line that was clicked.
        setCurrentIndex(under);
    }
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    connect(copy, &QAction::triggered, this, [this] { copySelected(); });
    // Disabled only when the pointer is over no row and nothing is selected.
    copy->setEnabled(under.isValid() || !selectionModel()->selectedRows().isEmpty());
    connect(menu.addAction(QStringLiteral("Copy All")), &QAction::triggered, this, [this] { copyAll(); });
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

// "Two failed.\n\na: denied\nb" gives the summary "Two failed." and the lines ("a", "denied") and
// ("b", ""). Only the first blank line divides; later ones are skipped.
SplitOutcomes splitOutcomes(const QString &message)
{
    SplitOutcomes split;
    const qsizetype gap = message.indexOf(QStringLiteral("\n\n"));
    if (gap < 0) {
        split.summary = message;
        return split;
    }
    split.summary = message.left(gap);
    // The views point into `message`, which outlives the loop; toString copies what is kept.
    for (const QStringView line : QStringView(message).mid(gap + 2).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype at = line.indexOf(separator);
        // A line that starts with the separator has no name before it and is kept unsplit, as a
        // name with no detail.
        if (at > 0)
            split.lines.append({line.left(at).toString(), line.mid(at + separator.size()).toString()});
        else
            split.lines.append({line.toString(), QString()});
    }
    return split;
}
