/*
 * Builds the error records, decides which built-in exception class a thrown error belongs to, and
 * renders errors as text. Every factory goes through unpositioned or positioned, which allocate
 * the record; the more specific ones then set extra fields on it before returning. Class lookup
 * prefers the class stored in the record and reads the message only when none is stored.
 */
#include "common/error.h"

#include "common/os_error.h"

#include <cstring>
#include <fmt/format.h>

namespace tevo {

namespace {

// Only the positioned kinds have a word here; display writes the prefixes of the others itself.
std::string_view kind_word(TevoCoreError::Kind kind) {
    switch (kind) {
    case TevoCoreError::Kind::Lex: return "lex error";
    case TevoCoreError::Kind::Parse: return "parse error";
    case TevoCoreError::Kind::IncompleteParse: return "incomplete parse error";
    case TevoCoreError::Kind::Semantic: return "semantic error";
    default: return "";
    }
}

std::string_view variant_name(TevoCoreError::Kind kind) {
    // Indexed by the value of Kind, so the entries must stay in the enumerator order; a new kind
    // needs its name at the same place.
    static constexpr std::string_view names[] = {
        "Lex", "Parse", "IncompleteParse", "Semantic", "Thrown", "Runtime", "Cli", "Io"};
    return names[static_cast<int>(kind)];
}

// Indexed by the value of ExceptionClass, with the empty entry standing for None. Reordering
// either list alone would give classes each other's names.
constexpr std::string_view kExceptionClassNames[] = {
    "",
    "Exception",
    "TypeException",
    "BailOutException",
    "TimeoutException",
    "CancelledException",
    "ExhaustedException",
    "MarshallingException",
    "ChannelClosedException",
    "UnmarshallingException",
};

// The order in which a text's beginning picks its class.
constexpr ExceptionClass kClassificationOrder[] = {
    ExceptionClass::BailOut,       ExceptionClass::Type,          ExceptionClass::Cancelled,
    ExceptionClass::Timeout,       ExceptionClass::ChannelClosed, ExceptionClass::Marshalling,
    ExceptionClass::Unmarshalling, ExceptionClass::Exhausted,     ExceptionClass::Exception,
};

bool names_class(std::string_view text, ExceptionClass klass) {
    // A bail-out is recognised by this phrase alone. The text "BailOutException: x", which
    // exception_text builds, is classified as None, so an error raised with that class depends on
    // the class stored in its record.
    if (klass == ExceptionClass::BailOut)
        return text.starts_with("Bail out!");
    std::string_view name = exception_class_name(klass);
    if (klass == ExceptionClass::Exhausted && text == name)
        return true;
    // The colon must follow the name at once: "TypeException: x" matches, while "TypeExceptions:
    // x" and a bare "TypeException" do not. The size test comes first so that the index stays
    // inside the text.
    return text.size() > name.size() && text.starts_with(name) && text[name.size()] == ':';
}

} // namespace

std::string_view exception_class_name(ExceptionClass klass) {
    return kExceptionClassNames[static_cast<size_t>(klass)];
}

std::string exception_text(ExceptionClass klass, std::string_view message) {
    return fmt::format("{}: {}", exception_class_name(klass), message);
}

ExceptionClass exception_class_of_name(std::string_view name) {
    for (size_t klass = 1; klass < std::size(kExceptionClassNames); ++klass)
        if (kExceptionClassNames[klass] == name)
            return static_cast<ExceptionClass>(klass);
    return ExceptionClass::None;
}

ExceptionClass exception_class_of_text(std::string_view text) {
    for (ExceptionClass klass : kClassificationOrder)
        if (names_class(text, klass))
            return klass;
    return ExceptionClass::None;
}

TevoCoreError TevoCoreError::unpositioned(Kind kind, std::string message) {
    auto record = std::make_unique<Record>();
    record->kind = kind;
    record->message = std::move(message);
    return TevoCoreError(std::move(record));
}

TevoCoreError TevoCoreError::positioned(Kind kind, std::string message, uint64_t line,
                                        uint64_t column) {
    auto record = std::make_unique<Record>();
    record->kind = kind;
    record->message = std::move(message);
    record->line = line;
    record->column = column;
    return TevoCoreError(std::move(record));
}

TevoCoreError TevoCoreError::runtime(std::string message) {
    return unpositioned(Kind::Runtime, std::move(message));
}

TevoCoreError TevoCoreError::thrown(std::string value) {
    return unpositioned(Kind::Thrown, std::move(value));
}

TevoCoreError TevoCoreError::thrown_with_token(std::string value, std::string token) {
    auto error = thrown(std::move(value));
    error.m_record->token = std::move(token);
    return error;
}

TevoCoreError TevoCoreError::thrown_with_payload(std::string value, std::string token,
                                                 std::unique_ptr<ThrownPayload> payload) {
    auto error = thrown_with_token(std::move(value), std::move(token));
    error.m_record->payload = std::move(payload);
    return error;
}

TevoCoreError TevoCoreError::thrown_exception(ExceptionClass klass, std::string_view message) {
    // The class is stored along with the text, so exception_class need not recover it from the
    // wording.
    return thrown_as(exception_text(klass, message), klass);
}

ExceptionClass TevoCoreError::exception_class() const {
    if (m_record->kind != Kind::Thrown)
        return ExceptionClass::None;
    // A stored class wins over the text: an error raised as Cancelled stays Cancelled even if its
    // text begins with "TypeException:". Without one the text decides, so a plain thrown
    // "CancelledException: x" also makes must_propagate true.
    if (m_record->exception_class != ExceptionClass::None)
        return m_record->exception_class;
    return exception_class_of_text(m_record->message);
}

TevoCoreError TevoCoreError::thrown_as(std::string text, ExceptionClass klass) {
    auto error = thrown(std::move(text));
    error.m_record->exception_class = klass;
    return error;
}

TevoCoreError TevoCoreError::stack_exhausted() {
    auto error = runtime("call stack exhausted: recursion is too deep");
    // is_stack_exhausted, and through it must_propagate, reads this mark and not the message. A
    // runtime error with the same wording but no mark would not count.
    error.m_record->cause = Cause::StackExhausted;
    return error;
}

TevoCoreError TevoCoreError::iterator_exhausted() {
    auto error = runtime("iterator exhausted");
    error.m_record->cause = Cause::IteratorExhausted;
    return error;
}

TevoCoreError TevoCoreError::cli(std::string message) {
    return unpositioned(Kind::Cli, std::move(message));
}

TevoCoreError TevoCoreError::io(int os_error_number) {
    // os_error_text returns a string, so this picks the overload that takes a description. The
    // number is then kept beside the text; errors made from a description alone keep 0.
    auto error = io(os_error_text(os_error_number));
    error.m_record->os_error_number = os_error_number;
    return error;
}

TevoCoreError TevoCoreError::io(std::string description) {
    return unpositioned(Kind::Io, std::move(description));
}

TevoCoreError TevoCoreError::with_source_file(std::optional<std::string_view> source_file) && {
    // Errors without a position pass through unchanged, since display would have no place for the
    // file. A name already set stays, so outer callers can attach theirs without overwriting the
    // inner one.
    if (source_file && is_positioned() && !m_record->source_file)
        m_record->source_file = std::string(*source_file);
    // The record moves into the returned error and leaves this object without one. Accessors such
    // as kind and message must not be called on it afterwards.
    return std::move(*this);
}

std::string TevoCoreError::display() const {
    const Record& r = *m_record;
    switch (r.kind) {
    case Kind::Thrown: return "uncaught exception: " + r.message;
    case Kind::Runtime: return "runtime error: " + r.message;
    case Kind::Cli: return r.message;
    case Kind::Io: return "io error: " + r.message;
    default:
        if (r.source_file)
            return fmt::format("{} at {}:{}:{}: {}", kind_word(r.kind), *r.source_file, r.line,
                               r.column, r.message);
        return fmt::format("{} at {}:{}: {}", kind_word(r.kind), r.line, r.column, r.message);
    }
}

std::string TevoCoreError::debug() const {
    const Record& r = *m_record;
    auto quoted_optional = [](const std::optional<std::string>& text) {
        // The {:?} format adds quotes and escapes special characters, so a token abc becomes
        // Some("abc") and a line feed inside it shows as \n.
        return text ? fmt::format("Some({:?})", *text) : std::string("None");
    };
    switch (r.kind) {
    case Kind::Thrown:
        // Doubled braces print as single ones: the value x without a token gives Thrown { value:
        // "x", token: None }.
        return fmt::format("Thrown {{ value: {:?}, token: {} }}", r.message,
                           quoted_optional(r.token));
    case Kind::Runtime:
    case Kind::Cli: return fmt::format("{}({:?})", variant_name(r.kind), r.message);
    case Kind::Io: return fmt::format("Io({:?})", r.message);
    default:
        return fmt::format("{} {{ message: {:?}, source_file: {}, line: {}, column: {} }}",
                           variant_name(r.kind), r.message, quoted_optional(r.source_file), r.line,
                           r.column);
    }
}

std::string os_error_description(int os_error_number) {
    // The buffer lives only for this call, but the return converts the pointer to a std::string,
    // which copies the text out in time.
    char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(os_error_number, buffer, sizeof buffer);
}

std::string os_error_text(int os_error_number) {
    // On Linux with the default locale, number 2 gives "No such file or directory (os error 2)".
    return fmt::format("{} (os error {})", os_error_description(os_error_number), os_error_number);
}

} // namespace tevo
