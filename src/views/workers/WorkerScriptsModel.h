#pragma once

#include "models/WorkerScript.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

// The shown page of scripts, for the list scaffold's view.
class WorkerScriptsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setScripts(QList<WorkerScript> scripts);
    const QList<WorkerScript> &scripts() const { return m_scripts; }
    const WorkerScript &scriptAt(int row) const { return m_scripts.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "Modified " + the date (ISO 8601 with fractional seconds) in the user's format, the text as sent
    // when it does not read that way, or "N/A".
    static QString modifiedLine(const WorkerScript &script);

private:
    QList<WorkerScript> m_scripts;
};

// Row: the accent badge with the bolt, the id and the modified line. Card: the same as a grid card.
class WorkerScriptDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Kind { row, card };
    explicit WorkerScriptDelegate(Kind kind, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static QSize cellSize(int viewportWidth);

private:
    Kind m_kind;
};
