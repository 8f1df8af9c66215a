#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <mutex>
#include <string_view>
#include <vector>

class IngredientMO;

// The ingredient names of one library as a line search needs them: a trie of the keys folded as
// the ingredient trie folds them (OFTrie::foldedCharacter), every node's edges side by side in one
// array, and a key's characters below the last node it shares with another key kept only once,
// in the array of all keys; and under each key the name it stands for, that name case-folded,
// and the ingredient. Made with the ingredient trie and kept current with it, so a line is
// searched without reading names back through objects and without allocating.
class IngredientNameIndex
{
public:
    using Entry = qint32; // -1 for none

    IngredientNameIndex();

    // Holds the name under its key (replacing what an equal key in any case held), standing for
    // the ingredient (none: the entry is dead) or, plain, for itself.
    void setName(const QString& name, IngredientMO* ingredient);
    void setPlainName(const QString& name);
    // The key's entry drops the ingredient if it stands for that one (a rename).
    void forgetIngredient(QStringView key, const IngredientMO* ingredient);

    // The reads below are for the holder of this lock.
    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(m_mutex); }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The entry whose key equals the text in any case (as the trie compares); -1 when none.
    Entry entryForKey(QStringView key) const;
    bool isLive(Entry entry) const;
    // The live ingredient (not a plain name) held under the key in any case; nullptr when none.
    // Takes the lock.
    IngredientMO* liveIngredientForKey(QStringView key) const;
    const QString& name(Entry entry) const { return m_entries[entry].name; }
    // QString::toCaseFolded of the name.
    const QString& foldedName(Entry entry) const { return m_entries[entry].foldedName; }
    // The text folded as the keys are.
    static void fold(QStringView text, std::vector<char16_t>& folded);
    // Every live entry whose key, or key without its plural ending ("es" when it ends so, else
    // "s"; not an empty one), occurs in the folded text at one of the starts, each once, in the
    // order of the folded keys. From every place of the text, it is what
    // OFTrie::bucketsHeldByText answers.
    void liveEntriesHeldBy(const std::vector<char16_t>& folded, const std::vector<qsizetype>& starts,
        std::vector<Entry>& entries) const;
    void liveEntriesHeldBy(
        QStringView folded, const std::vector<qsizetype>& starts, std::vector<Entry>& entries) const;

private:
    void store(const QString& name, IngredientMO* ingredient, bool plain);

    struct Item {
        QString name;
        QString foldedName;
        IngredientMO* ingredient = nullptr;
        bool plain = false;
    };
    // Where an entry's key lies in m_keys: apart from the items, so that a walk reads few lines.
    struct KeySpan {
        quint32 start = 0;
        quint32 length = 0;
    };
    struct Node {
        quint64 ascii[2] = { 0, 0 }; // which ASCII units have an edge: they come first, in order
        quint32 firstEdge = 0;
        quint32 edgeCount = 0;
        quint32 edgeCapacity = 0;
        Entry entry = -1; // the key that ends here
        // The keys that go on from here with just "s" and with "es", as last noted.
        Entry pluralS = -1;
        Entry pluralES = -1;
    };
    // An edge leads to a node, or (with tailBit) to the one key below it: that key's remaining
    // characters are compared in m_keys.
    static constexpr quint32 tailBit = 0x80000000u;
    struct Edge {
        char16_t unit;
        quint32 target;
    };

    const char16_t* keyOf(Entry entry) const { return m_keys.data() + m_keySpans[entry].start; }
    qsizetype keyLength(Entry entry) const { return m_keySpans[entry].length; }
    Edge* edgeOf(quint32 node, char16_t unit);
    const Edge* edgeOf(quint32 node, char16_t unit) const;
    void addEdge(quint32 node, char16_t unit, quint32 target);
    quint32 newNode();
    Entry newEntry(const char16_t* key, qsizetype length);
    Entry insertKey(const char16_t* key, qsizetype length);
    Entry entryBelow(quint32 node, qsizetype depth, std::u16string_view rest) const;
    void notePluralKeys(const char16_t* key, qsizetype length);
    Entry entryForFoldedKey(const char16_t* key, qsizetype length) const;
    void walkFrom(const char16_t* text, qsizetype size, qsizetype start, std::vector<Entry>& entries) const;
    bool keyLess(Entry a, Entry b) const;

    mutable std::mutex m_mutex;
    std::vector<Item> m_entries;
    std::vector<KeySpan> m_keySpans; // one for each entry
    std::vector<char16_t> m_keys; // every entry's folded key, one after another
    std::vector<Node> m_nodes; // the head first
    std::vector<Edge> m_edges; // each node's edges together, sorted by unit, with room to grow
    Edge m_headAscii[128] = {}; // the head's edges under ASCII units, kept here alone; 0 for none
};
