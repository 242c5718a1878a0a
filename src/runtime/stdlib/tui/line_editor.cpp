/*
 * Edits one line in the terminal's raw mode: a loop reads a key, changes the line and cursor,
 * redraws, and goes on until a key finishes the line. While a reverse search is active, keys go to
 * the search handler first, which passes those it has no use for on to normal editing. Drawing
 * happens in two steps: a layout object computes the bytes and screen positions, then `refresh`
 * erases the rows of the previous drawing and writes the new ones. The erasing relies on
 * `m_shown`, so code that moves the terminal's cursor in between must bring that record up to
 * date.
 */
#include "runtime/stdlib/tui/line_editor.h"

#include "common/utf8.h"
#include "runtime/stdlib/tui/column_listing.h"
#include "runtime/stdlib/tui/display_width.h"
#include "runtime/stdlib/tui/terminal.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <unicode/uchar.h>
#include <utility>

namespace tevo::stdlib::tui {

namespace {

// Above this many candidates the listing is asked for first.
constexpr size_t kListWithoutAsking = 100;

struct ScreenPoint {
    size_t row = 0;
    size_t column = 0;
};

bool is_control_character(char32_t c) {
    return c < 0x20 || c == 0x7f;
}

// The columns of the first cell a character of the line is shown in.
int first_cell_width(char32_t c) {
    return is_control_character(c) ? 1 : character_width(c);
}

// The bytes that show a prompt and a line, and where each character lands
// as the terminal lays them out: a character that does not fit the row
// starts the next one, and a full row holds its wrap until the next
// character (the column then equals the width).
class Drawing {
public:
    explicit Drawing(size_t columns) : m_columns(columns) {}

    // Control sequences in a prompt take no room; its line feeds start
    // rows.
    void prompt(std::string_view text) {
        size_t at = 0;
        while (at < text.size()) {
            if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
                size_t end = at + 2;
                // The sequence runs up to its first byte from 0x40 to 0x7e; one that is never
                // terminated takes the rest of the prompt.
                while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e))
                    ++end;
                end += end < text.size();
                m_bytes.append(text, at, end - at);
                at = end;
            } else if (text[at] == '\n') {
                // The carriage return makes the terminal's column match the 0 recorded in `m_at`,
                // whether or not a bare line feed would return to the left edge.
                m_bytes += "\r\n";
                m_at = {m_at.row + 1, 0};
                ++at;
            } else {
                character(text, at);
            }
        }
    }

    // Unlike in the prompt, a line feed here goes through `character` and shows as "^J", so it
    // starts no row.
    void line(std::string_view text) {
        size_t at = 0;
        while (at < text.size())
            character(text, at);
    }

    // Where the cursor shows before a character whose first cell is
    // `width` wide, or after the last one (width 0).
    ScreenPoint cursor_before(int width) const {
        // With 10 columns and the layout at column 9, a character 2 wide will be drawn on the next
        // row, so the cursor belongs at that row's start. A full row also sends it there, even for
        // width 0.
        if (m_at.column >= m_columns || m_at.column + static_cast<size_t>(width) > m_columns)
            return {m_at.row + 1, 0};
        return m_at;
    }

    ScreenPoint end() const { return m_at; }
    const std::string& bytes() const { return m_bytes; }

private:
    // Control characters show as "^X".
    void character(std::string_view text, size_t& at) {
        size_t start = at;
        char32_t c = decode_at(text, at);
        if (is_control_character(c)) {
            cell("^", 1);
            // Flipping bit 0x40 gives the visible partner: 0x09 becomes "I" and 0x7f becomes "?".
            // The two cells are placed separately, so "^" can end one row and its letter start the
            // next.
            cell(std::string(1, static_cast<char>(c ^ 0x40)), 1);
        } else {
            cell(text.substr(start, at - start), character_width(c));
        }
    }

    void cell(std::string_view bytes, int width) {
        // Zero-width characters are exempt from wrapping, so a combining mark stays with its base
        // character even when the row is already full.
        if (width > 0 && m_at.column + static_cast<size_t>(width) > m_columns)
            m_at = {m_at.row + 1, 0};
        m_at.column += static_cast<size_t>(width);
        m_bytes += bytes;
    }

    size_t m_columns;
    std::string m_bytes;
    ScreenPoint m_at;
};

// Needs at least one text. The length can only shrink from one text to the next, because each
// comparison stops at the prefix found so far.
std::string common_prefix(const std::vector<std::string>& texts) {
    std::string_view first = texts.front();
    size_t length = first.size();
    for (const std::string& text : texts) {
        auto [end, unused] = std::mismatch(
            first.begin(), first.begin() + std::min(length, text.size()), text.begin());
        length = static_cast<size_t>(end - first.begin());
    }
    // Two characters can share their first bytes: "é" (C3 A9) and "è" (C3 A8) agree on C3.
    // Stepping back to a scalar start keeps half a character out of the line. When the whole first
    // text is common, its end is already a boundary.
    while (length > 0 && length < first.size() && !utf8::starts_scalar(first[length]))
        --length;
    return std::string(first.substr(0, length));
}

std::string valid_text(std::string_view text) {
    return utf8::is_valid(text) ? std::string(text) : utf8::encode(utf8::decode_lossy(text));
}

class LineEditor {
public:
    LineEditor(std::string_view prompt, CompletionSource* source)
        : m_prompt(prompt), m_source(source) {}

    Result<EditedLine> run() {
        RawMode raw_mode;
        TRY(raw_mode.enter());
        TRY(refresh());
        for (;;) {
            // A key that `complete` read but did not use comes before new input, so no keystroke
            // is lost or reordered.
            Key key = m_pending ? *std::exchange(m_pending, std::nullopt) : TRY(read_key());
            std::optional<EditedLine> done = TRY(m_search ? handle_search(key) : handle(key));
            if (done)
                return std::move(*done);
        }
    }

private:
    // A key's outcome: the finished line, or nothing while editing goes on.
    using Step = Result<std::optional<EditedLine>>;

    // An active reverse search: the text typed so far, and the line and cursor that Ctrl-G puts
    // back.
    struct Search {
        std::string text;
        std::string saved_line;
        size_t saved_cursor;
    };

    Step handle(const Key& key) {
        switch (key.code) {
        case KeyCode::Character: insert(utf8::encode(key.character)); return redraw();
        case KeyCode::Enter: return finish(EditedLine::End::Line);
        case KeyCode::Tab: return complete();
        case KeyCode::Backspace: return erase(previous_position(m_cursor), m_cursor);
        case KeyCode::Delete: return erase(m_cursor, next_position(m_cursor));
        case KeyCode::Left: return move_to(previous_position(m_cursor));
        case KeyCode::Right: return move_to(next_position(m_cursor));
        case KeyCode::WordLeft: return move_to(word_start_before(m_cursor));
        case KeyCode::WordRight: return move_to(word_end_after(m_cursor));
        case KeyCode::Home: return move_to(0);
        case KeyCode::End: return move_to(m_line.size());
        // The history is empty: there is nothing to go back or forth to.
        case KeyCode::Up:
        case KeyCode::Down: return ring_bell();
        case KeyCode::EndOfInput: return finish(EditedLine::End::EndOfInput);
        case KeyCode::Control: return handle_control(static_cast<char>(key.character));
        case KeyCode::Meta: return handle_meta(key.character);
        case KeyCode::Unknown: return std::nullopt;
        }
        return std::nullopt;
    }

    Step handle_control(char letter) {
        switch (letter) {
        case 'a': return move_to(0);
        case 'e': return move_to(m_line.size());
        case 'b': return move_to(previous_position(m_cursor));
        case 'f': return move_to(next_position(m_cursor));
        case 'd':
            // Ctrl-D ends the input only on an empty line; otherwise it deletes the character at
            // the cursor, as the Delete key does.
            if (m_line.empty())
                return finish(EditedLine::End::EndOfInput);
            return erase(m_cursor, next_position(m_cursor));
        case 'c': return finish(EditedLine::End::Interrupt);
        case 'k': return kill(m_cursor, m_line.size());
        case 'u': return kill(0, m_cursor);
        case 'w': return kill(blank_word_start_before(m_cursor), m_cursor);
        case 'y': insert(m_killed); return redraw();
        case 't': return transpose();
        case 'l':
            TRY(write_terminal("\x1b[H\x1b[2J"));
            // The clear sequence leaves the terminal's cursor at the top left on an empty screen.
            // Without this reset the next refresh would move down and erase rows that are no
            // longer there.
            m_shown = {};
            return redraw();
        case 'p':
        case 'n': return ring_bell();
        case 'r': m_search = Search{"", m_line, m_cursor}; return redraw();
        default: return ring_bell();
        }
    }

    Step handle_meta(char32_t byte) {
        switch (byte) {
        case 'b': return move_to(word_start_before(m_cursor));
        case 'f': return move_to(word_end_after(m_cursor));
        case 'd': return kill(m_cursor, word_end_after(m_cursor));
        case 0x7f:
        case 0x08: return kill(word_start_before(m_cursor), m_cursor);
        default: return std::nullopt;
        }
    }

    // Reverse search through the history, which is always empty: the line
    // stays as it is and any search text fails.
    Step handle_search(const Key& key) {
        // Refers into `m_search`, so it must not be used after any of the resets below.
        std::string& text = m_search->text;
        switch (key.code) {
        case KeyCode::Character: text += utf8::encode(key.character); return redraw();
        case KeyCode::Backspace:
            // Removes one whole scalar: continuation bytes are popped until the byte that starts
            // the character has gone too.
            while (!text.empty()) {
                char last = text.back();
                text.pop_back();
                if (utf8::starts_scalar(last))
                    break;
            }
            return redraw();
        // The search ends before `finish` redraws, so the line is left on screen with its usual
        // prompt.
        case KeyCode::Enter: m_search.reset(); return finish(EditedLine::End::Line);
        case KeyCode::EndOfInput: return finish(EditedLine::End::EndOfInput);
        default: break;
        }
        if (key.is_control('r'))
            return text.empty() ? redraw() : ring_bell();
        if (key.is_control('c'))
            return finish(EditedLine::End::Interrupt);
        if (key.is_control('g')) {
            m_line = std::move(m_search->saved_line);
            m_cursor = m_search->saved_cursor;
            m_search.reset();
            return redraw();
        }
        // Any other key leaves the search and then acts as usual. The refresh is needed first
        // because the key may draw nothing itself, such as Left over to an unknown key, and the
        // search prompt would stay.
        m_search.reset();
        TRY(refresh());
        return handle(key);
    }

    // List style: the candidates' common prefix first, the listing on a
    // second Tab.
    Step complete() {
        if (!m_source)
            return ring_bell();
        // The source may print a listing of its own, so the terminal's cursor must be past the
        // whole line before it is asked.
        TRY(show_end());
        Completion completion = m_source->complete(m_line, m_cursor);
        // The source has printed the prompt and line again further down, leaving the cursor at
        // their end. Recording that copy as the current drawing makes the next refresh replace it
        // and leave the listing above untouched.
        if (completion.redrew_below) {
            size_t end_row = whole_line_end().row;
            m_shown = {end_row, end_row};
        }
        std::vector<std::string>& candidates = completion.candidates;
        // Clamping keeps `m_cursor - start` from wrapping around when the source reports a start
        // beyond the cursor.
        size_t start = std::min(completion.start, m_cursor);
        if (candidates.empty()) {
            TRY(refresh());
            return ring_bell();
        }
        if (candidates.size() == 1) {
            replace_before_cursor(start, candidates.front());
            return redraw();
        }
        std::string common = common_prefix(candidates);
        // Replaces the typed text only when the common prefix is longer, so a Tab never shortens
        // what the user wrote.
        if (common.size() > m_cursor - start)
            replace_before_cursor(start, common);
        TRY(refresh());
        TRY(write_terminal("\a"));
        Key next = TRY(read_key());
        // The key belongs to normal editing, so it is left for `run` to handle. The screen is
        // already current and needs no redraw.
        if (next.code != KeyCode::Tab) {
            m_pending = next;
            return std::nullopt;
        }
        return list(candidates);
    }

    Step list(const std::vector<std::string>& candidates) {
        TRY(show_end());
        if (candidates.size() > kListWithoutAsking) {
            TRY(write_terminal(
                fmt::format("\nDisplay all {} possibilities? (y or n)", candidates.size())));
            // The question sits one row below the drawing, with the cursor on it. Counting that
            // row lets the refresh inside `finish` erase the question if the user interrupts or
            // input ends here.
            m_shown = {m_shown.last_row + 1, m_shown.last_row + 1};
            for (;;) {
                Key answer = TRY(read_key());
                if (answer.code == KeyCode::Character &&
                    (answer.character == 'y' || answer.character == 'Y'))
                    break;
                if (answer.code == KeyCode::Character &&
                    (answer.character == 'n' || answer.character == 'N')) {
                    TRY(write_terminal("\r\n"));
                    m_shown = {};
                    return redraw();
                }
                if (answer.is_control('c'))
                    return finish(EditedLine::End::Interrupt);
                if (answer.code == KeyCode::EndOfInput)
                    return finish(EditedLine::End::EndOfInput);
            }
        }
        TRY(write_terminal("\r\n" + column_listing(candidates, terminal_columns(), display_width)));
        // The listing ends with a line break, so the prompt is drawn on a fresh row and the
        // listing stays above it.
        m_shown = {};
        return redraw();
    }

    Step finish(EditedLine::End end) {
        // With the cursor in the middle of a line that spans several rows, the line break would
        // otherwise land inside the text.
        TRY(show_end());
        TRY(write_terminal(end == EditedLine::End::Interrupt ? "^C\r\n" : "\r\n"));
        // Moves the line out, so the editor must not go on editing after this step.
        return EditedLine{end, std::move(m_line)};
    }

    // ---- The line ----

    void insert(std::string_view text) {
        // Invalid UTF-8 is replaced before it enters the line, because `decode_at` and the
        // position functions rely on well-formed text.
        std::string valid = valid_text(text);
        m_line.insert(m_cursor, valid);
        m_cursor += valid.size();
    }

    void replace_before_cursor(size_t start, std::string_view text) {
        std::string valid = valid_text(text);
        m_line.replace(start, m_cursor - start, valid);
        m_cursor = start + valid.size();
    }

    Step erase(size_t from, size_t to) {
        if (from == to)
            return std::nullopt;
        m_line.erase(from, to - from);
        // Correct for callers on both sides of the cursor: text removed before it pulls the cursor
        // back to `from`, and text removed after it starts at the cursor already.
        m_cursor = from;
        return redraw();
    }

    // Erases and keeps the text for Ctrl-Y.
    Step kill(size_t from, size_t to) {
        // An empty range returns before `m_killed` is touched, so the last killed text survives. A
        // kill that does remove something replaces the earlier text rather than adding to it.
        if (from == to)
            return std::nullopt;
        m_killed = m_line.substr(from, to - from);
        return erase(from, to);
    }

    Step transpose() {
        // Swaps the character at the cursor with the one before it, or the last two at the end of
        // the line: "abc" with the cursor at 1 becomes "bac", and at 3 "acb". At the start, or
        // with fewer than two characters, the bell rings.
        size_t right_end = m_cursor == m_line.size() ? m_cursor : next_position(m_cursor);
        size_t middle = previous_position(right_end);
        size_t left = previous_position(middle);
        if (left == middle || middle == right_end)
            return ring_bell();
        std::string right = m_line.substr(middle, right_end - middle);
        m_line.erase(middle, right_end - middle);
        m_line.insert(left, right);
        // The swap moves bytes only between `left` and `right_end`, so this offset is still a
        // character boundary.
        m_cursor = right_end;
        return redraw();
    }

    Step move_to(size_t position) {
        m_cursor = position;
        return redraw();
    }

    char32_t character_at(size_t at) const { return decode_at(m_line, at); }

    // A character together with the zero-width marks after it moves as one.
    size_t next_position(size_t at) const {
        if (at >= m_line.size())
            return m_line.size();
        decode_at(m_line, at);
        while (at < m_line.size()) {
            // Decodes on a copy of the offset, so the character that ends the run of marks is not
            // consumed.
            size_t probe = at;
            if (character_width(decode_at(m_line, probe)) != 0)
                break;
            at = probe;
        }
        return at;
    }

    // Mirrors `next_position`: it walks back over zero-width characters until it reaches one that
    // takes room. For "e" followed by a two-byte combining accent, offset 3 leads to 1, which has
    // no width, and on to 0.
    size_t previous_position(size_t at) const {
        while (at > 0) {
            do
                --at;
            while (at > 0 && !utf8::starts_scalar(m_line[at]));
            if (character_width(character_at(at)) != 0)
                break;
        }
        return at;
    }

    static bool is_word_character(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }
    static bool is_blank(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

    // Moves back a whole character with its marks at a time and tests the character at its start.
    // The result is where the run of matching characters begins, or `at` itself when the nearest
    // one does not match.
    template <typename Predicate>
    size_t skip_back(size_t at, Predicate predicate) const {
        while (at > 0) {
            size_t before = previous_position(at);
            if (!predicate(character_at(before)))
                break;
            at = before;
        }
        return at;
    }

    template <typename Predicate>
    size_t skip_forward(size_t at, Predicate predicate) const {
        while (at < m_line.size() && predicate(character_at(at)))
            at = next_position(at);
        return at;
    }

    // Skips what separates words, then the word: in "foo bar" followed by two spaces, offset 9
    // goes to 7 and then to 4.
    size_t word_start_before(size_t at) const {
        at = skip_back(at, [](char32_t c) { return !is_word_character(c); });
        return skip_back(at, is_word_character);
    }

    size_t word_end_after(size_t at) const {
        at = skip_forward(at, [](char32_t c) { return !is_word_character(c); });
        return skip_forward(at, is_word_character);
    }

    // Words here end only at white space, so Ctrl-W at the end of "ls a/b.c" removes "a/b.c",
    // where the Meta-Backspace variant removes just "c".
    size_t blank_word_start_before(size_t at) const {
        at = skip_back(at, is_blank);
        return skip_back(at, [](char32_t c) { return !is_blank(c); });
    }

    // ---- The screen ----

    std::string shown_prompt() const {
        if (!m_search)
            return m_prompt;
        if (m_search->text.empty())
            return fmt::format("(reverse-i-search)`{}': ", m_search->text);
        return fmt::format("(failed reverse-i-search)`{}': ", m_search->text);
    }

    // Draws the prompt and the line from the prompt's first row down and
    // puts the terminal's cursor where the line's cursor is. The rows of
    // the last drawing are erased one by one: erasing to the end of the
    // screen from its top left corner makes some terminals push the whole
    // screen into their history.
    Result<void> refresh() {
        size_t columns = terminal_columns();
        Drawing drawing(columns);
        drawing.prompt(shown_prompt());
        std::string_view line = m_line;
        // The line is drawn in two parts so that the layout can be asked for the cursor's position
        // between them.
        drawing.line(line.substr(0, m_cursor));
        ScreenPoint cursor = drawing.cursor_before(
            m_cursor < m_line.size() ? first_cell_width(character_at(m_cursor)) : 0);
        drawing.line(line.substr(m_cursor));
        ScreenPoint end = drawing.end();

        std::string out;
        // Erasing works upwards from the last row drawn, so the terminal's cursor first goes down
        // to it from the row it was left on.
        if (m_shown.last_row > m_shown.cursor_row)
            out += fmt::format("\x1b[{}B", m_shown.last_row - m_shown.cursor_row);
        for (size_t row = m_shown.last_row; row > 0; --row)
            out += "\r\x1b[K\x1b[A";
        out += "\r\x1b[K";
        out += drawing.bytes();
        // A terminal holds the wrap of an exactly full row, which would leave its cursor a row
        // above the one computed. The explicit line break settles it on the next row before the
        // upward move is counted.
        if (end.column >= columns) {
            out += "\r\n";
            end = {end.row + 1, 0};
        }
        if (end.row > cursor.row)
            out += fmt::format("\x1b[{}A", end.row - cursor.row);
        out += '\r';
        if (cursor.column > 0)
            out += fmt::format("\x1b[{}C", cursor.column);
        m_shown = {cursor.row, end.row};
        return write_terminal(out);
    }

    Step redraw() {
        TRY(refresh());
        return std::nullopt;
    }

    // The terminal's cursor after the whole line, so that what is written
    // next goes below it.
    Result<void> show_end() {
        size_t cursor = std::exchange(m_cursor, m_line.size());
        // The result is kept rather than returned at once, so the editing position is restored
        // even when the terminal cannot be written to.
        Result<void> shown = refresh();
        m_cursor = cursor;
        return shown;
    }

    // Where the prompt and the whole line, drawn from a fresh row, end.
    ScreenPoint whole_line_end() const {
        Drawing drawing(terminal_columns());
        drawing.prompt(m_prompt);
        drawing.line(m_line);
        return drawing.end();
    }

    Step ring_bell() {
        TRY(write_terminal("\a"));
        return std::nullopt;
    }

    std::string m_prompt;
    // May be null, in which case Tab only rings the bell; it is borrowed, not owned.
    CompletionSource* m_source;
    std::string m_line;
    // A byte offset into `m_line`, from 0 to its size, not a count of characters or columns.
    size_t m_cursor = 0;
    // What the terminal shows of the editor, in rows below the prompt's
    // first row: where its cursor is and the last row drawn. All zero on a
    // fresh row.
    struct Shown {
        size_t cursor_row = 0;
        size_t last_row = 0;
    } m_shown;
    std::string m_killed;
    std::optional<Search> m_search;
    // A key read while waiting for a second Tab, handled next.
    std::optional<Key> m_pending;
};

} // namespace

Result<EditedLine> edit_line(std::string_view prompt, CompletionSource* source) {
    LineEditor editor(prompt, source);
    return editor.run();
}

} // namespace tevo::stdlib::tui
