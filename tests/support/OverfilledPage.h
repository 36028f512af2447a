#pragma once
// A DNS listing's answer as a server may send it: `size` records from `first` of `total`, whatever page size
// it claims. One answer holding more than the page asked for is what a client must not take as the whole zone.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>

inline QByteArray dnsRecordsAnswer(qsizetype first, qsizetype size, qsizetype total, int page, qsizetype pageSize,
                                   const QString &zoneName = QStringLiteral("example.com"))
{
    QJsonArray result;
    for (qsizetype i = first; i < std::min(total, first + size); ++i)
        result.append(QJsonObject{{"id", QStringLiteral("r%1").arg(i)}, {"type", "A"},
                                  {"name", QStringLiteral("h%1.%2").arg(i).arg(zoneName)}, {"content", "192.0.2.1"},
                                  {"ttl", 1}, {"proxied", false}});
    const QJsonObject info{{"page", page}, {"per_page", pageSize}, {"count", result.size()}, {"total_count", total},
                           {"total_pages", (total + pageSize - 1) / pageSize}};
    return QJsonDocument(QJsonObject{{"success", true}, {"errors", QJsonArray()}, {"messages", QJsonArray()},
                                     {"result", result}, {"result_info", info}})
        .toJson(QJsonDocument::Compact);
}
