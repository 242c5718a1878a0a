// Statements: dispatch, simple statements with their trailing modifiers and
// terminator, variable and unpacking declarations, imports, and the
// compound statements (for, if, while, try, switch).

#include "common/names.h"
#include "front/parser.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

namespace tevo {

using namespace ast;

// Picks a parser from the current token alone. Compound statements and function, class or trait
// declarations return straight away and need no terminator. "let", "const" and "from" need one but
// skip apply_trailing_modifier, while simple statements and expressions go through both steps.
// Blocks and switch bodies lead back here, so this is where nesting is counted.
Result<Stmt*> Parser::parse_statement() {
    // A refused level returns here, before the scope object below is constructed, so the two lines
    // must keep this order.
    TRY(enter_nesting());
    NestingScope nesting(*this);
    const Token& token = current();
    if (token.kind == TokenKind::Keyword) {
        std::string_view word = token.text;
        if (word == "if")
            return parse_if_statement();
        if (word == "let" || word == "const") {
            Stmt* declaration = TRY(parse_variable_declaration());
            TRY(expect_terminator());
            return declaration;
        }
        if (word == "for")
            return parse_for_statement();
        if (word == "try")
            return parse_try_statement();
        if (word == "from") {
            Stmt* import = TRY(parse_import_declaration());
            TRY(expect_terminator());
            return import;
        }
        if (word == "async" || word == "function")
            return parse_function_declaration();
        if (word == "class")
            return static_cast<Stmt*>(TRY(parse_class_declaration()));
        if (word == "trait")
            return static_cast<Stmt*>(TRY(parse_trait_declaration()));
        if (word == "while")
            return parse_while_statement();
        if (word == "switch")
            return parse_switch_statement();

        // Stays null for a keyword that no branch claims. Such a token is not an error here: it
        // falls through and is tried as the start of an expression statement.
        Stmt* simple = nullptr;
        if (word == "die")
            simple = TRY(parse_die_statement());
        else if (word == "throw")
            simple = TRY(parse_throw_statement());
        else if (word == "return")
            simple = TRY(parse_return_statement());
        else if (word == "say" || word == "print" || word == "warn" || word == "assert" ||
                 word == "debug")
            simple = TRY(parse_keyword_statement());
        else if (word == "next" || word == "last" || word == "continue")
            simple = TRY(parse_loop_control_statement());
        if (simple) {
            // The modifier sits between the statement and its ";", as in "say x if ready;", so it
            // has to be read before the terminator is demanded.
            simple = TRY(apply_trailing_modifier(simple));
            TRY(expect_terminator());
            return simple;
        }
    }
    // Tested before the expression path, so a "{" at the start of a statement opens a block and
    // cannot begin an expression statement.
    if (token.is_punct('{'))
        return static_cast<Stmt*>(TRY(parse_block_statement()));

    Expr* expression = TRY(parse_expression());
    auto* statement = m_arena.make<ExpressionStatement>();
    // The cursor has already moved past the expression, so the position is copied from the node
    // instead of being read from the current token.
    statement->line = expression->line;
    statement->source_file = expression->source_file;
    statement->expression = expression;
    Stmt* result = TRY(apply_trailing_modifier(statement));
    TRY(expect_terminator());
    return result;
}

// Reads the keyword and a comma-separated argument list that may be empty: "print;" gives no
// arguments and "print a, b;" gives two. Modifier and terminator are left to parse_statement.
Result<Stmt*> Parser::parse_keyword_statement() {
    uint32_t line = current_line();
    OutputKeyword keyword = TRY(expect_keyword_of<OutputKeyword>());
    std::vector<Expr*> arguments;
    // These are the same three endings that expect_terminator accepts. Without the test, a bare
    // keyword would send ";" or "}" to parse_expression.
    if (!check_punct(';') && !check_punct('}') && !at_eof()) {
        arguments.push_back(TRY(parse_expression()));
        // Each comma commits to another expression, so a trailing comma is not skipped here as it
        // is in an unpacking pattern.
        while (match_punct(','))
            arguments.push_back(TRY(parse_expression()));
    }
    auto* statement = make<KeywordStatement>(line);
    statement->keyword = keyword;
    statement->arguments = finish(arguments);
    return statement;
}

// Takes the keyword and no operand. In "next if done;" the cursor is left on "if", which
// parse_statement then passes to apply_trailing_modifier.
Result<Stmt*> Parser::parse_loop_control_statement() {
    uint32_t line = current_line();
    auto* statement = make<LoopControlStatement>(line);
    statement->keyword = TRY(expect_keyword_of<LoopControlKeyword>());
    return statement;
}

Result<Stmt*> Parser::parse_return_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("return"));
    auto* statement = make<ReturnStatement>(line);
    // Besides the usual endings, a condition keyword also means there is no value: in "return if
    // done;" the "if" must stay unread so that apply_trailing_modifier can wrap the bare return.
    bool bare = check_punct(';') || check_punct('}') || at_eof() || check_keyword("if") ||
                check_keyword("unless");
    if (!bare)
        statement->argument = TRY(parse_expression());
    return statement;
}

Result<Stmt*> Parser::parse_throw_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("throw"));
    auto* statement = make<ThrowStatement>(line);
    // The argument is required. There is no test for a bare form as in parse_return_statement, so
    // whatever follows the keyword goes to parse_expression.
    statement->argument = TRY(parse_expression());
    return statement;
}

Result<Stmt*> Parser::parse_die_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("die"));
    auto* statement = make<DieStatement>(line);
    // As with "throw", an argument must follow; there is no bare form.
    statement->argument = TRY(parse_expression());
    return statement;
}

// At most one trailing "for", "if" or "unless" wraps a modifiable simple
// statement; the wrapper takes the statement's position.
Result<Stmt*> Parser::apply_trailing_modifier(Stmt* statement) {
    // Rewrites "say x for items;" into the ForStatement that a full loop would produce, with the
    // statement as the sole entry of a synthesized block. Later stages therefore see the same node
    // type for both spellings.
    if (match_keyword("for")) {
        Expr* iterable = TRY(parse_expression());
        auto* body = m_arena.make<BlockStatement>();
        body->line = statement->line;
        body->source_file = statement->source_file;
        body->statements = finish(std::vector<Stmt*>{statement});
        // parse_statement does not send "let" or "const" declarations through here, so the
        // synthesized block holds no declaration that would need a scope of its own.
        body->needs_lexical_scope = false;
        auto* loop = m_arena.make<ForStatement>();
        loop->line = statement->line;
        loop->source_file = statement->source_file;
        loop->declares = true;
        loop->is_const = true;
        // Gives the loop the same constant topic binding that parse_for_statement uses when a
        // header names no variable.
        loop->variable = names().topic;
        loop->iterable = iterable;
        loop->body = body;
        return static_cast<Stmt*>(loop);
    }
    // Reached when no "for" matched. If this does not match either, the statement is returned
    // unchanged, so callers can apply this method unconditionally.
    if (auto keyword = match_keyword_of<ConditionKeyword>()) {
        auto* wrapper = m_arena.make<PostfixConditionalStatement>();
        wrapper->line = statement->line;
        wrapper->source_file = statement->source_file;
        wrapper->statement = statement;
        wrapper->keyword = *keyword;
        wrapper->test = TRY(parse_expression());
        return static_cast<Stmt*>(wrapper);
    }
    return statement;
}

// A simple statement ends at ";" (consumed), or before "}" or the end.
Result<void> Parser::expect_terminator() {
    // Order matters little, but consumption does: "}" is only checked, because the enclosing block
    // or switch still needs it to find its own end.
    if (match_punct(';') || check_punct('}') || at_eof())
        return {};
    return error_current("Expected ; after simple statement");
}

// Handles both "let" and "const", and leaves the terminator to the caller. An initializer is
// optional in the plain form but required in the unpacking form.
Result<Stmt*> Parser::parse_variable_declaration() {
    uint32_t line = current_line();
    bool is_const = TRY(expect_keyword_of<BindingKeyword>()) == BindingKeyword::Const;
    // The brace is only peeked at; parse_unpack_declaration consumes it. The line is passed along
    // because the keyword that marks the start of the declaration is already behind the cursor.
    if (check_punct('{'))
        return parse_unpack_declaration(line, is_const);
    auto* declaration = make<VariableDeclaration>(line);
    declaration->is_const = is_const;
    TypedName typed = TRY(parse_typed_name());
    declaration->declared_type = typed.declared_type;
    declaration->name = typed.name;
    bool weak = TRY(parse_optional_weak_modifier("declaration"));
    if (check_operator(":=")) {
        advance();
        declaration->init = TRY(parse_expression());
        // The weak modifier may stand before ":=" or after the initializer. Combining with "|="
        // keeps one found earlier from being cleared when none follows the value.
        weak |= TRY(parse_optional_weak_modifier("declaration"));
    }
    declaration->is_weak_storage = weak;
    return static_cast<Stmt*>(declaration);
}

// Expects the cursor on "{", with the binding keyword consumed by the caller. The declaration
// keeps the keyword's line, while the pattern records the line of its brace.
Result<Stmt*> Parser::parse_unpack_declaration(uint32_t line, bool is_const) {
    auto* declaration = make<VariableUnpackDeclaration>(line);
    declaration->is_const = is_const;
    declaration->pattern.line = current_line();
    declaration->pattern.source_file = m_source_file;
    advance(); // "{"
    consume_commas();
    std::vector<DeclarationBindingEntry> entries;
    if (!check_punct('}')) {
        for (;;) {
            entries.push_back(TRY(parse_binding_entry()));
            bool separated = false;
            // A run of commas counts as one separator and a trailing one is accepted, so "{a,,
            // b,}" yields a and b. If no comma follows an entry the loop stops, and the closing
            // brace check below reports anything left over.
            while (match_punct(','))
                separated = true;
            if (check_punct('}') || !separated)
                break;
        }
    }
    TRY(expect_punct('}', "Expected '}' after declaration binding pattern"));
    absl::flat_hash_set<Symbol> names;
    for (const DeclarationBindingEntry& entry : entries) {
        // Uniqueness applies to the names being bound, not to the keys: "{a: x, b: x}" is
        // rejected, while "{a: x, a: y}" passes. The cursor is already past the pattern, so the
        // error uses the line of the repeated entry.
        if (!names.insert(entry.name).second) {
            return TevoCoreError::semantic(
                fmt::format("Duplicate unpacked binding '{}' in declaration", entry.name.view()),
                entry.line);
        }
    }
    declaration->pattern.entries = finish(entries);
    // Unlike a plain declaration, a pattern must have a value to unpack.
    TRY(expect_operator(":=", "Expected ':=' after declaration binding pattern"));
    declaration->init = TRY(parse_expression());
    return static_cast<Stmt*>(declaration);
}

// Parses one entry as a key, a bound name with optional type, an optional default and an optional
// weak modifier, in that order. The first token decides whether the key must be spelled out or can
// double as the name.
Result<DeclarationBindingEntry> Parser::parse_binding_entry() {
    DeclarationBindingEntry entry;
    entry.line = current_line();
    entry.source_file = m_source_file;
    const Token& first = current();
    // Shared tail of the branches whose key cannot serve as a binding name. It writes the type and
    // name into entry through the reference capture.
    auto keyed_binding = [&]() -> Result<void> {
        TRY(expect_operator(":", "Expected ':' after declaration binding key"));
        TypedName typed = TRY(parse_typed_name());
        entry.declared_type = typed.declared_type;
        entry.name = typed.name;
        return {};
    };
    // A keyword, string or parenthesized key gives no name to bind, so ": name" must follow it.
    if (first.kind == TokenKind::Keyword || first.kind == TokenKind::String ||
        first.is_punct('(')) {
        entry.key = TRY(parse_dict_key_before_colon());
        TRY(keyed_binding());
    } else if (first.kind == TokenKind::Template) {
        Expr* key = TRY(parse_primary_expression());
        // The template is parsed as an ordinary expression, so the key's position and kind are
        // filled in by hand here.
        entry.key.line = entry.line;
        entry.key.source_file = m_source_file;
        entry.key.kind = DictKey::Kind::Expression;
        entry.key.expression = key;
        TRY(keyed_binding());
    } else if (first.kind == TokenKind::Identifier) {
        // Name and line are saved before advancing, since the next token decides what this
        // identifier was: a type, a key, or both key and binding.
        Symbol name = Symbol::intern(first.text);
        uint32_t name_line = first.line;
        advance();
        entry.key.kind = DictKey::Kind::Identifier;
        entry.key.source_file = m_source_file;
        if (current().kind == TokenKind::Identifier) {
            // Typed shorthand: "Type name".
            entry.key.line = current_line();
            // The first identifier turns out to be a type: "Int count" binds count, with type Int,
            // from the key count.
            entry.declared_type = name;
            entry.name = TRY(expect_name("Expected identifier"));
            entry.key.name = entry.name;
        } else if (check_operator(":")) {
            advance();
            // With a colon the key and the binding are separate: "id: Int n" reads key id into n,
            // with type Int.
            entry.key.line = name_line;
            entry.key.name = name;
            TypedName typed = TRY(parse_typed_name());
            entry.declared_type = typed.declared_type;
            entry.name = typed.name;
        } else {
            // A lone identifier is both key and binding, with no declared type: "{id}" reads key
            // id into id.
            entry.key.line = name_line;
            entry.key.name = name;
            entry.name = name;
        }
    } else {
        return error_current("Expected unpacked binding in declaration");
    }
    // This ":=" gives the default for one entry; the one that parse_unpack_declaration expects
    // after "}" introduces the value being unpacked. "{a := 1} := source" uses both.
    if (check_operator(":=")) {
        advance();
        entry.default_value = TRY(parse_expression());
    }
    entry.is_weak_storage = TRY(parse_optional_weak_modifier("declaration"));
    return entry;
}

// Parses "from", a path, an optional "try", then "import" with "*" or a list of names, and last an
// optional condition. The terminator is left to parse_statement.
Result<Stmt*> Parser::parse_import_declaration() {
    uint32_t line = current_line();
    TRY(expect_keyword("from"));
    auto* import = make<ImportDeclaration>(line);
    std::string path;
    for (;;) {
        // Stopping at the end of input keeps the loop finite when "import" is absent; the
        // expect_keyword below then reports the error.
        if (at_eof() || check_keyword("import"))
            break;
        // "try" is consumed here and ends the path, so "import" has to come directly after it.
        if (match_keyword("try")) {
            import->try_mode = true;
            break;
        }
        // Token texts are joined with nothing between them, so the path does not keep any spacing
        // from the source: the tokens "a", "/" and "b" become "a/b".
        path += token_text(m_list, current());
        advance();
    }
    import->source = Symbol::intern(path);
    TRY(expect_keyword("import"));
    if (check_operator("*")) {
        advance();
        import->import_all = true;
    } else {
        std::vector<ImportSpecifier> specifiers;
        for (;;) {
            ImportSpecifier specifier;
            specifier.line = current_line();
            specifier.source_file = m_source_file;
            specifier.imported = TRY(expect_identifier("Expected imported name"));
            // The local name defaults to the imported one and is replaced by an alias: "x" gives x
            // and x, "x as y" gives x and y.
            specifier.local = specifier.imported;
            if (match_keyword("as"))
                specifier.local = TRY(expect_identifier("Expected alias name after as"));
            specifiers.push_back(specifier);
            if (!match_punct(','))
                break;
        }
        import->specifiers = finish(specifiers);
    }
    // The condition is stored on the import node itself. parse_statement does not call
    // apply_trailing_modifier for imports, so this is where a trailing "if" or "unless" is read.
    if (auto keyword = match_keyword_of<ConditionKeyword>()) {
        // The keyword has been consumed by now, so the recorded line is that of the token after
        // it.
        auto* condition = make<PostfixCondition>(current_line());
        condition->keyword = *keyword;
        condition->test = TRY(parse_expression());
        import->condition = condition;
    }
    return static_cast<Stmt*>(import);
}

// ---------------------------------------------------------------------------
// Compound statements

Result<Stmt*> Parser::parse_for_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("for"));
    TRY(expect_punct('(', "Expected '(' after for"));
    auto* loop = make<ForStatement>(line);
    // Three headers are accepted: "let x in xs" declares a variable, "x in xs" names one without
    // declaring it, and a bare "xs" binds the constant topic.
    if (auto binding = match_keyword_of<BindingKeyword>()) {
        loop->declares = true;
        loop->is_const = *binding == BindingKeyword::Const;
        loop->variable = TRY(expect_identifier("Expected loop variable"));
        TRY(expect_keyword("in"));
    } else if (current().kind == TokenKind::Identifier && peek_next().is_keyword("in")) {
        // Two tokens of lookahead are needed because a bare iterable may also begin with an
        // identifier. When "in" comes next, the pair is read as a loop variable and not as the
        // start of an expression.
        loop->variable = TRY(expect_identifier("Expected loop variable"));
        TRY(expect_keyword("in"));
    } else {
        loop->declares = true;
        loop->is_const = true;
        loop->variable = names().topic;
    }
    loop->iterable = TRY(parse_expression());
    TRY(expect_punct(')', "Expected ')' after for header"));
    loop->body = TRY(parse_block_statement());
    if (match_keyword("else"))
        loop->else_block = TRY(parse_block_statement());
    return static_cast<Stmt*>(loop);
}

Result<Stmt*> Parser::parse_if_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("if"));
    auto* statement = make<IfStatement>(line);
    statement->test = TRY(parse_parenthesized_expression());
    statement->consequent = TRY(parse_block_statement());
    if (match_keyword("else")) {
        // "if" is checked but not consumed, because the recursive parse_if_statement expects to
        // read it itself.
        if (check_keyword("if")) {
            // An "else if" chain nests one level per link.
            TRY(enter_nesting());
            // The recursion goes directly to parse_if_statement and so bypasses the guard in
            // parse_statement. Without this pair, a long chain would deepen the call stack
            // uncounted.
            NestingScope nesting(*this);
            statement->alternate = TRY(parse_if_statement());
        } else {
            statement->alternate = TRY(parse_block_statement());
        }
    }
    return static_cast<Stmt*>(statement);
}

Result<Stmt*> Parser::parse_while_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("while"));
    auto* loop = make<WhileStatement>(line);
    loop->test = TRY(parse_parenthesized_expression());
    loop->body = TRY(parse_block_statement());
    return static_cast<Stmt*>(loop);
}

// Collects consecutive catch clauses in source order. Having none is an error, reported at the
// token where the first "catch" should have been.
Result<std::vector<CatchClause>> Parser::parse_catch_clauses() {
    std::vector<CatchClause> handlers;
    while (match_keyword("catch"))
        handlers.push_back(TRY(parse_catch_clause()));
    if (handlers.empty())
        return error_current("Expected at least one catch block");
    return handlers;
}

Result<Stmt*> Parser::parse_try_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("try"));
    auto* statement = make<TryStatement>(line);
    statement->body = TRY(parse_block_statement());
    statement->handlers = finish(TRY(parse_catch_clauses()));
    return static_cast<Stmt*>(statement);
}

// Called just after "catch".
Result<CatchClause> Parser::parse_catch_clause() {
    CatchClause clause;
    // "catch" is already consumed, so its line comes from the previous token; the current one may
    // be on a later line.
    clause.line = previous_line();
    clause.source_file = m_source_file;
    // "catch {" and "catch () {" both leave the clause without a binding.
    if (match_punct('(')) {
        if (!match_punct(')')) {
            auto* binding = make<CatchBinding>(clause.line);
            Symbol first = TRY(expect_identifier("Expected catch binding"));
            // A second identifier makes the first one a type: "(Error e)" binds e with type Error,
            // while "(e)" binds e with no declared type.
            if (current().kind == TokenKind::Identifier) {
                binding->declared_type = first;
                binding->name = TRY(expect_identifier("Expected catch variable name"));
            } else {
                binding->name = first;
            }
            TRY(expect_punct(')', "Expected ')' after catch binding"));
            clause.binding = binding;
        }
    }
    clause.body = TRY(parse_block_statement());
    return clause;
}

// The header may name a default comparator after a colon, as in "switch (x : eq)". It has to be
// parsed before the body, because case values without an operator of their own take their
// comparison from it.
Result<Stmt*> Parser::parse_switch_statement() {
    uint32_t line = current_line();
    TRY(expect_keyword("switch"));
    auto* statement = make<SwitchStatement>(line);
    TRY(expect_punct('(', "Expected '(' after switch"));
    statement->discriminant = TRY(parse_expression());
    if (check_operator(":")) {
        advance();
        auto comparator = match_switch_comparator_text();
        if (!comparator)
            return error_current("Expected switch comparator operator");
        statement->comparator = *comparator;
        // The comparator is kept both as written and as a resolved operation; the cases below fall
        // back to the resolved one.
        statement->comparison = binary_op_for(comparator->view());
    }
    TRY(expect_punct(')', "Expected ')' after switch header"));
    TRY(expect_punct('{', "Expected '{' before switch body"));
    std::vector<SwitchCase> cases;
    for (;;) {
        while (match_punct(';'))
            ;
        if (check_punct('}')) {
            TRY(expect_punct('}', "Expected '}' after switch"));
            break;
        }
        if (check_keyword("case")) {
            SwitchCase switch_case;
            switch_case.line = current_line();
            switch_case.source_file = m_source_file;
            advance();
            std::vector<Expr*> values;
            std::vector<Symbol> operators;
            std::vector<BinaryOp> comparisons;
            // Builds three lists that stay equal in length, one slot per value. For "case > 5, 7:"
            // the operators are ">" and an empty symbol, and the comparisons are the one for ">"
            // and the switch's own. Pushing to one list without the others would misalign them.
            do {
                Symbol op = match_switch_comparator_text().value_or(Symbol());
                operators.push_back(op);
                comparisons.push_back(op ? binary_op_for(op.view()) : statement->comparison);
                values.push_back(TRY(parse_expression()));
            } while (match_punct(','));
            TRY(expect_operator(":", "Expected ':' after case values"));
            switch_case.values = finish(values);
            switch_case.operators = finish(operators);
            switch_case.comparisons = finish(comparisons);
            switch_case.consequent = TRY(parse_switch_consequent());
            cases.push_back(switch_case);
            continue;
        }
        // "default" may stand before, between or after the cases. Its body is stored apart from
        // them, so its position among them is not recorded.
        if (match_keyword("default")) {
            TRY(expect_operator(":", "Expected ':' after default"));
            statement->default_body = TRY(parse_switch_consequent());
            continue;
        }
        return error_current("Expected case or default in switch");
    }
    statement->cases = finish(cases);
    return static_cast<Stmt*>(statement);
}

// Gathers statements up to the next "case", "default" or "}" and leaves that token for
// parse_switch_statement. The list may be empty: in "case 1: case 2: say x;" the first case gets
// no statements.
Result<List<Stmt*>> Parser::parse_switch_consequent() {
    std::vector<Stmt*> statements;
    for (;;) {
        while (match_punct(';'))
            ;
        if (check_punct('}') || check_keyword("case") || check_keyword("default"))
            break;
        // expect_terminator does not accept "case" or "default" as an ending, so a simple
        // statement ahead of one still needs its ";".
        statements.push_back(TRY(parse_statement()));
    }
    return finish(statements);
}

// Consumes a comparator if one is next; otherwise the cursor does not move, so callers can go on
// to parse a value or report an error at that token.
std::optional<Symbol> Parser::match_switch_comparator_text() {
    const Token& token = current();
    // The kind test keeps literals out: a string whose text is "eq" remains a case value and is
    // not taken as an operator.
    if ((token.kind == TokenKind::Keyword || token.kind == TokenKind::Operator) &&
        is_switch_comparator(token.text)) {
        advance();
        return Symbol::intern(token.text);
    }
    return std::nullopt;
}

// Matches the whole text exactly and with regard to case. A match goes on to binary_op_for in
// parse_switch_statement, so an entry added here must be one that function can handle too.
bool is_switch_comparator(std::string_view text) {
    // Built once, on the first call. The views point at string literals, which last for the whole
    // program, so the set owns no text.
    static const absl::flat_hash_set<std::string_view> comparators = {
        "<",          "=",
        ">",          "~",
        ">=",         "<=",
        "!=",         "==",
        "eq",         "ne",
        "gt",         "ge",
        "lt",         "le",
        "in",         "@?",
        "<=>",        "cmp",
        "eqi",        "nei",
        "gti",        "gei",
        "lti",        "lei",
        "can",        "≤",
        "≥",          "≠",
        "≡",          "≢",
        "≶",          "≷",
        "∈",          "∉",
        "⊂",          "⊃",
        "∣",          "∤",
        "cmpi",       "does",
        "⊂⊃",         "divides",
        "subsetof",   "supersetof",
        "instanceof", "equivalentof",
    };
    return comparators.contains(text);
}

} // namespace tevo
