// The menu of a field of the recipe page, with the standard items every text menu ends with.
#include "ConstantManager.h"
#include "ContextualMenuEngine.h"
#include "ContextualMenuItems.h"
#include "DesktopSearch.h"
#include "EntityDescription.h"
#include "Error.h"
#include "IsEmpty.h"
#include "Localized.h"
#include "ManagedObject.h"
#include "RecipeMO.h"
#include "RelationshipDescription.h"
#include "UserDefaults.h"

#include <QUrl>

using namespace ContextualMenuItems;

namespace
{

// Each whitespace or line-end character becomes the substitute on its own; everything else is
// percent-escaped as UTF-8, so the substitute only ever stands for whitespace.
QByteArray escapedTerm(const QString& text, char substitute)
{
    // Example with '+' as the substitute: "a&b c" becomes "a%26b+c". Letters, digits and "-._~"
    // stay as they are.
    QByteArray escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            escaped += substitute;
            continue;
        }
        // A surrogate pair is one character.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // Both halves of a surrogate pair are encoded together, so the UTF-8 is valid. A high
        // surrogate at the very end is taken on its own.
        escaped += text.mid(i, length).toUtf8().toPercentEncoding();
        // This skips the low surrogate of a pair; the loop's ++i supplies the other step.
        i += length - 1;
    }
    return escaped;
}

// A user default that is empty or only whitespace falls back to the built-in base. toEncoded
// yields the escaped form, so raw bytes can be appended to it.
QByteArray baseURL(const QString& key, const char* fallback)
{
    QString base = UserDefaults::standardUserDefaults().stringForKey(key).trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(fallback);
    return QUrl(base).toEncoded();
}

} // namespace

// Answers nullptr when no recipe is shown or the key path is empty. Only the part before the first
// dot picks the relationship, so "cuisine.name" is looked up as "cuisine".
MenuModelPtr ContextualMenuEngine::buildContextualMenuForAttributeValue(const QString& keyPath, quint64 index)
{
    ManagedObject* recipe = currentRecipe();
    if (!recipe || keyPath.isEmpty())
        return nullptr;
    const QString firstKey = keyPath.section(u'.', 0, 0);
    const RelationshipDescription* relationship
        = recipe->entity() ? recipe->entity()->relationshipNamed(firstKey) : nullptr;
    // A to-many relationship gets a menu only for the exact path "ingredients". A deeper path such
    // as "ingredients.name" gets a one-item menu titled "Error" instead.
    if (relationship && relationship->isToMany()) {
        if (keyPath == QLatin1String("ingredients")) {
            auto* shownRecipe = dynamic_cast<RecipeMO*>(recipe);
            const QList<ManagedObject*> lines = shownRecipe
                ? shownRecipe->sortedItemsForKey(QStringLiteral("ingredients"))
                : QList<ManagedObject*>();
            // The line is found by comparing its stored "index" value with the number asked for.
            // When no line carries that number, there is no menu.
            for (ManagedObject* line : lines)
                if (line->valueForKey(QStringLiteral("index")).toULongLong() == index)
                    return buildIngredientMenuForRecipeIngredient(line);
            return nullptr;
        }
        auto error = std::make_shared<MenuModel>(QStringLiteral("Error"));
        NSMenuAdditions::addItemWithTitle(
            *error, QStringLiteral("Unsupported to-many relationship keyPath"), {});
        return error;
    }

    // The field's value as text titles the menu and its first item, which has no action. An empty
    // value makes the whole menu nullptr, because the standard items refuse empty text.
    const QString value = recipe->valueForKeyPath(keyPath).toString();
    auto menu = std::make_shared<MenuModel>(value);
    MenuItemModel valueItem;
    valueItem.title = value;
    menu->addItem(valueItem);
    menu->addSeparator();

    // The constant group of the key path decides which extra items follow. A path in no listed
    // group gets only the value item and the standard items.
    const QString group = ConstantManager::defaultManager().groupKeyForConstant(keyPath);
    auto addSubmenu = [&](const QString& title, MenuModelPtr submenu) {
        NSMenuAdditions::addItemWithTitle(*menu, title, {}).submenu = std::move(submenu);
    };
    auto addSearch = [&](const QString& title, const QVariant& object, bool withAction) {
        MenuItemModel& item = NSMenuAdditions::addItemWithTitle(
            *menu, title, withAction ? QStringLiteral("search:") : QString());
        item.representedObject = object;
    };
    // The recipe's related object under that key, or nullptr when the value is not a
    // ManagedObject.
    auto related = [recipe](const char* key) {
        return dynamic_cast<ManagedObject*>(
            KeyValueCoding::fromVariant(recipe->valueForKey(QString::fromLatin1(key))));
    };
    if (group == KRYieldConstantGroup) {
        MenuItemModel& item = NSMenuAdditions::addItemWithTitle(*menu, localized("Change Yield of Recipe…"),
            QStringLiteral("changeRecipeAmount:"), QStringLiteral("y"));
        item.representedObject = represent(recipe);
    } else if (group == KRKitchenConstantGroup) {
        ManagedObject* kitchen = related("kitchen");
        // A rating item is offered only for a source of a recipe that was not created locally.
        if (!recipe->valueForKey(QStringLiteral("createdLocally")).toBool())
            addSubmenu(QStringLiteral("Rate this Source"), ratingSubmenuForObject(kitchen));
        addSubmenu(localized("Other Recipes from this Source"), buildOtherRecipesSubmenuForObject(kitchen));
        const qint64 user = recipe->valueForKey(QStringLiteral("onlineUserID")).toLongLong();
        // The author search item gets no action here. disableAuthorSearch is applied to the last
        // item of the menu, which is the item just added.
        addSearch(
            localized("Search for more Recipes from this User…"), QVariant::fromValue<qint64>(user), false);
        disableAuthorSearch(menu->items().last());
    } else if (group == KRCuisineConstantGroup) {
        ManagedObject* cuisine = related("cuisine");
        addSubmenu(QStringLiteral("Rate this Cuisine"), ratingSubmenuForObject(cuisine));
        addSubmenu(localized("Other Recipes from this Cuisine"), buildOtherRecipesSubmenuForObject(cuisine));
        // The cuisine pointer doubles as the withAction flag, so without a cuisine the item has no
        // action.
        addSearch(localized("Search for more Recipes from this Cuisine…"), represent(cuisine), cuisine);
    } else if (group == KRCategoryConstantGroup) {
        ManagedObject* category = related("category");
        addSubmenu(QStringLiteral("Rate this Category"), ratingSubmenuForObject(category));
        addSubmenu(localized("Other Recipes in this Category"), buildOtherRecipesSubmenuForObject(category));
        addSearch(localized("Search for more Recipes in this Category…"), represent(category), category);
    }
    return menuByAddingStandardItemsToContextualMenu(menu, value);
}

MenuModelPtr ContextualMenuEngine::menuByAddingStandardItemsToContextualMenu(
    MenuModelPtr menu, const QString& text)
{
    // An empty text drops the whole menu built so far, not just the standard items.
    if (!menu || isEmpty(text))
        return nullptr;
    menu->addSeparator();
    const struct {
        QString title;
        const char* action;
    } items[] = {
        { localized("Copy to clipboard"), "copyString:" },
        { QStringLiteral("%1 \"%2\"").arg(localized("Search the web for"), text), "webSearch:" },
        { QStringLiteral("%1 \"%2\"").arg(localized("Search this computer for"), text), "spotlight:" },
        { QStringLiteral("%1 \"%2\"").arg(localized("Lookup definition of"), text), "lookupTerm:" },
    };
    for (const auto& entry : items) {
        MenuItemModel& item
            = NSMenuAdditions::addItemWithTitle(*menu, entry.title, QString::fromLatin1(entry.action));
        // Every standard item acts on the text itself, which it carries as its represented object.
        item.representedObject = text;
        // Without a search tool of the desktop the item can do nothing.
        if (item.action == QLatin1String("spotlight:")) {
            const bool available = m_outlets.desktopSearch && m_outlets.desktopSearch->isAvailable();
            item.enabled = available;
            if (!available) {
                item.toolTip = localized("Neither KRunner nor Catfish is installed: this computer has no "
                                         "search tool to open.");
                // The action is cleared only in menus that autoenable items. The ingredient and
                // recipe menus turn autoenabling off and rely on enabled being false.
                if (menu->autoenablesItems())
                    item.action.clear();
            }
        }
    }
    return menu;
}

QUrl ContextualMenuEngine::webSearchURL(const QString& text)
{
    // If the base already has a query, "&q=" is appended, otherwise "?q=". The text "olive oil"
    // then ends the URL with "q=olive+oil".
    QByteArray url = baseURL(KRWebSearchURL, "https://duckduckgo.com/");
    url += url.contains('?') ? "&q=" : "?q=";
    url += escapedTerm(text, '+');
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QUrl ContextualMenuEngine::lookupTermURL(const QString& text)
{
    QByteArray url = baseURL(KRDefinitionLookupURL, "https://en.wikipedia.org");
    // Every trailing slash is chopped off, so exactly one slash comes before "wiki/". "olive oil"
    // then ends the URL with "/wiki/olive_oil".
    while (url.endsWith('/'))
        url.chop(1);
    url += "/wiki/";
    url += escapedTerm(text, '_');
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}
