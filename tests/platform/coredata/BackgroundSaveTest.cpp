#include "NotificationCenter.h"
#include "StoreFixture.h"
#include "VirtualClock.h"

// A save whose SQL a worker connection commits leaves the file as a save would, keeps the changes
// the context's own until it has committed, lets no change to an object being written slip
// between the two, and keeps the changes of a write that failed for the next save.
class BackgroundSaveTest : public StoreFixture
{
protected:
    // Runs what the end of a write posts to the main thread.
    VirtualClock clock;

    struct Told {
        int times = 0;
        bool saved = false;
        QString error;
    };

    bool saveInBackground(Told* told)
    {
        Error error;
        const bool started = context->saveInBackground(
            [told](bool saved, const Error& why) {
                ++told->times;
                told->saved = saved;
                told->error = why.localizedDescription;
            },
            &error);
        EXPECT_TRUE(started) << error.localizedDescription.toStdString();
        return started;
    }

    // Another program takes the one saved recipe's row away: a write that updates it finds none.
    void deleteTheRecipeElsewhere(std::unique_ptr<ManagedObjectContext>* other)
    {
        *other = newContext();
        const QList<ManagedObject*> theirs = fetch(QStringLiteral("Recipe"), QString(), {}, other->get());
        ASSERT_EQ(theirs.size(), 1);
        (*other)->deleteObject(theirs.first());
        ASSERT_TRUE(save(other->get()));
    }

    // Saves one way or the other; a background save is waited for and its end told.
    void saveBy(bool background)
    {
        if (!background) {
            ASSERT_TRUE(save());
            return;
        }
        Told told;
        ASSERT_TRUE(saveInBackground(&told));
        Error error;
        EXPECT_TRUE(context->finishBackgroundSave(&error)) << error.localizedDescription.toStdString();
        clock.advance(0);
        EXPECT_EQ(told.times, 1);
        EXPECT_TRUE(told.saved) << told.error.toStdString();
    }

    // Every row of every table, and every table, index and trigger of the closed file; the stack
    // opens again.
    QStringList contents()
    {
        closeStack();
        QStringList result;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QStringList tables;
        const auto each = [db](const QString& sql, const std::function<void(sqlite3_stmt*)>& row) {
            sqlite3_stmt* statement = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            while (statement && sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
            sqlite3_finalize(statement);
        };
        each(QStringLiteral(
                 "SELECT name, sql, type FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
            [&](sqlite3_stmt* row) {
                const QString name
                    = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
                result.append(name + u'|'
                    + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 1))));
                if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(row, 2)), "table") == 0)
                    tables.append(name);
            });
        for (const QString& table : std::as_const(tables)) {
            each(QStringLiteral("SELECT * FROM \"%1\"").arg(table), [&](sqlite3_stmt* row) {
                QStringList values { table };
                for (int column = 0; column < sqlite3_column_count(row); ++column)
                    values.append(
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column))));
                // Each file is a store of its own.
                if (!values.join(u'|').startsWith(QStringLiteral("meta|NSStoreUUID|")))
                    result.append(values.join(u'|'));
            });
        }
        sqlite3_close(db);
        openStack();
        // Rows in any order: a save writes its tables' highest keys in no order of its own.
        result.sort();
        return result;
    }

    // A library made and changed in a few saves, each one way or the other; what the file holds.
    QStringList build(const QString& file, bool background)
    {
        closeStack();
        path = dir.filePath(file);
        openStack();
        // Past the rows a save writes through the triggers: the counts and words are filled after.
        ManagedObject* winter = insert(QStringLiteral("ManualCollection"));
        winter->setValueForKey(QStringLiteral("Winter"), QStringLiteral("name"));
        for (int i = 0; i < 300; ++i) {
            ManagedObject* category = insert(QStringLiteral("Category"));
            category->setValueForKey(QStringLiteral("Sauces d'été %1").arg(i), QStringLiteral("name"));
            ManagedObject* r = recipe(QStringLiteral("Recipe %1").arg(i, 3, 10, QLatin1Char('0')));
            r->setValueForKey(i % 5, QStringLiteral("rating"));
            if (i % 3 == 0)
                r->setValueForKey(QVariant::fromValue(category), QStringLiteral("category"));
            if (i % 4 == 0)
                r->mutableSetValueForKey(QStringLiteral("collections")).addObject(winter);
            if (i % 2 == 0) {
                ManagedObject* line = insert(QStringLiteral("Line"));
                line->setValueForKey(QStringLiteral("a line"), QStringLiteral("text"));
                line->setValueForKey(QVariant::fromValue(r), QStringLiteral("recipe"));
            } else {
                EXPECT_TRUE(context->insertMemberRows(r, QStringLiteral("ingredients"),
                    { QStringLiteral("text"), QStringLiteral("index") },
                    { { QStringLiteral("row 1"), 1 }, { QStringLiteral("row 2"), 2 } }));
            }
        }
        saveBy(background);
        const QStringList made = contents();

        // Updates, a few new rows, deletions and a collection losing members.
        const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
        EXPECT_EQ(recipes.size(), 300);
        for (int i = 0; i < recipes.size(); i += 7)
            recipes.at(i)->setValueForKey(QStringLiteral("Renamed %1").arg(i), QStringLiteral("name"));
        for (int i = 1; i < recipes.size(); i += 11)
            context->deleteObject(recipes.at(i));
        const QList<ManagedObject*> collections = fetch(QStringLiteral("Collection"));
        EXPECT_EQ(collections.size(), 1);
        collections.value(0)->mutableSetValueForKey(QStringLiteral("recipes")).removeObject(recipes.at(8));
        recipe(QStringLiteral("Late"));
        saveBy(background);

        // A smaller save after those on the same connection: it records where they recorded, and
        // must write nothing of theirs again.
        recipes.at(2)->setValueForKey(QStringLiteral("Renamed again"), QStringLiteral("name"));
        EXPECT_TRUE(context->insertMemberRows(recipe(QStringLiteral("Later")), QStringLiteral("ingredients"),
            { QStringLiteral("text"), QStringLiteral("index") }, { { QStringLiteral("late row"), 1 } }));
        saveBy(background);
        return made + contents();
    }
};

TEST_F(BackgroundSaveTest, TheFileHoldsWhatASaveWrites)
{
    const QStringList saved = build(QStringLiteral("Saved.recipedb"), false);
    const QStringList written = build(QStringLiteral("Written.recipedb"), true);
    EXPECT_EQ(written.size(), saved.size());
    for (qsizetype i = 0; i < std::min(written.size(), saved.size()); ++i) {
        if (written.at(i) != saved.at(i)) {
            ADD_FAILURE() << "first difference: " << written.at(i).toStdString() << " against "
                          << saved.at(i).toStdString();
            break;
        }
    }
    // Both files hold the library as made and as changed, the counts the bulk save fills beside.
    const auto rowsOf = [&saved](const QString& table, const QString& holding) {
        return std::count_if(saved.cbegin(), saved.cend(),
            [&](const QString& row) { return row.startsWith(table + u'|') && row.contains(holding); });
    };
    EXPECT_EQ(rowsOf(QStringLiteral("t_Recipe"), QStringLiteral("|Recipe 007|")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("t_Recipe"), QStringLiteral("|Renamed 7|")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("t_Recipe"), QStringLiteral("|Renamed again|")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("t_Line"), QStringLiteral("|late row|")), 1);
    EXPECT_GE(rowsOf(QStringLiteral("t_Line"), QStringLiteral("row 2")), 150);
    EXPECT_GT(rowsOf(QStringLiteral("counts_t_Line_r_recipe"), QString()), 300);
}

TEST_F(
    BackgroundSaveTest, UntilTheWriteEndsTheChangesAreTheContextsAndAChangeToAnObjectBeingWrittenWaitsForIt)
{
    ManagedObject* stew = recipe(QStringLiteral("Stew"));
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    ASSERT_TRUE(save());
    ManagedObject* pie = recipe(QStringLiteral("Pie"));
    soup->setValueForKey(QStringLiteral("Leek Soup"), QStringLiteral("name"));
    QList<ManagedObjectID> reported;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(
        ManagedObjectContext::DidSaveNotification, context.get(), [&reported](const Notification& note) {
            for (const QVariant& id :
                note.userInfo.value(ManagedObjectContext::InsertedObjectIDsKey).toList())
                reported.append(id.value<ManagedObjectID>());
        });

    Told told;
    ASSERT_TRUE(saveInBackground(&told));
    // Fetches see the changes as this context's own, whether or not the file has them yet.
    EXPECT_TRUE(context->isSavingInBackground());
    EXPECT_TRUE(pie->isInserted());
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))),
        (QStringList { QStringLiteral("Leek Soup"), QStringLiteral("Pie"), QStringLiteral("Stew") }));
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"), QStringLiteral("name BEGINSWITH 'Leek'"))),
        QStringList { QStringLiteral("Leek Soup") });
    // An object the write does not hold changes at once.
    stew->setValueForKey(2, QStringLiteral("rating"));
    EXPECT_TRUE(context->isSavingInBackground());

    // Changing one it holds waits for the write, which then counts as a save.
    pie->setValueForKey(QStringLiteral("Apple Pie"), QStringLiteral("name"));
    EXPECT_FALSE(context->isSavingInBackground());
    EXPECT_FALSE(pie->isInserted());
    EXPECT_FALSE(pie->objectID().isTemporaryID());
    EXPECT_EQ(reported, QList<ManagedObjectID> { pie->objectID() });
    EXPECT_TRUE(pie->hasChanges());
    EXPECT_FALSE(soup->hasChanges());
    EXPECT_TRUE(stew->hasChanges());
    EXPECT_EQ(told.times, 0);
    clock.advance(0);
    EXPECT_EQ(told.times, 1);
    EXPECT_TRUE(told.saved);
    center.removeObserver(token);

    ASSERT_TRUE(save());
    openStack();
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"))),
        (QStringList { QStringLiteral("Apple Pie"), QStringLiteral("Leek Soup"), QStringLiteral("Stew") }));
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"), QStringLiteral("rating == 2"))),
        QStringList { QStringLiteral("Stew") });
}

// While a category is written, a recipe joins it at once: the store writes that from the recipe's
// side, and the category keeps its new member for the next save. A collection, whose pairs are
// written from its own side, waits for the write first.
TEST_F(BackgroundSaveTest, AMemberJoiningFromTheSideThatWritesItWaitsForNoWrite)
{
    ManagedObject* soups = insert(QStringLiteral("Category"));
    soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
    ManagedObject* winter = insert(QStringLiteral("ManualCollection"));
    winter->setValueForKey(QStringLiteral("Winter"), QStringLiteral("name"));
    recipe(QStringLiteral("Stew"))->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    ASSERT_TRUE(save());
    // The category and the collection are written again, with the recipe joining them.
    ManagedObject* leek = recipe(QStringLiteral("Leek Soup"));
    leek->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    leek->mutableSetValueForKey(QStringLiteral("collections")).addObject(winter);
    Told told;
    ASSERT_TRUE(saveInBackground(&told));

    ManagedObject* pea = recipe(QStringLiteral("Pea Soup"));
    pea->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    EXPECT_TRUE(context->isSavingInBackground());
    EXPECT_EQ(names(soups->objectsForKey(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("Leek Soup"), QStringLiteral("Pea Soup"), QStringLiteral("Stew") }));
    pea->mutableSetValueForKey(QStringLiteral("collections")).addObject(winter);
    EXPECT_FALSE(context->isSavingInBackground());
    clock.advance(0);
    EXPECT_EQ(told.times, 1);
    EXPECT_TRUE(told.saved) << told.error.toStdString();
    EXPECT_EQ(names(soups->objectsForKey(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("Leek Soup"), QStringLiteral("Pea Soup"), QStringLiteral("Stew") }));

    ASSERT_TRUE(save());
    openStack();
    const QList<ManagedObject*> categories = fetch(QStringLiteral("Category"));
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(names(categories.first()->objectsForKey(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("Leek Soup"), QStringLiteral("Pea Soup"), QStringLiteral("Stew") }));
    const QList<ManagedObject*> collections = fetch(QStringLiteral("Collection"));
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(names(collections.first()->objectsForKey(QStringLiteral("recipes"))),
        (QStringList { QStringLiteral("Leek Soup"), QStringLiteral("Pea Soup") }));
}

// Recipes that join and leave a category while it is written leave it changed from what the write
// stored, whether the category is new, has its members read or only noted: what it started from is
// then the stored members, and a rollback comes back to them.
TEST_F(BackgroundSaveTest, MembersChangedDuringAWriteStartFromWhatItStored)
{
    enum class Members { Read, Noted, New };
    for (const Members kind : { Members::Read, Members::Noted, Members::New }) {
        SCOPED_TRACE(int(kind));
        closeStack();
        path = dir.filePath(QStringLiteral("since-%1.recipedb").arg(int(kind)));
        openStack();
        ManagedObject* soups = insert(QStringLiteral("Category"));
        soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
        ManagedObject* stew = recipe(QStringLiteral("Stew"));
        QStringList stored { QStringLiteral("Leek Soup") };
        if (kind != Members::New) {
            stew->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
            ASSERT_TRUE(save());
            context->refreshObject(soups, false);
            if (kind == Members::Read) {
                ASSERT_EQ(soups->objectsForKey(QStringLiteral("recipes")).size(), 1);
            }
            stored.append(QStringLiteral("Stew"));
        }
        recipe(QStringLiteral("Leek Soup"))
            ->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
        Told told;
        ASSERT_TRUE(saveInBackground(&told));

        recipe(QStringLiteral("Pea Soup"))
            ->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
        ManagedObject* broth = recipe(QStringLiteral("Broth"));
        broth->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
        broth->setValueForKey(QVariant(), QStringLiteral("category"));
        if (kind != Members::New)
            stew->setValueForKey(QVariant(), QStringLiteral("category"));
        ASSERT_TRUE(context->isSavingInBackground());
        Error error;
        EXPECT_TRUE(context->finishBackgroundSave(&error)) << error.localizedDescription.toStdString();
        clock.advance(0);
        ASSERT_EQ(told.times, 1);
        EXPECT_TRUE(told.saved) << told.error.toStdString();

        QList<ManagedObject*> started;
        for (const QVariant& member : soups->committedValuesForKeys({ QStringLiteral("recipes") })
                                          .value(QStringLiteral("recipes"))
                                          .toList())
            started.append(objectOf(member));
        EXPECT_EQ(names(started), stored);
        context->rollback();
        EXPECT_EQ(names(soups->objectsForKey(QStringLiteral("recipes"))), stored);
        closeStack();
        openStack();
        const QList<ManagedObject*> categories = fetch(QStringLiteral("Category"));
        ASSERT_EQ(categories.size(), 1);
        EXPECT_EQ(names(categories.first()->objectsForKey(QStringLiteral("recipes"))), stored);
    }
}

// Batches of new recipes joining a category, each saved while the batch before is still written
// (or, for comparison, saved at once): the file ends up the same either way.
TEST_F(BackgroundSaveTest, ASaveRecordedWhileTheOneBeforeIsWrittenLeavesTheFileASaveWould)
{
    const auto make = [this](const QString& file, bool queued) {
        closeStack();
        path = dir.filePath(file);
        openStack();
        ManagedObject* soups = insert(QStringLiteral("Category"));
        soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
        QList<Told> told(3);
        for (int batch = 0; batch < 3; ++batch) {
            // Past the rows a save writes through the triggers, in each batch.
            for (int i = 0; i < 150; ++i) {
                ManagedObject* r
                    = recipe(QStringLiteral("Batch %1 soup %2").arg(batch).arg(i, 3, 10, QChar(u'0')));
                r->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
                EXPECT_TRUE(context->insertMemberRows(r, QStringLiteral("ingredients"),
                    { QStringLiteral("text"), QStringLiteral("index") },
                    { { QStringLiteral("leeks"), 1 }, { QStringLiteral("stock"), 2 } }));
            }
            if (!queued) {
                EXPECT_TRUE(save());
                continue;
            }
            EXPECT_TRUE(saveInBackground(&told[batch]));
            // The write before goes on; the one before that was waited for.
            EXPECT_EQ(context->backgroundSaveCount(), std::min<std::size_t>(batch + 1, 2));
        }
        if (queued) {
            Error error;
            EXPECT_TRUE(context->finishBackgroundSave(&error)) << error.localizedDescription.toStdString();
            clock.advance(0);
            for (const Told& each : std::as_const(told)) {
                EXPECT_EQ(each.times, 1);
                EXPECT_TRUE(each.saved) << each.error.toStdString();
            }
        }
        EXPECT_EQ(soups->objectsForKey(QStringLiteral("recipes")).size(), 450);
        EXPECT_EQ(fetch(QStringLiteral("Recipe"), QStringLiteral("name BEGINSWITH 'Batch 0'")).size(), 150);
        return contents();
    };
    const QStringList saved = make(QStringLiteral("Saved.recipedb"), false);
    const QStringList queued = make(QStringLiteral("Queued.recipedb"), true);
    EXPECT_EQ(queued, saved);
    EXPECT_EQ(saved.filter(QStringLiteral("|leeks|")).size(), 450);
    const QList<ManagedObject*> categories = fetch(QStringLiteral("Category"));
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->objectsForKey(QStringLiteral("recipes")).size(), 450);
}

// A save recorded on top of one whose write fails is not written either: its rows would name the
// rows the first never wrote. Both keep their changes for the next save.
TEST_F(BackgroundSaveTest, ASaveRecordedOnAWriteThatFailsFailsWithItAndKeepsItsChanges)
{
    ManagedObject* stew = recipe(QStringLiteral("Stew"));
    ASSERT_TRUE(save());
    std::unique_ptr<ManagedObjectContext> other;
    ASSERT_NO_FATAL_FAILURE(deleteTheRecipeElsewhere(&other));

    ManagedObject* soups = insert(QStringLiteral("Category"));
    soups->setValueForKey(QStringLiteral("Soups"), QStringLiteral("name"));
    stew->setValueForKey(QStringLiteral("Beef Stew"), QStringLiteral("name"));
    Told first;
    ASSERT_TRUE(saveInBackground(&first));
    ManagedObject* leek = recipe(QStringLiteral("Leek Soup"));
    leek->setValueForKey(QVariant::fromValue(soups), QStringLiteral("category"));
    ASSERT_TRUE(context->insertMemberRows(leek, QStringLiteral("ingredients"),
        { QStringLiteral("text"), QStringLiteral("index") }, { { QStringLiteral("leeks"), 1 } }));
    Told second;
    ASSERT_TRUE(saveInBackground(&second));
    ASSERT_EQ(context->backgroundSaveCount(), 2u);

    Error error;
    EXPECT_FALSE(context->finishBackgroundSave(&error));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("deleted by another context")))
        << error.localizedDescription.toStdString();
    clock.advance(0);
    EXPECT_EQ(first.times, 1);
    EXPECT_FALSE(first.saved);
    EXPECT_EQ(second.times, 1);
    EXPECT_FALSE(second.saved);
    // Nothing of either reached the file.
    EXPECT_TRUE(soups->isInserted());
    EXPECT_TRUE(leek->isInserted());
    EXPECT_TRUE(fetch(QStringLiteral("Recipe"), QString(), {}, other.get()).isEmpty());
    EXPECT_TRUE(fetch(QStringLiteral("Category"), QString(), {}, other.get()).isEmpty());

    context->refreshObject(stew, false);
    EXPECT_TRUE(context->save(&error)) << error.localizedDescription.toStdString();
    closeStack();
    openStack();
    const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
    ASSERT_EQ(names(recipes), QStringList { QStringLiteral("Leek Soup") });
    EXPECT_EQ(names(recipes.first()->objectsForKey(QStringLiteral("ingredients")), QStringLiteral("text")),
        QStringList { QStringLiteral("leeks") });
    ManagedObject* category = objectOf(recipes.first()->valueForKey(QStringLiteral("category")));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soups"));
}

TEST_F(BackgroundSaveTest, AWriteThatFailsKeepsItsChangesForTheNextSave)
{
    ManagedObject* stew = recipe(QStringLiteral("Stew"));
    ASSERT_TRUE(save());
    std::unique_ptr<ManagedObjectContext> other;
    ASSERT_NO_FATAL_FAILURE(deleteTheRecipeElsewhere(&other));

    stew->setValueForKey(QStringLiteral("Beef Stew"), QStringLiteral("name"));
    ManagedObject* pie = recipe(QStringLiteral("Pie"));
    Told told;
    ASSERT_TRUE(saveInBackground(&told));
    Error error;
    EXPECT_FALSE(context->finishBackgroundSave(&error));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("deleted by another context")))
        << error.localizedDescription.toStdString();
    clock.advance(0);
    EXPECT_EQ(told.times, 1);
    EXPECT_FALSE(told.saved);
    EXPECT_EQ(told.error, error.localizedDescription);
    // Nothing of it reached the file; the context still holds both changes.
    EXPECT_TRUE(pie->isInserted());
    EXPECT_TRUE(stew->hasChanges());
    EXPECT_TRUE(fetch(QStringLiteral("Recipe"), QString(), {}, other.get()).isEmpty());

    // Once the stale recipe is let go of, the next save writes the new one.
    context->refreshObject(stew, false);
    EXPECT_TRUE(context->save(&error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(names(fetch(QStringLiteral("Recipe"), QString(), {}, other.get())),
        QStringList { QStringLiteral("Pie") });
}

TEST_F(BackgroundSaveTest, AClosingStoreAndAGoingContextWaitForTheWrite)
{
    for (int i = 0; i < 50; ++i)
        recipe(QStringLiteral("Recipe %1").arg(i));
    Told told;
    ASSERT_TRUE(saveInBackground(&told));
    // The context goes first: its write still commits whole.
    context.reset();
    clock.advance(0);
    EXPECT_EQ(told.times, 0);
    openStack();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), 50);

    recipe(QStringLiteral("One more"));
    ASSERT_TRUE(saveInBackground(&told));
    closeStack();
    openStack();
    EXPECT_EQ(fetch(QStringLiteral("Recipe")).size(), 51);
}
