#pragma once

// YAML text as a stream of parse events, read by libfyaml as YAML 1.2
// says. The library stays quiet: its diagnostics become the thrown text
// "decode failed: {} at line {} column {}".

#include "common/result.h"
#include "runtime/stdlib/yaml/yaml_characters.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct fy_diag;
struct fy_event;
struct fy_parser;

namespace tevo::stdlib::yaml {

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
    Result<YamlEvent> event_of(fy_event& event);
    TevoCoreError syntax_error();
    Result<void> check_quoted_only_characters() const;
    std::string_view block_header(size_t from, size_t body) const;
    void release_event();
    void close();

    std::string_view m_text;
    CharacterScan m_characters;
    // The quoted scalars' byte ranges, kept while the text holds
    // characters that only they may hold.
    std::vector<std::pair<size_t, size_t>> m_quoted;
    // Where the last event ended: an empty scalar, which has no place of
    // its own, is put at the next token after it.
    size_t m_reached = 0;
    // The column of each open collection's entries, from which a block
    // scalar's indentation indicator counts.
    std::vector<int> m_collection_columns;
    // The value of the last quoted or block scalar, made here rather than
    // by libfyaml.
    std::string m_scalar_text;
    std::string m_diagnostic_output;
    fy_diag* m_diag = nullptr;
    fy_parser* m_parser = nullptr;
    fy_event* m_event = nullptr;
};

} // namespace tevo::stdlib::yaml
