#include "PredicateSqlCompiler.h"
#include "StoreFixture.h"

#include <QFile>
#include <QSemaphore>
#include <map>

// An upgraded store whose tables are big fills their word index and counts on a worker after it
// opens, in steps: searches and counts are right before, during and after, whatever is saved
// meanwhile, and a fill cut off (a kill) goes on when the store next opens.
class FillInBackgroundTest : public StoreFixture
{
protected:
    // The categories "c00 soup" to "c29 soup" (keys 1 to 30) and three recipes with lines.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StoreFixture::SetUp());
        for (int i = 0; i < 30; ++i)
            category(QStringLiteral("c%1 soup").arg(i, 2, 10, QLatin1Char('0')));
        for (const auto& [name, lines] :
            std::map<QString, int> { { "Pie", 2 }, { "Stew", 5 }, { "Toast", 1 } }) {
            ManagedObject* r = recipe(name);
            for (int i = 0; i < lines; ++i)
                line(r, QStringLiteral("line %1").arg(i));
        }
        ASSERT_TRUE(save());
        closeStack();
        // The next model version adds an attribute: opening upgrades the store.
        QFile file(QStringLiteral(KITCHORA_TEST_DATA "/TestModel.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        json.replace("\"version\": 2", "\"version\": 3")
            .replace("{\"name\": \"name\", \"type\": \"string\"},",
                "{\"name\": \"name\", \"type\": \"string\"}, {\"name\": \"source\", \"type\": \"string\"},");
        model = ManagedObjectModel::modelWithJSON(json);
        ASSERT_TRUE(model);
        // Before each step the worker waits to be let on.
        PersistentStore::setUpkeepStepsForTesting(10, [this] {
            entered.release();
            proceed.acquire();
        });
    }

    void TearDown() override
    {
        proceed.release(1000);
        closeStack();
        PersistentStore::setUpkeepStepsForTesting(0, nullptr);
    }

    ManagedObject* category(const QString& name)
    {
        ManagedObject* c = insert(QStringLiteral("Category"));
        c->setValueForKey(name, QStringLiteral("name"));
        return c;
    }

    ManagedObject* line(ManagedObject* owner, const QString& text)
    {
        ManagedObject* l = insert(QStringLiteral("Line"));
        l->setValueForKey(text, QStringLiteral("text"));
        l->setValueForKey(QVariant::fromValue(owner), QStringLiteral("recipe"));
        return l;
    }

    // The categories found for the word, and whether the word index found them.
    QStringList found(const QString& word, bool* byIndex = nullptr)
    {
        const Predicate predicate
            = *Predicate::predicateWithFormat(QStringLiteral("name HASWORDS %@"), { word });
        if (byIndex)
            *byIndex = PredicateSqlCompiler(*store, model->entityNamed(QStringLiteral("Category")))
                           .compile(predicate)
                           .sql.contains(QStringLiteral("words_"));
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Category"));
        request.setPredicate(predicate);
        return names(context->executeFetchRequest(request).value_or(QList<ManagedObject*>()));
    }

    std::map<QString, qsizetype> lineCounts()
    {
        const QList<ManagedObject*> recipes = fetch(QStringLiteral("Recipe"));
        const std::vector<qsizetype> stored
            = context->storedCountsOfMembers(recipes, QStringLiteral("ingredients"));
        std::map<QString, qsizetype> byName;
        for (size_t i = 0; i < stored.size(); ++i)
            byName[recipes.at(qsizetype(i))->valueForKey(QStringLiteral("name")).toString()] = stored[i];
        return byName;
    }

    static QStringList soups(std::initializer_list<int> leftOut)
    {
        QStringList names;
        for (int i = 0; i < 30; ++i) {
            if (std::find(leftOut.begin(), leftOut.end(), i) == leftOut.end())
                names << QStringLiteral("c%1 soup").arg(i, 2, 10, QLatin1Char('0'));
        }
        return names;
    }

    const QVariantMap inBackground { { PersistentStoreCoordinator::FillInBackgroundAboveOption, 5 } };
    QSemaphore entered;
    QSemaphore proceed;
};

TEST_F(FillInBackgroundTest, SearchesAndCountsAreRightBeforeDuringAndAfterTheFill)
{
    ASSERT_NO_FATAL_FAILURE(openStack(inBackground));
    store->beginUpkeep();
    // The index is made and its first ten rows filled; the worker waits before the next ten.
    proceed.release(2);
    entered.acquire(3);
    bool byIndex = true;
    EXPECT_EQ(found(QStringLiteral("soup"), &byIndex), soups({}));
    EXPECT_FALSE(byIndex);
    EXPECT_EQ(lineCounts(), (std::map<QString, qsizetype> { { "Pie", 2 }, { "Stew", 5 }, { "Toast", 1 } }));

    // Rows the fill has reached and rows it has not are renamed and deleted, a row is added.
    const QList<ManagedObject*> all = fetch(QStringLiteral("Category"));
    all[3]->setValueForKey(QStringLiteral("c03 stew"), QStringLiteral("name"));
    all[20]->setValueForKey(QStringLiteral("c20 stew"), QStringLiteral("name"));
    context->deleteObject(all[5]);
    context->deleteObject(all[25]);
    category(QStringLiteral("c30 stew"));
    ManagedObject* toast = fetch(QStringLiteral("Recipe"), QStringLiteral("name == 'Toast'")).value(0);
    line(toast, QStringLiteral("butter"));
    ASSERT_TRUE(save());
    const QStringList stews { "c03 stew", "c20 stew", "c30 stew" };
    const QStringList leftSoups = soups({ 3, 5, 20, 25 });
    const std::map<QString, qsizetype> counts { { "Pie", 2 }, { "Stew", 5 }, { "Toast", 2 } };
    EXPECT_EQ(found(QStringLiteral("stew")), stews);
    EXPECT_EQ(found(QStringLiteral("soup")), leftSoups);

    proceed.release(1000);
    store->awaitUpkeep();
    EXPECT_FALSE(store->upkeepPending());
    EXPECT_EQ(found(QStringLiteral("stew"), &byIndex), stews);
    EXPECT_TRUE(byIndex);
    EXPECT_EQ(found(QStringLiteral("soup")), leftSoups);
    EXPECT_EQ(lineCounts(), counts);

    // The index follows the rows from then on, and the next opening finds it whole.
    fetch(QStringLiteral("Category"), QStringLiteral("name == 'c20 stew'"))
        .value(0)
        ->setValueForKey(QStringLiteral("c20 soup"), QStringLiteral("name"));
    ASSERT_TRUE(save());
    closeStack();
    ASSERT_NO_FATAL_FAILURE(openStack(inBackground));
    EXPECT_FALSE(store->upkeepPending());
    EXPECT_EQ(found(QStringLiteral("stew"), &byIndex), QStringList({ "c03 stew", "c30 stew" }));
    EXPECT_TRUE(byIndex);
    EXPECT_EQ(found(QStringLiteral("soup")), soups({ 3, 5, 25 }));
    EXPECT_EQ(lineCounts(), counts);
}

// The store's files as a kill leaves them, at points of the upgrade: right after the schema's
// upgrade, before any fill; and halfway through the index's fill. Opened again, in the
// background or not, the fill goes on and the store ends whole.
TEST_F(FillInBackgroundTest, AFillCutOffGoesOnWhenTheStoreNextOpens)
{
    const struct {
        const char* name;
        int stepsDone;
        bool nextInBackground;
    } cases[] = {
        { "cut before the first step, then in the background", 0, true },
        { "cut halfway, then in the background", 2, true },
        { "cut halfway, then while it opens", 2, false },
    };
    const QString upgraded = path;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        path = upgraded;
        QFile::remove(dir.filePath(QStringLiteral("cut.recipedb")));
        QFile::remove(dir.filePath(QStringLiteral("cut.recipedb-wal")));
        QFile::copy(path, dir.filePath(QStringLiteral("before.recipedb")));
        ASSERT_NO_FATAL_FAILURE(openStack(inBackground));
        store->beginUpkeep();
        proceed.release(c.stepsDone);
        entered.acquire(c.stepsDone + 1);
        // The worker waits between steps: the files hold what the steps so far committed.
        ASSERT_TRUE(QFile::copy(path, dir.filePath(QStringLiteral("cut.recipedb"))));
        ASSERT_TRUE(
            QFile::copy(path + QStringLiteral("-wal"), dir.filePath(QStringLiteral("cut.recipedb-wal"))));
        proceed.release(1000);
        closeStack();
        entered.acquire(entered.available());
        proceed.acquire(proceed.available());

        path = dir.filePath(QStringLiteral("cut.recipedb"));
        PersistentStore::setUpkeepStepsForTesting(10, nullptr);
        ASSERT_NO_FATAL_FAILURE(openStack(c.nextInBackground ? inBackground : QVariantMap {}));
        store->beginUpkeep();
        store->awaitUpkeep();
        bool byIndex = false;
        EXPECT_EQ(found(QStringLiteral("soup"), &byIndex), soups({}));
        EXPECT_TRUE(byIndex);
        EXPECT_EQ(
            lineCounts(), (std::map<QString, qsizetype> { { "Pie", 2 }, { "Stew", 5 }, { "Toast", 1 } }));
        closeStack();
        // The original, not yet upgraded, for the next case.
        path = upgraded;
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("before.recipedb")), path));
        PersistentStore::setUpkeepStepsForTesting(10, [this] {
            entered.release();
            proceed.acquire();
        });
    }
}
