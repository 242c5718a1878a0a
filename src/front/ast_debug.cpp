/*
 * Renders syntax trees as one line of nested text, in which a record reads Name { line: ...,
 * source_file: ..., field: value }, an optional value reads None or Some(...) and a list stands in
 * brackets. The `debug_text` functions each start a fresh Writer, whose methods append to one
 * shared string, so the order of calls is the order of the text. `expr` and `stmt` recurse into
 * each other through blocks, members and parameters. Each `open` needs one matching `close`, with
 * the `field` calls between them. Quoted text passes through `debug_quoted`, which escapes what
 * would not print clearly.
 */
#include "front/ast_debug.h"

#include "common/utf8.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

namespace tevo::ast {

namespace {

// The listed categories share one return, and plain space is the single exception among them:
// U+0020 is printed as it is, while U+00A0, also a space separator, is escaped. In other
// categories, a character that extends the one before it, such as the combining accent U+0301, is
// escaped so that it does not merge with its neighbour.
bool needs_unicode_escape(char32_t c) {
    auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    switch (category) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return c != U' ';
    default: return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
    }
}

// Writes nodes in the debug form. Each `field` call writes one "name: value"
// with the separator in front when it is not the first field.
class Writer {
public:
    std::string out;

    void text(std::string_view value) { out += debug_quoted(value); }
    void symbol(Symbol value) { text(value.view()); }
    // `present` alone decides, so an empty text that is present gives Some("") and not None.
    void optional_text(bool present, std::string_view value) {
        if (!present) {
            out += "None";
        } else {
            out += "Some(";
            text(value);
            out += ')';
        }
    }
    // The view is taken only from a symbol that is present; for an absent one an empty placeholder
    // goes along, which `optional_text` ignores.
    void optional_symbol(Symbol value) {
        optional_text(!value.is_absent(), value.is_absent() ? std::string_view() : value.view());
    }
    void flag(bool value) { out += value ? "true" : "false"; }
    void three_state(std::optional<bool> value) {
        // An unset value gives None, which keeps it apart from Some(false).
        out += !value ? "None" : *value ? "Some(true)" : "Some(false)";
    }
    void integer(uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
    template <typename T>
    void optional_integer(std::optional<T> value) {
        // Tests whether a value is set, not whether it is zero: a stored 0 gives Some(0).
        if (!value) {
            out += "None";
        } else {
            out += "Some(";
            integer(*value);
            out += ')';
        }
    }

    // "Name { line: L, source_file: F" — the caller adds fields, then close().
    void open(std::string_view name, const Position& position) {
        out += name;
        out += " { line: ";
        integer(position.line);
        out += ", source_file: ";
        optional_symbol(position.source_file);
    }
    // The comma needs no test because `open` has already written `line` and `source_file`. A
    // record that is not started with `open` cannot use this for its first field.
    void field(std::string_view name) {
        out += ", ";
        out += name;
        out += ": ";
    }
    void close() { out += " }"; }

    // No items gives "[]". `write_item` must write one value without a separator, since the commas
    // are added here, in front of each item but the first.
    template <typename T, typename F>
    void list(List<T> items, F write_item) {
        out += '[';
        bool first = true;
        for (auto& item : items) {
            if (!first)
                out += ", ";
            first = false;
            write_item(item);
        }
        out += ']';
    }

    // Null stands for an absent child and gives None. `expr` reads its node at once, so a child
    // that may be null has to come through this method.
    void optional_expr(const Expr* node) {
        if (!node) {
            out += "None";
            return;
        }
        out += "Some(";
        expr(node);
        out += ')';
    }

    void expressions(List<Expr*> items) {
        list(items, [&](const Expr* e) { expr(e); });
    }
    void statements(List<Stmt*> items) {
        list(items, [&](const Stmt* s) { stmt(s); });
    }

    void parameter(const Parameter& p) {
        open("Parameter", p);
        // The comma operator evaluates its left side first, so the field name is in the text
        // before its value. The rest of the Writer relies on the same form.
        field("declared_type"), optional_symbol(p.declared_type);
        field("name"), symbol(p.name);
        field("optional"), flag(p.optional);
        field("variadic"), flag(p.variadic);
        field("default_value"), optional_expr(p.default_value);
        close();
    }
    void parameters(List<Parameter> params) {
        list(params, [&](const Parameter& p) { parameter(p); });
    }

    // Each case opens its own record, and the one `close` after the switch ends it. Identifier and
    // StringLiteral keys share their names with expression nodes but are shorter, since a key
    // record has no `inferred_type` field.
    void dict_key(const DictKey& key) {
        switch (key.kind) {
        case DictKey::Kind::Identifier:
            open("Identifier", key);
            field("name"), symbol(key.name);
            break;
        case DictKey::Kind::StringLiteral:
            open("StringLiteral", key);
            field("value"), text(key.value);
            break;
        case DictKey::Kind::Expression:
            open("Expression", key);
            field("expression"), expr(key.expression);
            break;
        }
        close();
    }

    void call_arguments(List<CallArgument> arguments) {
        list(arguments, [&](const CallArgument& a) {
            // The kind becomes the record name, and a named argument adds its key before the
            // shared `value` field. A positional one reads Positional { line: 1, source_file:
            // None, value: ... }.
            switch (a.kind) {
            case CallArgument::Kind::Positional: open("Positional", a); break;
            case CallArgument::Kind::Spread: open("Spread", a); break;
            case CallArgument::Kind::Named:
                open("Named", a);
                field("name"), dict_key(a.name);
                break;
            }
            field("value"), expr(a.value);
            close();
        });
    }

    void dict_entries(List<DictEntry> entries) {
        list(entries, [&](const DictEntry& e) {
            open("DictEntry", e);
            field("key"), dict_key(e.key);
            field("value"), expr(e.value);
            close();
        });
    }

    void template_parts(List<TemplatePart> parts) {
        list(parts, [&](const TemplatePart& p) {
            // A part of any kind but Text is written as an expression, so `expression` must be set
            // for it.
            if (p.kind == TemplatePart::Kind::Text) {
                open("Text", p);
                field("value"), text(p.value);
            } else {
                open("Expression", p);
                field("expression"), expr(p.expression);
            }
            close();
        });
    }

    // Writes the bare record, without the "Block(...)" tag that `stmt` puts round it. Fields that
    // always hold a block, such as a loop body, call this directly, while a block in a statement
    // list gets the tag.
    void block(const BlockStatement& b) {
        open("BlockStatement", b);
        field("statements"), statements(b.statements);
        field("needs_lexical_scope"), flag(b.needs_lexical_scope);
        close();
    }
    void optional_block(const BlockStatement* b) {
        if (!b) {
            out += "None";
            return;
        }
        out += "Some(";
        block(*b);
        out += ')';
    }

    void catch_clauses(List<CatchClause> handlers) {
        list(handlers, [&](const CatchClause& c) {
            open("CatchClause", c);
            field("binding");
            // A clause without a binding shows None. Otherwise the binding is a record of its own,
            // in which type and name can each be None; the inner `close` ends it, and the later
            // one ends the clause.
            if (!c.binding) {
                out += "None";
            } else {
                out += "Some(";
                open("CatchBinding", *c.binding);
                field("declared_type"), optional_symbol(c.binding->declared_type);
                field("name"), optional_symbol(c.binding->name);
                close();
                out += ')';
            }
            // The body is dereferenced without a test, so a clause must have one, even if the
            // block is empty.
            field("body"), block(*c.body);
            close();
        });
    }

    void members(List<ClassMember> body) {
        list(body, [&](const ClassMember& m) {
            // Each case writes its kind as a tag with an open parenthesis, and the shared line
            // after the switch closes it. A new kind must therefore leave exactly one parenthesis
            // open.
            switch (m.kind) {
            case ClassMember::Kind::Field: {
                const FieldDeclaration& f = *m.field;
                out += "Field(";
                open("FieldDeclaration", f);
                // The flag is shown as the quoted word that `binding_spelling` returns for it, not
                // as true or false.
                field("kind"), text(binding_spelling(f.is_const));
                field("declared_type"), optional_symbol(f.declared_type);
                field("name"), symbol(f.name);
                field("accessors"), list(f.accessors, [&](Symbol s) { symbol(s); });
                field("default_value"), optional_expr(f.default_value);
                field("is_weak_storage"), flag(f.is_weak_storage);
                field("runtime_typecheck_required"), three_state(f.runtime_typecheck_required);
                close();
                break;
            }
            case ClassMember::Kind::Method: {
                const MethodDeclaration& d = *m.method;
                out += "Method(";
                open("MethodDeclaration", d);
                field("name"), symbol(d.name);
                field("params"), parameters(d.params);
                field("return_type"), optional_symbol(d.return_type);
                // Like a catch body, a method body is required: it is dereferenced without a null
                // test.
                field("body"), block(*d.body);
                field("is_static"), flag(d.is_static);
                field("is_async"), flag(d.is_async);
                field("is_predeclared"), flag(d.is_predeclared);
                close();
                break;
            }
            // `class_record` and `trait_record` call `members` in turn, so nested declarations are
            // written to whatever depth they occur.
            case ClassMember::Kind::Class:
                out += "Class(";
                class_record(*m.class_declaration);
                break;
            case ClassMember::Kind::Trait:
                out += "Trait(";
                trait_record(*m.trait_declaration);
                break;
            }
            out += ')';
        });
    }

    // Adds no tag, because it serves two callers that use different ones: `members` puts "Class("
    // in front and `stmt` puts "ClassDeclaration(".
    void class_record(const ClassDeclaration& d) {
        open("ClassDeclaration", d);
        field("name"), symbol(d.name);
        field("base"), optional_symbol(d.base);
        field("traits"), list(d.traits, [&](Symbol s) { symbol(s); });
        field("body"), members(d.body);
        field("shorthand"), flag(d.shorthand);
        close();
    }

    void trait_record(const TraitDeclaration& d) {
        open("TraitDeclaration", d);
        field("name"), symbol(d.name);
        field("body"), members(d.body);
        field("shorthand"), flag(d.shorthand);
        close();
    }

    void expr(const Expr* node);
    void stmt(const Stmt* node);
    void stmt_record(const Stmt* node);
};

// The node must not be null. Kinds with fields after `inferred_type` are written whole by the
// first switch and return; the others go through the second switch and the shared tail. A Boolean,
// for example, reads BooleanLiteral { line: 1, source_file: None, value: true, inferred_type: None
// }.
void Writer::expr(const Expr* node) {
    // The fields between source_file and inferred_type, then the fields
    // after inferred_type.
    switch (node->kind) {
    case ExprKind::Identifier: {
        auto* e = as<Identifier>(node);
        open("Identifier", *e);
        field("name"), symbol(e->name);
        field("inferred_type"), optional_symbol(e->inferred_type);
        field("binding_depth"), optional_integer(e->binding_depth);
        close();
        return;
    }
    case ExprKind::Assignment: {
        auto* e = as<Assignment>(node);
        open("Assignment", *e);
        field("operator"), symbol(e->op_text);
        field("left"), expr(e->left);
        field("right"), expr(e->right);
        field("is_weak_write"), flag(e->is_weak_write);
        field("inferred_type"), optional_symbol(e->inferred_type);
        field("runtime_typecheck_required"), three_state(e->runtime_typecheck_required);
        close();
        return;
    }
    case ExprKind::LetExpression: {
        auto* e = as<LetExpression>(node);
        open("LetExpression", *e);
        field("kind"), text(binding_spelling(e->is_const));
        field("declared_type"), optional_symbol(e->declared_type);
        field("name"), symbol(e->name);
        field("init"), optional_expr(e->init);
        field("is_weak_storage"), flag(e->is_weak_storage);
        field("inferred_type"), optional_symbol(e->inferred_type);
        field("runtime_typecheck_required"), three_state(e->runtime_typecheck_required);
        close();
        return;
    }
    default: break;
    }

    // Each kind written here opens its record and breaks with the brace still open. As there is no
    // default, a compiler can warn about a new ExprKind that has no case; such a node would get
    // only the tail, without a name or an opening brace.
    switch (node->kind) {
    case ExprKind::NumberLiteral:
        open("NumberLiteral", *node);
        field("value"), text(as<NumberLiteral>(node)->value);
        break;
    case ExprKind::StringLiteral:
        open("StringLiteral", *node);
        field("value"), text(as<StringLiteral>(node)->value);
        break;
    case ExprKind::BinaryStringLiteral: {
        open("BinaryStringLiteral", *node);
        // The bytes are listed as numbers because they need not be valid UTF-8, which `text` would
        // try to decode. The two bytes 0x00 and 0xFF give [0, 255].
        field("bytes");
        std::string_view bytes = as<BinaryStringLiteral>(node)->bytes;
        out += '[';
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i)
                out += ", ";
            // The cast keeps bytes above 127 small and positive: where char is signed, 0xFF would
            // otherwise widen to 18446744073709551615 instead of 255.
            integer(static_cast<unsigned char>(bytes[i]));
        }
        out += ']';
        break;
    }
    case ExprKind::RegexLiteral: {
        auto* e = as<RegexLiteral>(node);
        open("RegexLiteral", *e);
        field("pattern"), text(e->pattern);
        field("parts"), template_parts(e->parts);
        field("flags"), symbol(e->flags);
        field("cache_key");
        if (e->cache_key) {
            out += "Some(";
            text(*e->cache_key);
            out += ')';
        } else {
            out += "None";
        }
        break;
    }
    case ExprKind::BooleanLiteral:
        open("BooleanLiteral", *node);
        field("value"), flag(as<BooleanLiteral>(node)->value);
        break;
    case ExprKind::NullLiteral: open("NullLiteral", *node); break;
    case ExprKind::ArrayLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::BagLiteral: {
        auto* e = static_cast<const ArrayLiteral*>(node);
        // The three kinds are written with the same fields, so this name, picked from `kind`, is
        // all that tells them apart in the text.
        open(node->kind == ExprKind::ArrayLiteral ? "ArrayLiteral"
             : node->kind == ExprKind::SetLiteral ? "SetLiteral"
                                                  : "BagLiteral",
             *e);
        field("elements"), expressions(e->elements);
        field("capacity_hint"), optional_integer(e->capacity_hint);
        break;
    }
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral: {
        auto* e = static_cast<const DictLiteral*>(node);
        open(node->kind == ExprKind::DictLiteral ? "DictLiteral" : "PairListLiteral", *e);
        field("entries"), dict_entries(e->entries);
        field("capacity_hint"), optional_integer(e->capacity_hint);
        break;
    }
    case ExprKind::TemplateLiteral:
        open("TemplateLiteral", *node);
        field("parts"), template_parts(as<TemplateLiteral>(node)->parts);
        break;
    case ExprKind::Unary: {
        auto* e = as<Unary>(node);
        open("Unary", *e);
        field("operator"), symbol(e->op_text);
        field("argument"), expr(e->argument);
        field("traits"), list(e->traits, [&](Symbol s) { symbol(s); });
        break;
    }
    case ExprKind::Binary: {
        auto* e = as<Binary>(node);
        open("Binary", *e);
        field("operator"), symbol(e->op_text);
        field("left"), expr(e->left);
        // Operands are nested records, so grouping shows without parentheses: for a + (b * c) the
        // product's whole record stands inside `right`.
        field("right"), expr(e->right);
        break;
    }
    case ExprKind::Ternary: {
        auto* e = as<Ternary>(node);
        open("Ternary", *e);
        field("test"), expr(e->test);
        field("consequent"), expr(e->consequent);
        field("alternate"), expr(e->alternate);
        break;
    }
    case ExprKind::DefinedOr: {
        auto* e = as<DefinedOr>(node);
        open("DefinedOr", *e);
        field("left"), expr(e->left);
        field("right"), expr(e->right);
        break;
    }
    case ExprKind::Call: {
        auto* e = as<Call>(node);
        open("Call", *e);
        field("callee"), expr(e->callee);
        field("arguments"), call_arguments(e->arguments);
        break;
    }
    case ExprKind::MemberAccess: {
        auto* e = as<MemberAccess>(node);
        open("MemberAccess", *e);
        field("object"), expr(e->object);
        field("member"), symbol(e->member);
        break;
    }
    case ExprKind::DynamicMemberCall: {
        auto* e = as<DynamicMemberCall>(node);
        open("DynamicMemberCall", *e);
        field("object"), expr(e->object);
        // The member is an expression here, whereas MemberAccess holds a plain symbol for it.
        field("member"), expr(e->member);
        field("arguments"), call_arguments(e->arguments);
        break;
    }
    case ExprKind::Index: {
        auto* e = as<Index>(node);
        open("Index", *e);
        field("object"), expr(e->object);
        field("index"), expr(e->index);
        break;
    }
    case ExprKind::Slice: {
        auto* e = as<Slice>(node);
        open("Slice", *e);
        field("object"), expr(e->object);
        // Either bound may be missing, so a slice that is open at one end shows None there.
        field("start"), optional_expr(e->start);
        field("end"), optional_expr(e->end);
        break;
    }
    case ExprKind::DictAccess: {
        auto* e = as<DictAccess>(node);
        open("DictAccess", *e);
        field("object"), expr(e->object);
        field("key"), dict_key(e->key);
        break;
    }
    case ExprKind::PostfixUpdate: {
        auto* e = as<PostfixUpdate>(node);
        open("PostfixUpdate", *e);
        field("operator"), symbol(e->op_text);
        field("argument"), expr(e->argument);
        break;
    }
    case ExprKind::Lambda: {
        auto* e = as<Lambda>(node);
        open("Lambda", *e);
        field("params"), parameters(e->params);
        // A lambda's body is a single expression; a FunctionExpression holds a block instead,
        // which is written without a tag.
        field("body"), expr(e->body);
        field("is_async"), flag(e->is_async);
        break;
    }
    case ExprKind::FunctionExpression: {
        auto* e = as<FunctionExpression>(node);
        open("FunctionExpression", *e);
        field("params"), parameters(e->params);
        field("return_type"), optional_symbol(e->return_type);
        field("body"), block(*e->body);
        field("is_async"), flag(e->is_async);
        break;
    }
    case ExprKind::TryExpression: {
        auto* e = as<TryExpression>(node);
        open("TryExpression", *e);
        field("body"), block(*e->body);
        field("handlers"), catch_clauses(e->handlers);
        break;
    }
    case ExprKind::DoExpression:
    case ExprKind::AwaitExpression:
    case ExprKind::SpawnExpression: {
        auto* e = static_cast<const DoExpression*>(node);
        // Here too the name is the only difference in the text between the three kinds, each of
        // which wraps one block.
        open(node->kind == ExprKind::DoExpression      ? "DoExpression"
             : node->kind == ExprKind::AwaitExpression ? "AwaitExpression"
                                                       : "SpawnExpression",
             *e);
        field("body"), block(*e->body);
        break;
    }
    case ExprKind::SuperCall:
        open("SuperCall", *node);
        field("arguments"), call_arguments(as<SuperCall>(node)->arguments);
        break;
    case ExprKind::Identifier:
    case ExprKind::Assignment:
    case ExprKind::LetExpression: break; // written above
    }
    // Ends the record that the second switch left open. `inferred_type` is read from the Expr
    // base, so no cast to the concrete type is needed.
    field("inferred_type"), optional_symbol(node->inferred_type);
    close();
}

// Indexed by the integer value of StmtKind, without a range check. The entries must keep the order
// of that enum, and a new kind needs its name at the matching position, or later statements would
// be written under wrong names.
constexpr std::string_view kStatementNames[] = {
    "Block",
    "VariableDeclaration",
    "VariableUnpackDeclaration",
    "FunctionDeclaration",
    "ClassDeclaration",
    "TraitDeclaration",
    "ImportDeclaration",
    "IfStatement",
    "WhileStatement",
    "ForStatement",
    "SwitchStatement",
    "TryStatement",
    "ReturnStatement",
    "LoopControlStatement",
    "ThrowStatement",
    "DieStatement",
    "PostfixConditionalStatement",
    "KeywordStatement",
    "ExpressionStatement",
};

// For most kinds the name appears twice, as the tag and as the record name:
// ReturnStatement(ReturnStatement { line: 4, ... }). A block differs and gives
// Block(BlockStatement { ... }).
void Writer::stmt(const Stmt* node) {
    out += kStatementNames[static_cast<int>(node->kind)];
    out += '(';
    stmt_record(node);
    out += ')';
}

void Writer::stmt_record(const Stmt* node) {
    std::string_view name = kStatementNames[static_cast<int>(node->kind)];
    // These three have writers that open and close the record themselves, so they must return
    // before the `open` below, which would add a second header.
    switch (node->kind) {
    case StmtKind::Block: block(*as<BlockStatement>(node)); return;
    case StmtKind::ClassDeclaration: class_record(*as<ClassDeclaration>(node)); return;
    case StmtKind::TraitDeclaration: trait_record(*as<TraitDeclaration>(node)); return;
    default: break;
    }
    open(name, *node);
    // The record is open from here on, so each case adds its fields and breaks to the shared
    // `close`. A return inside a case would leave the brace open.
    switch (node->kind) {
    case StmtKind::VariableDeclaration: {
        auto* s = as<VariableDeclaration>(node);
        field("kind"), text(binding_spelling(s->is_const));
        field("declared_type"), optional_symbol(s->declared_type);
        field("name"), symbol(s->name);
        field("init"), optional_expr(s->init);
        field("is_weak_storage"), flag(s->is_weak_storage);
        field("runtime_typecheck_required"), three_state(s->runtime_typecheck_required);
        break;
    }
    case StmtKind::VariableUnpackDeclaration: {
        auto* s = as<VariableUnpackDeclaration>(node);
        field("kind"), text(binding_spelling(s->is_const));
        field("pattern");
        // The pattern is a record inside the field, with its own position. It has to be closed
        // before `init` is written, or `init` would land inside the pattern.
        open("Keyed", s->pattern);
        field("entries");
        list(s->pattern.entries, [&](const DeclarationBindingEntry& e) {
            open("DeclarationBindingEntry", e);
            field("key"), dict_key(e.key);
            field("declared_type"), optional_symbol(e.declared_type);
            field("name"), symbol(e.name);
            field("default_value"), optional_expr(e.default_value);
            field("is_weak_storage"), flag(e.is_weak_storage);
            field("runtime_typecheck_required"), three_state(e.runtime_typecheck_required);
            close();
        });
        close();
        // An unpacking declaration must have an initializer, unlike a VariableDeclaration, where
        // it may show None.
        field("init"), expr(s->init);
        break;
    }
    case StmtKind::FunctionDeclaration: {
        auto* s = as<FunctionDeclaration>(node);
        field("name"), symbol(s->name);
        field("params"), parameters(s->params);
        field("return_type"), optional_symbol(s->return_type);
        field("body"), block(*s->body);
        field("is_async"), flag(s->is_async);
        field("is_predeclared"), flag(s->is_predeclared);
        break;
    }
    case StmtKind::ImportDeclaration: {
        auto* s = as<ImportDeclaration>(node);
        field("source"), symbol(s->source);
        field("try_mode"), flag(s->try_mode);
        field("import_all"), flag(s->import_all);
        field("specifiers");
        list(s->specifiers, [&](const ImportSpecifier& sp) {
            open("ImportSpecifier", sp);
            field("imported"), symbol(sp.imported);
            field("local"), symbol(sp.local);
            close();
        });
        field("condition");
        // The condition holds a position, a keyword and a test, so it is written as a record
        // inside Some(...). The inner `close` ends that record and not the import's.
        if (s->condition) {
            out += "Some(";
            open("PostfixCondition", *s->condition);
            field("keyword"), text(spelling(s->condition->keyword));
            field("test"), expr(s->condition->test);
            close();
            out += ')';
        } else {
            out += "None";
        }
        break;
    }
    case StmtKind::IfStatement: {
        auto* s = as<IfStatement>(node);
        field("test"), expr(s->test);
        field("consequent"), block(*s->consequent);
        field("alternate");
        if (s->alternate) {
            out += "Some(";
            // Goes through `stmt` and not `block`, since the alternate may be another kind of
            // statement. A chained if reads Some(IfStatement(IfStatement { ... })), a plain block
            // Some(Block(BlockStatement { ... })).
            stmt(s->alternate);
            out += ')';
        } else {
            out += "None";
        }
        break;
    }
    case StmtKind::WhileStatement: {
        auto* s = as<WhileStatement>(node);
        field("test"), expr(s->test);
        field("body"), block(*s->body);
        break;
    }
    case StmtKind::ForStatement: {
        auto* s = as<ForStatement>(node);
        // A loop that declares no variable shows None. The spelling is still worked out from
        // `is_const` in that case and then dropped.
        field("binding_kind"), optional_text(s->declares, binding_spelling(s->is_const));
        field("variable"), symbol(s->variable);
        field("iterable"), expr(s->iterable);
        field("body"), block(*s->body);
        field("else_block"), optional_block(s->else_block);
        break;
    }
    case StmtKind::SwitchStatement: {
        auto* s = as<SwitchStatement>(node);
        field("discriminant"), expr(s->discriminant);
        field("comparator"), optional_symbol(s->comparator);
        field("cases");
        list(s->cases, [&](const SwitchCase& c) {
            open("SwitchCase", c);
            field("values"), expressions(c.values);
            // An entry in `operators` can be absent, so each is written as an option: an absent
            // one followed by "<" gives [None, Some("<")]. The `comparisons` list of a case is not
            // part of this text.
            field("operators"), list(c.operators, [&](Symbol op) { optional_symbol(op); });
            field("consequent"), statements(c.consequent);
            close();
        });
        field("default");
        // A default without statements gives Some([]), which differs from the None of a switch
        // that has no default.
        if (s->default_body) {
            out += "Some(";
            statements(*s->default_body);
            out += ')';
        } else {
            out += "None";
        }
        field("index");
        if (s->index) {
            out += "Some(";
            list(*s->index, [&](const SwitchIndexEntry& e) {
                // Spelled out by hand because `key` comes first, and `field` would put a comma
                // right after the brace. An entry that leads from "a" to case 2 reads
                // SwitchIndexEntry { key: "a", case_index: 2 }.
                out += "SwitchIndexEntry { key: ";
                text(e.key);
                out += ", case_index: ";
                integer(e.case_index);
                out += " }";
            });
            out += ')';
        } else {
            out += "None";
        }
        break;
    }
    case StmtKind::TryStatement: {
        auto* s = as<TryStatement>(node);
        field("body"), block(*s->body);
        field("handlers"), catch_clauses(s->handlers);
        break;
    }
    case StmtKind::ReturnStatement: {
        auto* s = as<ReturnStatement>(node);
        // A return without a value shows None. Throw and die below hand their argument straight to
        // `expr`, so they must have one.
        field("argument"), optional_expr(s->argument);
        field("runtime_typecheck_required"), three_state(s->runtime_typecheck_required);
        break;
    }
    case StmtKind::LoopControlStatement:
        field("keyword"), text(spelling(as<LoopControlStatement>(node)->keyword));
        break;
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement:
        field("argument"), expr(static_cast<const ThrowStatement*>(node)->argument);
        break;
    case StmtKind::PostfixConditionalStatement: {
        auto* s = as<PostfixConditionalStatement>(node);
        // The guarded statement is nested with its own tag, ahead of the keyword and the test that
        // govern it.
        field("statement"), stmt(s->statement);
        field("keyword"), text(spelling(s->keyword));
        field("test"), expr(s->test);
        break;
    }
    case StmtKind::KeywordStatement: {
        auto* s = as<KeywordStatement>(node);
        field("keyword"), text(spelling(s->keyword));
        field("arguments"), expressions(s->arguments);
        break;
    }
    case StmtKind::ExpressionStatement:
        field("expression"), expr(as<ExpressionStatement>(node)->expression);
        break;
    case StmtKind::Block:
    case StmtKind::ClassDeclaration:
    case StmtKind::TraitDeclaration: break; // written above
    }
    close();
}

} // namespace

// Puts the text in double quotes and escapes it. It is decoded to code points first, so that the
// choice to escape is made for whole characters and not for single bytes. Empty input gives a pair
// of quotes with nothing between them.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    std::u32string chars = utf8::decode_lossy(text);
    for (char32_t c : chars) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            if (needs_unicode_escape(c))
                fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<uint32_t>(c));
            else
                utf8::append(out, c);
        }
    }
    out += '"';
    return out;
}

std::string debug_text(const Expr* node) {
    Writer writer;
    writer.expr(node);
    // `out` is a member and not a local variable, so without the explicit move the return would
    // copy the whole text.
    return std::move(writer.out);
}

std::string debug_text(const Stmt* node) {
    Writer writer;
    writer.stmt(node);
    return std::move(writer.out);
}

// The result starts with "BlockStatement {" and has no tag. The same block passed as a Stmt
// pointer is wrapped in "Block(...)", so the two texts are not equal.
std::string debug_text(const BlockStatement& block) {
    Writer writer;
    writer.block(block);
    return std::move(writer.out);
}

} // namespace tevo::ast
