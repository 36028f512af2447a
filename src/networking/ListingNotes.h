#pragma once

#include <functional>

// Where a listing that left items out (a name or value past its field's limit) is said, once per page read.
// The client only counts; the app decides how the user hears of it.
namespace ListingNotes {

using Handler = std::function<void(int leftOut)>;

// Called on the window's thread for every page read that left items out; none set: nothing is said.
void setHandler(Handler handler);
// The one set (a test listens beside the app's).
Handler handler();
void leftOut(int count);

} // namespace ListingNotes
