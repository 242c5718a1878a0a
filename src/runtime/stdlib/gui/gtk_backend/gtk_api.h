/*
 * Declares a table of typed function pointers, generated from one macro list, with the helpers
 * that find libraries and addresses and the converters for text that crosses the toolkit boundary.
 * A list entry holds the whole signature of a function, so a call through the table is
 * type-checked like an ordinary call even though nothing is linked. open_library turns candidate
 * file names into a handle, and symbol or optional_symbol turns that handle and a name into a
 * callable pointer. A filled table still has to be followed by a successful gtk_init_check before
 * widgets are created.
 */
#pragma once

// GtkApi: every GTK 4, GLib, GIO and GObject function the backend calls,
// looked up by name in libraries opened at run time, so that a system
// without GTK starts and runs scripts as usual and only the first
// operation that needs a native widget fails. The libraries are opened
// with lazy binding and never closed; the table holds nothing but the
// addresses.

#include "common/result.h"
#include "runtime/stdlib/gui/gtk_backend/toolkit_types.h"

#include <span>
#include <string>
#include <string_view>

namespace tevo::stdlib::gui::gtk_backend {

// The functions in the order they are resolved: whether the table may lack
// it, the library it is looked up in (GTK finds what its own dependencies
// export), its name, its result type and its parameter types, as published.
#define TEVO_GTK_FUNCTIONS(X)                                                                      \
    X(Required, gtk, gtk_init_check, Bool)                                                         \
    X(Required, gtk, gtk_window_new, Widget*)                                                      \
    X(Required, gtk, gtk_window_set_title, void, Widget*, const char*)                             \
    X(Required, gtk, gtk_window_set_default_size, void, Widget*, int, int)                         \
    X(Required, gtk, gtk_window_set_child, void, Widget*, Widget*)                                 \
    X(Required, gtk, gtk_window_present, void, Widget*)                                            \
    X(Required, gtk, gtk_window_destroy, void, Widget*)                                            \
    X(Required, gtk, gtk_box_new, Widget*, int, int)                                               \
    X(Required, gtk, gtk_box_append, void, Widget*, Widget*)                                       \
    X(Required, gtk, gtk_frame_new, Widget*, const char*)                                          \
    X(Required, gtk, gtk_frame_set_child, void, Widget*, Widget*)                                  \
    X(Required, gtk, gtk_label_new, Widget*, const char*)                                          \
    X(Required, gtk, gtk_label_set_xalign, void, Widget*, float)                                   \
    X(Required, gtk, gtk_label_set_wrap, void, Widget*, Bool)                                      \
    X(Required, gtk, gtk_label_set_text, void, Widget*, const char*)                               \
    X(Required, gtk, gtk_label_set_markup, void, Widget*, const char*)                             \
    X(Required, gtk, gtk_button_new_with_label, Widget*, const char*)                              \
    X(Required, gtk, gtk_button_set_label, void, Widget*, const char*)                             \
    X(Required, gtk, gtk_entry_new, Widget*)                                                       \
    X(Required, gtk, gtk_editable_set_text, void, Widget*, const char*)                            \
    X(Required, gtk, gtk_editable_get_text, const char*, Widget*)                                  \
    X(Required, gtk, gtk_check_button_new_with_label, Widget*, const char*)                        \
    X(Required, gtk, gtk_check_button_set_group, void, Widget*, Widget*)                           \
    X(Required, gtk, gtk_check_button_set_active, void, Widget*, Bool)                             \
    X(Required, gtk, gtk_check_button_get_active, Bool, Widget*)                                   \
    X(Required, gtk, gtk_drop_down_new_from_strings, Widget*, const char* const*)                  \
    X(Required, gtk, gtk_drop_down_get_selected, unsigned, Widget*)                                \
    X(Required, gtk, gtk_drop_down_set_selected, void, Widget*, unsigned)                          \
    X(Required, gtk, gtk_picture_new_for_filename, Widget*, const char*)                           \
    X(Required, gtk, gtk_calendar_new, Widget*)                                                    \
    X(Required, gtk, gtk_calendar_get_date, DateTime*, Widget*)                                    \
    X(Required, gtk, gtk_calendar_select_day, void, Widget*, DateTime*)                            \
    X(Required, gtk, gtk_menu_button_new, Widget*)                                                 \
    X(Required, gtk, gtk_menu_button_set_label, void, Widget*, const char*)                        \
    X(Required, gtk, gtk_menu_button_set_popover, void, Widget*, Widget*)                          \
    X(Required, gtk, gtk_menu_button_popdown, void, Widget*)                                       \
    X(Required, gtk, gtk_popover_new, Widget*)                                                     \
    X(Required, gtk, gtk_popover_set_child, void, Widget*, Widget*)                                \
    X(Required, gtk, gtk_separator_new, Widget*, int)                                              \
    X(Required, gtk, gtk_scale_new_with_range, Widget*, int, double, double, double)               \
    X(Required, gtk, gtk_range_set_value, void, Widget*, double)                                   \
    X(Required, gtk, gtk_range_get_value, double, Widget*)                                         \
    X(Required, gtk, gtk_progress_bar_new, Widget*)                                                \
    X(Required, gtk, gtk_progress_bar_set_fraction, void, Widget*, double)                         \
    X(Required, gtk, gtk_progress_bar_set_show_text, void, Widget*, Bool)                          \
    X(Required, gtk, gtk_progress_bar_pulse, void, Widget*)                                        \
    X(Required, gtk, gtk_color_chooser_dialog_new, Widget*, const char*, Widget*)                  \
    X(Required, gtk, gtk_color_chooser_get_rgba, void, Widget*, Rgba*)                             \
    X(Required, gtk, gtk_color_chooser_set_rgba, void, Widget*, const Rgba*)                       \
    X(Required, gtk, gtk_notebook_new, Widget*)                                                    \
    X(Required, gtk, gtk_notebook_append_page, int, Widget*, Widget*, Widget*)                     \
    X(Required, gtk, gtk_list_box_new, Widget*)                                                    \
    X(Required, gtk, gtk_list_box_append, void, Widget*, Widget*)                                  \
    X(Required, gtk, gtk_list_box_remove, void, Widget*, Widget*)                                  \
    X(Required, gtk, gtk_list_box_get_selected_row, Widget*, Widget*)                              \
    X(Required, gtk, gtk_list_box_row_get_index, int, Widget*)                                     \
    X(Required, gtk, gtk_string_list_new, Object*, const char* const*)                             \
    X(Required, gtk, gtk_string_list_append, void, Object*, const char*)                           \
    X(Required, gtk, gtk_string_object_get_string, const char*, Object*)                           \
    X(Required, gtk, gtk_tree_list_model_new, Object*, Object*, Bool, Bool, CreateModelFunc,       \
      void*, DestroyNotify)                                                                        \
    X(Required, gtk, gtk_tree_list_model_get_row, Object*, Object*, unsigned)                      \
    X(Required, gtk, gtk_tree_list_row_get_item, Object*, Object*)                                 \
    X(Required, gtk, gtk_tree_list_row_set_expanded, void, Object*, Bool)                          \
    X(Required, gtk, gtk_tree_list_row_get_expanded, Bool, Object*)                                \
    X(Required, gtk, gtk_signal_list_item_factory_new, Object*)                                    \
    X(Required, gtk, gtk_list_item_set_child, void, Object*, Widget*)                              \
    X(Required, gtk, gtk_list_item_get_child, Widget*, Object*)                                    \
    X(Required, gtk, gtk_list_item_get_item, Object*, Object*)                                     \
    X(Required, gtk, gtk_list_view_new, Widget*, Object*, Object*)                                 \
    X(Required, gtk, gtk_single_selection_new, Object*, Object*)                                   \
    X(Required, gtk, gtk_single_selection_set_model, void, Object*, Object*)                       \
    X(Required, gtk, gtk_single_selection_get_selected_item, Object*, Object*)                     \
    X(Optional, gtk, gtk_tree_expander_new, Widget*)                                               \
    X(Required, gtk, gtk_tree_expander_get_child, Widget*, Widget*)                                \
    X(Optional, gtk, gtk_tree_expander_set_child, void, Widget*, Widget*)                          \
    X(Required, gtk, gtk_tree_expander_set_list_row, void, Widget*, Object*)                       \
    X(Required, gtk, gtk_file_chooser_native_new, Object*, const char*, Widget*, int, const char*, \
      const char*)                                                                                 \
    X(Required, gtk, gtk_native_dialog_show, void, Object*)                                        \
    X(Required, gtk, gtk_native_dialog_destroy, void, Object*)                                     \
    X(Required, gtk, gtk_file_chooser_set_select_multiple, void, Object*, Bool)                    \
    X(Required, gtk, gtk_file_chooser_set_current_folder, Bool, Object*, Object*, GError**)        \
    X(Required, gtk, gtk_file_chooser_set_current_name, void, Object*, const char*)                \
    X(Required, gtk, gtk_file_chooser_get_file, Object*, Object*)                                  \
    X(Required, gtk, gtk_file_chooser_get_files, Object*, Object*)                                 \
    X(Required, gtk, gtk_widget_set_sensitive, void, Widget*, Bool)                                \
    X(Required, gtk, gtk_widget_set_visible, void, Widget*, Bool)                                  \
    X(Required, gtk, gtk_widget_set_size_request, void, Widget*, int, int)                         \
    X(Required, gtk, gtk_widget_get_first_child, Widget*, Widget*)                                 \
    X(Required, gtk, gtk_widget_set_margin_top, void, Widget*, int)                                \
    X(Required, gtk, gtk_widget_set_margin_bottom, void, Widget*, int)                             \
    X(Required, gtk, gtk_widget_set_margin_start, void, Widget*, int)                              \
    X(Required, gtk, gtk_widget_set_margin_end, void, Widget*, int)                                \
    X(Required, gtk, gtk_widget_add_controller, void, Widget*, Object*)                            \
    X(Required, gtk, gtk_widget_grab_focus, Bool, Widget*)                                         \
    X(Required, gtk, gtk_gesture_click_new, Object*)                                               \
    X(Required, gtk, g_main_context_iteration, Bool, MainContext*, Bool)                           \
    X(Required, glib, g_date_time_new_local, DateTime*, int, int, int, int, int, double)           \
    X(Required, glib, g_date_time_get_year, int, DateTime*)                                        \
    X(Required, glib, g_date_time_get_month, int, DateTime*)                                       \
    X(Required, glib, g_date_time_get_day_of_month, int, DateTime*)                                \
    X(Required, glib, g_date_time_unref, void, DateTime*)                                          \
    X(Required, gio, g_file_new_for_path, Object*, const char*)                                    \
    X(Required, gio, g_file_get_path, char*, Object*)                                              \
    X(Required, gio, g_list_model_get_n_items, unsigned, Object*)                                  \
    X(Required, gio, g_list_model_get_item, Object*, Object*, unsigned)                            \
    X(Required, gobject, g_object_unref, void, void*)                                              \
    X(Required, glib, g_error_free, void, GError*)                                                 \
    X(Required, glib, g_free, void, void*)                                                         \
    X(Required, gtk, gdk_rgba_parse, Bool, Rgba*, const char*)                                     \
    X(Required, gobject, g_signal_connect_data, unsigned long, void*, const char*, Callback,       \
      void*, ClosureNotify, int)

// A plain aggregate of pointers: it owns no library handle, so copying it copies addresses and
// destroying it releases nothing. The addresses stay valid because the libraries remain open. A
// default-constructed table has null in every member and must not be called through. Entries
// marked Optional may still be null after loading, so test gtk_tree_expander_new and
// gtk_tree_expander_set_child before each use, as the tree row setup code does.
struct GtkApi {
// Turns one list entry into one member and ignores its first two arguments, which matter to the
// lookup and not to the type. For example, the gtk_window_set_title entry becomes void
// (*gtk_window_set_title)(Widget*, const char*) = nullptr. An entry that stops after the result
// type, such as gtk_init_check, leaves the variadic part empty and so declares a function without
// parameters. The member has the exported name, which lets callers write
// api.gtk_window_present(window) much as they would with the toolkit's own header.
#define TEVO_GTK_MEMBER(need, library, name, result, ...) result (*name)(__VA_ARGS__) = nullptr;
    // Members are declared in list order, so moving an entry changes the layout of the struct as
    // well as the order of resolution. A new toolkit function needs a line in the list to get its
    // member here; its parameter types must match the published ABI exactly, since no header of
    // the toolkit is there to contradict them.
    TEVO_GTK_FUNCTIONS(TEVO_GTK_MEMBER)
#undef TEVO_GTK_MEMBER

    // Opens the four libraries and resolves the table; initialises nothing.
    static Result<GtkApi> load();
};

// The file names tried for each library, the first that opens wins.
struct LibraryCandidates {
    // Searched for the entries tagged gtk, which include a few functions that belong to its
    // dependencies, such as g_main_context_iteration and gdk_rgba_parse. Order matters: put the
    // preferred file name first, because later names are not tried once one opens.
    std::span<const char* const> gtk;
    // Searched for the date functions and for g_error_free and g_free, which release what the
    // toolkit hands over as an error or as allocated text.
    std::span<const char* const> glib;
    // Searched for the g_file and g_list_model functions, which the file dialogs and the tree rows
    // depend on.
    std::span<const char* const> gio;
    // Searched for g_object_unref and g_signal_connect_data, on which reference counting and every
    // signal connection rest. Like the other three, this span is only a view: the array and the
    // strings behind it must outlive the use of the struct.
    std::span<const char* const> gobject;
};
// Gives a reference, so the caller neither owns nor frees the names. A caller that wants other
// names fills a LibraryCandidates of its own and leaves this one untouched.
const LibraryCandidates& default_library_candidates();

// Takes the file names as an argument, unlike GtkApi::load, so the lookup can be run against
// chosen names, including ones that do not exist, to exercise the failure path. A successful
// result may be called through for any Required entry without a null test. The table is returned
// by value, and the caller decides where it is kept.
Result<GtkApi> load_gtk_api(const LibraryCandidates& candidates);

// A library handle of the first candidate that opens, or the GUI_BACKEND
// error listing every candidate with the loader's reason.
Result<void*> open_library(std::span<const char* const> candidates);

// The address of `name` in the library, or the GUI_BACKEND error naming it.
Result<void*> symbol_address(void* library, std::string_view name);
// Function appears only in the return type, so it cannot be deduced and has to be named at the
// call, for example symbol<void (*)(Widget*)>(library, "gtk_window_present"). It must be a
// function pointer type. Nothing compares it with what the library really exports: a wrong
// parameter list compiles, resolves and then has undefined behaviour at the call, such as a double
// passed where the toolkit expects an int.
template <typename Function>
Result<Function> symbol(void* library, std::string_view name) {
    // On failure TRY leaves the function here with the error of symbol_address, which already
    // names the missing function, so no further context is added and the cast below sees only a
    // found address.
    void* address = TRY(symbol_address(library, name));
    // C++ leaves the conversion of an object pointer to a function pointer to the implementation,
    // and platforms that look functions up by name at run time support it. The cast changes only
    // the type; the address stays the same.
    return reinterpret_cast<Function>(address);
}
// The address, or null when the library lacks it.
template <typename Function>
Function optional_symbol(void* library, std::string_view name) {
    // TRY is not used here because a missing function is an ordinary outcome for this caller. The
    // Result is kept in a local and its error goes no further, so the reason for the failure is
    // lost.
    Result<void*> address = symbol_address(library, name);
    // The error test comes first because there is a value to read only on success. Null is the one
    // sign of absence, which is why callers have to test the pointer before calling it and choose
    // another way when it is null.
    return address.is_error() ? nullptr : reinterpret_cast<Function>(address.value());
}

// The text with every NUL removed, as a NUL-terminated string.
std::string c_string(std::string_view text);
// A text the toolkit gives: null is empty, invalid UTF-8 is replaced.
std::string text_from_toolkit(const char* text);

} // namespace tevo::stdlib::gui::gtk_backend
