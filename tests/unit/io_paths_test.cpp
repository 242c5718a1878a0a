// The native object maker and the shared path helpers that other modules
// call directly: the shape of the objects, reading paths out of values,
// resolving, joining, error and status forms, and names that are not
// UTF-8 (which scripts cannot make on their own).

#include "runtime/object/object.h"
#include "runtime/runtime.h"
#include "runtime/stdlib/io/paths.h"
#include "runtime/stdlib/io/temporaries.h"
#include "runtime/stdlib/sdk/native_object.h"
#include "runtime/value/records.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevo {
namespace {

using stdlib::path_buf_from_value;
using stdlib::io::path_object_with_cleanup;

// Dereferences the pointer that as<ObjectValue>() returns without a check, so the value must hold
// an object. The result refers to the shared object itself and is not const, which lets a test
// change a field through a const Value.
ObjectValue& object_of(const Value& value) {
    return *value.as<ObjectValue>();
}

// A missing field comes back as the text "<absent>" instead of a null pointer, so a comparison on
// text fails with a readable message and not with a crash.
Value field(const Value& object, std::string_view name) {
    Value* found = object_of(object).find_field(Symbol::intern(name));
    return found ? *found : Value::string("<absent>");
}

TEST(NativeObject, EachObjectGetsAClassOfItsOwn) {
    static const stdlib::NativeClassShape shape("Gadget", {{"size", "Number"}, {"tag"}});
    Value a = stdlib::make_native_object(shape, {{Symbol::intern("size"), Value::number(2)}},
                                         Value::string("state"));
    // This object gets neither fields nor state, which shows below what comes from the shape
    // alone.
    Value b = stdlib::make_native_object(shape, {}, Value());
    ASSERT_TRUE(a.is(Kind::Object));
    const UserClassValue& klass = *object_of(a).klass;
    EXPECT_EQ(klass.name.view(), "Gadget");
    // Compares the class pointers, since the names are equal: both classes are called "Gadget",
    // yet each object must own a separate one.
    EXPECT_NE(object_of(a).klass.get(), object_of(b).klass.get());
    EXPECT_FALSE(klass.parent);
    EXPECT_TRUE(klass.body().traits.empty() && klass.body().methods.empty() &&
                klass.body().static_methods.empty());
    ASSERT_EQ(klass.fields.size(), 2u);
    EXPECT_EQ(klass.fields[0].name.view(), "size");
    EXPECT_EQ(klass.fields[0].declared_type.view(), "Number");
    EXPECT_EQ(klass.fields[1].name.view(), "tag");
    // {"tag"} in the shape gives no type, and that has to stay distinguishable from a declared
    // type.
    EXPECT_TRUE(klass.fields[1].declared_type.is_absent());
    EXPECT_EQ(field(a, "size").as_number(), 2);
    EXPECT_EQ(object_of(a).base.text(), "state");
    EXPECT_TRUE(object_of(b).base.is_null());
    // The two fields the shape declares live in the class only. The object holds just the fields
    // it was handed, here none.
    EXPECT_TRUE(object_of(b).fields.empty());
}

TEST(NativeObject, StateTableBecomesFieldsAndBase) {
    static const stdlib::NativeClassShape shape("Clock", {{"epoch"}});
    absl::flat_hash_map<std::string, Value> state;
    state["epoch"] = Value::number(5);
    state["zone"] = Value::string("UTC");
    // The shape declares only "epoch", but the whole table counts: "zone" becomes a field as well.
    // The same two entries also form the base, a dictionary of the kind given as the last
    // argument.
    Value object = stdlib::make_native_object_from_state(shape, state, Kind::ReadOnlyDict);
    EXPECT_EQ(field(object, "epoch").as_number(), 5);
    EXPECT_EQ(field(object, "zone").text(), "UTC");
    const Value& base = object_of(object).base;
    ASSERT_TRUE(base.is(Kind::ReadOnlyDict));
    EXPECT_EQ(dict_buffer(base).entries.size(), 2u);
    EXPECT_EQ(dict_buffer(base).entries.at("zone").text(), "UTC");
}

TEST(PathObject, ShapeAndTemporaryMark) {
    Runtime core = Runtime::with_policy({}, RuntimePolicy{});
    stdlib::NativeRuntime runtime(core);
    Value path = path_object_with_cleanup(runtime, "/tmp/x", "file");
    const ObjectValue& object = object_of(path);
    EXPECT_EQ(object.klass->name.view(), "Path");
    ASSERT_EQ(object.klass->fields.size(), 1u);
    EXPECT_EQ(object.klass->fields[0].declared_type.view(), "String");
    // The mark of a temporary is native state, never a field a script
    // could set.
    ASSERT_EQ(object.fields.size(), 1u);
    EXPECT_EQ(object.fields[0].first.view(), "path");
    // The cleanup word "file" ends up as the number of the matching TemporaryKind, stored in the
    // object and not in its class.
    EXPECT_EQ(object.native_mark, static_cast<uint8_t>(stdlib::io::TemporaryKind::file));
    EXPECT_EQ(object.base.text(), "/tmp/x");
    // Without a cleanup word the mark is 0, the value of a path that is no temporary.
    EXPECT_EQ(object_of(path_object_with_cleanup(runtime, "a", std::nullopt)).native_mark, 0);
}

TEST(PathObject, KeepsExactBytesOfNamesThatAreNotUtf8) {
    Runtime core = Runtime::with_policy({}, RuntimePolicy{});
    stdlib::NativeRuntime runtime(core);
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be read as one escape and not as the byte FF and the letter b.
    std::string bytes = "/tmp/a\xff"
                        "b";
    Value path = path_object_with_cleanup(runtime, bytes, std::nullopt);
    // Script-visible text has to be UTF-8, so the byte FF shows as U+FFFD (EF BF BD), in the field
    // and in the base alike.
    EXPECT_EQ(field(path, "path").text(), "/tmp/a\xEF\xBF\xBD"
                                          "b");
    EXPECT_EQ(object_of(path).base.text(), "/tmp/a\xEF\xBF\xBD"
                                           "b");
    // Neither the field nor the base still holds the byte FF, yet the path comes back unchanged.
    // The exact bytes must therefore travel with the object apart from its text, or the file could
    // not be opened again.
    EXPECT_EQ(path_buf_from_value(path), bytes);
    // A script that sets the field names another file on purpose.
    *object_of(path).find_field(Symbol::intern("path")) = Value::string("/other");
    // Kept bytes count only while the field is untouched. If they won here, the helper would name
    // the old file after a script chose another.
    EXPECT_EQ(path_buf_from_value(path), "/other");
}

TEST(PathHelpers, PathFromValue) {
    Runtime core = Runtime::with_policy({}, RuntimePolicy{});
    stdlib::NativeRuntime runtime(core);
    EXPECT_EQ(path_buf_from_value(Value::string("rel/x")), "rel/x");
    EXPECT_EQ(path_buf_from_value(path_object_with_cleanup(runtime, "/a/b", std::nullopt)), "/a/b");
    // Values that are no path still give text: null gives the empty path, a number its printed
    // form, and a cell is read through to its content.
    EXPECT_EQ(path_buf_from_value(Value()), "");
    EXPECT_EQ(path_buf_from_value(Value::number(2.5)), "2.5");
    EXPECT_EQ(path_buf_from_value(make_cell(Value::string("in cell"))), "in cell");
    static const stdlib::NativeClassShape point("Point");
    // An object of a class not named Path is no path either, so its printed form is used.
    EXPECT_EQ(path_buf_from_value(stdlib::make_native_object(point, {}, Value())),
              "<Point instance>");
    // A class named Path whose field is no String names the empty path.
    static const stdlib::NativeClassShape fake("Path", {{"path"}});
    // The number 3 is not turned into "3" here, unlike the bare 2.5 above: inside a Path only a
    // string field counts.
    EXPECT_EQ(path_buf_from_value(stdlib::make_native_object(
                  fake, {{Symbol::intern("path"), Value::number(3)}}, Value())),
              "");
}

TEST(PathHelpers, JoinAndResolve) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    } cases[] = {
        {"/home/u", "x", "/home/u/x"},
        {"/home/u/", "x", "/home/u/x"},
        {"", "x", "x"},
        {"a", "/b", "/b"},
        {"/home/u", "", "/home/u/"},
        {"", "", ""},
        {"a//", "b", "a//b"},
    };
    // A slash is added only if the left side is neither empty nor already ends in one. An absolute
    // right side replaces the left, and an empty right side still adds the slash, as in
    // "/home/u/". Doubled slashes stay as they are.
    for (const Case& c : cases)
        EXPECT_EQ(platform::join_paths(c.left, c.right), c.joined) << c.left << " + " << c.right;

    // Asked at run time, because the directory the tests start in is not fixed.
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(platform::cwd_path(), cwd);
    EXPECT_EQ(platform::resolve_fs_path("/abs/../x"), "/abs/../x");
    // Resolving joins the current directory and the path, hence the slash at the end for an empty
    // path. Nothing is normalized: ".." stays in place, and "~" is an ordinary name, not the home
    // directory.
    EXPECT_EQ(platform::resolve_fs_path(""), cwd + "/");
    EXPECT_EQ(platform::resolve_fs_path("a/../b"), cwd + "/a/../b");
    EXPECT_EQ(platform::resolve_fs_path("~/x"), cwd + "/~/x");
}

TEST(PathHelpers, RemovedCurrentDirectoryResolvesToDot) {
    // The current directory belongs to the whole process, so it is saved here and set again at the
    // end.
    std::string saved = std::filesystem::current_path().string();
    // A writable array and not a pointer to a literal, because mkdtemp puts the chosen name in
    // place of the X letters.
    char pattern[] = "/tmp/io-paths-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    ASSERT_EQ(chdir(pattern), 0);
    // Removes the directory the process stands in, after which the system can no longer name the
    // current directory and the helper has to fall back to ".".
    ASSERT_EQ(rmdir(pattern), 0);
    EXPECT_EQ(platform::cwd_path(), ".");
    EXPECT_EQ(platform::resolve_fs_path("f"), "./f");
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST(PathHelpers, ErrorStatusAndCursorForms) {
    // The name is made valid UTF-8 for the message, and the errno value gives both the system's
    // text and the number, 2 for ENOENT. display() puts "runtime error: " in front, which
    // message() below leaves out.
    EXPECT_EQ(stdlib::io::io_path_error("/x\xff", ENOENT).display(),
              "runtime error: IOError: /x\xEF\xBF\xBD: No such file or directory (os error 2)");
    EXPECT_EQ(stdlib::io::io_path_error("/x", "source and destination are the same file").message(),
              "IOError: /x: source and destination are the same file");
    // The reading mode is part of the key, so text and raw reading of one file do not share a
    // cursor.
    EXPECT_EQ(stdlib::io::path_cursor_key("/tmp/x", false), "/tmp/x:text");
    EXPECT_EQ(stdlib::io::path_cursor_key("/tmp/x", true), "/tmp/x:raw");

    char pattern[] = "/tmp/io-stat-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    // mkdtemp creates the directory with mode 0700. Setting 0755 makes the number checked below a
    // fixed one.
    ASSERT_EQ(chmod(pattern, 0755), 0);
    struct stat status {};
    ASSERT_EQ(stat(pattern, &status), 0);
    Value table = stdlib::io::stat_dict(status);
    const auto& entries = dict_buffer(table).entries;
    EXPECT_EQ(entries.size(), 13u);
    // The mode includes the file type bits: 0040000 for a directory is 16384, 0755 is 493, and
    // together they make 16877.
    EXPECT_EQ(entries.at("mode").as_number(), 16877);
    EXPECT_EQ(entries.at("ino").as_number(), static_cast<double>(status.st_ino));
    // These eleven keys with "mode" and "ino" make up the 13 entries. Their values depend on the
    // machine, so only the type is checked.
    for (const char* key : {"size", "dev", "nlink", "uid", "gid", "rdev", "atime", "mtime", "ctime",
                            "blksize", "blocks"})
        EXPECT_TRUE(entries.at(key).is_number()) << key;
    rmdir(pattern);
}

} // namespace
} // namespace tevo
