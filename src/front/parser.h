#pragma once

// The recursive-descent parser: one Parser per source text, used for one
// parse. Grammar routines live in parser_*.cpp by concern; all of them
// return the node they built or the first syntax error.

#include "common/result.h"
#include "front/ast.h"
#include "front/token.h"

#include <absl/container/flat_hash_set.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {

// The text of any token, for messages and for the grammar places that
// compare text regardless of kind.
std::string token_text(const TokenList& list, const Token& token);

bool is_switch_comparator(std::string_view text);

class Parser {
public:
    // `tokens` must outlive the parser; nodes go into `arena`. `depth`
    // counts nesting already entered by an enclosing parse (templates).
    Parser(const TokenList& tokens, Arena& arena, Symbol source_file, int depth = 0)
        : m_list(tokens), m_tokens(tokens.tokens), m_arena(arena), m_source_file(source_file),
          m_depth(depth) {}

    Result<ast::List<ast::Stmt*>> parse_program(uint32_t& first_line);
    Result<ast::Expr*> parse_expression_root();
    // Whether the parse failed by going past the nesting limit, here or in
    // a template it parsed.
    bool went_too_deep() const { return m_went_too_deep; }

private:
    using Expr = ast::Expr;
    using Stmt = ast::Stmt;

    // Token cursor and checks.
    const Token& current() const { return m_tokens[m_position]; }
    const Token& peek_next() const {
        return m_tokens[m_position + (current().kind == TokenKind::Eof ? 0 : 1)];
    }
    bool at_eof() const { return current().kind == TokenKind::Eof; }
    void advance() {
        if (!at_eof())
            ++m_position;
    }
    uint32_t current_line() const { return current().line; }
    uint32_t previous_line() const { return m_tokens[m_position == 0 ? 0 : m_position - 1].line; }
    bool check_punct(char c) const { return current().is_punct(c); }
    bool check_keyword(std::string_view word) const { return current().is_keyword(word); }
    bool check_operator(std::string_view text) const { return current().is_operator(text); }
    bool match_punct(char c);
    bool match_keyword(std::string_view word);
    Result<void> expect_punct(char c, std::string_view message);
    Result<void> expect_keyword(std::string_view word);
    // The keyword of the enumeration `Keyword` (front/keywords.h) standing
    // here, consumed; none (or an error) when another token stands here.
    template <typename Keyword>
    std::optional<Keyword> match_keyword_of() {
        std::span<const std::string_view> words = spellings_of(Keyword{});
        for (size_t i = 0; i < words.size(); ++i) {
            if (match_keyword(words[i]))
                return static_cast<Keyword>(i);
        }
        return std::nullopt;
    }
    template <typename Keyword>
    Result<Keyword> expect_keyword_of() {
        if (auto keyword = match_keyword_of<Keyword>())
            return *keyword;
        return error_current("Expected keyword");
    }
    Result<void> expect_operator(std::string_view text, std::string_view message);
    Result<Symbol> expect_name(std::string_view message);
    Result<Symbol> expect_identifier(std::string_view message);
    void consume_commas();
    TevoCoreError error_current(std::string message) const;
    std::string current_text() const { return token_text(m_list, current()); }

    // Nesting guard: every recursive grammar entry counts one level, taken
    // with TRY(enter_nesting()) and given back by a NestingScope.
    Result<void> enter_nesting();
    struct NestingScope {
        explicit NestingScope(Parser& parser) : parser(parser) {}
        ~NestingScope() { --parser.m_depth; }
        Parser& parser;
    };

    // Node construction: every node takes the parser's source file unless
    // the rule says otherwise.
    template <typename T>
    T* make(uint32_t line) {
        T* node = m_arena.make<T>();
        node->line = line;
        node->source_file = m_source_file;
        return node;
    }
    template <typename T>
    T* make_at(const Expr* origin) {
        T* node = m_arena.make<T>();
        node->line = origin->line;
        node->source_file = origin->source_file;
        return node;
    }
    template <typename T>
    ast::List<T> finish(const std::vector<T>& items) {
        return m_arena.copy(std::span<const T>(items));
    }
    ast::Position here(uint32_t line) const { return {line, m_source_file}; }
    std::string_view keep(std::string_view text) { return m_arena.copy(text); }

    // Program and blocks.
    Result<ast::BlockStatement*> parse_block_statement();
    Result<ast::BlockStatement*> empty_block(uint32_t line);

    // Statements.
    Result<Stmt*> parse_statement();
    Result<Stmt*> parse_keyword_statement();
    Result<Stmt*> parse_loop_control_statement();
    Result<Stmt*> parse_return_statement();
    Result<Stmt*> parse_throw_statement();
    Result<Stmt*> parse_die_statement();
    Result<Stmt*> parse_variable_declaration();
    Result<Stmt*> parse_unpack_declaration(uint32_t line, bool is_const);
    Result<ast::DeclarationBindingEntry> parse_binding_entry();
    Result<Stmt*> parse_import_declaration();
    Result<Stmt*> apply_trailing_modifier(Stmt* statement);
    Result<void> expect_terminator();

    // Compound statements.
    Result<Stmt*> parse_for_statement();
    Result<Stmt*> parse_if_statement();
    Result<Stmt*> parse_while_statement();
    Result<Stmt*> parse_try_statement();
    Result<ast::CatchClause> parse_catch_clause();
    Result<std::vector<ast::CatchClause>> parse_catch_clauses();
    Result<Stmt*> parse_switch_statement();
    Result<ast::List<Stmt*>> parse_switch_consequent();
    std::optional<Symbol> match_switch_comparator_text();

    // Declarations.
    struct TypedName {
        Symbol declared_type;
        Symbol name;
    };
    Result<TypedName> parse_typed_name();
    Result<ast::Parameter> parse_parameter();
    Result<ast::List<ast::Parameter>> parse_parameter_list();
    Result<Symbol> parse_optional_return_type();
    Result<bool> parse_optional_weak_modifier(std::string_view context);
    Result<ast::List<Symbol>> parse_trait_composition_list();
    Result<Stmt*> parse_function_declaration();
    Result<ast::ClassDeclaration*> parse_class_declaration();
    Result<ast::TraitDeclaration*> parse_trait_declaration();
    Result<ast::FieldDeclaration*> parse_field_declaration();
    Result<ast::MethodDeclaration*> parse_method_declaration(bool statics_allowed);

    // Expressions.
    Result<Expr*> parse_expression() { return parse_expression_prec(1); }
    Result<Expr*> parse_expression_prec(int min_binding_power);
    Result<Expr*> parse_conditional(Expr* test);
    Result<void> check_pipe_directions(const ast::Binary* pipe);
    Result<Expr*> parse_assignment(Expr* target);
    Result<ast::List<Expr*>> parse_expression_list_until_operator(std::string_view terminator);
    Result<Expr*> parse_prefix_expression();
    Result<Expr*> parse_prefix_operator();
    Result<Expr*> parse_grouped_unary();
    Result<Expr*> parse_let_expression();
    Result<Expr*> parse_try_expression();
    Result<Expr*> parse_block_expression();
    Result<Expr*> parse_new_expression();
    Result<Expr*> parse_async_expression();
    Result<Expr*> parse_placeholder_lambda();
    Result<Expr*> parse_primary_expression();
    Result<Expr*> parse_parenthesized_expression();
    Result<Expr*> parse_super_call_expression();
    Result<Expr*> parse_array_literal();
    Result<Expr*> parse_set_or_bag_literal();
    Result<Expr*> parse_dict_literal();
    Result<Expr*> parse_pairlist_literal();
    Result<ast::List<ast::DictEntry>> parse_dict_entries(bool pair_list);
    Result<ast::DictKey> parse_dict_key_before_colon();
    Result<ast::DictKey> parse_dict_key_until_rbrace();
    Result<Expr*> parse_lambda_expression_with_async(bool is_async);
    Result<Expr*> parse_function_expression_with_async(bool is_async);
    Result<ast::List<ast::TemplatePart>>
    parse_template_parts(const std::vector<token::TemplatePart>& pieces);
    Result<Expr*> parse_postfix_suffixes(Expr* expression);
    Result<ast::List<ast::CallArgument>> parse_call_arguments_after_open();
    bool starts_named_argument() const;
    Result<void> check_update_target(const Expr* target, std::string_view op_text);
    // What an assignment or `++`/`--` can write to: a name, an index, a
    // slice, a dict access or a path.
    static bool is_assignable(const Expr* target);

    const TokenList& m_list;
    const std::vector<Token>& m_tokens;
    Arena& m_arena;
    Symbol m_source_file;
    size_t m_position = 0;
    int m_depth;
    bool m_went_too_deep = false;
    std::vector<std::string_view> m_terminators;
    // Pipe nodes that were written in parentheses: the pipe direction check
    // needs to know, and the tree keeps no trace of parentheses.
    absl::flat_hash_set<const Expr*> m_parenthesized_pipes;
};

} // namespace tevo
