#pragma once

// The toolkit's C types as this backend sees them. GTK, GLib, GIO and
// GObject are never included: their objects are reached only through
// pointers to types that are never defined here, and the few enum values
// and records the backend passes are written out from their published API.

#include <cstdint>

namespace tevo::stdlib::gui::gtk_backend {

// GtkWidget and every widget type derived from it (windows, boxes, labels,
// entries, list rows, dialogs).
struct Widget;
// Every other GObject instance: list models and their items, tree rows,
// list items, item factories, selections, gestures, native dialogs, files.
struct Object;
struct MainContext;
struct DateTime;
struct GError;

// GdkRGBA: four channels from 0 to 1.
struct Rgba {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

using Bool = int;            // gboolean
using Callback = void (*)(); // GCallback: the real signature is the signal's
using DestroyNotify = void (*)(void* data);
using ClosureNotify = void (*)(void* data, void* closure);
// GtkTreeListModelCreateModelFunc: the children of a row's item, or null.
using CreateModelFunc = Object* (*)(void* item, void* user_data);

// GtkOrientation.
inline constexpr int kHorizontal = 0;
inline constexpr int kVertical = 1;

// GtkFileChooserAction.
inline constexpr int kActionOpen = 0;
inline constexpr int kActionSave = 1;
inline constexpr int kActionSelectFolder = 2;

// GtkResponseType.
inline constexpr int kResponseAccept = -3;
inline constexpr int kResponseOk = -5;

// GTK_INVALID_LIST_POSITION: a drop-down with nothing selected.
inline constexpr unsigned kInvalidListPosition = 0xFFFFFFFFu;

} // namespace tevo::stdlib::gui::gtk_backend
