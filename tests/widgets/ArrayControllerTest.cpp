#include "ArrayController.h"

#include <QObject>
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
