#include "viewmodels/AccountListTasks.h"

#include "services/StatusBarService.h"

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

void toast(const std::optional<QString> &failure, const QString &doneText, bool listsFailures)
{
    constexpr double toastSeconds = 4.0;
    if (failure && listsFailures)
        StatusBarService::shared().showFailureList(*failure);
    else if (failure)
        StatusBarService::shared().show(*failure, StatusBarType::error, toastSeconds);
    else
        StatusBarService::shared().show(doneText, StatusBarType::success, toastSeconds);
}

} // namespace AccountListTasks

namespace AccountListTasks {

bool isFailureList(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const FailureList &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace AccountListTasks
