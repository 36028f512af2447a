#include "views/components/NameListView.h"

#include <algorithm>

NameListView::NameListView(const QStringList &names, int visibleRows, QWidget *parent) : QListWidget(parent)
{
    addItems(names);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideMiddle);
    setUniformItemSizes(true);
    const int rowHeight = std::max(sizeHintForRow(0), fontMetrics().height() + 4);
    const int shown = std::clamp(int(names.size()), 1, std::max(1, visibleRows));
    setFixedHeight(rowHeight * shown + 2 * frameWidth() + 4);
}

QStringList NameListView::names() const
{
    QStringList listed;
    for (int i = 0; i < count(); ++i)
        listed << item(i)->text();
    return listed;
}
