#include "BackgroundView.h"
#include "CollectionsController.h"
#include "CollectionsOutlineView.h"
#include "Journey.h"
#include "MainWindow.h"
#include "OutlineItems.h"
#include "ToolBarColor.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace
{

using WidgetsPlacedJourney = Journey;

// The source list's row shown under `name`, at any depth; invalid when there is none.
QModelIndex rowNamed(const CollectionsOutlineView& outline, const QString& name)
{
    for (const QModelIndex& item : OutlineItems::childrenByDepthFirstSearch(*outline.model(), {})) {
        if (item.data().toString() == name)
            return item;
    }
    return {};
}

// --- the source list ---

TEST_F(WidgetsPlacedJourney, AFolderOpenInsideAClosedFolderIsOpenWhenItsFolderOpensAgain)
{
    start();
    window().show();
    CollectionsOutlineView& outline = *window().collectionsOutlineView();
    // A new row starts renamed: the name typed in its editor, or left as it is.
    const auto nameTheNewRow = [this, &outline](const QString& name) {
        settle();
        for (QLineEdit* editor : outline.findChildren<QLineEdit*>()) {
            if (!editor->isVisible())
                continue;
            if (name.isEmpty()) {
                QTest::keyClick(editor, Qt::Key_Escape);
            } else {
                editor->selectAll();
                QTest::keyClicks(editor, name);
                QTest::keyClick(editor, Qt::Key_Return);
            }
        }
        settle();
    };
    // Baking > Breads > a collection, made as the source list's New Folder item and the Add a
    // collection button make them: each inside the selected folder, which opens.
    window().collectionsController().newFolder();
    nameTheNewRow(QStringLiteral("Baking"));
    clickCollection(QStringLiteral("Baking"));
    window().collectionsController().newFolder();
    nameTheNewRow(QStringLiteral("Breads"));
    clickCollection(QStringLiteral("Breads"));
    clickButton(QStringLiteral("Add a collection"));
    nameTheNewRow(QStringLiteral("Loaves"));
    ASSERT_TRUE(rowNamed(outline, QStringLiteral("Loaves")).isValid());
    ASSERT_EQ(
        rowNamed(outline, QStringLiteral("Loaves")).parent().data().toString(), QStringLiteral("Breads"));
    ASSERT_TRUE(outline.isExpanded(rowNamed(outline, QStringLiteral("Breads"))));

    // Baking closed with the Left key on its row; then a collection added at the top level reads
    // the list again.
    clickCollection(QStringLiteral("Baking"));
    outline.setFocus();
    QTest::keyClick(&outline, Qt::Key_Left);
    settle();
    ASSERT_FALSE(outline.isExpanded(rowNamed(outline, QStringLiteral("Baking"))));
    clickCollection(QStringLiteral("Recipe Library"));
    clickButton(QStringLiteral("Add a collection"));
    nameTheNewRow(QString());

    // Opened again with the Right key, Baking shows Breads open as it was left.
    clickCollection(QStringLiteral("Baking"));
    outline.setFocus();
    QTest::keyClick(&outline, Qt::Key_Right);
    settle();
    ASSERT_TRUE(outline.isExpanded(rowNamed(outline, QStringLiteral("Baking"))));
    EXPECT_TRUE(outline.isExpanded(rowNamed(outline, QStringLiteral("Breads"))))
        << "the folder inside closed when the list was read again";
    quitByMenu();

    const QStringList stored = readStore()->collectionNames();
    for (const QString& name :
        { QStringLiteral("Baking"), QStringLiteral("Breads"), QStringLiteral("Loaves") })
        EXPECT_TRUE(stored.contains(name)) << name.toStdString() << " not stored: " << joined(stored);
    start();
    CollectionsOutlineView& reopened = *window().collectionsOutlineView();
    EXPECT_TRUE(reopened.isExpanded(rowNamed(reopened, QStringLiteral("Baking"))));
    EXPECT_TRUE(reopened.isExpanded(rowNamed(reopened, QStringLiteral("Breads"))))
        << "the open folders were not open after reopening";
}

// --- the recipe page ---

TEST_F(WidgetsPlacedJourney, TheRecipePageButtonsStandOnTheToolbarGradient)
{
    const BLGradient gradient = ToolBarColor::backgroundGradient();
    const auto expectGradient = [this, &gradient](const char* when) {
        auto* strip = window().findChild<BackgroundView*>(QStringLiteral("toolbarView"));
        ASSERT_TRUE(strip) << "the strip of buttons paints no background " << when;
        ASSERT_TRUE(strip->isVisible()) << when;
        EXPECT_TRUE(strip->drawsGradientBackground()) << when;
        // A column between the buttons, where only the background shows.
        int x = 0;
        while (x < strip->width() && strip->childAt(x, strip->height() / 2))
            ++x;
        ASSERT_LT(x, strip->width()) << when;
        const QImage shown = strip->grab().toImage();
        ASSERT_FALSE(shown.isNull()) << when;
        const int scaledX = x * shown.width() / strip->width();
        EXPECT_NEAR(qRed(shown.pixel(scaledX, 0)), gradient.colorAt(0.0).red(), 3) << when;
        EXPECT_NEAR(qRed(shown.pixel(scaledX, shown.height() - 1)), gradient.colorAt(1.0).red(), 3) << when;
    };
    start();
    window().show();
    clickRecipe(QStringLiteral("Banana Bread"));
    settle();
    expectGradient("at first");
    quitByMenu();

    EXPECT_TRUE(readStore()->recipeNamed(QStringLiteral("Banana Bread")));
    start();
    window().show();
    settle();
    expectGradient("after reopening");
}

} // namespace
