// Argument checks and the integer reading of index and count arguments.

#include "runtime/collection/common.h"
#include "runtime/value/function.h"
#include "runtime/value/integer_view.h"
#include "runtime/value/records.h"

#include <algorithm>
#include <fmt/format.h>

namespace tevo::collection::common {

namespace {

// Follows shared cells and weak forms to what they hold.
Value plain_of(const Value& value) {
    // Works on a copy because each step replaces it; the caller's value stays as it was passed.
    Value current = value;
    // At most 64 links are followed, so cells that lead back to one another cannot hold the loop
    // forever. After that the value reached is returned as it is, possibly still a cell or a weak
    // form.
    for (int steps = 0; steps < 64; ++steps) {
        // The explicit Value copies the content while current still holds the cell; the assignment
        // then lets go of the cell.
        if (current.is(Kind::Cell))
            current = Value(cell_content(current));
        else if (is_weak_form(current.kind()))
            current = current.resolve_weak_value();
        else
            break;
    }
    return current;
}

} // namespace

Result<void> require_arity(std::string_view name, size_t count, size_t expected) {
    if (count == expected)
        return {};
    // The plural ending is dropped for one alone: expected 1 reads "1 argument", 0 and 2 read "0
    // arguments" and "2 arguments".
    return TevoCoreError::runtime(
        fmt::format("{}() expects {} argument{}", name, expected, expected == 1 ? "" : "s"));
}

Result<void> require_arity(std::string_view name, std::span<const Value> arguments,
                           size_t expected) {
    return require_arity(name, arguments.size(), expected);
}

Result<void> require_arity_range(std::string_view name, size_t count, size_t minimum,
                                 size_t maximum) {
    // Both ends are allowed, so a range of 1 to 2 accepts one argument and two, and refuses none
    // and three.
    if (count >= minimum && count <= maximum)
        return {};
    return TevoCoreError::runtime(
        fmt::format("{}() expects between {} and {} arguments", name, minimum, maximum));
}

Result<void> require_arity_range(std::string_view name, std::span<const Value> arguments,
                                 size_t minimum, size_t maximum) {
    return require_arity_range(name, arguments.size(), minimum, maximum);
}

Result<uint64_t> optional_count(std::span<const Value> arguments, uint64_t default_count) {
    if (arguments.empty())
        return default_count;
    if (arguments.size() > 1)
        return TevoCoreError::runtime("method expects at most one argument");
    int64_t count = integer_argument(arguments[0]);
    // The sign is tested before the cast, since -1 as an unsigned number would be the largest
    // count there is and head(-1) would return the whole list instead of an empty one. An argument
    // that does not convert has already become 0.
    return count <= 0 ? uint64_t{0} : static_cast<uint64_t>(count);
}

Result<Ref<FunctionValue>> expect_function(const Value& value, std::string_view error_text) {
    // The check is made on what a cell or weak form leads to, so a function held in a variable's
    // cell is accepted. The caller gets a counted handle of its own, which keeps the function
    // alive through its callbacks.
    Value plain = plain_of(value);
    if (!plain.is(Kind::Function))
        return TevoCoreError::runtime(std::string(error_text));
    return plain.ref<FunctionValue>();
}

Result<std::vector<Value>> expect_set(const Value& value) {
    const Value* set = &value;
    if (set->is(Kind::Cell))
        set = &cell_content(*set);
    if (!set->is(Kind::Set))
        return TevoCoreError::runtime("Set method expects a Set argument");
    // The elements go out in a separate vector, so a later change to the Set does not reach the
    // caller's list.
    return array_items(*set).to_vector();
}

Result<void> refuse_named(std::string_view name, const Named& named) {
    if (named.empty())
        return {};
    return TevoCoreError::runtime(
        fmt::format("{} constructor does not support named arguments here", name));
}

// A failed conversion reads as 0, which callers cannot tell from a real 0. One that must know the
// difference has to try to_number itself first, as slice does for its end.
int64_t integer_argument(const Value& value) {
    Result<double> number = value.to_number();
    if (number.is_error())
        return 0;
    return runtime::int64_view(number.value());
}

int64_t signed_index(size_t length, const Value& value) {
    int64_t index = integer_argument(value);
    // With 5 elements, -1 becomes 4 and -7 becomes -2. The result is not checked against the list:
    // callers have to handle an index that is still negative or lies past the end.
    if (index < 0)
        index += static_cast<int64_t>(length);
    return index;
}

Result<Value> collection_get(std::span<const Value> items, std::span<const Value> arguments) {
    TRY(require_arity_range("get", arguments, 1, 2));
    int64_t index = signed_index(items.size(), arguments[0]);
    // With three items, -3 has become 0 and finds the first, while -4 has become -1 and misses. A
    // miss is no error: it answers the second argument if there is one, else Null.
    if (index < 0 || static_cast<uint64_t>(index) >= items.size())
        return arguments.size() == 2 ? arguments[1] : Value();
    return items[static_cast<size_t>(index)];
}

bool is_mutating_collection_method(std::string_view name) {
    // Asked on every collection method call: the length leaves at most
    // three names to compare, where hashing the name cost more than the
    // push it guards.
    switch (name.size()) {
    // A name is compared only under its own length, so a new one belongs in the case that matches
    // its character count; placed under another it would not be found.
    case 3: return name == "add" || name == "pop" || name == "set";
    case 4: return name == "push";
    case 5: return name == "shift" || name == "clear";
    case 6: return name == "append" || name == "remove";
    case 7: return name == "prepend" || name == "unshift";
    case 8: return name == "add_weak" || name == "set_weak";
    case 9: return name == "push_weak" || name == "remove_if";
    case 12: return name == "unshift_weak" || name == "remove_first";
    default: return false;
    }
}

// Decides by name and arguments alone, without the receiver's kind. A Bag's remove given a
// function therefore answers true as well, although that method compares the function with its
// elements and does not call it.
bool mutation_runs_callbacks(std::string_view name, std::span<const Value> arguments) {
    if (name != "remove" && name != "remove_if")
        return false;
    return std::any_of(arguments.begin(), arguments.end(), [](const Value& argument) {
        Value plain = plain_of(argument);
        return plain.is(Kind::Function) || plain.is(Kind::AliasRef);
    });
}

bool is_write_back_kind(Kind kind) {
    // The read-only array and dict kinds are not in this list, so they answer false.
    return kind == Kind::Array || kind == Kind::Set || kind == Kind::Bag || kind == Kind::Dict ||
           kind == Kind::PairList || kind == Kind::Pair || kind == Kind::Cell;
}

} // namespace tevo::collection::common
