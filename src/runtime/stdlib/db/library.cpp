#include "runtime/stdlib/db/connect.h"
#include "runtime/stdlib/db/db_library.h"
#include "runtime/stdlib/db/handles.h"
#include "runtime/value/records.h"

namespace tevo::stdlib::db {

namespace {

ExportTable exports(std::string_view) {
    ExportTable table;
    table.insert_or_assign("DB", make_native_class("DB"));
    return table;
}

Result<Value> connect(NativeCall& call) {
    return db_connect(call.runtime, call.positional());
}
Result<Value> open(NativeCall& call) {
    return db_open(call.runtime, call.positional());
}
Result<Value> temp(NativeCall& call) {
    return db_temp(call.runtime, call.positional());
}

constexpr NativeFunctionRow kClassMethods[] = {
    {"connect", connect}, {"open", open}, {"temp", temp}};

NativeEntry find_class_method(std::string_view class_name, std::string_view method) {
    return class_name == "DB" ? find_row(kClassMethods, method) : nullptr;
}

} // namespace

const NativeLibrary library = {
    .exports = exports,
    .find_class_method = find_class_method,
    .find_object_method = find_handle_method,
    .has_object_method = handle_has_method,
};

} // namespace tevo::stdlib::db
