#include "services/ZoneRecordsRead.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/Cancellation.h"

QCoro::Task<ZoneRecordsRead> readZoneRecords(CloudflareAPIClient client, QString zoneId,
                                             std::shared_ptr<Cancellation> stop)
{
    ZoneRecordsRead read;
    read.start = DNSHistoryService::ReadStart::now();
    try {
        read.records = (co_await client.listDNSRecords(zoneId)).result;
    } catch (...) {
        read.failure = std::current_exception();
        co_return read;
    }
    DNSHistoryService::shared().noteZoneReadWith(zoneId, client.token());
    if (stop && stop->isCancelled())
        co_return read;
    DNSHistoryService::shared().settle(zoneId, *read.records, read.start);
    co_return read;
}
