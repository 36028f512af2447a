/*
 * Flat, read-only list behind the subdomain views: setEntries replaces everything, and the
 * delegates' row numbers lead back to entries.
 */
#pragma once

#include "viewmodels/SubDomainsViewModel.h"

#include <QAbstractListModel>

// The entries of the page shown; the display text is the record's name.
class SubdomainListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ZoneNameRole = Qt::UserRole + 1, TypeRole, TargetRole, ProxiedRole, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<SubdomainEntry> entries);
    const QList<SubdomainEntry> &entries() const { return m_entries; }
    // The row must be in range, and the reference lasts until the next setEntries.
    const SubdomainEntry &entryAt(int row) const { return m_entries.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<SubdomainEntry> m_entries;
};
