#pragma once

#include <chrono>

// Work over a hundred thousand entries or tens of megabytes is seconds alone but can be minutes of a starved
// core under the sanitizers, six tests at once on two cores. A wait on it has this bound, which only ends a hang.
inline constexpr std::chrono::seconds longWorkBound{240};
