// `for (name in items)` over anything but a written range, as the tree
// walker runs it: the items evaluated once, a text walked character by
// character, anything else gathered in full first; each item gets a pass
// in a scope of its own, and no item at all runs the else block.

#include "runtime/eval/characters.h"
#include "runtime/eval/lowered/nodes.h"

namespace tevo::lowered {

namespace operations {

Flow item_loop(const Stmt& node, EvalRuntime& runtime, Frame& frame) {
    Value iterable = TRY_STEP(frame, run(node.expression, runtime, frame));
    if (iterable.is_string() && !iterable.text().empty()) {
        // `iterable` holds the text unchanged while it is walked.
        std::string_view text = iterable.text();
        size_t start = 0;
        return run_passes(node, runtime, frame, [&](Value& character) {
            if (start == text.size())
                return false;
            size_t end = runtime::character_end(text, start);
            character = Value::string(text.substr(start, end - start));
            start = end;
            return true;
        });
    }
    std::vector<Value> items = TRY_STEP(frame, runtime.iterable_items(iterable));
    if (items.empty())
        return node.alternate ? node.alternate->run(*node.alternate, runtime, frame) : Flow::Normal;
    size_t at = 0;
    return run_passes(node, runtime, frame, [&](Value& item) {
        if (at == items.size())
            return false;
        item = std::move(items[at++]);
        return true;
    });
}

} // namespace operations

} // namespace tevo::lowered
