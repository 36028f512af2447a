/*
 * Turns the end of a change into what the user sees and the caller hears: toldFailure picks the
 * text and kind, toast shows them and finish reports to the completion. A FailureList is
 * recognised by rethrowing the stored exception, and its kind replaces the outcome's.
 */
#include "viewmodels/AccountListTasks.h"

#include "services/StatusBarService.h"
#include "services/ToldStatus.h"

namespace AccountListTasks {

void finish(const Completion &completion, bool success)
{
    if (!completion)
        return;
    try {
        completion(success);
    } catch (...) {
    }
}

void toast(const std::optional<ToldEnd> &failure, const QString &doneText, bool listsFailures)
{
    constexpr double toastSeconds = 4.0;
    // listsFailures counts only together with a failure; a change that succeeded gets the timed
    // toast either way.
    if (failure && listsFailures)
        StatusBarService::shared().showFailureList(failure->text, statusTypeOf(failure->kind));
    else if (failure)
        StatusBarService::shared().show(failure->text, statusTypeOf(failure->kind), toastSeconds);
    else
        StatusBarService::shared().show(doneText, StatusBarType::success, toastSeconds);
}

void toast(const std::optional<QString> &failure, const QString &doneText)
{
    toast(failure ? std::optional<ToldEnd>(ToldEnd{ToldEnd::Kind::failed, *failure}) : std::nullopt, doneText);
}

ToldEnd toldFailure(const ChangeOutcome &outcome)
{
    ToldEnd told = outcome.told(outcome.failureText());
    if (const std::exception_ptr error = outcome.error(); error && isFailureList(error)) {
        try {
            std::rethrow_exception(error);
        } catch (const FailureList &list) {
            // Only the kind is replaced; the text stays the one built from the outcome.
            told.kind = list.kind();
        } catch (...) {
        }
    }
    return told;
}

} // namespace AccountListTasks

namespace AccountListTasks {

bool isFailureList(const std::exception_ptr &error)
{
    if (!error)
        return false;
    // An exception_ptr does not reveal its type, so it is rethrown and caught here.
    try {
        std::rethrow_exception(error);
    } catch (const FailureList &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace AccountListTasks
