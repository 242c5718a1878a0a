#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tevo {

template <typename T>
class Result;

// The built-in exception classes. A Thrown error that the runtime raises
// for one of them carries it, so catch clauses never reparse the text; a
// thrown String is classified by the class name that begins its text.
enum class ExceptionClass : uint8_t {
    None, // a text that names no built-in class
    Exception,
    Type,
    BailOut,
    Timeout,
    Cancelled,
    Exhausted,
    Marshalling,
    ChannelClosed,
    Unmarshalling,
};

// "TypeException", "BailOutException", ...; empty for None.
std::string_view exception_class_name(ExceptionClass klass);
// The text of a built-in exception: "{class name}: {message}".
std::string exception_text(ExceptionClass klass, std::string_view message);
// The class a built-in exception class name ("TypeException") stands for;
// None for any other name.
ExceptionClass exception_class_of_name(std::string_view name);
// The class a thrown text names: "Name: ..." for each class, the bare name
// for ExhaustedException, and "Bail out!" for BailOutException.
ExceptionClass exception_class_of_text(std::string_view text);

// What a Thrown error carries besides its text: the thrown language value
// itself (defined by the runtime), owned by the error so that it lives
// exactly as long as the error is in flight.
class ThrownPayload {
public:
    virtual ~ThrownPayload() = default;
};

// The one error of the whole system. It is a single pointer wide so that a
// Result<Value> stays small; the record behind it owns every text.
class TevoCoreError {
public:
    // The order is the variant index.
    enum class Kind : uint8_t { Lex, Parse, IncompleteParse, Semantic, Thrown, Runtime, Cli, Io };

    static TevoCoreError positioned(Kind kind, std::string message, uint64_t line, uint64_t column);
    static TevoCoreError lex(std::string message, uint64_t line, uint64_t column) {
        return positioned(Kind::Lex, std::move(message), line, column);
    }
    // The validator reports at line granularity: column 1 marks the line.
    static TevoCoreError semantic(std::string message, uint64_t line) {
        return positioned(Kind::Semantic, std::move(message), line, 1);
    }
    static TevoCoreError runtime(std::string message);
    static TevoCoreError thrown(std::string value);
    static TevoCoreError thrown_with_token(std::string value, std::string token);
    // A thrown language value: its text, its key and the value itself.
    static TevoCoreError thrown_with_payload(std::string value, std::string token,
                                             std::unique_ptr<ThrownPayload> payload);
    // A built-in exception raised by the runtime: "{class name}: {message}".
    static TevoCoreError thrown_exception(ExceptionClass klass, std::string_view message);
    // A thrown text whose built-in class is already known (a rejection
    // carried across a task); None classifies the text as a script's own.
    static TevoCoreError thrown_as(std::string text, ExceptionClass klass);
    // The Runtime error of recursion too deep for the stack, marked so that
    // code which swallows a callback's failure on purpose never swallows it.
    static TevoCoreError stack_exhausted();
    // The Runtime error of calling an iterator past its last item, marked
    // so that `next()` can answer Null for it.
    static TevoCoreError iterator_exhausted();
    static TevoCoreError cli(std::string message);
    // An operating-system error by its number.
    static TevoCoreError io(int os_error_number);
    // An I/O failure that the system did not report by number.
    static TevoCoreError io(std::string description);

    TevoCoreError(TevoCoreError&&) noexcept = default;
    TevoCoreError& operator=(TevoCoreError&&) noexcept = default;
    ~TevoCoreError() = default;

    // Attaches the name under which the source was parsed to a positioned
    // error that has none; the innermost attachment wins.
    TevoCoreError with_source_file(std::optional<std::string_view> source_file) &&;

    Kind kind() const { return m_record->kind; }
    bool is_positioned() const { return m_record->kind <= Kind::Semantic; }

    // Message of Lex/Parse/IncompleteParse/Semantic/Runtime/Cli; the value
    // text of Thrown; the error text of Io.
    const std::string& message() const { return m_record->message; }
    const std::optional<std::string>& source_file() const { return m_record->source_file; }
    uint64_t line() const { return m_record->line; }
    uint64_t column() const { return m_record->column; }
    const std::optional<std::string>& token() const { return m_record->token; }
    const ThrownPayload* payload() const { return m_record->payload.get(); }
    // The built-in exception class of a Thrown error (None for other kinds).
    ExceptionClass exception_class() const;
    bool is_stack_exhausted() const { return m_record->cause == Cause::StackExhausted; }
    bool is_iterator_exhausted() const { return m_record->cause == Cause::IteratorExhausted; }
    // Failures that no caller may hide, even one that ignores a callback's
    // failure on purpose: stack exhaustion and cancellation.
    bool must_propagate() const {
        return is_stack_exhausted() || exception_class() == ExceptionClass::Cancelled;
    }
    // The operating system's error number of an Io error, 0 when it has none.
    int os_error_number() const { return m_record->os_error_number; }

    std::string display() const;
    std::string debug() const;

private:
    // The Runtime errors that callers tell apart without reading the text.
    enum class Cause : uint8_t { None, StackExhausted, IteratorExhausted };

    struct Record {
        Kind kind;
        std::string message;
        std::optional<std::string> source_file;
        uint64_t line = 0;
        uint64_t column = 0;
        std::optional<std::string> token;
        std::unique_ptr<ThrownPayload> payload;
        ExceptionClass exception_class = ExceptionClass::None; // when known when raised
        Cause cause = Cause::None;
        int os_error_number = 0;
    };

    static TevoCoreError unpositioned(Kind kind, std::string message);
    explicit TevoCoreError(std::unique_ptr<Record> record) : m_record(std::move(record)) {}
    // Only Result<void> holds an error that may be empty (its success).
    TevoCoreError() = default;
    bool is_empty() const { return !m_record; }
    friend class Result<void>;

    std::unique_ptr<Record> m_record;
};

static_assert(sizeof(TevoCoreError) == sizeof(void*));

// The usual text of an operating-system error: "{description} (os error {n})".
std::string os_error_text(int os_error_number);

} // namespace tevo
