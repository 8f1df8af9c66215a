#pragma once

#include "StoreStack.h"

#include <sqlite3.h>

// The object a relationship value holds.
inline ManagedObject* objectOf(const QVariant& value)
{
    return value.value<ManagedObject*>();
}

// A recipe class of the test model: counts its hooks and has a derived key "title".
class TestRecipe : public ManagedObject
{
public:
    int awakeFromInsertCount = 0;
    int awakeFromFetchCount = 0;
    int willSaveCount = 0;
    QStringList undefinedKeys;

    void awakeFromInsert() override { ++awakeFromInsertCount; }
    void awakeFromFetch() override { ++awakeFromFetchCount; }
    void willSave() override { ++willSaveCount; }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("title"))
            return QStringLiteral("Recipe: ") + ManagedObject::valueForKey(QStringLiteral("name")).toString();
        return ManagedObject::valueForKey(key);
    }
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override
    {
        if (key == QLatin1String("title"))
            return { QStringLiteral("name") };
        return {};
    }
    void setValueForUndefinedKey(const QVariant& value, const QString& key) override
    {
        undefinedKeys.append(key);
        ManagedObject::setValueForUndefinedKey(value, key);
    }
};

// The test model with a coordinator, one store file in a temporary folder, and a main context.
class StoreFixture : public StoreStack
{
protected:
    void SetUp() override
    {
        ManagedObject::registerClass<TestRecipe>(QStringLiteral("TestRecipe"));
        ASSERT_NO_FATAL_FAILURE(
            loadModel(QStringLiteral(KITCHORA_TEST_DATA "/TestModel.json"), QStringLiteral("Test.recipedb")));
        openStack();
    }

    ManagedObject* recipe(const QString& name, ManagedObjectContext* in = nullptr)
    {
        ManagedObject* r = insert(QStringLiteral("Recipe"), in);
        r->setValueForKey(name, QStringLiteral("name"));
        return r;
    }

    QList<ManagedObject*> fetch(const QString& entity, const QString& predicate = QString(),
        const QVariantList& args = {}, ManagedObjectContext* in = nullptr)
    {
        FetchRequest request = FetchRequest::fetchRequestWithEntityName(entity);
        if (!predicate.isEmpty()) {
            std::optional<Predicate> p = Predicate::predicateWithFormat(predicate, args);
            EXPECT_TRUE(p) << predicate.toStdString();
            if (p)
                request.setPredicate(*p);
        }
        if (model->entityNamed(entity) && model->entityNamed(entity)->hasProperty(QStringLiteral("name")))
            request.setSortDescriptors({ SortDescriptor(QStringLiteral("name")) });
        Error error;
        auto result = (in ? in : context.get())->executeFetchRequest(request, &error);
        EXPECT_TRUE(result) << error.localizedDescription.toStdString();
        return result ? *result : QList<ManagedObject*>();
    }

    // Closes the stack and runs SQL on the store's file, as an older program or another tool
    // would leave it.
    void runOnClosedFile(const char* sql)
    {
        closeStack();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The objects' values of `key` ("name" unless told), sorted.
    static QStringList names(
        const QList<ManagedObject*>& objects, const QString& key = QStringLiteral("name"))
    {
        QStringList result;
        for (ManagedObject* object : objects)
            result.append(object->valueForKey(key).toString());
        result.sort();
        return result;
    }
};
