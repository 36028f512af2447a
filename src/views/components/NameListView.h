#pragma once

#include <QListWidget>
#include <QStringList>

// A read-only list of names a sheet is about to act on (the zones a bulk change or deletion touches):
// as tall as its names up to `visibleRows`, scrolling beyond, long names cut in the middle.
class NameListView : public QListWidget
{
public:
    NameListView(const QStringList &names, int visibleRows, QWidget *parent = nullptr);

    QStringList names() const;
};
