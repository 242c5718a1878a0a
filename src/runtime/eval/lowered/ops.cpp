// The table of operations: one row per op, in the order of the enums.

#include "runtime/eval/lowered/ops.h"

#include "runtime/eval/lowered/nodes.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace tevo::lowered {

namespace {

using NumberAt = Expr::NumberAt;

// The masks name the Expr fields an op reads, and check_node aborts a debug build when a node
// carries a field its row leaves out. Widening one of these shared masks loosens that check for
// each row built on it, so a field that one op needs is better added in its own row, as Ternary
// adds kThird.
constexpr uint32_t kOperands = kFirst | kSecond;
// For ops whose node also says which operator to run. Rows that take two operands but stay on
// kOperands, such as Equality and Concat, must leave binary_op at Add, which the check takes for
// unset.
constexpr uint32_t kOperator2 = kFirst | kSecond | kOperator;
// A store names its target in the node itself, by name, hops, index or slot, all covered by kName.
// Compound updates add kOperator in their rows; AppendLocal does not, so an append node must not
// carry an operator other than Add.
constexpr uint32_t kNameStore = kFirst | kSecond | kName;
// Neither kSecond nor kName is here: a step node that holds a second operand, or a nonzero slot of
// its own, fails the check. What it steps hangs from first.
constexpr uint32_t kStep = kFirst | kNumber | kPostfix;

// clang-format off
constexpr std::array<OpRow, kOpCount> kOps = {{
    {Op::Local,                   "local",                     operations::local,                     kName,                 NumberAt::Slot,     Readers::None},
    {Op::Cell,                    "cell",                      operations::cell,                      kName,                 NumberAt::Nowhere,  Readers::None},
    {Op::FreeName,                "free name",                 operations::free_name,                 kName,                 NumberAt::Nowhere,  Readers::None},
    {Op::MethodScopeName,         "method scope name",         operations::method_scope_name,         kName,                 NumberAt::Nowhere,  Readers::None},
    {Op::Number,                  "number",                    operations::number,                    kNumber,               NumberAt::Literal,  Readers::None},
    {Op::String,                  "string",                    operations::string,                    0,                     NumberAt::Nowhere,  Readers::None},
    {Op::Boolean,                 "boolean",                   operations::boolean,                   0,                     NumberAt::Nowhere,  Readers::None},
    {Op::Null,                    "null",                      operations::null,                      0,                     NumberAt::Nowhere,  Readers::None},
    {Op::BinaryString,            "binary string",             operations::binary_string,             0,                     NumberAt::Nowhere,  Readers::None},
    {Op::RegexLiteral,            "regex literal",             operations::regex_literal,             kArguments,            NumberAt::Nowhere,  Readers::None},
    {Op::TemplateLiteral,         "template literal",          operations::template_literal,          kArguments,            NumberAt::Nowhere,  Readers::None},
    {Op::ArrayLiteral,            "array literal",             operations::array_literal,             kArguments,            NumberAt::Nowhere,  Readers::None},
    {Op::CollectionLiteral,       "collection literal",        operations::collection_literal,        kArguments,            NumberAt::Nowhere,  Readers::None},
    {Op::EntriesLiteral,          "entries literal",           operations::entries_literal,           kArguments | kWrittenKeys, NumberAt::Nowhere, Readers::None},
    {Op::RecordLiteral,           "record literal",            operations::record_literal,            kArguments | kWrittenKeys, NumberAt::Nowhere, Readers::None},
    {Op::Range,                   "range",                     operations::range_value,               kOperator2,            NumberAt::Nowhere,  Readers::None},
    {Op::Closure,                 "closure",                   operations::closure,                   0,                     NumberAt::Nowhere,  Readers::None},
    {Op::Arithmetic,              "arithmetic",                operations::arithmetic,                kOperator2,            NumberAt::Nowhere,  Readers::Arithmetic},
    {Op::NumericOrder,            "numeric order",             operations::numeric_order,             kOperator2,            NumberAt::Nowhere,  Readers::Order},
    {Op::Equality,                "equality",                  operations::equality,                  kOperands,             NumberAt::Nowhere,  Readers::Equality},
    {Op::TextOrder,               "text order",                operations::text_order,                kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::Concat,                  "concat",                    operations::concat,                    kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::Bitwise,                 "bitwise",                   operations::bitwise,                   kOperator2,            NumberAt::Bits,     Readers::Bits},
    {Op::Shift,                   "shift",                     operations::shift,                     kOperator2,            NumberAt::Bits,     Readers::Bits},
    {Op::ThreeWay,                "three way",                 operations::three_way,                 kOperator2,            NumberAt::Nowhere,  Readers::None},
    {Op::Divisibility,            "divisibility",              operations::divisibility,              kOperator2,            NumberAt::Nowhere,  Readers::None},
    {Op::Logical,                 "logical",                   operations::logical,                   kOperator2,            NumberAt::Nowhere,  Readers::Chain},
    {Op::Ternary,                 "ternary",                   operations::ternary,                   kOperands | kThird,    NumberAt::Nowhere,  Readers::None},
    {Op::Negate,                  "negate",                    operations::negate,                    kFirst,                NumberAt::Nowhere,  Readers::Negation},
    {Op::Plus,                    "plus",                      operations::plus,                      kFirst,                NumberAt::Nowhere,  Readers::None},
    {Op::LogicalNot,              "logical not",               operations::logical_not,               kFirst,                NumberAt::Nowhere,  Readers::None},
    {Op::UnaryValue,              "unary value",               operations::unary_value,               kFirst,                NumberAt::Nowhere,  Readers::None},
    {Op::DefinedOr,               "defined or",                operations::defined_or,                kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::Index,                   "index",                     operations::index,                     kOperands,             NumberAt::Nowhere,  Readers::Element},
    {Op::DictAccess,              "dict access",               operations::dict_access,               kOperands | kWrittenKeys, NumberAt::Nowhere, Readers::None},
    {Op::Slice,                   "slice",                     operations::slice,                     kOperands | kThird,    NumberAt::Nowhere,  Readers::None},
    {Op::Member,                  "member",                    operations::member,                    kFirst | kName,        NumberAt::Nowhere,  Readers::None},
    {Op::AssignLocal,             "assign local",              operations::assign_local,              kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::UpdateLocal,             "update local",              operations::update_local,              kNameStore | kOperator, NumberAt::Nowhere, Readers::None},
    {Op::AppendLocal,             "append local",              operations::append_local,              kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::AssignCell,              "assign cell",               operations::assign_cell,               kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::UpdateCell,              "update cell",               operations::update_cell,               kNameStore | kOperator, NumberAt::Nowhere, Readers::None},
    {Op::AssignFree,              "assign free",               operations::assign_free,               kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::UpdateFree,              "update free",               operations::update_free,               kNameStore | kOperator, NumberAt::Nowhere, Readers::None},
    {Op::AssignMethodScopeName,   "assign method scope name",  operations::assign_method_scope_name,  kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::UpdateMethodScopeName,   "update method scope name",  operations::update_method_scope_name,  kNameStore | kOperator, NumberAt::Nowhere, Readers::None},
    {Op::Assign,                  "assign",                    operations::assign,                    kNameStore,            NumberAt::Nowhere,  Readers::None},
    {Op::StepLocal,               "step local",                operations::step_local,                kStep,                 NumberAt::Nowhere,  Readers::None},
    {Op::StepCell,                "step cell",                 operations::step_cell,                 kStep,                 NumberAt::Nowhere,  Readers::None},
    {Op::AssignElement,           "assign element",            operations::assign_element,            kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::AssignEntry,             "assign entry",              operations::assign_entry,              kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::UpdateElement,           "update element",            operations::update_element,            kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::UpdateElementArithmetic, "update element arithmetic", operations::update_element_arithmetic, kOperator2,            NumberAt::Nowhere,  Readers::None},
    {Op::UpdateLocalEntry,        "update local entry",        operations::update_local_entry,        kOperator2,            NumberAt::Nowhere,  Readers::None},
    {Op::AssignLocalEntry,        "assign local entry",        operations::assign_local_entry,        kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::AssignEntryFromGet,      "assign entry from get",     operations::assign_entry_from_get,     kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::AssignEntryFromOwnGet,   "assign entry from own get", operations::assign_entry_from_own_get, kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::StepElement,             "step element",              operations::step_element,              kStep,                 NumberAt::Nowhere,  Readers::None},
    {Op::Call,                    "call",                      operations::call,                      kFirst | kArguments,   NumberAt::Nowhere,  Readers::None},
    {Op::AwaitCall,               "await call",                operations::await_call,                kFirst | kArguments,   NumberAt::Nowhere,  Readers::None},
    {Op::CallNamed,               "call named",                operations::call_named,                kFirst | kArguments,   NumberAt::Nowhere,  Readers::None},
    {Op::MethodCall,              "method call",               operations::method_call,               kFirst | kArguments | kArgumentsOnlyRead | kArrayMethod, NumberAt::Nowhere, Readers::Length},
    {Op::ArrayMethodCall,         "array method call",         operations::array_method_call,         kFirst | kArguments | kArgumentsOnlyRead | kArrayMethod, NumberAt::Nowhere, Readers::Length},
    {Op::Construct,               "construct",                 operations::construct,                 kFirst | kArguments,   NumberAt::Nowhere,  Readers::None},
    {Op::ConstructByNames,        "construct by names",        operations::construct_by_names,        kFirst | kArguments | kConstructionSite, NumberAt::Nowhere, Readers::None},
    {Op::DoBlock,                 "do block",                  operations::do_block,                  kBlock,                NumberAt::Nowhere,  Readers::None},
    {Op::Bounds,                  "bounds",                    operations::tree_walked,               kOperands,             NumberAt::Nowhere,  Readers::None},
    {Op::TreeWalked,              "tree walked",               operations::tree_walked,               0,                     NumberAt::Nowhere,  Readers::None},
}};

// Import takes kLetPlace without kExpression, so an import node that carries an expression is
// refused while a declaration may have one.
constexpr uint32_t kLet = kExpression | kLetPlace;
// Loops are the only rows that read in_scopes. ItemLoop adds kAlternate on top; a while or range
// loop given an alternate is refused.
constexpr uint32_t kLoop = kExpression | kBlock | kInScopes;

// Indexed by the value of StmtOp, so a new op needs its row at the same place as its enumerator.
// Statement ops have their own functions even where an expression op shares the name: UpdateLocal
// here runs update_local_statement, in kOps update_local. The last column is what check_node
// compares a node with; a function that starts reading another field needs that field added here,
// or debug builds abort on the nodes that carry it.
constexpr std::array<StmtRow, kStmtOpCount> kStmtOps = {{
    {StmtOp::Expression,              "expression",                  operations::expression,                kExpression},
    {StmtOp::UpdateLocal,             "update local",                operations::update_local_statement,    kExpression},
    {StmtOp::StepLocalAdd,            "step local add",              operations::step_local_statement<BinaryOp::Add>, kExpression},
    {StmtOp::StepLocalSubtract,       "step local subtract",         operations::step_local_statement<BinaryOp::Subtract>, kExpression},
    {StmtOp::AssignLocal,             "assign local",                operations::assign_local_statement,    kExpression},
    {StmtOp::AssignReadNumber,        "assign read number",          operations::assign_read_number_statement, kExpression},
    {StmtOp::UpdateFree,              "update free",                 operations::update_free_statement,     kExpression},
    {StmtOp::AssignElement,           "assign element",              operations::assign_element_statement,  kExpression},
    {StmtOp::UpdateElement,           "update element",              operations::update_element_statement,  kExpression},
    {StmtOp::UpdateLocalElement,      "update local element",        operations::update_local_element_statement, kExpression},
    {StmtOp::UpdateLocalEntry,        "update local entry",          operations::update_local_entry_statement, kExpression},
    {StmtOp::Declaration,             "declaration",                 operations::declaration,               kLet},
    {StmtOp::DeclarationInCells,      "declaration in cells",        operations::declaration_in_cells,      kLet},
    {StmtOp::NumberDeclaration,       "number declaration",          operations::number_declaration,        kLet},
    {StmtOp::Import,                  "import",                      operations::import_names,              kLetPlace},
    {StmtOp::Block,                   "block",                       operations::block,                     kBlock},
    {StmtOp::IfElse,                  "if else",                     operations::if_else,                   kExpression | kBlock | kAlternate},
    {StmtOp::PostfixConditional,      "postfix conditional",         operations::postfix_conditional,       kExpression | kAlternate},
    {StmtOp::WhileLoop,               "while loop",                  operations::while_loop,                kLoop},
    {StmtOp::RangeLoop,               "range loop",                  operations::range_loop,                kLoop},
    {StmtOp::ItemLoop,                "item loop",                   operations::item_loop,                 kLoop | kAlternate},
    {StmtOp::Return,                  "return",                      operations::return_value,              kExpression},
    {StmtOp::ReturnArithmeticOfCalls, "return arithmetic of calls",  operations::return_arithmetic_of_calls, kExpression},
    {StmtOp::LoopNext,                "loop next",                   operations::loop_next,                 0},
    {StmtOp::LoopLast,                "loop last",                   operations::loop_last,                 0},
    {StmtOp::TreeWalked,              "tree walked",                 operations::tree_walked,               0},
}};
// clang-format on

template <typename Rows>
constexpr bool in_enum_order(const Rows& rows) {
    // Compares each row's own op with the index it stands at. If the UpdateLocal row were dropped
    // from kStmtOps, StepLocalAdd, whose value is 2, would stand at index 1 and the answer would
    // be false.
    for (size_t i = 0; i < rows.size(); ++i)
        if (static_cast<size_t>(rows[i].op) != i)
            return false;
    // Reaching this point also shows that the enumerators used in the rows count up from 0 without
    // gaps or repeats, which is what lets a plain cast serve as an index.
    return true;
}
// row() looks up by position and never compares the op it finds, so a misplaced row would run one
// op's function for another. Stopping the build here keeps that from ever reaching a run.
static_assert(in_enum_order(kOps), "the rows of kOps stand in the order of Op");
// StmtOp is numbered apart from Op, so the order of one table proves nothing about the other.
static_assert(in_enum_order(kStmtOps), "the rows of kStmtOps stand in the order of StmtOp");

#ifndef NDEBUG
// Tests one field of one node. The op's name serves the message only; reads is the mask from its
// row and field the flag under test.
void check(std::string_view op, uint32_t reads, uint32_t field, bool given) {
    // The test goes one way: a field the op reads may be missing, since a return may lack its
    // expression, but one it does not read must not be there. A Negate node reads kFirst alone, so
    // a second operand finds no shared bit and falls through to the abort. This relies on each
    // flag having a bit of its own.
    if (!given || (reads & field))
        return;
    // The name is a string_view, which need not end in a null character, so its length goes along
    // as the precision, and printf wants that as an int. The field is printed as its mask in
    // hexadecimal, to be matched against the flags' values.
    std::fprintf(stderr, "lowered %.*s node given field %#x, which its op does not read\n",
                 static_cast<int>(op.size()), op.data(), field);
    // Nothing after the first mismatch is tested, so a node with two stray fields reports the one
    // that check_node asks about first.
    std::abort();
}
#endif

} // namespace

// The reference is to a constant table that lives as long as the program, so callers may keep it.
const OpRow& row(Op op) {
    // There is no bounds check: op must be a real enumerator, not a count or a number cast from
    // elsewhere.
    return kOps[static_cast<size_t>(op)];
}

// The argument's enum picks the table, so the type matters as much as the name: Op::UpdateLocal is
// row 38 of kOps, StmtOp::UpdateLocal row 1 of kStmtOps. Casting one enum to the other would
// quietly find an unrelated row.
const StmtRow& row(StmtOp op) {
    return kStmtOps[static_cast<size_t>(op)];
}

// Names are unique neither across the two tables nor meant as keys: "update local" and "tree
// walked" stand in both, so a report that mixes expressions and statements has to say which it
// shows.
std::string_view name_of(Op op) {
    return row(op).name;
}

std::string_view name_of(StmtOp op) {
    return row(op).name;
}

#ifndef NDEBUG
namespace {

// Each field of Expr that only some ops read has a line here beside its flag. A field added to
// Expr without such a line goes unchecked, whatever the rows say.
void check_node(const Expr& node) {
    const OpRow& of = row(node.op);
    // Binds the op's name and mask, so that each line below gives only a flag and whether the
    // field is set. Pointers are passed as they are and count as set when not null.
    auto given = [&](uint32_t field, bool is_given) { check(of.name, of.fields, field, is_given); };
    given(kFirst, node.first);
    given(kSecond, node.second);
    given(kThird, node.third);
    // An empty list counts as not given, so a call without arguments looks the same as a node that
    // has no use for them.
    given(kArguments, !node.arguments.empty());
    given(kBlock, node.block);
    // Four fields share one flag, and any nonzero one sets it. A local in slot 0 with the others
    // empty looks unset, so a stray slot 0 on another op passes unnoticed.
    given(kName, node.name || node.hops || node.index || node.slot);
    // Zero stands for unset: the literal 0 passes like any other number, and a stray 0 on an op
    // that reads no number is not caught.
    given(kNumber, node.number != 0);
    // Add doubles as the unset value. A Concat node with Subtract aborts; one with Add passes,
    // whether it was written or left alone.
    given(kOperator, node.binary_op != BinaryOp::Add);
    given(kPostfix, node.postfix);
    given(kWrittenKeys, !node.written_keys.empty());
    given(kArgumentsOnlyRead, node.arguments_only_read);
    // The plain MethodCall row allows this as well as ArrayMethodCall, so a method call may carry
    // an array method without being the array op.
    given(kArrayMethod, node.array_method != Expr::ArrayMethod::None);
    // Read by ConstructByNames only; a plain Construct node with a site is refused.
    given(kConstructionSite, node.construction_site);
}

// The same one-way test for statements, which have fewer fields and a table of their own. The
// expressions they point to are not followed from here; check_fields walks those separately.
void check_node(const Stmt& node) {
    const StmtRow& of = row(node.op);
    auto given = [&](uint32_t field, bool is_given) { check(of.name, of.fields, field, is_given); };
    given(kExpression, node.expression);
    given(kBlock, node.block);
    given(kAlternate, node.alternate);
    // As with names, index 0 and slot 0 together look like no place at all.
    given(kLetPlace, node.index || node.slot);
    given(kInScopes, node.in_scopes);
}

} // namespace
#endif

// The two numbers are where checking starts in each list, so a caller that notes the sizes before
// adding nodes has just the new ones checked, and 0 checks the whole list. Nodes must have their
// fields filled in by then. With NDEBUG the body is empty, which is why the parameters are marked
// as possibly unused.
void check_fields([[maybe_unused]] const LoweredBody& body, [[maybe_unused]] size_t expressions,
                  [[maybe_unused]] size_t statements) {
#ifndef NDEBUG
    // With a start of 10 and 13 expressions, nodes 10, 11 and 12 are checked; a start equal to the
    // size checks none.
    for (size_t i = expressions; i < body.expressions.size(); ++i)
        check_node(body.expressions[i]);
    // Statements are kept in a list of their own and so need their own start; the two lists rarely
    // grow by the same amount.
    for (size_t i = statements; i < body.statements.size(); ++i)
        check_node(body.statements[i]);
#endif
}

} // namespace tevo::lowered
