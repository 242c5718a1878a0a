/*
 * Runs the native file and colour dialogs, holding the caller until one is answered. A call reads
 * its options first, so a failed read returns before a window is made. It then picks a parent
 * window, builds the dialog, lists a shared wait under the parent and iterates until the
 * "response" handler or a destroyed window marks that wait done. The answer is read while the
 * dialog still exists, and the dialog is destroyed after that.
 */
#include "runtime/stdlib/gui/gtk_backend/dialogs.h"

#include "common/utf8.h"
#include "runtime/stdlib/gui/gtk_backend/backend_state.h"
#include "runtime/stdlib/gui/gtk_backend/connections.h"
#include "runtime/stdlib/gui/gtk_backend/native_windows.h"
#include "runtime/stdlib/gui/objects.h"
#include "runtime/stdlib/gui/properties.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

namespace tevo::stdlib::gui::gtk_backend {

namespace {

namespace fs = std::filesystem;

struct FileDialogKind {
    std::string_view function;
    int action;
    const char* accept;
    std::string_view title;
};

// The script function's name selects the row. Both directory rows share one action, so `start_in`
// has to tell them apart by name.
constexpr FileDialogKind kFileDialogs[] = {
    {"native_file_open", kActionOpen, "Open", "Open File"},
    {"native_file_save", kActionSave, "Save", "Save File"},
    {"native_directory_open", kActionSelectFolder, "Open", "Open Directory"},
    {"native_directory_save", kActionSelectFolder, "Save", "Save Directory"},
};

struct FileDialogOptions {
    std::string title;
    bool multiple = false;
    std::string directory;
    std::string value;
};

// The window a dialog belongs to: a window the script shows, else a hidden
// one made for the dialog and destroyed after it.
class DialogParent {
public:
    explicit DialogParent(const GtkApi& api) : m_api(api) {
        // With several windows open this is whichever entry the hash map yields first, so callers
        // cannot rely on a particular one.
        m_window = static_cast<Widget*>(backend_state().windows.any());
        if (m_window)
            return;
        m_window = api.gtk_window_new();
        if (!m_window)
            return;
        api.gtk_window_set_title(m_window, "Tevo");
        api.gtk_window_set_default_size(m_window, 1, 1);
        // Set only for a window made here, so the destructor never destroys one of the script's.
        // If creation failed it stays false and the dialog gets a null parent.
        m_hidden = true;
    }
    ~DialogParent() {
        if (m_hidden)
            m_api.gtk_window_destroy(m_window);
    }
    DialogParent(const DialogParent&) = delete;
    DialogParent& operator=(const DialogParent&) = delete;

    Widget* window() const { return m_window; }

private:
    const GtkApi& m_api;
    Widget* m_window = nullptr;
    bool m_hidden = false;
};

// A dialog's answer, or the end of the wait when the dialog's parent goes
// first.
class DialogWait {
public:
    DialogWait(Widget* parent) : m_parent(parent), m_wait(std::make_shared<Wait>()) {
        if (m_parent)
            wait_on(m_parent, m_wait);
    }
    // The parent may already be destroyed by now; its pointer serves only as a map key and is not
    // dereferenced.
    ~DialogWait() {
        if (m_parent)
            forget_wait(m_parent, m_wait);
    }
    DialogWait(const DialogWait&) = delete;
    DialogWait& operator=(const DialogWait&) = delete;

    // Connects the dialog's "response" to the wait and iterates until it
    // is done; the response id (0 when none came).
    int run(const GtkApi& api, void* dialog, void (*show)(const GtkApi&, void*)) {
        // Connected before the dialog is shown, so no answer can be missed. The connection owns
        // its own copy of the shared pointer, so a response arriving after this object is gone
        // still writes to a live Wait.
        connect_owned(api, dialog, "response", dialog_response,
                      std::make_unique<SharedWait>(m_wait));
        show(api, dialog);
        iterate_until_done(api, *m_wait);
        return m_wait->response;
    }
    const SharedWait& wait() const { return m_wait; }

private:
    static void dialog_response(void*, int response, SharedWait* wait) {
        if (!wait)
            return;
        (*wait)->response = response;
        (*wait)->done = true;
    }

    Widget* m_parent;
    SharedWait m_wait;
};

Result<FileDialogOptions> read_file_options(NativeRuntime& runtime, const FileDialogKind& kind,
                                            const Value& options) {
    FileDialogOptions read;
    read.title = TRY(dialog_string_prop(runtime, options, "title", kind.title));
    // The other actions never look at "multiple", so it stays false for them even when the script
    // passes it.
    if (kind.action == kActionOpen)
        read.multiple = TRY(dialog_bool_prop(runtime, options, "multiple", false));
    read.directory = TRY(dialog_string_prop(runtime, options, "directory", ""));
    read.value = TRY(dialog_string_prop(runtime, options, "value", ""));
    return read;
}

void set_dialog_folder(const GtkApi& api, Object* chooser, const std::string& path) {
    Object* folder = api.g_file_new_for_path(c_string(path).c_str());
    if (!folder)
        return;
    GError* error = nullptr;
    // A folder that cannot be set is not an error for the script: the GError is freed and the
    // dialog opens without it.
    api.gtk_file_chooser_set_current_folder(chooser, folder, &error);
    if (error)
        api.g_error_free(error);
    api.g_object_unref(folder);
}

void start_in(const GtkApi& api, Object* chooser, const FileDialogKind& kind,
              const FileDialogOptions& options) {
    // `directory` goes first because `value` may override it: opening with directory "/a" and
    // value "/b/c.txt" ends up in "/b", unless "/b/c.txt" is itself a directory.
    if (!options.directory.empty())
        set_dialog_folder(api, chooser, options.directory);
    if (options.value.empty())
        return;
    fs::path path(options.value);
    std::string parent = path.parent_path().string();
    // Saving to "/home/x/report.txt" starts in "/home/x" and proposes "report.txt". A bare
    // "report.txt" has no parent, so the folder set from `directory` stands.
    if (kind.action == kActionSave) {
        if (!parent.empty() && utf8::is_valid(parent))
            set_dialog_folder(api, chooser, parent);
        std::string name = path.filename().string();
        if (utf8::is_valid(name))
            api.gtk_file_chooser_set_current_name(chooser, c_string(name).c_str());
        return;
    }
    // The error_code overload makes a path that cannot be examined count as no directory instead
    // of throwing.
    std::error_code ignored;
    // native_directory_open takes `value` as the folder without checking it. native_directory_save
    // goes on to the test below, so a directory that does not exist yet starts the dialog in its
    // parent.
    if (kind.action == kActionSelectFolder && kind.function == "native_directory_open")
        set_dialog_folder(api, chooser, options.value);
    else if (fs::is_directory(path, ignored))
        set_dialog_folder(api, chooser, options.value);
    else if (!parent.empty())
        set_dialog_folder(api, chooser, parent);
}

// The path of a file the toolkit gives, released after.
std::optional<std::string> take_path(const GtkApi& api, Object* file) {
    // The path is a separate allocation, so the file can be released at once. It is null for a
    // file that has no local path.
    char* path = api.g_file_get_path(file);
    api.g_object_unref(file);
    if (!path)
        return std::nullopt;
    std::string text = text_from_toolkit(path);
    api.g_free(path);
    return text;
}

// Null stands for nothing usable in both modes: in a multiple choice, files without a local path
// are skipped, and if none remains the result is null, not an empty Array.
Value chosen_files(const GtkApi& api, Object* chooser, bool multiple) {
    if (!multiple) {
        Object* file = api.gtk_file_chooser_get_file(chooser);
        std::optional<std::string> path = file ? take_path(api, file) : std::nullopt;
        return path ? Value::string(std::move(*path)) : Value();
    }
    Object* files = api.gtk_file_chooser_get_files(chooser);
    if (!files)
        return Value();
    std::vector<Value> paths;
    unsigned count = api.g_list_model_get_n_items(files);
    for (unsigned i = 0; i < count; ++i)
        if (Object* file = api.g_list_model_get_item(files, i))
            if (std::optional<std::string> path = take_path(api, file))
                paths.push_back(Value::string(std::move(*path)));
    api.g_object_unref(files);
    return paths.empty() ? Value() : new_array(std::move(paths));
}

// NaN is caught first because clamping would let it through and converting it to int is undefined.
// A channel of 0.5 scales to 127.5 and rounds to 128, written as "80".
int channel_byte(float channel) {
    if (std::isnan(channel))
        return 0;
    double scaled = std::round(std::clamp(static_cast<double>(channel), 0.0, 1.0) * 255.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

std::string colour_text(const Rgba& colour) {
    return fmt::format("#{:02x}{:02x}{:02x}", channel_byte(colour.red), channel_byte(colour.green),
                       channel_byte(colour.blue));
}

} // namespace

Result<Value> native_file_dialog(NativeRuntime& runtime, std::string_view function,
                                 const Value& options) {
    const GtkApi& api = *TRY(initialized_gtk());
    const FileDialogKind* kind =
        std::find_if(std::begin(kFileDialogs), std::end(kFileDialogs),
                     [&](const FileDialogKind& each) { return each.function == function; });
    if (kind == std::end(kFileDialogs))
        return Value();
    FileDialogOptions read = TRY(read_file_options(runtime, *kind, options));

    // Declared before the DialogWait and so destructed after it: the wait is taken off the parent
    // before a hidden parent is destroyed.
    DialogParent parent(api);
    Object* dialog = api.gtk_file_chooser_native_new(c_string(read.title).c_str(), parent.window(),
                                                     kind->action, kind->accept, "Cancel");
    if (!dialog)
        return Value();
    if (read.multiple)
        api.gtk_file_chooser_set_select_multiple(dialog, 1);
    start_in(api, dialog, *kind, read);

    DialogWait wait(parent.window());
    int response = wait.run(api, dialog, [](const GtkApi& gtk, void* shown) {
        gtk.gtk_native_dialog_show(static_cast<Object*>(shown));
    });
    // The chooser must be asked before it is destroyed. Any response other than accept gives null.
    Value result = response == kResponseAccept ? chosen_files(api, dialog, read.multiple) : Value();
    api.gtk_native_dialog_destroy(dialog);
    // The native chooser is a plain object whose reference belongs to the caller; destroying it
    // does not release that reference.
    api.g_object_unref(dialog);
    return result;
}

Result<Value> native_colour_dialog(NativeRuntime& runtime, const Value& options) {
    const GtkApi& api = *TRY(initialized_gtk());
    std::string title = TRY(dialog_string_prop(runtime, options, "title", "Choose Colour"));
    std::string initial_text = TRY(dialog_string_prop(runtime, options, "value", "#000000"));
    Rgba initial;
    // A colour text that GDK cannot parse starts the dialog at opaque black instead of failing the
    // call.
    if (!api.gdk_rgba_parse(&initial, c_string(initial_text).c_str()))
        initial = Rgba{0, 0, 0, 1};

    DialogParent parent(api);
    Widget* dialog = api.gtk_color_chooser_dialog_new(c_string(title).c_str(), parent.window());
    if (!dialog)
        return Value();
    api.gtk_color_chooser_set_rgba(dialog, &initial);
    // The dialog may be destroyed by the toolkit before it answers (closed
    // with its parent): it is destroyed here only while it exists.
    Registry& dialogs = backend_state().dialogs;
    DialogWait wait(parent.window());
    // The address of the Wait is unique while the wait lives, so colour dialogs nested in one
    // another get separate entries.
    ObjectKey key = wait.wait().get();
    register_until_destroyed(api, dialogs, key, dialog, dialog);
    // Listed under the dialog as well as the parent, so the loop ends whichever of them goes
    // first. The DialogWait destructor only covers the parent, hence the explicit `forget_wait`
    // below.
    wait_on(dialog, wait.wait());
    end_waits_when_destroyed(api, dialog);
    int response = wait.run(api, dialog, [](const GtkApi& gtk, void* shown) {
        gtk.gtk_window_present(static_cast<Widget*>(shown));
    });
    forget_wait(dialog, wait.wait());
    Rgba chosen = initial;
    // If the toolkit destroyed the dialog, its destroy handler has removed the entry, so the
    // lookup gives null and the stale pointer is not used.
    bool open = dialogs.find(key) == dialog;
    if (open && (response == kResponseOk || response == kResponseAccept))
        api.gtk_color_chooser_get_rgba(dialog, &chosen);
    if (open) {
        dialogs.take(key);
        api.gtk_window_destroy(dialog);
    }
    // Cancelling or closing returns the initial colour, not null.
    return Value::string(colour_text(chosen));
}

} // namespace tevo::stdlib::gui::gtk_backend
