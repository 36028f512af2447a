#pragma once

#include "models/APIResponse.h"
#include "models/JsonDecoder.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

// A site as listed. The only core record that is also written (the zones cache stores it).
struct Zone
{
    QString id;
    QString name;
    QString status;

    static constexpr const char *jsonTypeName = "Zone";
    static constexpr bool listedItem = true; // an item of a listing (JsonListedRecord)
    static Zone decode(const JsonReader &r);
    // Exactly the keys "id", "name" and "status".
    QJsonObject toJson() const;
    bool operator==(const Zone &) const = default;
};

size_t qHash(const Zone &zone, size_t seed = 0);

using ZonesResponse = APIResponse<QList<Zone>, ResultPresence::required, Paging::resultInfo>;
