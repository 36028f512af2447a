#pragma once

#include "models/DNSRecord.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The records of the DNS tab for its list and grid, in the API's order. The texts the row and the card
// draw (shortened contents) are worked out at a record's first paint and kept: a zone of 13,000 long records
// is set at once, and only the rows on screen pay for their shortening.
class DNSRecordsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Item
    {
        Item(DNSRecord record, std::optional<QString> ttlText) : record(std::move(record)), ttlText(std::move(ttlText)) {}

        DNSRecord record;
        std::optional<QString> ttlText;

        // The content shortened to the row's and to the card's limit, written out for drawing.
        const QString &rowContent() const;
        const QString &cardContent() const;

    private:
        mutable std::optional<QString> m_rowContent;
        mutable std::optional<QString> m_cardContent;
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
