#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollBar;

// A column of rows, one per entry of a list a server sent, of which only those in view exist: past
// `rowsInView` entries the column scrolls inside its box and the rows in view are shown again for the
// entries scrolled to. A list of any length costs the widgets of `rowsInView` rows.
//
// `make` builds one empty row (with its buttons); `show` fills a row with an entry, and is called again
// whenever the row comes to show another. A row's own handlers find the entry it shows with entryOf().
// Tab past the last row in view, or Shift+Tab before the first, scrolls on by one entry.
class RowWindow : public QWidget
{
    Q_OBJECT
public:
    using MakeRow = std::function<QWidget *()>;
    using ShowEntry = std::function<void(QWidget *row, int entry)>;

    RowWindow(int rowsInView, MakeRow make, ShowEntry show, QWidget *parent = nullptr);

    // The number of entries; the first one shown stays where it can. Every row in view is filled again.
    void setCount(int count);
    int count() const { return m_count; }
    int firstShown() const { return m_first; }
    void setFirstShown(int entry);
    // The rows in view, top to bottom.
    const QList<QWidget *> &rows() const { return m_rows; }
    QScrollBar *scrollBar() const { return m_bar; }

    // The entry that the row holding `widget` shows, or -1.
    static int entryOf(const QWidget *widget);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showEntries();

    int m_rowsInView;
    MakeRow m_make;
    ShowEntry m_show;
    int m_count = 0;
    int m_first = 0;
    int m_wheelDelta = 0;
    QList<QWidget *> m_rows;
    QWidget *m_column = nullptr;
    QScrollBar *m_bar = nullptr;
};

// The entries of a server's list a screen keeps: the rest are counted ("and N more"), not shown. The rows in
// view cost the same at any count; this bounds what a list's scrolling and its texts go over.
inline constexpr int shownListEntries = 1000;
// "and N more" for the entries of a list past the ones shown (none when nothing is left out).
QString moreEntriesText(qsizetype total, qsizetype shown);
