#pragma once

#include "models/DNSRecord.h"
#include "services/DNSHistoryService.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class Cancellation;
class CloudflareAPIClient;

// A whole read of a zone's records. Every road that reads one hands it to History as it arrives
// (DNSHistoryService::settle, from when the read began), so that what History still holds as unconfirmed in
// that zone is settled by any read, whichever screen or service made it.
struct ZoneRecordsRead
{
    std::optional<QList<DNSRecord>> records; // nothing when the read failed
    std::exception_ptr failure;              // why it failed
    DNSHistoryService::ReadStart start;      // taken before the read was sent

    explicit operator bool() const { return records.has_value(); }
};

// Reads every record of the zone and settles History's entries of that zone by it; never throws. A read whose
// `stop` was cancelled while it ran ends unheard: nothing is settled. Nor is anything settled by a read whose
// last answer held more records than its page (those past it are not kept); the waiting entries say why.
QCoro::Task<ZoneRecordsRead> readZoneRecords(CloudflareAPIClient client, QString zoneId,
                                             std::shared_ptr<Cancellation> stop = {});
