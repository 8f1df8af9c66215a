// A to-many whose members are not loaded takes the joins and departures its members' links make
// without reading its thousands of members: what a program sees must be what loading them first
// would have given, through reading, saving, rollback, undo, firing a fault and merging.
#include "NotificationCenter.h"
#include "StoreFixture.h"
#include "UndoManager.h"

class UnloadedMembersTest : public StoreFixture
{
protected:
    // Turns a QVariant holding a list of objects, as committedValuesForKeys and changedValues give
    // it, into names. Each item goes through objectOf before names() is applied.
    static QStringList namesIn(const QVariant& list)
    {
        QList<ManagedObject*> objects;
        for (const QVariant& value : list.toList())
            objects.append(objectOf(value));
        return names(objects);
    }

    // Reading "recipes" loads the members. A test that counts registered objects must therefore
    // check the count before calling this.
    static QStringList memberNames(const ManagedObject* owner)
    {
        return names(owner->objectsForKey(QStringLiteral("recipes")));
    }

    // "Soups" holds a, b and c, "Stews" holds d; read back in a new stack, members not loaded.
    void SetUp() override
    {
        // The base SetUp must run first, since insert, recipe and save below rely on the stack it
        // opens.
        StoreFixture::SetUp();
        // Membership is set from the recipe's side, through "category", so each category's
        // "recipes" is filled as the inverse.
        const auto category = [this](const QString& name, const QStringList& recipes) {
            ManagedObject* c = insert(QStringLiteral("Category"));
            c->setValueForKey(name, QStringLiteral("name"));
            for (const QString& r : recipes)
                recipe(r)->setValueForKey(QVariant::fromValue(c), QStringLiteral("category"));
        };
        category(QStringLiteral("Soups"), { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
        category(QStringLiteral("Stews"), { QStringLiteral("d") });
        // The save must come before openStack. The new stack sees only what is in the file, and
        // its categories start with their members unloaded.
        ASSERT_TRUE(save());
        openStack();
    }

    ManagedObject* categoryNamed(const QString& name)
    {
        // QList::value(0) gives nullptr when no category has that name, so a caller gets null
        // rather than a crash.
        return fetch(QStringLiteral("Category"), QStringLiteral("name == %@"), { name }).value(0);
    }

    // e joins Soups; a moves from Soups to Stews.
    void moveMembers(ManagedObject* soups, ManagedObject* stews)
    {
        recipe(QStringLiteral("e"))->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
        // Recipe a is fetched by name, not through Soups' members, so Soups' to-many stays
        // unloaded while a leaves it.
        fetch(QStringLiteral("Recipe"), QStringLiteral("name == 'a'"))
            .value(0)
            ->setValueForKey(QVariant::fromValue(stews), QStringLiteral("category"));
    }
};

TEST_F(UnloadedMembersTest, JoiningAndLeavingAreNotedWithoutReadingTheMembers)
{
    ManagedObject* soups = categoryNamed(QStringLiteral("Soups"));
    ManagedObject* stews = categoryNamed(QStringLiteral("Stews"));
    ManagedObject* a = fetch(QStringLiteral("Recipe"), QStringLiteral("name == 'a'")).value(0);
    // The count is taken after a itself has been fetched. The only registration still allowed is
    // recipe e's.
    const qsizetype registered = context->registeredObjects().size();

    recipe(QStringLiteral("e"))->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    a->setValueForKey(QVariant::fromValue(stews), QStringLiteral("category"));
    // Only the new recipe joined the context: b, c and d were not read.
    EXPECT_EQ(context->registeredObjects().size(), registered + 1);
    EXPECT_TRUE(soups->hasChanges());
    EXPECT_TRUE(context->updatedObjects().contains(stews));

    // The committed value is still the store's a, b, c. The changed value drops a and adds e.
    EXPECT_EQ(
        namesIn(
            soups->committedValuesForKeys({ QStringLiteral("recipes") }).value(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_EQ(namesIn(soups->changedValues().value(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e") }));
    EXPECT_EQ(
        memberNames(soups), (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e") }));
    EXPECT_EQ(memberNames(stews), (QStringList { QStringLiteral("a"), QStringLiteral("d") }));

    ASSERT_TRUE(save());
    EXPECT_FALSE(soups->hasChanges());
    // A fresh stack reads only the file, which shows the noted joins and departures were written
    // rather than kept in memory.
    openStack();
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Soups"))),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e") }));
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Stews"))),
        (QStringList { QStringLiteral("a"), QStringLiteral("d") }));
}

TEST_F(UnloadedMembersTest, NotesNeverReadAreSavedToo)
{
    moveMembers(categoryNamed(QStringLiteral("Soups")), categoryNamed(QStringLiteral("Stews")));
    ASSERT_TRUE(save());
    // Once saved the notes are gone: the members read now are the store's.
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Soups"))),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e") }));
    // Stews is read in a new stack, from the file alone.
    openStack();
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Stews"))),
        (QStringList { QStringLiteral("a"), QStringLiteral("d") }));
}

TEST_F(UnloadedMembersTest, RollbackAndUndoTakeTheNotedChangesBack)
{
    // Each pass first rolls back, then undoes, the same move.
    for (const bool useUndo : { false, true }) {
        SCOPED_TRACE(useUndo ? "undo" : "rollback");
        // Reopening at each pass's start lets the undo pass begin from the saved, unloaded state,
        // untouched by the rollback pass.
        openStack();
        UndoManager undo;
        if (useUndo)
            context->setUndoManager(&undo);
        ManagedObject* soups = categoryNamed(QStringLiteral("Soups"));
        ManagedObject* stews = categoryNamed(QStringLiteral("Stews"));
        if (useUndo) {
            // Closing the group the fetches fell into and opening a new one makes the move its own
            // group. The single undo() then takes back only moveMembers.
            undo.endUndoGrouping();
            undo.beginUndoGrouping();
        }
        moveMembers(soups, stews);
        if (useUndo) {
            undo.endUndoGrouping();
            undo.undo();
        } else {
            context->rollback();
        }
        EXPECT_EQ(memberNames(soups),
            (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        EXPECT_EQ(memberNames(stews), QStringList { QStringLiteral("d") });
        // The undo manager lives only for this pass, so the context lets go of it before it is
        // destroyed.
        context->setUndoManager(nullptr);
    }
}

TEST_F(UnloadedMembersTest, AFaultKeepsTheChangeNotedOnItWhenItFires)
{
    const QUrl soupsURI = categoryNamed(QStringLiteral("Soups"))->objectID().URIRepresentation();
    // Only the URI survives the reopen. objectWithID then gives Soups as an unfired fault, as
    // asserted below.
    openStack();
    ManagedObject* soups = context->objectWithID(coordinator->managedObjectIDForURIRepresentation(soupsURI));
    ASSERT_NE(soups, nullptr);
    ASSERT_TRUE(soups->isFault());
    // Recipe e joins while Soups is still a fault, so the join is noted before any of Soups' data
    // is read.
    recipe(QStringLiteral("e"))->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    // Reading "name" fires the fault. The members read next must be the store's a, b, c plus the
    // noted e.
    EXPECT_EQ(soups->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soups"));
    EXPECT_EQ(memberNames(soups),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e") }));
}

TEST_F(UnloadedMembersTest, MergingAnotherContextsSaveKeepsTheNotedChanges)
{
    ManagedObject* soups = categoryNamed(QStringLiteral("Soups"));
    ManagedObject* stews = categoryNamed(QStringLiteral("Stews"));
    moveMembers(soups, stews);

    std::unique_ptr<ManagedObjectContext> other = newContext();
    ManagedObject* theirs
        = fetch(QStringLiteral("Category"), QStringLiteral("name == 'Soups'"), {}, other.get()).value(0);
    theirs->setValueForKey(QStringLiteral("Broths"), QStringLiteral("name"));
    recipe(QStringLiteral("f"), other.get())
        ->setValueForKey(QVariant::fromValue(theirs), QStringLiteral("category"));
    // The observer merges only saves made by `other` into this test's context.
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        ManagedObjectContext::DidSaveNotification, other.get(), [this](const Notification& notification) {
            context->mergeChangesFromContextDidSaveNotification(notification);
        });
    ASSERT_TRUE(save(other.get()));
    // The observer is removed straight away so the later save of `context` merges nothing.
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(soups->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Broths"));
    // The merged f sits with the local notes: a left, e joined.
    EXPECT_EQ(memberNames(soups),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("f") }));
    ASSERT_TRUE(save());
    openStack();
    // After the merged rename, Soups is found under its new name.
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Broths"))),
        (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("f") }));
    EXPECT_EQ(memberNames(categoryNamed(QStringLiteral("Stews"))),
        (QStringList { QStringLiteral("a"), QStringLiteral("d") }));
}
