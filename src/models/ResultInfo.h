#pragma once

#include "models/JsonDecoder.h"

#include <optional>

// Paging information of a list result ("result_info").
struct ResultInfo
{
    // Each none when absent or out of its range (FieldLimits): a count that does not read is never shown.
    std::optional<qint64> page;
    std::optional<qint64> perPage;
    std::optional<qint64> count;
    std::optional<qint64> totalCount;
    std::optional<qint64> totalPages;

    static constexpr const char *jsonTypeName = "ResultInfo";
    static ResultInfo decode(const JsonReader &r);
};
