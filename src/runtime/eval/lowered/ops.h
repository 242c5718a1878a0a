#pragma once

// The operations of lowered nodes, in one place. A node's kind is its op:
// lowering picks an op and the table gives the rest, the function that runs
// it, where its number lies as an operand, how its readers are chosen and
// which fields of the node it reads. Code that asks what a node is reads
// its op, never the address of its function.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tevo::lowered {

class LoweredBody;

// The operations of expression nodes.
enum class Op : uint8_t {
    // Names.
    Local,           // in its slot, or its binding where lowering placed it
    Cell,            // a name closures made in its scope read (captured_names.cpp)
    FreeName,        // a name no scope of the body binds
    MethodScopeName, // one a method's scope may bind (method_fields.cpp)
    // Literals and values made on the spot.
    Number,
    String,
    Boolean,
    Null,
    BinaryString,
    RegexLiteral,
    TemplateLiteral,
    ArrayLiteral,      // an Array of values, no range spliced in
    CollectionLiteral, // any other Array, a Bag or a Set literal
    EntriesLiteral,    // a Dict or PairList literal
    RecordLiteral,     // a Dict literal whose keys are all written and distinct
    Range,
    Closure,
    // Operators.
    Arithmetic,
    NumericOrder,
    Equality,
    TextOrder,
    Concat,
    Bitwise,
    Shift,
    ThreeWay,
    Divisibility,
    Logical,
    Ternary,
    Negate,
    Plus,
    LogicalNot,
    UnaryValue, // the unary operators that take their operand's value
    DefinedOr,
    // Reads.
    Index,
    DictAccess,
    Slice,
    Member,
    // Stores into names.
    AssignLocal,
    UpdateLocal, // `op=` with an arithmetic operator
    AppendLocal, // `_=`
    AssignCell,
    UpdateCell,
    AssignFree,
    UpdateFree,
    AssignMethodScopeName,
    UpdateMethodScopeName,
    Assign, // any other assignment to a name
    StepLocal,
    StepCell,
    // Stores into elements and entries.
    AssignElement,
    AssignEntry,
    UpdateElement,           // `op=` with any other operator
    UpdateElementArithmetic, // `op=` with an arithmetic operator
    UpdateLocalEntry,        // ...on an entry of a Dict a name holds, its key running nothing
    AssignLocalEntry,        // `:=` on an entry of a Dict a name holds
    AssignEntryFromGet,      // `d{k} := d.get(k, n) op n`
    AssignEntryFromOwnGet,   // ...the target and the get naming one entry
    StepElement,
    // Calls.
    Call,
    AwaitCall, // `await { f(...) }`, the callee `first`
    CallNamed,
    MethodCall,
    ArrayMethodCall, // `push` of a value at hand, `pop` or `length`, of a name
    Construct,
    ConstructByNames, // `new C(name: value, ...)`, every name written as such
    // Blocks, and what the tree walker evaluates.
    DoBlock,
    Bounds, // a range loop's two ends, which the loop reads itself
    TreeWalked,
};
inline constexpr size_t kOpCount = static_cast<size_t>(Op::TreeWalked) + 1;

// The operations of statement nodes.
enum class StmtOp : uint8_t {
    Expression, // an expression whose value nobody reads
    UpdateLocal,
    StepLocalAdd,      // `name += n`, `n` a number literal
    StepLocalSubtract, // `name -= n`
    AssignLocal,
    AssignReadNumber, // `name := v` where v's number is read running nothing
    UpdateFree,
    AssignElement,
    UpdateElement,
    UpdateLocalElement, // `a[i] op= n`, `a` a local, `i` and `n` numbers at hand
    UpdateLocalEntry,
    Declaration,
    DeclarationInCells,
    NumberDeclaration,
    Import, // an import that lists names
    Block,
    IfElse,
    PostfixConditional,
    WhileLoop,
    RangeLoop,
    ItemLoop,
    Return,
    ReturnArithmeticOfCalls, // `return f(a) + f(b)` and its kin
    LoopNext,
    LoopLast,
    TreeWalked,
};
inline constexpr size_t kStmtOpCount = static_cast<size_t>(StmtOp::TreeWalked) + 1;

// The fields of a node beyond its op and source, as bits: what each op
// reads, checked in a debug build to be all that lowering gave it.
enum NodeField : uint32_t {
    kFirst = 1u << 0,
    kSecond = 1u << 1,
    kThird = 1u << 2,
    kArguments = 1u << 3,
    kBlock = 1u << 4,
    kName = 1u << 5, // an expression's name, hops, index and slot
    kNumber = 1u << 6,
    kOperator = 1u << 7,
    kPostfix = 1u << 8,
    kWrittenKeys = 1u << 9,
    kArgumentsOnlyRead = 1u << 10,
    kArrayMethod = 1u << 11,
    // A statement's.
    kExpression = 1u << 12,
    kList = 1u << 13,
    kAlternate = 1u << 14,
    kLetPlace = 1u << 15, // a let's index and slot
    kInScopes = 1u << 16,
    // An expression's again.
    kConstructionSite = 1u << 17,
};

// How an op's readers are chosen (readers.cpp).
enum class Readers : uint8_t {
    None,
    Arithmetic,
    Order,
    Equality,
    Chain, // `and` and `or` of conditions with readers
    Bits,  // a bitwise operator or a shift
    Negation,
    Element, // an element of an Array a local or a free name holds, read where it is held
    Length,  // `name.length()` of an Array a local or a free name holds
};

std::string_view name_of(Op op);
std::string_view name_of(StmtOp op);

// The fields of each node of a body, from the given counts of expression
// and statement nodes on, that its op does not read hold what a new node
// holds: a debug build stops at a node that breaks this, a release build
// checks nothing.
void check_fields(const LoweredBody& body, size_t expressions = 0, size_t statements = 0);

} // namespace tevo::lowered
