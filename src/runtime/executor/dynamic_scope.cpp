/*
 * Keeps properties in one table per layer that holds any, sorted by layer index with the outermost
 * first. Lookups walk from the back to find the innermost value, while callers' levels count
 * outwards from the innermost layer and become indexes as m_layers - 1 - level. Around a task's
 * suspension, take_above cuts its layers off with indexes relative to a base, and put_back stacks
 * them on whatever is open then.
 */
#include "runtime/executor/dynamic_scope.h"

#include <algorithm>

namespace tevo {

namespace {

// Only the Boolean counts: a number 1 stored under a denial's name puts nothing in force.
bool is_true(const Value& value) {
    return value.is(Kind::Boolean) && value.as_boolean();
}

bool is_denial(std::string_view name) {
    return name.starts_with("deny_");
}

} // namespace

const DynamicScope::Properties* DynamicScope::table_of(size_t layer) const {
    for (auto table = m_tables.rbegin(); table != m_tables.rend(); ++table) {
        if (table->first == layer)
            return table->second.get();
        // Indexes ascend, so once a lower one turns up the layer has no table.
        if (table->first < layer)
            break;
    }
    return nullptr;
}

Value DynamicScope::get(std::string_view name) const {
    for (auto table = m_tables.rbegin(); table != m_tables.rend(); ++table) {
        auto found = table->second->find(absl::string_view(name.data(), name.size()));
        // A Null stored in an inner layer ends the search too, hiding an outer value.
        if (found != table->second->end())
            return found->second;
    }
    return Value();
}

Value DynamicScope::get_at_level(size_t level, std::string_view name) const {
    if (level >= m_layers)
        return Value();
    const Properties* table = table_of(m_layers - 1 - level);
    if (!table)
        return Value();
    auto found = table->find(absl::string_view(name.data(), name.size()));
    return found == table->end() ? Value() : found->second;
}

Value DynamicScope::set_at_level(size_t level, std::string_view name, Value value) {
    if (level >= m_layers)
        return value;
    // The refused value is still returned, so the result looks the same as after a store.
    if (is_denial(name) && !is_true(value) && holds_true(name)) [[unlikely]]
        return value;
    size_t layer = m_layers - 1 - level;
    // Inserting before the first higher index keeps the order that table_of and close() rely on.
    // With three layers open, level 2 is index 0 and its table goes to the front.
    auto place = std::find_if(m_tables.begin(), m_tables.end(),
                              [&](const auto& table) { return table.first >= layer; });
    if (place == m_tables.end() || place->first != layer)
        place = m_tables.emplace(place, layer, std::make_unique<Properties>());
    (*place->second)[std::string(name)] = value;
    return value;
}

bool DynamicScope::holds_true(std::string_view name) const {
    for (const auto& [layer, table] : m_tables) {
        auto found = table->find(absl::string_view(name.data(), name.size()));
        if (found != table->end() && is_true(found->second))
            return true;
    }
    return false;
}

DynamicScope::Saved DynamicScope::denials_in_force() const {
    Saved denials;
    for (const auto& [layer, table] : m_tables)
        for (const auto& [name, value] : *table)
            if (is_denial(name) && is_true(value)) {
                if (denials.tables.empty())
                    denials.tables.emplace_back(0, std::make_unique<Properties>());
                // Denials of several layers merge into layer 0; all hold true, so overwriting one
                // loses nothing.
                denials.tables.front().second->insert_or_assign(name, value);
            }
    denials.layers = denials.tables.size();
    return denials;
}

size_t DynamicScope::put_back(Saved& saved) {
    size_t base = m_layers;
    // Saved indexes start at 0 and ascend, so adding the old layer count keeps m_tables sorted.
    for (auto& [layer, table] : saved.tables)
        m_tables.emplace_back(base + layer, std::move(table));
    m_layers += saved.layers;
    saved = {};
    return base;
}

void DynamicScope::take_above(size_t base, Saved& saved) {
    if (m_layers <= base)
        return;
    saved = {};
    saved.layers = m_layers - base;
    auto first = std::find_if(m_tables.begin(), m_tables.end(),
                              [&](const auto& table) { return table.first >= base; });
    // With base 3, the table of layer 5 is saved as 2; put back over 7 open layers it becomes
    // layer 9.
    for (auto table = first; table != m_tables.end(); ++table)
        saved.tables.emplace_back(table->first - base, std::move(table->second));
    m_tables.erase(first, m_tables.end());
    m_layers = base;
}

} // namespace tevo
