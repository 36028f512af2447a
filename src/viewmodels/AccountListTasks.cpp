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

void toast(const std::optional<QString> &failure, const QString &doneText)
{
    constexpr double toastSeconds = 4.0;
    if (failure)
        StatusBarService::shared().show(*failure, StatusBarType::error, toastSeconds);
    else
        StatusBarService::shared().show(doneText, StatusBarType::success, toastSeconds);
}

} // namespace AccountListTasks
