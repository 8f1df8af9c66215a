/*
 * Drives the scripting object model with fuzzed text against a small library that is kept across
 * inputs. library() hands out that Library and rebuilds it after inputsPerStore inputs.
 * fuzzScriptingArguments splits the input into fields and runs checkLookups on the given key and
 * on every element key. It then maps item:<n> URIs onto the recipe's current list and runs
 * checkListWrite. Unsaved changes are rolled back at the end, so list writes do not pile up in the
 * kept store.
 */
#include "FuzzScriptingArguments.h"

#include "EntityDescription.h"
#include "FuzzSupport.h"
#include "IngredientTrie.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectID.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeMO.h"
#include "ScriptingObjectModel.h"

#include <QTemporaryDir>
#include <memory>

using FuzzSupport::require;

namespace
{

// Inputs a store takes before a fresh one replaces it.
constexpr int inputsPerStore = 1000;
// At most this many URI fields, from the fourth on, are used; mid drops the rest.
constexpr qsizetype maximumURIs = 64;

// Builds and saves the fixed library: a recipe named Toast with three ingredients and three
// directions, a kitchen and a cuisine. The rollback after each input returns to this saved state.
struct Library {
    Library()
        : dir(FuzzSupport::scratchFolderTemplate())
        , coordinator(&FuzzSupport::libraryModel())
    {
        FuzzSupport::addScratchStore(dir, coordinator);
        context.setPersistentStoreCoordinator(&coordinator);
        recipe = dynamic_cast<RecipeMO*>(named(QStringLiteral("Recipe"), QStringLiteral("Toast")));
        require(recipe != nullptr);
        for (const QString& key : { QStringLiteral("ingredients"), QStringLiteral("directions") }) {
            const QString itemClass = key == QLatin1String("ingredients")
                ? QStringLiteral("RecipeIngredientMO")
                : QStringLiteral("DirectionMO");
            for (quint64 index = 1; index <= 3; ++index)
                recipe->addInstanceOfClass(itemClass, index);
        }
        named(QStringLiteral("Kitchen"), QStringLiteral("Home"));
        named(QStringLiteral("Cuisine"), QStringLiteral("index:0"));
        Error error;
        // Saving makes these objects part of the store, so the rollback after each input keeps
        // them.
        require(context.save(&error));
    }
    ~Library() { IngredientTrie::removeIngredientTrieForContext(&context); }

    ManagedObject* named(const QString& entity, const QString& name)
    {
        ManagedObject* object = EntityDescription::insertNewObjectForEntityForName(entity, &context);
        require(object != nullptr);
        object->setValueForKey(name, QStringLiteral("name"));
        return object;
    }

    QTemporaryDir dir;
    PersistentStoreCoordinator coordinator;
    ManagedObjectContext context;
    RecipeMO* recipe = nullptr;
    int inputs = 0;
};

Library& library()
{
    static auto* instance = new std::unique_ptr<Library>;
    // A Library is built on first use and again after inputsPerStore inputs; the old one is
    // destroyed first.
    if (!*instance || (*instance)->inputs >= inputsPerStore) {
        instance->reset();
        *instance = std::make_unique<Library>();
    }
    ++(*instance)->inputs;
    return **instance;
}

QString uriOf(ManagedObject* object)
{
    return object->objectID().URIRepresentation().toString();
}

void checkLookups(const ScriptingObjectModel& model, const QString& key, const QString& specifier)
{
    const std::optional<QList<ManagedObject*>> elements = model.elements(key);
    // elements answers only for the keys that elementKeys lists; any other key, the empty one
    // included, must give no value.
    require(elements.has_value() == ScriptingObjectModel::elementKeys().contains(key));
    ManagedObject* found = model.elementForSpecifier(key, specifier);
    if (!found)
        return;
    // An object found by specifier must lie in the element list when there is one, and its URI
    // must lead back to that same object.
    require(!elements || elements->contains(found));
    require(model.objectForURI(QUrl(uriOf(found))) == found);
    (void)model.objectSpecifier(found);
    (void)ScriptingObjectModel::displayText(found);
}

void checkListWrite(
    ScriptingObjectModel& model, RecipeMO* recipe, const QString& listKey, const QStringList& uris)
{
    // Every item already in the list must be reachable by its URI and have a non-empty specifier.
    const QList<ManagedObject*> before = model.recipeList(recipe, listKey);
    for (ManagedObject* item : before) {
        const QString specifier = model.objectSpecifier(item);
        require(model.objectForURI(QUrl(uriOf(item))) == item);
        require(!specifier.isEmpty());
    }
    QList<ManagedObject*> items;
    for (const QString& uri : uris) {
        if (ManagedObject* object = model.objectForURI(QUrl(uri)))
            items.append(object);
    }
    if (!model.setRecipeList(recipe, listKey, items))
        return;
    const QList<ManagedObject*> after = model.recipeList(recipe, listKey);
    // After a taken write, the indices must run 1, 2, 3 in list order.
    qlonglong index = 1;
    for (ManagedObject* item : after)
        require(item->valueForKey(QStringLiteral("index")).toLongLong() == index++);
    // With items A, B, A, the written list must hold exactly A and B; an empty items list is not
    // compared.
    if (!items.isEmpty()) {
        QList<ManagedObject*> distinct;
        for (ManagedObject* item : std::as_const(items)) {
            if (!distinct.contains(item))
                distinct.append(item);
        }
        require(after.size() == distinct.size());
        for (ManagedObject* item : std::as_const(distinct))
            require(after.contains(item));
    }
}

} // namespace

void fuzzScriptingArguments(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    Log::Capture quiet;
    // Field 0 is the element key, field 1 the specifier, field 2 the list key, and the later
    // fields are URIs; value() gives an empty string for a missing field.
    const QStringList fields = FuzzSupport::textFromInput(data, size).split(QLatin1Char('\n'));
    Library& in = library();
    ScriptingObjectModel model(&in.context);
    const QString key = fields.value(0);
    const QString specifier = fields.value(1);
    const QString listKey = fields.value(2);
    checkLookups(model, key, specifier);
    for (const QString& elementKey : ScriptingObjectModel::elementKeys())
        checkLookups(model, elementKey, specifier);

    // The URIs may name the recipe's own items: "item:<n>" stands for the nth of the list.
    QStringList uris = fields.mid(3, maximumURIs);
    const QList<ManagedObject*> current = model.recipeList(in.recipe, listKey);
    for (QString& uri : uris) {
        bool ok = false;
        // For item:1 with a list of three, the URI becomes that of the second item. A number that
        // does not parse, a negative one, or one past the end leaves the text as it is.
        const qsizetype n = uri.startsWith(QLatin1String("item:")) ? uri.mid(5).toLongLong(&ok) : -1;
        if (ok && n >= 0 && n < current.size())
            uri = uriOf(current.at(n));
    }
    checkListWrite(model, in.recipe, listKey, uris);
    // Discards the list write and every other unsaved change, so the next input sees the saved
    // library.
    in.context.rollback();
}
