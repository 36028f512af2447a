#include "services/ZoneRecordsRead.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/Cancellation.h"
#include "services/ZoneReach.h"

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
    ZoneReach::shared().noteRead(zoneId, client.token());
    if (stop && stop->isCancelled())
        co_return read;
    co_await DNSHistoryService::shared().settleOffThread(zoneId, *read.records, read.start);
    co_return read;
}
