/*
 * Defines the records that hold a parsed program, from the Program root through its statements
 * down to expressions. A node type hands its kind to its base through ExprOf or StmtOf, and is<T>
 * and as<T> go by that tag, since the nodes have no virtual methods. Statements and expressions
 * are separate families with separate kind enums. Child pointers start out null and most optional
 * facts start out empty, so code that walks the tree must tell "not there" from a value.
 */
#pragma once

// The syntax tree. Nodes live in the arena of their Program and need no
// destructors: texts are interned Symbols or arena copies, lists are arena
// spans. Statements and expressions are tagged by kind and downcast with
// is<T>/as<T>; the other records are plain structs.

#include "common/arena.h"
#include "common/symbol.h"
#include "front/ast_names.h"
#include "front/keywords.h"
#include "front/operators.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace tevo::ast {

// Where a node came from. Every record starts with these.
struct Position {
    // Zero until a line is set; Program, which is no Position, starts its own line at 1.
    uint32_t line = 0;
    Symbol source_file;
};

// ---------------------------------------------------------------------------
// Records shared by statements and expressions

struct Parameter : Position {
    Symbol declared_type;
    Symbol name;
    bool optional = false;
    bool variadic = false;
    Expr* default_value = nullptr;
};

// `kind` decides which of the three payloads may be read. A key made by default claims to be an
// Identifier with an absent name, so set the kind together with its payload.
struct DictKey : Position {
    enum class Kind : uint8_t { Identifier, StringLiteral, Expression };
    Kind kind = Kind::Identifier;
    Symbol name;                // Identifier
    std::string_view value;     // StringLiteral
    Expr* expression = nullptr; // Expression
};

// Go by this record's own kind to learn whether the argument is named: `name` is always there, and
// by default its kind reads Identifier even for a positional argument.
struct CallArgument : Position {
    enum class Kind : uint8_t { Positional, Spread, Named };
    Kind kind = Kind::Positional;
    DictKey name; // Named
    Expr* value = nullptr;
};

struct DictEntry : Position {
    DictKey key;
    Expr* value = nullptr;
};

struct TemplatePart : Position {
    enum class Kind : uint8_t { Text, Expression };
    Kind kind = Kind::Text;
    std::string_view value;     // Text
    Expr* expression = nullptr; // Expression
};

struct CatchBinding : Position {
    Symbol declared_type;
    Symbol name;
};

struct CatchClause : Position {
    // A pointer, so that a clause without a binding (null) differs from one whose binding lacks a
    // type or a name.
    CatchBinding* binding = nullptr;
    BlockStatement* body = nullptr;
};

struct DeclarationBindingEntry : Position {
    DictKey key;
    Symbol declared_type;
    Symbol name;
    Expr* default_value = nullptr;
    bool is_weak_storage = false;
    // Three states: empty means that nothing has been decided, which is not false. Testing the
    // optional itself is true for a stored false as well, so read the value inside.
    std::optional<bool> runtime_typecheck_required;
};

// The one form of binding pattern: a braced, keyed list ("Keyed").
struct DeclarationBindingPattern : Position {
    List<DeclarationBindingEntry> entries;
};

struct ImportSpecifier : Position {
    Symbol imported;
    Symbol local;
};

struct PostfixCondition : Position {
    ConditionKeyword keyword = ConditionKeyword::If;
    Expr* test = nullptr;
};

// Position n of `values`, `operators` and `comparisons` describes one test, so a pass that adds or
// removes a value must change all three. The statements are held once for the whole case, however
// many values it lists.
struct SwitchCase : Position {
    List<Expr*> values;
    List<Symbol> operators; // parallel to values; absent Symbol when none was written
    // Parallel to values: the comparison each is tested with, the written
    // operator's or else the switch's.
    List<BinaryOp> comparisons;
    List<Stmt*> consequent;
};

struct SwitchIndexEntry {
    std::string_view key;
    uint64_t case_index = 0;
};

struct FieldDeclaration : Position {
    bool is_const = false; // "const", not "let"
    Symbol declared_type;
    Symbol name;
    List<Symbol> accessors;
    Expr* default_value = nullptr;
    bool is_weak_storage = false;
    std::optional<bool> runtime_typecheck_required;
};

// Much like FunctionDeclaration, but not a statement: it has no kind tag, so is<T> and as<T> do
// not apply, and it is reached through ClassMember.
struct MethodDeclaration : Position {
    Symbol name;
    List<Parameter> params;
    Symbol return_type;
    BlockStatement* body = nullptr;
    bool is_static = false;
    bool is_async = false;
    bool is_predeclared = false;
};

// `kind` names the one pointer to follow. There is no Position here; take it from the record
// pointed to. Nested classes and traits use the same nodes as those that stand as statements.
struct ClassMember {
    enum class Kind : uint8_t { Field, Method, Class, Trait };
    Kind kind = Kind::Field;
    FieldDeclaration* field = nullptr;
    MethodDeclaration* method = nullptr;
    ClassDeclaration* class_declaration = nullptr;
    TraitDeclaration* trait_declaration = nullptr;
};

// ---------------------------------------------------------------------------
// Expressions

enum class ExprKind : uint8_t {
    // The enum is scoped, so an enumerator can share its name with a node type. A new one needs a
    // type built on ExprOf with it before is<T> and as<T> can reach it.
    Identifier,
    NumberLiteral,
    StringLiteral,
    BinaryStringLiteral,
    RegexLiteral,
    BooleanLiteral,
    NullLiteral,
    ArrayLiteral,
    SetLiteral,
    BagLiteral,
    DictLiteral,
    PairListLiteral,
    TemplateLiteral,
    Unary,
    Binary,
    Ternary,
    DefinedOr,
    Assignment,
    Call,
    MemberAccess,
    DynamicMemberCall,
    Index,
    Slice,
    DictAccess,
    PostfixUpdate,
    Lambda,
    FunctionExpression,
    LetExpression,
    TryExpression,
    DoExpression,
    AwaitExpression,
    SpawnExpression,
    SuperCall,
};

struct Expr : Position {
    explicit Expr(ExprKind k) : kind(k) {}
    // Must match the node's real type, as as<T> casts on the strength of it; changing it on a live
    // node would make such a cast wrong.
    ExprKind kind;
    Symbol inferred_type;
};

// Sets the tag of the object and the constant of the type from one argument, so the two cannot
// disagree: is<Binary>(node) compares node->kind with the same ExprKind::Binary that Binary's
// constructor stored.
template <ExprKind K>
struct ExprOf : Expr {
    static constexpr ExprKind kKind = K;
    ExprOf() : Expr(K) {}
};

struct Identifier : ExprOf<ExprKind::Identifier> {
    Symbol name;
    // Empty is not depth 0: test has_value() for whether a depth is known, and only then read the
    // number.
    std::optional<uint32_t> binding_depth;
};

struct NumberLiteral : ExprOf<ExprKind::NumberLiteral> {
    std::string_view value; // the text as the lexer produced it
    // Converted once when the node is made; a text that does not convert
    // fails when the node is evaluated.
    double number = 0;
    // Look here before using `number`: its 0 may be a converted zero or just the default.
    bool converts = false;
};

struct StringLiteral : ExprOf<ExprKind::StringLiteral> {
    std::string_view value;
};

struct BinaryStringLiteral : ExprOf<ExprKind::BinaryStringLiteral> {
    std::string_view bytes;
};

struct RegexLiteral : ExprOf<ExprKind::RegexLiteral> {
    std::string_view pattern;
    List<TemplatePart> parts;
    Symbol flags;
    // An empty optional means no key, which differs from a key that is an empty text.
    std::optional<std::string_view> cache_key;
};

struct BooleanLiteral : ExprOf<ExprKind::BooleanLiteral> {
    bool value = false;
};

struct NullLiteral : ExprOf<ExprKind::NullLiteral> {};

// One layout for three node types that stay distinct through K: is<SetLiteral> is false for an
// ArrayLiteral, so code meant for all of them must test each kind or be a template over K.
template <ExprKind K>
struct ElementsLiteral : ExprOf<K> {
    List<Expr*> elements;
    std::optional<uint64_t> capacity_hint;
};
using ArrayLiteral = ElementsLiteral<ExprKind::ArrayLiteral>;
using SetLiteral = ElementsLiteral<ExprKind::SetLiteral>;
using BagLiteral = ElementsLiteral<ExprKind::BagLiteral>;

template <ExprKind K>
struct EntriesLiteral : ExprOf<K> {
    // A list and not a map, so repeated keys and the order of the entries survive in the tree.
    List<DictEntry> entries;
    std::optional<uint64_t> capacity_hint;
};
using DictLiteral = EntriesLiteral<ExprKind::DictLiteral>;
using PairListLiteral = EntriesLiteral<ExprKind::PairListLiteral>;

struct TemplateLiteral : ExprOf<ExprKind::TemplateLiteral> {
    List<TemplatePart> parts;
};

struct Unary : ExprOf<ExprKind::Unary> {
    Symbol op_text;
    UnaryOp op = UnaryOp::Unsupported;
    Expr* argument = nullptr;
    List<Symbol> traits;
};

struct Binary : ExprOf<ExprKind::Binary> {
    Symbol op_text;
    // Unsupported until set, so a node whose operator was never resolved does not pass for a
    // working one; `op_text` still holds the spelling.
    BinaryOp op = BinaryOp::Unsupported;
    Expr* left = nullptr;
    Expr* right = nullptr;
};

struct Ternary : ExprOf<ExprKind::Ternary> {
    Expr* test = nullptr;
    Expr* consequent = nullptr;
    Expr* alternate = nullptr;
};

// A kind of its own although it has two operands: a pass that handles Binary does not see it.
struct DefinedOr : ExprOf<ExprKind::DefinedOr> {
    Expr* left = nullptr;
    Expr* right = nullptr;
};

struct Assignment : ExprOf<ExprKind::Assignment> {
    Symbol op_text;
    // Unlike Unary and Binary, this defaults to a valid operator. A compound assignment left unset
    // would be taken for a plain one.
    AssignOp op = AssignOp::Assign;
    Expr* left = nullptr;
    Expr* right = nullptr;
    bool is_weak_write = false;
    std::optional<bool> runtime_typecheck_required;
};

struct Call : ExprOf<ExprKind::Call> {
    Expr* callee = nullptr;
    List<CallArgument> arguments;
};

struct MemberAccess : ExprOf<ExprKind::MemberAccess> {
    Expr* object = nullptr;
    Symbol member;
};

// A whole call with its own arguments, not a callee to put inside Call. The member is an
// expression to evaluate, where MemberAccess has a fixed Symbol.
struct DynamicMemberCall : ExprOf<ExprKind::DynamicMemberCall> {
    Expr* object = nullptr;
    Expr* member = nullptr;
    List<CallArgument> arguments;
};

struct Index : ExprOf<ExprKind::Index> {
    Expr* object = nullptr;
    Expr* index = nullptr;
};

struct Slice : ExprOf<ExprKind::Slice> {
    Expr* object = nullptr;
    // Null when a bound is absent. A bound written as a null literal is a NullLiteral node
    // instead, and the same holds for `end`.
    Expr* start = nullptr;
    Expr* end = nullptr;
};

struct DictAccess : ExprOf<ExprKind::DictAccess> {
    Expr* object = nullptr;
    DictKey key;
};

struct PostfixUpdate : ExprOf<ExprKind::PostfixUpdate> {
    Symbol op_text; // "++" or "--"
    // Says the same as `op_text` and must be set with it: for "--" the default is wrong.
    bool is_increment = true;
    Expr* argument = nullptr;
};

// The body is a single expression; a body made of statements takes FunctionExpression, which can
// also carry a return type.
struct Lambda : ExprOf<ExprKind::Lambda> {
    List<Parameter> params;
    Expr* body = nullptr;
    bool is_async = false;
};

struct FunctionExpression : ExprOf<ExprKind::FunctionExpression> {
    List<Parameter> params;
    Symbol return_type;
    BlockStatement* body = nullptr;
    bool is_async = false;
};

// Repeats the fields of VariableDeclaration, but as an expression. The two share no base that
// holds them, so a change to one usually belongs in the other.
struct LetExpression : ExprOf<ExprKind::LetExpression> {
    bool is_const = false; // "const", not "let"
    Symbol declared_type;
    Symbol name;
    Expr* init = nullptr;
    bool is_weak_storage = false;
    std::optional<bool> runtime_typecheck_required;
};

struct TryExpression : ExprOf<ExprKind::TryExpression> {
    BlockStatement* body = nullptr;
    List<CatchClause> handlers;
};

// Do, await and spawn blocks hold the same data, so the kind is all that tells them apart.
template <ExprKind K>
struct BlockExpression : ExprOf<K> {
    BlockStatement* body = nullptr;
};
using DoExpression = BlockExpression<ExprKind::DoExpression>;
using AwaitExpression = BlockExpression<ExprKind::AwaitExpression>;
using SpawnExpression = BlockExpression<ExprKind::SpawnExpression>;

struct SuperCall : ExprOf<ExprKind::SuperCall> {
    List<CallArgument> arguments;
};

// ---------------------------------------------------------------------------
// Statements

enum class StmtKind : uint8_t {
    Block,
    VariableDeclaration,
    VariableUnpackDeclaration,
    FunctionDeclaration,
    ClassDeclaration,
    TraitDeclaration,
    ImportDeclaration,
    IfStatement,
    WhileStatement,
    ForStatement,
    SwitchStatement,
    TryStatement,
    ReturnStatement,
    LoopControlStatement,
    ThrowStatement,
    DieStatement,
    PostfixConditionalStatement,
    KeywordStatement,
    ExpressionStatement,
};

// Unrelated to Expr: an expression takes its place among statements only wrapped in a statement
// node such as ExpressionStatement.
struct Stmt : Position {
    explicit Stmt(StmtKind k) : kind(k) {}
    StmtKind kind;
};

template <StmtKind K>
struct StmtOf : Stmt {
    static constexpr StmtKind kKind = K;
    StmtOf() : Stmt(K) {}
};

struct BlockStatement : StmtOf<StmtKind::Block> {
    List<Stmt*> statements;
    // Starts as true, the setting that asks for a scope; whoever clears it must know that the
    // block can do without one.
    bool needs_lexical_scope = true;
};

struct VariableDeclaration : StmtOf<StmtKind::VariableDeclaration> {
    bool is_const = false; // "const", not "let"
    Symbol declared_type;
    Symbol name;
    Expr* init = nullptr;
    bool is_weak_storage = false;
    std::optional<bool> runtime_typecheck_required;
};

struct VariableUnpackDeclaration : StmtOf<StmtKind::VariableUnpackDeclaration> {
    // Holds for every name in the pattern, as the entries have no flag of their own.
    bool is_const = false; // "const", not "let"
    DeclarationBindingPattern pattern;
    Expr* init = nullptr;
};

struct FunctionDeclaration : StmtOf<StmtKind::FunctionDeclaration> {
    Symbol name;
    List<Parameter> params;
    Symbol return_type;
    BlockStatement* body = nullptr;
    bool is_async = false;
    bool is_predeclared = false;
};

struct ClassDeclaration : StmtOf<StmtKind::ClassDeclaration> {
    Symbol name;
    Symbol base;
    List<Symbol> traits;
    List<ClassMember> body;
    bool shorthand = false;
};

struct TraitDeclaration : StmtOf<StmtKind::TraitDeclaration> {
    Symbol name;
    List<ClassMember> body;
    bool shorthand = false;
};

struct ImportDeclaration : StmtOf<StmtKind::ImportDeclaration> {
    Symbol source;
    bool try_mode = false;
    // A flag of its own, so an empty `specifiers` list need not be read as "everything".
    bool import_all = false;
    List<ImportSpecifier> specifiers;
    PostfixCondition* condition = nullptr;
};

struct IfStatement : StmtOf<StmtKind::IfStatement> {
    Expr* test = nullptr;
    BlockStatement* consequent = nullptr;
    // A chain nests: "if a, else if b, else" is an IfStatement whose alternate is a second
    // IfStatement, whose alternate is the block. Test the kind before casting.
    Stmt* alternate = nullptr; // an IfStatement for "else if", a BlockStatement for "else"
};

struct WhileStatement : StmtOf<StmtKind::WhileStatement> {
    Expr* test = nullptr;
    BlockStatement* body = nullptr;
};

struct ForStatement : StmtOf<StmtKind::ForStatement> {
    // Read apart from `is_const`, which can be true by implication when no word was written.
    bool declares = false; // a binding word was written ("let" or "const")
    bool is_const = false; // the word written (or implied) is "const"
    Symbol variable;
    Expr* iterable = nullptr;
    BlockStatement* body = nullptr;
    BlockStatement* else_block = nullptr;
};

struct SwitchStatement : StmtOf<StmtKind::SwitchStatement> {
    Expr* discriminant = nullptr;
    Symbol comparator;
    BinaryOp comparison = BinaryOp::NumericEqual; // the comparator's, "=" when none was written
    List<SwitchCase> cases;
    // Empty when there is no default at all; a default without statements is a present but empty
    // list.
    std::optional<List<Stmt*>> default_body; // the statements after "default:"
    // Empty when no index exists, as opposed to an index with no entries. Entries refer to cases
    // by number, so build it after the cases have their final order.
    std::optional<List<SwitchIndexEntry>> index;
};

struct TryStatement : StmtOf<StmtKind::TryStatement> {
    BlockStatement* body = nullptr;
    List<CatchClause> handlers;
};

struct ReturnStatement : StmtOf<StmtKind::ReturnStatement> {
    // Null for a return without a value; returning a written null gives a NullLiteral node here.
    Expr* argument = nullptr;
    std::optional<bool> runtime_typecheck_required;
};

struct LoopControlStatement : StmtOf<StmtKind::LoopControlStatement> {
    LoopControlKeyword keyword = LoopControlKeyword::Next;
};

template <StmtKind K>
struct ArgumentStatement : StmtOf<K> {
    Expr* argument = nullptr;
};
using ThrowStatement = ArgumentStatement<StmtKind::ThrowStatement>;
using DieStatement = ArgumentStatement<StmtKind::DieStatement>;

struct PostfixConditionalStatement : StmtOf<StmtKind::PostfixConditionalStatement> {
    // The guarded statement is a full node of its own, so a pass that looks for some kind of
    // statement has to descend here as well.
    Stmt* statement = nullptr;
    ConditionKeyword keyword = ConditionKeyword::If;
    Expr* test = nullptr;
};

struct KeywordStatement : StmtOf<StmtKind::KeywordStatement> {
    OutputKeyword keyword = OutputKeyword::Say;
    List<Expr*> arguments;
};

struct ExpressionStatement : StmtOf<StmtKind::ExpressionStatement> {
    Expr* expression = nullptr;
};

// ---------------------------------------------------------------------------
// Kind tests and downcasts

template <typename T>
bool is(const Expr* node) {
    // False for null, so an optional child can be tested directly. The match is on the exact kind,
    // and a T from the statement family does not compile here, as the two kind enums cannot be
    // compared.
    return node && node->kind == T::kKind;
}
template <typename T>
bool is(const Stmt* node) {
    return node && node->kind == T::kKind;
}
// A down-cast the caller has already decided by kind; debug builds check
// that decision, release builds trust it.
template <typename T, typename Node>
T* checked_down_cast(Node* node) {
    // Null passes through and comes back as null, so the result still needs a check where the
    // child is optional.
    assert(!node || node->kind == T::kKind);
    return static_cast<T*>(node);
}
template <typename T>
T* as(Expr* node) {
    return checked_down_cast<T>(node);
}
// The const overloads hand back a const node, so a pass that only reads the tree cannot change it
// through a cast.
template <typename T>
const T* as(const Expr* node) {
    return checked_down_cast<const T>(node);
}
template <typename T>
T* as(Stmt* node) {
    return checked_down_cast<T>(node);
}
template <typename T>
const T* as(const Stmt* node) {
    return checked_down_cast<const T>(node);
}

// ---------------------------------------------------------------------------
// The root

class Program {
public:
    // Owns the memory that `statements` leads to: no node pointer may be used after the Program is
    // gone. Declared first, it is destroyed last.
    Arena arena;
    List<Stmt*> statements;
    Symbol source_file;
    uint32_t line = 1;
};

} // namespace tevo::ast
