// Certificate.verify_chain: libcrypto's path validation of a chain (leaf
// first) against the given roots, optionally the system's, for a host
// name or IP address, at a chosen time. A chain that fails is a result
// with `valid` false and a reason word, not an error.

#include "runtime/stdlib/secure/arguments.h"
#include "runtime/stdlib/secure/methods.h"
#include "runtime/stdlib/secure/openssl_handles.h"
#include "runtime/stdlib/secure/state_tables.h"
#include "runtime/value/records.h"

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace tevo::stdlib::secure {

namespace {

constexpr std::string_view kLabel = "Certificate.verify_chain";
// Roots may come in nested Arrays; a deeper nesting is refused.
constexpr int kMaxRootNesting = 32;

// For failures of the library's own setup, as opposed to bad arguments. It puts the pending
// OpenSSL error into the message, so it has to run before the error queue is cleared.
TevoCoreError setup_failure(std::string_view what) {
    return TevoCoreError::runtime(fmt::format("{} {}: {}", kLabel, what, openssl_error_text()));
}

// Changes A to Z only and ignores the locale; other bytes, including those of UTF-8 sequences,
// stay as they are.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Sorts libcrypto's English error text into a few stable words; "unable to get local issuer
// certificate" becomes "untrusted-root". The first match wins, so the order of the tests counts.
// Text that matches no phrase gives "invalid-chain", which is also where a changed wording in the
// library would end up.
std::string_view certificate_verify_reason(std::string_view error_text) {
    std::string text = lower_ascii(error_text);
    auto has = [&](std::string_view phrase) { return text.find(phrase) != std::string::npos; };
    if (text.empty() || text == "ok")
        return "ok";
    if (has("hostname"))
        return "hostname-mismatch";
    if (has("not yet valid"))
        return "not-yet-valid";
    if (has("expired"))
        return "expired";
    if (has("unable to get") || has("self-signed") || has("unable to verify") ||
        has("issuer certificate"))
        return "untrusted-root";
    return "invalid-chain";
}

// Both outcomes have the same six keys, so scripts can read each without testing for it. A null
// error or hostname pointer is stored as Null.
Value certificate_verify_result(bool valid, std::string_view reason, const std::string* error,
                                const std::string* hostname, int64_t time, size_t chain_length) {
    auto* table = new DictBuffer();
    table->entries.insert_or_assign("valid", Value::boolean(valid));
    table->entries.insert_or_assign("reason", Value::string(reason));
    table->entries.insert_or_assign("error", error ? Value::string(*error) : Value());
    table->entries.insert_or_assign("hostname", hostname ? Value::string(*hostname) : Value());
    table->entries.insert_or_assign("verified_at", Value::number(static_cast<double>(time)));
    table->entries.insert_or_assign("chain_length",
                                    Value::number(static_cast<double>(chain_length)));
    return make_dict(Kind::Dict, table);
}

// Returns null for bytes that do not decode and leaves the message to the caller. The size test
// keeps the cast to long from overflowing. d2i_X509 moves the pointer it is given, which is why a
// local one is passed.
X509Handle decoded_x509(std::string_view der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    if (der.size() > LONG_MAX)
        return nullptr;
    X509Handle certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    // A leftover entry in the error queue would otherwise turn up in the message of a later,
    // unrelated setup failure.
    if (!certificate)
        ERR_clear_error();
    return certificate;
}

// Appends every certificate in the text to roots. On failure some may already have been added;
// verify_chain then gives up the whole list.
Result<void> add_pem_roots(std::string_view text, std::vector<X509Handle>& roots) {
    auto failure = [] {
        ERR_clear_error();
        return TevoCoreError::thrown(fmt::format("{} expects PEM certificate roots", kLabel));
    };
    BioHandle bio = memory_reader(text);
    if (!bio)
        return failure();
    // The list may already hold roots from earlier Array items, so success is judged by growth and
    // not by the list being non-empty.
    size_t before = roots.size();
    for (;;) {
        X509Handle root(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (root) {
            roots.push_back(std::move(root));
            continue;
        }
        unsigned long error = ERR_peek_last_error();
        // PEM_read_bio_X509 gives null both at the end of the text and on a damaged block. "No
        // start line" marks the end; any other error means a broken certificate.
        bool ended =
            ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
        // Text without a single certificate also stops with "no start line", and only the
        // unchanged count tells it from a normal end.
        if (!ended || roots.size() == before)
            return failure();
        // The normal end has left an error in the queue, which must not reach later messages.
        ERR_clear_error();
        return {};
    }
}

// Collects roots from a Certificate, PEM text or an Array mixing both. Null adds nothing, at the
// top as well as inside an Array.
Result<void> certificate_root_x509s(const Value* value, std::vector<X509Handle>& roots, int depth) {
    if (!given(value))
        return {};
    if (value->is_string())
        return add_pem_roots(value->text(), roots);
    if (value->is(Kind::Object)) {
        X509Handle root = decoded_x509(TRY(certificate_der_arg(*value, kLabel)));
        if (!root)
            return TevoCoreError::thrown(fmt::format("{} expects Certificate roots", kLabel));
        roots.push_back(std::move(root));
        return {};
    }
    // The outermost Array has depth 0, so 32 levels are opened. One more falls through to the type
    // error below, which then reads "got Array"; the limit also bounds the recursion.
    if (value->is(Kind::Array) && depth < kMaxRootNesting) {
        for (const Value& item : array_items(*value))
            TRY(certificate_root_x509s(&through_cells(item), roots, depth + 1));
        return {};
    }
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type,
        fmt::format("{} expects roots to be Certificate, String PEM, Array, or null, got {}",
                    kLabel, value->type_name()));
}

// A clock set before 1970 counts as 0.
int64_t now_seconds() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : seconds;
}

// Absent or Null means the current time. A Number is taken as seconds since 1970 and loses its
// fraction, so 1.9 becomes 1; a Time object gives its "epoch" entry, read in the same way.
Result<int64_t> verification_time(const Value* value) {
    if (!given(value))
        return now_seconds();
    if (value->is_number())
        return saturating_i64(value->as_number());
    if (value->is(Kind::Object)) {
        const Value* state = object_state(*value, "Time");
        // Without a state, table merely refers to the value itself so that the reference is bound;
        // epoch stays null in that case and the type error follows.
        const Value& table = state ? through_cells(*state) : *value;
        const Value* epoch = state && (table.is(Kind::Dict) || table.is(Kind::ReadOnlyDict))
                                 ? entry(table, "epoch")
                                 : nullptr;
        if (!epoch || !epoch->is_number())
            return TevoCoreError::thrown_exception(
                ExceptionClass::Type,
                fmt::format("{} option 'time' expects Time, Number, or null", kLabel));
        return saturating_i64(epoch->as_number());
    }
    return TevoCoreError::thrown_exception(
        ExceptionClass::Type, fmt::format("{} option 'time' expects Time, Number, or null, got {}",
                                          kLabel, value->type_name()));
}

// The defaults are what a call without options gets, apart from time, which verify_options always
// fills in. The roots pointer borrows from the options Dict and is valid only while the call's
// arguments live; hostname is a copy.
struct VerifyOptions {
    const Value* roots = nullptr;
    bool use_system_roots = false;
    std::optional<std::string> hostname;
    int64_t time = 0;
};

Result<VerifyOptions> verify_options(const Value* value) {
    VerifyOptions options;
    const Value* table = TRY(options_arg(value, kLabel));
    if (table) {
        // Stored unchecked; certificate_root_x509s judges its type later, once the store exists.
        options.roots = entry(*table, "roots");
        if (const Value* system = entry(*table, "use_system_roots")) {
            // Unlike the other options, a Null here is an error: only an absent key means false.
            if (!system->is(Kind::Boolean))
                return TevoCoreError::thrown_exception(
                    ExceptionClass::Type,
                    fmt::format("{} option 'use_system_roots' expects Boolean, got {}", kLabel,
                                system->type_name()));
            options.use_system_roots = system->as_boolean();
        }
        if (const Value* hostname = entry(*table, "hostname"); given(hostname)) {
            if (!hostname->is_string())
                return TevoCoreError::thrown_exception(
                    ExceptionClass::Type,
                    fmt::format("{} option 'hostname' expects String or null, got {}", kLabel,
                                hostname->type_name()));
            options.hostname = std::string(hostname->text());
        }
    }
    // Outside the block above, so that the time is set even when there are no options.
    options.time = TRY(verification_time(table ? entry(*table, "time") : nullptr));
    return options;
}

// The expected host: an IP address when the text reads as one.
bool set_expected_host(X509_VERIFY_PARAM* parameters, const std::string& host) {
    unsigned char address[16];
    if (inet_pton(AF_INET, host.c_str(), address) == 1)
        return X509_VERIFY_PARAM_set1_ip(parameters, address, 4) == 1;
    if (inet_pton(AF_INET6, host.c_str(), address) == 1)
        return X509_VERIFY_PARAM_set1_ip(parameters, address, 16) == 1;
    return X509_VERIFY_PARAM_set1_host(parameters, host.data(), host.size()) == 1;
}

} // namespace

// Arguments are checked first, then the store gets its roots and parameters, and only then is the
// path built. Bad input and failed setup are errors; a chain that libcrypto rejects is an ordinary
// result.
Result<Value> certificate_verify_chain(NativeCall& call) {
    const Positional& arguments = call.positional();
    TRY(argument_count(arguments, kLabel, 1, 2));
    const Value* chain = argument(arguments, 0);
    if (!chain->is(Kind::Array))
        return TevoCoreError::thrown_exception(ExceptionClass::Type,
                                               fmt::format("{} expects Array chain", kLabel));
    if (array_items(*chain).empty())
        return TevoCoreError::thrown(
            fmt::format("{} expects a non-empty certificate chain", kLabel));
    std::vector<std::string> chain_der;
    // Copies the DER of each item before the options are read, so a wrong chain item is reported
    // ahead of a wrong option.
    for (const Value& item : array_items(*chain))
        chain_der.push_back(TRY(certificate_der_arg(item, kLabel)));
    VerifyOptions options = TRY(verify_options(argument(arguments, 1)));

    X509StoreHandle store(X509_STORE_new());
    if (!store)
        return setup_failure("failed to initialize trust store");
    // System roots are used only on request. With neither these nor given roots the store stays
    // empty, and the chain fails as a result, not as a setup error.
    if (options.use_system_roots && X509_STORE_set_default_paths(store.get()) != 1)
        return setup_failure("failed to load system roots");
    std::vector<X509Handle> roots;
    TRY(certificate_root_x509s(options.roots, roots, 0));
    // The store takes its own reference to each certificate, so the roots list may still free its
    // handles at the end.
    for (const X509Handle& root : roots)
        if (X509_STORE_add_cert(store.get(), root.get()) != 1)
            return setup_failure("failed to add trust root");

    VerifyParamHandle parameters(X509_VERIFY_PARAM_new());
    if (!parameters)
        return setup_failure("failed to initialize verify parameters");
    // Setting a time makes libcrypto judge validity dates at that moment and not by the system
    // clock.
    X509_VERIFY_PARAM_set_time(parameters.get(), static_cast<time_t>(options.time));
    if (options.hostname && !set_expected_host(parameters.get(), *options.hostname))
        return setup_failure("failed to set hostname");
    // Copies the parameters into the store. It must happen before X509_STORE_CTX_init, which takes
    // the time and host settings over from the store.
    if (X509_STORE_set1_param(store.get(), parameters.get()) != 1)
        return setup_failure("failed to configure trust store");

    X509Handle leaf = decoded_x509(chain_der.front());
    if (!leaf)
        return TevoCoreError::thrown(fmt::format("{} expects Certificate chain", kLabel));
    X509StackHandle intermediates(sk_X509_new_null());
    if (!intermediates)
        return setup_failure("failed to initialize chain");
    // Starts at 1 because the leaf is passed on its own. These certificates only help to build a
    // path; a root placed in the chain does not become a trust anchor, as those come from the
    // store.
    for (size_t i = 1; i < chain_der.size(); ++i) {
        X509Handle certificate = decoded_x509(chain_der[i]);
        if (!certificate)
            return TevoCoreError::thrown(fmt::format("{} expects Certificate chain", kLabel));
        if (sk_X509_push(intermediates.get(), certificate.get()) <= 0)
            return setup_failure("failed to initialize chain");
        // The stack keeps the bare pointer without adding a reference, so ownership passes to it
        // here. Releasing before the push would leak the certificate when the push fails; not
        // releasing would free it twice.
        certificate.release();
    }

    // Declared after the store, leaf and intermediates, which it points to, so it is destroyed
    // before them.
    X509StoreContext context(X509_STORE_CTX_new());
    if (!context)
        return setup_failure("failed to initialize verification");
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return setup_failure("failed");
    // 1 means the chain holds, 0 that it was rejected, and a negative value that the check could
    // not be carried out; only the last is an error.
    int verdict = X509_verify_cert(context.get());
    if (verdict < 0)
        return setup_failure("failed");
    const std::string* hostname = options.hostname ? &*options.hostname : nullptr;
    if (verdict == 1)
        return certificate_verify_result(true, "ok", nullptr, hostname, options.time,
                                         chain_der.size());
    // The reason is kept in the context, not in the error queue, so clearing the queue afterwards
    // loses nothing.
    std::string error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    ERR_clear_error();
    // chain_length counts the certificates passed in, not the path that libcrypto built.
    return certificate_verify_result(false, certificate_verify_reason(error), &error, hostname,
                                     options.time, chain_der.size());
}

} // namespace tevo::stdlib::secure
