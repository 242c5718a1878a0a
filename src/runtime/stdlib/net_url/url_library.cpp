/*
 * Gives scripts four text functions for URLs, listed in a constant table that the library hands
 * out as one import path. Each function renders its arguments to text, passes that text to a
 * helper for percent coding, splitting or template expansion, and wraps the outcome as a script
 * value. Filling a template takes the longest way: the second argument is dereferenced, its
 * entries become template variables, and the expander reads these along with the pattern. A
 * rendering error leaves early through TRY, and nothing is kept between calls.
 */
#include "runtime/stdlib/net_url/url_library.h"

#include "common/percent_coding.h"
#include "runtime/stdlib/net_url/uri_template.h"
#include "runtime/stdlib/net_url/url_parse.h"
#include "runtime/stdlib/sdk/collections.h"
#include "runtime/stdlib/sdk/sdk.h"

#include <fmt/format.h>

namespace tevo::stdlib::net_url {

using percent_coding::kUnreserved;
using percent_coding::percent_decode;
using percent_coding::percent_encode_into;

namespace {

// The text form of the first argument (the empty text when there is
// none). A String is read in place; `storage` holds any other rendering.
Result<std::string_view> first_text(NativeCall& call, std::string& storage) {
    const Positional& arguments = call.positional();
    if (arguments.empty())
        return std::string_view();
    // The view points into the argument itself, so it is valid only while the call's arguments
    // stay unchanged.
    if (arguments[0].is_string())
        return arguments[0].text();
    storage = TRY(call.runtime.render_value(arguments[0]));
    return std::string_view(storage);
}

Result<Value> parse(NativeCall& call) {
    // Declared outside the TRY expression because the returned view may point into it; it must
    // live until parse_url has finished.
    std::string storage;
    return parse_url(TRY(first_text(call, storage)));
}

Result<Value> escape(NativeCall& call) {
    std::string storage;
    std::string_view text = TRY(first_text(call, storage));
    std::string out;
    // A lower bound only: an encoded byte grows to three, as a space becomes "%20", so the text
    // may still have to grow.
    out.reserve(text.size());
    percent_encode_into(out, text, kUnreserved);
    return Value::string(std::move(out));
}

Result<Value> unescape(NativeCall& call) {
    std::string storage;
    return Value::string(percent_decode(TRY(first_text(call, storage))));
}

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the pairs. The first value that cannot be rendered ends the conversion with
// its error, and the texts made so far are dropped.
Result<TextPairs> rendered_pairs(NativeRuntime& runtime,
                                 const std::vector<std::pair<std::string, Value>>& pairs) {
    TextPairs texts;
    texts.reserve(pairs.size());
    for (const auto& [key, value] : pairs)
        texts.emplace_back(key, TRY(runtime.render_value(value)));
    return texts;
}

// A script value as a template variable; nothing for an undefined one.
Result<std::optional<TemplateValue>> template_value(NativeRuntime& runtime, const Value& value) {
    // The switch must see the kind behind a reference; otherwise a reference to Null would not
    // count as undefined.
    Value plain = TRY(runtime.deref_value(value));
    TemplateValue result;
    switch (plain.kind()) {
    case Kind::Null: return std::optional<TemplateValue>();
    case Kind::Array:
    case Kind::ReadOnlyArray:
        // An empty array still gives a defined variable, a List with no items, unlike Null.
        result.shape = TemplateValue::Shape::List;
        for (const Value& item : array_items(plain))
            result.list.push_back(TRY(runtime.render_value(item)));
        return std::optional(std::move(result));
    case Kind::Dict:
    case Kind::ReadOnlyDict: {
        result.shape = TemplateValue::Shape::Pairs;
        const DictBuffer& dict = dict_buffer(plain);
        // Goes through sorted keys because the entries sit in a hash map, whose order would
        // otherwise show in the expanded text.
        std::vector<std::pair<std::string, Value>> sorted;
        for (const KeyText& key : *sorted_keys(dict))
            sorted.emplace_back(key.str(), dict.entries.at(key));
        result.pairs = TRY(rendered_pairs(runtime, sorted));
        return std::optional(std::move(result));
    }
    case Kind::PairList:
        result.shape = TemplateValue::Shape::Pairs;
        result.pairs = TRY(rendered_pairs(runtime, pair_list_items(plain)));
        return std::optional(std::move(result));
    default:
        // The shape is already Text by default, so only the text is filled in.
        result.text = TRY(runtime.render_value(plain));
        return std::optional(std::move(result));
    }
}

// Dict entries and PairList pairs become variables (a later pair
// replacing an earlier one); any other value gives none.
Result<TemplateVariables> template_variables(NativeRuntime& runtime, const Value& source) {
    // A copy of the entries, so the loop below can move the names out without touching the
    // script's own value.
    std::vector<std::pair<std::string, Value>> entries;
    if (source.is(Kind::Dict) || source.is(Kind::ReadOnlyDict)) {
        for (const auto& [key, value] : dict_buffer(source).entries)
            entries.emplace_back(key, value);
    } else if (source.is(Kind::PairList)) {
        entries = pair_list_items(source);
    }
    TemplateVariables variables;
    for (auto& [name, value] : entries) {
        // An undefined value also removes what an earlier pair set: ("a", "1") followed by ("a",
        // Null) leaves "a" undefined, not "1".
        std::optional<TemplateValue> converted = TRY(template_value(runtime, value));
        if (converted)
            variables.insert_or_assign(std::move(name), std::move(*converted));
        else
            variables.erase(name);
    }
    return variables;
}

Result<Value> fill_template(NativeCall& call) {
    Positional& arguments = call.positional();
    // Must come first, as both arguments are read by index below.
    TRY(expect_count_worded(arguments.size(), 2, 2,
                            [] { return std::string("fill_template() expects two arguments"); }));
    std::string pattern = TRY(call.runtime.render_value(arguments[0]));
    Value source = TRY(call.runtime.deref_value(arguments[1]));
    TemplateVariables variables = TRY(template_variables(call.runtime, source));
    std::optional<std::string> expanded = expand_uri_template(pattern, variables);
    if (!expanded)
        return TevoCoreError::thrown(fmt::format("invalid URL template: {}", pattern));
    return Value::string(std::move(*expanded));
}

} // namespace

// Native names equal export names.
constexpr FunctionRow kFunctions[] = {
    {"escape", escape},
    {"unescape", unescape},
    {"parse", parse},
    {"fill_template", fill_template},
};

constexpr ImportPath kPaths[] = {{.path = "std/net/url",
                                  .functions = kFunctions,
                                  .capability = Capability::net,
                                  .hides_below = "std/net"}};

// The span views constants with static storage, so it stays valid after the call.
std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::net_url
