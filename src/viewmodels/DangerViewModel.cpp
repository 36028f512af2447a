#include "viewmodels/DangerViewModel.h"

#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/TaskGuard.h"

DangerViewModel::DangerViewModel(QObject *parent) : QObject(parent) {}

void DangerViewModel::setErrorMessage(std::optional<QString> message)
{
    setNotifying(this, m_errorMessage, std::move(message), &DangerViewModel::errorMessageChanged,
                 &DangerViewModel::changed);
}

void DangerViewModel::setIsDeleting(bool v)
{
    setNotifying(this, m_isDeleting, v, &DangerViewModel::isDeletingChanged, &DangerViewModel::changed);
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
