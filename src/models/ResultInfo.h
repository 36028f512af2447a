#pragma once

#include "models/JsonDecoder.h"

#include <optional>

// Paging information of a list result ("result_info").
struct ResultInfo
{
    qint64 page = 0;
    qint64 perPage = 0;
    qint64 count = 0;
    qint64 totalCount = 0;
    std::optional<qint64> totalPages;

    static constexpr const char *jsonTypeName = "ResultInfo";
    static ResultInfo decode(const JsonReader &r);
};
