// The GUI object model against a backend that records what it is asked:
// showing, running and destroying windows, field writes pushed to it, the
// dialogs; and the helpers of the model that scripts cannot reach alone.

#include "runtime/stdlib/gui/backend.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"
#include "runtime/value/records.h"
#include "script_harness.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tevo {
namespace {

using namespace stdlib::gui;

// Runs small script programs against a backend that notes the calls it gets instead of opening
// windows, then compares the printed text and the call log as one string. The fixture installs a
// fresh recorder before each of its tests and puts the former backend back afterwards. Flags on
// the recorder make showing or running fail, or add field writes to the log; they stay set for
// later programs of the same test. The GuiModel tests use no recorder and call the model's helpers
// directly.
std::string class_of(const Value& object) {
    return object.is(Kind::Object) ? object.as<ObjectValue>()->klass->name.str() : "?";
}

// Logs every call as a line; fails show or run when told to.
class RecordingBackend final : public Backend {
public:
    std::vector<std::string> calls;
    // Off by default, since a logged line for each field write would otherwise have to appear in
    // the expected text of the window tests too.
    bool log_syncs = false;
    bool fail_show = false;
    bool fail_run = false;

    void sync_property(const Value& object, Symbol name) override {
        if (log_syncs)
            calls.push_back("sync " + class_of(object) + "." + name.str());
    }
    Result<void> show_window(stdlib::NativeRuntime&, const Value& window) override {
        // Logged before the failure check, so a show that fails still leaves its line in the log.
        calls.push_back("show " + class_of(window));
        if (fail_show)
            return gui_error(kBackendError, "GTK4 could not create a window");
        return {};
    }
    Result<void> run_window(stdlib::NativeRuntime&, const Value& window) override {
        calls.push_back("run " + class_of(window));
        if (fail_run)
            return gui_error(kBackendError,
                             "GTK4 could not initialize; check DISPLAY or WAYLAND_DISPLAY");
        // Returning at once, without an event loop, plays a native window that has already gone.
        // The model is then expected to mark the window closed by itself.
        return {};
    }
    void destroy_window(const Value& window) override {
        calls.push_back("destroy " + class_of(window));
    }
    Result<Value> file_dialog(stdlib::NativeRuntime& runtime, std::string_view function,
                              const Value& options) override {
        // The fallback "?" would turn up in the log if the script's title did not get through.
        std::string title = TRY(dialog_string_prop(runtime, options, "title", "?"));
        calls.push_back(std::string(function) + " " + title);
        return Value::string("/tmp/chosen");
    }
    Result<Value> colour_dialog(stdlib::NativeRuntime& runtime, const Value& options) override {
        std::string value = TRY(dialog_string_prop(runtime, options, "value", "#000000"));
        calls.push_back("colour " + value);
        return Value::string("#ff8000");
    }
};

class GuiBackend : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<RecordingBackend>();
        // install_backend takes the ownership, so this plain pointer is what the tests use to set
        // flags and read calls. It is good only while the recorder stays installed, that is until
        // TearDown.
        backend = owned.get();
        previous = install_backend(std::move(owned));
    }
    void TearDown() override { install_backend(std::move(previous)); }

    // What the program printed (or its error), then the backend's calls.
    std::string run(const std::string& program) {
        // A test may run several programs, and each log must hold the calls of its own program.
        backend->calls.clear();
        // note lets a listener written as a single expression print something.
        std::string printed =
            testing::source_outcome("from std/gui/objects import Window, Label, Button, "
                                    "native_file_save, native_colour_picker;\n"
                                    "function note(text) { say text; }\n" +
                                        program,
                                    testing::kOptimisedLevel);
        std::string log;
        for (const std::string& call : backend->calls)
            log += call + ";";
        // The bar splits output from calls, so a program that prints nothing and asks nothing of
        // the backend gives just "|".
        return printed + "|" + log;
    }

    RecordingBackend* backend = nullptr;
    std::unique_ptr<Backend> previous;
};

TEST_F(GuiBackend, ShowBuildsTheNativeWindowThenOpens) {
    // The listener prints first, so "open" comes before the line of say. The first true shows that
    // show returns the window itself, the second that it is marked as shown.
    EXPECT_EQ(run("let w := Window(); w.on(\"open\", fn (e) -> note(e.name())); say w.show() == w, "
                  "w{shown};"),
              "open\ntruetrue\n|show Window;");
    backend->fail_show = true;
    // After a failed show no "open" event is sent and the window stays unshown, while the script
    // can catch the error.
    EXPECT_EQ(run("let w := Window(); w.on(\"open\", fn () -> note(\"opened\")); "
                  "try { w.show(); } catch { say e; } say w{shown};"),
              "GUI_BACKEND: GTK4 could not create a window\nfalse\n|show Window;");
}

TEST_F(GuiBackend, CallShowsRunsAndClosesAWindowTheBackendLetGo) {
    // The listener has run by the time call returns. With no close result call gives null, and
    // shown stays true after closing. No destroy line appears, because the backend let the window
    // go itself.
    EXPECT_EQ(run("let w := Window(); w.on(\"closed\", fn () -> note(\"closed\")); "
                  "say typeof w.call(), w{closed}, w{shown};"),
              "closed\nNulltruetrue\n|show Window;run Window;");
    // A "closed" listener may still give a result.
    EXPECT_EQ(
        run("let w := Window(); w.on(\"closed\", fn () -> w{close_result} := 7); say w.call();"),
        "7\n|show Window;run Window;");
    // A window shown already is only run; a closed one is neither.
    EXPECT_EQ(run("let w := Window(); w.show(); w.call(); say w.call();"),
              "\n|show Window;run Window;");
    backend->fail_run = true;
    // When running fails, the window has been shown already and is not closed, hence true and then
    // false.
    EXPECT_EQ(
        run("let w := Window(); try { w.call(); } catch { say e; } say w{shown}, w{closed};"),
        "GUI_BACKEND: GTK4 could not initialize; check DISPLAY or WAYLAND_DISPLAY\ntruefalse\n"
        "|show Window;run Window;");
}

TEST_F(GuiBackend, CallNeverWaitsForAWindowClosedWhileShowing) {
    // The listener closes the window before show has returned. call must notice this and skip run,
    // which would otherwise wait for a window that is gone; it still hands back the close result.
    EXPECT_EQ(run("let w := Window(); w.on(\"open\", fn () -> w.close(\"early\")); say w.call();"),
              "early\n|show Window;destroy Window;");
}

TEST_F(GuiBackend, CloseDestroysTheNativeWindowOnce) {
    // The second close changes nothing: the result stays 1 and there is one destroy line.
    EXPECT_EQ(run("let w := Window(); w.show(); w.close(1); w.close(2); say w{close_result};"),
              "1\n|show Window;destroy Window;");
    // Preventing the default of the close request stops the close, so the backend hears nothing.
    EXPECT_EQ(run("let w := Window(); w.on(\"close_request\", fn (e) -> e.prevent_default()); "
                  "w.close();"),
              "|");
}

TEST_F(GuiBackend, EveryFieldWriteReachesTheBackendAfterTheStore) {
    backend->log_syncs = true;
    EXPECT_EQ(run("let l := Label(); l.set_text(\"x\").set_visible(false);"),
              "|sync Label.text;sync Label.visible;");
    // One add_child writes two fields, first the list of the parent and then the link back from
    // the child.
    EXPECT_EQ(run("let w := Window(); let l := Label(); w.add_child(l);"),
              "|sync Window.children;sync Label.parent;");
}

TEST_F(GuiBackend, DialogsGoToTheBackendWithTheirOptions) {
    // The doubled braces make a pair list, which may repeat a key. The first value wins, so the
    // colour is #FF8000 and not x.
    EXPECT_EQ(run("say native_file_save({title: \"Keep\"}), native_colour_picker({{value: "
                  "\"#FF8000\", value: \"x\"}});"),
              "/tmp/chosen#ff8000\n|native_file_save Keep;colour #FF8000;");
}

TEST(GuiModel, DialogOptionsReadDictsAndPairLists) {
    Runtime core = testing::runtime_at_level(0);
    stdlib::NativeRuntime runtime(core);
    auto* entries = new DictBuffer();
    // A null entry counts as absent, so the title below falls back to the default.
    entries->entries.emplace("title", Value());
    entries->entries.emplace("multiple", Value::string("yes"));
    // The cell around the dict checks that option lookup sees through shared variables.
    Value dict = make_cell(make_dict(Kind::Dict, entries));
    EXPECT_EQ(dialog_string_prop(runtime, dict, "title", "Open File").value(), "Open File");
    EXPECT_EQ(dialog_string_prop(runtime, dict, "absent", "Save").value(), "Save");
    // The string "yes" is no boolean but is taken as true.
    EXPECT_TRUE(dialog_bool_prop(runtime, dict, "multiple", false).value());
    EXPECT_TRUE(dialog_bool_prop(runtime, dict, "absent", true).value());
    Value pairs = make_pair_list({{"value", Value::number(1)}, {"value", Value::number(2)}});
    EXPECT_EQ(dialog_string_prop(runtime, pairs, "value", "").value(), "1");
    EXPECT_FALSE(dialog_prop(Value::string("title"), "title"));
    EXPECT_FALSE(dialog_prop(Value(), "title"));
}

TEST(GuiModel, UnsharingStopsAfterThirtyTwoCells) {
    Value nested = Value::number(5);
    for (int i = 0; i < 40; ++i)
        nested = make_cell(std::move(nested));
    Value unshared = unshared_value(nested);
    int cells = 0;
    for (; unshared.is(Kind::Cell); unshared = Value(cell_content(unshared)))
        ++cells;
    // Of the 40 nested cells 32 are taken off, which leaves 8.
    EXPECT_EQ(cells, 8);
}

TEST(GuiModel, ValuesEqualByKindAndIdentity) {
    Value one = native_object(GuiClass::Label, {});
    Value other = native_object(GuiClass::Label, {});
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so equality of numbers has to allow a small
    // difference.
    EXPECT_TRUE(values_equal(Value::number(0.1 + 0.2), Value::number(0.3)));
    EXPECT_FALSE(values_equal(Value::number(NAN), Value::number(NAN)));
    EXPECT_FALSE(values_equal(Value::string("1"), Value::number(1)));
    EXPECT_TRUE(values_equal(make_cell(Value::string("a")), Value::string("a")));
    EXPECT_TRUE(values_equal(Value(), Value()));
    EXPECT_TRUE(values_equal(one, one));
    // Objects and arrays are equal only to themselves: two labels without fields differ, and so do
    // two empty arrays.
    EXPECT_FALSE(values_equal(one, other));
    EXPECT_FALSE(values_equal(make_array(Kind::Array, {}), make_array(Kind::Array, {})));
}

TEST(GuiModel, ObjectsHaveAClassOfTheirOwnWithTheParentWidget) {
    Value first = native_object(GuiClass::Button, {});
    Value second = native_object(GuiClass::Button, {});
    auto* klass = first.as<ObjectValue>()->klass.get();
    // Two buttons do not share a class object, so comparing class pointers cannot tell whether two
    // objects are of the same GUI class.
    EXPECT_NE(klass, second.as<ObjectValue>()->klass.get());
    EXPECT_EQ(klass->builtin_parent.view(), "Widget");
    EXPECT_FALSE(native_object(GuiClass::Widget, {}).as<ObjectValue>()->klass->builtin_parent);
    EXPECT_FALSE(native_object(GuiClass::Event, {}).as<ObjectValue>()->klass->builtin_parent);
    EXPECT_TRUE(is_widget(first));
    // Widget has no parent class yet is a widget, so is_widget cannot go by the parent name alone.
    EXPECT_TRUE(is_widget(native_object(GuiClass::Widget, {})));
    EXPECT_FALSE(is_widget(native_object(GuiClass::ListenerToken, {})));
    // Class names are matched with their case.
    EXPECT_FALSE(gui_class_named("button"));
    EXPECT_TRUE(gui_class_named("ListenerToken"));
}

} // namespace
} // namespace tevo
