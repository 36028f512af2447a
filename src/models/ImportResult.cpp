/*
 * Tallies the zones of an import by outcome, taking failures as whatever is neither successful nor
 * unknown.
 */
#include "models/ImportResult.h"

#include <algorithm>

int ImportResult::successfulZones() const
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const ZoneImportResult &r) { return r.success; }));
}

int ImportResult::unknownZones() const
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const ZoneImportResult &r) { return r.zoneUnknown; }));
}

int ImportResult::failedZones() const
{
    // Relies on no zone being both success and zoneUnknown, as such a zone would be subtracted
    // twice.
    return int(results.size()) - successfulZones() - unknownZones();
}
