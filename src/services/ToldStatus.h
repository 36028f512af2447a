#pragma once

#include "networking/ChangeOutcome.h"
#include "services/StatusBarService.h"

// The toast's kind of a told end: "may or may not", and an earlier try left open, in the colour of neither
// success nor failure.
inline StatusBarType statusTypeOf(ToldEnd::Kind kind)
{
    switch (kind) {
    case ToldEnd::Kind::done: return StatusBarType::success;
    case ToldEnd::Kind::failed: return StatusBarType::error;
    case ToldEnd::Kind::mayOrMayNot:
    case ToldEnd::Kind::earlierTryOpen: return StatusBarType::warning;
    }
    return StatusBarType::error;
}
