// Unpacking declarations: `let {a, b: Number c, d := 5} := source` binds
// several names from one Dict or PairList. Every value is found and checked
// before the first name is bound, so a declaration that fails binds none.

#include "runtime/eval/eval_runtime.h"
#include "runtime/value/records.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

// The value stored under the key: in a PairList, that of the first pair
// with the key.
Result<std::optional<Value>> lookup_entry(const Value& source, std::string_view key) {
    switch (source.kind()) {
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        const auto& entries = dict_buffer(source).entries;
        auto found = entries.find(absl::string_view(key.data(), key.size()));
        if (found == entries.end())
            return std::optional<Value>();
        return std::optional<Value>(found->second);
    }
    case Kind::PairList:
        for (const auto& [name, value] : pair_list_items(source))
            if (name == key)
                return std::optional<Value>(value);
        return std::optional<Value>();
    default:
        return TevoCoreError::runtime(fmt::format(
            "Declaration unpacking expects Dict or PairList, got {}", source.type_name()));
    }
}

} // namespace

Result<void>
EvalRuntime::eval_variable_unpack_declaration(const VariableUnpackDeclaration* declaration,
                                              const EnvRef& scope) {
    Value initial = TRY(eval_expression(declaration->init, scope));
    Value source = TRY(deref_value(std::move(initial)));

    List<DeclarationBindingEntry> entries = declaration->pattern.entries;
    std::vector<Value> values;
    values.reserve(entries.size());
    for (const DeclarationBindingEntry& entry : entries) {
        KeyText key = TRY(eval_dict_key(entry.key, scope));
        std::optional<Value> found = TRY(lookup_entry(source, key));
        // A default runs only for a missing key (a key holding Null is
        // present), in the declaration's scope, where none of the pattern's
        // names is bound yet.
        Value value =
            found ? std::move(*found) : TRY(eval_optional_expr(entry.default_value, scope));
        TRY(assert_declared_type(entry.declared_type, value, entry.name.view()));
        values.push_back(std::move(value));
    }

    bool is_mutable = !declaration->is_const;
    for (size_t i = 0; i < entries.size(); ++i)
        scope->define_with_storage(entries[i].name, std::move(values[i]), is_mutable,
                                   entries[i].is_weak_storage);
    return {};
}

} // namespace tevo
