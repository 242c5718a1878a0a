// Statements, blocks and declarations.

#include "common/names.h"
#include "passes/source_renderer.h"
#include "passes/source_renderer_writer.h"

namespace tevo::codegen {

using namespace ast;

namespace {

// Words that open a statement of their own kind when a statement starts
// with them.
bool is_statement_word(std::string_view word) {
    // Words are compared whole and case-sensitively, so "if" matches but "iffy" and "If" do not.
    static constexpr std::string_view kWords[] = {
        "if",    "let",   "const",  "for",    "try",  "from",  "async",    "function",
        "class", "trait", "while",  "switch", "die",  "throw", "return",   "say",
        "print", "warn",  "assert", "debug",  "next", "last",  "continue",
    };
    for (std::string_view candidate : kWords) {
        if (candidate == word)
            return true;
    }
    return false;
}

// Bytes from 0x80 up count as part of a word, which keeps a multi-byte UTF-8 letter attached to
// the ASCII before it: "ifé" is one word, not "if" plus something else. The cast matters because
// char may be signed, and such bytes would then compare as negative.
bool is_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whether an expression's text, at the start of a statement, would be read
// as something else: a block, a statement of another kind, or (after a
// closing brace) a division.
bool misread_at_statement_start(std::string_view text) {
    // front() must not be called on an empty view.
    if (text.empty())
        return false;
    if (text.front() == '{' || text.front() == '/')
        return true;
    // Measures the leading word and looks up just that. "if (x)" gives end = 2 and the word "if",
    // a match; "iffy + 1" gives "iffy", no match; "(a)" gives end = 0 and is left alone.
    size_t end = 0;
    while (end < text.size() && is_word_character(text[end]))
        ++end;
    return end > 0 && is_statement_word(text.substr(0, end));
}

// A module path is read back as the texts of its tokens joined: names
// joined by "/" read back as written; any other path (spaces, quotes,
// brackets, the words "try" and "import") is written as a string, whose
// content is its text.
bool reads_back_unquoted(std::string_view path) {
    bool segment_start = true;
    size_t segment_begin = 0;
    // Runs one step past the last character so that the end of the path closes the final segment
    // as a "/" would. "std/io2" passes with the segments "std" and "io2"; "a//b", "a/" and the
    // empty path each produce an empty segment and fail.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string_view segment = path.substr(segment_begin, i - segment_begin);
            if (segment.empty() || segment == "try" || segment == "import")
                return false;
            segment_begin = i + 1;
            segment_start = true;
            continue;
        }
        char c = path[i];
        // Digits are accepted only after a segment's first character, so "io2" passes and "2d"
        // fails. Letters outside ASCII fail too, which sends such paths to the quoted form.
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(!segment_start && c >= '0' && c <= '9'))
            return false;
        segment_start = false;
    }
    return true;
}

// The text is written first and judged afterwards, because its first characters may come from an
// operand nested deep on the left. The parentheses then go around the whole expression, so text
// starting with "{" becomes "({...})".
void statement_expression(Writer& writer, const Expr* expression) {
    size_t start = writer.out.size();
    writer.expression(expression, 0);
    if (misread_at_statement_start(std::string_view(writer.out).substr(start)))
        writer.parenthesize_since(start);
}

// A statement the trailing "for", "if" and "unless" may follow.
bool takes_modifier(const Stmt* statement) {
    // These are the kinds that inner_part writes directly, without its default branch. Keep the
    // two lists in step, as is_trailing_for relies on this one before handing a statement over.
    switch (statement->kind) {
    case StmtKind::ReturnStatement:
    case StmtKind::LoopControlStatement:
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement:
    case StmtKind::KeywordStatement:
    case StmtKind::ExpressionStatement: return true;
    default: return false;
    }
}

// The for loop that a trailing "for" makes: the topic as a constant and a
// body without a scope of its own holding the one statement.
bool is_trailing_for(const ForStatement* loop) {
    // Each condition guards something the trailing form has no place to write: a non-constant
    // topic, an else block, a scope, or a second statement. The size test must come before
    // statements[0] is read.
    return loop->variable == names().topic && loop->is_const && !loop->else_block &&
           !loop->body->needs_lexical_scope && loop->body->statements.size() == 1 &&
           takes_modifier(loop->body->statements[0]);
}

// A topic loop's iterable, which must not read as a loop variable and
// "in", nor as a declaration.
bool misread_as_loop_header(const Expr* iterable, std::string_view text) {
    if (is<LetExpression>(iterable))
        return true;
    // For "x in y" the leading word ends at 1 and the rest starts with " in ", so the caller
    // writes "for ( (x in y) )". For "items" nothing follows the word, and for "(x in y)" there is
    // no leading word, so neither gets further parentheses.
    size_t end = 0;
    while (end < text.size() && is_word_character(text[end]))
        ++end;
    return end > 0 && text.substr(end).starts_with(" in ");
}

} // namespace

// The statement without indentation and without its final ";", as the
// part before a trailing modifier.
static void inner_part(Writer& writer, const Stmt* statement) {
    // Callers supply what comes next: a plain statement adds ";", a trailing conditional adds its
    // keyword and test, and a trailing loop adds " for " and the iterable. Writing ";" here would
    // cut those forms in two.
    std::string& out = writer.out;
    switch (statement->kind) {
    case StmtKind::ReturnStatement:
        out += "return";
        // A return without a value is the bare word, with no space after it.
        if (auto* argument = as<ReturnStatement>(statement)->argument) {
            out += ' ';
            writer.expression(argument, 0);
        }
        return;
    case StmtKind::LoopControlStatement:
        out += spelling(as<LoopControlStatement>(statement)->keyword);
        return;
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement:
        // Both kinds are read through ThrowStatement, so the kind decides the word and nothing
        // else.
        out += statement->kind == StmtKind::ThrowStatement ? "throw " : "die ";
        writer.expression(static_cast<const ThrowStatement*>(statement)->argument, 0);
        return;
    case StmtKind::KeywordStatement: {
        auto* keyword = as<KeywordStatement>(statement);
        out += spelling(keyword->keyword);
        bool first = true;
        // The first argument is set off by a space and later ones by commas, as in "say a, b".
        // With no arguments the keyword stands alone.
        for (const Expr* argument : keyword->arguments) {
            out += first ? " " : ", ";
            first = false;
            writer.expression(argument, 0);
        }
        return;
    }
    case StmtKind::ExpressionStatement:
        // The other kinds listed above begin with their own keyword, so this is the one whose
        // opening text needs the misreading check.
        statement_expression(writer, as<ExpressionStatement>(statement)->expression);
        return;
    default: {
        // Reached from PostfixConditionalStatement, whose inner statement is not limited to the
        // kinds above. The statement is rendered separately so that its closing ";" can be dropped
        // before the modifier follows: "return if a;" is added as "return if a". The view points
        // into other.out, so it must be used while that writer is alive.
        Writer other;
        other.statement(statement, 0);
        std::string_view text = other.out;
        while (!text.empty() && text.back() == ';')
            text.remove_suffix(1);
        out += text;
        return;
    }
    }
}

// The opening brace goes wherever the text stands, since the caller has already written the start
// of the line; just the closing brace is indented here. No newline follows "}", which lets callers
// add "else", "catch" or their own line end. An empty block still takes two lines.
void Writer::block(const BlockStatement* block, size_t indentation) {
    out += "{\n";
    for (const Stmt* statement : block->statements) {
        this->statement(statement, indentation + 1);
        out += '\n';
    }
    tabs(indentation);
    out += '}';
}

void Writer::expression_block(const BlockStatement* block) {
    // expression() carries no indentation to pass on, so the statements get one tab and the brace
    // none, however deep the surrounding statement is.
    this->block(block, 0);
}

void Writer::catch_clause(const CatchClause& clause, size_t indentation) {
    out += "catch";
    // The type and the name are each optional, giving "catch (E e)", "catch (E)" or "catch (e)".
    // The space between them is written only when both are present. Without a binding the
    // parentheses are left out as well.
    if (clause.binding) {
        out += " (";
        if (clause.binding->declared_type)
            out += clause.binding->declared_type.view();
        if (clause.binding->declared_type && clause.binding->name)
            out += ' ';
        if (clause.binding->name)
            out += clause.binding->name.view();
        out += ')';
    }
    out += ' ';
    block(clause.body, indentation);
}

namespace {

void function_declaration(Writer& writer, const FunctionDeclaration* function, size_t indentation) {
    std::string& out = writer.out;
    if (function->is_async)
        out += "async ";
    out += "function ";
    out += function->name.view();
    // A predeclaration ends at the name, as in "function f;". The parameters, return type and body
    // are not read on this path.
    if (function->is_predeclared) {
        out += ';';
        return;
    }
    out += ' ';
    writer.parameter_list(function->params);
    if (function->return_type) {
        out += " -> ";
        out += function->return_type.view();
    }
    out += ' ';
    writer.block(function->body, indentation);
}

// Writes the field on the current line, for example "let T name with a, b := value but weak;". The
// caller has already written the tabs and adds the newline.
void field_declaration(Writer& writer, const FieldDeclaration* field) {
    std::string& out = writer.out;
    out += binding_spelling(field->is_const);
    out += ' ';
    if (field->declared_type) {
        out += field->declared_type.view();
        out += ' ';
    }
    out += field->name.view();
    for (size_t i = 0; i < field->accessors.size(); ++i) {
        out += i == 0 ? " with " : ", ";
        out += field->accessors[i].view();
    }
    if (field->default_value) {
        out += " := ";
        writer.value_before_weak(field->default_value, field->is_weak_storage);
    }
    // Tested apart from the default value, since a weak field may have none: "let x but weak;".
    if (field->is_weak_storage)
        out += " but weak";
    out += ';';
}

void method_declaration(Writer& writer, const MethodDeclaration* method, size_t indentation) {
    std::string& out = writer.out;
    if (method->is_static)
        out += "static ";
    if (method->is_async)
        out += "async ";
    out += "method ";
    out += method->name.view();
    // As for functions, a predeclared method stops at its name, but "static" and "async" have been
    // written by then and are kept.
    if (method->is_predeclared) {
        out += ';';
        return;
    }
    out += ' ';
    writer.parameter_list(method->params);
    if (method->return_type) {
        out += " -> ";
        out += method->return_type.view();
    }
    out += ' ';
    writer.block(method->body, indentation);
}

// Writes a class or trait body, starting with the space that separates it from the heading. Nested
// classes and traits go back through the Writer's declaration methods, which call this again one
// level deeper.
void members(Writer& writer, List<ClassMember> body, size_t indentation) {
    writer.out += " {\n";
    for (const ClassMember& member : body) {
        // The tabs for a member's first line are written here for all kinds, so the functions
        // called below must not add their own. They take indentation + 1 for their inner lines and
        // closing brace.
        writer.tabs(indentation + 1);
        switch (member.kind) {
        case ClassMember::Kind::Field: field_declaration(writer, member.field); break;
        case ClassMember::Kind::Method:
            method_declaration(writer, member.method, indentation + 1);
            break;
        case ClassMember::Kind::Class:
            writer.class_declaration(member.class_declaration, indentation + 1);
            break;
        case ClassMember::Kind::Trait:
            writer.trait_declaration(member.trait_declaration, indentation + 1);
            break;
        }
        writer.out += '\n';
    }
    writer.tabs(indentation);
    writer.out += '}';
}

void binding_entry(Writer& writer, const DeclarationBindingEntry& entry) {
    std::string& out = writer.out;
    // The key is dropped when it is an identifier equal to the bound name: key a and name a give
    // "a", key a and name b give "a: b". Any other kind of key is written out even if its text
    // matches, and so is the key of a name that is a keyword.
    bool shorthand = entry.key.kind == DictKey::Kind::Identifier && entry.key.name == entry.name &&
                     !is_keyword_text(entry.name.view());
    if (!shorthand) {
        writer.key(entry.key);
        out += ": ";
    }
    if (entry.declared_type) {
        out += entry.declared_type.view();
        out += ' ';
    }
    out += entry.name.view();
    if (entry.default_value) {
        out += " := ";
        writer.value_before_weak(entry.default_value, entry.is_weak_storage);
    }
    if (entry.is_weak_storage)
        out += " but weak";
}

} // namespace

void Writer::class_declaration(const ClassDeclaration* declaration, size_t indentation) {
    out += "class ";
    out += declaration->name.view();
    if (declaration->base) {
        out += " extends ";
        out += declaration->base.view();
    }
    // The first trait is introduced by " with " and the others by commas, as in "class A extends B
    // with T, U".
    for (size_t i = 0; i < declaration->traits.size(); ++i) {
        out += i == 0 ? " with " : ", ";
        out += declaration->traits[i].view();
    }
    // The shorthand form has no braces: it closes with ";" after the base and traits, and the body
    // is not visited.
    if (declaration->shorthand) {
        out += ';';
        return;
    }
    members(*this, declaration->body, indentation);
}

void Writer::trait_declaration(const TraitDeclaration* declaration, size_t indentation) {
    out += "trait ";
    out += declaration->name.view();
    if (declaration->shorthand) {
        out += ';';
        return;
    }
    members(*this, declaration->body, indentation);
}

// Writes one statement and leaves the line open; whoever lists statements adds the newline.
// Blocks, declarations and loops come back here for nested statements with a larger indentation,
// while expressions go to expression().
void Writer::statement(const Stmt* node, size_t indentation, bool indent) {
    // Leaving out the tabs affects the first line alone. Inner lines and closing braces still use
    // the indentation, which keeps an "else if" chain aligned with its first "if".
    if (indent)
        tabs(indentation);
    switch (node->kind) {
    case StmtKind::Block: block(as<BlockStatement>(node), indentation); return;
    case StmtKind::VariableDeclaration: {
        auto* declaration = as<VariableDeclaration>(node);
        out += binding_spelling(declaration->is_const);
        out += ' ';
        if (declaration->declared_type) {
            out += declaration->declared_type.view();
            out += ' ';
        }
        out += declaration->name.view();
        // Without an initial value the declaration ends after the name, or after " but weak" if
        // the storage is weak.
        if (declaration->init) {
            out += " := ";
            value_before_weak(declaration->init, declaration->is_weak_storage);
        }
        if (declaration->is_weak_storage)
            out += " but weak";
        out += ';';
        return;
    }
    case StmtKind::VariableUnpackDeclaration: {
        auto* declaration = as<VariableUnpackDeclaration>(node);
        out += binding_spelling(declaration->is_const);
        out += " { ";
        bool first = true;
        for (const DeclarationBindingEntry& entry : declaration->pattern.entries) {
            if (!first)
                out += ", ";
            first = false;
            binding_entry(*this, entry);
        }
        out += " } := ";
        // An unpacking declaration must have an initial value: unlike the plain form above, this
        // is not tested for null.
        expression(declaration->init, 0);
        out += ';';
        return;
    }
    case StmtKind::FunctionDeclaration:
        function_declaration(*this, as<FunctionDeclaration>(node), indentation);
        return;
    case StmtKind::ClassDeclaration:
        class_declaration(as<ClassDeclaration>(node), indentation);
        return;
    case StmtKind::TraitDeclaration:
        trait_declaration(as<TraitDeclaration>(node), indentation);
        return;
    case StmtKind::ImportDeclaration: {
        auto* import = as<ImportDeclaration>(node);
        out += "from ";
        std::string_view path = import->source.view();
        // A path such as std/io is written bare, while one such as "my lib" contains a space and
        // goes through quote_string.
        out += reads_back_unquoted(path) ? std::string(path) : quote_string(path);
        out += ' ';
        if (import->try_mode)
            out += "try ";
        out += "import ";
        if (import->import_all) {
            out += '*';
        } else {
            bool first = true;
            for (const ImportSpecifier& specifier : import->specifiers) {
                if (!first)
                    out += ", ";
                first = false;
                out += specifier.imported.view();
                // The alias is written only when it differs: a imported as a gives "a", a imported
                // as b gives "a as b".
                if (specifier.local != specifier.imported) {
                    out += " as ";
                    out += specifier.local.view();
                }
            }
        }
        // The condition follows the whole import list, inside the same statement, so it must be
        // written before the ";".
        if (import->condition) {
            out += ' ';
            out += spelling(import->condition->keyword);
            out += ' ';
            expression(import->condition->test, 0);
        }
        out += ';';
        return;
    }
    case StmtKind::IfStatement: {
        auto* branch = as<IfStatement>(node);
        out += "if ( ";
        expression(branch->test, 0);
        out += " ) ";
        block(branch->consequent, indentation);
        if (!branch->alternate)
            return;
        out += '\n';
        tabs(indentation);
        out += "else";
        // A block stays on the "else" line. Another if continues that line at the same
        // indentation, so a long chain does not drift to the right. Any other statement goes on
        // its own line, one tab deeper.
        if (is<BlockStatement>(branch->alternate)) {
            out += ' ';
            block(as<BlockStatement>(branch->alternate), indentation);
        } else if (is<IfStatement>(branch->alternate)) {
            out += ' ';
            statement(branch->alternate, indentation, false);
        } else {
            out += '\n';
            statement(branch->alternate, indentation + 1);
        }
        return;
    }
    case StmtKind::WhileStatement:
        out += "while ( ";
        expression(as<WhileStatement>(node)->test, 0);
        out += " ) ";
        block(as<WhileStatement>(node)->body, indentation);
        return;
    case StmtKind::ForStatement: {
        auto* loop = as<ForStatement>(node);
        if (loop->variable == names().topic) {
            // The topic cannot be declared by name: write the forms that
            // make a topic loop.
            if (is_trailing_for(loop)) {
                inner_part(*this, loop->body->statements[0]);
                out += " for ";
                expression(loop->iterable, 0);
                out += ';';
                return;
            }
            out += "for ( ";
            // The iterable has to be written before it can be judged, so its starting offset is
            // kept for adding parentheses afterwards.
            size_t start = out.size();
            expression(loop->iterable, 0);
            if (misread_as_loop_header(loop->iterable, std::string_view(out).substr(start)))
                parenthesize_since(start);
            out += " ) ";
        } else {
            out += "for ( ";
            // A loop that declares its variable gives "for ( let x in items )" or the constant
            // form. One that does not gives "for ( x in items )", with no binding word.
            if (loop->declares) {
                out += binding_spelling(loop->is_const);
                out += ' ';
            }
            out += loop->variable.view();
            out += " in ";
            expression(loop->iterable, 0);
            out += " ) ";
        }
        // Shared by the topic and the named forms, which differ only in the heading.
        block(loop->body, indentation);
        if (loop->else_block) {
            out += '\n';
            tabs(indentation);
            out += "else ";
            block(loop->else_block, indentation);
        }
        return;
    }
    case StmtKind::SwitchStatement: {
        auto* switch_statement = as<SwitchStatement>(node);
        out += "switch ( ";
        expression(switch_statement->discriminant, 0);
        // The comparator stands once in the heading, after the subject, and is separate from the
        // operators that single case values may carry below.
        if (switch_statement->comparator) {
            out += " : ";
            out += switch_statement->comparator.view();
        }
        out += " ) {\n";
        for (const SwitchCase& switch_case : switch_statement->cases) {
            tabs(indentation + 1);
            out += "case ";
            for (size_t i = 0; i < switch_case.values.size(); ++i) {
                if (i > 0)
                    out += ", ";
                // The operator list may be shorter than the value list, so the index is checked
                // before the entry is read. An empty entry also means the value has no operator of
                // its own.
                bool has_operator = i < switch_case.operators.size() && switch_case.operators[i];
                if (has_operator) {
                    out += switch_case.operators[i].view();
                    out += ' ';
                }
                size_t start = out.size();
                expression(switch_case.values[i], 0);
                // A value that starts like a comparator would be read as one.
                if (!has_operator && out[start] == '~')
                    parenthesize_since(start);
            }
            // Labels sit one level inside the switch and their statements two. A case without
            // statements leaves just its label line.
            out += ":\n";
            for (const Stmt* statement : switch_case.consequent) {
                this->statement(statement, indentation + 2);
                out += '\n';
            }
        }
        // The default is written after all cases. It is tested for presence, not for content, so
        // an empty default body still produces its label.
        if (switch_statement->default_body) {
            tabs(indentation + 1);
            out += "default:\n";
            for (const Stmt* statement : *switch_statement->default_body) {
                this->statement(statement, indentation + 2);
                out += '\n';
            }
        }
        tabs(indentation);
        out += '}';
        return;
    }
    case StmtKind::TryStatement: {
        auto* try_statement = as<TryStatement>(node);
        out += "try ";
        block(try_statement->body, indentation);
        // Each handler starts a new line at the indentation of "try". With no handlers the
        // statement ends at the closing brace of its body.
        for (const CatchClause& clause : try_statement->handlers) {
            out += '\n';
            tabs(indentation);
            catch_clause(clause, indentation);
        }
        return;
    }
    case StmtKind::PostfixConditionalStatement: {
        auto* conditional = as<PostfixConditionalStatement>(node);
        // The inner statement comes without its ";", then the keyword and test follow, as in
        // "return x unless y;". The single ";" at the end closes both.
        inner_part(*this, conditional->statement);
        out += ' ';
        out += spelling(conditional->keyword);
        out += ' ';
        expression(conditional->test, 0);
        out += ';';
        return;
    }
    case StmtKind::ReturnStatement:
    case StmtKind::LoopControlStatement:
    case StmtKind::ThrowStatement:
    case StmtKind::DieStatement:
    case StmtKind::KeywordStatement:
    case StmtKind::ExpressionStatement:
        // The same six kinds that takes_modifier lists; inner_part writes each of them directly,
        // so the ";" added here is the first.
        inner_part(*this, node);
        out += ';';
        return;
    }
}

std::string render_block(const BlockStatement* block) {
    Writer writer;
    writer.block(block, 0);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // text would be copied.
    return std::move(writer.out);
}

std::string render_class_declaration(const ClassDeclaration* declaration) {
    Writer writer;
    writer.class_declaration(declaration, 0);
    return std::move(writer.out);
}

std::string render_trait_declaration(const TraitDeclaration* declaration) {
    Writer writer;
    writer.trait_declaration(declaration, 0);
    return std::move(writer.out);
}

// The indentation applies to the first line too, and the result has no newline at its end.
std::string render_statement(const Stmt* statement, size_t indentation) {
    Writer writer;
    writer.statement(statement, indentation);
    return std::move(writer.out);
}

// Unlike render_statement, this ends every statement with a newline, the last one included. An
// empty list gives an empty string.
std::string render_statements(List<Stmt*> statements) {
    Writer writer;
    for (const Stmt* statement : statements) {
        writer.statement(statement, 0);
        writer.out += '\n';
    }
    return std::move(writer.out);
}

} // namespace tevo::codegen
