/*
 * Tests a drag-and-drop array controller that holds rows as variant maps, moves or copies them
 * within its own table through row data written to QMimeData, and asks before removing grocery
 * lists. Each test builds a controller with the fixture's fill, which wires the table and the
 * recording presenter as outlets and installs the two conversions between rows and property lists
 * that drops depend on. A drag runs in the order writeRows, validateDrop, acceptDrop, and the test
 * then reads arrangedObjects and selectionIndexes. A last test checks the helper that counts
 * indexes inside a range.
 */
#include "DNDArrayController.h"

#include "CountOfIndexesInRange.h"
#include "KitchoraController.h"
#include "RecordingPresenter.h"
#include "ScratchUserDefaults.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace
{

// Rows are maps {"kind", "name"}; the controller's class makes objects of its own kind.
class DNDArrayControllerTest : public ::testing::Test
{
protected:
    // The confirmation setting is on for every test, so removing objects of the grocery-list class
    // raises an alert that the presenter records.
    void SetUp() override { defaults.defaults().setBool(true, KRConfirmsGroceryListDelete); }

    // The table outlet is the address that validateDrop and acceptDrop compare the drop target
    // with, and drops naming any other table are refused.
    void fill(DNDArrayController& controller, const QString& kind, const QStringList& names)
    {
        DNDArrayController::Outlets outlets;
        outlets.tableView = &table;
        outlets.presenter = &presenter;
        controller.setOutlets(outlets);
        controller.setObjectClass(kind);
        // The written form keeps only "name", so "kind" is not carried in the row data of a drag.
        controller.setPropertyListRepresentation([](const QVariant& object) {
            return QVariantMap { { QStringLiteral("name"), object.toMap().value(QStringLiteral("name")) } };
        });
        // Reading back adds the controller's own kind, so a copy takes this table's class; a
        // property list without "name" gives a null QVariant instead of an object.
        controller.setObjectWithPropertyListRepresentation([kind](const QVariant& plist) {
            QVariantMap object = plist.toMap();
            if (!object.contains(QStringLiteral("name")))
                return QVariant();
            object.insert(QStringLiteral("kind"), kind);
            return QVariant(object);
        });
        QVariantList content;
        for (const QString& name : names)
            content.append(
                QVariantMap { { QStringLiteral("kind"), kind }, { QStringLiteral("name"), name } });
        controller.setContent(content);
    }

    // Reads one key, "name" unless another is given, from every arranged row; a row without the
    // key gives an empty string.
    static QStringList names(
        const DNDArrayController& controller, const QString& key = QStringLiteral("name"))
    {
        QStringList result;
        for (const QVariant& object : controller.arrangedObjects())
            result.append(object.toMap().value(key).toString());
        return result;
    }

    ScratchUserDefaults defaults;
    RecordingPresenter presenter;
    // Only the addresses of these ints are used, as the identities of the controller's own table
    // and of a foreign one.
    int table = 0;
    int otherTable = 0;
};

} // namespace

TEST_F(DNDArrayControllerTest, RowsMoveAboveTheDropRowAndCopyInThere)
{
    // For moves the expected order matches inserting at the drop row less the dragged rows above
    // it: b and c (1, 2) dropped at row 4 have two dragged rows before 4, so they land at 4 − 2 =
    // 2 and are selected as 2 and 3. A negative row acts as row 0, a copy inserts at the drop row
    // itself, and a row dropped onto itself keeps the order.
    const struct {
        const char* what;
        QList<qsizetype> dragged;
        qsizetype row;
        bool option;
        QStringList expected;
        QList<qsizetype> selected;
    } cases[] = {
        { "down", { 1, 2 }, 4, false, { "a", "d", "b", "c", "e" }, { 2, 3 } },
        { "up", { 3 }, 0, false, { "d", "a", "b", "c", "e" }, { 0 } },
        { "onto itself", { 1 }, 1, false, { "a", "b", "c", "d", "e" }, { 1 } },
        { "to the end", { 0, 2 }, 5, false, { "b", "d", "e", "a", "c" }, { 3, 4 } },
        { "negative row", { 4 }, -3, false, { "e", "a", "b", "c", "d" }, { 0 } },
        { "copy", { 1, 2 }, 4, true, { "a", "b", "c", "d", "b", "c", "e" }, { 4, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DNDArrayController controller;
        fill(controller, GroceryListClassName, { "a", "b", "c", "d", "e" });
        QMimeData data;
        controller.writeRows(c.dragged, data);
        // The option flag alone decides between Copy and Move for a drop onto the own table.
        const DNDArrayController::DropTarget target = controller.validateDrop(&table, c.row, c.option);
        EXPECT_EQ(target.operation,
            c.option ? DNDArrayController::DragOperation::Copy : DNDArrayController::DragOperation::Move);
        EXPECT_TRUE(controller.acceptDrop(data, &table, c.row, c.option));
        EXPECT_EQ(names(controller), c.expected);
        EXPECT_EQ(controller.selectionIndexes(), c.selected);
        EXPECT_TRUE(presenter.alerts.isEmpty()) << "moving asks nothing";
        // Whatever the case, the controller has left its moving state once acceptDrop returns.
        EXPECT_FALSE(controller.isMovingObjects());
    }
}

TEST_F(DNDArrayControllerTest, CopiesAreOfTheTablesOwnClass)
{
    DNDArrayController lists;
    fill(lists, GroceryListClassName, { "Monday", "Party" });
    QMimeData data;
    lists.writeRows({ 1 }, data);
    // Copying row 1 to row 0 puts "Party" first; all three rows end up with the table's kind,
    // restored by the reading conversion, since the written form has none.
    ASSERT_TRUE(lists.acceptDrop(data, &table, 0, true));
    EXPECT_EQ(names(lists, QStringLiteral("kind")), QStringList(3, GroceryListClassName));
    EXPECT_EQ(names(lists), (QStringList { "Party", "Monday", "Party" }));
}

TEST_F(DNDArrayControllerTest, DropsFromElsewhereOrWithoutRowsAreRefused)
{
    DNDArrayController controller;
    fill(controller, QStringLiteral("GroceryItem"), { "a", "b" });
    QMimeData rows;
    controller.writeRows({ 0 }, rows);
    // A foreign table gives None, and so does a null table even when the option asks for a copy.
    EXPECT_EQ(
        controller.validateDrop(&otherTable, 1, false).operation, DNDArrayController::DragOperation::None);
    EXPECT_EQ(controller.validateDrop(nullptr, 1, true).operation, DNDArrayController::DragOperation::None);
    EXPECT_FALSE(controller.acceptDrop(rows, &otherTable, 1, false));

    // Mime data with no rows, or whose row formats hold bytes that do not parse, makes acceptDrop
    // fail for both move and copy, and the content stays as it was.
    QMimeData empty;
    EXPECT_FALSE(controller.acceptDrop(empty, &table, 1, false));
    EXPECT_FALSE(controller.acceptDrop(empty, &table, 1, true));
    QMimeData garbage;
    garbage.setData(QStringLiteral("application/x-kitchora-moved-rows"), "not a list");
    garbage.setData(QStringLiteral("application/x-kitchora-copied-rows"), "nor this");
    EXPECT_FALSE(controller.acceptDrop(garbage, &table, 1, false));
    EXPECT_FALSE(controller.acceptDrop(garbage, &table, 1, true));
    EXPECT_EQ(names(controller), (QStringList { "a", "b" }));
}

TEST_F(DNDArrayControllerTest, RemovingGroceryListsAsksOnceAndCancelKeepsThem)
{
    DNDArrayController lists;
    fill(lists, GroceryListClassName, { "a", "b", "c" });
    // Answer 1 is queued for the first alert and cancels it; the second call's alert has no queued
    // answer and the test expects its rows to go. Each call raises one alert however many rows it
    // names.
    presenter.alertAnswers.enqueue(1);
    lists.removeObjectsAtArrangedObjectIndexes({ 0, 1 });
    EXPECT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(names(lists), (QStringList { "a", "b", "c" }));
    lists.removeObjectsAtArrangedObjectIndexes({ 0, 1 });
    EXPECT_EQ(presenter.alerts.size(), 2);
    EXPECT_EQ(names(lists), QStringList { "c" });
    // The single-index remove asks as well.
    lists.removeObjectAtArrangedObjectIndex(0);
    EXPECT_EQ(presenter.alerts.size(), 3);
    EXPECT_TRUE(names(lists).isEmpty());

    // Items are removed without asking.
    DNDArrayController items;
    fill(items, QStringLiteral("GroceryItem"), { "eggs", "milk" });
    items.removeObjectsAtArrangedObjectIndexes({ 0, 1 });
    EXPECT_EQ(presenter.alerts.size(), 3);
    EXPECT_TRUE(names(items).isEmpty());
}

TEST(CountOfIndexesInRangeTest, CountsTheIndexesInsideTheRange)
{
    const QList<qsizetype> indexes { 1, 2, 5, 9 };
    // Each case is a location and a length counted over indexes 1, 2, 5 and 9: location 2 with
    // length 4 covers 2 to 5, which holds 2 and 5, giving 2; a zero or negative length counts
    // nothing.
    const struct {
        qsizetype location, length, expected;
    } cases[] = { { 0, 4, 2 }, { 0, 0, 0 }, { 2, 4, 2 }, { 9, 1, 1 }, { 10, 5, 0 }, { 0, -1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(CountOfIndexesInRange::countOfIndexesInRange(indexes, c.location, c.length), c.expected);
    }
}
