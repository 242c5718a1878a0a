#pragma once

// YAML text as a stream of parse events, read by libfyaml as YAML 1.2
// says. The library stays quiet: its diagnostics become the thrown text
// "decode failed: {} at line {} column {}".

#include "common/result.h"
#include "runtime/stdlib/yaml/yaml_characters.h"
#include "runtime/stdlib/yaml/yaml_parser_input.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct fy_diag;
struct fy_event;
struct fy_parser;
struct fy_token;

namespace tevo::stdlib::yaml {

// The thrown refusal of a text: "decode failed: " and what is wrong.
TevoCoreError decode_error(std::string_view what);

// The thrown text for nesting deeper than kMaxYamlDepth.
TevoCoreError nesting_too_deep();

struct YamlEvent {
    enum class Type : uint8_t {
        StreamEnd,
        DocumentStart,
        Scalar,
        Alias,
        SequenceStart,
        SequenceEnd,
        MappingStart,
        MappingEnd,
        Other,
    };
    Type type = Type::Other;
    // A scalar's value; an alias's anchor name.
    std::string_view text;
    // A scalar's tag in full ("tag:yaml.org,2002:int", "!custom"), or empty.
    std::string_view tag;
    // The anchor a node defines, or empty.
    std::string_view anchor;
    // A scalar written without quotes or block indicator.
    bool plain = false;
    // The byte offset where the event begins (a node with its anchor and
    // tag).
    size_t offset = 0;
};

class YamlEventParser {
public:
    explicit YamlEventParser(std::string_view text);
    ~YamlEventParser();
    YamlEventParser(const YamlEventParser&) = delete;
    YamlEventParser& operator=(const YamlEventParser&) = delete;

    // The next event, whose texts stay valid until the following call.
    Result<YamlEvent> next();

    // The thrown text for a failure of what was read at `offset`.
    TevoCoreError error_at(std::string_view what, size_t offset) const;

private:
    using Ranges = std::vector<std::pair<size_t, size_t>>;
    // An open block collection: the column of its entries, and its kind.
    struct Collection {
        int column = 0;
        bool sequence = false;
    };
    // Lines to read again (see m_misread).
    struct Misread {
        size_t begin = 0;
        size_t end = 0;
        Collection entries;
    };

    // Reads the lines between `begin` and `end`, an entry of `entries`
    // (see m_misread).
    YamlEventParser(YamlEventParser& outer, size_t begin, size_t end, Collection entries);

    void open(size_t begin, size_t end);
    void close();
    void release_event();
    Result<YamlEvent> parse_next();
    Result<YamlEvent> event_of(fy_event& event);
    std::optional<size_t> start_of(fy_token* token) const;
    std::optional<size_t> end_of(fy_token* token) const;
    std::optional<size_t> node_start(fy_token* anchor, fy_token* tag, fy_token* main) const;
    std::string_view block_value_of(fy_event& event, size_t begin, size_t end);
    std::string_view block_header(size_t from, size_t body) const;
    size_t entry_end(const Misread& misread) const;
    Result<void> check_quoted_only_characters() const;
    TevoCoreError syntax_error();
    TevoCoreError misplaced_entry(size_t offset) const;

    std::string_view m_text;
    // The part of the text libfyaml reads.
    size_t m_begin = 0;
    size_t m_end = 0;
    // The outermost parser's, which inner parsers share: the characters
    // of the text, and the byte ranges of its quoted scalars, kept while
    // the text holds characters that only they may hold.
    CharacterScan m_own_characters;
    Ranges m_own_quoted;
    const CharacterScan& m_characters;
    Ranges& m_quoted;
    // Where the last event ended: an empty scalar, which has no place of
    // its own, is put at the next token after it.
    size_t m_reached = 0;
    std::vector<Collection> m_open;
    // The value of the last quoted or block scalar, made here rather than
    // by libfyaml.
    std::string m_scalar_text;

    // libfyaml reads the lines after an empty block scalar that stand at
    // its collection's column as the scalar's text. Those lines (held in
    // `m_misread` until the scalar has been passed on) are read again,
    // one entry of the collection at a time (so that a run of such
    // scalars is no run of ever longer texts), by an inner parser, which
    // passes on what lies inside its text's one collection: `m_entries`
    // is the collection it continues, `m_depth` how deep it is in its
    // own.
    std::optional<Misread> m_misread;
    std::unique_ptr<YamlEventParser> m_inner;
    std::optional<Collection> m_entries;
    int m_depth = 0;

    // What libfyaml reads of the part.
    std::optional<ParserInput> m_input;
    std::string m_diagnostic_output;
    fy_diag* m_diag = nullptr;
    fy_parser* m_parser = nullptr;
    fy_event* m_event = nullptr;
};

} // namespace tevo::stdlib::yaml
