#include "runtime/stdlib/net_smtp/mailer_methods.h"
#include "runtime/stdlib/net_smtp/smtp_library.h"

namespace tevo::stdlib::net_smtp {

namespace {

// Named arguments reach the methods, which ignore them. Any other method
// of the two classes fails with an error naming the class.
constexpr MethodRow kMailerStatic[] = {{"capabilities", mailer_capabilities}};
constexpr MethodRow kMailerMethods[] = {
    {"send", mailer_send, kPassed},
    {"send_async", mailer_send_async, kPassed},
};
constexpr MethodRow kMailResultMethods[] = {{"to_Dict", mail_result_to_dict, kPassed}};

constexpr ClassRows kClasses[] = {
    {.name = "Mailer",
     .constructor = construct_mailer,
     .static_methods = kMailerStatic,
     .methods = kMailerMethods,
     .unlisted_methods = Unlisted::Thrown},
    {.name = "MailResult", .methods = kMailResultMethods, .unlisted_methods = Unlisted::Thrown},
};

constexpr ImportPath kPaths[] = {{.path = "std/net/smtp",
                                  .classes = kClasses,
                                  .capability = Capability::net,
                                  .hides_below = "std/net"}};

} // namespace

std::span<const ImportPath> import_paths() {
    return kPaths;
}

} // namespace tevo::stdlib::net_smtp
