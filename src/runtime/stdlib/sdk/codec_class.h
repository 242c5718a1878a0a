#pragma once

// The JSON and YAML classes are one class over two codecs. A codec object
// keeps its options in a state table (its base value); its six methods
// turn values into text and back in memory (`encode`, `decode`), as byte
// strings (`encode_binarystring`, `decode_binarystring`) and through files
// (`dump`, `load`). A codec says what differs:
//
//   struct SomeCodec {
//       static constexpr std::string_view kName;          // the class name
//       static constexpr NativeFieldDecl kFields[];       // declared options, false by default
//       static constexpr std::string_view kMissingState;  // the text when the state is gone
//       struct Options;
//       static Options read_options(const Value& table);
//       static Result<std::string> encode(const Value& value, const Options& options);
//       static Result<Value> decode(std::string_view text, const Options& options);
//   };

#include "common/result.h"
#include "runtime/stdlib/sdk/arguments.h"
#include "runtime/stdlib/sdk/file_arguments.h"
#include "runtime/stdlib/sdk/module.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/stdlib/sdk/native_runtime.h"
#include "runtime/value/value.h"

#include <fmt/format.h>
#include <string>
#include <string_view>

namespace tevo::stdlib {

// The state table of a codec object (a Dict, or a shared cell holding
// one), or nothing.
const Value* state_table(const Value& state);

// An option of a state table by its truthiness; a missing one is false.
bool option(const Value& table, std::string_view name);

template <typename Codec>
class CodecClass {
public:
    // The class at the import path `path`.
    static constexpr ImportPath import_path(std::string_view path,
                                            const Services* provides = nullptr) {
        return {.path = path, .classes = kClasses, .provides = provides};
    }

private:
    using Options = typename Codec::Options;

    // The options come from the state the dispatcher hands over (the
    // object's base value), never from the object's fields.
    static Result<Options> options(const NativeCall& call) {
        const Value* table = state_table(*call.state);
        if (!table)
            return TevoCoreError::runtime(std::string(Codec::kMissingState));
        return Codec::read_options(*table);
    }

    static Result<Value> encode(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        return Value::string(TRY(Codec::encode(argument_or_null(call.positional(), 0), options)));
    }

    static Result<Value> encode_binarystring(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        return Value::binary(TRY(Codec::encode(argument_or_null(call.positional(), 0), options)));
    }

    // Any argument is read through its text form.
    static Result<Value> decode(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        const Positional& arguments = call.positional();
        if (arguments.empty())
            return Codec::decode("", options);
        if (arguments[0].is_string())
            return Codec::decode(arguments[0].text(), options);
        return Codec::decode(TRY(call.runtime.render_value(arguments[0])), options);
    }

    static Result<Value> decode_binarystring(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        std::string operation = fmt::format("{}.decode_binarystring", Codec::kName);
        return Codec::decode(TRY(binarystring_to_text(call.positional(), operation)), options);
    }

    // `load` and `dump` reach files: with "fs" denied they fail before
    // anything else.
    static Result<Value> load(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        std::string operation = fmt::format("{}.load", Codec::kName);
        TRY(require_file_access(call.runtime, operation));
        std::string path = TRY(extract_path(call.positional(), operation));
        return Codec::decode(TRY(load_text_file(path, "load", call.runtime.largest_text())),
                             options);
    }

    // The text is made before the file is opened, so a value that cannot
    // be written leaves the file as it was.
    static Result<Value> dump(NativeCall& call) {
        Options options = TRY(CodecClass::options(call));
        std::string operation = fmt::format("{}.dump", Codec::kName);
        TRY(require_file_access(call.runtime, operation));
        const Positional& arguments = call.positional();
        std::string path = TRY(extract_path(arguments, operation));
        std::string text = TRY(Codec::encode(argument_or_null(arguments, 1), options));
        TRY(write_text_file(path, text, "dump"));
        return arguments[0];
    }

    // The declared options start false; every named argument is stored,
    // replacing a default; positional arguments are ignored.
    static Result<Value> construct(NativeCall& call) {
        static const NativeClassShape shape(Codec::kName, Codec::kFields);
        absl::flat_hash_map<std::string, Value> state;
        for (const NativeFieldDecl& field : Codec::kFields)
            state.insert_or_assign(std::string(field.name), Value::boolean(false));
        for (NamedArgument& argument : call.named())
            state.insert_or_assign(argument.name, argument.value);
        return make_native_object_from_state(shape, std::move(state), Kind::Dict);
    }

    // Named arguments are ignored, as positional ones beyond what a method
    // reads are.
    static constexpr MethodRow kMethods[] = {
        {"encode", encode, kPassed}, {"encode_binarystring", encode_binarystring, kPassed},
        {"decode", decode, kPassed}, {"decode_binarystring", decode_binarystring, kPassed},
        {"load", load, kPassed},     {"dump", dump, kPassed},
    };
    static constexpr ClassRows kClasses[] = {
        {.name = Codec::kName, .constructor = construct, .methods = kMethods}};
};

} // namespace tevo::stdlib
