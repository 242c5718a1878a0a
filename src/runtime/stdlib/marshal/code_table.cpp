/*
 * Rebuilds live functions, classes and traits from a decoded code table, in passes that must keep
 * their order. load_records first checks each entry's shape and binds its name to null in the
 * loading scope, then resolves dependencies, and only then lets RecordLoader evaluate sources.
 * Evaluation runs in a child scope per record, where bind_captures puts the captured scalars and
 * check_shape vets the parsed program. The loading scope is the state the passes share: external
 * exports and finished records are bound there for other records to find. The first failure ends
 * the load, and bindings made before it are not undone here.
 */
#include "runtime/stdlib/marshal/code_table.h"

#include "runtime/stdlib/marshal/object_table.h"
#include "runtime/stdlib/sdk/code_runtime.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo::stdlib::marshal {

namespace {

// The name a function record's `let` must declare and its second statement must read back;
// check_shape refuses a function record that uses another.
const Symbol kWrappedValue = Symbol::intern("__tevo_marshal_value");

// A code-table entry whose shape has been checked; the texts and arrays
// are views of the loaded bytes, which outlive the load.
struct CodeRecord {
    // Within the range check_record accepts, 1 to 3, before the cast to the enum.
    CodeKind kind;
    std::string_view binding_name;
    std::string_view source;
    // Known only to be an array at this point; its items are checked by bind_captures, when the
    // record is evaluated.
    ArrayView captures;
    // Known only to be an array until check_dependencies has walked its items.
    ArrayView dependencies;
    // The records of its internal dependencies, in its own order.
    std::vector<size_t> internal;
};

// Loading marks a record that is on the stack of RecordLoader::load, so meeting one again through
// a dependency means a cycle.
enum class Visit : uint8_t { NotStarted, Loading, Loaded };

TevoCoreError failure(std::string text) {
    return TevoCoreError::runtime(std::move(text));
}

int64_t as_int64(const ItemView& integer) {
    // The codec admits integers within ±(2^53 - 1) only.
    return static_cast<int64_t>(integer.as_integer());
}

std::string_view kind_word(CodeKind kind) {
    switch (kind) {
    case CodeKind::Function: return "Function";
    case CodeKind::Class: return "Class";
    case CodeKind::Trait: return "Trait";
    }
    // Reached only by a value outside the enumerators, which check_record keeps out of the
    // records.
    return "";
}

// Picks the records whose dependencies decide the load order. Both ends of a dependency must pass
// it before RecordLoader waits for the target.
bool is_class_like(CodeKind kind) {
    return kind == CodeKind::Class || kind == CodeKind::Trait;
}

// Checks one entry from the outside in and reports the first mismatch. `id` serves the messages
// only. Items inside the captures and dependencies are left to later steps, so a record returned
// from here may still be refused.
Result<CodeRecord> check_record(const ItemView& entry, size_t id) {
    if (!entry.is(CborValue::Type::Array))
        return failure(fmt::format("Code table entry {} must be an array", id));
    if (entry.as_array().size() != 5)
        return failure(fmt::format("Code table entry {} must be a five-item array", id));
    // Five fields, read in one walk.
    auto field = entry.as_array().begin();
    // The size check above is what keeps these five steps inside the array; a new field needs both
    // the count and this walk changed, in the writer's order.
    const ItemView kind_field = *field;
    const ItemView name = *++field;
    const ItemView source = *++field;
    const ItemView captures = *++field;
    const ItemView dependencies = *++field;
    if (!kind_field.is(CborValue::Type::Integer))
        return failure(fmt::format("Code table entry {} kind must be an integer", id));
    if (!name.is(CborValue::Type::Text))
        return failure(fmt::format("Code table entry {} binding name must be a text string", id));
    if (!is_identifier(name.as_text()))
        return failure(
            fmt::format("Code table entry {} binding name is not a valid identifier", id));
    if (!source.is(CborValue::Type::Text))
        return failure(fmt::format("Code table entry {} source must be a text string", id));
    if (!captures.is(CborValue::Type::Array))
        return failure(fmt::format("Code table entry {} captures must be an array", id));
    if (!dependencies.is(CborValue::Type::Array))
        return failure(fmt::format("Code table entry {} dependencies must be an array", id));
    int64_t kind = as_int64(kind_field);
    // Must come before the cast below: 0 and 4 are refused here instead of becoming a CodeKind
    // without an enumerator.
    if (kind < 1 || kind > 3)
        return failure(fmt::format("Unsupported code kind {} in current loader", kind));
    // `internal` starts empty and is filled by check_dependencies.
    return CodeRecord{static_cast<CodeKind>(kind), name.as_text(),          source.as_text(),
                      captures.as_array(),         dependencies.as_array(), {}};
}

// An internal dependency names a record, seen by its binding name; an
// external one binds a library export in the loading scope.
Result<void> check_dependencies(CodeRuntime& runtime, const EnvRef& loading, CodeRecord& record,
                                size_t id, size_t record_count) {
    for (ItemView dependency : record.dependencies) {
        if (!dependency.is(CborValue::Type::Array))
            return failure(fmt::format("Code dependency in record {} must be an array", id));
        ArrayView items = dependency.as_array();
        // Guards the read of items[0], which selects the form of the dependency.
        if (items.empty())
            return failure(fmt::format("Code dependency in record {} must not be empty", id));
        if (!items[0].is(CborValue::Type::Integer))
            return failure(fmt::format("Code dependency in record {} kind must be an integer", id));
        int64_t kind = as_int64(items[0]);
        if (kind == 0) {
            if (items.size() != 2)
                return failure(
                    fmt::format("Internal dependency in record {} must be [0, code_id]", id));
            // Tested ahead of the integer check so that a weak record gets a message of its own.
            if (is_weak_record(items[1]))
                return failure(fmt::format("Internal dependency in record {} code id weak storage "
                                           "record is not allowed here",
                                           id));
            if (!items[1].is(CborValue::Type::Integer))
                return failure(
                    fmt::format("Internal dependency in record {} code id must be an integer", id));
            int64_t target = as_int64(items[1]);
            // The sign is tested first, so the cast to unsigned sees no negative number. With 3
            // records the ids 0 to 2 pass, while -1 and 3 fail. A record naming itself passes
            // here; for a class or trait, RecordLoader then reports it as a cycle.
            if (target < 0 || static_cast<uint64_t>(target) >= record_count)
                return failure(
                    fmt::format("Internal dependency in record {} has invalid code id", id));
            // Kept in the order listed, repeats included; RecordLoader skips a repeat because its
            // target is loaded by then.
            record.internal.push_back(static_cast<size_t>(target));
        } else if (kind == 1) {
            if (items.size() != 4)
                return failure(
                    fmt::format("External dependency in record {} must have four fields", id));
            if (!items[1].is(CborValue::Type::Text))
                return failure(fmt::format(
                    "External dependency local_name in record {} must be a text string", id));
            if (!items[2].is(CborValue::Type::Text))
                return failure(fmt::format(
                    "External dependency module in record {} must be a text string", id));
            if (!items[3].is(CborValue::Type::Text))
                return failure(fmt::format(
                    "External dependency export_name in record {} must be a text string", id));
            std::string_view local = items[1].as_text();
            std::string_view module = items[2].as_text();
            if (!is_identifier(local))
                return failure(
                    fmt::format("External dependency local name '{}' is not valid", local));
            if (!module.starts_with("std/"))
                return failure(
                    fmt::format("External dependency module '{}' is not a stdlib module", module));
            // Fetched before the name conflict is looked for, so an error from the library load is
            // the one reported when both apply.
            Value exported = TRY(runtime.marshal_load_module_export(module, items[3].as_text()));
            // It may take the place of a code binding (still null), of
            // nothing else the loading scope sees.
            std::optional<CodeRuntime::Binding> visible = runtime.marshal_binding(loading, local);
            if (visible && !visible->value.is_null())
                return failure(
                    fmt::format("External dependency '{}' conflicts with code binding", local));
            // Bound in the loading scope, not in a scope of this record, so the other records'
            // code sees the export too.
            runtime.marshal_define_env(loading, local, std::move(exported), false);
        } else {
            return failure(
                fmt::format("Unsupported code dependency kind {} in record {}", kind, id));
        }
    }
    return {};
}

// Fills the record's own child scope, so two records may capture different values under one name.
// Within one record a name may appear once. Binding goes item by item, and a bad item leaves the
// earlier ones bound in a scope that the caller then abandons.
Result<void> bind_captures(CodeRuntime& runtime, const EnvRef& scope, const CodeRecord& record,
                           size_t id) {
    absl::flat_hash_set<std::string_view> seen;
    for (ItemView capture : record.captures) {
        if (!capture.is(CborValue::Type::Array))
            return failure(fmt::format("Capture in code record {} must be an array", id));
        ArrayView items = capture.as_array();
        if (items.size() != 2)
            return failure(fmt::format("Capture in code record {} must be a two-item array", id));
        if (!items[0].is(CborValue::Type::Text))
            return failure(fmt::format("Capture name in code record {} must be a text string", id));
        std::string_view name = items[0].as_text();
        if (!is_identifier(name))
            return failure(
                fmt::format("Capture name '{}' in code record {} is not valid", name, id));
        if (!seen.insert(name).second)
            return failure(fmt::format("Duplicate capture '{}' in code record {}", name, id));
        ItemView item = items[1];
        // A weak record is an array and would fail in the switch below anyway; this gives it a
        // message that names the capture.
        if (is_weak_record(item))
            return failure(fmt::format(
                "Capture '{}' in code record {} weak storage record is not allowed here", name,
                id));
        // Starts as null, which is why the Null case has nothing to assign.
        Value value;
        switch (item.type()) {
        case CborValue::Type::Null: break;
        case CborValue::Type::Bool: value = Value::boolean(item.as_bool()); break;
        case CborValue::Type::Integer:
            // The conversion is exact, since every integer up to 9007199254740991 in size has a
            // double of its own.
            value = Value::number(static_cast<double>(item.as_integer()));
            break;
        case CborValue::Type::Float: value = Value::number(item.as_float()); break;
        case CborValue::Type::Text: value = Value::string(item.as_text()); break;
        case CborValue::Type::Bytes: value = Value::binary(item.as_bytes()); break;
        // Arrays end here, and with them references such as [0, 5]: a capture cannot point into
        // the object table.
        default: return failure("Capture value is not an inline scalar");
        }
        runtime.marshal_define_env(scope, name, std::move(value), false);
    }
    return {};
}

// Only the shape dump writes is evaluated: the `let` of one function
// expression or lambda and its read-back, or one class or trait
// declaration, whose name is the one to read.
Result<Symbol> check_shape(const ast::Program& program, CodeKind kind, size_t id) {
    // One message for every mismatch of shape, worded like the one load_code_record gives when the
    // resulting value has the wrong kind.
    auto refused = [&] {
        return failure(fmt::format("Code record {} did not evaluate to a {}", id, kind_word(kind)));
    };
    const auto& statements = program.statements;
    switch (kind) {
    case CodeKind::Function: {
        // The count is tested first, so both index reads are in range. A function record with a
        // third statement is refused, whatever that statement does.
        if (statements.size() != 2 || !ast::is<ast::VariableDeclaration>(statements[0]) ||
            !ast::is<ast::ExpressionStatement>(statements[1]))
            return refused();
        auto* let = ast::as<ast::VariableDeclaration>(statements[0]);
        // A type annotation or weak storage on the `let` is refused too, and the initializer must
        // be the function itself, not a call or another expression that yields one.
        if (let->name != kWrappedValue || let->declared_type || let->is_weak_storage ||
            !(ast::is<ast::Lambda>(let->init) || ast::is<ast::FunctionExpression>(let->init)))
            return refused();
        const ast::Expr* read_back = ast::as<ast::ExpressionStatement>(statements[1])->expression;
        if (!ast::is<ast::Identifier>(read_back) ||
            ast::as<ast::Identifier>(read_back)->name != kWrappedValue)
            return refused();
        // An empty symbol, as there is no declaration to look up: the second statement already
        // yields the function.
        return Symbol();
    }
    case CodeKind::Class:
        if (statements.size() != 1 || !ast::is<ast::ClassDeclaration>(statements[0]))
            return refused();
        // This name comes from the source and is not compared with the record's binding name;
        // RecordLoader binds the value under the latter.
        return ast::as<ast::ClassDeclaration>(statements[0])->name;
    case CodeKind::Trait:
        if (statements.size() != 1 || !ast::is<ast::TraitDeclaration>(statements[0]))
            return refused();
        return ast::as<ast::TraitDeclaration>(statements[0])->name;
    }
    return refused();
}

// Evaluates one record and returns its value without binding it; that is left to RecordLoader. For
// a class or trait, the bindings of those it depends on must already be refreshed in `loading`, or
// the source would find null under their names.
Result<Value> load_code_record(CodeRuntime& runtime, const EnvRef& loading,
                               const CodeRecord& record, size_t id) {
    EnvRef scope = runtime.marshal_child_env(loading);
    // Captures must be in place before the source runs. An early return here skips the release
    // below, when the scope holds scalars and no code yet.
    TRY(bind_captures(runtime, scope, record, id));
    Result<Value> evaluated = runtime.eval_marshal_code_value_in_env(
        record.source, scope, record.kind == CodeKind::Function,
        [&](const ast::Program& program) { return check_shape(program, record.kind, id); });
    // The scope and the code made in it hold each other: they go together
    // once nothing else holds the code.
    runtime.release_left_scope(scope);
    // Unwrapped only after the release, so that a failed evaluation lets go of its scope as well.
    Value value = TRY(std::move(evaluated));
    Kind expected = record.kind == CodeKind::Function ? Kind::Function
                    : record.kind == CodeKind::Class  ? Kind::UserClass
                                                      : Kind::Trait;
    // check_shape judged the syntax; this judges the value that came out of it.
    if (!value.is(expected))
        return failure(
            fmt::format("Code record {} did not evaluate to a {}", id, kind_word(record.kind)));
    return value;
}

// Loads a record after the classes and traits it depends on (when it is a
// class or trait itself), depth first without recursion: a chain of
// parents as long as the table is loaded in constant stack.
class RecordLoader {
public:
    // Keeps a reference to `records`, which must outlive the loader and must not grow or move
    // meanwhile.
    RecordLoader(CodeRuntime& runtime, EnvRef loading, const std::vector<CodeRecord>& records)
        : m_runtime(runtime), m_loading(std::move(loading)), m_records(records),
          m_values(records.size()), m_visits(records.size(), Visit::NotStarted) {}

    // Loads `root` and whatever classes and traits it needs first. If class 0 depends on class 1,
    // the stack goes from [0] to [0, 1]; 1 is evaluated and popped, then 0 resumes, finds no
    // dependency left and is evaluated. A later load(1) returns at once. After a failure the marks
    // stay at Loading, so the loader is not to be used again.
    Result<void> load(size_t root) {
        if (m_visits[root] == Visit::Loaded)
            return {};
        struct Frame {
            size_t id;
            // Where to resume in `internal` once the record pushed above this one is done.
            size_t next_dependency = 0;
        };
        std::vector<Frame> stack{{root}};
        m_visits[root] = Visit::Loading;
        while (!stack.empty()) {
            // This reference dies with any push or pop on the vector, so the loop takes it afresh
            // each round.
            Frame& frame = stack.back();
            const CodeRecord& record = m_records[frame.id];
            // A function record never waits: it goes straight to evaluation, even when it depends
            // on itself or on a later record.
            if (is_class_like(record.kind) && frame.next_dependency < record.internal.size()) {
                // Advanced before the push, so the frame moves on to its next dependency when it
                // is on top again.
                size_t target = record.internal[frame.next_dependency++];
                // A function target is passed over and loaded on its own turn; until then its name
                // is bound to null.
                if (!is_class_like(m_records[target].kind) || m_visits[target] == Visit::Loaded)
                    continue;
                if (m_visits[target] == Visit::Loading)
                    return failure(fmt::format(
                        "Cyclic class or trait code dependency involving record {}", target));
                m_visits[target] = Visit::Loading;
                stack.push_back({target});
                continue;
            }
            // Copied out because the pop ends the frame's life; `record` stays valid, as it refers
            // into m_records.
            size_t id = frame.id;
            stack.pop_back();
            Value value = TRY(load_code_record(m_runtime, m_loading, record, id));
            // Replaces the null bound by load_records. It has to happen before the next round,
            // where a class waiting on this one may be evaluated and look the name up.
            m_loading->refresh_existing_binding(Symbol::intern(record.binding_name), value);
            m_values[id] = std::move(value);
            m_visits[id] = Visit::Loaded;
        }
        return {};
    }

    // Moves the values out, so it can be called only once, after load has succeeded for every id.
    Result<std::vector<Value>> take_values() {
        for (size_t id = 0; id < m_values.size(); ++id)
            if (m_visits[id] != Visit::Loaded)
                return failure(fmt::format("Code table entry {} was not loaded", id));
        return std::move(m_values);
    }

private:
    CodeRuntime& m_runtime;
    EnvRef m_loading;
    const std::vector<CodeRecord>& m_records;
    // Indexed by record id, like m_visits; an element is null until its visit is Loaded.
    std::vector<Value> m_values;
    std::vector<Visit> m_visits;
};

// Runs the passes over the whole table one after another. All names are bound before any
// dependency is checked, because the conflict test there tells a code binding by its null value,
// and a target id may point to a later record.
Result<std::vector<Value>> load_records(CodeRuntime& runtime, const EnvRef& loading,
                                        const ArrayView& table) {
    std::vector<CodeRecord> records;
    records.reserve(table.size());
    absl::flat_hash_set<std::string_view> names;
    size_t id = 0;
    for (ItemView entry : table) {
        CodeRecord record = TRY(check_record(entry, id++));
        // Checked before the binding is made, since a second record of the same name would take
        // over the first one's binding.
        if (!names.insert(record.binding_name).second)
            return failure(fmt::format("Duplicate code binding '{}'", record.binding_name));
        // Null until the record is loaded, so that code naming it can be
        // declared before it.
        runtime.marshal_define_env(loading, record.binding_name, Value(), false);
        records.push_back(std::move(record));
    }
    // Finished for every record before the first evaluation, so a bad dependency anywhere stops
    // the load before any source has run. A bad capture is found only on its record's turn, when
    // earlier records may have been evaluated.
    for (id = 0; id < records.size(); ++id)
        TRY(check_dependencies(runtime, loading, records[id], id, records.size()));
    RecordLoader loader(runtime, loading, records);
    // Table order, except that a class or trait needed earlier is already loaded and its call
    // returns at once.
    for (id = 0; id < records.size(); ++id)
        TRY(loader.load(id));
    return loader.take_values();
}

} // namespace

Result<std::vector<Value>> load_code_table(CodeRuntime& runtime, const ArrayView& table) {
    // True when no caller's scope is there to load into; a caller's own scope is still in use and
    // must not be released below.
    bool fresh_scope = !runtime.innermost_caller_scope();
    EnvRef loading = runtime.marshal_current_or_builtin_env();
    // Held as a Result instead of unwrapped, so that a fresh scope is released on failure too. On
    // success `values` still holds the loaded code at that moment.
    Result<std::vector<Value>> values = load_records(runtime, loading, table);
    // No script holds a fresh scope: the code bound in it and the scope go
    // together once nothing else holds the code.
    if (fresh_scope)
        runtime.release_left_scope(loading);
    return values;
}

} // namespace tevo::stdlib::marshal
