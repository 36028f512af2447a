#pragma once

#include "views/components/OutcomeLine.h"

#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>

class QFontMetrics;

// A read-only list of outcomes, one line each, as tall as them up to `visibleRows` and scrolling beyond;
// it never scrolls sideways. A line too long for the width keeps both ends of its name (the middle elided)
// before the detail, so two names that differ only at an end read apart. Each line's whole text is its
// tooltip and can be copied: Copy (Ctrl+C, or the context menu) takes the selected lines whole, Copy All
// every line.
class OutcomeListView : public QListView
{
    Q_OBJECT
public:
    OutcomeListView(const QList<OutcomeLine> &lines, int visibleRows, QWidget *parent = nullptr);

    // The line as a row draws it in `width` pixels.
    static QString shownLine(const OutcomeLine &line, const QFontMetrics &metrics, int width);
    // "<name>: <detail>" written out, whole.
    static QString wholeLine(const OutcomeLine &line);

    int lineCount() const;
    // The text of row `row` as drawn at the list's width now.
    QString shownLineAt(int row) const;
    QStringList wholeLines() const;
    int rowHeight() const;
    // As tall as `rows` lines (at least one), with the frame.
    int heightForRows(int rows) const;

    // Copies the selected lines (or the current one) whole to the clipboard.
    void copySelected() const;
    void copyAll() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// A message of a summary and, after a blank line, one "<name>: <cause>" a line, split into its parts; a
// message with no blank line is all summary. Lines are split at their first ": ".
struct SplitOutcomes
{
    QString summary;
    QList<OutcomeLine> lines;
};
SplitOutcomes splitOutcomes(const QString &message);
