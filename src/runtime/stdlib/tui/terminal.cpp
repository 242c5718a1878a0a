/*
 * Switches standard input to raw mode and turns the bytes that then arrive into keys. read_key
 * takes one byte and picks a decoder by its value; the decoders pull further bytes through
 * next_byte until the key is complete. Input ending at any point, even inside a sequence, gives
 * EndOfInput, while read errors pass up to the caller. The decoders keep no state between keys, so
 * a sequence must be consumed whole within one call.
 */
#include "runtime/stdlib/tui/terminal.h"

#include "common/utf8.h"
#include "runtime/platform/file_io.h"
#include "runtime/platform/standard_input.h"
#include "runtime/stdlib/tui/display_width.h"

#include <cerrno>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tevo::stdlib::tui {

namespace {

constexpr char kEscape = '\x1b';

Result<std::optional<char>> next_byte() {
    return platform::StandardInput::process().read_byte();
}

Key key(KeyCode code, char32_t character = 0) {
    return Key{code, character};
}

// Enter, Tab and Backspace share bytes with Ctrl-M, Ctrl-J, Ctrl-I and Ctrl-H, so those four are
// never reported as Control. The other letters map by position: 0x01 is 'a', 0x1a is 'z'.
Key control_key(unsigned char byte) {
    switch (byte) {
    case '\r':
    case '\n': return key(KeyCode::Enter);
    case '\t': return key(KeyCode::Tab);
    case 0x08:
    case 0x7f: return key(KeyCode::Backspace);
    default:
        if (byte >= 1 && byte <= 26)
            return key(KeyCode::Control, char32_t('a' + byte - 1));
        return key(KeyCode::Unknown);
    }
}

// "ESC [ params final": arrows, Home, End, Delete, and Ctrl with the
// arrows (parameter "1;5").
Result<Key> control_sequence() {
    std::string parameters;
    for (;;) {
        std::optional<char> byte = TRY(next_byte());
        if (!byte)
            return key(KeyCode::EndOfInput);
        char c = *byte;
        // Bytes in this range are collected; the first one outside it ends the sequence, known or
        // not. "ESC [ 1 ; 5 C" collects "1;5" and ends at 'C' as WordRight.
        if (c >= 0x20 && c <= 0x3f) {
            parameters += c;
            continue;
        }
        bool control = parameters.ends_with(";5");
        switch (c) {
        case 'A': return key(KeyCode::Up);
        case 'B': return key(KeyCode::Down);
        case 'C': return key(control ? KeyCode::WordRight : KeyCode::Right);
        case 'D': return key(control ? KeyCode::WordLeft : KeyCode::Left);
        case 'H': return key(KeyCode::Home);
        case 'F': return key(KeyCode::End);
        // Here the parameter names the key, so "ESC [ 3 ~" is Delete.
        case '~':
            if (parameters == "1" || parameters == "7")
                return key(KeyCode::Home);
            if (parameters == "4" || parameters == "8")
                return key(KeyCode::End);
            if (parameters == "3")
                return key(KeyCode::Delete);
            return key(KeyCode::Unknown);
        default: return key(KeyCode::Unknown);
        }
    }
}

// "ESC O final", the application-mode arrows, Home and End.
Result<Key> single_shift() {
    std::optional<char> byte = TRY(next_byte());
    if (!byte)
        return key(KeyCode::EndOfInput);
    switch (*byte) {
    case 'A': return key(KeyCode::Up);
    case 'B': return key(KeyCode::Down);
    case 'C': return key(KeyCode::Right);
    case 'D': return key(KeyCode::Left);
    case 'H': return key(KeyCode::Home);
    case 'F': return key(KeyCode::End);
    default: return key(KeyCode::Unknown);
    }
}

Result<Key> escaped() {
    // This read blocks, so a lone Esc shows up only with the next key: Esc, then "b", gives Meta
    // 'b'.
    std::optional<char> byte = TRY(next_byte());
    if (!byte)
        return key(KeyCode::EndOfInput);
    if (*byte == '[')
        return control_sequence();
    if (*byte == 'O')
        return single_shift();
    unsigned char c = static_cast<unsigned char>(*byte);
    // Folded to lower case, so Alt-B and Alt-b are the same key.
    if (c >= 'A' && c <= 'Z')
        c = static_cast<unsigned char>(c - 'A' + 'a');
    return key(KeyCode::Meta, c);
}

// The rest of a UTF-8 character; a malformed one is no key.
Result<Key> multibyte(unsigned char lead) {
    // The lead byte gives the length. Continuation bytes, 0xc0, 0xc1 and anything from 0xf5 up
    // cannot start a character and are consumed alone as Unknown.
    size_t length = lead >= 0xc2 && lead < 0xe0   ? 2
                    : lead >= 0xe0 && lead < 0xf0 ? 3
                    : lead >= 0xf0 && lead < 0xf5 ? 4
                                                  : 0;
    if (length == 0)
        return key(KeyCode::Unknown);
    std::string bytes(1, static_cast<char>(lead));
    while (bytes.size() < length) {
        std::optional<char> byte = TRY(next_byte());
        if (!byte)
            return key(KeyCode::EndOfInput);
        bytes += *byte;
    }
    // Checked only once all bytes are in: 0xc3 0xa9 passes and decodes to U+00E9.
    if (!utf8::is_valid(bytes))
        return key(KeyCode::Unknown);
    size_t at = 0;
    return key(KeyCode::Character, decode_at(bytes, at));
}

} // namespace

RawMode::~RawMode() {
    // Empty unless enter succeeded, so a failed enter restores nothing. TCSADRAIN lets pending
    // output drain before the settings change.
    if (m_saved)
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &*m_saved);
}

// Call it once per guard: a second call would save the raw settings as the ones to restore.
Result<void> RawMode::enter() {
    termios settings;
    if (::tcgetattr(STDIN_FILENO, &settings) != 0)
        return TevoCoreError::runtime(os_error_text(errno));
    termios raw = settings;
    // Without ICRNL Enter arrives as '\r'; ISTRIP would cut the eighth bit and break UTF-8. Output
    // flags stay as they were.
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
    // A read waits for at least one byte, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Changed without flushing: keys typed before the prompt appeared stay.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return TevoCoreError::runtime(os_error_text(errno));
    m_saved = settings;
    return {};
}

Result<Key> read_key() {
    std::optional<char> byte = TRY(next_byte());
    if (!byte)
        return key(KeyCode::EndOfInput);
    unsigned char c = static_cast<unsigned char>(*byte);
    // Must come before the control range, which also contains Esc.
    if (c == kEscape)
        return escaped();
    if (c < 0x20 || c == 0x7f)
        return control_key(c);
    if (c < 0x80)
        return key(KeyCode::Character, c);
    return multibyte(c);
}

Result<void> write_terminal(std::string_view text) {
    if (int error = platform::write_all(STDOUT_FILENO, text); error != 0)
        return TevoCoreError::io(error);
    return {};
}

size_t terminal_columns() {
    // A terminal may report zero columns, which counts as unknown.
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace tevo::stdlib::tui
