/*
 * Tests drive the collections source list through its controller and, later, through a real
 * outline view. They cover which drops are allowed, how accepted drops file recipes or move
 * collections, how Recent Imports is trimmed, the delete key, renaming in place and the drag
 * image. Each test creates its objects with the fixture helpers, giving each an index and
 * optionally a parent. It then calls rearrange() before asking the controller about rows. The last
 * test uses CollectionsOutlineViewTest, which links the controller to the application controller
 * and records QAbstractItemView warnings, then feeds the view synthetic mouse, key and
 * context-menu events.
 */
#include "CollectionsControllerFixture.h"
#include "DeviceCollection.h"
#include "SmartCollection.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

// Table-driven test. Each case gives a drag source, a payload, a target (null for the top level)
// and a proposed child index, and checks both the returned action and the index that validateDrop
// leaves behind.
TEST_F(CollectionsControllerTest, DropValidation)
{
    ManagedObject* desserts = folder(QStringLiteral("Desserts"), 6);
    ManagedObject* cakes = folder(QStringLiteral("Cakes"), 0, desserts);
    ManagedObject* pies = manual(QStringLiteral("Pies"), 7);
    ManagedObject* smart = collection(
        QStringLiteral("SmartCollection"), QStringLiteral("Quick"), KRCollectionKindSmartCollection, 8);
    ManagedObject* grocery = collection(QStringLiteral("ManualCollection"), QStringLiteral("Grocery Lists"),
        KRCollectionKindGroceryListsCollection, 3);
    ManagedObject* devicesFolder
        = collection(QStringLiteral("Folder"), QStringLiteral("Devices"), KRCollectionKindDevicesFolder, 5);
    ManagedObject* phone = collection(QStringLiteral("DeviceCollection"), QStringLiteral("Phone"),
        KRCollectionKindDeviceCollection, 0, devicesFolder);
    ManagedObject* pad = collection(QStringLiteral("DeviceCollection"), QStringLiteral("Pad"),
        KRCollectionKindDeviceCollection, 1, devicesFolder);
    // Only the phone gets groceryListSupport, so the two grocery-list cases onto phone and pad
    // differ in this flag alone.
    phone->setValueForKey(true, QStringLiteral("groceryListSupport"));
    rearrange();
    // builtIns is the count of rows ahead of user collections; the top-level cases use it as the
    // first position a collection may be moved to.
    const int builtIns = lists->builtInRowCount();
    ASSERT_EQ(builtIns, 5); // library, Recent Imports, Recently Cooked, grocery lists, devices

    const std::unique_ptr<QMimeData> recipes = recipeData({ recipe(QStringLiteral("Soup"), true) });
    QMimeData lists_;
    lists_.setData(RecipePasteboard::copiedRowsMimeType, QByteArray("x"));
    // Collection payloads come from the controller's own writeItems, so they match what a drag
    // inside the list produces.
    const auto collectionData = [this](ManagedObject* c) { return lists->writeItems({ c }); };
    const std::unique_ptr<QMimeData> dragDesserts = collectionData(desserts);
    const std::unique_ptr<QMimeData> dragPies = collectionData(pies);
    ASSERT_NE(dragDesserts, nullptr);

    // childIndex -1 means a drop onto the target row itself, and a non-negative value means an
    // insertion among its children; indexAfter is the value childIndex must hold once validateDrop
    // returns.
    struct Case {
        const char* name;
        Source source;
        const QMimeData* data;
        ManagedObject* target;
        int childIndex;
        Qt::DropAction expected;
        int indexAfter;
    };
    ManagedObject* library = controller->libraryCollection();
    ManagedObject* imports = controller->importedCollection();
    // Worked examples: "recipes between rows" passes 3 on pies and expects -1 back, so the
    // insertion point is turned into a drop on the row; with builtIns = 5, a collection at index 5
    // is a move, but at 4, among the built-ins, it is refused.
    const Case cases[] = {
        { "from another program", Source::OtherApplication, recipes.get(), pies, -1, Qt::IgnoreAction, -1 },
        { "recipes onto the library", Source::OtherView, recipes.get(), library, -1, Qt::CopyAction, -1 },
        { "recipes onto a manual collection", Source::OtherView, recipes.get(), pies, -1, Qt::CopyAction,
            -1 },
        { "recipes between rows go onto the row", Source::OtherView, recipes.get(), pies, 3, Qt::CopyAction,
            -1 },
        { "recipes onto grocery lists", Source::OtherView, recipes.get(), grocery, -1, Qt::CopyAction, -1 },
        { "recipes onto a device", Source::OtherView, recipes.get(), pad, -1, Qt::CopyAction, -1 },
        { "recipes onto a folder", Source::OtherView, recipes.get(), desserts, -1, Qt::IgnoreAction, -1 },
        { "recipes onto a smart collection", Source::OtherView, recipes.get(), smart, -1, Qt::IgnoreAction,
            -1 },
        { "recipes onto Recent Imports", Source::OtherView, recipes.get(), imports, -1, Qt::IgnoreAction,
            -1 },
        { "recipes onto the devices folder", Source::OtherView, recipes.get(), devicesFolder, -1,
            Qt::IgnoreAction, -1 },
        { "recipes onto the top level", Source::OtherView, recipes.get(), nullptr, 7, Qt::IgnoreAction, 7 },
        { "grocery lists onto a device that takes them", Source::GroceryListsTable, &lists_, phone, -1,
            Qt::CopyAction, -1 },
        { "grocery lists onto a device that does not", Source::GroceryListsTable, &lists_, pad, -1,
            Qt::IgnoreAction, -1 },
        { "grocery lists onto a manual collection", Source::GroceryListsTable, &lists_, pies, -1,
            Qt::IgnoreAction, -1 },
        { "collection onto a row", Source::CollectionsList, dragPies.get(), desserts, -1, Qt::IgnoreAction,
            -1 },
        { "collection into a folder", Source::CollectionsList, dragPies.get(), desserts, 0, Qt::MoveAction,
            0 },
        { "collection after the built-ins", Source::CollectionsList, dragPies.get(), nullptr, builtIns,
            Qt::MoveAction, builtIns },
        { "collection among the built-ins", Source::CollectionsList, dragPies.get(), nullptr, builtIns - 1,
            Qt::IgnoreAction, builtIns - 1 },
        { "folder into itself", Source::CollectionsList, dragDesserts.get(), desserts, 0, Qt::IgnoreAction,
            0 },
        { "folder into its subfolder", Source::CollectionsList, dragDesserts.get(), cakes, 0,
            Qt::IgnoreAction, 0 },
        { "collection into the devices folder", Source::CollectionsList, dragPies.get(), devicesFolder, 0,
            Qt::IgnoreAction, 0 },
        { "collection into a manual collection", Source::CollectionsList, dragPies.get(), pies, 0,
            Qt::IgnoreAction, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local copy is needed because validateDrop may rewrite the index through the pointer,
        // and the case table is const.
        int childIndex = c.childIndex;
        EXPECT_EQ(lists->validateDrop({ c.source, c.data }, c.target, &childIndex), c.expected);
        EXPECT_EQ(childIndex, c.indexAfter);
    }
    // A built-in collection's URI (from a foreign drag) never moves it.
    QMimeData libraryDrag;
    // The library's object URI is written with writeURL instead of writeItems, giving the form a
    // foreign drag carries.
    RecipePasteboard::writeURL(libraryDrag, library->objectID().URIRepresentation());
    // The position lies past the built-ins, so the refusal depends only on the dragged object
    // being built-in.
    int childIndex = builtIns + 1;
    EXPECT_EQ(lists->validateDrop({ Source::CollectionsList, &libraryDrag }, nullptr, &childIndex),
        Qt::IgnoreAction);
    // acceptDrop is checked on its own too, so the refusal holds even when no validation came
    // first.
    EXPECT_FALSE(lists->acceptDrop({ Source::CollectionsList, &libraryDrag }, nullptr, builtIns + 1));
}

// Checks that moves reassign the stored "index" attribute of user rows only, and that moving into
// or out of a folder changes the parent and the children relationship.
TEST_F(CollectionsControllerTest, MovingRenumbersUserCollectionsAndLeavesTheBuiltInsAlone)
{
    ManagedObject* a = manual(QStringLiteral("A"), 6);
    ManagedObject* b = manual(QStringLiteral("B"), 7);
    ManagedObject* c = manual(QStringLiteral("C"), 8);
    ManagedObject* box = folder(QStringLiteral("Box"), 9);
    ManagedObject* inside = manual(QStringLiteral("Inside"), 0, box);
    rearrange();
    const int builtIns = lists->builtInRowCount();
    // Reads the stored "index" attribute, not the row's position in the view.
    const auto index = [](ManagedObject* o) { return o->valueForKey(QStringLiteral("index")).toInt(); };
    const int libraryIndex = index(controller->libraryCollection());
    const int importsIndex = index(controller->importedCollection());

    // C to the first place after the built-ins.
    const std::unique_ptr<QMimeData> dragC = lists->writeItems({ c });
    ASSERT_TRUE(lists->acceptDrop({ Source::CollectionsList, dragC.get() }, nullptr, builtIns));
    // C moves to the first user slot and A and B shift down one, so the four user items hold 6, 7,
    // 8, 9 again, now in the new order.
    EXPECT_EQ(topLevelNames().mid(builtIns), QStringList({ "C", "A", "B", "Box" }));
    EXPECT_EQ(index(c), 6);
    EXPECT_EQ(index(a), 7);
    EXPECT_EQ(index(b), 8);
    EXPECT_EQ(index(box), 9);
    EXPECT_EQ(index(controller->libraryCollection()), libraryIndex);
    EXPECT_EQ(index(controller->importedCollection()), importsIndex);
    // A successful move selects the collection that moved.
    EXPECT_EQ(lists->selectedCollection(), c);

    // A into the folder, before what is there.
    const std::unique_ptr<QMimeData> dragA = lists->writeItems({ a });
    // Child index 0 in box inserts A before Inside, so A gets index 0 and Inside is renumbered to
    // 1.
    ASSERT_TRUE(lists->acceptDrop({ Source::CollectionsList, dragA.get() }, box, 0));
    EXPECT_EQ(a->objectForKey(QStringLiteral("parent")), box);
    EXPECT_EQ(index(a), 0);
    EXPECT_EQ(index(inside), 1);
    EXPECT_FALSE(box->objectsForKey(QStringLiteral("children")).isEmpty());

    // And back out to the end of the top level.
    const std::unique_ptr<QMimeData> dragInside = lists->writeItems({ inside });
    // After A left the top level, the user rows are C, B and Box, so builtIns + 3 is the end of
    // the top level.
    ASSERT_TRUE(lists->acceptDrop({ Source::CollectionsList, dragInside.get() }, nullptr, builtIns + 3));
    EXPECT_EQ(inside->objectForKey(QStringLiteral("parent")), nullptr);
    EXPECT_FALSE(box->objectsForKey(QStringLiteral("children")).contains(inside));
    EXPECT_EQ(topLevelNames().mid(builtIns), QStringList({ "C", "B", "Box", "Inside" }));
}

TEST_F(CollectionsControllerTest, SeveralRecipesDroppedJoinTheCollectionAndTheLibrary)
{
    // A limit of 5 is above any drop in this test, so Recent Imports is never trimmed here.
    UserDefaults::standardUserDefaults().setInteger(5, KRSavedImportsCount);
    ManagedObject* pies = manual(QStringLiteral("Pies"), 6);
    rearrange();
    ManagedObject* own = recipe(QStringLiteral("Own"), true);
    ManagedObject* web1 = recipe(QStringLiteral("Web 1"), false);
    ManagedObject* web2 = recipe(QStringLiteral("Web 2"), false);
    ManagedObject* library = controller->libraryCollection();
    ManagedObject* imports = controller->importedCollection();

    std::unique_ptr<QMimeData> data = recipeData({ own, web1, web2 });
    // An unresolved and a foreign URI ride along; both are skipped.
    QList<QUrl> uris = RecipePasteboard::readRecipeURIs(*data);
    uris.append(QUrl(QStringLiteral("x-coredata:///Recipe/t999999")));
    uris.append(QUrl(QStringLiteral("https://example.com/recipe")));
    RecipePasteboard::writeRecipeURIs(*data, uris);
    // Child index -1 drops the recipes onto Pies itself.
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, data.get() }, pies, -1));
    for (ManagedObject* r : { own, web1, web2 }) {
        SCOPED_TRACE(r->valueForKey(QStringLiteral("name")).toString().toStdString());
        EXPECT_TRUE(holds(pies, r));
        EXPECT_TRUE(holds(library, r));
    }
    // Only the recipes created with false join Recent Imports; "Own" still joins Pies and the
    // library.
    EXPECT_FALSE(holds(imports, own));
    EXPECT_TRUE(holds(imports, web1));
    EXPECT_TRUE(holds(imports, web2));
    // Three recipes show that the two extra URIs added nothing.
    EXPECT_EQ(pies->objectsForKey(QStringLiteral("recipes")).size(), 3);

    // One recipe from the search results, dropped alone, goes to the library too.
    ManagedObject* web3 = recipe(QStringLiteral("Web 3"), false);
    const std::unique_ptr<QMimeData> single = recipeData({ web3 });
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, single.get() }, pies, -1));
    EXPECT_TRUE(holds(library, web3));
    EXPECT_TRUE(holds(imports, web3));
}

TEST_F(CollectionsControllerTest, RecentImportsIsTrimmedWhenExactlyItsLimitIsDropped)
{
    // The limit is 2, so the first drop fills Recent Imports exactly and the second overflows it.
    UserDefaults::standardUserDefaults().setInteger(2, KRSavedImportsCount);
    ManagedObject* pies = manual(QStringLiteral("Pies"), 6);
    rearrange();
    ManagedObject* imports = controller->importedCollection();
    ManagedObject* old = recipe(QStringLiteral("Old"), true);
    // Ten days back makes Old the oldest entry in Recent Imports before any drop.
    old->setValueForKey(QDateTime::currentDateTimeUtc().addDays(-10), QStringLiteral("dateAdded"));
    imports->mutableSetValueForKey(QStringLiteral("recipes")).addObject(old);
    ManagedObject* web1 = recipe(QStringLiteral("Web 1"), false);
    ManagedObject* web2 = recipe(QStringLiteral("Web 2"), false);
    const std::unique_ptr<QMimeData> two = recipeData({ web1, web2 });
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, two.get() }, pies, -1));
    // Worked example: the limit is 2, the collection held Old, and two new recipes arrive;
    // afterwards only the two new ones remain and Old is gone.
    EXPECT_EQ(imports->objectsForKey(QStringLiteral("recipes")).size(), 2);
    EXPECT_FALSE(holds(imports, old));

    // More than the limit: Recent Imports holds exactly what was dropped.
    QList<ManagedObject*> three = { recipe(QStringLiteral("A"), false), recipe(QStringLiteral("B"), false),
        recipe(QStringLiteral("C"), false) };
    const std::unique_ptr<QMimeData> data = recipeData(three);
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, data.get() }, pies, -1));
    QList<ManagedObject*> held = imports->objectsForKey(QStringLiteral("recipes"));
    // Three recipes against a limit of 2: the drop is kept whole, not cut down to the limit.
    EXPECT_EQ(held.size(), 3);
    for (ManagedObject* r : three)
        EXPECT_TRUE(held.contains(r));
}

TEST_F(CollectionsControllerTest, RecipesDroppedOnGroceryListsMakeOneList)
{
    ManagedObject* grocery = collection(QStringLiteral("ManualCollection"), QStringLiteral("Grocery Lists"),
        KRCollectionKindGroceryListsCollection, 3);
    rearrange();
    ManagedObject* a = recipe(QStringLiteral("A"), true);
    ManagedObject* b = recipe(QStringLiteral("B"), true);
    std::unique_ptr<QMimeData> data = recipeData({ a, b });
    // Dropping on the grocery-lists collection asks the grocery fixture for a list instead of
    // filing the recipes in the collection.
    ASSERT_TRUE(lists->acceptDrop({ Source::OtherView, data.get() }, grocery, -1));
    // groceries.listsMade records each list request; the whole drop makes one entry, holding a and
    // b in drag order.
    ASSERT_EQ(groceries.listsMade.size(), 1);
    EXPECT_EQ(groceries.listsMade.first(), QList<ManagedObject*>({ a, b }));
    EXPECT_FALSE(holds(grocery, a));
}

TEST_F(CollectionsControllerTest, DraggingTwoRecipesOntoACollectionInTheViewFilesThem)
{
    ManagedObject* pies = manual(QStringLiteral("Pies"), 6);
    rearrange();
    ManagedObject* a = recipe(QStringLiteral("A"), true);
    ManagedObject* b = recipe(QStringLiteral("B"), false);
    QWidget recipeList;
    OutlineViewDraggedInto view(*lists, &recipeList);
    view.resize(240, 400);
    view.show();
    const QModelIndex row = lists->collectionsModel().indexOf(pies);
    ASSERT_TRUE(row.isValid());
    // The center of Pies' row aims the drop onto the row itself, not between rows.
    const QPoint over = view.visualRect(row).center();

    const std::unique_ptr<QMimeData> data = recipeData({ a, b });
    // Events are sent in Qt's order, enter then move then drop, to the viewport, which is the
    // widget that receives drag events in an item view.
    QDragEnterEvent enter(over, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The drag comes from the recipe list, another view of the program.
    QCoreApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(over, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(QPointF(over), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    EXPECT_TRUE(holds(pies, a));
    EXPECT_TRUE(holds(pies, b));
    // Only b, created with false, is expected in the library and in Recent Imports.
    EXPECT_TRUE(holds(controller->libraryCollection(), b));
    EXPECT_TRUE(holds(controller->importedCollection(), b));
}

TEST_F(CollectionsControllerTest, DeleteKeyRemovesUserCollectionsOnlyAndSelectsTheRowAbove)
{
    ManagedObject* cakes = manual(QStringLiteral("Cakes"), 6);
    ManagedObject* pies = manual(QStringLiteral("Pies"), 7);
    rearrange();
    CollectionsOutlineView view(*lists);
    view.resize(240, 400);
    view.show();
    int beeps = 0;
    // Counts beeped signals, which mark refused deletions.
    QObject::connect(lists.get(), &CollectionsController::beeped, [&beeps] { ++beeps; });
    const auto press = [&view](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&view, &event);
    };

    lists->selectCollection(controller->libraryCollection());
    // Delete on the library is refused with exactly one beep, and the Delete action stays disabled
    // for it.
    press(Qt::Key_Delete);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(view.deleteAction()->isEnabled());

    lists->selectCollection(pies);
    EXPECT_TRUE(view.deleteAction()->isEnabled());
    EXPECT_EQ(view.deleteAction()->text(), QStringLiteral("Delete Recipe Collection"));
    // With a modifier held the key is not a deletion.
    press(Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_FALSE(pies->isDeleted());
    // Plain Backspace deletes after exactly one alert recorded by the presenter fixture.
    press(Qt::Key_Backspace);
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_TRUE(pies->isDeleted());
    // Selection moves to Cakes, the row above the deleted Pies.
    EXPECT_EQ(lists->selectedCollection(), cakes);

    // Renaming in place: an empty name is ignored.
    const QModelIndex row = lists->collectionsModel().indexOf(cakes);
    EXPECT_TRUE(lists->collectionsModel().setData(row, QStringLiteral("Tarts")));
    EXPECT_EQ(cakes->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Tarts"));
    // The empty name is rejected, so "Tarts" remains.
    lists->collectionsModel().setData(row, QString());
    EXPECT_EQ(cakes->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Tarts"));
}

TEST_F(CollectionsControllerTest, DragImageFramesTheRowsPictureAtItsOwnSize)
{
    // A null pixmap yields a null image.
    EXPECT_TRUE(CollectionsOutlineView::dragImage(QPixmap(), Qt::white, Qt::blue).isNull());

    QPixmap rows(60, 20);
    rows.fill(Qt::red);
    const QImage image = CollectionsOutlineView::dragImage(rows, Qt::white, Qt::blue).toImage();
    // The framed image keeps the input's own size, 60 by 20.
    ASSERT_EQ(image.size(), QSize(60, 20));
    // The rounded corner leaves the very corner clear; the frame runs along the top edge; the rows'
    // picture, moved down by two, fills the middle.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Pixel (30, 1) sits mid-way along the top edge, where the blue frame color must dominate.
    const QColor top = image.pixelColor(30, 1);
    EXPECT_GT(top.blue(), 150);
    EXPECT_LT(top.red(), 100);
    // Pixel (30, 10) lies inside the red rows' picture.
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::red));
}

// The source list as the program shows it: its renames re-sort the collections at once, as the
// application does on every rename.
class CollectionsOutlineViewTest : public CollectionsControllerTest
{
protected:
    void SetUp() override
    {
        CollectionsControllerTest::SetUp();
        // Links the controller so that renames trigger the re-sort described above.
        controller->setCollectionsController(lists.get());
        // The previous handler is saved for TearDown. The list is cleared because it is static and
        // would otherwise carry warnings over from an earlier test.
        previousHandler = qInstallMessageHandler(&CollectionsOutlineViewTest::record);
        warnings().clear();
    }

    void TearDown() override
    {
        // The handler is restored first, so messages from destroying the view are not recorded;
        // the view is destroyed before the controller is unlinked.
        qInstallMessageHandler(previousHandler);
        view.reset();
        controller->setCollectionsController(nullptr);
        CollectionsControllerTest::TearDown();
    }

    // A function-local static, because record is installed as a plain function pointer and cannot
    // reach the fixture instance.
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }

    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // The view's own complaints: an editor or index it no longer knows.
        if (type != QtDebugMsg && type != QtInfoMsg
            && message.startsWith(QStringLiteral("QAbstractItemView")))
            warnings().append(message);
    }

    void showView()
    {
        // expandAll gives folder children visible rows, so visualRect and click can reach them.
        view = std::make_unique<CollectionsOutlineView>(*lists);
        view->resize(240, 400);
        view->show();
        view->expandAll();
    }

    QModelIndex rowOf(ManagedObject* collection) { return lists->collectionsModel().indexOf(collection); }

    // A press and then a release at the row's center, both sent to the viewport, act as one mouse
    // click. A failed ASSERT here leaves only this helper, not the test.
    void click(ManagedObject* collection)
    {
        const QModelIndex index = rowOf(collection);
        ASSERT_TRUE(index.isValid());
        const QPoint at = view->visualRect(index).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &up);
    }

    // Right-clicks the selected row and chooses `item` from the menu that opens.
    void chooseFromMenu(const QString& item)
    {
        bool chosen = false;
        // The zero-delay timer fires inside the context menu's own event loop, while sendEvent
        // below is still blocked, so the menu is then the active popup. If no enabled item
        // matches, the menu is closed so that sendEvent returns and the EXPECT reports the
        // failure.
        QTimer::singleShot(0, view.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == item && action->isEnabled()) {
                    menu->setActiveAction(action);
                    chosen = true;
                }
            }
            if (!chosen) {
                menu->close();
                return;
            }
            // Return triggers the menu's active action.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
        });
        const QPoint at = view->visualRect(view->currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &event);
        EXPECT_TRUE(chosen) << "no " << item.toStdString() << " in the menu";
    }

    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }

    QLineEdit* editorOf(ManagedObject* collection)
    {
        // Returns null when no line edit is open on the row.
        return qobject_cast<QLineEdit*>(view->indexWidget(rowOf(collection)));
    }

    std::unique_ptr<CollectionsOutlineView> view;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(CollectionsOutlineViewTest, RenamingInPlaceNeverRebuildsTheListUnderTheView)
{
    recipe(QStringLiteral("Banana Bread"), true);
    ManagedObject* cakes = manual(QStringLiteral("Cakes"), 6);
    rearrange();
    // The rule editor is stubbed with a fixed predicate, so "New Smart Collection" creates a
    // collection whose rule can be edited without opening a sheet.
    lists->setRuleEditor([](const std::optional<Predicate>&) {
        return Predicate::predicateWithFormat(QStringLiteral("name CONTAINS[cd] \"bread\""));
    });
    showView();
    ManagedObject* library = controller->libraryCollection();

    // A folder still being named when a collection is added, then clicked.
    lists->selectCollection(library);
    chooseFromMenu(QStringLiteral("New Folder"));
    ManagedObject* folder = lists->selectedCollection();
    // A new folder opens straight into name editing.
    ASSERT_TRUE(editorOf(folder));
    chooseFromMenu(QStringLiteral("New Collection"));
    ManagedObject* made = lists->selectedCollection();
    ASSERT_NE(made, folder);
    ASSERT_TRUE(editorOf(made));
    // Clicking the folder while the new collection's editor is open must still select the folder.
    click(folder);
    EXPECT_EQ(lists->selectedCollection(), folder);
    // Lets posted events run, so problems they cause show up as warnings before the next step.
    QCoreApplication::processEvents();

    // A name typed and left by clicking another row: kept.
    click(cakes);
    // Makes sure Cakes is current before F2 opens its editor.
    lists->selectCollection(cakes);
    press(Qt::Key_F2);
    ASSERT_TRUE(editorOf(cakes));
    editorOf(cakes)->setText(QStringLiteral("Zucchini Cakes"));
    // Clicking another row commits the typed name.
    click(library);
    EXPECT_EQ(cakes->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Zucchini Cakes"));
    EXPECT_EQ(lists->selectedCollection(), library);
    QCoreApplication::processEvents();
    // After events are processed, the model row shows the new name, so the re-sort kept the row
    // reachable.
    EXPECT_EQ(rowOf(cakes).data().toString(), QStringLiteral("Zucchini Cakes"));
    click(cakes);
    EXPECT_EQ(lists->selectedCollection(), cakes);

    // A smart collection from the rule sheet, named with Return, then another row clicked.
    chooseFromMenu(QStringLiteral("New Smart Collection"));
    ManagedObject* smart = lists->selectedCollection();
    ASSERT_TRUE(CollectionsController::canEditRule(smart));
    QLineEdit* editor = editorOf(smart);
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Breads"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    QCoreApplication::processEvents(); // Return commits on the next pass
    EXPECT_EQ(rowOf(smart).data().toString(), QStringLiteral("Breads"));
    click(library);
    QCoreApplication::processEvents();
    EXPECT_EQ(smart->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Breads"));

    // Deleted from the menu while its name is being edited, then another row clicked.
    click(smart);
    press(Qt::Key_F2);
    ASSERT_TRUE(editorOf(smart));
    // The collection is deleted from the menu while its name editor is still open.
    chooseFromMenu(QStringLiteral("Delete Smart Collection"));
    EXPECT_TRUE(smart->isDeleted());
    click(cakes);
    EXPECT_EQ(lists->selectedCollection(), cakes);
    QCoreApplication::processEvents();

    // The test passes only if the view logged no QAbstractItemView warnings at any step.
    EXPECT_EQ(warnings().join(u'\n').toStdString(), "");
}
