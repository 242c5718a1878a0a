#pragma once

// Everything a native module needs from the runtime: its description by
// rows, argument checks, reading values and making native objects.

#include "runtime/stdlib/native_object.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/class_values.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/path_values.h"
#include "runtime/stdlib/sdk/values.h"
#include "runtime/value/records.h"
