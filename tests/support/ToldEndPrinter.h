#pragma once

#include "networking/ChangeOutcome.h"

#include <ostream>

// How a failed check shows a told end: its kind and its text.
inline void PrintTo(const ToldEnd &told, std::ostream *os)
{
    static const char *const kinds[] = {"done", "failed", "may or may not", "earlier try open"};
    *os << kinds[int(told.kind)] << ": \"" << told.text.toStdString() << '"';
}
