// Programs of the core grammar with library objects in their expressions
// (see script_programs.h), run four ways: big numbers made, combined,
// compared and read by their fields, and the nodes of a parsed XML
// document walked and read. Their methods go to the library without a
// class of their own per value, which the runs with the fast path on and
// off must agree on. Values stay bounded: a power squares, and no node is
// added to or moved in a document.

#include "script_programs.h"

namespace {

using namespace tevo::script_fuzz;

// clang-format off
constexpr std::array<std::string_view, 6> kLibraryLeaves = {
    "BigNum.from_dec(\"12345678901234567890\")", "BigNum.from_dec(\"-2.5\")",
    "BigNum.from_hex(\"ff\")", "BigNum.from_dec(\"0\")",
    "XML.parse(\"<r a='1' b='é'><x>t</x><y/>u</r>\").documentElement()",
    "XML.parse(\"<!--c--><a>é<b/></a>\")",
};
constexpr std::array<std::string_view, 28> kLibraryForms = {
    "(@).badd(@)", "(@).bsub(@)", "(@).bmul(@)", "(@).bdiv(@)", "(@).bmod(@)", "(@).bpow(2)",
    "(@).bneg()", "(@).babs()", "(@).bsqrt()", "(@).blt(@)", "(@).beq(@)", "(@).bcmp(@)",
    "(@).is_int()", "(@).to_hex()", "(@).to_dec()", "(@).to_Number()", "(@).text", "(@).value",
    "BigNum.from_dec(@)", "BigNum.from_dec(\"-31\").bmul(@)", "BigNum.from_hex(\"1f\").bsub(@)",
    "(@ can \"badd\")", "(@).nodeName()", "(@).firstChild()",
    "(@).childNodes()", "(@).getAttribute(%)", "(@).textContent()", "(@).toXML()",
};
// Objects for stores to work on: a big number's fields, a document's.
constexpr std::array<std::string_view, 3> kLibraryHolders = {
    "BigNum.from_dec(\"98765432109876543210\")", "BigNum.from_hex(\"-7f\")",
    "XML.parse(\"<r a='1'><x>t</x></r>\")",
};
// clang-format on

constexpr auto kLeavesWithObjects = extended(kLeaves, kLibraryLeaves);
constexpr auto kFormsWithObjects = extended(kForms, kLibraryForms);
constexpr auto kHoldersWithObjects = extended(kHolders, kLibraryHolders);
constexpr Grammar kLibraryGrammar{
    "from std/math/bignum import BigNum;\nfrom std/data/xml import XML;\n",
    kLeavesWithObjects,
    kFormsWithObjects,
    kHoldersWithObjects,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return run_four_ways(data, size, kLibraryGrammar);
}
