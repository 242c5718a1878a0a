#pragma once

// The field names of GUI objects, interned once: the model and the
// toolkit backend read and write object state by these names.

#include "common/symbol.h"

namespace tevo::stdlib::gui {

struct FieldNames {
    // Every widget.
    Symbol id, parent, children, visible, enabled, disabled, width, height, minwidth, minheight,
        maxwidth, maxheight, classes, style, meta, listeners, listener_seq, widget_type;
    // Windows.
    Symbol title, resizable, modal, shown, closed, close_result, content;
    // The other widget classes.
    Symbol align, gap, padding, label, collapsible, collapsed, text, for_id, value, multiline,
        readonly, wrap, src, alt, fit, placeholder, password, required, min, max, first_day_of_week,
        checked, indeterminate, group, name, options, multiple, variant, orientation, step,
        show_text, selected, placement, closable, icon, items, selected_index, selected_path,
        expanded_path_keys;
    // Events and listener tokens.
    Symbol target, current_target, timestamp, data, cancelled, propagation_stopped,
        default_prevented, phase, widget, event;
    // Listener records (Dict keys).
    Symbol handler, once, capture;
};

const FieldNames& names();

} // namespace tevo::stdlib::gui
