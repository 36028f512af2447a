#include "viewmodels/DNSAddViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/DNSRecordRules.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

DNSRecord DNSAddViewModel::sentRecord(const QJsonObject &recordData)
{
    DNSRecord record;
    record.type = recordData.value(QStringLiteral("type")).toString();
    record.name = recordData.value(QStringLiteral("name")).toString();
    record.content = recordData.value(QStringLiteral("content")).toString();
    if (recordData.contains(QStringLiteral("ttl")))
        record.ttl = recordData.value(QStringLiteral("ttl")).toInteger();
    if (recordData.contains(QStringLiteral("priority")))
        record.priority = recordData.value(QStringLiteral("priority")).toInteger();
    if (recordData.contains(QStringLiteral("proxied")))
        record.proxied = recordData.value(QStringLiteral("proxied")).toBool();
    if (recordData.value(QStringLiteral("data")).isObject()) {
        record.data = recordData.value(QStringLiteral("data")).toObject();
        record.priority = DNSRecordRules::priorityOf(record); // an SRV's travels in its data
    }
    return record;
}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion)
{
    beginRequest();
    startTask(TaskGuard(this), [zoneId, token, recordData,
                                completion = std::move(completion)](TaskGuard<DNSAddViewModel> self) -> QCoro::Task<> {
        std::optional<DNSRecord> created;
        QString failure;
        try {
            const CloudflareAPIClient client(token);
            created = co_await client.createDNSRecord(zoneId, recordData);
        } catch (const ChangeAnswerUnreadable &) {
            // Made, but its answer did not read: the record as sent, without the id the server gave it.
            created = sentRecord(recordData);
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        if (self)
            self->endRequest(created ? std::nullopt : std::optional<QString>(failure));
        if (completion) {
            if (created)
                completion(true, std::move(created), std::nullopt);
            else
                completion(false, std::nullopt, failure);
        }
    });
}
