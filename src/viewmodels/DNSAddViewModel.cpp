#include "viewmodels/DNSAddViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

DNSAddViewModel::DNSAddViewModel(QObject *parent) : QObject(parent) {}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);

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
        if (self) {
            if (!created)
                self->setErrorMessage(failure);
            self->setIsLoading(false);
        }
        if (completion) {
            if (created)
                completion(true, std::move(created), std::nullopt);
            else
                completion(false, std::nullopt, failure);
        }
    });
}

void DNSAddViewModel::setIsLoading(bool v)
{
    if (m_isLoading == v)
        return;
    m_isLoading = v;
    emit isLoadingChanged();
}

void DNSAddViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}
