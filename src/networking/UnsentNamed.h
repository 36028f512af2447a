#pragma once

#include "platform/HttpSession.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <type_traits>

// A single item's change refused before anything left (a proxy's refusal, say) fails in the transport's words,
// which alone would not say which item it was for: they come after `prefix` ("Route \"x\" not deleted: ").
// Any other failure passes as it is, so the change's outcome is judged as before.
namespace UnsentNamed {

inline bool neverSent(const TransportError &e)
{
    return !e.outcomeUnknown() && e.statusArrived() == 0 && !e.timedOut();
}

template <typename T>
QCoro::Task<T> naming(QCoro::Task<T> change, QString prefix)
{
    std::optional<TransportError> unsent;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(change);
            co_return;
        } else {
            co_return co_await std::move(change);
        }
    } catch (const TransportError &e) {
        if (!neverSent(e))
            throw;
        unsent = e;
    }
    throw TransportError(unsent->code(), prefix + unsent->text());
}

} // namespace UnsentNamed
