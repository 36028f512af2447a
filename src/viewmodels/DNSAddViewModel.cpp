#include "viewmodels/DNSAddViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"

#include <QPointer>

#include <QCoroTask>

DNSAddViewModel::DNSAddViewModel(QObject *parent) : QObject(parent) {}

void DNSAddViewModel::createDNSRecord(const QString &zoneId, const QString &token, const QJsonObject &recordData,
                                      Completion completion)
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    auto run = [](QPointer<DNSAddViewModel> self, std::shared_ptr<DNSAddViewModel> keepAlive, QString zoneId,
                  QString token, QJsonObject recordData, Completion completion) -> QCoro::Task<> {
        Q_UNUSED(keepAlive);
        std::optional<DNSRecord> created;
        QString failure;
        try {
            const CloudflareAPIClient client(token);
            created = co_await client.createDNSRecord(zoneId, recordData);
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        try {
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
        } catch (...) {
            // Nothing may escape a detached task.
        }
    };
    run(QPointer<DNSAddViewModel>(this), weak_from_this().lock(), zoneId, token, recordData, std::move(completion));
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
