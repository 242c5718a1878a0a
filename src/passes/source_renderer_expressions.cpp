// Expressions, their parentheses, and the quoting of literals.

#include "common/names.h"
#include "common/number_text.h"
#include "front/lexer.h"
#include "front/number.h"
#include "front/operator_facts.h"
#include "passes/source_renderer.h"
#include "passes/source_renderer_writer.h"

#include <cmath>
#include <fmt/format.h>

namespace tevo::codegen {

using namespace ast;

namespace {

// Postfix forms (calls, members, indexes) bind at this level.
constexpr int kPostfixLevel = 20;
constexpr int kUnaryLevel = kUnaryBindingPower;
// Serves two ways. As the level of a text it means that precedence asks for no parentheses; as the
// level asked of an operand it forces them around looser forms such as an assignment, while a
// plain name stays bare.
constexpr int kNoLevel = 100;

// The binding level of a binary operator as the parser reads it; an
// operation without a spelling reads as a comparison.
int binary_level(BinaryOp op) {
    return op == BinaryOp::Unsupported ? 9 : facts(op).binding_power;
}

// Tells operators spelled as words from symbols, because a word needs a blank before its operand
// or the two would run together into one name. An empty spelling counts as a symbol.
bool is_word_operator(std::string_view op) {
    for (char c : op) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
            return false;
    }
    return !op.empty();
}

// A number literal's source text and binding level. A literal that
// folding made may hold a value no digits spell: it is written as the
// expression that computes it.
struct NumberSource {
    // May carry its own parentheses, as "(0 / 0)" does.
    std::string text;
    // Is kUnaryLevel when the text starts with a minus sign made here, and kNoLevel otherwise.
    int level;
};

// The literal's own spelling is kept as long as it still reads back as the stored number; a new
// text is made just for values that have moved away from it.
NumberSource number_source(const NumberLiteral* literal) {
    double read = 0;
    // Equality alone is not enough. Zero and negative zero compare equal, hence the sign test, and
    // not-a-number is unequal even to itself, hence the isnan pair. With the spelling "0" and a
    // stored negative zero, the signs differ, so the old spelling is dropped and a negation is
    // written below.
    if (!literal->converts ||
        (parse_number_literal(literal->value, read) &&
         std::signbit(read) == std::signbit(literal->number) &&
         (read == literal->number || (std::isnan(read) && std::isnan(literal->number)))))
        return {std::string(literal->value), kNoLevel};
    double value = literal->number;
    // Tested before the sign, since a not-a-number can carry a sign bit and would otherwise be
    // written as a negation.
    if (std::isnan(value))
        return {"(0 / 0)", kNoLevel};
    if (std::isinf(value))
        return {value > 0 ? "(1 / 0)" : "(-1 / 0)", kNoLevel};
    // The sign bit is used instead of a comparison with zero so that negative zero keeps its
    // minus. For -2.5 the text is "-" followed by the text of 2.5, and it binds like a unary
    // operator.
    if (std::signbit(value)) {
        std::string text = "-";
        append_number_text(text, -value);
        return {std::move(text), kUnaryLevel};
    }
    return {number_text(value), kNoLevel};
}

// How tightly an expression's own text binds; kNoLevel when it never
// needs parentheses for precedence.
int own_level(const Expr* node) {
    // Higher numbers bind tighter. An assignment (1) as the last operand of a conditional, which
    // asks for 3, gets parentheses because 1 < 3; at level 0 no form gets them.
    switch (node->kind) {
    case ExprKind::Assignment: return 1;
    case ExprKind::Binary: return binary_level(as<Binary>(node)->op);
    case ExprKind::Ternary:
    case ExprKind::DefinedOr: return 3;
    case ExprKind::Unary: return kUnaryLevel;
    // A body or initializer reaches as far right as it can: whatever
    // follows them must not be read as part of them.
    case ExprKind::LetExpression: return as<LetExpression>(node)->init ? 1 : kUnaryLevel;
    case ExprKind::Lambda: return 1;
    // Asks number_source again so that the level fits the text that will be written: a negative
    // number counts as a unary form, others as a plain literal.
    case ExprKind::NumberLiteral: return number_source(as<NumberLiteral>(node)).level;
    // Try, do, await and spawn land here too, so their level alone does not protect them before a
    // suffix; needs_parentheses treats them separately.
    default: return kNoLevel;
    }
}

// Forms that end without a closing token of their own cannot take postfix
// suffixes.
bool needs_parentheses(const Expr* node, int level) {
    // The comparison is strict, so a form of the same level stays bare. Callers that must separate
    // equal levels ask for one more, as the Binary case does to keep the grouping of a - (b - c).
    if (own_level(node) < level)
        return true;
    // Reached by forms that bind tightly enough. The four kinds below are written bare as operands
    // of looser operators but in parentheses before a call, a member or an index, and also when
    // kNoLevel is asked for.
    if (level >= kPostfixLevel) {
        switch (node->kind) {
        case ExprKind::TryExpression:
        case ExprKind::DoExpression:
        case ExprKind::AwaitExpression:
        case ExprKind::SpawnExpression: return true;
        default: return false;
        }
    }
    return false;
}

// Recognises the lambda that can be written as "-> body". The short form has no room for a type, a
// default, "..." or another name, so every condition must hold or that part would be lost from the
// text. The async flag is not looked at here: the Lambda case tests it first.
bool is_synthetic_here_lambda(const Lambda* lambda) {
    if (lambda->params.size() != 1)
        return false;
    const Parameter& parameter = lambda->params[0];
    return parameter.name == names().topic && parameter.optional && !parameter.variadic &&
           !parameter.declared_type && !parameter.default_value;
}

// Whether the operand of "new" reads back as the class part of the form:
// a primary expression followed by member and dict accesses only.
bool is_new_callee(const Expr* node) {
    // Follows the object side down to the innermost expression. A chain such as a.b{k} ends at the
    // name a and is accepted, while f().C meets a call on the way and is refused, so the caller
    // puts it in parentheses.
    switch (node->kind) {
    case ExprKind::MemberAccess: return is_new_callee(as<MemberAccess>(node)->object);
    case ExprKind::DictAccess: return is_new_callee(as<DictAccess>(node)->object);
    case ExprKind::Identifier:
    case ExprKind::StringLiteral:
    case ExprKind::BinaryStringLiteral:
    case ExprKind::RegexLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NullLiteral:
    case ExprKind::ArrayLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::BagLiteral:
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral:
    case ExprKind::TemplateLiteral:
    case ExprKind::FunctionExpression:
    case ExprKind::SuperCall: return true;
    // A negative number is written with a leading minus and is no primary expression, so it is
    // refused.
    case ExprKind::NumberLiteral: return own_level(node) == kNoLevel;
    default: return false;
    }
}

// Whether the last word of a text is one of the language's words: a "/"
// after it would open a regular expression rather than divide.
bool ends_with_keyword(std::string_view text) {
    // Scans back over the last word of the text. Bytes from 0x80 up count as part of the word, so
    // a name with non-ASCII letters is not cut in the middle and its tail taken for a keyword. The
    // cast to unsigned char is required, since isalnum is undefined for negative values.
    size_t end = text.size();
    size_t start = end;
    while (start > 0) {
        unsigned char c = static_cast<unsigned char>(text[start - 1]);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80))
            break;
        --start;
    }
    if (start == end)
        return false;
    // Just the text is judged, so a member name spelled like a keyword counts as well; the caller
    // then writes a pair of parentheses that does not change the tree.
    return is_keyword_text(text.substr(start));
}

// The sign an operand's text starts with at the unary level, if any: only
// a unary operator or a negative number start that way, every other form
// starts with a name, a literal or a parenthesis.
char leading_sign(const Expr* operand) {
    // For a word operator this yields its first letter, which would_merge ignores.
    if (is<Unary>(operand)) {
        std::string_view op = as<Unary>(operand)->op_text.view();
        return op.empty() ? '\0' : op.front();
    }
    if (is<NumberLiteral>(operand) &&
        number_source(as<NumberLiteral>(operand)).level == kUnaryLevel)
        return '-';
    return '\0';
}

// Symbol operators written directly before their operand must not merge
// with the operand's first character into another operator ("- -x").
bool would_merge(std::string_view op, char first) {
    // Any pairing of plus and minus counts, so "+" before "-x" gets a blank too. With "!" before
    // "-x" the last character is no sign and the text stays "!-x".
    if (op.empty())
        return false;
    char last = op.back();
    return (last == '-' || last == '+') && (first == '-' || first == '+');
}

// Each character is looked at once, so a backslash added here is not escaped again.
void append_template_text(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '`': out += "\\`"; break;
        // Text from a triple-backtick template may hold line breaks, which
        // a one-line template can only hold escaped.
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // A dollar sign matters just before a brace, where it would open an interpolation. "$5"
        // stays as it is, while "${" becomes "\${": the escaped dollar here, then the brace
        // through the default case.
        case '$':
            if (i + 1 < text.size() && text[i + 1] == '{')
                out += "\\$";
            else
                out += '$';
            break;
        default: out += c;
        }
    }
}

} // namespace

// Asks the lexer itself, so there is no second list of keywords to keep in step. Two tokens are
// expected, the word and the one that closes the list, and the comparison with the whole name
// refuses input from which the lexer dropped something, such as blanks around a keyword. Text that
// fails to lex is no keyword.
bool is_keyword_text(std::string_view name) {
    Result<TokenList> tokens = lex(name);
    return !tokens.is_error() && tokens.value().tokens.size() == 2 &&
           tokens.value().tokens[0].kind == TokenKind::Keyword &&
           tokens.value().tokens[0].text == name;
}

// Bytes other than these five, the parts of UTF-8 sequences included, go out unchanged.
std::string quote_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string quote_regex_pattern(std::string_view pattern) {
    return std::string(pattern);
}

std::string render_call_key(const DictKey& key) {
    Writer writer;
    // Shares Writer::key with dict literals, named arguments and dict accesses, so a key has the
    // same text wherever it appears.
    writer.key(key);
    return std::move(writer.out);
}

std::string render_expr(const Expr* expression, uint8_t level) {
    Writer writer;
    writer.expression(expression, level);
    // The text is a member of the writer, not a local variable, so a plain return would copy it;
    // std::move hands its buffer over.
    return std::move(writer.out);
}

// Names go out bare and are not checked here. The parentheses around a computed key already
// delimit it, so the expression inside is written at level 0.
void Writer::key(const DictKey& key) {
    switch (key.kind) {
    case DictKey::Kind::Identifier: out += key.name.view(); return;
    case DictKey::Kind::StringLiteral: out += quote_string(key.value); return;
    case DictKey::Kind::Expression:
        out += '(';
        expression(key.expression, 0);
        out += ')';
        return;
    }
}

// Each value stands between a comma or bracket on either side, so level 0 is enough and even an
// assignment stays bare. A positional a, a spread b and a named k with value 1 give "( a, ...b, k:
// 1 )".
void Writer::call_arguments(List<CallArgument> arguments) {
    if (arguments.empty()) {
        out += "()";
        return;
    }
    out += "( ";
    bool first = true;
    for (const CallArgument& argument : arguments) {
        if (!first)
            out += ", ";
        first = false;
        switch (argument.kind) {
        case CallArgument::Kind::Positional: break;
        case CallArgument::Kind::Spread: out += "..."; break;
        case CallArgument::Kind::Named:
            key(argument.name);
            out += ": ";
            break;
        }
        expression(argument.value, 0);
    }
    out += " )";
}

// The parts of a parameter have a fixed order: "...", type, name, "?", default. A Number x with
// default 1 followed by a variadic rest gives "( Number x := 1, ...rest )".
void Writer::parameter_list(List<Parameter> params) {
    if (params.empty()) {
        out += "()";
        return;
    }
    out += "( ";
    bool first = true;
    for (const Parameter& parameter : params) {
        if (!first)
            out += ", ";
        first = false;
        if (parameter.variadic)
            out += "...";
        if (parameter.declared_type) {
            out += parameter.declared_type.view();
            out += ' ';
        }
        out += parameter.name.view();
        if (parameter.optional)
            out += '?';
        if (parameter.default_value) {
            out += " := ";
            expression(parameter.default_value, 0);
        }
    }
    out += " )";
}

void Writer::value_before_weak(const Expr* value, bool weak) {
    // An assignment or let-expression would take the modifier itself, and
    // so would one at the end of a lambda body.
    const Expr* tail = value;
    // A lambda's body runs to the end of its text, so what stands last in nested lambdas is the
    // innermost body, and that is what would meet the modifier.
    while (is<Lambda>(tail))
        tail = as<Lambda>(tail)->body;
    bool takes_modifier = is<Assignment>(tail) || is<LetExpression>(tail);
    // The parentheses go around the whole value, not around the tail: a lambda ending in an
    // assignment has level 1, below kNoLevel, and is enclosed from its first word on.
    expression(value, weak && takes_modifier ? kNoLevel : 0);
}

// Writes one node and, through recursion, its operands. The opening parenthesis is written before
// the switch and its partner after it, so a case must leave with break; a return would lose the
// closing one.
void Writer::expression(const Expr* node, int level) {
    bool parenthesize = needs_parentheses(node, level);
    if (parenthesize)
        out += '(';
    switch (node->kind) {
    case ExprKind::Identifier: out += as<Identifier>(node)->name.view(); break;
    case ExprKind::NumberLiteral: out += number_source(as<NumberLiteral>(node)).text; break;
    case ExprKind::StringLiteral: out += quote_string(as<StringLiteral>(node)->value); break;
    case ExprKind::BinaryStringLiteral: {
        out += '\'';
        // Read as unsigned char so that bytes from 0x80 up compare and print as positive numbers.
        // Printable ASCII goes out as it is, apart from the escaped marks, and other bytes as two
        // hex digits: 0xE9 becomes \xE9 and 0x00 becomes \x00.
        for (unsigned char byte : as<BinaryStringLiteral>(node)->bytes) {
            switch (byte) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"':
            case '$':
            case '\'':
            case '/':
            case '\\':
            case '`':
                out += '\\';
                out += static_cast<char>(byte);
                break;
            default:
                if (byte < 0x20 || byte > 0x7E)
                    fmt::format_to(std::back_inserter(out), "\\x{:02X}", byte);
                else
                    out += static_cast<char>(byte);
            }
        }
        out += '\'';
        break;
    }
    case ExprKind::RegexLiteral: {
        auto* regex = as<RegexLiteral>(node);
        out += '/';
        // A pattern without interpolation has no parts and is kept whole in pattern; otherwise
        // text and "${ }" pieces are written in their order.
        if (regex->parts.empty()) {
            out += quote_regex_pattern(regex->pattern);
        } else {
            for (const TemplatePart& part : regex->parts) {
                if (part.kind == TemplatePart::Kind::Text) {
                    out += quote_regex_pattern(part.value);
                } else {
                    out += "${ ";
                    expression(part.expression, 0);
                    out += " }";
                }
            }
        }
        out += '/';
        out += regex->flags.view();
        break;
    }
    case ExprKind::BooleanLiteral: out += as<BooleanLiteral>(node)->value ? "true" : "false"; break;
    case ExprKind::NullLiteral: out += "null"; break;
    case ExprKind::ArrayLiteral:
    case ExprKind::SetLiteral:
    case ExprKind::BagLiteral: {
        std::string_view open = node->kind == ExprKind::ArrayLiteral ? "[ "
                                : node->kind == ExprKind::SetLiteral ? "<< "
                                                                     : "<<< ";
        std::string_view close = node->kind == ExprKind::ArrayLiteral ? " ]"
                                 : node->kind == ExprKind::SetLiteral ? " >>"
                                                                      : " >>>";
        // The opening and closing marks each carry a blank, so an empty array comes out as "[  ]"
        // with two.
        out += open;
        // Inside "<< >>" and "<<< >>>" a shift operator would close the
        // literal early: elements that bind as loosely as a shift (or
        // looser) are parenthesised there.
        int element_level =
            node->kind == ExprKind::ArrayLiteral ? 0 : binary_level(BinaryOp::ShiftRight) + 1;
        // The count tells the Binary case that it writes inside a set, at any depth. A shift
        // within a call's arguments gets no parentheses from the element level, yet its ">>" could
        // still close the set, so it is respelled there. The old count is put back after the
        // elements, or text following the set would be respelled too.
        int sets_around = open_sets;
        if (node->kind == ExprKind::SetLiteral)
            ++open_sets;
        bool first = true;
        // The cast relies on set and bag nodes having the layout of ArrayLiteral, which is why the
        // kind is not checked through as<> here.
        for (const Expr* element : static_cast<const ArrayLiteral*>(node)->elements) {
            if (!first)
                out += ", ";
            first = false;
            expression(element, element_level);
        }
        open_sets = sets_around;
        out += close;
        break;
    }
    case ExprKind::DictLiteral:
    case ExprKind::PairListLiteral: {
        bool pairs = node->kind == ExprKind::PairListLiteral;
        out += pairs ? "{{ " : "{ ";
        bool first = true;
        // Pair lists are read through DictLiteral in the same way. Entries are written in stored
        // order with nothing merged, so repeated keys survive.
        for (const DictEntry& entry : static_cast<const DictLiteral*>(node)->entries) {
            if (!first)
                out += ", ";
            first = false;
            key(entry.key);
            out += ": ";
            expression(entry.value, 0);
        }
        out += pairs ? " }}" : " }";
        break;
    }
    case ExprKind::TemplateLiteral:
        out += '`';
        for (const TemplatePart& part : as<TemplateLiteral>(node)->parts) {
            if (part.kind == TemplatePart::Kind::Text) {
                // Text parts alone are escaped; an interpolated expression is source text already
                // and escaping it would change it.
                append_template_text(out, part.value);
            } else {
                out += "${ ";
                expression(part.expression, 0);
                out += " }";
            }
        }
        out += '`';
        break;
    case ExprKind::Unary: {
        auto* unary = as<Unary>(node);
        std::string_view op = unary->op_text.view();
        // The argument list in the source belongs to the whole "new" form, so the call is taken
        // apart here and its arguments are written last, after the traits. A call of C with
        // argument a and traits T and U gives "new C with T, U( a )".
        if (unary->op == UnaryOp::New && is<Call>(unary->argument)) {
            auto* call = as<Call>(unary->argument);
            out += "new ";
            // Without parentheses the first argument list would be read as the constructor's. A
            // callee that is itself the call f() is therefore written "new (f())()". Level 0
            // suffices, as the callee is either a primary form or enclosed here.
            bool bare = is_new_callee(call->callee);
            out += bare ? "" : "(";
            expression(call->callee, 0);
            out += bare ? "" : ")";
            if (!unary->traits.empty()) {
                out += " with ";
                for (size_t i = 0; i < unary->traits.size(); ++i) {
                    if (i > 0)
                        out += ", ";
                    out += unary->traits[i].view();
                }
            }
            call_arguments(call->arguments);
            break;
        }
        out += op;
        // The operand is asked for at the unary level itself, so a nested unary operator stays
        // bare, as in "!!x", while looser operations are enclosed.
        if (is_word_operator(op)) {
            out += ' ';
            expression(unary->argument, kUnaryLevel);
        } else if (would_merge(op, leading_sign(unary->argument))) {
            // A blank keeps the two signs apart without adding a level of
            // nesting for the parser, as parentheses would.
            out += ' ';
            expression(unary->argument, kUnaryLevel);
        } else {
            expression(unary->argument, kUnaryLevel);
        }
        break;
    }
    case ExprKind::Binary: {
        auto* binary = as<Binary>(node);
        std::string_view op = binary->op_text.view();
        int own = binary_level(binary->op);
        bool right_associative = facts(binary->op).right_associative;
        // A pipe of the other direction as an operand of a pipe must be
        // written in parentheses.
        auto operand_level = [&](const Expr* operand, int base) {
            if (is_pipe(binary->op) && is<Binary>(operand) && is_pipe(as<Binary>(operand)->op) &&
                as<Binary>(operand)->op != binary->op)
                return kNoLevel;
            return base;
        };
        // Marks where the left operand's text begins, so that it can be examined and wrapped after
        // it has been written.
        size_t before_left = out.size();
        // The side on which the operator groups is asked for its own level, the other for one
        // more. So a - b - c needs no parentheses for its left operand, while a - (b - c) keeps
        // them on the right; a right-associative operator swaps the two.
        expression(binary->left, operand_level(binary->left, right_associative ? own + 1 : own));
        // Written as "/" after a keyword, the operator would read as a
        // pattern's opening.
        if (op == "/" && ends_with_keyword(std::string_view(out).substr(before_left))) {
            std::string left = out.substr(before_left);
            out.resize(before_left);
            out += '(';
            out += left;
            out += ')';
        }
        out += ' ';
        // The pipes and, inside a set, a right shift are written in the
        // one spelling that cannot read as something else there.
        bool other_spelling =
            is_pipe(binary->op) || (binary->op == BinaryOp::ShiftRight && open_sets > 0);
        // Outside the special cases the operator keeps the spelling stored in the tree. A right
        // shift inside a set becomes "»", and a pipe takes its canonical form.
        out += !other_spelling                      ? op
               : binary->op != BinaryOp::ShiftRight ? facts(binary->op).canonical
                                                    : "»";
        out += ' ';
        expression(binary->right, operand_level(binary->right, right_associative ? own : own + 1));
        break;
    }
    case ExprKind::Ternary: {
        auto* ternary = as<Ternary>(node);
        // A conditional in the condition must stay apart from this one.
        expression(ternary->test, 4);
        out += " ? ";
        expression(ternary->consequent, 0);
        out += " : ";
        // A conditional has level 3 itself, so one in this place stays bare and a ? b : c ? d : e
        // reads back with the second nested in the first. The middle operand is delimited by "?"
        // and ":" and needs no level.
        expression(ternary->alternate, 3);
        break;
    }
    // Groups to the right like the conditional: a ?: b ?: c stands for a ?: (b ?: c), and the
    // other grouping has its left side in parentheses.
    case ExprKind::DefinedOr:
        expression(as<DefinedOr>(node)->left, 4);
        out += " ?: ";
        expression(as<DefinedOr>(node)->right, 3);
        break;
    case ExprKind::Assignment: {
        auto* assignment = as<Assignment>(node);
        size_t before_left = out.size();
        expression(assignment->left, 1);
        // The slash of "/=" has the same trouble after a keyword as a division sign, so the target
        // is wrapped in the same way.
        if (assignment->op_text == "/=" &&
            ends_with_keyword(std::string_view(out).substr(before_left))) {
            std::string left = out.substr(before_left);
            out.resize(before_left);
            out += '(' + left + ')';
        }
        out += ' ';
        out += assignment->op_text.view();
        out += ' ';
        if (assignment->is_weak_write) {
            value_before_weak(assignment->right, true);
            out += " but weak";
        } else {
            // An assignment on the right has the level asked for and stays bare, so chained
            // assignments nest to the right without parentheses.
            expression(assignment->right, 1);
        }
        break;
    }
    case ExprKind::Call:
        // The callee must be a complete form before its argument list. A lambda has level 1, below
        // 20, so calling one gives "(fn ( x ) -> x)( 1 )"; without the parentheses the call would
        // become part of the body.
        expression(as<Call>(node)->callee, kPostfixLevel);
        call_arguments(as<Call>(node)->arguments);
        break;
    case ExprKind::MemberAccess:
        expression(as<MemberAccess>(node)->object, kPostfixLevel);
        out += '.';
        out += as<MemberAccess>(node)->member.view();
        break;
    // Writes two bracketed groups, the computed member name and then the arguments, as in "a.( n
    // )( x )". The second is written even when empty.
    case ExprKind::DynamicMemberCall: {
        auto* call = as<DynamicMemberCall>(node);
        expression(call->object, kPostfixLevel);
        out += ".( ";
        expression(call->member, 0);
        out += " )";
        call_arguments(call->arguments);
        break;
    }
    case ExprKind::Index:
        expression(as<Index>(node)->object, kPostfixLevel);
        out += '[';
        expression(as<Index>(node)->index, 0);
        out += ']';
        break;
    // Either bound may be null and is then left out, but the colon stays, because it is what tells
    // a slice from an index: "a[1:]", "a[:]".
    case ExprKind::Slice: {
        auto* slice = as<Slice>(node);
        expression(slice->object, kPostfixLevel);
        out += '[';
        if (slice->start)
            expression(slice->start, 0);
        out += ':';
        if (slice->end)
            expression(slice->end, 0);
        out += ']';
        break;
    }
    case ExprKind::DictAccess: {
        auto* access = as<DictAccess>(node);
        expression(access->object, kPostfixLevel);
        out += '{';
        // A computed key is always parenthesised: bare, a lone name or
        // text would read back as a literal key.
        key(access->key);
        out += '}';
        break;
    }
    case ExprKind::PostfixUpdate:
        expression(as<PostfixUpdate>(node)->argument, kPostfixLevel);
        out += as<PostfixUpdate>(node)->op_text.view();
        break;
    // The order of the tests matters: an async lambda of the short shape must keep its full form,
    // since "-> " has no place for the async mark.
    case ExprKind::Lambda: {
        auto* lambda = as<Lambda>(node);
        if (lambda->is_async) {
            out += "async fn ";
            parameter_list(lambda->params);
            out += " -> ";
        } else if (is_synthetic_here_lambda(lambda)) {
            out += "-> ";
        } else {
            out += "fn ";
            parameter_list(lambda->params);
            out += " -> ";
        }
        // The body needs no parentheses of its own at level 0; it is the lambda's low level that
        // makes an operator around it enclose the whole.
        expression(lambda->body, 0);
        break;
    }
    case ExprKind::FunctionExpression: {
        auto* function = as<FunctionExpression>(node);
        if (function->is_async)
            out += "async ";
        out += "function ";
        parameter_list(function->params);
        // The return type is optional and written just when the tree has one, so an untyped
        // function does not gain an annotation.
        if (function->return_type) {
            out += " -> ";
            out += function->return_type.view();
        }
        out += ' ';
        expression_block(function->body);
        break;
    }
    // Written in the order keyword, type, name, initializer, modifier. A binding without an
    // initializer can still be weak, and then "but weak" follows the name directly.
    case ExprKind::LetExpression: {
        auto* let = as<LetExpression>(node);
        out += binding_spelling(let->is_const);
        out += ' ';
        if (let->declared_type) {
            out += let->declared_type.view();
            out += ' ';
        }
        out += let->name.view();
        if (let->init) {
            out += " := ";
            value_before_weak(let->init, let->is_weak_storage);
        }
        if (let->is_weak_storage)
            out += " but weak";
        break;
    }
    case ExprKind::TryExpression: {
        auto* try_expression = as<TryExpression>(node);
        out += "try ";
        expression_block(try_expression->body);
        // Handlers keep their stored order and follow the body on the same line, each after a
        // blank, as this is an expression within a larger line.
        for (const CatchClause& clause : try_expression->handlers) {
            out += ' ';
            catch_clause(clause, 0);
        }
        break;
    }
    case ExprKind::DoExpression:
    case ExprKind::AwaitExpression:
    case ExprKind::SpawnExpression:
        out += node->kind == ExprKind::DoExpression      ? "do "
               : node->kind == ExprKind::AwaitExpression ? "await "
                                                         : "spawn ";
        // The three kinds differ in their leading word alone here; the cast relies on await and
        // spawn nodes sharing the layout of DoExpression.
        expression_block(static_cast<const DoExpression*>(node)->body);
        break;
    case ExprKind::SuperCall:
        out += "super";
        call_arguments(as<SuperCall>(node)->arguments);
        break;
    }
    if (parenthesize)
        out += ')';
}

} // namespace tevo::codegen
