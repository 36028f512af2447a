#include "viewmodels/DNSAddViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : DNSRecordFormViewModel(parent) {}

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
