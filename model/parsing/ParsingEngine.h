#pragma once

#include "IngredientTrie.h"
#include "KnownMention.h"
#include "OFTrie.h"
#include "Range.h"
#include "RecipeTextAreas.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class IngredientMO;
class IngredientNameIndex;
class WordListSearch;

// Classifies free text: how much a line looks like an ingredient line or a direction line, where
// the ingredient and direction blocks of a pasted recipe are, and which unit names and known
// ingredients a text mentions. It keeps a trie of modifier words and one of unit names; the
// ingredients come from the main context's ingredient trie, asked for anew on every call, since
// the trie is rebuilt after the store changes.
//
// Line tests look at the pieces of a line split at single spaces and at every phrase (run of
// consecutive pieces). A line's terminator is not part of its last piece, so a word that ends a
// line counts like any other.
//
// Main thread only: the ingredient trie belongs to the main context.
class ParsingEngine
{
public:
    // The ingredient trie to count against; may answer nullptr (no ingredients known). The
    // engine holds the answer only for the length of one call.
    using IngredientTrieSource = std::function<std::shared_ptr<IngredientTrie>()>;

    // Without a source, the default ingredient trie.
    ParsingEngine(
        const QStringList& modifiers, const QStringList& unitNames, IngredientTrieSource ingredientTrie = {});
    ParsingEngine(const ParsingEngine&) = delete;
    ParsingEngine& operator=(const ParsingEngine&) = delete;

    using KnownIngredients = ::KnownIngredients;
    using KnownMention = ::KnownMention;

    // The engine of the process, made on first use from the modifiers word list, the default
    // units engine's names and the default ingredient trie.
    static ParsingEngine& defaultParsingEngine();

    // The words of a text: the stretches between punctuation, white space and line breaks.
    static QStringList wordsInString(const QString& text);
    // Every unit name of the default units engine that the text mentions, as it stands in the
    // text (with a plural "s" or "es" that follows it), longest first.
    static QStringList unitNamesInString(const QString& text);
    static QStringList unitNamesInString(const QString& text, const QStringList& unitNames);
    // The known ingredients a text mentions as whole words, a plural ending aside, longer names
    // first, each stretch of text naming at most one. The default form uses the default engine's
    // ingredient trie and the default units.
    static QList<IngredientMO*> ingredientsInString(const QString& text);
    static QList<IngredientMO*> ingredientsInString(
        const QString& text, const IngredientTrie* ingredientTrie, const QStringList& unitNames);
    // The same by name: what ingredientsInString finds, one mention for each object it answers.
    static QList<KnownMention> knownIngredientsInString(
        const QString& text, const KnownIngredients& known, const QStringList& unitNames);
    // The same, appended to `mentions`; `units` is WordListSearch::of(unitNames).
    static void appendKnownIngredientsInString(const QString& text, const KnownIngredients& known,
        const QStringList& unitNames, const WordListSearch& units, QList<KnownMention>& mentions);
    // KnownNameWords' helper, under the name callers know.
    static qsizetype pluralEnding(QStringView text) { return KnownNameWords::pluralEnding(text); }
    // Whether the text mentions at least `count` known ingredients as ingredientsInString counts
    // them. A long text is tried from its beginning first, which most often settles it.
    static bool mentionsIngredients(const QString& text, qsizetype count);
    // The trie's ingredients by name; no ingredients for nullptr. The trie must outlive the
    // answer, and the answer is for the thread that may use the trie.
    static KnownIngredients knownIngredientsOf(const IngredientTrie* ingredientTrie);

    // Rebuild the word tries, from the given words or from the default sources.
    void createModifierTrie(const QStringList& modifiers);
    void createModifierTrie();
    void createMeasureTrie(const QStringList& unitNames);
    void createMeasureTrie();

    const OFTrie& modifierTrie() const { return *m_modifierTrie; }
    const OFTrie& measureTrie() const { return *m_measureTrie; }
    std::shared_ptr<IngredientTrie> ingredientTrie() const;

    bool lineContainsModifier(QStringView line) const;
    bool lineContainsMeasure(QStringView line) const;
    // The same with phrases of at most `longestPhrase` pieces.
    bool lineContainsMeasure(QStringView line, int longestPhrase) const;
    // The number of pieces at which a phrase naming a known ingredient begins.
    int lineIngredientCount(QStringView line) const;
    // The same with phrases of at most `longestPhrase` pieces.
    int lineIngredientCount(QStringView line, int longestPhrase) const;

    // From -2 (surely not) to 6.
    int probabilityLineIsIngredientLine(QStringView line) const;
    // From -4 (a blank line) to 6.
    int probabilityLineIsDirectionLine(QStringView line) const;

    // The non-blank lines of a pasted text labelled as parts of a recipe (LineLabeller); the
    // answer holds until the engine is asked about another text.
    const std::vector<LineLabeller::LabelledLine>& labelledLinesInString(const QString& text) const;
    // Where the parts of a pasted recipe lie, from the labels of its lines.
    RecipeTextAreas areasOfRecipeInString(const QString& text) const;
    // The lines of a pasted recipe labelled as heading a group of its ingredients ("Sauce",
    // "For the crust"), in order.
    QList<Range> ingredientGroupHeadingsInString(const QString& text) const;
    // The stretch of a pasted recipe's ingredient lines / steps, from its first line to the end of
    // its last, group headings inside; {Range::NotFound, 0} when none.
    Range rangeOfIngredientsBlockInString(const QString& text) const;
    Range rangeOfDirectionsBlockInString(const QString& text) const;
    // A section or group heading, or a step label: "Instructions", "Print Recipe", "For the
    // sauce", "Topping:", "Step 2". Not an item of a list.
    static bool isHeadingLine(QStringView line);
    // An amount on a line of its own ("3", "1 1/2", "1/3 cup (80ml)", "70 g"), which belongs to the
    // line after it.
    static bool isAmountOnlyLine(QStringView line);

    // The modifier words the application read at launch (the shipped word list until it has).
    static QStringList defaultModifiers();

private:
    static std::unique_ptr<OFTrie> trieOfWords(const QStringList& words);
    static bool lineContainsKey(
        QStringView line, const OFTrie& trie, int longestPhrase = std::numeric_limits<int>::max());

    std::unique_ptr<OFTrie> m_modifierTrie;
    std::unique_ptr<OFTrie> m_measureTrie;
    IngredientTrieSource m_ingredientTrieSource;
    // The last text asked about, with the trie it was labelled against, its lines and areas.
    struct LastLabels {
        QString text;
        std::weak_ptr<IngredientTrie> trie;
        std::vector<LineLabeller::LabelledLine> lines;
        RecipeTextAreas areas;
    };
    const LastLabels& labelled(const QString& text) const;
    mutable std::optional<LastLabels> m_lastLabels;
};
