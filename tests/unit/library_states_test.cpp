/*
 * Checks a table that holds one state object per C++ type: when a state is made, what a new run
 * drops, and how long a shared state lives. The two state types report their own destruction by
 * appending to one string, so a test that reads the string clears it first and then learns from it
 * both which states died and in what order.
 */
#include "runtime/stdlib/sdk/library_states.h"

#include <gtest/gtest.h>
#include <string>

namespace tevo::stdlib {
namespace {

std::string dropped;

struct Connections {
    ~Connections() { dropped += "connections;"; }
    int opened = 0;
};
struct Cursors {
    // start_run() drops Cursors because of this flag; Connections has no such flag and lives on.
    static constexpr bool kPerRun = true;
    ~Cursors() { dropped += "cursors;"; }
    int position = 0;
};

TEST(LibraryStates, OneStatePerTypeMadeAtFirstUse) {
    LibraryStates states;
    EXPECT_EQ(states.find<Connections>(), nullptr);
    states.get<Connections>().opened = 3;
    EXPECT_EQ(states.get<Connections>().opened, 3);
    EXPECT_EQ(states.find<Connections>(), &states.get<Connections>());
    EXPECT_EQ(states.find<Cursors>(), nullptr);
}

TEST(LibraryStates, PerRunStatesGoAtEachRunAndAllGoNewestFirst) {
    dropped.clear();
    {
        LibraryStates states;
        states.get<Connections>().opened = 1;
        states.get<Cursors>().position = 7;
        states.start_run();
        EXPECT_EQ(dropped, "cursors;");
        EXPECT_EQ(states.get<Cursors>().position, 0);
        EXPECT_EQ(states.get<Connections>().opened, 1);
        dropped.clear();
    }
    // The get() after start_run() made a new Cursors, so it is the newest state and goes first.
    EXPECT_EQ(dropped, "cursors;connections;");
}

TEST(LibraryStates, ASharedHolderKeepsItsStateBeyondTheTable) {
    std::shared_ptr<Connections> kept;
    dropped.clear();
    {
        LibraryStates states;
        kept = states.shared<Connections>();
        kept->opened = 2;
    }
    EXPECT_EQ(dropped, "");
    EXPECT_EQ(kept->opened, 2);
    kept.reset();
    EXPECT_EQ(dropped, "connections;");
}

} // namespace
} // namespace tevo::stdlib
