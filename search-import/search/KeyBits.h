#pragma once

#include <QtGlobal>
#include <limits>
#include <vector>

// A set of keys, a bit each over the range they lie in when they are many in a narrow range (line
// keys): thousands of them are looked up without being sorted or listed. Keys spread wider than
// that are kept sorted instead.
class KeyBits
{
public:
    // Widens the range to hold the keys; before any is inserted.
    void cover(const std::vector<qint64>& keys);
    // A key outside the range covered is not kept.
    void insert(qint64 key);
    bool contains(qint64 key);

private:
    qint64 m_first = std::numeric_limits<qint64>::max();
    qint64 m_last = std::numeric_limits<qint64>::min();
    size_t m_count = 0;
    std::vector<quint64> m_bits;
    std::vector<qint64> m_sorted; // when the range is too wide for bits
    bool m_isSorted = true;
};
