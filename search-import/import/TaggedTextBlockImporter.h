#pragma once

#include "ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <array>

class ManagedObject;
class ManagedObjectContext;
class RecipeMO;

// Turns text blocks, each keyed by the recipe field it holds (an import-area label such as
// "Ingredients", or a field's key path such as "name"), into one new recipe of the main context,
// filed in the recent imports. Keys of no field and values that are not text are skipped. The
// recipe is inserted, not saved: the caller saves. Main thread only.
//
// A run of many recipes (the other program's database) names the same few categories and
// cuisines over and over: the importer remembers which object each name found, and checks on use
// that it is still there under that name, so a lookup is not a fetch each time.
class TaggedTextBlockImporter
{
public:
    // The new recipe, owned by the main context; nullptr when there is no main context. An empty
    // dictionary gives a recipe with the defaults of a new one.
    RecipeMO* recipeFromTaggedTextBlocks(const QVariantMap& blocks);

    // Whether the new recipe's ingredient lines, direction steps and notes are handed to the
    // context as rows of values that its save writes, instead of one object each: an import of
    // thousands of recipes spares the objects. Until that save the lists that got rows read
    // empty, so a caller that reads or shows the recipe before saving it keeps the objects (the
    // default). Lines converted into the default measurement system are objects either way.
    void setListsAsRows(bool asRows) { m_listsAsRows = asRows; }

    // Each replaces the recipe's list with the items of the block; an empty block changes
    // nothing. Every non-empty line is an ingredient line.
    void setIngredientsInRecipe(RecipeMO* recipe, const QString& block);
    // Steps begin at a letter; a line is joined to the step before unless that ends with ".", the
    // line is blank, or it begins with a capital (or a non-letter) and its first word starts no
    // known ingredient.
    void setDirectionsInRecipe(RecipeMO* recipe, const QString& block);
    // One note per non-empty line; a leading "Note:" or "Notes:" leaves the first one.
    void setNotesInRecipe(RecipeMO* recipe, const QString& block);

private:
    enum List { Ingredients, Directions, Notes, ListCount };

    // Whether the items of the recipe's lists are being gathered as rows.
    bool gathersRows(const RecipeMO* recipe) const { return recipe && recipe == m_rowsRecipe; }
    // Hands the gathered rows to the recipe's context, each list numbered 1..n.
    void insertGatheredRows();
    // Sets the to-one `key` of the recipe to the object named `name`, made when there is none.
    void setNamedObject(RecipeMO* recipe, const QString& key, const QString& name);

    const ManagedObjectContext* m_namedContext = nullptr;
    QHash<QString, ManagedObjectID> m_namedObjects; // "<key>\n<name>"

    bool m_listsAsRows = false;
    // The recipe being made whose lists are gathered as rows, and each list's rows meanwhile.
    RecipeMO* m_rowsRecipe = nullptr;
    std::array<QList<QVariantList>, ListCount> m_rows;
};
