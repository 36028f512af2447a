#pragma once

#include "models/DNSRecord.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The records of the DNS tab for its list and grid, in the API's order. The texts the row and the card
// draw (shortened contents, TTL text) are worked out once when the records are set, not on every paint.
class DNSRecordsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Item
    {
        DNSRecord record;
        QString rowContent;  // shortened to the row's limit
        QString cardContent; // shortened to the card's limit
        std::optional<QString> ttlText;
    };

    explicit DNSRecordsModel(QObject *parent = nullptr);

    void setRecords(const QList<DNSRecord> &records);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Item &itemAt(int row) const { return m_items.at(row); }
    const DNSRecord &recordAt(int row) const { return m_items.at(row).record; }
    // The model's item behind an index of any view over this model.
    static const Item *item(const QModelIndex &index);

private:
    QList<Item> m_items;
};
