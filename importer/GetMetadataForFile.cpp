/*
 * Fills an attribute dictionary for the importer entry point, which picks one of three readers by
 * content type. The metadata reader reads a size-limited property list, rejects it when any known
 * key has the wrong type, and copies the present keys under attribute names. The card reader
 * describes one card in detail, or several as per-card lists. The database reader copies the
 * store's metadata table. Each reader gathers its values into a separate map and adds that map in
 * one insert.
 */
#include "GetMetadataForFile.h"

#include "AttributeDictionary.h"
#include "InputBudget.h"
#include "IsEmpty.h"
#include "KitchoraImporter.h"
#include "OutsideFile.h"
#include "PersistentStoreCoordinator.h"
#include "PropertyList.h"
#include "VRCReader.h"
#include "VariantNumbers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace
{

QString translated(const char* text)
{
    return QCoreApplication::translate("KitchoraImporter", text);
}

// A localizable text: the text under the empty-string key.
QVariantMap localizable(const QString& text)
{
    return { { QString(), text } };
}

bool isStringList(const QVariant& value)
{
    // An empty list counts as a string list, so an empty ingredients array passes the shape check.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return false;
    }
    return true;
}

// The program writes text values as strings, the rating as a number, the date as a date and the
// ingredients as an array of strings; a file with any of them in another shape is not its file.
bool hasMetaDataShape(const QVariantMap& file)
{
    static const QStringList textKeys { QStringLiteral("title"), QStringLiteral("recipeDescription"),
        QStringLiteral("author"), QStringLiteral("category"), QStringLiteral("cuisine"),
        QStringLiteral("cookTime") };
    for (const QString& key : textKeys) {
        if (file.contains(key) && file.value(key).typeId() != QMetaType::QString)
            return false;
    }
    // An absent key is never wrong; only a present value of another type rejects the file.
    const auto wrong = [&file](const QString& key, bool (*expected)(const QVariant&)) {
        return file.contains(key) && !expected(file.value(key));
    };
    return !wrong(QStringLiteral("starRating"), VariantNumbers::isNonBooleanNumber)
        && !wrong(QStringLiteral("contentCreationDate"),
            [](const QVariant& value) { return value.typeId() == QMetaType::QDateTime; })
        && !wrong(QStringLiteral("ingredients"), isStringList);
}

// The array of one value of every card; a card without the value gives the null value there.
QVariantList valuesOfCards(const QList<VRCRecipe>& cards, const QString& (VRCRecipe::*value)() const)
{
    QVariantList values;
    values.reserve(cards.size());
    for (const VRCRecipe& card : cards) {
        // Each card's getter picks the same field through the member pointer, so the lists made
        // for several cards line up by position.
        const QString& text = (card.*value)();
        // An empty text becomes null rather than being skipped, so entry i still belongs to card
        // i.
        values.append(isEmpty(text) ? QVariant::fromValue(nullptr) : QVariant(text));
    }
    return values;
}

void insertOneCard(QVariantMap& attributes, const VRCRecipe& card)
{
    // A card without a name still gets a title: the translated generic card text.
    attributes.insert(kMDItemTitle, isEmpty(card.name()) ? translated("Virtual Recipe Card") : card.name());
    const auto put = [&attributes](const QString& key, const QVariant& value) {
        // An empty value leaves the attribute out, so an ingredient list with no names adds
        // nothing.
        if (!isEmpty(value))
            attributes.insert(key, value);
    };
    if (!isEmpty(card.kitchen()))
        attributes.insert(kMDItemAuthors, QVariantList { card.kitchen() });
    put(KitchoraDescriptionAttribute, card.recipeDescription());
    put(KitchoraCookTimeAttribute, card.cookTime());
    put(KitchoraCuisineAttribute, card.cuisine());
    put(KitchoraCategoryAttribute, card.category());
    QVariantList ingredients;
    for (const VRCIngredient& ingredient : card.ingredients()) {
        if (!isEmpty(ingredient.ingredientName()))
            ingredients.append(ingredient.ingredientName());
    }
    put(KitchoraIngredientsAttribute, ingredients);
    attributes.insert(kMDItemKind, localizable(translated("Virtual Recipe Card")));
}

void insertSeveralCards(QVariantMap& attributes, const QList<VRCRecipe>& cards)
{
    // With three cards, %1 is filled in and the title reads "3 Virtual Recipe Cards" in the
    // current translation.
    attributes.insert(kMDItemTitle, translated("%1 Virtual Recipe Cards").arg(cards.size()));
    attributes.insert(kMDItemAuthors, valuesOfCards(cards, &VRCRecipe::kitchen));
    attributes.insert(KitchoraCuisinesAttribute, valuesOfCards(cards, &VRCRecipe::cuisine));
    attributes.insert(KitchoraCategoriesAttribute, valuesOfCards(cards, &VRCRecipe::category));
    attributes.insert(kMDItemKind, localizable(translated("Virtual Recipe Cards")));
}

} // namespace

bool processMetaDataFile(QVariantMap& attributes, const QString& path)
{
    // A file that cannot be read within the metadata-file budget gives false, and no attributes
    // are added.
    const std::optional<QByteArray> data = OutsideFile::read(path, InputBudget::kMetadataFile);
    if (!data)
        return false;
    const std::optional<QVariantMap> file = PropertyList::dictionaryWithData(*data);
    // A file that is not a dictionary, or that has a known key of the wrong type, adds nothing.
    if (!file || !hasMetaDataShape(*file))
        return false;

    // Gathered apart, so that the caller's dictionary sees one change.
    QVariantMap found;
    // Copies the file's value unchanged under the attribute name, and only when the key is
    // present.
    const auto put = [&found, &file](const QString& key, const QString& attribute) {
        if (file->contains(key))
            found.insert(attribute, file->value(key));
    };
    const bool hasTitle = file->contains(QStringLiteral("title"));
    if (hasTitle) {
        const QString title = file->value(QStringLiteral("title")).toString();
        found.insert(kMDItemTitle, title);
        found.insert(kMDItemDisplayName, localizable(title));
    }
    const bool hasAuthor = file->contains(QStringLiteral("author"));
    if (hasAuthor)
        found.insert(kMDItemAuthors, QVariantList { file->value(QStringLiteral("author")) });
    put(QStringLiteral("cuisine"), KitchoraCuisineAttribute);
    put(QStringLiteral("category"), KitchoraCategoryAttribute);
    put(QStringLiteral("cookTime"), KitchoraCookTimeAttribute);
    put(QStringLiteral("recipeDescription"), KitchoraDescriptionAttribute);
    put(QStringLiteral("starRating"), kMDItemStarRating);
    put(QStringLiteral("contentCreationDate"), kMDItemContentCreationDate);
    // Ingredients go through isEmpty rather than contains, so a present value that isEmpty counts
    // as empty is neither copied nor taken as naming a recipe.
    const QVariant ingredients = file->value(QStringLiteral("ingredients"));
    const bool hasIngredients = !isEmpty(ingredients);
    if (hasIngredients)
        found.insert(KitchoraIngredientsAttribute, ingredients);

    // Any text key, or ingredients that are not empty, makes this a recipe; starRating and
    // contentCreationDate do not count.
    const bool namesARecipe = hasTitle || hasAuthor || file->contains(QStringLiteral("cuisine"))
        || file->contains(QStringLiteral("category")) || file->contains(QStringLiteral("cookTime"))
        || file->contains(QStringLiteral("recipeDescription")) || hasIngredients;
    // A rating or date alone is still handed over, though the answer is false.
    if (namesARecipe)
        found.insert(kMDItemKind, localizable(translated("Kitchora Recipe")));
    // Inserting a map overwrites keys already in the caller's dictionary with the values found
    // here.
    attributes.insert(found);
    return namesARecipe;
}

bool processVRCFile(QVariantMap& attributes, const QString& path)
{
    VRCReader reader;
    if (!reader.initWithContentsOfFile(path))
        return false;
    const QList<VRCRecipe> cards = reader.vrcObjects();
    // A file the reader opens that holds no cards is not claimed.
    if (cards.isEmpty())
        return false;
    QVariantMap found;
    // One card gives its fields in detail; two or more give a count title and per-card lists of
    // kitchen, cuisine and category.
    if (cards.size() == 1)
        insertOneCard(found, cards.first());
    else
        insertSeveralCards(found, cards);
    attributes.insert(found);
    return true;
}

bool processDatabaseFile(QVariantMap& attributes, const QString& path)
{
    // Reads the file's header and metadata table only, read-only; a store the program holds open
    // is read as it stands, and a file that is not one of our stores gives nothing.
    const std::optional<QVariantMap> metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        PersistentStoreCoordinator::SQLiteStoreType, path);
    // No metadata, or an empty table, means the file is not claimed.
    if (!metadata || metadata->isEmpty())
        return false;
    attributes.insert(*metadata);
    return true;
}

extern "C" bool GetMetadataForFile(void* /*thisInstance*/, AttributeDictionaryRef attributes,
    const char* contentTypeUTI, const char* pathToFile)
{
    // A null argument gives false before anything is read.
    if (!attributes || !contentTypeUTI || !pathToFile)
        return false;
    QVariantMap& dictionary = *attributeDictionary(attributes);
    const QString contentType = QString::fromUtf8(contentTypeUTI);
    const QString path = QFile::decodeName(pathToFile);
    if (contentType == RecipeMetadataContentType)
        return processMetaDataFile(dictionary, path);
    if (contentType == VirtualRecipeCardContentType)
        return processVRCFile(dictionary, path);
    if (contentType == RecipeDatabaseContentType)
        return processDatabaseFile(dictionary, path);
    // Any other content type is not claimed, and the dictionary is left as it was.
    return false;
}
