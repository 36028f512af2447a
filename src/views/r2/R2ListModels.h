#pragma once

#include "models/R2Bucket.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The buckets of the page shown, for the bucket list and grid.
class R2BucketsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, LocationRole };

    explicit R2BucketsListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setBuckets(const QList<R2Bucket> &buckets);
    const QList<R2Bucket> &buckets() const { return m_buckets; }

private:
    QList<R2Bucket> m_buckets;
};

// The filtered objects of the bucket shown, with each object's selection state.
class R2ObjectsListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, SizeTextRole, DateTextRole, SelectedRole };

    explicit R2ObjectsListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setObjects(const QList<R2Object> &objects);
    void setSelection(const QSet<QString> &selected);
    const QList<R2Object> &objects() const { return m_objects; }

private:
    QList<R2Object> m_objects;
    QSet<QString> m_selected;
};
