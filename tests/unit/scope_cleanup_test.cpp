// Scope-exit clean-up on scopes built by hand, with Path objects marked to
// remove a temporary file when demolished: a collection buffer shared with
// a copy outside the scope keeps its objects, and a scope that a closure
// still reaches keeps them until the closure goes. Deferred clean-up looks
// at the possible ways into cycles in the order they were noted.

#include "runtime/cleanup/deferred_cleanup.h"
#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/value/function.h"
#include "runtime/value/records.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tevo {
namespace {

namespace fs = std::filesystem;

class TempFile {
public:
    explicit TempFile(std::string_view name) : m_path(fs::temp_directory_path() / fmt_name(name)) {
        std::ofstream(m_path) << "x";
    }
    ~TempFile() {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }
    bool exists() const { return fs::exists(m_path); }

private:
    static std::string fmt_name(std::string_view name) {
        return "tevo-core-cleanup-" + std::to_string(getpid()) + "-" + std::string(name);
    }
    fs::path m_path;
};

Value temporary(Runtime& runtime, const TempFile& file) {
    stdlib::NativeRuntime native_runtime(runtime);
    return stdlib::io::path_object_with_cleanup(native_runtime, file.path().string(), "file");
}

Runtime quiet_runtime() {
    return Runtime::with_policy({}, RuntimePolicy{});
}

TEST(ScopeCleanup, ABufferSharedOutsideTheScopeKeepsItsObjects) {
    Runtime runtime = quiet_runtime();
    TempFile file("shared-buffer");
    Value outside_copy = make_array(Kind::Array, {temporary(runtime, file)});
    EnvRef scope = Environment::make({});
    // The binding's cell holds a second handle on the same buffer.
    scope->define_with_storage(Symbol::intern("list"), outside_copy, true, false);

    ASSERT_FALSE(runtime.cleanup_scope_preserving(scope, {}).is_error());
    EXPECT_TRUE(file.exists());

    outside_copy = Value();
    ASSERT_FALSE(runtime.cleanup_scope_preserving(scope, {}).is_error());
    EXPECT_FALSE(file.exists());
}

TEST(ScopeCleanup, AScopeAClosureStillReachesWaitsForTheClosure) {
    Runtime runtime = quiet_runtime();
    TempFile file("closure");
    EnvRef scope = Environment::make({});
    scope->define_with_storage(Symbol::intern("path"), temporary(runtime, file), true, false);
    auto closure = Ref<FunctionValue>::make();
    closure->body = Ref<FunctionBody>::make();
    closure->env = scope;
    Value held_outside = Value::from(Kind::Function, std::move(closure));

    ASSERT_FALSE(runtime.cleanup_scope_preserving(scope, {}).is_error());
    EXPECT_TRUE(file.exists());

    // The scope's last holders go: its clean-up runs at the next boundary,
    // not inside the release.
    scope = {};
    held_outside = Value();
    EXPECT_TRUE(file.exists());
    ASSERT_TRUE(runtime.deferred_cleanup_due());
    ASSERT_FALSE(runtime.run_deferred_cleanup().is_error());
    EXPECT_FALSE(file.exists());
}

// Whatever the roots' addresses, so that the handles they lead to are
// demolished in the same order on every run. A root still reachable goes
// back in its place, before those noted after it.
TEST(ScopeCleanup, CycleRootsKeepTheOrderTheyWereNotedIn) {
    auto queue = Ref<DeferredCleanup>::make();
    std::vector<Ref<ObjectValue>> objects;
    for (int i = 0; i < 6; ++i)
        objects.push_back(Ref<ObjectValue>::make());
    std::vector<ObjectValue*> noted = {objects[4].get(), objects[0].get(), objects[5].get(),
                                       objects[2].get()};
    for (ObjectValue* root : noted)
        queue->add_cycle_root(*root);
    queue->add_cycle_root(*objects[0]); // noted again: keeps its place
    std::vector<ObjectValue*> taken = queue->take_cycle_roots();
    EXPECT_EQ(taken, noted);

    for (ObjectValue* root : taken)
        queue->keep_cycle_root(root);
    queue->add_cycle_root(*objects[1]);
    queue->add_cycle_root(*objects[5]); // kept already
    noted.push_back(objects[1].get());
    EXPECT_EQ(queue->take_cycle_roots(), noted);
    for (ObjectValue* root : noted)
        root->release_weak();
}

} // namespace
} // namespace tevo
