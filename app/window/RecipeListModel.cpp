/*
 * Table model of the recipe list over the controller's arranged recipes. It has five fixed
 * columns. Its drag data names the dragged recipes by object URI, with a plain URL as well when
 * only one recipe is dragged.
 */
#include "RecipeListModel.h"

#include "Localized.h"
#include "ManagedObject.h"
#include "RecipePasteboard.h"

#include <QMimeData>
#include <QSet>
#include <algorithm>

RecipeListModel::RecipeListModel(RecipeArrayController& controller, QObject* parent)
    : ArrangedObjectsModel(controller, parent)
    , m_recipes(controller)
{
    setColumns(defaultColumns());
}

QList<ArrangedObjectsModel::Column> RecipeListModel::defaultColumns()
{
    // Rating and cooked count sort descending; category and cuisine show and sort by the related
    // object's name.
    return {
        { nameColumn, localized("Name"), QStringLiteral("name"), QStringLiteral("name"),
            SortDescriptor(QStringLiteral("name")), CellKind::Text, 220 },
        { ratingColumn, localized("Rating"), QStringLiteral("rating"), QStringLiteral("rating"),
            SortDescriptor(QStringLiteral("rating"), false), CellKind::Rating, 80 },
        { categoryColumn, localized("Category"), QStringLiteral("category.name"), QStringLiteral("category"),
            SortDescriptor(QStringLiteral("category.name")), CellKind::Text, 110 },
        { cuisineColumn, localized("Cuisine"), QStringLiteral("cuisine.name"), QStringLiteral("cuisine"),
            SortDescriptor(QStringLiteral("cuisine.name")), CellKind::Text, 110 },
        { cookCountColumn, localized("Cooked"), QStringLiteral("cookCount"), QString(),
            SortDescriptor(QStringLiteral("cookCount"), false), CellKind::Number, 60 },
    };
}

QStringList RecipeListModel::mimeTypes() const
{
    return { RecipePasteboard::recipeURIsMimeType, RecipePasteboard::urlMimeType };
}

QMimeData* RecipeListModel::mimeData(const QModelIndexList& indexes) const
{
    // Indexes come one per cell, so a row selected across five columns arrives five times; sorting
    // and dropping repeats leaves each row once, top to bottom.
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> uris;
    for (int row : rows) {
        const ManagedObject* recipe = m_recipes.recipeAt(row);
        if (recipe)
            uris.append(recipe->objectID().URIRepresentation());
    }
    // Nullptr when no row gives a recipe, so there is nothing to drag.
    if (uris.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    RecipePasteboard::writeRecipeURIs(*data, uris);
    if (uris.size() == 1)
        RecipePasteboard::writeURL(*data, uris.first());
    return data;
}
