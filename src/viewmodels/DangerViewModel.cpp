#include "viewmodels/DangerViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/TaskGuard.h"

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

    startTask(TaskGuard(this), [zoneId, token,
                                completion = std::move(completion)](TaskGuard<DangerViewModel> self) -> QCoro::Task<> {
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
        // A throwing completion is dropped by the guard.
        if (completion)
            completion(!failure, failure);
    });
}
