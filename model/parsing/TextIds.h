#pragma once

#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <unordered_map>
#include <vector>

// Ids of distinct texts, compared exactly: a few are looked for in a list, more in a hash. The
// views must stay valid while the ids are used.
class TextIds
{
public:
    qsizetype find(QStringView key) const
    {
        if (!m_hash.empty()) {
            const auto it = m_hash.find(key);
            return it == m_hash.end() ? -1 : it->second;
        }
        const auto it = std::find(m_keys.begin(), m_keys.end(), key);
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    qsizetype add(QStringView key)
    {
        const qsizetype id = qsizetype(m_keys.size());
        m_keys.push_back(key);
        if (!m_hash.empty()) {
            m_hash.emplace(key, id);
        } else if (m_keys.size() > fewKeys) {
            for (qsizetype i = 0; i < m_keys.size(); ++i)
                m_hash.emplace(m_keys[i], i);
        }
        return id;
    }

private:
    // Words are short: a plain FNV-1a over their units costs less than Qt's seeded string hash,
    // which was most of a lookup.
    struct Hash {
        size_t operator()(QStringView key) const noexcept
        {
            size_t h = 14695981039346656037ULL;
            for (const QChar c : key)
                h = (h ^ c.unicode()) * 1099511628211ULL;
            return h;
        }
    };

    static constexpr qsizetype fewKeys = 16;
    QVarLengthArray<QStringView, fewKeys> m_keys;
    std::unordered_map<QStringView, qsizetype, Hash> m_hash;
};
