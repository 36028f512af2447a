#include "services/ZoneRecordsRead.h"

#include "networking/CloudflareAPIClient.h"
#include "platform/Cancellation.h"
#include "services/ZoneReach.h"

QCoro::Task<ZoneRecordsRead> readZoneRecords(CloudflareAPIClient client, QString zoneId,
                                             std::shared_ptr<Cancellation> stop)
{
    ZoneRecordsRead read;
    read.start = DNSHistoryService::ReadStart::now();
    qsizetype pastLastPage = 0;
    try {
        DNSRecordsResponse listed = co_await client.listDNSRecords(zoneId);
        pastLastPage = listed.pastLastPage;
        read.records = std::move(listed.result);
    } catch (...) {
        read.failure = std::current_exception();
        co_return read;
    }
    ZoneReach::shared().noteRead(zoneId, client.token());
    if (stop && stop->isCancelled())
        co_return read;
    // Records the server sent past the page were not kept: their absence proves nothing, so such a read judges
    // nothing (a deletion would be taken as made, an add past its horizon as not made).
    if (pastLastPage > 0) {
        DNSHistoryService::shared().noteZoneUnread(zoneId, DNSHistoryService::cutReadWhy);
        co_return read;
    }
    co_await DNSHistoryService::shared().settleOffThread(zoneId, *read.records, read.start);
    co_return read;
}
