// Whole programs through the interpreter, each run four ways (levels 0
// and 2, the fast path on and off) that must print the same: the input
// chooses a short program from a grammar of expressions, statements,
// functions, closures and loops, and a difference between the runs aborts.
//
// Every program ends after a bounded number of steps: loops run a bounded
// number of passes (ranges of a few numbers, while loops counting up to a
// few, item loops over short literals) and nest at most twice; a function
// calls functions only with its depth parameter less one and returns at
// depth 0, and each call spends one unit of a global fuel, returning at
// once when none is left. Values stay bounded: each statement names
// variables at most twice, and a write inside a loop (or in a function) to
// a variable declared outside it names no variable, so nothing grows by
// more than a constant a pass. What is pushed onto a value names no
// variable and is no closure: values are counted, so a value put inside
// itself (or into a scope a closure inside it keeps) would outlive the
// run, which the leak check would report. Every capability that reaches
// outside the process is denied.

#include "runtime/runtime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace tevo;

namespace {

constexpr size_t kStatements = 12;
constexpr int kDepth = 4;
constexpr size_t kFunctions = 3;
constexpr int kLoopNesting = 2;
constexpr int kBlockNesting = 3;
constexpr size_t kBlockStatements = 4;
constexpr int kCallsPerStatement = 2;
constexpr std::string_view kFuel = "let fuel := 40;\n";

// clang-format off
constexpr std::array<std::string_view, 16> kLeaves = {
    "0", "1", "-7", "2.5", "1000", "\"\"", "\"ab\"", "\"é\"", "null", "true",
    "[]", "{}", "[1, \"x\", [2]]", "{ a: 1, b: [] }", "« 1, 2 »", "1 ... 4",
};
// Each "@" takes a sub-expression, each "#" one that names no variable.
constexpr std::array<std::string_view, 28> kForms = {
    "(@ + @)", "(@ - @)", "(@ * @)", "((@) / @)", "(@ mod @)", "(@ ** @)", "(@ _ @)",
    "(@ == @)", "(@ < @)", "(@ eq @)", "(!@)", "(- @)", "[@, @]", "{ k: @, v: @ }",
    "« @, @ »", "length @", "typeof @", "`${@}`", "(@)[@]", "(@ ? @ : @)",
    "(@).keys()", "(@).values()", "(@).sort()", "(@).reverse()", "(@).push(#)", "(@).join(@)",
    "(@).split(@)", "try { (@) } catch { `${e}` }",
};
// What an item loop walks: short, so that it runs a few passes at most.
constexpr std::array<std::string_view, 8> kItems = {
    "[]", "\"\"", "null", "\"aé\"", "[1, \"x\", [2]]", "{ b: 1, a: 2 }", "1 ... 3", "[@, @, @]",
};
// What a write to a variable does: `~=` and the rest are left out.
constexpr std::array<std::string_view, 5> kWrites = {":=", "+=", "-=", "*=", "_="};
// clang-format on

struct Variable {
    std::string name;
    bool assignable = true;
    // How many loops were open around its declaration, in the function
    // that declared it (-1: declared outside the function now generated).
    int loop_depth = 0;
    // A closure made by the program, called with one argument.
    bool closure = false;
    // A range loop's variable or a while loop's counter: a small number.
    bool counter = false;
};

class Generator {
public:
    explicit Generator(std::string_view input) : m_input(input) {}

    std::string program() {
        std::string text(kFuel);
        for (size_t i = 0; i < kStatements && !done(); ++i)
            text += top_level_statement();
        return text;
    }

private:
    bool done() const { return m_at >= m_input.size(); }
    uint8_t next() { return done() ? 0 : static_cast<uint8_t>(m_input[m_at++]); }
    std::string fresh(char prefix) { return prefix + std::to_string(m_names++); }

    // One statement of the main program: a let that is then said, a
    // function, a loop, or a say of a call.
    std::string top_level_statement() {
        m_references_left = 2;
        m_calls_left = kCallsPerStatement;
        uint8_t choice = next();
        if (choice < 96 || choice >= 240) {
            std::string name = fresh('v');
            // What fails becomes the text of its error, so the program goes on.
            std::string text =
                "let " + name + " := try { (" + expression(kDepth) + ") } catch { `${e}` };\n";
            text += "try { say " + name + "; } catch { say e; }\n";
            m_variables.push_back({name});
            return text;
        }
        if (choice < 144 && m_functions < kFunctions)
            return function_declaration();
        if (choice < 208)
            return loop(0);
        return "say " + expression(kDepth) + ";\n";
    }

    // `function fN(d, a, b)`: it spends fuel and returns at depth 0, so
    // that calls of itself and of the functions before it end.
    std::string function_declaration() {
        std::string name = "f" + std::to_string(m_functions);
        std::vector<Variable> outside = enter_body();
        // Parameters are constants.
        m_variables.push_back({"d", false, 0, false, true});
        m_variables.push_back({"a", false});
        m_variables.push_back({"b", false});
        m_in_function = true;
        ++m_functions; // it may call itself
        std::string text = "function " + name + "(d, a, b) {\n";
        text += "fuel -= 1;\nreturn a if d <= 0 or fuel <= 0;\n";
        text += statements(0, 0);
        m_references_left = 2;
        text += "(" + expression(kDepth) + ")\n}\n";
        m_in_function = false;
        m_variables = std::move(outside);
        return text;
    }

    // The variables a body of its own sees (a function's, a closure's):
    // those declared so far, now outside it, so that writes to them name
    // no variable; and no closure, so that only the statements beside a
    // closure call it and no closure calls another.
    std::vector<Variable> enter_body() {
        std::vector<Variable> outside = m_variables;
        std::erase_if(m_variables, [](const Variable& variable) { return variable.closure; });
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
        switch (choice % 12) {
        case 0:
        case 1: {
            std::string name = fresh('v');
            bool constant = choice % 24 == 1;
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
                return std::string(choice % 24 == 6 ? "next" : "last") + " if " + expression(2) +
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
        default: return loop(loops);
        }
    }

    // A write to an assignable variable; inside a loop (or a function) to
    // one declared outside it, the right side names no variable.
    std::string write(int loops) {
        std::vector<const Variable*> targets;
        for (const Variable& variable : m_variables)
            if (variable.assignable)
                targets.push_back(&variable);
        if (targets.empty())
            return "say " + expression(2) + ";\n";
        const Variable& target = *targets[next() % targets.size()];
        std::string_view op = kWrites[next() % kWrites.size()];
        bool closed = target.loop_depth < loops || target.loop_depth < 0;
        std::string name = target.name;
        return name + " " + std::string(op) + " " +
               (closed ? closed_expression(kDepth) : expression(kDepth)) + ";\n";
    }

    // A closure held by a const: an expression of its parameter, or a body
    // of statements of its own that spends fuel as a function does.
    std::string closure(int loops, int blocks) {
        std::string name = fresh('c');
        std::string parameter = fresh('x');
        std::vector<Variable> outside = enter_body();
        m_variables.push_back({parameter, false});
        std::string text = "const " + name + " := ";
        if (next() % 2 == 0 || blocks >= kBlockNesting) {
            text += "fn (" + parameter + ") -> " + expression(kDepth - 1);
        } else {
            bool in_function = std::exchange(m_in_function, true);
            text += "function (" + parameter + ") {\nfuel -= 1;\nreturn null if fuel <= 0;\n";
            text += statements(0, blocks + 1);
            m_references_left = 2;
            text += "return " + expression(2) + ";\n}";
            m_in_function = in_function;
        }
        m_variables = std::move(outside);
        m_variables.push_back({name, false, loops, true});
        return text + ";\n";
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
            m_variables.push_back({name, false, loops + 1, false, true});
            break;
        }
        case 1: {
            std::string counter = fresh('w');
            std::string limit = std::to_string(next() % 4);
            text = "let " + counter + " := 0;\n";
            m_variables.push_back({counter, false, loops, false, true});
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
            for (char c : kItems[next() % kItems.size()]) {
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
            if (variable.counter && choice % 5 == 0)
                return variable.name;
        return std::to_string(static_cast<int>(choice % 5) - 1);
    }

    std::string expression(int depth) {
        uint8_t choice = next();
        if (depth == 0 || choice < 96) {
            if (!m_variables.empty() && m_references_left > 0 && choice % 3 == 0 &&
                m_references_left--) {
                const Variable& variable = m_variables[next() % m_variables.size()];
                if (variable.closure)
                    return variable.name + "(" + expression(depth > 0 ? depth - 1 : 0) + ")";
                return variable.name;
            }
            return std::string(kLeaves[choice % kLeaves.size()]);
        }
        if (choice >= 224 && m_functions > 0 && m_calls_left > 0) {
            --m_calls_left;
            std::string callee = "f" + std::to_string(next() % m_functions);
            std::string depth_argument = sees_depth() ? "d - 1" : std::to_string(next() % 4);
            std::string first = expression(depth - 1);
            return callee + "(" + depth_argument + ", " + first + ", " + expression(depth - 1) +
                   ")";
        }
        std::string_view form = kForms[choice % kForms.size()];
        std::string text;
        for (char c : form) {
            if (c == '@')
                text += expression(depth - 1);
            else if (c == '#')
                text += closed_expression(depth - 1);
            else
                text += c;
        }
        return text;
    }

    // Whether a function's depth parameter is in sight, which its calls
    // then lower.
    bool sees_depth() const {
        return std::any_of(m_variables.begin(), m_variables.end(),
                           [](const Variable& variable) { return variable.name == "d"; });
    }

    std::string closed_expression(int depth) {
        int references_left = std::exchange(m_references_left, 0);
        std::string text = expression(depth);
        m_references_left = references_left;
        return text;
    }

    std::string_view m_input;
    size_t m_at = 0;
    std::vector<Variable> m_variables;
    size_t m_names = 0;
    size_t m_functions = 0;
    bool m_in_function = false;
    int m_references_left = 0;
    int m_calls_left = 0;
};

// What a run printed, and how it ended.
std::string outcome_of(const std::string& program, uint8_t level, bool fast_path) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string program = Generator({reinterpret_cast<const char*>(data), size}).program();
    const std::string first = outcome_of(program, 0, true);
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
