#pragma once

#include "platform/Cancellation.h"
#include "platform/HttpSession.h"

#include <exception>

// A read on its way: the same read asked for again meanwhile waits for this one's answer.
struct InFlightRead
{
    HttpResponse response;
    std::exception_ptr error;
    // Its wait for the rate limit was ended by the one that sent it: the others waiting for it go themselves.
    bool waitEnded = false;
    // Cancelled once the answer (or the error) is in; the reads sharing it resume inside that call.
    CancellationPtr done = Cancellation::make();
};
