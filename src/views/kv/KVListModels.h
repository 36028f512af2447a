#pragma once

#include "models/KVNamespace.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The namespaces of the page shown, for the namespaces list and grid.
class KVNamespacesListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole };

    explicit KVNamespacesListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setNamespaces(const QList<KVNamespace> &namespaces);
    const QList<KVNamespace> &namespaces() const { return m_namespaces; }

private:
    QList<KVNamespace> m_namespaces;
};

// The filtered keys of the namespace shown, with each key's selection state.
class KVKeysListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // ExpiryUnknownRole: the key expires, but no listing has shown when in a form the app reads.
    enum Role { NameRole = Qt::UserRole + 1, ExpirationRole, SelectedRole, ExpiryUnknownRole };

    explicit KVKeysListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setKeys(const QList<KVKey> &keys);
    void setSelection(const QSet<QString> &selected);
    const QList<KVKey> &keys() const { return m_keys; }

private:
    QList<KVKey> m_keys;
    QSet<QString> m_selected;
};
