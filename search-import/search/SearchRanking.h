#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <string>
#include <string_view>
#include <vector>

class ManagedObject;
class SearchResult;

// How the search engine weighs a result before its list is scaled: its match count weighed by how
// its recipe's ingredient lines, name and description meet the terms, and by its rating. Every
// input can come from the recipe object or from compact values read from the store; both weigh
// alike.
class SearchRanking
{
public:
    // Each term is weighed by its words, found as whole words (singular or plural) of the lines'
    // ingredient names, folded as the search predicate folds them; a name or description holds a
    // term when it holds a part of any of its words.
    struct Terms {
        struct Term {
            QString whole;
            QList<QRegularExpression> words;
        };
        QStringList terms;
        QStringList staticTerms;
        QList<Term> searched;
        QList<QStringList> nameParts; // per word of every term, case-folded

        Terms(const QStringList& terms, const QStringList& staticTerms);
    };
    // One ingredient line as the ranking sees it: its base ingredient's folded name (empty when
    // none) and whether the cook has it.
    struct Line {
        QString foldedName;
        bool haveIt = false;
    };
    // What one line adds to its recipe's weight, and whether it meets every term.
    struct LineWeight {
        double weight = 0.0;
        bool covered = false;
        bool exact = false;
    };
    // The lines of one recipe, added up.
    struct LineSums {
        double weight = 1.0;
        bool allCovered = true;
        bool exactSeen = false;
        void add(const LineWeight& line);
    };
    // What a recipe's name, description and rating give its rank: the texts folded as the name
    // parts are looked for in them (foldedForParts), and as they are (for static terms). Views of
    // texts kept elsewhere.
    struct Text {
        QStringView name;
        QStringView description;
        QStringView foldedName;
        QStringView foldedDescription;
        float rating = 0.0f;
        static const QStringList& keys(); // the recipe's keys of the three, in this order
    };
    // The texts of a recipe object, kept for a Text.
    struct RecipeText {
        QString name;
        QString description;
        QString foldedName;
        QString foldedDescription;
        float rating = 0.0f;
        static RecipeText of(const ManagedObject* recipe);
        Text text() const { return { name, description, foldedName, foldedDescription, rating }; }
    };
    // Which of the terms' name parts (bit i: those of nameParts[i]) a recipe's folded name and
    // folded description hold: all the texts give its rank when there are no static terms.
    struct TextHits {
        static constexpr qsizetype kMostParts = 32;
        quint32 name = 0;
        quint32 description = 0;
    };
    // For at most kMostParts lists of name parts.
    static TextHits hitsOf(
        const QList<QStringList>& nameParts, QStringView foldedName, QStringView foldedDescription);
    // Which of the lists (bit i: nameParts[i]) hold a part the folded text holds.
    static quint32 held(const QList<QStringList>& nameParts, QStringView folded);
    // The name parts for ASCII texts, a byte a character: one beyond ASCII is in none (left out).
    using AsciiParts = std::vector<std::vector<std::string>>;
    static AsciiParts asciiParts(const QList<QStringList>& nameParts);
    // The same as held() of an ASCII text.
    static quint32 held(const AsciiParts& parts, std::string_view folded);
    // What the result itself brings.
    struct Match {
        quint64 matchCount = 1;
        bool isSubstitutionForSearchTerm = false;
        bool searchTermIsSubstitute = false;
        static Match of(const SearchResult& result);
    };

    // The line of a base ingredient (none: an empty line).
    static Line lineOf(const ManagedObject* ingredient);
    static LineWeight weighLine(const Line& line, const Terms& terms);
    // Read line by line.
    static LineSums lineSumsOf(ManagedObject* recipe, const Terms& terms);
    // The value of a result with a recipe.
    static double value(const Match& match, const LineSums& lines, const Terms& terms, const Text& text);
    // The same from the hits of the texts, for terms without static ones.
    static double value(
        const Match& match, const LineSums& lines, const Terms& terms, const TextHits& hits, float rating);
    // The value of any result, read from its recipe.
    static double value(const SearchResult& result, const Terms& terms);
    // Text as the name parts are looked for in it: case-folded, and for text beyond ASCII folded
    // of its diacritics as the search folds it.
    static QString foldedForParts(const QString& text);
};
