#pragma once

// Dynamic-scope properties: every block and call opens a layer, and a
// property set at a level lives until that layer closes. Almost no layer
// ever holds anything, so a layer is only counted when it opens, and a
// table is made for it when a property is first set in it.
//
// A denial (a "deny_" property holding true) restricts everything that
// runs while its layer is open, and that code must not be able to lift
// it: while one is in force, nothing but true is stored under its name,
// in any layer, and the policy asks whether any open layer holds it.

#include "runtime/value/value.h"

#include <absl/container/flat_hash_map.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tevo {

class DynamicScope {
public:
    using Properties = absl::flat_hash_map<std::string, Value>;

    // The layers a suspended task body opened, kept while it is suspended.
    struct Saved {
        size_t layers = 0;
        std::vector<std::pair<size_t, std::unique_ptr<Properties>>>
            tables; // by layer above the base
    };

    void open() { ++m_layers; }
    // The outermost layer (the run's own) never closes.
    [[gnu::always_inline]] void close() {
        if (m_layers <= 1)
            return;
        --m_layers;
        if (!m_tables.empty() && m_tables.back().first == m_layers) [[unlikely]]
            m_tables.pop_back();
    }
    // Only the outermost layer, empty (a new run).
    void reset() {
        m_layers = 1;
        m_tables.clear();
    }

    // Whether no layer holds a property.
    bool empty() const { return m_tables.empty(); }
    // The property in the innermost layer that holds it; Null when none.
    Value get(std::string_view name) const;
    // The property of the layer `level` layers out from the innermost.
    Value get_at_level(size_t level, std::string_view name) const;
    // Sets the property in that layer (nothing when there is no such
    // layer, nor when the value would lift a denial in force); gives the
    // value.
    Value set_at_level(size_t level, std::string_view name, Value value);

    // Whether any open layer holds the Boolean true under the name.
    bool holds_true(std::string_view name) const;
    // The denials in force, as one layer to put under a task's own: a task
    // started here stays under them wherever it is resumed. No layer when
    // there is none.
    Saved denials_in_force() const;

    // Takes the layers opened since `base` out into `saved`, and puts saved
    // layers back on top; both give the count of layers before.
    size_t put_back(Saved& saved);
    void take_above(size_t base, Saved& saved);

private:
    const Properties* table_of(size_t layer) const;

    size_t m_layers = 1;
    // The tables of the layers that hold something, innermost last.
    std::vector<std::pair<size_t, std::unique_ptr<Properties>>> m_tables;
};

} // namespace tevo
