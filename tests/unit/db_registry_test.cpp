// The registry behind std/db's handle objects holds only what objects can
// still reach: a statement goes with the last object carrying its id, a
// connection once its objects and statements are gone, and ids are never
// handed out twice. Seen from outside a script, where the registry can be
// counted while a long run of statements goes on.

#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/db_state.h"
#include "runtime/stdlib/registry/module_index.h"
#include "runtime/stdlib/sdk/library_states.h"

#include <gtest/gtest.h>

namespace tevo::stdlib::db {
namespace {

class DbRegistry : public ::testing::Test {
protected:
    // A script gets its handles from DB's static methods, whose dispatch
    // builds the index of the native modules first, and with it the
    // method names; this test makes its handles directly.
    DbRegistry() { ModuleIndex::get(); }

    Value call(const Value& receiver, std::string_view method, Positional arguments = {}) {
        Result<Value> result =
            runtime.call_method_named(receiver, method, CallArguments{std::move(arguments), {}});
        EXPECT_FALSE(result.is_error()) << method << ": " << result.error().display();
        return result.is_error() ? Value() : result.release_value();
    }

    static std::string id_of(const Value& handle) {
        const Value* id = handle.as<ObjectValue>()->find_field(Symbol::intern("id"));
        return id ? std::string(id->text()) : std::string();
    }

    DbState& state() { return *runtime.library_states().find<DbState>(); }

    Runtime core = Runtime::with_policy({}, RuntimePolicy{});
    stdlib::NativeRuntime runtime{core};
};

TEST_F(DbRegistry, AStatementPreparedPerRowLeavesNothingBehind) {
    Value db = db_temp(runtime, {}).release_value();
    call(call(db, "prepare", {Value::string("create table t (n)")}), "execute");
    // A statement left registered would show in the count after a single
    // row; two thousand rows are plenty.
    for (int i = 0; i < 2000; ++i) {
        Value statement = call(db, "prepare", {Value::string("insert into t values (?)")});
        call(statement, "execute", {Value::number(i)});
    }
    EXPECT_EQ(state().statement_count(), 0u);
    EXPECT_EQ(state().handle_count(), 1u);

    Value count = call(db, "prepare", {Value::string("select count(*) from t")});
    EXPECT_EQ(id_of(count), "stmt-2002");
    call(count, "execute");
    EXPECT_EQ(call(count, "all_array").render(), "[[2000]]");
}

TEST_F(DbRegistry, AConnectionStaysWhileAStatementOfItIsHeld) {
    Value db = db_temp(runtime, {}).release_value();
    Value again = call(db, "begin");
    EXPECT_EQ(id_of(again), "db-1");
    Value statement = call(db, "prepare", {Value::string("select 1")});
    db = Value();
    again = Value();
    EXPECT_EQ(state().handle_count(), 1u);
    call(statement, "execute");
    EXPECT_EQ(call(statement, "all_array").render(), "[[1]]");

    statement = Value();
    EXPECT_EQ(state().statement_count(), 0u);
    EXPECT_EQ(state().handle_count(), 0u);
    EXPECT_EQ(id_of(db_temp(runtime, {}).release_value()), "db-2");
}

} // namespace
} // namespace tevo::stdlib::db
