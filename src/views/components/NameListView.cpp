/*
 * Fills a list with the display form of each name and fixes its height from the row height and the
 * row count.
 */
#include "views/components/NameListView.h"

#include "models/HiddenCharacters.h"
#include "views/components/ElidedName.h"
#include "views/components/PressInPlace.h"

#include <algorithm>

NameListView::NameListView(const QStringList &names, int visibleRows, QWidget *parent) : QListWidget(parent)
{
    keepItemsInPlaceOnPress(this);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    cutNamesInTheirMiddle(this);
    setUniformItemSizes(true);
    // Every row has the same set height, so the list's height is known before it is shown.
    const int rowHeight = fontMetrics().height() + 6;
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(shownName(name), this);
        item->setSizeHint(QSize(0, rowHeight));
    }
    // No names still gives one row; 10 names with visibleRows 4 give 4. The inner max keeps the
    // upper bound from falling below 1, which std::clamp requires.
    const int shown = std::clamp(int(names.size()), 1, std::max(1, visibleRows));
    setFixedHeight(rowHeight * shown + 2 * frameWidth());
}

// Returns the texts as shown, after shownName(), which may differ from the strings passed in.
QStringList NameListView::names() const
{
    QStringList listed;
    for (int i = 0; i < count(); ++i)
        listed << item(i)->text();
    return listed;
}
