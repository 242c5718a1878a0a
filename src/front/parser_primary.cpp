// What can start an expression: prefix and keyword operators, the keyword
// forms (let, try, do, new, await, spawn, async, fn), the placeholder
// lambda, primary expressions and literals; then the postfix suffixes and
// call arguments that chain onto a primary.

#include "common/names.h"
#include "front/lexer.h"
#include "front/limits.h"
#include "front/number.h"
#include "front/parser.h"

#include <charconv>
#include <fmt/format.h>

namespace tevo {

using namespace ast;

namespace {

bool is_keyword_operator(std::string_view word) {
    return word == "not" || word == "abs" || word == "int" || word == "sqrt" || word == "ceil" ||
           word == "floor" || word == "round" || word == "length" || word == "typeof" ||
           word == "uc" || word == "lc";
}

bool is_prefix_symbol(std::string_view text) {
    return text == "!" || text == "+" || text == "-" || text == "\\" || text == "~" ||
           text == "√" || text == "¬" || text == "++" || text == "--";
}

// Keywords count too, so reserved words can be used as dict keys and argument names without
// quotes.
bool is_literal_key_token(const Token& token) {
    return token.kind == TokenKind::Keyword || token.kind == TokenKind::Identifier ||
           token.kind == TokenKind::String;
}

} // namespace

// Shared by the prefix and postfix forms of "++" and "--". It runs once the operand is complete,
// because only then is the kind of its node known.
Result<void> Parser::check_update_target(const Expr* target, std::string_view op_text) {
    if (!is_assignable(target))
        return error_current(fmt::format("invalid target for unary operator '{}'", op_text));
    return {};
}

// Picks the form by the first token. Keywords without a branch here, such as "true", "null",
// "super" and "function", go on to parse_primary_expression. Suffixes are attached only on that
// last path, so they belong to the operand: "-a[0]" negates the element. The new form attaches its
// own.
Result<Expr*> Parser::parse_prefix_expression() {
    const Token& token = current();
    if (token.kind == TokenKind::Keyword) {
        std::string_view word = token.text;
        if (is_keyword_operator(word))
            return parse_prefix_operator();
        if (word == "let" || word == "const")
            return parse_let_expression();
        if (word == "try")
            return parse_try_expression();
        if (word == "do" || word == "await" || word == "spawn")
            return parse_block_expression();
        if (word == "new")
            return parse_new_expression();
        if (word == "async")
            return parse_async_expression();
        if (word == "fn")
            return parse_lambda_expression_with_async(false);
    }
    if (token.kind == TokenKind::Operator) {
        if (token.text == "->")
            return parse_placeholder_lambda();
        if (is_prefix_symbol(token.text))
            return parse_prefix_operator();
    }
    Expr* primary = TRY(parse_primary_expression());
    return parse_postfix_suffixes(primary);
}

// A prefix or keyword operator binds more tightly than any infix operator:
// its operand is parsed at 19.
Result<Expr*> Parser::parse_prefix_operator() {
    Symbol op_text = Symbol::intern(current().text);
    advance();
    // The operand goes through parse_prefix_expression again, so prefix operators can be stacked
    // and a suffix is taken before the operator applies. "length x + 1" adds 1 to the length of x,
    // because "+" does not reach 19.
    Expr* operand = TRY(parse_expression_prec(19));
    UnaryOp op = unary_op_for(op_text.view());
    if (op == UnaryOp::PreIncrement || op == UnaryOp::PreDecrement)
        TRY(check_update_target(operand, op_text.view()));
    auto* unary = make<Unary>(previous_line());
    unary->op_text = op_text;
    unary->op = op;
    unary->argument = operand;
    return static_cast<Expr*>(unary);
}

// "⌊" ... "⌋" and "⌈" ... "⌉": the same nodes as the words floor and ceil.
Result<Expr*> Parser::parse_grouped_unary() {
    uint32_t line = current_line();
    bool floor = current().text == "⌊";
    advance();
    // The brackets enclose the operand, so unlike a prefix operator this takes a full expression
    // at 1. The opener decides which closer is accepted, and a mixed pair is an error.
    Expr* operand = TRY(parse_expression_prec(1));
    TRY(expect_operator(floor ? "⌋" : "⌉", "Expected grouped unary closer"));
    auto* unary = make<Unary>(line);
    unary->op_text = Symbol::intern(floor ? "floor" : "ceil");
    unary->op = floor ? UnaryOp::Floor : UnaryOp::Ceil;
    unary->argument = operand;
    return static_cast<Expr*>(unary);
}

// A declaration that is itself an expression. Without ":=" the init is left unset. The initialiser
// is parsed at 1 and so takes in conditionals and further assignments.
Result<Expr*> Parser::parse_let_expression() {
    auto* let = make<LetExpression>(current_line());
    let->is_const = TRY(expect_keyword_of<BindingKeyword>()) == BindingKeyword::Const;
    TypedName typed = TRY(parse_typed_name());
    let->declared_type = typed.declared_type;
    let->name = typed.name;
    // The modifier may come before ":=" or after the initialiser. When the initialiser is itself
    // an assignment, as in "let x := y := z but weak", that assignment consumes the modifier and x
    // does not become weak.
    bool weak = TRY(parse_optional_weak_modifier("declaration"));
    if (check_operator(":=")) {
        advance();
        let->init = TRY(parse_expression_prec(1));
        weak |= TRY(parse_optional_weak_modifier("declaration"));
    }
    let->is_weak_storage = weak;
    return static_cast<Expr*>(let);
}

// The caller has already seen "try", so it is skipped unchecked. The result is an expression node,
// with its handlers in the order in which parse_catch_clauses returned them.
Result<Expr*> Parser::parse_try_expression() {
    auto* expression = make<TryExpression>(current_line());
    advance();
    expression->body = TRY(parse_block_statement());
    expression->handlers = finish(TRY(parse_catch_clauses()));
    return static_cast<Expr*>(expression);
}

// "do", "await" or "spawn" followed by a block.
Result<Expr*> Parser::parse_block_expression() {
    uint32_t line = current_line();
    // A view of the token's text that is read again after the whole block has been parsed, so the
    // token list must keep that text alive until then. The last branch assumes "spawn" without
    // testing for it; a new keyword sent here needs a branch of its own.
    std::string_view word = current().text;
    advance();
    BlockStatement* body = TRY(parse_block_statement());
    if (word == "do") {
        auto* expression = make<DoExpression>(line);
        expression->body = body;
        return static_cast<Expr*>(expression);
    }
    if (word == "await") {
        auto* expression = make<AwaitExpression>(line);
        expression->body = body;
        return static_cast<Expr*>(expression);
    }
    auto* expression = make<SpawnExpression>(line);
    expression->body = body;
    return static_cast<Expr*>(expression);
}

// Builds a New node around an ordinary Call node. For "new a.B(1).c" the callee is a.B, the
// arguments are (1), and ".c" is applied to the new object, since suffixes are read only after the
// New node exists.
Result<Expr*> Parser::parse_new_expression() {
    uint32_t line = current_line();
    advance();
    // The class is read as a bare primary, without parse_postfix_suffixes, which would take the
    // "(" as a plain call. The loop below therefore handles the two suffixes allowed in a class
    // path, "." and "{", by itself.
    Expr* class_expression = TRY(parse_primary_expression());
    for (;;) {
        if (check_operator(".")) {
            advance();
            auto* member = make_at<MemberAccess>(class_expression);
            member->object = class_expression;
            member->member = TRY(expect_name("Expected member name after '.'"));
            class_expression = member;
        } else if (check_punct('{')) {
            advance();
            auto* access = make_at<DictAccess>(class_expression);
            access->object = class_expression;
            access->key = TRY(parse_dict_key_until_rbrace());
            TRY(expect_punct('}', "Expected '}' after dict access"));
            class_expression = access;
        } else {
            break;
        }
    }
    // Traits stand between the class and its arguments, as in "new A with T, U (1)". They are kept
    // on the New node and not on the call. The parentheses are required even when there are no
    // arguments.
    List<Symbol> traits = TRY(parse_trait_composition_list());
    TRY(expect_punct('(', "Expected '(' after class name in new expression"));
    auto* call = make_at<Call>(class_expression);
    call->callee = class_expression;
    call->arguments = TRY(parse_call_arguments_after_open());
    auto* unary = make<Unary>(line);
    unary->op_text = Symbol::intern("new");
    unary->op = UnaryOp::New;
    unary->argument = call;
    unary->traits = traits;
    return parse_postfix_suffixes(unary);
}

Result<Expr*> Parser::parse_async_expression() {
    advance();
    // "async" is already consumed, and the two helpers start at "function" or "fn". That is why
    // the flag is passed to them as a parameter.
    if (check_keyword("function"))
        return parse_function_expression_with_async(true);
    if (check_keyword("fn"))
        return parse_lambda_expression_with_async(true);
    return error_current("Expected function or fn after async");
}

// "-> body": a lambda of one optional parameter, the chain placeholder.
Result<Expr*> Parser::parse_placeholder_lambda() {
    uint32_t line = current_line();
    advance();
    // Parsed at 1, so the body reaches as far to the right as it can: an infix operator after it
    // becomes part of the body and not of what surrounds the lambda. Parentheses around the lambda
    // end it earlier.
    Expr* body = TRY(parse_expression_prec(1));
    Parameter topic;
    topic.line = line;
    topic.source_file = m_source_file;
    topic.name = names().topic;
    topic.optional = true;
    auto* lambda = make<Lambda>(line);
    lambda->params = finish(std::vector<Parameter>{topic});
    lambda->body = body;
    return static_cast<Expr*>(lambda);
}

// Reads one operand without suffixes. Each literal case takes what it needs from the current token
// before advancing past it. Operators, punctuation and keywords that start no primary leave the
// switch and share the error at the end, as does the end of the input.
Result<Expr*> Parser::parse_primary_expression() {
    const Token& token = current();
    uint32_t line = token.line;
    switch (token.kind) {
    case TokenKind::Identifier: {
        auto* identifier = make<Identifier>(line);
        identifier->name = Symbol::intern(token.text);
        advance();
        return static_cast<Expr*>(identifier);
    }
    case TokenKind::Number: {
        auto* number = make<NumberLiteral>(line);
        number->value = keep(token.text);
        // Conversion is done once, on the kept text. Its outcome is stored in converts and is no
        // parse error here, so a user of the node must check converts before relying on number.
        number->converts = parse_number_literal(number->value, number->number);
        advance();
        return static_cast<Expr*>(number);
    }
    case TokenKind::String: {
        auto* string = make<StringLiteral>(line);
        string->value = keep(token.text);
        advance();
        return static_cast<Expr*>(string);
    }
    case TokenKind::BinaryString: {
        auto* bytes = make<BinaryStringLiteral>(line);
        bytes->bytes = keep(token.text);
        advance();
        return static_cast<Expr*>(bytes);
    }
    case TokenKind::Regex: {
        auto* regex = make<RegexLiteral>(line);
        regex->pattern = keep(token.text);
        regex->flags = Symbol::intern(m_list.flags(token));
        // The parts are parsed while the literal is still the current token. A failing
        // interpolation returns before the advance.
        regex->parts = TRY(parse_template_parts(m_list.parts(token)));
        advance();
        return static_cast<Expr*>(regex);
    }
    case TokenKind::Template: {
        auto* template_literal = make<TemplateLiteral>(line);
        template_literal->parts = TRY(parse_template_parts(m_list.parts(token)));
        advance();
        return static_cast<Expr*>(template_literal);
    }
    case TokenKind::Operator:
        if (token.text == "<<<" || token.text == "<<" || token.text == "«")
            return parse_set_or_bag_literal();
        if (token.text == "⌊" || token.text == "⌈")
            return parse_grouped_unary();
        break;
    case TokenKind::Punct:
        if (token.is_punct('('))
            return parse_parenthesized_expression();
        if (token.is_punct('['))
            return parse_array_literal();
        if (token.is_punct('{'))
            return peek_next().is_punct('{') ? parse_pairlist_literal() : parse_dict_literal();
        break;
    case TokenKind::Keyword:
        if (token.text == "true" || token.text == "false") {
            auto* boolean = make<BooleanLiteral>(line);
            boolean->value = token.text == "true";
            advance();
            return static_cast<Expr*>(boolean);
        }
        if (token.text == "null") {
            advance();
            return static_cast<Expr*>(make<NullLiteral>(line));
        }
        if (token.text == "super")
            return parse_super_call_expression();
        if (token.text == "function")
            return parse_function_expression_with_async(false);
        break;
    case TokenKind::Eof: break;
    }
    return error_current("Expected expression");
}

// "(" expression ")": the inner expression itself; only a pipe needs to
// remember that it stood in parentheses.
Result<Expr*> Parser::parse_parenthesized_expression() {
    TRY(expect_punct('(', "Expected '('"));
    Expr* inner = TRY(parse_expression_prec(1));
    TRY(expect_punct(')', "Expected ')' after expression"));
    // The inner node is returned as it is, so nothing in the tree shows the parentheses.
    // check_pipe_directions looks the node up in this set when a pipe of the other direction takes
    // it as an operand.
    if (is<Binary>(inner) && is_pipe(as<Binary>(inner)->op))
        m_parenthesized_pipes.insert(inner);
    return inner;
}

// Reached as a primary, so suffixes may follow the call. The parentheses are required: "super" by
// itself is not an expression.
Result<Expr*> Parser::parse_super_call_expression() {
    auto* call = make<SuperCall>(current_line());
    advance();
    TRY(expect_punct('(', "Expected '(' after super"));
    call->arguments = TRY(parse_call_arguments_after_open());
    return static_cast<Expr*>(call);
}

// ---------------------------------------------------------------------------
// Collection literals and keys

Result<Expr*> Parser::parse_array_literal() {
    auto* array = make<ArrayLiteral>(current_line());
    advance();
    // Commas before the first element are dropped, and runs of commas between elements count as
    // one, so "[,a,,b,]" holds just a and b. No empty slots are created.
    consume_commas();
    std::vector<Expr*> elements;
    if (!check_punct(']')) {
        for (;;) {
            elements.push_back(TRY(parse_expression_prec(1)));
            bool separated = false;
            while (match_punct(','))
                separated = true;
            // Two elements must have at least one comma between them. In "[a b]" separated stays
            // false, the loop ends at b, and the check for "]" below reports it.
            if (check_punct(']') || !separated)
                break;
        }
    }
    TRY(expect_punct(']', "Expected ']' after array literal"));
    array->elements = finish(elements);
    return static_cast<Expr*>(array);
}

Result<Expr*> Parser::parse_set_or_bag_literal() {
    uint32_t line = current_line();
    std::string_view opener = current().text;
    advance();
    if (opener == "<<<") {
        auto* bag = make<BagLiteral>(line);
        bag->elements = TRY(parse_expression_list_until_operator(">>>"));
        return static_cast<Expr*>(bag);
    }
    auto* set = make<SetLiteral>(line);
    // The closer follows the opener, so the two spellings cannot be mixed within one literal. Both
    // give the same kind of node.
    set->elements = TRY(parse_expression_list_until_operator(opener == "«" ? "»" : ">>"));
    return static_cast<Expr*>(set);
}

Result<Expr*> Parser::parse_dict_literal() {
    auto* dict = make<DictLiteral>(current_line());
    advance();
    dict->entries = TRY(parse_dict_entries(false));
    TRY(expect_punct('}', "Expected '}' after dict literal"));
    return static_cast<Expr*>(dict);
}

Result<Expr*> Parser::parse_pairlist_literal() {
    auto* pairs = make<PairListLiteral>(current_line());
    // Skips both opening braces. The second one is certain, since the caller looked ahead for it
    // before choosing this form.
    advance();
    advance();
    pairs->entries = TRY(parse_dict_entries(true));
    TRY(expect_punct('}', "Expected '}' after pairlist literal"));
    TRY(expect_punct('}', "Expected second '}' after pairlist literal"));
    return static_cast<Expr*>(pairs);
}

// Entries "key: value" separated by commas (leading, repeated and trailing
// commas allowed), up to but not including the closing brace(s).
Result<List<DictEntry>> Parser::parse_dict_entries(bool pair_list) {
    // A pairlist closes with two braces and a dict with one. In "{{a: {b: 1}}}" the inner dict
    // takes the first closing brace as part of the value, and the two that remain then end the
    // pairlist.
    auto at_close = [&] { return check_punct('}') && (!pair_list || peek_next().is_punct('}')); };
    consume_commas();
    std::vector<DictEntry> entries;
    if (at_close())
        return finish(entries);
    for (;;) {
        DictEntry entry;
        entry.key = TRY(parse_dict_key_before_colon());
        // An entry takes its position from its key, so a value that starts on a later line does
        // not move it.
        entry.line = entry.key.line;
        entry.source_file = entry.key.source_file;
        TRY(expect_operator(":", pair_list ? "Expected ':' after pairlist key"
                                           : "Expected ':' after dict key"));
        entry.value = TRY(parse_expression_prec(1));
        entries.push_back(entry);
        bool separated = false;
        while (match_punct(','))
            separated = true;
        // Stopping for lack of a comma is not reported here. The caller expects the closing brace
        // next and raises the error if something else stands there, which also covers a pairlist
        // with a single "}".
        if (at_close() || !separated)
            break;
    }
    return finish(entries);
}

// Used for dict entries, dict access and named arguments. A bare word is the key's name and not a
// variable; a computed key has to be in parentheses, as in "(a + b): 1". The ":" or "}" after the
// key is left to the caller.
Result<DictKey> Parser::parse_dict_key_before_colon() {
    const Token& token = current();
    DictKey key;
    key.line = token.line;
    key.source_file = m_source_file;
    switch (token.kind) {
    case TokenKind::Keyword:
    case TokenKind::Identifier:
        key.kind = DictKey::Kind::Identifier;
        key.name = Symbol::intern(token.text);
        advance();
        return key;
    case TokenKind::String:
        key.kind = DictKey::Kind::StringLiteral;
        key.value = keep(token.text);
        advance();
        return key;
    default: break;
    }
    if (!token.is_punct('('))
        return error_current("Expected dict key");
    advance();
    key.kind = DictKey::Kind::Expression;
    key.expression = TRY(parse_expression_prec(1));
    TRY(expect_punct(')', "Expected ')' after dict key expression"));
    return key;
}

// After the "{" of a dict access: a word or string directly before "}" is a
// literal key; anything else that starts there is a computed key.
Result<DictKey> Parser::parse_dict_key_until_rbrace() {
    const Token& token = current();
    if (is_literal_key_token(token)) {
        // In "d{name}" the key is the word name itself, but in "d{name + 1}" name is the start of
        // an expression and is evaluated. The token after the word decides, so it must be looked
        // at before anything is consumed.
        if (peek_next().is_punct('}'))
            return parse_dict_key_before_colon();
        DictKey key;
        key.line = token.line;
        key.source_file = m_source_file;
        key.kind = DictKey::Kind::Expression;
        key.expression = TRY(parse_expression_prec(1));
        return key;
    }
    // The parenthesised form must make up the whole key: "d{(a)}" is accepted, while in "d{(a) +
    // b}" the caller meets "+" where it expects "}".
    if (token.is_punct('('))
        return parse_dict_key_before_colon();
    return error_current("Expected dict access key");
}

// ---------------------------------------------------------------------------
// Lambdas, function expressions and templates

Result<Expr*> Parser::parse_lambda_expression_with_async(bool is_async) {
    auto* lambda = make<Lambda>(current_line());
    lambda->is_async = is_async;
    advance();
    // Without parentheses exactly one parameter is read, by the same method as in a list, so it
    // may carry a type: "fn A x -> x". Several parameters, or none, need the parentheses.
    if (check_punct('('))
        lambda->params = TRY(parse_parameter_list());
    else
        lambda->params = finish(std::vector<Parameter>{TRY(parse_parameter())});
    TRY(expect_operator("->", "Expected '->' after lambda parameters"));
    lambda->body = TRY(parse_expression_prec(1));
    return static_cast<Expr*>(lambda);
}

// The caller is at "function", with any "async" already consumed. No name is read, and unlike a
// declaration this form has no shorthand with ";": the parameter list and the block are both
// required.
Result<Expr*> Parser::parse_function_expression_with_async(bool is_async) {
    auto* function = make<FunctionExpression>(current_line());
    function->is_async = is_async;
    advance();
    function->params = TRY(parse_parameter_list());
    function->return_type = TRY(parse_optional_return_type());
    function->body = TRY(parse_block_statement());
    return static_cast<Expr*>(function);
}

// Text pieces are kept; each interpolation is lexed and parsed as one
// expression in place, starting at its own line, so nothing before it is
// scanned again. Any failure inside makes the whole literal invalid.
Result<List<TemplatePart>>
Parser::parse_template_parts(const std::vector<token::TemplatePart>& pieces) {
    std::vector<TemplatePart> parts;
    parts.reserve(pieces.size());
    for (const token::TemplatePart& piece : pieces) {
        TemplatePart part;
        if (piece.kind == token::TemplatePart::Kind::Text) {
            part.line = piece.line;
            part.source_file = m_source_file;
            part.kind = TemplatePart::Kind::Text;
            part.value = keep(piece.text);
        } else {
            bool too_deep = false;
            // The lambda gathers lexing and parsing failures into one Result, so that neither
            // leaves the method before it has been decided which error to report. too_deep is
            // copied out because the inner parser is gone by the time the lambda returns.
            Result<Expr*> parsed = [&]() -> Result<Expr*> {
                TokenList tokens = TRY(lex(piece.text, piece.line));
                // Starting from the present depth makes literals nested inside interpolations
                // count towards one common limit. If each inner parser began at zero, nesting
                // through templates would have no bound. Nodes go into the same arena as the
                // surrounding tree.
                Parser inner(tokens, m_arena, m_source_file, m_depth);
                Result<Expr*> root = inner.parse_expression_root();
                too_deep = inner.went_too_deep();
                return root;
            }();
            // Going past the nesting limit is a limit of the whole program,
            // not a fault of the interpolation, and says so.
            if (parsed.is_error() && too_deep) {
                // Passed on because this parser may itself be working on an interpolation. The
                // parser outside asks went_too_deep() in the same way, so the nesting error
                // survives each level instead of turning into "invalid template interpolation".
                m_went_too_deep = true;
                return TevoCoreError::positioned(TevoCoreError::Kind::Parse,
                                                 std::string(kNestingTooDeep), piece.line, 1);
            }
            if (parsed.is_error())
                return TevoCoreError::semantic("invalid template interpolation", piece.line);
            Expr* expression = parsed.release_value();
            // The part takes its position from the parsed expression, which may begin on a later
            // line than the interpolation does.
            part.line = expression->line;
            part.source_file = expression->source_file;
            part.kind = TemplatePart::Kind::Expression;
            part.expression = expression;
        }
        parts.push_back(part);
    }
    return finish(parts);
}

// ---------------------------------------------------------------------------
// Postfix suffixes and call arguments

Result<Expr*> Parser::parse_postfix_suffixes(Expr* expression) {
    for (;;) {
        const Token& token = current();
        if (token.is_punct('(')) {
            advance();
            auto* call = make_at<Call>(expression);
            call->callee = expression;
            call->arguments = TRY(parse_call_arguments_after_open());
            expression = call;
        } else if (token.is_punct('[')) {
            advance();
            // A null start means the slice has no lower bound, as in "a[:n]". The first expression
            // is parsed before it is known whether this is an index or a slice; "]" after it makes
            // an index, ":" a slice. The colon of a conditional causes no confusion, because
            // parse_conditional consumes it.
            Expr* start = nullptr;
            if (!check_operator(":")) {
                start = TRY(parse_expression_prec(1));
                if (match_punct(']')) {
                    auto* index = make_at<Index>(expression);
                    index->object = expression;
                    index->index = start;
                    expression = index;
                    continue;
                }
                if (!check_operator(":"))
                    return error_current("Expected ']' after index");
            }
            advance(); // ":"
            auto* slice = make_at<Slice>(expression);
            slice->object = expression;
            slice->start = start;
            // "a[n:]" leaves end unset, and "a[:]" leaves both bounds unset.
            if (!check_punct(']'))
                slice->end = TRY(parse_expression_prec(1));
            TRY(expect_punct(']', "Expected ']' after slice"));
            expression = slice;
        } else if (token.is_punct('{')) {
            advance();
            auto* access = make_at<DictAccess>(expression);
            access->object = expression;
            access->key = TRY(parse_dict_key_until_rbrace());
            TRY(expect_punct('}', "Expected '}' after dict access"));
            expression = access;
        } else if (token.is_operator(".")) {
            advance();
            auto* member = make_at<MemberAccess>(expression);
            member->object = expression;
            member->member = TRY(expect_name("Expected member name after '.'"));
            expression = member;
        } else if (token.is_operator(".(")) {
            // ".(" arrives as a single token, so its parenthesis is already open here. The
            // computed name must be followed by an argument list: "a.(b)(1)" is complete, "a.(b)"
            // alone is an error.
            advance();
            auto* call = make_at<DynamicMemberCall>(expression);
            call->object = expression;
            call->member = TRY(parse_expression_prec(1));
            TRY(expect_punct(')', "Expected ')' after dynamic member expression"));
            TRY(expect_punct('(', "Expected '(' after dynamic member"));
            call->arguments = TRY(parse_call_arguments_after_open());
            expression = call;
        } else if (token.is_operator("++") || token.is_operator("--")) {
            // Interned before advancing, since the operator text is still needed for the error
            // message and for the node. A second "++" straight after the first is refused, because
            // a PostfixUpdate node is not assignable.
            Symbol op_text = Symbol::intern(token.text);
            advance();
            TRY(check_update_target(expression, op_text.view()));
            auto* update = make_at<PostfixUpdate>(expression);
            update->op_text = op_text;
            update->is_increment = op_text == "++";
            update->argument = expression;
            expression = update;
        } else {
            return expression;
        }
    }
}

// A word or string followed by ":" starts a named argument; it needs the lookahead since "f(a)"
// and "f(a: 1)" begin alike. Nothing is consumed, so the caller can test it both before an
// argument and after one.
bool Parser::starts_named_argument() const {
    return is_literal_key_token(current()) && !at_eof() && peek_next().is_operator(":");
}

// The caller has consumed "(", and this method consumes the matching ")" on each successful path.
// Arguments stay in source order, with spread, named and positional ones mixed freely; no rule
// about their order is applied here.
Result<List<CallArgument>> Parser::parse_call_arguments_after_open() {
    std::vector<CallArgument> arguments;
    if (match_punct(')'))
        return finish(arguments);
    for (;;) {
        consume_commas();
        CallArgument argument;
        if (check_operator("...")) {
            argument.kind = CallArgument::Kind::Spread;
            argument.line = current_line();
            argument.source_file = m_source_file;
            advance();
            argument.value = TRY(parse_expression_prec(1));
        } else if (starts_named_argument()) {
            argument.kind = CallArgument::Kind::Named;
            // The key parser takes exactly one token here, because the lookahead has ruled out a
            // parenthesised key. The ":" seen by the lookahead is therefore the current token and
            // can be skipped unchecked.
            argument.name = TRY(parse_dict_key_before_colon());
            argument.line = argument.name.line;
            argument.source_file = argument.name.source_file;
            advance(); // ":"
            argument.value = TRY(parse_expression_prec(1));
        } else {
            argument.kind = CallArgument::Kind::Positional;
            argument.value = TRY(parse_expression_prec(1));
            // A positional argument has no token of its own, so its position comes from the value
            // and can be set only after parsing. Spread and named arguments use the position of
            // the "..." or of the name.
            argument.line = argument.value->line;
            argument.source_file = argument.value->source_file;
        }
        arguments.push_back(argument);
        if (match_punct(',')) {
            // One trailing comma is allowed, so "f(a, b,)" passes two arguments. The ")" is
            // consumed here, which is why this exit skips the check at the end of the loop.
            if (match_punct(')'))
                break;
            continue;
        }
        // A named argument may follow without a comma, as in "f(a: 1 b: 2)", because the name and
        // ":" mark its start clearly. Positional and spread arguments still need the comma: "f(a
        // b)" fails at the check for ")".
        if (starts_named_argument())
            continue;
        TRY(expect_punct(')', "Expected ')' after arguments"));
        break;
    }
    return finish(arguments);
}

} // namespace tevo
