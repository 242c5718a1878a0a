#pragma once

// PEM text (RFC 7468): a BEGIN line with a label, the base64 of the DER,
// an END line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo::stdlib::secure {

// The DER bytes of every block labelled `label` ("CERTIFICATE", "PUBLIC
// KEY", ...), in text order; text around and between the blocks is
// ignored. White space and "=" inside a block are dropped before the
// strict base64 decoding. Nothing when a block has no END line or bad
// base64; an empty list when there is no block.
std::optional<std::vector<std::string>> pem_blocks(std::string_view text, std::string_view label);

// The DER of the first block labelled `label`, if it reads.
std::optional<std::string> first_pem_block(std::string_view text, std::string_view label);

// Standard base64 with padding in lines of 64 characters, each line and
// the END line ending in a line feed.
std::string pem_encode(std::string_view label, std::string_view der);

} // namespace tevo::stdlib::secure
