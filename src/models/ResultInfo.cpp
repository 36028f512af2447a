/*
 * Reads the five paging numbers independently of each other, so one that is absent or out of range
 * leaves the rest usable.
 */
#include "models/ResultInfo.h"

ResultInfo ResultInfo::decode(const JsonReader &r)
{
    ResultInfo info;
    info.page = r.number(FieldLimits::resultPage);
    info.perPage = r.number(FieldLimits::resultPerPage);
    info.count = r.number(FieldLimits::resultCount);
    info.totalCount = r.number(FieldLimits::resultTotalCount);
    info.totalPages = r.number(FieldLimits::resultTotalPages);
    return info;
}
