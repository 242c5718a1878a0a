// Element and slice stores into Strings, BinaryStrings and Arrays. Texts
// are immutable, so a store into one builds a new text and writes it back
// where the text came from; an Array that lives in a shared cell (as every
// stored Array does) is changed in place, so that every holder sees the
// change and an element write costs O(1).

#include "runtime/eval/assignment_target.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"
#include "runtime/value/text_positions.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace tevo {

using namespace ast;

namespace {

// How far one element write may grow an Array past its end: writes far
// beyond it would allocate memory out of all proportion to the script.
constexpr uint64_t kMaxArrayGrowth = uint64_t{1} << 24;

struct Bounds {
    std::optional<int64_t> start;
    std::optional<int64_t> count;
};

Result<int64_t> signed_position(EvalRuntime& runtime, const Value& index) {
    return runtime::position_of(TRY(runtime.value_to_number(index)));
}

Result<Bounds> convert_bounds(EvalRuntime& runtime, const Value& start, const Value& count) {
    Bounds bounds;
    if (!start.is_null())
        bounds.start = TRY(signed_position(runtime, start));
    if (!count.is_null())
        bounds.count = TRY(signed_position(runtime, count));
    return bounds;
}

// One element of a text: a negative position counts from the end; what
// still falls outside is clamped, so a store past the end appends.
EvalRuntime::PositionRange index_range(size_t length, int64_t position) {
    auto n = static_cast<int64_t>(length);
    if (position < 0)
        position += n;
    auto start = static_cast<size_t>(std::clamp<int64_t>(position, 0, n));
    return {start, std::min(start + 1, length)};
}

// A slice store: the start counts from the end when negative; the second
// bound is a count, and a count of 0 or less inserts at the start.
EvalRuntime::PositionRange slice_range(size_t length, const Bounds& bounds) {
    auto n = static_cast<int64_t>(length);
    int64_t start = 0;
    if (bounds.start) {
        start = *bounds.start;
        if (start < 0)
            start += n;
        start = std::clamp<int64_t>(start, 0, n);
    }
    int64_t end = n;
    if (bounds.count)
        end = *bounds.count <= 0 ? start : (*bounds.count >= n - start ? n : start + *bounds.count);
    return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

std::string splice_bytes(std::string_view bytes, EvalRuntime::PositionRange range,
                         std::string_view replacement) {
    std::string result;
    result.reserve(bytes.size() - (range.end - range.start) + replacement.size());
    result.append(bytes.substr(0, range.start));
    result.append(replacement);
    result.append(bytes.substr(range.end));
    return result;
}

// Sets the element at `position` of an Array's items (a negative position
// counts from the end), growing the Array with Nulls for a position past
// its end.
Result<void> put_element(ArrayItems& items, int64_t position, Value stored) {
    size_t length = items.size();
    if (position < 0) {
        position += static_cast<int64_t>(length);
        if (position < 0)
            return TevoCoreError::runtime("Array index is out of range");
    }
    auto p = static_cast<uint64_t>(position);
    if (p >= length) {
        if (p - length >= kMaxArrayGrowth)
            return TevoCoreError::runtime(fmt::format(
                "Array index {} is too far past the end of an Array of {} elements", p, length));
        items.resize(p + 1);
    }
    items[p] = std::move(stored);
    return {};
}

TevoCoreError unsupported_index_container(EvalRuntime& runtime, const Value& container) {
    return TevoCoreError::runtime(
        fmt::format("index assignment requires an Array, String, or BinaryString value, got {}",
                    runtime.typeof_name(container)));
}

TevoCoreError unsupported_slice_container() {
    return TevoCoreError::runtime(
        "slice assignment requires an Array, String, or BinaryString value");
}

bool is_text_kind(Kind kind) {
    return kind == Kind::String || kind == Kind::BinaryString;
}

// The text with one element replaced by the value's text.
Result<Value> text_with_element(EvalRuntime& runtime, const Value& text, const Value& index,
                                const Value& value) {
    Value replacement = assignment::plain_form(value);
    if (text.is(Kind::String)) {
        if (!replacement.is(Kind::String))
            return TevoCoreError::runtime("string index assignment requires a String value");
        EvalRuntime::PositionRange range = TRY(runtime.string_index_range(text, index));
        return Value::string(
            runtime::replace_char_range(text.text(), range.start, range.end, replacement.text()));
    }
    if (!replacement.is(Kind::BinaryString))
        return TevoCoreError::runtime(
            "binary string index assignment requires a BinaryString value");
    EvalRuntime::PositionRange range = TRY(runtime.binary_index_range(text.text().size(), index));
    return Value::binary(splice_bytes(text.text(), range, replacement.text()));
}

// The text with a slice replaced by the value's text.
Result<Value> text_with_slice(EvalRuntime& runtime, const Value& text, const Value& start,
                              const Value& count, const Value& value) {
    Value replacement = assignment::plain_form(value);
    if (text.is(Kind::String)) {
        if (!replacement.is(Kind::String))
            return TevoCoreError::runtime("string slice assignment requires a String value");
        EvalRuntime::PositionRange range = TRY(runtime.string_slice_range(text, start, count));
        return Value::string(
            runtime::replace_char_range(text.text(), range.start, range.end, replacement.text()));
    }
    if (!replacement.is(Kind::BinaryString))
        return TevoCoreError::runtime(
            "binary string slice assignment requires a BinaryString value");
    EvalRuntime::PositionRange range =
        TRY(runtime.binary_slice_range(text.text().size(), start, count));
    return Value::binary(splice_bytes(text.text(), range, replacement.text()));
}

// The elements a slice store puts in, copied before the target is touched
// (the value may be the very Array being changed).
Result<std::vector<Value>> slice_replacement(const Value& value) {
    Value replacement = assignment::plain_form(value);
    if (!replacement.is(Kind::Array) && !replacement.is(Kind::ReadOnlyArray))
        return TevoCoreError::runtime("slice assignment requires an Array value");
    return array_items(replacement).to_vector();
}

void splice_items(ArrayItems& items, const Bounds& bounds, std::vector<Value> replacement) {
    EvalRuntime::PositionRange range = slice_range(items.size(), bounds);
    auto first = items.begin() + static_cast<ptrdiff_t>(range.start);
    first = items.erase(first, items.begin() + static_cast<ptrdiff_t>(range.end));
    items.insert(first, std::make_move_iterator(replacement.begin()),
                 std::make_move_iterator(replacement.end()));
}

} // namespace

Result<EvalRuntime::PositionRange> EvalRuntime::string_index_range(const Value& text,
                                                                   const Value& index) {
    return index_range(text.character_count(), TRY(signed_position(*this, index)));
}

Result<EvalRuntime::PositionRange> EvalRuntime::binary_index_range(size_t length,
                                                                   const Value& index) {
    return index_range(length, TRY(signed_position(*this, index)));
}

Result<EvalRuntime::PositionRange>
EvalRuntime::string_slice_range(const Value& text, const Value& start, const Value& count) {
    return slice_range(text.character_count(), TRY(convert_bounds(*this, start, count)));
}

Result<EvalRuntime::PositionRange>
EvalRuntime::binary_slice_range(size_t length, const Value& start, const Value& count) {
    return slice_range(length, TRY(convert_bounds(*this, start, count)));
}

namespace assignment {

Result<void> store_element(EvalRuntime& runtime, Value container, const Value& index, Value value,
                           bool weak, WriteBack write_back, int depth) {
    Kind kind = container.kind();
    if (is_text_kind(kind))
        return write_back(TRY(text_with_element(runtime, container, index, value)));
    if (kind == Kind::Array) {
        int64_t position = TRY(signed_position(runtime, index));
        TRY(put_element(mutable_array_items(container), position,
                        Value::stored_with_weak_policy(std::move(value), weak)));
        return write_back(std::move(container));
    }
    if (kind == Kind::ReadOnlyArray)
        return read_only();
    if (kind == Kind::Cell) {
        Kind content_kind = cell_content(container).kind();
        if (is_text_kind(content_kind)) {
            Value text = cell_content(container);
            cell_content(container) = TRY(text_with_element(runtime, text, index, value));
            return {};
        }
        if (content_kind == Kind::ReadOnlyArray)
            return read_only();
        if (content_kind != Kind::Array)
            return unsupported_index_container(runtime, cell_content(container));
        // The conversion may run script code: look at the cell again after it.
        int64_t position = TRY(signed_position(runtime, index));
        Value& content = cell_content(container);
        if (!content.is(Kind::Array))
            return unsupported_index_container(runtime, content);
        return put_element(mutable_array_items(content), position,
                           Value::stored_with_weak_policy(std::move(value), weak));
    }
    if (kind == Kind::Ref || kind == Kind::AliasRef) {
        // Follow the Ref one step at a time, so that a shared cell behind it
        // is changed in place rather than replaced by a changed copy.
        if (depth >= kMaxRefSteps)
            return ref_steps_exceeded();
        const LvalueRef& ref = *container.as<LvalueRef>();
        Value target = TRY(runtime.call_ref(ref, {}));
        return store_element(
            runtime, std::move(target), index, std::move(value), weak,
            [&](Value rebuilt) -> Result<void> {
                TRY(runtime.assign_reference(ref, std::move(rebuilt)));
                return {};
            },
            depth + 1);
    }
    if (is_weak_form(kind))
        return store_element(runtime, container.resolve_weak_value(), index, std::move(value), weak,
                             write_back, depth + 1);
    return unsupported_index_container(runtime, container);
}

Result<void> store_slice_in_name(EvalRuntime& runtime, const Expr* container_expression,
                                 const Value& start, const Value& count, Value value,
                                 const EnvRef& scope) {
    if (!is<Identifier>(container_expression))
        return unsupported_target();
    auto* name = as<Identifier>(container_expression);
    Value container = TRY(scope->get_resolved(name->binding_depth, name->name));
    auto write_back = [&](Value rebuilt) {
        return scope->assign_resolved_with_weak_write(name->binding_depth, name->name,
                                                      std::move(rebuilt), false);
    };
    if (is_weak_form(container.kind()))
        container = container.resolve_weak_value();
    Kind kind = container.kind();
    if (is_text_kind(kind))
        return write_back(TRY(text_with_slice(runtime, container, start, count, value)));
    if (kind == Kind::Array) {
        std::vector<Value> replacement = TRY(slice_replacement(value));
        Bounds bounds = TRY(convert_bounds(runtime, start, count));
        splice_items(mutable_array_items(container), bounds, std::move(replacement));
        return write_back(std::move(container));
    }
    if (kind == Kind::ReadOnlyArray)
        return read_only();
    if (kind != Kind::Cell)
        return unsupported_slice_container();
    Kind content_kind = cell_content(container).kind();
    if (is_text_kind(content_kind)) {
        Value text = cell_content(container);
        cell_content(container) = TRY(text_with_slice(runtime, text, start, count, value));
        return {};
    }
    if (content_kind == Kind::ReadOnlyArray)
        return read_only();
    if (content_kind != Kind::Array)
        return unsupported_slice_container();
    std::vector<Value> replacement = TRY(slice_replacement(value));
    Bounds bounds = TRY(convert_bounds(runtime, start, count));
    Value& content = cell_content(container);
    if (!content.is(Kind::Array))
        return unsupported_slice_container();
    splice_items(mutable_array_items(content), bounds, std::move(replacement));
    return {};
}

} // namespace assignment

Result<Value> EvalRuntime::assign_index_target(const Expr* collection, const Expr* index,
                                               Value value, bool weak, const EnvRef& scope) {
    Value position = TRY(eval_expression(index, scope));
    Value result = value;
    TRY(assignment::with_target(
        *this, collection, scope, [&](const assignment::Target& outer) -> Result<Value> {
            Value container = TRY(outer.read());
            TRY(assignment::store_element(
                *this, std::move(container), position, std::move(value), weak,
                [&](Value rebuilt) { return outer.write(std::move(rebuilt), false); }));
            return Value();
        }));
    return result;
}

Result<Value> EvalRuntime::assign_slice_target(const Expr* collection, const Expr* start,
                                               const Expr* end, Value value, const EnvRef& scope) {
    Value first = TRY(eval_optional_expr(start, scope));
    Value count = TRY(eval_optional_expr(end, scope));
    Value result = value;
    TRY(assignment::store_slice_in_name(*this, collection, first, count, std::move(value), scope));
    return result;
}

} // namespace tevo
