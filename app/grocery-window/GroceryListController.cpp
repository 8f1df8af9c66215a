/*
 * Keeps the grocery lists in one DNDArrayController and the items of the shown list in a second.
 * The item controller holds property-list maps copied from the shown GroceryList. Rearranging it
 * writes the maps back, and the list's itemsChanged signal reloads them. m_loadingItems and
 * m_writingItems stop each step from starting the other. Lists are restored from a
 * GroceryListsFile once in awakeFromNib, can be added from Dropbox, and are written when the
 * application terminates. Several other methods make, select, name, print and mail lists.
 */
#include "GroceryListController.h"

#include "DropboxService.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "GroceryListsFile.h"
#include "KitchoraController.h"
#include "KitchoraServices.h"
#include "Localized.h"
#include "Log.h"
#include "MailComposer.h"
#include "MakerAddresses.h"
#include "ManagedObjectContext.h"
#include "MenuSender.h"
#include "Predicate.h"
#include "Presenter.h"
#include "RecipeCollection.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <QDir>
#include <QPointer>

namespace
{

// Lists travel through the array controller as shared pointers wrapped in QVariant; listOf unwraps
// them.
QVariant variantOf(const GroceryListPtr& list)
{
    return QVariant::fromValue(list);
}

} // namespace

GroceryListController::GroceryListController(Presenter& presenter, QObject* parent)
    : QObject(parent)
    , m_presenter(presenter)
{
    // The lists controller is configured before the items controller.
    configureListsController();
    configureItemController();
}

GroceryListController::~GroceryListController() = default;

void GroceryListController::setFolder(const QString& folder)
{
    // Call before awakeFromNib: without a file, restoring and saving do nothing.
    m_file = std::make_unique<GroceryListsFile>(folder);
    QPointer<GroceryListController> self(this);
    // Told while the lists are read at start: shown once the window is up.
    m_file->setUnreadableFileHandler([self](const Error& error) {
        // Posted to the main thread, and the QPointer check skips the alert if the controller is
        // gone by then.
        RunLoop::postToMain([self, error] {
            if (self)
                self->m_presenter.presentError(error);
        });
    });
}

GroceryList* GroceryListController::listOf(const QVariant& object)
{
    // A variant not holding a GroceryListPtr gives a null pointer, which callers treat as "no
    // list".
    return object.value<GroceryListPtr>().data();
}

void GroceryListController::configureListsController()
{
    DNDArrayController& lists = m_listsArrayController;
    lists.setObjectClass(GroceryListClassName);
    // With no table view yet, validateDrop refuses every drop until setTableViews names the table.
    lists.setOutlets({ .tableView = nullptr, .presenter = &m_presenter, .didAddObjectAtIndex = {} });
    lists.setValueForKeyPath([](const QVariant& object, const QString& key) -> QVariant {
        const GroceryList* list = listOf(object);
        if (!list)
            return {};
        // Only these three keys have values; any other key gives an invalid variant.
        if (key == QLatin1String("name"))
            return list->name();
        if (key == QLatin1String("date"))
            return list->date();
        if (key == QLatin1String("countItems"))
            return list->countItems();
        return {};
    });
    lists.setPropertyListRepresentation([](const QVariant& object) -> QVariant {
        const GroceryList* list = listOf(object);
        return list ? QVariant(list->propertyListRepresentation()) : QVariant();
    });
    lists.setObjectWithPropertyListRepresentation([](const QVariant& plist) -> QVariant {
        // Only a dictionary makes a list; anything else makes none, and acceptDrop skips it.
        if (plist.typeId() != QMetaType::QVariantMap)
            return {};
        return variantOf(GroceryListPtr::create(plist.toMap()));
    });
    lists.setObjectMaker([] { return variantOf(GroceryListPtr::create()); });
    lists.addObserver([this](ArrayController::Change change) {
        // Every change, including a selection change, re-checks which list to show. Only
        // rearranging tells listeners the lists themselves changed.
        showSelectedList();
        if (change == ArrayController::Change::Arrangement)
            emit listsChanged();
    });
}

void GroceryListController::configureItemController()
{
    DNDArrayController& items = m_itemArrayController;
    items.setObjectClass(QStringLiteral("GroceryItem"));
    items.setOutlets({
        .tableView = nullptr,
        .presenter = &m_presenter,
        .didAddObjectAtIndex = [this](DNDArrayController&, qsizetype) { m_justAdded = true; },
    });
    // Items are already property-list maps, so the drag carries them unchanged.
    items.setPropertyListRepresentation([](const QVariant& object) { return object; });
    items.setObjectWithPropertyListRepresentation([](const QVariant& plist) -> QVariant {
        if (plist.typeId() != QMetaType::QVariantMap)
            return {};
        // A copied map is rebuilt through GroceryItem, so the inserted item has only the keys
        // GroceryItem keeps.
        return GroceryItem(plist.toMap()).propertyListRepresentation();
    });
    items.setObjectMaker([this]() -> QVariant {
        // Items belong to a list: with none shown there is nowhere to add one.
        if (!m_shownList)
            return {};
        return GroceryItem().propertyListRepresentation();
    });
    items.addObserver([this](ArrayController::Change change) {
        // setContent during loadItems also reports a change; writing that back would overwrite the
        // list with what was just read from it.
        if (change == ArrayController::Change::Arrangement && !m_loadingItems)
            writeItemsBack();
    });
}

void GroceryListController::setTableViews(const void* listsTable, const void* itemTable)
{
    // setOutlets replaces all outlets, so presenter and didAddObjectAtIndex are repeated here or
    // they would be lost.
    m_listsArrayController.setOutlets(
        { .tableView = listsTable, .presenter = &m_presenter, .didAddObjectAtIndex = {} });
    m_itemArrayController.setOutlets({
        .tableView = itemTable,
        .presenter = &m_presenter,
        .didAddObjectAtIndex = [this](DNDArrayController&, qsizetype) { m_justAdded = true; },
    });
}

QList<GroceryList*> GroceryListController::listsArray() const
{
    QList<GroceryList*> lists;
    for (const QVariant& object : m_listsArrayController.content()) {
        // Entries that are not lists are skipped.
        if (GroceryList* list = listOf(object))
            lists.append(list);
    }
    return lists;
}

// --- the item controller follows the selected list ---

void GroceryListController::showSelectedList()
{
    const QVariantList selected = m_listsArrayController.selectedObjects();
    // With several lists selected, the last one is shown, matching selectedGroceryList.
    const GroceryListPtr list
        = selected.isEmpty() ? GroceryListPtr() : selected.last().value<GroceryListPtr>();
    // Showing the same list again would reload its items and clear the item selection.
    if (list == m_shownList)
        return;
    // The old list's signal is dropped first, so only the shown list can reload the items.
    disconnect(m_shownListConnection);
    m_shownList = list;
    if (m_shownList) {
        m_shownListConnection = connect(m_shownList.data(), &GroceryList::itemsChanged, this, [this] {
            // itemsChanged from writeItemsBack is skipped; the item table already holds that
            // order. Any other change reloads and keeps the selected rows.
            if (!m_writingItems)
                loadItems(true);
        });
    }
    m_justAdded = false;
    // A newly shown list starts with no item selected.
    loadItems(false);
    emit selectedGroceryListChanged(m_shownList.data());
}

void GroceryListController::loadItems(bool keepSelection)
{
    // The selection is captured before setContent, which can change it.
    const QList<qsizetype> selection = m_itemArrayController.selectionIndexes();
    QVariantList content;
    if (m_shownList) {
        for (const GroceryItem& item : m_shownList->items())
            content.append(item.propertyListRepresentation());
    }
    m_loadingItems = true;
    m_itemArrayController.setContent(content);
    m_itemArrayController.setSelectionIndexes(keepSelection ? selection : QList<qsizetype>());
    m_loadingItems = false;
}

void GroceryListController::writeItemsBack()
{
    if (!m_shownList)
        return;
    QList<GroceryItem> items;
    // The arranged order becomes the list's order. This is how a dragged item's new place is kept.
    for (const QVariant& object : m_itemArrayController.arrangedObjects())
        items.append(GroceryItem(object.toMap()));
    m_writingItems = true;
    m_shownList->setItems(items);
    m_writingItems = false;
}

void GroceryListController::setValueForItemAtIndex(qsizetype index, const QString& key, const QVariant& value)
{
    if (!m_shownList || index < 0 || index >= m_shownList->items().size())
        return;
    // The row is used directly as an index into the list's items. Unknown keys leave the item
    // unchanged.
    GroceryItem item = m_shownList->items().at(index);
    if (key == QLatin1String("name"))
        item.setItemName(value.toString());
    else if (key == QLatin1String("amount"))
        item.setAmount(value.toString());
    else if (key == QLatin1String("haveit"))
        item.setHaveIt(value.toBool());
    else
        return;
    m_shownList->replaceItem(index, item);
}

// --- start and quit ---

void GroceryListController::awakeFromNib()
{
    // Later calls return at once, so the lists are restored and fetched only once.
    if (m_awoken)
        return;
    m_awoken = true;
    m_justAdded = false;
    restoreGroceryListsFromProperyList();
    fetchGroceryListsFromDropbox();
}

void GroceryListController::restoreGroceryListsFromProperyList()
{
    if (!m_file)
        return;
    QVariantList content = m_listsArrayController.content();
    // Restored lists are appended to whatever is already there. Ownership moves from the file's
    // unique_ptr into a shared pointer.
    for (std::unique_ptr<GroceryList>& list : m_file->restoreGroceryLists())
        content.append(variantOf(GroceryListPtr(list.release())));
    m_listsArrayController.setContent(content);
}

bool GroceryListController::applicationWillTerminate()
{
    if (!m_file)
        return false;
    // The folder is made with the library store; a store that could not be made leaves none.
    QDir().mkpath(QFileInfo(m_file->path()).absolutePath());
    QList<const GroceryList*> lists;
    for (const GroceryList* list : listsArray())
        lists.append(list);
    return m_file->writeGroceryLists(lists);
}

// --- the built-in collection and lists from devices ---

void GroceryListController::fetchGroceryListCollection()
{
    // Cleared first, so any failure below leaves no collection and selectGroceryList skips
    // selecting one.
    m_groceryListCollection = nullptr;
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context)
        return;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("RecipeCollection"));
    request.setPredicate(*Predicate::predicateWithFormat(
        QStringLiteral("kind == %@"), { KRCollectionKindGroceryListsCollection }));
    Error error;
    const std::optional<QList<ManagedObject*>> found = context->executeFetchRequest(request, &error);
    if (!found) {
        m_presenter.presentError(error);
        return;
    }
    RecipeCollection* collection = nullptr;
    // The first collection of this kind is reused. Only when there is none is a manual collection
    // made and marked with the kind, so the next fetch finds it.
    if (!found->isEmpty()) {
        collection = dynamic_cast<RecipeCollection*>(found->first());
    } else {
        collection = dynamic_cast<RecipeCollection*>(
            EntityDescription::insertNewObjectForEntityForName(QStringLiteral("ManualCollection"), context));
        if (collection) {
            collection->setName(localized("Grocery Lists"));
            collection->setValueForKey(KRCollectionKindGroceryListsCollection, QStringLiteral("kind"));
        }
    }
    if (!collection)
        return;
    // These settings are applied to a found and a new collection alike.
    collection->setCollectionImageName(QStringLiteral("image_collection_grocery"));
    collection->setIndex(4);
    collection->setDraggable(false);
    m_groceryListCollection = collection;
}

void GroceryListController::fetchGroceryListsFromDropbox()
{
    if (!m_dropbox || UserDefaults::standardUserDefaults().boolForKey(QLMKitchoraDropboxSharingEnabledKey)
        || !m_dropbox->isLinked())
        return;
    QPointer<GroceryListController> self(this);
    m_dropbox->checkDropboxAndIfNewGroceriesProcessWithBlock([self](const QVariantList& plists) {
        if (!self)
            return;
        // Content is read through self, after the guard, so a controller destroyed during the
        // check is never touched.
        QVariantList content = self->m_listsArrayController.content();
        // Another device wrote these: anything but a dictionary is no list.
        for (const QVariant& plist : plists) {
            if (plist.typeId() == QMetaType::QVariantMap)
                content.append(variantOf(GroceryListPtr::create(plist.toMap())));
        }
        self->m_listsArrayController.setContent(content);
        // The device files are gone once read: the lists are kept on disk at once.
        if (!plists.isEmpty())
            self->applicationWillTerminate();
    });
}

// --- making lists ---

void GroceryListController::addGroceryList(const GroceryListPtr& list)
{
    // A null list is ignored. Lists are always appended at the end of the content.
    if (!list)
        return;
    QVariantList content = m_listsArrayController.content();
    content.append(variantOf(list));
    m_listsArrayController.setContent(content);
}

GroceryList* GroceryListController::createNewGroceryList()
{
    const GroceryListPtr list = GroceryListPtr::create();
    addGroceryList(list);
    return list.data();
}

GroceryList* GroceryListController::createGroceryListWithRecipeIngredient(const RecipeIngredientMO* line)
{
    const GroceryListPtr list = GroceryListPtr::create();
    list->addRecipeIngredient(line, true);
    addGroceryList(list);
    selectGroceryList(list.data());
    return list.data();
}

GroceryList* GroceryListController::createGroceryListWithRecipe(RecipeMO* recipe)
{
    return createGroceryListWithRecipes(QList<RecipeMO*> { recipe });
}

GroceryList* GroceryListController::createGroceryListWithRecipes(const QList<RecipeMO*>& recipes)
{
    // Returns nullptr when no list is made from the recipes; nothing is added or selected then.
    std::unique_ptr<GroceryList> made = GroceryList::groceryListWithRecipes(recipes);
    if (!made)
        return nullptr;
    const GroceryListPtr list(made.release());
    addGroceryList(list);
    selectGroceryList(list.data());
    return list.data();
}

void GroceryListController::createGroceryListWithRecipes(const QList<ManagedObject*>& recipes)
{
    QList<RecipeMO*> typed;
    for (ManagedObject* object : recipes) {
        // Objects that are not recipes are dropped. An empty result still goes to the typed
        // overload.
        if (auto* recipe = dynamic_cast<RecipeMO*>(object))
            typed.append(recipe);
    }
    createGroceryListWithRecipes(typed);
}

void GroceryListController::createGroceryList(const QVariant& sender)
{
    ManagedObject* represented = MenuSender::representedObject<ManagedObject>(sender);
    // The menu item's represented object wins in this order: an ingredient, then a recipe. Only
    // without either are the recipes selected elsewhere used.
    if (const auto* line = dynamic_cast<const RecipeIngredientMO*>(represented)) {
        createGroceryListWithRecipeIngredient(line);
        return;
    }
    if (auto* recipe = dynamic_cast<RecipeMO*>(represented)) {
        createGroceryListWithRecipe(recipe);
        return;
    }
    const QList<ManagedObject*> selected
        = m_outlets.selectedRecipes ? m_outlets.selectedRecipes() : QList<ManagedObject*>();
    if (!selected.isEmpty())
        createGroceryListWithRecipes(selected);
}

void GroceryListController::newGroceryList()
{
    selectGroceryList(createNewGroceryList());
}

void GroceryListController::selectGroceryList(GroceryList* list)
{
    // The built-in collection is selected first, when there is one, so the grocery lists are on
    // screen.
    if (m_outlets.selectCollection && m_groceryListCollection)
        m_outlets.selectCollection(m_groceryListCollection);
    for (const QVariant& object : m_listsArrayController.arrangedObjects()) {
        // Matched by pointer. A list not among the arranged objects leaves the selection
        // unchanged.
        if (listOf(object) == list) {
            m_listsArrayController.setSelectedObjects({ object });
            return;
        }
    }
}

GroceryList* GroceryListController::selectedGroceryList() const
{
    const QVariantList selected = m_listsArrayController.selectedObjects();
    return selected.isEmpty() ? nullptr : listOf(selected.last());
}

QString GroceryListController::groceryListCountString() const
{
    // Counts all lists in the content, not only arranged ones. 3 gives "3 Grocery Lists"; 1 has
    // its own phrase.
    const qsizetype count = m_listsArrayController.content().size();
    if (count == 1)
        return localized("1 Grocery List");
    return QStringLiteral("%1 %2").arg(count).arg(localized("Grocery Lists"));
}

// --- file names, text, mail ---

QString GroceryListController::fileNameForGroceryListName(const QString& name)
{
    static constexpr qsizetype kMaximumBytes = 200;
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name) {
        // The characters other systems' file names refuse too: lists travel through synced folders.
        const bool refused
            = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
        // Each refused character becomes a dash: "Milk/Eggs" gives "Milk-Eggs".
        safe += refused ? u'-' : c;
    }
    safe = safe.trimmed();
    // A leading dot hides the file (or names "..").
    while (safe.startsWith(u'.') || safe.startsWith(u' '))
        safe.remove(0, 1);
    // Cut whole characters only, a pair of surrogates being one.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < safe.size(); ++i) {
        // A high surrogate with a following code unit is measured with it as one character. A
        // 4-byte emoji is then either kept whole or cut whole.
        const bool pair = safe.at(i).isHighSurrogate() && i + 1 < safe.size();
        const qsizetype length = QStringView(safe).mid(i, pair ? 2 : 1).toUtf8().size();
        // The limit is in UTF-8 bytes, not characters. If 199 bytes are used, a 2-byte "é" no
        // longer fits, and the name ends before it.
        if (bytes + length > kMaximumBytes) {
            safe = safe.left(i).trimmed();
            break;
        }
        bytes += length;
        if (pair)
            ++i;
    }
    // A name that is only refused or stripped characters becomes the localized "Grocery List".
    return safe.isEmpty() ? localized("Grocery List") : safe;
}

MutableAttributedString GroceryListController::mutableAttributedStringForGroceryList(
    const GroceryList* list) const
{
    return list ? list->attributedString() : MutableAttributedString();
}

MutableAttributedString GroceryListController::mutableAttributedStringForSelectedGroceryList() const
{
    return mutableAttributedStringForGroceryList(selectedGroceryList());
}

QString GroceryListController::emailBodyForSelectedGroceryList() const
{
    const GroceryList* list = selectedGroceryList();
    if (!list)
        return {};
    // The plain text of the list, then a blank line and the signature with the maker's web
    // address.
    return list->attributedString().string() + QStringLiteral("\n\n") + localized("Sent from Kitchora")
        + QStringLiteral(" <http://") + KRMakerWebAddress + QLatin1Char('>');
}

void GroceryListController::emailGroceryList()
{
    if (!selectedGroceryList())
        return;
    const QString body = emailBodyForSelectedGroceryList();
    // Both ways of sending report failure here: the failure is logged and an alert is shown.
    auto failed = [this](const QString& reason) {
        Log::logf(QStringLiteral("email: error opening a new mail message: %1"), reason);
        Error error;
        error.domain = QStringLiteral("GroceryListController");
        error.code = 1;
        error.localizedDescription
            = localized("Kitchora could not open a new mail message. Check that a mail "
                        "program is set up as your preferred mail application.");
        m_presenter.presentError(error);
    };
    // A sendMail outlet, when set, is used instead of the system mail composer.
    if (!m_outlets.sendMail)
        MailComposer::composeMail(mailSubject, body, failed, this);
    else if (!m_outlets.sendMail(mailSubject, body))
        failed(QStringLiteral("not sent"));
}
