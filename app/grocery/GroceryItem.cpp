/*
 * Holds one grocery-list line and converts it to and from the item dictionary of a grocery-list
 * property list. The default constructor fills in translated placeholders, while the dictionary
 * constructor starts from empty fields and takes only string values. The linked Ingredient is kept
 * only as an object-ID URI and is looked up in the shared services' main context each time it is
 * asked for.
 */
#include "GroceryItem.h"

#include "GroceryAmount.h"
#include "KitchoraServices.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"

#include <QCoreApplication>

namespace
{

const QString kName = QStringLiteral("name");
const QString kAmount = QStringLiteral("amount");
const QString kHaveIt = QStringLiteral("haveit");
const QString kURL = QStringLiteral("url");
const QString kExactAmount = QStringLiteral("exactamount");

// The placeholder is recognised by equal text, so printedAmount and amountIsPlaceholder rely on
// this returning the same translation the default constructor stored.
QString placeholderAmount()
{
    return QCoreApplication::translate("GroceryItem", "Amount");
}

} // namespace

GroceryItem::GroceryItem()
    : m_itemName(QCoreApplication::translate("GroceryItem", "Item Name"))
    , m_amount(placeholderAmount())
{
}

QString GroceryItem::printedAmount() const
{
    return amountIsPlaceholder() ? QString() : m_amount;
}

QString GroceryItem::printedName() const
{
    // The placeholder reaches nameAfterAmount as an empty amount, so the name is never read as
    // following the word "Amount".
    return GroceryAmount::nameAfterAmount(m_itemName, printedAmount());
}

bool GroceryItem::amountIsPlaceholder() const
{
    return m_amount == placeholderAmount();
}

GroceryItem::GroceryItem(const QVariantMap& propertyList)
{
    const QVariant url = propertyList.value(kURL);
    // An address that does not parse names no ingredient, and would be written back empty.
    if (url.typeId() == QMetaType::QString && QUrl(url.toString()).isValid())
        m_ingredientManagedObjectURL = QUrl(url.toString());
    const QVariant name = propertyList.value(kName);
    if (name.typeId() == QMetaType::QString)
        m_itemName = name.toString();
    const QVariant amount = propertyList.value(kAmount);
    if (amount.typeId() == QMetaType::QString)
        m_amount = amount.toString();
    const QVariant exactAmount = propertyList.value(kExactAmount);
    if (exactAmount.typeId() == QMetaType::QString)
        m_exactAmount = exactAmount.toString();
    // A missing "haveit" converts to false. Keys missing from the dictionary leave their fields
    // default-constructed, so name and amount stay null here rather than taking the placeholders.
    m_haveIt = propertyList.value(kHaveIt).toBool();
}

GroceryItem GroceryItem::itemWithPropertyListRepresentation(const QVariantMap& propertyList)
{
    return GroceryItem(propertyList);
}

QVariantMap GroceryItem::propertyListRepresentation() const
{
    QVariantMap dictionary;
    // Null and empty differ here: an empty but non-null name or amount is still written, while an
    // empty exact amount is left out below.
    if (!m_itemName.isNull())
        dictionary.insert(kName, m_itemName);
    if (!m_amount.isNull())
        dictionary.insert(kAmount, m_amount);
    dictionary.insert(kHaveIt, m_haveIt);
    if (!m_ingredientManagedObjectURL.isEmpty())
        dictionary.insert(kURL, m_ingredientManagedObjectURL.toString(QUrl::FullyEncoded));
    if (!m_exactAmount.isEmpty())
        dictionary.insert(kExactAmount, m_exactAmount);
    return dictionary;
}

ManagedObject* GroceryItem::ingredientManagedObject() const
{
    if (m_ingredientManagedObjectURL.isEmpty())
        return nullptr;
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    // Any missing link (no services, context or coordinator) answers nullptr, as does a URI for
    // which the coordinator gives a null object ID.
    if (!context || !context->persistentStoreCoordinator())
        return nullptr;
    const ManagedObjectID objectID
        = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(
            m_ingredientManagedObjectURL);
    return objectID.isNull() ? nullptr : context->existingObjectWithID(objectID);
}

void GroceryItem::setIngredientManagedObject(const ManagedObject* ingredient)
{
    m_ingredientManagedObjectURL = ingredient ? ingredient->objectID().URIRepresentation() : QUrl();
}
