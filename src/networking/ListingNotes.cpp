#include "networking/ListingNotes.h"

namespace {
ListingNotes::Handler &handler()
{
    static ListingNotes::Handler h;
    return h;
}
} // namespace

void ListingNotes::setHandler(Handler h)
{
    handler() = std::move(h);
}

void ListingNotes::leftOut(int count)
{
    if (count > 0 && handler())
        handler()(count);
}
