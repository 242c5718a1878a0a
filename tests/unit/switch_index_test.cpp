// The switch index that level 3 attaches is only a short cut: a switch must
// do exactly what it does when every case is compared in turn. Each program
// runs at level 0 (no index) and level 3 and must give the same output; a
// check that level 3 really indexed it keeps the comparison meaningful.
// Hand-made indexes cover the evaluator's side of the key contract.

#include "front/ast_walk.h"
#include "passes/pipeline.h"
#include "passes/tree_build.h"
#include "runtime/runtime_inner.h"
#include "script_harness.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

using namespace ast;

template <typename Node>
void collect_switches(const Node* node, std::vector<SwitchStatement*>& out) {
    if constexpr (std::is_same_v<Node, Stmt>)
        if (is<SwitchStatement>(node))
            out.push_back(const_cast<SwitchStatement*>(as<SwitchStatement>(node)));
    for_each_child(node, [&](auto* child) { collect_switches(child, out); });
}

std::vector<SwitchStatement*> switches_of(const Program& program) {
    std::vector<SwitchStatement*> found;
    for (const Stmt* statement : program.statements)
        collect_switches(statement, found);
    return found;
}

size_t indexed_switches(std::string_view source) {
    Result<ProgramRef> program = parse_program_at_level_for_tests(source, 3);
    EXPECT_FALSE(program.is_error()) << source;
    if (program.is_error())
        return 0;
    size_t count = 0;
    for (const SwitchStatement* statement : switches_of(*program.value()))
        count += statement->index.has_value();
    return count;
}

TEST(SwitchIndex, GivesTheResultOfComparingCaseByCase) {
    const testing::ScriptCase cases[] = {
        // Kinds under strict equality, with subjects of every kind, a weak
        // slot and a Ref (which strict equality does not read through).
        {R"(let r := 1; let w := 1 but weak;
            function f(x) {
                switch (x : ==) {
                    case 1: return "one"; case "1": return "text"; case true: return "yes";
                    case null: return "null"; case 0: return "zero"; case 2.5, == -7: return "other";
                }
                return "none";
            }
            say [f(1), f("1"), f(true), f(null), f(0), f(-0), f(2.5), f(-7), f(1 / 0), f(0 / 0), f(false),
                 f("one"), f([1]), f(w), f(\r), f('1')];)",
         "[one, text, yes, null, zero, zero, other, other, none, none, none, none, none, one, "
         "none, none]\n"},
        // eq keys the subject's text: numbers, Null, Booleans and Regexps
        // have one; a Ref is read through.
        {R"(let r := 1;
            function g(x) {
                switch (x : eq) {
                    case "1": return "one"; case "": return "empty"; case "true": return "true";
                    case "a.c": return "pattern"; case "2.5": return "half";
                }
                return "none";
            }
            say [g(1), g("1"), g(1.0), g(null), g(""), g(true), g(/a.c/), g(2.5), g("x"), g(\r)];)",
         "[one, one, one, empty, empty, true, pattern, half, none, one]\n"},
        {R"(function h(x) {
                switch (x : eqi) {
                    case "straße": return "street"; case "ΟΔΟΣ": return "road"; case "İ": return "dotted";
                    case "AbC": return "abc";
                }
                return "none";
            }
            say [h("STRASSE"), h("STRAẞE"), h("οδος"), h("ΟΔΟΣ"), h("οδοσ"), h("i̇"), h("I"), h("abc"), h(null)];)",
         "[none, street, road, road, none, dotted, none, abc, none]\n"},
        // Fall through from an indexed case, and a miss that reaches the
        // default.
        {R"(let log := "";
            function k(x) {
                switch (x : ==) {
                    case 1: log := log _ "a"; continue;
                    case 2, 5: log := log _ "b"; continue;
                    case 3: log := log _ "c";
                    default: log := log _ "d";
                }
                log := log _ "|";
            }
            k(1); k(3); k(4); k(5); say log;)",
         "abc|c|d|bc|\n"},
        // A subject without a text fails in the comparison as it would
        // without the index.
        {R"(switch ('1' : eq) { case "1": say "one"; })",
         "!runtime error: cannot coerce BinaryString to String"},
    };
    for (const testing::ScriptCase& c : cases) {
        EXPECT_GE(indexed_switches(c.source), 1u) << "not indexed at level 3: " << c.source;
        EXPECT_EQ(testing::source_outcome_at_levels(c.source, {0, 3}), c.expected) << c.source;
    }
}

TEST(SwitchIndex, ScriptsGiveTheSameAtLevelThree) {
    const std::filesystem::path folder = testing::script_dir() / "switch";
    size_t indexed = 0;
    for (const std::filesystem::path& script : testing::files_under(folder, {".tvx"})) {
        indexed += indexed_switches(testing::read_file(script));
        testing::ScriptRun run =
            testing::script_at_levels(script, testing::folder_setting(folder), {0, 3});
        EXPECT_FALSE(run.result.is_error()) << testing::describe(run);
    }
    EXPECT_GT(indexed, 0u) << "no switch of the scripts is indexed";
}

// Runs a program whose first switch gets the given index entries.
std::string run_with_index(std::string_view source,
                           const std::vector<std::pair<std::string, uint64_t>>& entries) {
    Result<ProgramRef> parsed = parse_program_at_level_for_tests(source, 0);
    if (parsed.is_error())
        return "!" + parsed.error().display();
    ProgramRef program = parsed.release_value();
    std::vector<SwitchStatement*> found = switches_of(*program);
    if (found.empty())
        return "!no switch";
    std::vector<SwitchIndexEntry> index;
    for (const auto& [key, position] : entries)
        index.push_back({program->arena.copy(key), position});
    found.front()->index = passes::make_list(program->arena, index);

    Runtime runtime = Runtime::with_policy({}, {});
    runtime.set_echo_output(false);
    EnvRef global = Environment::make({});
    runtime.install_builtins(global);
    runtime.set_current_program(program);
    Result<ControlFlow> outcome = runtime.eval_statements(program->statements, global);
    std::string text = runtime.output().stdout_text;
    if (outcome.is_error())
        text += "!" + outcome.error().display();
    global->clear();
    return text;
}

TEST(SwitchIndex, KeysOfTheSubjectInLookupOrder) {
    const char* program = R"(let xs := ["1", 1, "a", "b"];
        for (x in xs) { switch (x) { case 1: say "case 0"; case 2: say "case 1"; case 3: say "case 2"; default: say "default"; } })";
    // The kind key comes before the integer key: the text "1" starts at
    // case 2, the number 1 (whose kind key is absent) at case 0.
    EXPECT_EQ(run_with_index(program, {{"i:1", 0}, {"s:1", 2}}),
              "case 2\ncase 0\ndefault\ndefault\n");
    // A position past the last case runs the default.
    EXPECT_EQ(run_with_index(program, {{"s:1", 99}}), "default\ncase 0\ndefault\ndefault\n");
    // A subject none of whose keys is indexed is compared case by case, as
    // with an empty index.
    EXPECT_EQ(run_with_index(program, {{"s:zzz", 1}}), "case 0\ncase 0\ndefault\ndefault\n");
    EXPECT_EQ(run_with_index(program, {}), "case 0\ncase 0\ndefault\ndefault\n");
}

} // namespace
} // namespace tevo
