#include "models/ResultInfo.h"

ResultInfo ResultInfo::decode(const JsonReader &r)
{
    ResultInfo info;
    info.page = r.required<qint64>("page");
    info.perPage = r.required<qint64>("per_page");
    info.count = r.required<qint64>("count");
    info.totalCount = r.required<qint64>("total_count");
    info.totalPages = r.optional<qint64>("total_pages");
    return info;
}
