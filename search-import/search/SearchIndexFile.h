#pragma once

#include "StoreKeptIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <vector>

// The local search's index as the store keeps it, in pieces read a few at a time: a piece for each
// range of recipe keys (each recipe's folded name and description, rating and line count), one of the
// recipes in no collection, and a piece for each ingredient (its lines' keys and the recipes they
// belong to), as SearchIndex keeps
// them in memory. Made from the store's rows on a worker; every piece is checked as it is read, so
// that a damaged one is refused rather than read.
class SearchIndexFile
{
public:
    // Recipes a piece holds: keys k with k >> kRecipeShift equal to the piece's number.
    // A few pages each (ASCII names): a search of thousands reads pages filled, in few reads.
    static constexpr int kRecipeShift = 7;
    static qint64 pieceOf(qint64 recipeKey) { return recipeKey >> kRecipeShift; }
    // The recipe piece of the recipes in no collection.
    static constexpr qint64 kUnfiledPiece = -1;

    // Where the store keeps it, and what it is made from.
    static StoreKeptIndex::Shape shape(const EntityDescription* recipe);
    // The pieces of the rows (recipe values in SearchRanking::Text::keys order).
    static StoreKeptIndex::Pieces make(const StoreKeptIndex::Rows& rows);

    // Folded text in one of two pools: ASCII (most of it) a byte a character, lowered; any other
    // folded as SearchRanking::foldedForParts folds it.
    struct Text {
        quint32 at = 0;
        quint32 size = 0;
        bool wide = false;
    };
    static Text addFolded(const QString& text, std::vector<char>& narrow, std::vector<char16_t>& wide);

    // A recipe as a piece holds it: its texts point into the piece.
    struct Recipe {
        qint64 key = 0;
        float rating = 0.0f;
        qint32 lines = 0;
        const char* name = nullptr; // `nameSize` bytes, or units when wide (little-endian)
        quint32 nameSize = 0;
        bool nameWide = false;
        const char* description = nullptr;
        quint32 descriptionSize = 0;
        bool descriptionWide = false;
    };
    // Each recipe of a recipe piece, keys ascending; false (after some, maybe) when the piece is not
    // whole or not of this form.
    static bool readRecipes(
        qint64 piece, const char* bytes, qsizetype size, const std::function<void(const Recipe&)>& each);
    // An ingredient's lines: the recipe each belongs to (ascending) and its own key.
    struct Owners {
        std::vector<quint32> owners;
        std::vector<qint64> lines;
    };
    // Nothing when the piece is not whole.
    static std::optional<Owners> readOwners(const char* bytes, qsizetype size);
    // The recipes of the unfiled piece, ascending; nothing when it is not whole.
    static std::optional<std::vector<qint64>> readUnfiled(const char* bytes, qsizetype size);
    // A text of a recipe as UTF-16: ASCII widened into `buffer`, wide units decoded into it.
    static QStringView view(const char* bytes, quint32 size, bool wide, std::vector<char16_t>& buffer);
};
