#pragma once

#include "views/shell/SidebarItem.h"

#include <QWidget>

#include <optional>

class QListView;
class QStandardItemModel;

// The upper part of the main window's sidebar: the brand header and one row per section. The
// header is not part of the list, so it can never become the selection; the list may be cleared
// (Ctrl+click), which the main screen shows as its placeholder.
class SidebarNavList : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarNavList(QWidget *parent = nullptr);

    std::optional<SidebarItem> selectedItem() const;
    void setSelectedItem(std::optional<SidebarItem> item);
    QListView *listView() const { return m_list; }
    // The rectangle of an item's row (tests click it).
    QRect rowRect(SidebarItem item) const;

signals:
    void selectionChanged(std::optional<SidebarItem> item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    bool m_updating = false;
};
