#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"
#include "models/ResultInfo.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <type_traits>

enum class ResultPresence { required, optional };
enum class Paging { none, resultInfo };

// The API's envelope {success, result, errors, messages, result_info}, decoded for one result type.
// With ResultPresence::required the result is a plain T and a missing or null "result" fails the decode
// (so an error envelope with "result": null does not decode); with ResultPresence::optional it is
// std::optional<T>. "result_info" is read only by list envelopes (Paging::resultInfo).
template <typename T, ResultPresence Presence = ResultPresence::required, Paging PagingKind = Paging::none>
struct APIResponse
{
    using Result = T;
    using ResultType = std::conditional_t<Presence == ResultPresence::required, T, std::optional<T>>;

    bool success = false;
    ResultType result{};
    std::optional<QList<CloudflareError>> errors;
    std::optional<QStringList> messages;
    std::optional<ResultInfo> resultInfo; // always empty without Paging::resultInfo
    // Items of a listing's answer left out for a name or value past its limit (set by the client).
    int leftOut = 0;
    // Items the last page answered held past the page asked for, not kept: the listing is not whole (set by the
    // client where it reads every page).
    qsizetype pastLastPage = 0;

    static APIResponse decode(const JsonReader &r)
    {
        APIResponse response;
        response.success = r.required<bool>("success");
        if constexpr (Presence == ResultPresence::required)
            response.result = r.required<T>("result");
        else
            response.result = r.optional<T>("result");
        response.errors = CloudflareError::readList(r);
        response.messages = APIMessage::readList(r);
        if constexpr (PagingKind == Paging::resultInfo)
            response.resultInfo = r.optional<ResultInfo>("result_info");
        return response;
    }
};
