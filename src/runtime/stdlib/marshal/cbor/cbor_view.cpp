/*
 * Indexes an array by stepping from each element's start to its end, where the next one starts.
 */
#include "runtime/stdlib/marshal/cbor/cbor_view.h"

namespace tevo::stdlib::marshal::cbor {

IndexedArray::IndexedArray(const ArrayView& array) : m_data(array.m_data) {
    m_offsets.reserve(array.size());
    size_t offset = array.m_first;
    for (size_t i = 0; i < array.size(); ++i) {
        m_offsets.push_back(offset);
        offset = ItemView(m_data, offset).end();
    }
    // For an empty array this is still the first offset.
    m_end = offset;
}

} // namespace tevo::stdlib::marshal::cbor
