#pragma once

// The iterator of a store that hands out its elements by value, decoded
// from their stored form by the store's at(index).

#include <QtGlobal>

#include <cstddef>
#include <iterator>

namespace vl::mlg {

template <typename Store, typename Value>
class StoreIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    StoreIterator() = default;
    StoreIterator(const Store *store, qsizetype index) : m_store(store), m_index(index) {}
    Value operator*() const { return m_store->at(m_index); }
    StoreIterator &operator++()
    {
        ++m_index;
        return *this;
    }
    StoreIterator operator++(int)
    {
        StoreIterator before = *this;
        ++m_index;
        return before;
    }
    difference_type operator-(const StoreIterator &other) const { return m_index - other.m_index; }
    bool operator==(const StoreIterator &other) const { return m_index == other.m_index; }

private:
    const Store *m_store = nullptr;
    qsizetype m_index = 0;
};

} // namespace vl::mlg
