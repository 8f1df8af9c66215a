/*
 * Checks that rows of values handed to insertMemberRows become stored Line objects only when their
 * new owner is saved, and that after that they behave like any other stored member. The fixture's
 * lines builds the rows, addLines passes them for the ingredients relationship with the keys text
 * and index, and storedLines counts the Line objects a fetch returns. The three tests follow rows
 * through a save and a reopen, through owners that never reach the store, and through calls the
 * context refuses.
 */
#include "NotificationCenter.h"
#include "StoreFixture.h"
#include "UndoManager.h"

// Members given as rows of values are written with their new owner at its save, never as
// objects, and from then on read back as any stored member.
class MemberRowsTest : public StoreFixture
{
protected:
    // Builds count rows, each holding the text "prefix i" and the number i, with i running from
    // count down to 1; for count 3 and prefix gone the rows are gone 3/3, gone 2/2, gone 1/1.
    static QList<QVariantList> lines(int count, const QString& prefix)
    {
        QList<QVariantList> rows;
        // Given out of order: the rows keep the order they were given in.
        for (int i = count; i >= 1; --i)
            rows.append({ QStringLiteral("%1 %2").arg(prefix).arg(i), i });
        return rows;
    }

    // Returns what insertMemberRows returns. The key list gives, in order, the attribute each
    // value of a row fills, so every row here carries a text and then an index.
    bool addLines(ManagedObject* owner, int count, const QString& prefix)
    {
        return context->insertMemberRows(owner, QStringLiteral("ingredients"),
            { QStringLiteral("text"), QStringLiteral("index") }, lines(count, prefix));
    }

    // Counts Line objects through a fetch of the Line entity; the tests call it after a save,
    // where it tells how many lines the store holds.
    qsizetype storedLines() { return fetch(QStringLiteral("Line")).size(); }
};

TEST_F(MemberRowsTest, RowsAreWrittenWithTheirOwnerAndReadBackAsItsMembers)
{
    // Past the count of rows a save fills in one statement, and a few written row by row.
    ManagedObject* stew = recipe(QStringLiteral("Stew"));
    ManagedObject* toast = recipe(QStringLiteral("Toast"));
    ASSERT_TRUE(addLines(stew, 300, QStringLiteral("stew")));
    // Two rows stay well under the 300 above, so Toast's lines take the row-by-row path while
    // Stew's take the single statement.
    ASSERT_TRUE(addLines(toast, 2, QStringLiteral("toast")));
    // Not members before the save.
    EXPECT_TRUE(stew->objectsForKey(QStringLiteral("ingredients")).isEmpty());

    // Collects the entity name of every inserted object ID that this context's save notification
    // reports, so rows written without objects can be counted against normal inserts.
    QStringList reported;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        ManagedObjectContext::DidSaveNotification, context.get(), [&](const Notification& notification) {
            for (const QVariant& id :
                notification.userInfo.value(ManagedObjectContext::InsertedObjectIDsKey).toList())
                reported.append(id.value<ManagedObjectID>().entity()->name());
        });
    ASSERT_TRUE(save());
    // Removed right after the save, so the later save in this test adds nothing to reported.
    center.removeObserver(token);
    // 300 stew rows plus 2 toast rows make 302: every row is reported as an inserted Line, just as
    // the two recipes are reported.
    EXPECT_EQ(reported.count(QStringLiteral("Line")), 302);
    EXPECT_EQ(reported.count(QStringLiteral("Recipe")), 2);

    const QList<ManagedObject*> stewLines = stew->objectsForKey(QStringLiteral("ingredients"));
    ASSERT_EQ(stewLines.size(), 300);
    EXPECT_EQ(names(toast->objectsForKey(QStringLiteral("ingredients")), QStringLiteral("text")),
        QStringList({ "toast 1", "toast 2" }));
    // Each line's text must still match its own index, so a row's two values stayed together: the
    // text stew n goes with the index n.
    for (ManagedObject* line : stewLines)
        EXPECT_EQ(line->valueForKey(QStringLiteral("text")).toString(),
            QStringLiteral("stew %1").arg(line->valueForKey(QStringLiteral("index")).toInt()));
    // The stored member counts already include lines written from rows, and come back in the order
    // the owners were asked for.
    EXPECT_EQ(context->storedCountsOfMembers({ stew, toast }, QStringLiteral("ingredients")),
        std::vector<qsizetype>({ 300, 2 }));

    // Read again from the file, and taken out with their owner.
    openStack();
    const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
    ASSERT_EQ(names(recipes), QStringList({ "Stew", "Toast" }));
    EXPECT_EQ(recipes.first()->objectsForKey(QStringLiteral("ingredients")).size(), 300);
    // Deleting Stew must also remove its 300 lines written from rows, leaving only Toast's 2.
    context->deleteObject(recipes.first());
    ASSERT_TRUE(save());
    EXPECT_EQ(storedLines(), 2);
}

TEST_F(MemberRowsTest, RowsGoWithAnOwnerThatDoesNotReachTheStore)
{
    // Three ways for an owner with pending rows to leave the context without ever being saved.
    enum class Then { DeleteOwner, RollBack, UndoOwnersMaking };
    const std::pair<const char*, Then> cases[] = {
        { "owner deleted", Then::DeleteOwner },
        { "rolled back", Then::RollBack },
        { "owner's making undone", Then::UndoOwnersMaking },
    };
    for (const auto& [name, then] : cases) {
        SCOPED_TRACE(name);
        // A new undo manager for each case, detached again after the case, so no case can undo
        // another's changes.
        UndoManager undo;
        context->setUndoManager(&undo);
        undo.beginUndoGrouping();
        ManagedObject* owner = recipe(QStringLiteral("Gone"));
        ASSERT_TRUE(addLines(owner, 3, QStringLiteral("gone")));
        // Pending changes are processed before the group closes, so the owner's insert and its
        // rows fall inside the group that undo() takes back.
        context->processPendingChanges();
        undo.endUndoGrouping();
        if (then == Then::DeleteOwner)
            context->deleteObject(owner);
        else if (then == Then::RollBack)
            context->rollback();
        else
            undo.undo();
        // A second recipe gives the save something to write, so the store is written while the
        // rows of the gone owner are still held.
        ManagedObject* kept = recipe(QStringLiteral("Kept"));
        ASSERT_TRUE(save());
        context->setUndoManager(nullptr);
        EXPECT_EQ(storedLines(), 0);
        // Kept is deleted and saved again so the next case starts with no recipes in the store.
        context->deleteObject(kept);
        ASSERT_TRUE(save());
    }
}

TEST_F(MemberRowsTest, RowsThatCannotBeWrittenAreRefusedAndAddNothing)
{
    // An owner already in the store is refused; rows are taken only for an owner that has not been
    // saved yet.
    ManagedObject* saved = recipe(QStringLiteral("Saved"));
    ASSERT_TRUE(save());
    ManagedObject* fresh = recipe(QStringLiteral("Fresh"));
    const QStringList textAndIndex { QStringLiteral("text"), QStringLiteral("index") };
    // Each case breaks one thing: the owner, the kind of relationship, the keys, or the shape of a
    // row.
    const struct {
        const char* name;
        ManagedObject* owner;
        QString relationship;
        QStringList keys;
        QList<QVariantList> rows;
    } cases[] = {
        { "a saved owner", saved, QStringLiteral("ingredients"), textAndIndex,
            { { QStringLiteral("a"), 1 } } },
        { "no owner", nullptr, QStringLiteral("ingredients"), textAndIndex, { { QStringLiteral("a"), 1 } } },
        { "a to-one", fresh, QStringLiteral("category"), { QStringLiteral("name") },
            { { QStringLiteral("a") } } },
        { "a many-to-many", fresh, QStringLiteral("collections"), { QStringLiteral("name") },
            { { QStringLiteral("a") } } },
        { "an unknown key", fresh, QStringLiteral("ingredients"), { QStringLiteral("colour") },
            { { QStringLiteral("red") } } },
        { "the key back to the owner", fresh, QStringLiteral("ingredients"), { QStringLiteral("recipe") },
            { { QVariant::fromValue(fresh) } } },
        { "a value too few", fresh, QStringLiteral("ingredients"), textAndIndex,
            { { QStringLiteral("a") } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(context->insertMemberRows(c.owner, c.relationship, c.keys, c.rows));
    }
    // The save after the refused calls writes no line at all, so a refused call leaves nothing
    // behind that a later save could pick up.
    ASSERT_TRUE(save());
    EXPECT_EQ(storedLines(), 0);
}
