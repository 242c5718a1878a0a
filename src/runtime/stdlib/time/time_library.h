#pragma once

// std/time: Time, TimeZone, Duration, TimeFormat and TimeParser. Beside
// the module's rows, the two ways its own code makes Time objects; other
// modules make them through the SDK's TimeService.

#include "runtime/stdlib/sdk/sdk.h"

#include <span>

namespace tevo::stdlib::time {

std::span<const ImportPath> import_paths();

// The constructor of the class Time: the clock's time in UTC unless a
// first positional argument or the named `epoch` and `timezone` say
// otherwise.
Result<Value> construct_time(NativeRuntime& runtime, Positional positional, Named named);

// A Time at `epoch` in UTC (stored as '+00:00').
Value time_object(double epoch);

} // namespace tevo::stdlib::time
