#include "ArrayController.h"

#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// A selection names objects: it follows them when they move, and drops those that leave. Many at
// once (an import's recipes) are found as surely as a few.
TEST(ArrayControllerTest, TheSelectedObjectsAreFoundWhereverTheyAreArranged)
{
    std::vector<QObject> objects(20);
    QVariantList content;
    for (QObject& object : objects)
        content.append(QVariant::fromValue(&object));
    QObject outside;
    for (const qsizetype selected : { 3, 12 }) {
        ArrayController controller;
        controller.setContent(content);
        QVariantList chosen { QVariant::fromValue(&outside) };
        for (qsizetype i = 0; i < selected; ++i)
            chosen.append(content.at(i + 5));
        controller.setSelectedObjects(chosen);
        QList<qsizetype> expected;
        for (qsizetype i = 0; i < selected; ++i)
            expected.append(i + 5);
        EXPECT_EQ(controller.selectionIndexes(), expected) << selected;

        QVariantList reversed(content.rbegin(), content.rend());
        reversed.removeAt(19 - 5); // the first chosen one leaves
        controller.setContent(reversed);
        expected.clear();
        for (qsizetype i = 1; i < selected; ++i)
            expected.prepend(reversed.indexOf(content.at(i + 5)));
        EXPECT_EQ(controller.selectionIndexes(), expected) << selected;
    }

    // Plain values are compared as values.
    ArrayController words;
    QVariantList texts;
    for (int i = 0; i < 20; ++i)
        texts.append(QString::number(i));
    words.setContent(texts);
    QVariantList chosen;
    for (int i = 10; i < 20; ++i)
        chosen.append(QString::number(i));
    words.setSelectedObjects(chosen);
    EXPECT_EQ(words.selectionIndexes().size(), 10);
    EXPECT_EQ(words.selectionIndexes().first(), 10);
}

namespace
{

// Deferred content over numbers kept apart: counts how many objects were made.
struct DeferredNumbers {
    QList<int> numbers;
    int made = 0;
    bool rearranges = true;

    ArrayController::DeferredContent content()
    {
        ArrayController::DeferredContent deferred;
        deferred.count = [this] { return numbers.size(); };
        deferred.objectAt = [this](qsizetype index) {
            ++made;
            return QVariant(numbers.at(index));
        };
        deferred.indexesOf = [this](const QVariantList& objects) {
            QList<qsizetype> places;
            for (const QVariant& object : objects) {
                if (const qsizetype place = numbers.indexOf(object.toInt()); place >= 0)
                    places.append(place);
            }
            std::sort(places.begin(), places.end());
            return places;
        };
        deferred.drop = [this](const QList<qsizetype>& indexes) {
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
                numbers.removeAt(*it);
        };
        deferred.rearrange = [this] {
            if (rearranges)
                std::reverse(numbers.begin(), numbers.end());
            return rearranges;
        };
        return deferred;
    }
};

} // namespace

// Deferred content makes only the objects used: the rows shown and the selection, kept across a
// new arrangement and a removal; a filter, or an owner that cannot arrange, makes them all and
// arranges them here.
TEST(ArrayControllerTest, DeferredContentMakesOnlyTheObjectsUsed)
{
    DeferredNumbers source;
    for (int i = 0; i < 1000; ++i)
        source.numbers.append(i);
    ArrayController controller;
    controller.setValueForKeyPath([](const QVariant& object, const QString&) { return object; });
    controller.setDeferredContent(source.content());
    EXPECT_EQ(controller.count(), 1000);
    EXPECT_EQ(controller.objectAt(7).toInt(), 7);
    EXPECT_FALSE(controller.objectAt(1000).isValid());
    controller.setSelectedObjects({ 10, 20 });
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype> { 10, 20 }));

    // The owner arranges (here: reverses); the selection follows its objects.
    controller.setSortDescriptors({ SortDescriptor(QStringLiteral("self"), false) });
    EXPECT_TRUE(controller.hasDeferredContent());
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype> { 979, 989 }));
    EXPECT_EQ(controller.indexOfArrangedObject(999), 0);

    controller.removeObject(995);
    EXPECT_EQ(controller.count(), 999);
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype> { 978, 988 }));
    EXPECT_LT(source.made, 20);

    // An owner that cannot arrange: every object is made and sorted here.
    source.rearranges = false;
    controller.setSortDescriptors({ SortDescriptor(QStringLiteral("self")) });
    EXPECT_FALSE(controller.hasDeferredContent());
    ASSERT_EQ(controller.count(), 999);
    EXPECT_EQ(controller.objectAt(0).toInt(), 0);
    EXPECT_EQ(controller.objectAt(998).toInt(), 999);
    EXPECT_EQ(controller.selectedObjects(), (QVariantList { 10, 20 }));

    // A filter makes the objects too.
    DeferredNumbers filtered;
    filtered.numbers = { 5, 6, 7 };
    ArrayController withFilter;
    withFilter.setFilterPredicate(*Predicate::predicateWithFormat(QStringLiteral("SELF > 5")));
    withFilter.setDeferredContent(filtered.content());
    EXPECT_FALSE(withFilter.hasDeferredContent());
    EXPECT_EQ(withFilter.arrangedObjects(), (QVariantList { 6, 7 }));
}
