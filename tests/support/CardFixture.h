/*
 * Extends the model-store fixture with a main library collection made in SetUp, plus helpers that
 * insert recipes, ingredient lines and indexed items through key-value setters. Each line or item
 * is created in its recipe's context and linked back to it by setting its recipe key. The static
 * describers read lists back through sortedItemsForKey as plain strings, so tests can compare them
 * directly.
 */
#pragma once

#include "ModelStoreFixture.h"
#include "RecipeMO.h"

#include <QString>
#include <QStringList>

// A library store with helpers that build recipes field by field, as cards describe them.
class CardFixture : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that the store exists before the library collection is
        // inserted into it.
        ModelStoreFixture::SetUp();
        library = makeCollection(QStringLiteral("RBCollectionKindMainLibrary"));
    }

    // A recipe without the items and vocabulary a new recipe starts with.
    RecipeMO* bareRecipe(const QString& name, ManagedObjectContext* in = nullptr)
    {
        auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe"), in));
        EXPECT_TRUE(recipe);
        // Removes what a new recipe is given, then sets the name with setPrimitiveValue rather
        // than setValueForKey.
        recipe->clearDefaults();
        recipe->setPrimitiveValue(name, QStringLiteral("name"));
        return recipe;
    }

    ManagedObject* addIngredient(RecipeMO* recipe, int index, const QVariant& amount, const QVariant& measure,
        const QVariant& modifier, const QString& ingredient, const QVariant& display)
    {
        // The line is inserted into the recipe's own context, so the recipe link joins objects of
        // a single context.
        ManagedObjectContext* in = recipe->managedObjectContext();
        ManagedObject* line = insert(QStringLiteral("RecipeIngredient"), in);
        line->setValueForKey(index, QStringLiteral("index"));
        line->setValueForKey(amount, QStringLiteral("amount"));
        line->setValueForKey(measure, QStringLiteral("measure"));
        line->setValueForKey(modifier, QStringLiteral("modifier"));
        line->setValueForKey(display, QStringLiteral("displayString"));
        // An empty ingredient name leaves baseIngredient unset. Otherwise insertNamed supplies the
        // Ingredient in the same context.
        if (!ingredient.isEmpty())
            line->setValueForKey(
                QVariant::fromValue(insertNamed(QStringLiteral("Ingredient"), ingredient, in)),
                QStringLiteral("baseIngredient"));
        line->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), QStringLiteral("recipe"));
        return line;
    }

    ManagedObject* addItem(RecipeMO* recipe, const QString& entity, int index, const QVariant& text)
    {
        ManagedObject* item = insert(entity, recipe->managedObjectContext());
        item->setValueForKey(index, QStringLiteral("index"));
        item->setValueForKey(text, QStringLiteral("text"));
        item->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), QStringLiteral("recipe"));
        return item;
    }

    // Texts of a list as "index:text" in index order.
    static QStringList itemTexts(const RecipeMO* recipe, const QString& key)
    {
        QStringList texts;
        for (const ManagedObject* item : recipe->sortedItemsForKey(key))
            texts.append(item->valueForKey(QStringLiteral("index")).toString() + u':'
                + item->valueForKey(QStringLiteral("text")).toString());
        return texts;
    }

    // Ingredient lines as "index:amount;measure;modifier;ingredient;display" in index order.
    static QStringList ingredientTexts(const RecipeMO* recipe)
    {
        QStringList texts;
        // Fields are read through key paths, so the ingredient name comes from
        // baseIngredient.name, e.g. "1:2;cup;chopped;onion;2 cups chopped onion".
        for (const ManagedObject* item : recipe->sortedItemsForKey(QStringLiteral("ingredients"))) {
            QStringList fields;
            for (const char* key :
                { "amount", "measure", "modifier", "baseIngredient.name", "displayString" })
                fields.append(item->valueForKeyPath(QString::fromLatin1(key)).toString());
            texts.append(item->valueForKey(QStringLiteral("index")).toString() + u':' + fields.join(u';'));
        }
        return texts;
    }

    // Null until SetUp has made the main library collection.
    ManagedObject* library = nullptr;
};
