/*
 * Keeps one process-wide handler, created empty on first use, and calls it only for counts above
 * zero.
 */
#include "networking/ListingNotes.h"

namespace {
ListingNotes::Handler &current()
{
    static ListingNotes::Handler h;
    return h;
}
} // namespace

void ListingNotes::setHandler(Handler h)
{
    current() = std::move(h);
}

ListingNotes::Handler ListingNotes::handler()
{
    return current();
}

void ListingNotes::leftOut(int count)
{
    if (count > 0 && current())
        current()(count);
}
