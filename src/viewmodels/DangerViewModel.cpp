#include "viewmodels/DangerViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"

#include <QPointer>

#include <QCoroTask>

DangerViewModel::DangerViewModel(QObject *parent) : QObject(parent) {}

void DangerViewModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
    emit changed();
}

void DangerViewModel::setIsDeleting(bool v)
{
    if (m_isDeleting == v)
        return;
    m_isDeleting = v;
    emit isDeletingChanged();
    emit changed();
}

void DangerViewModel::deleteZone(const QString &zoneId, const QString &token, Completion completion)
{
    setIsDeleting(true);
    setErrorMessage(std::nullopt);

    auto run = [](QPointer<DangerViewModel> self, std::shared_ptr<DangerViewModel> keepAlive, QString zoneId,
                  QString token, Completion completion) -> QCoro::Task<> {
        Q_UNUSED(keepAlive);
        bool deleted = false;
        std::optional<QString> failure;
        try {
            const CloudflareAPIClient client(token);
            deleted = co_await client.deleteZone(zoneId);
            if (!deleted)
                failure = deleteFailedText;
        } catch (...) {
            failure = errorMessageWithStatus(std::current_exception());
        }
        if (self) {
            self->setIsDeleting(false);
            if (failure)
                self->setErrorMessage(*failure);
        }
        if (completion) {
            try {
                completion(!failure, failure);
            } catch (...) {
                // A detached task must not let anything escape.
            }
        }
    };
    run(QPointer<DangerViewModel>(this), weak_from_this().lock(), zoneId, token, std::move(completion));
}
