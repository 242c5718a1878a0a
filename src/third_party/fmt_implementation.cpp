// fmt's implementation, compiled once. The system ships fmt as a shared
// library and as headers; programs linked statically take it from here
// rather than compile it, header-only, into every source file.

#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {
// The two templates the headers declare without defining them outside
// header-only use.
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl<char>(locale_ref) -> char;
} // namespace detail
FMT_END_NAMESPACE
