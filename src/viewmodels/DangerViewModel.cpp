/*
 * Sends a zone's deletion and settles what came of it. An id whose outcome stays unknown goes into
 * a shared set, and the next try for that id reads the zone before sending anything. The busy flag
 * and error text are written only while the model still exists, while the completion is called
 * either way.
 */
#include "viewmodels/DangerViewModel.h"

#include "networking/ChangeOutcome.h"
#include "networking/CloudflareAPIClient.h"
#include "networking/ErrorText.h"
#include "viewmodels/NotifyingSetter.h"
#include "viewmodels/PerServer.h"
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

QSet<QString> &DangerViewModel::unsettledZoneDeletions()
{
    return perServer<DangerViewModel, QSet<QString>>();
}

void DangerViewModel::deleteZone(const QString &zoneId, const QString &token, Completion completion)
{
    setIsDeleting(true);
    setErrorMessage(std::nullopt);

    startTask(TaskGuard(this), [zoneId, token,
                                completion = std::move(completion)](TaskGuard<DangerViewModel> self) -> QCoro::Task<> {
        const CloudflareAPIClient client(token);
        // One read-back serves twice: before sending, on a retry, and after a delete that got no
        // clear answer. Before sending, anything but true falls through to the delete.
        const ChangeOutcome::ReadBack gone = ChangeReadBack::zoneDeleted(client, zoneId);
        // A retry after "may or may not": the zone read first; gone, the earlier try was made and nothing is sent.
        if (unsettledZoneDeletions().contains(zoneId) && co_await gone() == true) {
            unsettledZoneDeletions().remove(zoneId);
            if (self)
                self->setIsDeleting(false);
            if (completion)
                completion(true, std::nullopt);
            co_return;
        }
        const auto settled = co_await settleChange(client.deleteZone(zoneId));
        // No answer of the API's own: the zone not found any more shows that it was deleted.
        const ChangeOutcome outcome = co_await ChangeOutcome::settledByReading(settled.outcome, gone);
        // The id stays in the set only while the outcome is unknown; a refusal clears it just as a
        // success does.
        if (outcome.isUnknown())
            unsettledZoneDeletions().insert(zoneId);
        else
            unsettledZoneDeletions().remove(zoneId);
        std::optional<QString> failure;
        if (!outcome.wasMade())
            failure = outcome.failureTextWithStatus();
        else if (settled.answer && !*settled.answer)
            failure = deleteFailedText;
        // The model's state is updated before the completion runs, so a completion that looks at
        // it finds the deletion ended.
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
