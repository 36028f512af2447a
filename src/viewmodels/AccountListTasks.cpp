#include "viewmodels/AccountListTasks.h"

#include "platform/HttpSession.h"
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

bool outcomeUnknown(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        return e.outcomeUnknown();
    } catch (...) {
        return false;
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
