// Whole programs through the interpreter, each run four ways (levels 0
// and 2, the fast path on and off) that must print the same: the input
// chooses a short program from a grammar of expressions, statements,
// functions, closures, loops, stores into elements and entries, classes
// and async calls, and a difference between the runs aborts.
//
// Every program ends after a bounded number of steps: loops run a bounded
// number of passes (ranges of a few numbers, while loops counting up to a
// few, item loops over short literals) and nest at most twice; a function,
// async function or method calls routines only with its depth parameter
// less one and returns at depth 0, and each call spends one unit of a
// global fuel, returning at once when none is left. A method calls methods
// of its own class through self, and constructs objects only of classes
// declared before its own. A spawned block is awaited where it is made,
// or made at the top level and awaited by name, so that a task awaits
// only tasks made before it.
//
// Values stay bounded: each statement names variables at most twice, and
// a write inside a loop (or in a function, a closure, a method or a spawned
// block) to a variable declared outside it, or to an element or entry of
// its value, names no variable and calls nothing, so nothing grows by more
// than a constant a pass; a global `~=` replaces a match by no more than
// it takes, and an element stores at most a few dozen places past its
// end. What `:=` and `?:=` store into an element or entry, and what is
// pushed onto a value, names no variable and calls nothing: values are
// counted, so a value put inside itself (or into a scope a closure inside
// it keeps) would outlive the run, which the leak check would report.
// Every capability that reaches outside the process is denied.

#pragma once

#include "runtime/runtime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevo::script_fuzz {

// What a grammar adds to the core one: the modules its programs import,
// and the leaves and forms of their expressions (the core ones first, so
// that an input the core grammar reads makes a program of the same shape).
struct Grammar {
    std::string_view prelude;
    std::span<const std::string_view> leaves;
    std::span<const std::string_view> forms;
    // What a variable starts as when stores are to work on it.
    std::span<const std::string_view> holders;
};

constexpr size_t kStatements = 12;
constexpr int kDepth = 4;
constexpr size_t kRoutines = 4;
constexpr size_t kClasses = 2;
constexpr size_t kMethods = 2;
constexpr size_t kTasks = 2;
constexpr int kLoopNesting = 2;
constexpr int kBlockNesting = 3;
constexpr size_t kBlockStatements = 4;
constexpr int kCallsPerStatement = 2;
constexpr std::string_view kPrelude = "from std/task import yield;\nlet fuel := 40;\n";

// clang-format off
constexpr std::array<std::string_view, 16> kLeaves = {
    "0", "1", "-7", "2.5", "1000", "\"\"", "\"ab\"", "\"é\"", "null", "true",
    "[]", "{}", "[1, \"x\", [2]]", "{ a: 1, b: [] }", "« 1, 2 »", "1 ... 4",
};
// Each "@" takes a sub-expression, each "#" one that names no variable and
// calls nothing, each "%" a key.
constexpr std::array<std::string_view, 33> kForms = {
    "(@ + @)", "(@ - @)", "(@ * @)", "((@) / @)", "(@ mod @)", "(@ ** @)", "(@ _ @)",
    "(@ == @)", "(@ < @)", "(@ eq @)", "(!@)", "(- @)", "[@, @]", "{ k: @, v: @ }",
    "« @, @ »", "length @", "typeof @", "`${@}`", "(@)[@]", "(@ ? @ : @)",
    "(@).keys()", "(@).values()", "(@).sort()", "(@).reverse()", "(@).push(#)", "(@).join(@)",
    "(@).split(@)", "try { (@) } catch { `${e}` }", "(@).get(%)", "(@).get(%, @)", "(@){(%)}",
    "(@){a}", "(@).p",
};
// What an item loop walks: short, so that it runs a few passes at most.
constexpr std::array<std::string_view, 8> kItems = {
    "[]", "\"\"", "null", "\"aé\"", "[1, \"x\", [2]]", "{ b: 1, a: 2 }", "1 ... 3", "[@, @, @]",
};
// What a variable starts as when stores are to work on it: nested
// containers, a pair list, a text.
constexpr std::array<std::string_view, 10> kHolders = {
    "[[1, 2], [3, 4]]", "{ a: { b: 1 }, p: [1, 2] }", "[{ a: 1, b: \"t\" }, \"xy\"]",
    "{ a: 1, b: \"t\", p: null, q: [2] }", "{ a: [[0]], b: { a: {} } }", "{{ a: 1, a: 2 }}",
    "\"héllo\"", "[]", "{}", "[null, -1, \"3\"]",
};
// Every assignment operator but `~=`, which takes a pattern instead.
constexpr std::array<std::string_view, 10> kAssignments = {
    ":=", "+=", "-=", "*=", "×=", "/=", "÷=", "**=", "_=", "?:=",
};
// What `~=` replaces: a global pattern by no more than it matches.
constexpr std::array<std::string_view, 6> kReplacements = {
    "/a/ -> \"b\"", "/\\d+/ -> \"<\" _ m[0] _ \">\"", "/[0-9]/g -> \"#\"", "/x*/g -> \"\"",
    "/é/g -> \"e\"", "/^/ -> \"^\"",
};
// Element positions: inside, past the end, before the start, fractions,
// texts and what is no number at all.
constexpr std::array<std::string_view, 15> kIndexes = {
    "0", "1", "2", "-1", "-2", "-9", "40", "1.5", "-0.5", "\"1\"", "\"-1\"", "\"x\"", "null",
    "true", "1000000000000000",
};
// Entry keys: those written as words name the holders' entries and the
// classes' fields.
constexpr std::array<std::string_view, 4> kWordKeys = {"a", "b", "p", "q"};
constexpr std::array<std::string_view, 8> kKeys = {
    "\"a\"", "\"b\"", "\"p\"", "\"q\"", "\"1\"", "\"\"", "1", "null",
};
// What `get` gives for a missing key, and how a counted entry combines it.
constexpr std::array<std::string_view, 5> kDefaults = {"0", "1", "\"x\"", "null", "[]"};
constexpr std::array<std::string_view, 4> kCountings = {"+", "-", "*", "_"};
// clang-format on

constexpr Grammar kCoreGrammar{"", kLeaves, kForms, kHolders};

// The core table followed by a grammar's own.
template <size_t Core, size_t Own>
constexpr std::array<std::string_view, Core + Own>
extended(const std::array<std::string_view, Core>& core,
         const std::array<std::string_view, Own>& own) {
    std::array<std::string_view, Core + Own> table{};
    std::copy(core.begin(), core.end(), table.begin());
    std::copy(own.begin(), own.end(), table.begin() + Core);
    return table;
}

// What the generator knows a variable holds, where it matters for how
// the variable is used.
enum class Holds {
    Anything,
    // A range loop's variable or a while loop's counter: a small number.
    Counter,
    // A closure made by the program, called with one argument.
    Closure,
    AsyncClosure,
    // An object of one of the program's classes.
    Object,
    // A task spawned at the top level.
    Task,
};

struct Variable {
    std::string name;
    bool assignable = true;
    // How many loops were open around its declaration, in the body that
    // declared it (-1: declared outside the body now generated).
    int loop_depth = 0;
    Holds holds = Holds::Anything;
    // An object's class: its place among the program's classes.
    size_t class_index = 0;
};

// A function, `fN(d, a, b)`, or an async function, `gN(d, a, b)`.
struct Routine {
    std::string name;
    bool async = false;
};

struct ClassShape {
    std::string name;
    size_t methods = 0;
};

class Generator {
public:
    Generator(std::string_view input, const Grammar& grammar)
        : m_input(input), m_grammar(grammar) {}

    std::string program() {
        std::string text(kPrelude);
        text += m_grammar.prelude;
        for (size_t i = 0; i < kStatements && !done(); ++i)
            text += top_level_statement();
        return text;
    }

private:
    bool done() const { return m_at >= m_input.size(); }
    uint8_t next() { return done() ? 0 : static_cast<uint8_t>(m_input[m_at++]); }
    std::string fresh(char prefix) { return prefix + std::to_string(m_names++); }
    template <size_t N>
    std::string pick(const std::array<std::string_view, N>& table) {
        return std::string(table[next() % N]);
    }

    // One statement of the main program: a let that is then said, a
    // declaration, a loop, any statement of a block, or a say.
    std::string top_level_statement() {
        m_references_left = 2;
        m_calls_left = kCallsPerStatement;
        uint8_t choice = next();
        if (choice < 80) {
            std::string name = fresh('v');
            // What fails becomes the text of its error, so the program goes on.
            std::string text =
                "let " + name + " := try { (" + expression(kDepth) + ") } catch { `${e}` };\n";
            text += "try { say " + name + "; } catch { say e; }\n";
            m_variables.push_back({name});
            return text;
        }
        if (choice < 128) {
            switch (choice % 4) {
            case 0:
            case 1:
                if (m_routines.size() < kRoutines)
                    return function_declaration(choice % 4 == 1);
                break;
            case 2:
                if (m_classes.size() < kClasses)
                    return class_declaration();
                break;
            default:
                if (m_tasks < kTasks)
                    return task_declaration();
                break;
            }
        }
        if (choice < 240) {
            size_t declared = m_variables.size();
            std::string text = choice < 176 ? loop(0) : statement(0, 0);
            // A failure ends the run: most statements that declare nothing
            // go on after one, so that the statements after them run too.
            if (m_variables.size() == declared && choice % 8 != 0)
                return "try {\n" + text + "}\ncatch { say e; }\n";
            return text;
        }
        return "say " + expression(kDepth) + ";\n";
    }

    // `function fN(d, a, b)` or `async function gN(d, a, b)`.
    std::string function_declaration(bool async) {
        std::string name = (async ? "g" : "f") + std::to_string(m_routines.size());
        std::vector<Variable> outside = enter_body();
        m_routines.push_back({name, async}); // it may call itself
        std::string text = (async ? "async function " : "function ") + name + "(d, a, b) {\n";
        bool async_allowed = std::exchange(m_async_allowed, async);
        text += routine_body() + "}\n";
        m_async_allowed = async_allowed;
        m_variables = std::move(outside);
        return text;
    }

    // The body of a routine or method `(d, a, b)`: it spends fuel and
    // returns at depth 0, so that its calls of itself and of those before
    // it end.
    std::string routine_body() {
        size_t scope = m_variables.size();
        // Parameters are constants.
        m_variables.push_back({"d", false, 0, Holds::Counter});
        m_variables.push_back({"a", false});
        m_variables.push_back({"b", false});
        bool in_function = std::exchange(m_in_function, true);
        std::string text = "fuel -= 1;\nreturn a if d <= 0 or fuel <= 0;\n";
        text += statements(0, 0);
        m_references_left = 2;
        m_calls_left = kCallsPerStatement;
        text += "(" + expression(kDepth) + ")\n";
        m_in_function = in_function;
        m_variables.resize(scope);
        return text;
    }

    // `class KN` with the fields p and q, a constructor that sets them and
    // methods `mN(d, a, b)` that read and write them and call each other
    // through self. Fields outlive a call, so they are written as names
    // declared outside the body are.
    std::string class_declaration() {
        std::string name = "K" + std::to_string(m_classes.size());
        size_t methods = 1 + next() % kMethods;
        std::vector<Variable> outside = enter_body();
        std::string text = "class " + name + " {\nlet p := " + closed_expression(1) +
                           ";\nlet q := " + closed_expression(1) + ";\n";
        m_variables.push_back({"p", true, -1});
        m_variables.push_back({"q", true, -1});
        m_variables.push_back({"self", false, -1});
        m_self_methods = methods;
        bool async_allowed = std::exchange(m_async_allowed, false);
        text += "method __build__() {\n" + statements(0, 1) + "}\n";
        for (size_t k = 0; k < methods; ++k) {
            m_self_methods = k + 1; // it may call itself
            text += "method m" + std::to_string(k) + "(d, a, b) {\n" + routine_body() + "}\n";
        }
        m_self_methods = 0;
        m_async_allowed = async_allowed;
        m_variables = std::move(outside);
        m_classes.push_back({name, methods});
        return text + "}\n";
    }

    // `let tN := spawn { ... }` in the main program, awaited where it is
    // named (see expression) or never, then cancelled when the run ends.
    std::string task_declaration() {
        std::string name = "t" + std::to_string(m_tasks++);
        std::string text = "let " + name + " := " + spawned(0) + ";\n";
        m_variables.push_back({name, false, 0, Holds::Task});
        return text;
    }

    // A spawned block: statements of its own, which may await, and may
    // return inside a function; its value is that of its last one, in
    // parentheses so that a Dict literal is not read as a block.
    std::string spawned(int blocks) {
        std::vector<Variable> outside = enter_body();
        bool async_allowed = std::exchange(m_async_allowed, true);
        std::string text = "spawn {\n" + statements(0, blocks + 1);
        m_references_left = 2;
        m_calls_left = kCallsPerStatement;
        text += "(" + expression(2) + ")\n}";
        m_async_allowed = async_allowed;
        m_variables = std::move(outside);
        return text;
    }

    // The variables a body of its own sees (a function's, a closure's, a
    // method's, a spawned block's): those declared so far, now outside
    // it, so that writes to them name no variable; and no closure, so
    // that only the statements beside a closure call it and no closure
    // calls another.
    std::vector<Variable> enter_body() {
        std::vector<Variable> outside = m_variables;
        std::erase_if(m_variables, [](const Variable& variable) {
            return variable.holds == Holds::Closure || variable.holds == Holds::AsyncClosure;
        });
        for (Variable& variable : m_variables)
            variable.loop_depth = -1;
        return outside;
    }

    // Up to a few statements of a block, in the variables' scope.
    std::string statements(int loops, int blocks) {
        size_t scope = m_variables.size();
        std::string text;
        size_t count = next() % (kBlockStatements + 1);
        for (size_t i = 0; i < count && !done(); ++i)
            text += statement(loops, blocks);
        m_variables.resize(scope);
        return text;
    }

    std::string block(int loops, int blocks) {
        return "{\n" + statements(loops, blocks + 1) + "}\n";
    }

    std::string statement(int loops, int blocks) {
        m_references_left = 2;
        m_calls_left = kCallsPerStatement;
        uint8_t choice = next();
        switch (choice % 16) {
        case 0:
        case 1: {
            std::string name = fresh('v');
            bool constant = choice % 32 == 1;
            std::string text =
                (constant ? "const " : "let ") + name + " := " + expression(kDepth) + ";\n";
            m_variables.push_back({name, !constant, loops});
            return text;
        }
        case 2: return write(loops);
        case 3: return "say " + expression(kDepth) + ";\n";
        case 4: return closure(loops, blocks);
        case 5:
            if (m_in_function)
                return "return " + expression(kDepth) + " if " + expression(2) + ";\n";
            return "say " + expression(2) + ";\n";
        case 6:
            if (loops > 0)
                return std::string(choice % 32 == 6 ? "next" : "last") + " if " + expression(2) +
                       ";\n";
            return write(loops);
        case 7:
            if (blocks >= kBlockNesting)
                return write(loops);
            return "if (" + expression(2) + ") " + block(loops, blocks) + "else " +
                   block(loops, blocks);
        case 8:
            if (blocks >= kBlockNesting)
                return write(loops);
            return "try " + block(loops, blocks) + "catch { say e; }\n";
        case 9:
            if (blocks >= kBlockNesting)
                return write(loops);
            return block(loops, blocks);
        case 10: return element_store(loops);
        case 11: return counting_store(loops);
        case 12: return holder_declaration(loops);
        case 13:
            // A yield lets the spawned blocks that wait run a turn.
            if (!m_async_allowed)
                return write(loops);
            if (blocks >= kBlockNesting || choice % 32 == 13)
                return "await { yield() };\n";
            return "say await { " + spawned(blocks) + " };\n";
        default: return loop(loops);
        }
    }

    // An update of an assignable variable; inside a loop (or a body) to
    // one declared outside it, what it combines names no variable.
    std::string write(int loops) {
        std::vector<const Variable*> targets;
        for (const Variable& variable : m_variables)
            if (variable.assignable)
                targets.push_back(&variable);
        if (targets.empty())
            return "say " + expression(2) + ";\n";
        const Variable& target = *targets[next() % targets.size()];
        std::string name = target.name;
        return update(name, false, closed_for(target, loops)) + ";\n";
    }

    static bool closed_for(const Variable& target, int loops) {
        return target.loop_depth < loops || target.loop_depth < 0;
    }

    // An update of a target by any assignment operator, `~=`, `++` or `--`.
    // What `:=` and `?:=` store into an element is closed, so that no value
    // is put inside itself; where `closed`, so is every value.
    std::string update(const std::string& target, bool into_element, bool closed) {
        uint8_t choice = next();
        size_t form = choice % (kAssignments.size() + 3);
        if (form == kAssignments.size())
            return target + " ~= " + pick(kReplacements);
        if (form > kAssignments.size()) {
            std::string_view step = form == kAssignments.size() + 1 ? "++" : "--";
            return choice >= 128 ? std::string(step) + target : target + std::string(step);
        }
        std::string_view op = kAssignments[form];
        bool stores = op == ":=" || op == "?:=";
        std::string value =
            closed || (stores && into_element) ? closed_expression(kDepth) : expression(kDepth);
        return target + " " + std::string(op) + " " + value;
    }

    // An update of an element or entry of a variable's value, one or two
    // levels down, which is said, caught, or followed by the variable.
    std::string element_store(int loops) {
        if (m_variables.empty())
            return write(loops);
        Variable base = m_variables[next() % m_variables.size()];
        std::string target = base.name + accessor();
        if (next() % 2 == 0)
            target += accessor();
        std::string text = update(target, true, closed_for(base, loops));
        switch (next() % 4) {
        case 0: return "say (" + text + ");\n";
        case 1: return "try { " + text + "; } catch { say e; }\n";
        case 2:
            if (base.holds == Holds::Anything || base.holds == Holds::Object)
                return text + ";\nsay " + base.name + ";\n";
            [[fallthrough]];
        default: return text + ";\n";
        }
    }

    // `t{k} := t.get("k", n) op v`: an entry counted from what get finds,
    // or from its default where the key is missing.
    std::string counting_store(int loops) {
        if (m_variables.empty())
            return write(loops);
        Variable base = m_variables[next() % m_variables.size()];
        std::string container = base.name;
        if (next() % 4 == 0)
            container += accessor();
        std::string word = pick(kWordKeys);
        std::string target_key = "{" + word + "}";
        std::string get_key = "\"" + word + "\"";
        switch (next() % 3) {
        case 0: break;
        case 1:
            get_key = key_expression();
            target_key = "{(" + get_key + ")}";
            break;
        default: get_key = key_expression(); break;
        }
        if (next() % 4 != 0)
            get_key += ", " + pick(kDefaults);
        std::string op = pick(kCountings);
        std::string value = closed_for(base, loops) ? closed_expression(1) : expression(1);
        return container + target_key + " := " + container + ".get(" + get_key + ") " + op + " " +
               value + ";\n";
    }

    // An element `[i]` or an entry `{k}` of a value.
    std::string accessor() {
        if (next() % 2 == 0)
            return "[" + index() + "]";
        if (next() % 2 == 0)
            return "{" + pick(kWordKeys) + "}";
        return "{(" + key_expression() + ")}";
    }

    std::string index() {
        uint8_t choice = next();
        if (choice % 6 == 0)
            for (const Variable& variable : m_variables)
                if (variable.holds == Holds::Counter)
                    return variable.name;
        return pick(kIndexes);
    }

    // A key of `get` or of a computed entry: a text, a number, or what a
    // variable holds.
    std::string key_expression() {
        uint8_t choice = next();
        if (choice % 4 == 0 && m_references_left > 0 && !m_variables.empty()) {
            const Variable& variable = m_variables[next() % m_variables.size()];
            if (variable.holds == Holds::Anything || variable.holds == Holds::Counter) {
                --m_references_left;
                return variable.name;
            }
        }
        return std::string(kKeys[choice % kKeys.size()]);
    }

    // A variable for stores to work on: nested containers, another name
    // for a variable's value (an Array or Dict then has two holders), the
    // value inside a new Array (its table then shared by two values), or
    // an object of one of the classes.
    std::string holder_declaration(int loops) {
        std::string name = fresh('v');
        Variable variable{name, true, loops};
        std::string value(m_grammar.holders[next() % m_grammar.holders.size()]);
        uint8_t choice = next();
        if (choice % 4 == 1 && !m_variables.empty()) {
            const Variable& held = m_variables[next() % m_variables.size()];
            // A closure or task inside a value would keep the scope that
            // holds the value.
            bool plain = held.holds == Holds::Anything || held.holds == Holds::Counter ||
                         held.holds == Holds::Object;
            if (choice % 8 == 1 && plain) {
                value = "[" + held.name + "]";
            } else {
                value = held.name;
                if (held.holds != Holds::Counter) {
                    variable.holds = held.holds;
                    variable.class_index = held.class_index;
                }
            }
        } else if (choice % 4 == 2 && !m_classes.empty()) {
            variable.class_index = next() % m_classes.size();
            variable.holds = Holds::Object;
            value = "new " + m_classes[variable.class_index].name + "(";
            if (choice % 8 == 2)
                value += "p: " + closed_expression(1) + ", q: " + closed_expression(1);
            value += ")";
        }
        m_variables.push_back(variable);
        return "let " + name + " := " + value + ";\n";
    }

    // A closure held by a const: an expression of its parameter, one that
    // updates a name or an element it captures, an async one awaited where
    // it is called, or a body of statements of its own that spends fuel as
    // a function does.
    std::string closure(int loops, int blocks) {
        std::string name = fresh('c');
        std::string parameter = fresh('x');
        std::vector<Variable> outside = enter_body();
        m_variables.push_back({parameter, false});
        std::string text = "const " + name + " := ";
        Holds holds = Holds::Closure;
        uint8_t choice = next();
        bool async_allowed = std::exchange(m_async_allowed, choice % 4 == 1);
        if (choice % 4 == 3 && blocks < kBlockNesting) {
            bool in_function = std::exchange(m_in_function, true);
            text += "function (" + parameter + ") {\nfuel -= 1;\nreturn null if fuel <= 0;\n";
            text += statements(0, blocks + 1);
            m_references_left = 2;
            text += "return " + expression(2) + ";\n}";
            m_in_function = in_function;
        } else if (choice % 4 == 2) {
            text += "fn (" + parameter + ") -> (" + captured_update() + ")";
        } else if (choice % 4 == 1) {
            text += "async fn (" + parameter + ") -> " + expression(kDepth - 1);
            holds = Holds::AsyncClosure;
        } else {
            text += "fn (" + parameter + ") -> " + expression(kDepth - 1);
        }
        m_async_allowed = async_allowed;
        m_variables = std::move(outside);
        m_variables.push_back({name, false, loops, holds});
        return text + ";\n";
    }

    // An update of a captured assignable name or of an element of any
    // captured value (all of them declared outside the closure).
    std::string captured_update() {
        std::vector<const Variable*> names;
        for (const Variable& variable : m_variables)
            if (variable.assignable)
                names.push_back(&variable);
        const Variable& base = m_variables[next() % m_variables.size()];
        if (names.empty() || next() % 2 == 0)
            return update(base.name + accessor(), true, true);
        return update(names[next() % names.size()]->name, false, true);
    }

    // A range, while or item loop of a few passes, unless loops nest too
    // deep already.
    std::string loop(int loops) {
        if (loops >= kLoopNesting)
            return "say " + expression(2) + ";\n";
        size_t scope = m_variables.size();
        std::string text;
        uint8_t choice = next();
        switch (choice % 3) {
        case 0: {
            std::string name = fresh('i');
            text = "for (" + name + " in " + bound() + " ... " + bound() + ") {\n";
            m_variables.push_back({name, false, loops + 1, Holds::Counter});
            break;
        }
        case 1: {
            std::string counter = fresh('w');
            std::string limit = std::to_string(next() % 4);
            text = "let " + counter + " := 0;\n";
            m_variables.push_back({counter, false, loops, Holds::Counter});
            if (choice % 2 == 0)
                text += "while (" + counter + " < " + limit + ") {\n" + counter + " += 1;\n";
            else
                text += "while (true) {\n" + counter + " += 1;\nlast if " + counter + " > " +
                        limit + ";\n";
            break;
        }
        default: {
            std::string name = fresh('e');
            std::string items;
            for (char c : pick(kItems)) {
                if (c == '@')
                    items += expression(1);
                else
                    items += c;
            }
            text = "for (" + name + " in " + items + ") {\n";
            m_variables.push_back({name, true, loops + 1});
            break;
        }
        }
        text += statements(loops + 1, 0) + "}\n";
        m_variables.resize(scope);
        if (choice % 3 == 2 && next() % 2 == 0)
            text += "else " + block(loops, 0);
        return text;
    }

    // A range's end: a small literal or a counter of a loop around.
    std::string bound() {
        uint8_t choice = next();
        for (const Variable& variable : m_variables)
            if (variable.holds == Holds::Counter && choice % 5 == 0)
                return variable.name;
        return std::to_string(static_cast<int>(choice % 5) - 1);
    }

    std::string expression(int depth) {
        uint8_t choice = next();
        if (depth == 0 || choice < 96) {
            if (!m_variables.empty() && m_references_left > 0 && choice % 3 == 0 &&
                m_references_left--)
                return reference(m_variables[next() % m_variables.size()], depth);
            return std::string(m_grammar.leaves[choice % m_grammar.leaves.size()]);
        }
        if (choice >= 224 && m_calls_left > 0) {
            std::string text = call(depth);
            if (!text.empty())
                return text;
        }
        std::string_view form = m_grammar.forms[choice % m_grammar.forms.size()];
        std::string text;
        for (char c : form) {
            if (c == '@')
                text += expression(depth - 1);
            else if (c == '#')
                text += closed_expression(depth - 1);
            else if (c == '%')
                text += key_expression();
            else
                text += c;
        }
        return text;
    }

    // A variable named in an expression: a closure is called, an async
    // closure's call and a task are awaited where async code may await,
    // and named as they are elsewhere.
    std::string reference(const Variable& variable, int depth) {
        if (!m_async_allowed &&
            (variable.holds == Holds::AsyncClosure || variable.holds == Holds::Task))
            return variable.name;
        switch (variable.holds) {
        case Holds::Closure:
            return variable.name + "(" + expression(depth > 0 ? depth - 1 : 0) + ")";
        case Holds::AsyncClosure:
            return "(await { " + variable.name + "(" + expression(depth > 0 ? depth - 1 : 0) +
                   ") })";
        case Holds::Task: return "(await { " + variable.name + " })";
        default: return variable.name;
        }
    }

    // A call of a routine, of a method of the class being declared
    // through self, or of a method of an object a variable holds; with the
    // depth parameter less one where it is in sight. Empty where there is
    // nothing to call.
    std::string call(int depth) {
        std::vector<Routine> callees;
        for (const Routine& routine : m_routines)
            if (m_async_allowed || !routine.async)
                callees.push_back(routine);
        for (size_t k = 0; k < m_self_methods; ++k)
            callees.push_back({"self.m" + std::to_string(k)});
        for (const Variable& variable : m_variables)
            if (variable.holds == Holds::Object)
                for (size_t k = 0; k < m_classes[variable.class_index].methods; ++k)
                    callees.push_back({variable.name + ".m" + std::to_string(k)});
        if (callees.empty())
            return {};
        --m_calls_left;
        Routine callee = callees[next() % callees.size()];
        std::string depth_argument = sees_depth() ? "d - 1" : std::to_string(next() % 4);
        std::string first = expression(depth - 1);
        std::string text =
            callee.name + "(" + depth_argument + ", " + first + ", " + expression(depth - 1) + ")";
        return callee.async ? "(await { " + text + " })" : text;
    }

    // Whether a routine's depth parameter is in sight, which its calls
    // then lower.
    bool sees_depth() const {
        return std::any_of(m_variables.begin(), m_variables.end(),
                           [](const Variable& variable) { return variable.name == "d"; });
    }

    // An expression that names no variable and calls nothing: a routine
    // may hand back any value it sees.
    std::string closed_expression(int depth) {
        int references_left = std::exchange(m_references_left, 0);
        int calls_left = std::exchange(m_calls_left, 0);
        std::string text = expression(depth);
        m_references_left = references_left;
        m_calls_left = calls_left;
        return text;
    }

    std::string_view m_input;
    const Grammar& m_grammar;
    size_t m_at = 0;
    std::vector<Variable> m_variables;
    size_t m_names = 0;
    std::vector<Routine> m_routines;
    std::vector<ClassShape> m_classes;
    // The methods of the class being declared that its bodies may call.
    size_t m_self_methods = 0;
    size_t m_tasks = 0;
    bool m_in_function = false;
    // Whether `await` may stand here: at the top level, in async functions
    // and closures and in spawned blocks.
    bool m_async_allowed = true;
    int m_references_left = 0;
    int m_calls_left = 0;
};

// What a run printed, and how it ended.
inline std::string outcome_of(const std::string& program, uint8_t level, bool fast_path) {
    RuntimePolicy policy;
    policy.denied_capabilities = {"fs", "net", "perl", "js", "proc", "db", "clib", "gui", "worker"};
    Runtime runtime = Runtime::with_policy({}, std::move(policy));
    CompileOptions options = runtime.compile_options();
    options.optimization = OptimizationOptions::for_level(level);
    runtime.set_compile_options(std::move(options));
    runtime.set_echo_output(false);
    runtime.set_fast_path(fast_path);
    Result<ExecutionOutput> result =
        runtime.run_script_source_with_args_and_source_file_inner(program, {}, std::nullopt);
    std::string text = runtime.output().stdout_text;
    text += "\n[stderr]\n" + runtime.output().stderr_text;
    if (result.is_error())
        text += "\n[error] " + result.error().display();
    return text;
}

// Runs the program the input makes in the grammar four ways, aborting
// where one prints other than the first.
inline int run_four_ways(const uint8_t* data, size_t size, const Grammar& grammar) {
    std::string program = Generator({reinterpret_cast<const char*>(data), size}, grammar).program();
    // To cut down a program the fuzzer found: with TEVO_FUZZ_PROGRAM
    // naming a file, that file's text is what runs.
    if (const char* file = std::getenv("TEVO_FUZZ_PROGRAM")) {
        std::ifstream in(file, std::ios::binary);
        program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // To see what the grammar makes: every program and what it printed.
    static const bool show = std::getenv("TEVO_FUZZ_SHOW") != nullptr;
    if (show)
        std::fprintf(stderr, "--- program\n%s", program.c_str());
    const std::string first = outcome_of(program, 0, true);
    if (show)
        std::fprintf(stderr, "--- outcome\n%s\n", first.c_str());
    for (uint8_t level : {0, 2}) {
        for (bool fast_path : {true, false}) {
            if (level == 0 && fast_path)
                continue;
            std::string other = outcome_of(program, level, fast_path);
            if (other != first) {
                std::fprintf(stderr,
                             "level %d with the fast path %s differs from level 0 with it on.\n"
                             "--- program\n%s--- level 0, fast path on\n%s\n--- the other\n%s\n",
                             level, fast_path ? "on" : "off", program.c_str(), first.c_str(),
                             other.c_str());
                std::abort();
            }
        }
    }
    return 0;
}

} // namespace tevo::script_fuzz
