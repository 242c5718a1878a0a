/*
 * Moves bytes between strings and libcrypto's memory BIOs, and uses such a BIO to turn the error
 * queue into text.
 */
#include "runtime/stdlib/secure/openssl_handles.h"

#include <climits>
#include <openssl/err.h>

namespace tevo::stdlib::secure {

std::string openssl_error_text() {
    BioHandle bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        // The queue is emptied here too, so that old errors don't appear in a later message.
        ERR_clear_error();
        return "unknown error";
    }
    ERR_print_errors(bio.get());
    std::string text = memory_contents(bio.get());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.empty() ? "unknown error" : text;
}

BioHandle memory_reader(std::string_view bytes) {
    // BIO_new_mem_buf takes an int length and treats a negative one as a request to call strlen,
    // so a size that doesn't fit yields a null handle.
    if (bytes.size() > INT_MAX)
        return nullptr;
    return BioHandle(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string memory_contents(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

} // namespace tevo::stdlib::secure
