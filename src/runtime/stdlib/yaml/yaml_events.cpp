#include "runtime/stdlib/yaml/yaml_events.h"

#include "runtime/stdlib/yaml/yaml_scalar_text.h"

#include <algorithm>
#include <fmt/format.h>
#include <libfyaml.h>
#include <new>

namespace tevo::stdlib::yaml {

namespace {

TevoCoreError decode_error_at(std::string_view what, int line, int column) {
    return decode_error(fmt::format("{} at line {} column {}", what, line, column));
}

std::string_view token_text(fy_token* token) {
    if (!token)
        return {};
    size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text ? std::string_view(text, length) : std::string_view();
}

int column_of(fy_token* token) {
    const fy_mark* mark = token ? fy_token_start_mark(token) : nullptr;
    return mark ? mark->column : 0;
}

// Where the next token begins after `from`: past blanks, line breaks and
// comments.
size_t next_token(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r')
                ++i;
        } else {
            break;
        }
    }
    return i;
}

// Where the first line of `lines` that holds more than blanks begins, and
// its indentation.
std::optional<std::pair<size_t, size_t>> first_filled_line(std::string_view lines) {
    size_t filled = lines.find_first_not_of(" \r\n");
    if (filled == std::string_view::npos)
        return std::nullopt;
    size_t line = lines.find_last_of("\r\n", filled);
    line = line == std::string_view::npos ? 0 : line + 1;
    return std::pair(line, filled - line);
}

void keep_diagnostic_output(fy_diag*, void* user, const char* text, size_t length) {
    static_cast<std::string*>(user)->append(text, length);
}

} // namespace

TevoCoreError decode_error(std::string_view what) {
    return TevoCoreError::thrown(fmt::format("decode failed: {}", what));
}

TevoCoreError nesting_too_deep() {
    return decode_error("recursion limit exceeded");
}

YamlEventParser::YamlEventParser(std::string_view text)
    : m_text(text), m_own_characters(scan_characters(text)), m_characters(m_own_characters),
      m_quoted(m_own_quoted) {
    open(0, text.size());
}

YamlEventParser::YamlEventParser(YamlEventParser& outer, size_t begin, size_t end,
                                 Collection entries)
    : m_text(outer.m_text), m_characters(outer.m_characters), m_quoted(outer.m_quoted),
      m_entries(entries) {
    open(begin, end);
}

YamlEventParser::~YamlEventParser() {
    close();
}

void YamlEventParser::open(size_t begin, size_t end) {
    close();
    m_begin = begin;
    m_end = end;
    m_reached = begin;
    m_open.clear();
    m_diagnostic_output.clear();

    fy_diag_cfg diag_config;
    fy_diag_cfg_default(&diag_config);
    // Nothing reaches standard error: errors are collected, any other
    // output is kept for the error text.
    diag_config.fp = nullptr;
    diag_config.output_fn = keep_diagnostic_output;
    diag_config.user = &m_diagnostic_output;
    diag_config.level = FYET_ERROR;
    diag_config.colorize = false;
    diag_config.show_source = false;
    diag_config.show_position = false;
    diag_config.show_type = false;
    diag_config.show_module = false;
    m_diag = fy_diag_create(&diag_config);
    if (!m_diag)
        throw std::bad_alloc();
    fy_diag_set_collect_errors(m_diag, true);

    fy_parse_cfg config{};
    config.flags =
        static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    config.diag = m_diag;
    m_parser = fy_parser_create(&config);
    m_input.emplace(m_text.substr(begin, end - begin));
    std::string_view input = m_input->text();
    if (!m_parser ||
        fy_parser_set_string(m_parser, input.empty() ? "" : input.data(), input.size()) != 0) {
        close();
        throw std::bad_alloc();
    }
}

void YamlEventParser::close() {
    release_event();
    if (m_parser)
        fy_parser_destroy(m_parser);
    if (m_diag)
        fy_diag_destroy(m_diag);
    m_parser = nullptr;
    m_diag = nullptr;
}

void YamlEventParser::release_event() {
    if (m_event)
        fy_parser_event_free(m_parser, m_event);
    m_event = nullptr;
}

Result<YamlEvent> YamlEventParser::next() {
    if (m_characters.fault)
        return error_at(m_characters.fault->what, m_characters.fault->offset);
    for (;;) {
        if (m_misread && !m_inner) {
            size_t end = entry_end(*m_misread);
            m_inner.reset(new YamlEventParser(*this, m_misread->begin, end, m_misread->entries));
            m_misread->begin = end;
            if (end == m_misread->end)
                m_misread.reset();
        }
        YamlEvent e = TRY(m_inner ? m_inner->next() : parse_next());
        if (m_inner && e.type == YamlEvent::Type::StreamEnd) {
            m_inner.reset();
            continue;
        }
        if (!m_entries)
            return e;
        // Inside the one collection of an inner parser's text, whose start
        // and end are the continued collection's own: anything else there
        // stands where no entry of that collection may.
        switch (e.type) {
        case YamlEvent::Type::DocumentStart:
        case YamlEvent::Type::Other: continue;
        case YamlEvent::Type::SequenceStart:
        case YamlEvent::Type::MappingStart:
            if (m_depth++ > 0)
                break;
            if (m_open.back().column != m_entries->column ||
                m_open.back().sequence != m_entries->sequence)
                return misplaced_entry(e.offset);
            continue;
        case YamlEvent::Type::SequenceEnd:
        case YamlEvent::Type::MappingEnd:
            if (--m_depth > 0)
                break;
            for (;;) {
                YamlEvent rest = TRY(parse_next());
                if (rest.type == YamlEvent::Type::StreamEnd)
                    return rest;
                if (rest.type != YamlEvent::Type::Other)
                    return misplaced_entry(rest.offset);
            }
        case YamlEvent::Type::Scalar:
        case YamlEvent::Type::Alias:
            if (m_depth == 0)
                return misplaced_entry(e.offset);
            break;
        case YamlEvent::Type::StreamEnd: break;
        }
        return e;
    }
}

TevoCoreError YamlEventParser::misplaced_entry(size_t offset) const {
    return error_at(m_entries->sequence ? "invalid indentation in sequence"
                                        : "invalid indentation in mapping",
                    offset);
}

Result<YamlEvent> YamlEventParser::parse_next() {
    release_event();
    m_event = fy_parser_parse(m_parser);
    if (!m_event)
        return syntax_error();
    YamlEvent e = TRY(event_of(*m_event));
    // What the scan of the text found at fault is refused when reading
    // reaches it.
    if (const std::optional<ParserInput::Fault>& fault = m_input->fault();
        fault && e.offset >= m_begin + fault->offset)
        return error_at(fault->what, m_begin + fault->offset);
    return e;
}

std::optional<size_t> YamlEventParser::start_of(fy_token* token) const {
    const fy_mark* mark = token ? fy_token_start_mark(token) : nullptr;
    if (!mark)
        return std::nullopt;
    return m_begin + m_input->original_offset(mark->input_pos);
}

std::optional<size_t> YamlEventParser::end_of(fy_token* token) const {
    const fy_mark* mark = token ? fy_token_end_mark(token) : nullptr;
    if (!mark)
        return std::nullopt;
    return m_begin + m_input->original_offset(mark->input_pos);
}

// Where a node begins: at the first of its anchor, its tag and its own
// token. An anchor's token holds only the name; its indicator (&) stands
// right before it.
std::optional<size_t> YamlEventParser::node_start(fy_token* anchor, fy_token* tag,
                                                  fy_token* main) const {
    std::optional<size_t> named = start_of(anchor);
    if (named)
        --*named;
    std::optional<size_t> first;
    for (std::optional<size_t> start : {named, start_of(tag), start_of(main)})
        if (start && (!first || *start < *first))
            first = start;
    return first;
}

Result<YamlEvent> YamlEventParser::event_of(fy_event& event) {
    YamlEvent out;
    fy_token* main = fy_event_get_token(&event);
    std::optional<size_t> start;
    switch (event.type) {
    case FYET_STREAM_END:
        // A text cut short never ends well; the reader refuses its depth
        // on the way.
        if (m_input->cut())
            return nesting_too_deep();
        if (!m_entries)
            TRY(check_quoted_only_characters());
        out.type = YamlEvent::Type::StreamEnd;
        break;
    case FYET_DOCUMENT_START: out.type = YamlEvent::Type::DocumentStart; break;
    case FYET_SCALAR: {
        out.type = YamlEvent::Type::Scalar;
        out.tag = token_text(event.scalar.tag);
        out.anchor = token_text(event.scalar.anchor);
        fy_scalar_style style = fy_token_scalar_style(event.scalar.value);
        out.plain = style == FYSS_PLAIN;
        std::optional<size_t> begin = start_of(event.scalar.value);
        std::optional<size_t> end = end_of(event.scalar.value);
        if (!begin || !end) {
            out.text = token_text(event.scalar.value);
        } else if (style == FYSS_PLAIN) {
            // A plain scalar on one line is its text; libfyaml folds the
            // lines of a longer one.
            std::string_view text = m_text.substr(*begin, *end - *begin);
            out.text = text.find_first_of("\r\n") == std::string_view::npos
                           ? text
                           : token_text(event.scalar.value);
        } else if (style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED) {
            if (!m_characters.quoted_only.empty())
                m_quoted.emplace_back(*begin, *end);
            std::string_view content = m_text.substr(*begin, *end - *begin);
            m_scalar_text = style == FYSS_SINGLE_QUOTED ? single_quoted_value(content)
                                                        : double_quoted_value(content);
            out.text = m_scalar_text;
        } else {
            out.text = block_value_of(event, *begin, *end);
        }
        start = event.scalar.anchor || event.scalar.tag
                    ? node_start(event.scalar.anchor, event.scalar.tag, event.scalar.value)
                    : begin;
        break;
    }
    case FYET_ALIAS:
        out.type = YamlEvent::Type::Alias;
        out.text = token_text(event.alias.anchor);
        // The token holds only the name, right after the *.
        start = start_of(event.alias.anchor);
        if (start)
            --*start;
        break;
    case FYET_SEQUENCE_START:
    case FYET_MAPPING_START: {
        bool sequence = event.type == FYET_SEQUENCE_START;
        fy_token* anchor = sequence ? event.sequence_start.anchor : event.mapping_start.anchor;
        fy_token* tag = sequence ? event.sequence_start.tag : event.mapping_start.tag;
        out.type = sequence ? YamlEvent::Type::SequenceStart : YamlEvent::Type::MappingStart;
        out.anchor = token_text(anchor);
        start = node_start(anchor, tag, main);
        m_open.push_back({column_of(main), sequence});
        break;
    }
    case FYET_SEQUENCE_END:
    case FYET_MAPPING_END:
        out.type = event.type == FYET_SEQUENCE_END ? YamlEvent::Type::SequenceEnd
                                                   : YamlEvent::Type::MappingEnd;
        m_open.pop_back();
        break;
    default: break;
    }
    if (!start)
        start = start_of(main);
    out.offset = start ? *start : next_token(m_text, m_reached);
    if (std::optional<size_t> end = end_of(fy_event_get_token(&event)))
        m_reached = *end;
    return out;
}

// A literal or folded scalar's value, from its lines between `begin` and
// `end`.
std::string_view YamlEventParser::block_value_of(fy_event& event, size_t begin, size_t end) {
    std::string_view lines = m_text.substr(begin, end - begin);
    // Before the end of the text the scalar's lines end at a line break;
    // what follows the last one is the next line's indentation.
    if (end < m_end)
        lines = lines.substr(0, lines.find_last_of("\r\n") + 1);
    size_t after_properties = std::max(
        {m_reached, end_of(event.scalar.anchor).value_or(0), end_of(event.scalar.tag).value_or(0)});
    std::string_view header = block_header(after_properties, begin);
    // Indented by its first line, a scalar in a collection must stand
    // further in than the collection's entries; libfyaml takes the lines
    // of the next entries, at the entries' column, for the text of an
    // empty scalar. Those lines are read again (see next()).
    if (!m_open.empty() && indentation_indicator(header) == 0) {
        std::optional<std::pair<size_t, size_t>> filled = first_filled_line(lines);
        if (filled && filled->second <= static_cast<size_t>(m_open.back().column)) {
            m_misread = Misread{begin + filled->first, begin + lines.size(), m_open.back()};
            lines = lines.substr(0, filled->first);
        }
    }
    m_scalar_text = block_value(header, lines, m_open.empty() ? 0 : m_open.back().column);
    return m_scalar_text;
}

// A block scalar's header: from its indicator to the end of the line
// before `body`, looking for the indicator past `from` (what came before
// it, its anchor and its tag).
std::string_view YamlEventParser::block_header(size_t from, size_t body) const {
    std::string_view text = m_text.substr(0, body);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    size_t line = text.find_last_of("\r\n");
    size_t start = std::max(from, line == std::string_view::npos ? 0 : line + 1);
    size_t indicator = text.find_first_of("|>", std::min(start, text.size()));
    return indicator == std::string_view::npos ? std::string_view() : text.substr(indicator);
}

// Where the entry that begins a misread's lines ends: at the next line
// that begins an entry of the collection (one at its column, but for a
// mapping one that gives the value of an explicit key).
size_t YamlEventParser::entry_end(const Misread& misread) const {
    size_t column = static_cast<size_t>(misread.entries.column);
    for (size_t line = m_text.find_first_of("\r\n", misread.begin); line < misread.end;
         line = m_text.find_first_of("\r\n", line + 1)) {
        size_t start = line + 1;
        if (start >= misread.end)
            break;
        std::string_view rest = m_text.substr(start, misread.end - start);
        size_t spaces = rest.find_first_not_of(' ');
        if (spaces != column || rest[spaces] == '\r' || rest[spaces] == '\n')
            continue;
        bool explicit_value =
            rest[spaces] == ':' &&
            (spaces + 1 == rest.size() || rest.find_first_of(" \t\r\n", spaces + 1) == spaces + 1);
        if (misread.entries.sequence || !explicit_value)
            return start;
    }
    return misread.end;
}

// Each character that only quoted scalars may hold must lie in one.
Result<void> YamlEventParser::check_quoted_only_characters() const {
    auto quoted = m_quoted.begin();
    for (const CharacterFault& character : m_characters.quoted_only) {
        while (quoted != m_quoted.end() && quoted->second <= character.offset)
            ++quoted;
        if (quoted == m_quoted.end() || character.offset < quoted->first)
            return error_at(character.what, character.offset);
    }
    return {};
}

TevoCoreError YamlEventParser::error_at(std::string_view what, size_t offset) const {
    TextPosition position = position_at(m_text, offset);
    return decode_error_at(what, position.line + 1, position.column + 1);
}

// libfyaml's first error, placed where it says (its lines and columns
// count from 1, in the part it reads, which begins a line, and are taken
// back past the line breaks put in), or else what it wrote, placed where
// reading stopped.
TevoCoreError YamlEventParser::syntax_error() {
    void* iterator = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(m_diag, &iterator)) {
        if (error->type < FYET_ERROR || !error->msg)
            continue;
        if (error->line > 0 && error->column > 0) {
            ParserInput::Place place = m_input->original_place(error->line, error->column);
            if (place.offset)
                return error_at(error->msg, m_begin + *place.offset);
            return decode_error_at(error->msg, position_at(m_text, m_begin).line + place.line,
                                   place.column);
        }
        return error_at(error->msg, m_reached);
    }
    std::string_view output = m_diagnostic_output;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.remove_suffix(1);
    return error_at(output.empty() ? "invalid YAML" : output, m_reached);
}

} // namespace tevo::stdlib::yaml
