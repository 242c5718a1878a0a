// Whole programs through the interpreter: the input chooses a short
// program from a grammar of expressions and statements without loops or
// calls of its own making, so every program ends after a bounded number of
// steps; each statement names earlier variables at most twice, so no value
// grows past a few thousand times the largest literal. What is pushed onto
// a value names no variable: values are counted, so a value put inside
// itself would outlive the run, which the leak check would report. Every
// capability that reaches outside the process is denied.

#include "runtime/runtime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using namespace tevo;

namespace {

constexpr size_t kStatements = 12;
constexpr int kDepth = 4;

constexpr std::array<std::string_view, 16> kLeaves = {
    "0", "1", "-7", "2.5", "1e3", "\"\"", "\"ab\"", "\"é\"", "null", "true",
    "[]", "{}", "[1, \"x\", [2]]", "{ a: 1, b: [] }", "« 1, 2 »", "1 ... 4",
};
// Each "$" takes a sub-expression, each "#" one that names no variable.
constexpr std::array<std::string_view, 28> kForms = {
    "($ + $)", "($ - $)", "($ * $)", "($ / $)", "($ % $)", "($ ** $)", "($ _ $)",
    "($ == $)", "($ < $)", "($ eq $)", "(!$)", "(-$)", "[$, $]", "{ k: $, v: $ }",
    "« $, $ »", "length $", "typeof $", "`${$}`", "($)[$]", "($ ? $ : $)",
    "$.keys()", "$.values()", "$.sort()", "$.reverse()", "$.push(#)", "$.join($)",
    "$.split($)", "try { $ } catch { `${e}` }",
};

class Generator {
public:
    explicit Generator(std::string_view input) : m_input(input) {}

    std::string program() {
        std::string text;
        for (size_t i = 0; i < kStatements && !done(); ++i) {
            m_references_left = 2;
            text += "let v" + std::to_string(i) + " := " + expression(kDepth) + ";\n";
            text += "try { say v" + std::to_string(i) + "; } catch { say e; }\n";
            m_variables = i + 1;
        }
        return text;
    }

private:
    bool done() const { return m_at >= m_input.size(); }
    uint8_t next() { return done() ? 0 : static_cast<uint8_t>(m_input[m_at++]); }

    std::string expression(int depth) {
        uint8_t choice = next();
        if (depth == 0 || choice < 96) {
            if (m_variables > 0 && m_references_left > 0 && choice % 3 == 0 && m_references_left--)
                return "v" + std::to_string(next() % m_variables);
            return std::string(kLeaves[choice % kLeaves.size()]);
        }
        std::string_view form = kForms[choice % kForms.size()];
        std::string text;
        for (char c : form) {
            if (c == '$')
                text += expression(depth - 1);
            else if (c == '#')
                text += closed_expression(depth - 1);
            else
                text += c;
        }
        return text;
    }

    std::string closed_expression(int depth) {
        int references_left = std::exchange(m_references_left, 0);
        std::string text = expression(depth);
        m_references_left = references_left;
        return text;
    }

    std::string_view m_input;
    size_t m_at = 0;
    size_t m_variables = 0;
    int m_references_left = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string program = Generator({reinterpret_cast<const char*>(data), size}).program();
    RuntimePolicy policy;
    policy.denied_capabilities = {"fs", "net", "perl", "js", "proc", "db", "clib", "gui", "worker"};
    Runtime runtime = Runtime::with_policy({}, std::move(policy));
    runtime.set_echo_output(false);
    (void)runtime.run_script_source_with_args_and_source_file_inner(program, {}, std::nullopt);
    return 0;
}
