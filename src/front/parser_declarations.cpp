// Declarations: typed names, parameters, the weak modifier, functions,
// classes with their members, and traits.

#include "front/parser.h"

#include <fmt/format.h>

namespace tevo {

using namespace ast;

// One word alone is the name, two in a row are type and name: "x" gives an empty type and the name
// x, "Number x" gives type Number and name x. The second word counts only when it is an Identifier
// token, so a keyword after the name, such as "with" or "but", is left for the caller.
Result<Parser::TypedName> Parser::parse_typed_name() {
    Symbol first = TRY(expect_name("Expected name"));
    if (current().kind == TokenKind::Identifier) {
        Symbol second = TRY(expect_name("Expected identifier"));
        return TypedName{first, second};
    }
    return TypedName{Symbol(), first};
}

// Consumes nothing and returns false when no "but" follows. Once "but" has been taken there is no
// stepping back, so a different word after it is an error and not a false. The context string only
// fills in that message.
Result<bool> Parser::parse_optional_weak_modifier(std::string_view context) {
    if (!match_keyword("but"))
        return false;
    if (current_text() != "weak") {
        return error_current(fmt::format("Unknown but modifier '{}' in {}; expected 'but weak'",
                                         current_text(), context));
    }
    advance();
    return true;
}

// The pieces come in a fixed order: "...", type, name, "?", ":=" and the default. A "?" marks the
// parameter optional only when it stands before the default. Having a default does not set the
// optional flag, so later stages have to look at both.
Result<Parameter> Parser::parse_parameter() {
    Parameter parameter;
    parameter.line = current_line();
    parameter.source_file = m_source_file;
    if (check_operator("...")) {
        advance();
        parameter.variadic = true;
    }
    TypedName typed = TRY(parse_typed_name());
    parameter.declared_type = typed.declared_type;
    parameter.name = typed.name;
    if (check_operator("?")) {
        advance();
        parameter.optional = true;
    }
    if (check_operator(":=")) {
        advance();
        parameter.default_value = TRY(parse_expression());
    }
    return parameter;
}

// "()" gives an empty list. The closing parenthesis is checked once, after the loop, so each way
// out of the loop must leave it unconsumed.
Result<List<Parameter>> Parser::parse_parameter_list() {
    TRY(expect_punct('(', "Expected '('"));
    std::vector<Parameter> params;
    if (!check_punct(')')) {
        for (;;) {
            if (match_punct(','))
                continue; // stray commas before a parameter
            params.push_back(TRY(parse_parameter()));
            if (check_operator("..."))
                params.push_back(TRY(parse_parameter())); // a variadic may follow without a comma
            // A comma leads to another parameter unless ")" comes next, so "(a, b,)" yields two
            // parameters. Without a comma the list is over: "(A b c)" reads b with type A, and the
            // leftover c then fails the check for ")".
            if (match_punct(',')) {
                if (check_punct(')'))
                    break;
                continue;
            }
            break;
        }
    }
    TRY(expect_punct(')', "Expected ')' after parameter list"));
    return finish(params);
}

// An empty Symbol means that no return type was written. After "->" the type is required, and it
// is a single identifier.
Result<Symbol> Parser::parse_optional_return_type() {
    if (!check_operator("->"))
        return Symbol();
    advance();
    return expect_identifier("Expected return type after '->'");
}

// Shared by class headers and new expressions. Both keywords introduce the same list, and without
// either one the result is empty. A name must follow each comma, so a trailing comma is an error
// here, unlike in parameter lists.
Result<List<Symbol>> Parser::parse_trait_composition_list() {
    std::vector<Symbol> traits;
    if (match_keyword("with") || match_keyword("but")) {
        do {
            traits.push_back(TRY(expect_identifier("Expected trait name")));
        } while (match_punct(','));
    }
    return finish(traits);
}

Result<Stmt*> Parser::parse_function_declaration() {
    uint32_t line = current_line();
    auto* function = make<FunctionDeclaration>(line);
    function->is_async = match_keyword("async");
    TRY(expect_keyword("function"));
    function->name = TRY(expect_name("Expected function name"));
    // "function f;" announces the name only. The node still gets an empty block, so its body is
    // set just as for a full function, and is_predeclared is what tells the two apart. No
    // parameters or return type are read on this path.
    if (match_punct(';')) {
        function->is_predeclared = true;
        function->body = TRY(empty_block(line));
        return static_cast<Stmt*>(function);
    }
    function->params = TRY(parse_parameter_list());
    function->return_type = TRY(parse_optional_return_type());
    function->body = TRY(parse_block_statement());
    return static_cast<Stmt*>(function);
}

// The header is read as name, base, traits; a ";" then ends the class without a body, and
// shorthand records that. Nested classes and traits come back through this method or
// parse_trait_declaration, which makes the two mutually recursive.
Result<ClassDeclaration*> Parser::parse_class_declaration() {
    uint32_t line = current_line();
    TRY(expect_keyword("class"));
    auto* declaration = make<ClassDeclaration>(line);
    declaration->name = TRY(expect_identifier("Expected class name"));
    if (match_keyword("extends"))
        declaration->base = TRY(expect_identifier("Expected base class name after extends"));
    declaration->traits = TRY(parse_trait_composition_list());
    if (match_punct(';')) {
        declaration->shorthand = true;
        return declaration;
    }
    TRY(expect_punct('{', "Expected '{' to start class body"));
    std::vector<ClassMember> members;
    for (;;) {
        // Semicolons between members carry no meaning, so runs of them are skipped before the
        // check for the closing brace. At the end of the input no branch below matches, and the
        // loop ends with an error instead of spinning.
        while (match_punct(';'))
            ;
        if (check_punct('}')) {
            TRY(expect_punct('}', "Expected '}' after class body"));
            break;
        }
        ClassMember member;
        // The branches only look at the keyword and do not consume it, because each member parser
        // expects to read its own first keyword. The kind set here says which one of the member's
        // pointers is filled in.
        if (check_keyword("async") || check_keyword("static") || check_keyword("method")) {
            member.kind = ClassMember::Kind::Method;
            member.method = TRY(parse_method_declaration(true));
        } else if (check_keyword("let") || check_keyword("const")) {
            member.kind = ClassMember::Kind::Field;
            member.field = TRY(parse_field_declaration());
        } else if (check_keyword("class")) {
            // Nested declarations recurse without passing through parse_expression_prec, so they
            // must count towards the nesting limit themselves. The scope object is created only
            // after enter_nesting has succeeded.
            TRY(enter_nesting());
            NestingScope nesting(*this);
            member.kind = ClassMember::Kind::Class;
            member.class_declaration = TRY(parse_class_declaration());
        } else if (check_keyword("trait")) {
            TRY(enter_nesting());
            NestingScope nesting(*this);
            member.kind = ClassMember::Kind::Trait;
            member.trait_declaration = TRY(parse_trait_declaration());
        } else {
            return error_current("Unsupported class member");
        }
        members.push_back(member);
    }
    declaration->body = finish(members);
    return declaration;
}

// Works like the class body but has no base, no trait list and no fields: "let" and "const" fall
// through to the error for unsupported members.
Result<TraitDeclaration*> Parser::parse_trait_declaration() {
    uint32_t line = current_line();
    TRY(expect_keyword("trait"));
    auto* declaration = make<TraitDeclaration>(line);
    declaration->name = TRY(expect_identifier("Expected trait name"));
    if (match_punct(';')) {
        declaration->shorthand = true;
        return declaration;
    }
    TRY(expect_punct('{', "Expected '{' to start trait body"));
    std::vector<ClassMember> members;
    for (;;) {
        while (match_punct(';'))
            ;
        if (match_punct('}'))
            break;
        ClassMember member;
        // "static" does not start a trait member, so "static method" fails in the last branch,
        // while "async static method" gets as far as parse_method_declaration, which is told to
        // refuse it.
        if (check_keyword("method") || check_keyword("async")) {
            member.kind = ClassMember::Kind::Method;
            member.method = TRY(parse_method_declaration(false));
        } else if (check_keyword("class")) {
            TRY(enter_nesting());
            NestingScope nesting(*this);
            member.kind = ClassMember::Kind::Class;
            member.class_declaration = TRY(parse_class_declaration());
        } else if (check_keyword("trait")) {
            TRY(enter_nesting());
            NestingScope nesting(*this);
            member.kind = ClassMember::Kind::Trait;
            member.trait_declaration = TRY(parse_trait_declaration());
        } else {
            return error_current("Unsupported trait member");
        }
        members.push_back(member);
    }
    declaration->body = finish(members);
    return declaration;
}

Result<FieldDeclaration*> Parser::parse_field_declaration() {
    uint32_t line = current_line();
    auto* field = make<FieldDeclaration>(line);
    field->is_const = TRY(expect_keyword_of<BindingKeyword>()) == BindingKeyword::Const;
    TypedName typed = TRY(parse_typed_name());
    field->declared_type = typed.declared_type;
    field->name = typed.name;
    if (check_keyword("with")) {
        std::vector<Symbol> accessors;
        // The first pass skips "with" and later passes skip a comma, so "with a, b" collects a and
        // b. The loop tests the comma without taking it because the next pass does.
        do {
            advance(); // "with" or ","
            accessors.push_back(TRY(expect_name("Expected accessor name")));
        } while (check_punct(','));
        field->accessors = finish(accessors);
    }
    // "but weak" may stand before the default or after it, and one occurrence is enough. The
    // second result is or-ed in so that it cannot clear a modifier already seen.
    bool weak = TRY(parse_optional_weak_modifier("field declaration"));
    if (check_operator(":=")) {
        advance();
        field->default_value = TRY(parse_expression());
        weak |= TRY(parse_optional_weak_modifier("field declaration"));
    }
    field->is_weak_storage = weak;
    return field;
}

// Reads the modifiers, then the same signature and body as a function declaration. Classes pass
// true for statics_allowed and traits pass false. "method m;" gives a predeclared method with an
// empty block for its body.
Result<MethodDeclaration*> Parser::parse_method_declaration(bool statics_allowed) {
    uint32_t line = current_line();
    auto* method = make<MethodDeclaration>(line);
    if (statics_allowed) {
        // "static" and "async" may come in either order, each at most once; the flags already set
        // on the node serve as the record of what has been seen.
        for (;;) {
            if (match_keyword("static")) {
                if (method->is_static)
                    return error_current("Duplicate static method modifier");
                method->is_static = true;
            } else if (match_keyword("async")) {
                if (method->is_async)
                    return error_current("Duplicate async method modifier");
                method->is_async = true;
            } else {
                break;
            }
        }
    } else {
        if (match_keyword("async")) {
            method->is_async = true;
            if (match_keyword("async"))
                return error_current("Duplicate async method modifier");
        }
        // Checked by hand so that a "static" after "async" gets its own message instead of the
        // general complaint that "method" was expected.
        if (match_keyword("static"))
            return error_current("static methods are not allowed here");
    }
    TRY(expect_keyword("method"));
    method->name = TRY(expect_name("Expected method name"));
    if (match_punct(';')) {
        method->is_predeclared = true;
        method->body = TRY(empty_block(line));
        return method;
    }
    method->params = TRY(parse_parameter_list());
    method->return_type = TRY(parse_optional_return_type());
    method->body = TRY(parse_block_statement());
    return method;
}

} // namespace tevo
