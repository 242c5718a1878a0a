#pragma once

// The Dict keys of the names code writes (`{name: ...}`, `d{name}`), made
// once per runtime: a name longer than a key holds in itself would
// otherwise get a record of its own in every Dict made with it.

#include "common/symbol.h"
#include "runtime/value/key_text.h"

#include <vector>

namespace tevo {

class NameKeys {
public:
    KeyText of(Symbol name) {
        if (name.view().size() <= Value::kInlineTextLimit)
            return KeyText(name.view());
        if (name.id() >= m_long.size())
            m_long.resize(name.id() + 1);
        KeyText& key = m_long[name.id()];
        if (key.empty())
            key = KeyText(name.view());
        return key;
    }

private:
    // By symbol id; empty until a long name is first used.
    std::vector<KeyText> m_long;
};

} // namespace tevo
