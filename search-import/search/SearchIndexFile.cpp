/*
 * Turns the store's recipe rows into byte pieces of the search index and reads those pieces back,
 * checking each one. `make` groups recipes by key range into pieces that hold stepped keys, the
 * raw rating, the line count and two folded texts. It puts the unfiled piece first and then writes
 * one piece per ingredient with its (owner, line) pairs. `readRecipes`, `readOwners` and
 * `readUnfiled` walk a piece with `Reader`, checking the version byte, every count and limit, and
 * that the piece ends exactly at its last byte. `addFolded` and `view` move texts between the
 * narrow and wide pools and UTF-16.
 */
#include "SearchIndexFile.h"

#include "SearchRanking.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{

// A recipe piece: a version byte, the count, then each recipe: its key's step from the one before
// (the first's from the piece's first key), its rating's four bytes, its line count, and its two
// texts, each as its size doubled (plus one when wide) and its bytes. The unfiled piece: a version
// byte, the count, then each key's step from the one before less one. An ingredient piece: a version
// byte, the count, then for each line, by owner and key, its owner's step from the one before and its
// key's from the one before (zigzag: lines of the next owner may lie before). Numbers are unsigned
// varints.
constexpr char kVersion = 2;
// Line keys must stay below this bound when written and when read.
constexpr qint64 kMostLineKeys = qint64(1) << 48;
// Recipe keys and line owners must stay below this bound, so `readRecipes` accepts piece numbers
// below 2^24 >> 7.
constexpr qint64 kMostKeys = qint64(1) << 24;
// Text sizes are refused at or above this before being doubled into a byte count.
constexpr quint32 kMostText = quint32(1) << 28;

// Writes seven bits per byte, low bits first, with the high bit meaning more follows; for example,
// 300 becomes 0xAC 0x02.
void putNumber(QByteArray& bytes, quint64 n)
{
    while (n >= 0x80) {
        bytes.append(char(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    bytes.append(char(n));
}

// Writes the folded size shifted left with the wide flag in bit 0, then the units: "Pie" is
// written as 6 then "pie", and wide units are written low byte first.
void putText(QByteArray& bytes, const QString& text)
{
    std::vector<char> narrow;
    std::vector<char16_t> wide;
    const SearchIndexFile::Text folded = SearchIndexFile::addFolded(text, narrow, wide);
    putNumber(bytes, (quint64(folded.size) << 1) | (folded.wide ? 1 : 0));
    if (!folded.wide) {
        bytes.append(narrow.data(), qsizetype(narrow.size()));
        return;
    }
    for (const char16_t unit : wide) {
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
}

// Reads through a piece, every read checked against its end.
struct Reader {
    // Next unread byte; every read advances it and never moves past `end`.
    const char* at;
    const char* end;

    // Fails when the piece ends mid-number or the tenth byte still has its continuation bit set.
    bool number(quint64& n)
    {
        n = 0;
        for (int shift = 0; shift < 64 && at < end; shift += 7) {
            const quint8 byte = quint8(*at++);
            n |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    // Checks the size against what is left before moving on; `start` points into the piece and
    // nothing is copied.
    bool bytes(const char*& start, quint64 size)
    {
        if (size > quint64(end - at))
            return false;
        start = at;
        at += size;
        return true;
    }
    // A wide text takes two bytes per unit, so the byte count is formed in 64 bits.
    bool text(const char*& start, quint32& size, bool& wide)
    {
        quint64 n = 0;
        if (!number(n) || (n >> 1) >= kMostText)
            return false;
        size = quint32(n >> 1);
        wide = n & 1;
        return bytes(start, wide ? quint64(size) * 2 : size);
    }
};

} // namespace

// Tells StoreKeptIndex which entity, ranking attributes, line relationship and key, and collection
// relationship the rows come from.
StoreKeptIndex::Shape SearchIndexFile::shape(const EntityDescription* recipe)
{
    StoreKeptIndex::Shape shape;
    shape.name = QStringLiteral("search");
    shape.entity = recipe;
    shape.attributes = SearchRanking::Text::keys();
    shape.members = QStringLiteral("ingredients");
    shape.memberKey = QStringLiteral("baseIngredient");
    shape.pairs = QStringLiteral("collections");
    shape.format = 4;
    return shape;
}

// The returned `at` is an offset into whichever pool took the text, so a caller must read `wide`
// to know which pool that is.
SearchIndexFile::Text SearchIndexFile::addFolded(
    const QString& text, std::vector<char>& narrow, std::vector<char16_t>& wide)
{
    // One pass lowers the ASCII letters and tells whether any unit lies beyond ASCII.
    const quint32 at = quint32(narrow.size());
    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    narrow.resize(size_t(at) + size_t(n));
    char* out = narrow.data() + at;
    char16_t seen = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = units[i];
        seen |= unit;
        // Units below 'A' wrap to large values, so only A–Z are lowered; 'C' gives 2 < 26 and
        // becomes 'c'.
        out[i] = char(char16_t(unit - u'A') < 26 ? unit + (u'a' - u'A') : unit);
    }
    // The OR of all units stays below 0x80 only when every unit is ASCII, and an empty text lands
    // here with size 0.
    if (seen < 0x80)
        return { at, quint32(n), false };
    // Drops the narrow bytes just written, because a text with any non-ASCII unit is folded whole
    // into the wide pool.
    narrow.resize(at);
    const QString folded = SearchRanking::foldedForParts(text);
    const quint32 wideAt = quint32(wide.size());
    wide.insert(wide.end(), folded.utf16(), folded.utf16() + folded.size());
    return { wideAt, quint32(folded.size()), true };
}

StoreKeptIndex::Pieces SearchIndexFile::make(const StoreKeptIndex::Rows& rows)
{
    const qsizetype stride = SearchRanking::Text::keys().size();
    StoreKeptIndex::Pieces pieces;
    // Each key needs exactly `stride` values; if not, no pieces are made at all.
    if (rows.values.size() != qsizetype(rows.keys.size()) * stride)
        return pieces;
    // Line counts are indexed by recipe key, and the array is sized from the last key (clamped).
    std::vector<quint32> lines(
        rows.keys.empty() ? 0 : size_t(std::clamp<qint64>(rows.keys.back() + 1, 0, kMostKeys)));
    // Every ingredient gets a piece, one without lines too: a piece missing is one lost.
    std::map<qint64, std::vector<std::pair<quint32, qint64>>> owners; // each line's owner and key
    // Adds an empty list for each ingredient so that it still gets a piece when it has no lines.
    for (const qint64 ingredient : rows.targets)
        owners[ingredient];
    for (const StoreKeptIndex::Member& member : rows.members) {
        if (member.owner < 0 || member.owner >= kMostKeys)
            continue;
        if (quint64(member.owner) < lines.size())
            ++lines[size_t(member.owner)];
        // A line with a negative target has no ingredient, so it only counts toward its recipe's
        // lines.
        if (member.target >= 0)
            owners[member.target].emplace_back(quint32(member.owner), member.key);
    }
    // A line past what a piece holds leaves its ingredient without a piece: refused when read.
    std::erase_if(owners, [](const auto& ingredient) {
        return std::any_of(ingredient.second.begin(), ingredient.second.end(),
            [](const auto& line) { return line.second < 0 || line.second >= kMostLineKeys; });
    });
    // Each piece's recipes, written once the piece is full.
    QByteArray body;
    // A value of -1 means no recipe piece is open yet.
    qint64 piece = -1;
    qint64 previous = 0;
    quint64 count = 0;
    const auto close = [&] {
        if (piece < 0)
            return;
        QByteArray bytes(1, kVersion);
        putNumber(bytes, count);
        bytes.append(body);
        pieces.rows.emplace_back(piece, std::move(bytes));
        body.clear();
        count = 0;
    };
    for (size_t i = 0; i < rows.keys.size(); ++i) {
        const qint64 key = rows.keys[i];
        if (key < 0 || key >= kMostKeys)
            continue;
        if (pieceOf(key) != piece) {
            close();
            piece = pieceOf(key);
            // The first step is measured from one before the piece's first key: with a shift of 7,
            // key 130 opens piece 1, `previous` becomes 127, and the step is 2.
            previous = (piece << kRecipeShift) - 1;
        }
        const qsizetype first = qsizetype(i) * stride;
        // A step is the gap less one, so these steps assume ascending, distinct keys, which is the
        // same rule `readRecipes` enforces.
        putNumber(body, quint64(key - previous - 1));
        previous = key;
        // The rating is stored as the float's raw bytes in host order, and `readRecipes` copies
        // them back the same way.
        const float rating = rows.values.at(first + 2).toFloat();
        char ratingBytes[sizeof rating];
        std::memcpy(ratingBytes, &rating, sizeof rating);
        body.append(ratingBytes, sizeof rating);
        putNumber(body, quint64(lines[size_t(key)]));
        putText(body, rows.values.at(first).toString());
        putText(body, rows.values.at(first + 1).toString());
        ++count;
    }
    close();
    // Starting from -1 makes the first key's step equal to the key itself.
    QByteArray unfiled(1, kVersion);
    putNumber(unfiled, rows.unpaired.size());
    qint64 lastUnfiled = -1;
    for (const qint64 key : rows.unpaired) {
        putNumber(unfiled, quint64(key - lastUnfiled - 1));
        lastUnfiled = key;
    }
    // The unfiled piece goes ahead of the recipe pieces, under the number -1.
    pieces.rows.insert(pieces.rows.begin(), { kUnfiledPiece, std::move(unfiled) });
    for (auto& [ingredient, list] : owners) {
        // Sorting by owner, then by line, keeps every owner step non-negative.
        std::sort(list.begin(), list.end());
        QByteArray bytes(1, kVersion);
        putNumber(bytes, list.size());
        quint32 last = 0;
        qint64 lastLine = 0;
        for (const auto& [owner, line] : list) {
            putNumber(bytes, owner - last);
            const qint64 step = line - lastLine;
            // Line steps can go back when the owner changes, so they are zigzagged: -3 becomes 5
            // and +3 becomes 6.
            putNumber(bytes, step < 0 ? (quint64(-step) << 1) - 1 : quint64(step) << 1);
            last = owner;
            lastLine = line;
        }
        pieces.targets.emplace_back(ingredient, std::move(bytes));
    }
    return pieces;
}

bool SearchIndexFile::readRecipes(
    qint64 number, const char* bytes, qsizetype size, const std::function<void(const Recipe&)>& each)
{
    Reader in { bytes, bytes + size };
    quint64 count = 0;
    if (in.at == in.end || *in.at++ != kVersion || !in.number(count) || number < 0
        || number >= (kMostKeys >> kRecipeShift))
        return false;
    // `end` is the first key past this piece, and `key` starts one below the piece's first key.
    const qint64 end = (number + 1) << kRecipeShift;
    qint64 key = (number << kRecipeShift) - 1;
    Recipe recipe;
    for (quint64 i = 0; i < count; ++i) {
        quint64 step = 0;
        quint64 lines = 0;
        const char* rating = nullptr;
        // The step bound keeps the next key inside the piece: for piece 1 with `key` 127 and `end`
        // 256, a step below 128 gives at most key 255.
        if (!in.number(step) || step >= quint64(end - key - 1) || !in.bytes(rating, sizeof recipe.rating)
            || !in.number(lines) || lines > quint64(kMostKeys)
            || !in.text(recipe.name, recipe.nameSize, recipe.nameWide)
            || !in.text(recipe.description, recipe.descriptionSize, recipe.descriptionWide))
            return false;
        key += qint64(step) + 1;
        recipe.key = key;
        std::memcpy(&recipe.rating, rating, sizeof recipe.rating);
        recipe.lines = qint32(lines);
        // The same `Recipe` is reused for every call, and its texts point into `bytes`.
        each(recipe);
    }
    return in.at == in.end;
}

std::optional<SearchIndexFile::Owners> SearchIndexFile::readOwners(const char* bytes, qsizetype size)
{
    Reader in { bytes, bytes + size };
    quint64 count = 0;
    // Each line takes at least two bytes, so this bound keeps a damaged count from reserving too
    // much.
    if (in.at == in.end || *in.at++ != kVersion || !in.number(count) || count > quint64(in.end - in.at) / 2)
        return std::nullopt;
    Owners read;
    read.owners.reserve(size_t(count));
    read.lines.reserve(size_t(count));
    quint64 owner = 0;
    qint64 line = 0;
    for (quint64 i = 0; i < count; ++i) {
        quint64 step = 0;
        quint64 lineStep = 0;
        if (!in.number(step) || step >= quint64(kMostKeys) || (owner += step) >= quint64(kMostKeys)
            || !in.number(lineStep) || (lineStep >> 1) >= quint64(kMostLineKeys))
            return std::nullopt;
        // Odd values are negative: 5 becomes -((5+1) >> 1), which is -3.
        line += (lineStep & 1) ? -qint64((lineStep + 1) >> 1) : qint64(lineStep >> 1);
        if (line < 0 || line >= kMostLineKeys)
            return std::nullopt;
        read.owners.push_back(quint32(owner));
        read.lines.push_back(line);
    }
    if (in.at != in.end)
        return std::nullopt;
    return read;
}

std::optional<std::vector<qint64>> SearchIndexFile::readUnfiled(const char* bytes, qsizetype size)
{
    Reader in { bytes, bytes + size };
    quint64 count = 0;
    // Each key takes at least one byte, which bounds the count before the reserve.
    if (in.at == in.end || *in.at++ != kVersion || !in.number(count) || count > quint64(in.end - in.at))
        return std::nullopt;
    std::vector<qint64> keys;
    keys.reserve(size_t(count));
    qint64 key = -1;
    for (quint64 i = 0; i < count; ++i) {
        quint64 step = 0;
        // The key grows by step plus one, so the keys come out strictly ascending.
        if (!in.number(step) || step >= quint64(kMostLineKeys) || (key += qint64(step) + 1) >= kMostLineKeys)
            return std::nullopt;
        keys.push_back(key);
    }
    if (in.at != in.end)
        return std::nullopt;
    return keys;
}

// The returned view points into `buffer` and holds only until the buffer is next changed.
QStringView SearchIndexFile::view(const char* bytes, quint32 size, bool wide, std::vector<char16_t>& buffer)
{
    buffer.resize(size);
    for (quint32 i = 0; i < size; ++i)
        buffer[i] = wide ? char16_t(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8))
                         : char16_t(quint8(bytes[i]));
    return QStringView(buffer.data(), qsizetype(size));
}
