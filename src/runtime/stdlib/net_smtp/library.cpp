#include "runtime/stdlib/net_smtp/mailer_methods.h"
#include "runtime/stdlib/net_smtp/smtp_library.h"

namespace tevo::stdlib::net_smtp {

namespace {

// Named arguments reach the methods, which ignore them. Any other method
// of the two classes fails with an error naming the class.
constexpr NamedArguments kIgnored = NamedArguments::Passed;

constexpr MethodRow kMailerStatic[] = {{"capabilities", mailer_capabilities}};
constexpr MethodRow kMailerMethods[] = {
    {"send", mailer_send, kIgnored},
    {"send_async", mailer_send_async, kIgnored},
};
constexpr MethodRow kMailResultMethods[] = {{"to_Dict", mail_result_to_dict, kIgnored}};

constexpr ClassRows kClasses[] = {
    {.name = "Mailer",
     .constructor = construct_mailer,
     .static_methods = kMailerStatic,
     .methods = kMailerMethods,
     .other_methods = unsupported_method},
    {.name = "MailResult", .methods = kMailResultMethods, .other_methods = unsupported_method},
};

constexpr ImportPath kPaths[] = {{.path = "std/net/smtp", .classes = kClasses}};

} // namespace

std::span<const ImportPath> import_paths() { return kPaths; }

} // namespace tevo::stdlib::net_smtp
