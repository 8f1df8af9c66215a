/*
 * Holds a set of keys in one of two forms: a bitmap over the covered range when a word per 64 keys
 * of range is no more than the key count, and otherwise a vector that is sorted only when a lookup
 * follows inserts. Call cover() for all keys before the first insert(), since the form is chosen
 * then.
 */
#include "KeyBits.h"

#include <algorithm>

void KeyBits::cover(const std::vector<qint64>& keys)
{
    for (const qint64 key : keys) {
        m_first = std::min(m_first, key);
        m_last = std::max(m_last, key);
    }
    m_count += keys.size();
}

void KeyBits::insert(qint64 key)
{
    if (key < m_first || key > m_last)
        return;
    // The choice is made on the first insert only, because afterwards one of the vectors is
    // non-empty. Example: 1000 keys covering 0..50000 give 781 words, which is at most 1000, so
    // 782 words are allocated; keys covering 0..10^9 would need about 15.6 million words, so they
    // are sorted instead.
    if (m_bits.empty() && m_sorted.empty() && quint64(m_last - m_first) / 64 <= m_count)
        m_bits.assign(size_t(quint64(m_last - m_first) / 64) + 1, 0);
    if (m_bits.empty()) {
        m_sorted.push_back(key);
        m_isSorted = false;
        return;
    }
    // Bit offset from m_first: first = 100 and key = 230 give offset 130, which is word 2, bit 2.
    m_bits[size_t(quint64(key - m_first) / 64)] |= quint64(1) << (quint64(key - m_first) % 64);
}

bool KeyBits::contains(qint64 key)
{
    if (key < m_first || key > m_last)
        return false;
    if (!m_bits.empty())
        return (m_bits[size_t(quint64(key - m_first) / 64)] >> (quint64(key - m_first) % 64)) & 1;
    // Sorting happens once after any run of inserts, not on every lookup.
    if (!m_isSorted) {
        std::sort(m_sorted.begin(), m_sorted.end());
        m_isSorted = true;
    }
    return std::binary_search(m_sorted.begin(), m_sorted.end(), key);
}
