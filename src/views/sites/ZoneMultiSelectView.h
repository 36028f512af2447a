#pragma once

#include "models/Zone.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class KitLabel;
class QLineEdit;
class QListView;
class QStandardItem;
class QStandardItemModel;
class QFrame;

// Picks zones from a searchable list of check boxes and sums up the picked names. The selection (names,
// in the order picked) belongs to the caller: read it and follow selectionChanged. The id-bound form
// (byId) keeps zone ids instead, so that two zones of one name stay apart; its selection may hold ids
// the list does not show, which stay selected.
class ZoneMultiSelectView : public QWidget
{
    Q_OBJECT
public:
    ZoneMultiSelectView(const QList<Zone> &zones, const QStringList &selectedZoneNames, QWidget *parent = nullptr);
    static ZoneMultiSelectView *byId(const QList<Zone> &zones, const QStringList &selectedZoneIds, QWidget *parent = nullptr);
    bool isIdBound() const { return m_byId; }
    // The id-bound form's selection (ids, in the order picked).
    QStringList selectedZoneIds() const { return m_byId ? m_selected : QStringList(); }

    void setZones(const QList<Zone> &zones);
    void setSelectedZoneNames(const QStringList &names);
    QStringList selectedZoneNames() const { return m_selected; }
    QString searchText() const;
    void setSearchText(const QString &text);

    // The zones whose name contains `searchText` (case-insensitive), in order; all when it is empty.
    static QList<Zone> filteredZones(const QList<Zone> &zones, const QString &searchText);
    // Removes every occurrence of the name when present, else appends it.
    static QStringList toggled(const QStringList &selected, const QString &name);
    // "Selected: 2 zones"
    static QString summaryLine(int count);

    // The names listed now, top to bottom (tests).
    QStringList listedNames() const;
    // Picks or unpicks the (first) zone of that name.
    void toggle(const QString &name);
    bool isEmptyTextShown() const;
    bool isSummaryShown() const;
    QString summaryText() const;
    QString summaryNames() const;

signals:
    void selectionChanged(const QStringList &selectedZoneNames);

private:
    ZoneMultiSelectView(const QList<Zone> &zones, const QStringList &selected, bool byId, QWidget *parent);
    void toggleKey(const QString &key);
    QString keyOfItem(const QStandardItem *item) const;
    void showTick(QStandardItem *item) const;
    QStringList selectedNames() const;
    void rebuild();
    void refreshSummary();

    QList<Zone> m_zones;
    QStringList m_selected;
    bool m_byId = false;
    QLineEdit *m_search = nullptr;
    KitLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QFrame *m_divider = nullptr;
    QWidget *m_summary = nullptr;
    KitLabel *m_summaryLine = nullptr;
    KitLabel *m_summaryNames = nullptr;
};
