#pragma once

// JSON text in and out: the reader that turns one complete JSON text into
// a value and the writer that turns any value into JSON text. Both are
// plain functions: the JSON class uses them, and other modules reach the
// reader as the SDK's JsonService (the HTTP client's response bodies).

#include "common/result.h"
#include "runtime/value/value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::stdlib::json {

// How deeply arrays and objects may nest, in text read and in values
// written; deeper input fails with "decode failed: recursion limit
// exceeded" or "encode failed: recursion limit exceeded".
inline constexpr int kMaxJsonDepth = 512;

// One JSON value and nothing after it but white space. Objects become
// Dicts (the last of repeated keys wins), or PairLists keeping every
// member in order with `pairlists`. Failures are thrown texts beginning
// "decode failed: ". `text` must be UTF-8.
Result<Value> parse_json_text(std::string_view text, bool pairlists);

// The JSON text of a value: compact, or over several lines indented by two
// blanks with `pretty`; object members sorted by key with `canonical`.
// `indent` is the number of blanks before the closing bracket of a value
// written over several lines (0 at the top). NaN and the infinities, and
// values nested too deeply, fail with thrown texts beginning "encode
// failed: ".
Result<std::string> encode_json_value(const Value& value, bool pretty, bool canonical,
                                      size_t indent);
// One JSON object of the members given, in their order unless `canonical`.
Result<std::string> encode_json_object(const std::vector<std::pair<std::string, Value>>& members,
                                       bool pretty, bool canonical, size_t indent);
// The body of a JSON string (without its quotes).
std::string escape_json_string(std::string_view text);

} // namespace tevo::stdlib::json
