// Dragged recipes as object URIs and as card files with safe names; a delete drag deletes, a copy
// drag does not; the edited card is written back before the list's selection moves, never for the
// row already selected.
#include "RecipeTableDelegate.h"

#include "ModelStoreFixture.h"
#include "RecipeMO.h"
#include "RecipePasteboard.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Wires each delegate outlet to a fixture field, so a test sets the state the delegate reads
// (rows, editing, shown) and counts what it asks for (write-backs, ruler changes).
class RecipeTableDelegateTest : public ModelStoreFixture
{
protected:
    // The lambdas capture this, so every field they read must outlive the delegate; the scratch
    // folder is checked first because the delegate takes its drag folders from it.
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        ASSERT_TRUE(scratch.isValid());
        RecipeTableDelegate::Outlets outlets;
        // QList::value returns nullptr for a row out of range, which is how an index such as 7
        // reaches the delegate as no recipe.
        outlets.recipeAtRow = [this](qsizetype row) { return rows.value(row); };
        outlets.managedObjectContext = [this] { return context.get(); };
        outlets.pageIsEditing = [this] { return editing; };
        outlets.writeEditedCardBack = [this] { ++writeBacks; };
        outlets.shownRecipe = [this] { return shown; };
        // Every visibility request is appended in call order, so a call that changes nothing
        // leaves no entry.
        outlets.setRulersVisible = [this](bool visible) { rulers.append(visible); };
        outlets.temporaryFolder = [this] { return scratch.path(); };
        delegate = std::make_unique<RecipeTableDelegate>(std::move(outlets));
    }

    // The delegate goes first because its outlets hand out the base fixture's context and its
    // destructor removes drag folders it still holds.
    void TearDown() override
    {
        delegate.reset();
        ModelStoreFixture::TearDown();
    }

    // Appending as it inserts makes the row index equal to the order of creation, which the row
    // lists in the tests rely on.
    RecipeMO* recipe(const QString& name)
    {
        auto* made = static_cast<RecipeMO*>(insertNamed(QStringLiteral("Recipe"), name));
        rows.append(made);
        return made;
    }

    QStringList filesIn(const QString& folder) const
    {
        // Hidden files are listed too, so a name left with a leading dot would still show up;
        // sorting by name makes the expected lists fixed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir scratch;
    std::unique_ptr<RecipeTableDelegate> delegate;
    QList<ManagedObject*> rows;
    bool editing = false;
    int writeBacks = 0;
    ManagedObject* shown = nullptr;
    QList<bool> rulers;
};

// Traced: "../../etc/passwd" has its slashes turned into dashes ("..-..-etc-passwd") and its
// leading dots dropped, giving "-..-etc-passwd"; ".." and "" both end up empty and fall back to
// "Untitled Recipe"; spaces at the ends are trimmed and a tab becomes a dash.
TEST_F(RecipeTableDelegateTest, SafeFileNames)
{
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {
        { "Apple Pie", "Apple Pie" },
        { "Soup/Stew", "Soup-Stew" },
        { "../../etc/passwd", "-..-etc-passwd" },
        { "..", "Untitled Recipe" },
        { "", "Untitled Recipe" },
        { ".hidden", "hidden" },
        { "  Crème brûlée  ", "Crème brûlée" },
        { "Tab\there", "Tab-here" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecipeTableDelegate::safeFileStem(QString::fromUtf8(c.name)), QString::fromUtf8(c.stem))
            << c.name;
    // 400 characters of two UTF-8 bytes each make 800 bytes, so the stem must be cut to at most
    // 200 bytes, measured in bytes and not in characters.
    const QString long_(400, QChar(0x00e9)); // two bytes each in UTF-8
    EXPECT_LE(RecipeTableDelegate::safeFileStem(long_).toUtf8().size(), 200);
}

// Names clash inside one drop as well as with the folder; the counter goes before the extension,
// and the directory listing puts "Pie 1.vrc" before "Pie.vrc" because a space sorts before a dot.
TEST_F(RecipeTableDelegateTest, PromisedFilesAreNumberedOnClashes)
{
    recipe(QStringLiteral("Pie"));
    recipe(QStringLiteral("Pie"));
    recipe(QStringLiteral("Soup/Stew"));
    recipe(QString());
    QTemporaryDir empty;
    EXPECT_EQ(delegate->namesOfPromisedFilesDroppedAtDestination(empty.path(), { 0, 1, 2, 3 }),
        QStringList({ "Pie.vrc", "Pie 1.vrc", "Soup-Stew.vrc", "Untitled Recipe.vrc" }));
    EXPECT_EQ(filesIn(empty.path()),
        QStringList({ "Pie 1.vrc", "Pie.vrc", "Soup-Stew.vrc", "Untitled Recipe.vrc" }));
    // Each file is the recipe's card as UTF-8.
    QFile card(QDir(empty.path()).filePath(QStringLiteral("Pie.vrc")));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(card.readAll()).contains(QStringLiteral("Pie")));

    // A folder that already has "Pie 1.vrc": the second recipe takes the counter 2.
    QTemporaryDir taken;
    QFile existing(QDir(taken.path()).filePath(QStringLiteral("Pie 1.vrc")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // "Pie 1.vrc" is already taken, so the second Pie skips the counter 1 and takes 2, while the
    // first Pie still gets the plain name.
    EXPECT_EQ(delegate->namesOfPromisedFilesDroppedAtDestination(taken.path(), { 0, 1 }),
        QStringList({ "Pie.vrc", "Pie 2.vrc" }));
}

// Percent signs in a name are kept as plain text in the file name, numbered copy included.
TEST_F(RecipeTableDelegateTest, NamesHoldingPlaceholdersKeepThemInTheirFileNames)
{
    recipe(QStringLiteral("Pie %1 and %2 %n %s"));
    recipe(QStringLiteral("Pie %1 and %2 %n %s"));
    QTemporaryDir empty;
    EXPECT_EQ(delegate->namesOfPromisedFilesDroppedAtDestination(empty.path(), { 0, 1 }),
        QStringList({ "Pie %1 and %2 %n %s.vrc", "Pie %1 and %2 %n %s 1.vrc" }));
}

TEST_F(RecipeTableDelegateTest, AFileThatCannotBeWrittenIsLeftOut)
{
    recipe(QStringLiteral("Pie"));
    // The destination folder does not exist, so the card cannot be written and its name is not
    // returned, which leaves the list empty.
    EXPECT_TRUE(
        delegate->namesOfPromisedFilesDroppedAtDestination(scratch.filePath(QStringLiteral("missing")), { 0 })
            .isEmpty());
}

// The URIs follow the order the rows were given, {1, 0}, so Soup comes before Pie; the card files
// sit in a fresh folder under the fixture's temporary folder.
TEST_F(RecipeTableDelegateTest, ADragOffersURIsAndCardFilesInItsOwnFolder)
{
    ManagedObject* pie = recipe(QStringLiteral("Pie"));
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    std::unique_ptr<QMimeData> data = delegate->writeRowsWithIndexes({ 1, 0 });
    ASSERT_TRUE(data);
    EXPECT_EQ(RecipePasteboard::readRecipeURIs(*data),
        QList<QUrl>({ soup->objectID().URIRepresentation(), pie->objectID().URIRepresentation() }));
    const QString folder = delegate->currentDragFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(scratch.path()));
    ASSERT_EQ(data->urls().size(), 2);
    for (const QUrl& url : data->urls()) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(QFile::exists(url.toLocalFile()));
    }
    EXPECT_TRUE(delegate->hasShadowDragPasteboard());
    // Row 7 has no recipe, so no pasteboard data is made at all.
    EXPECT_FALSE(delegate->writeRowsWithIndexes({ 7 }));

    // The files stay a while after the drop for late copies, then go.
    delegate->didFinishDragOperation(RecipeTableDelegate::DragOperation::Copy);
    EXPECT_FALSE(delegate->hasShadowDragPasteboard());
    EXPECT_TRUE(QDir(folder).exists());
    // The folder lives on after the drop until kDragFolderLifetime has passed on the fixture's
    // clock, and goes once that time is exceeded.
    clock.advance(RecipeTableDelegate::kDragFolderLifetime + 1);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(RecipeTableDelegateTest, FoldersGoWithTheDelegate)
{
    recipe(QStringLiteral("Pie"));
    ASSERT_TRUE(delegate->writeRowsWithIndexes({ 0 }));
    const QString folder = delegate->currentDragFolder();
    delegate.reset(); // quitting mid-drag
    EXPECT_FALSE(QDir(folder).exists());
}

// Only the recipes of the latest drag are deleted: the copy drag of both leaves them, the delete
// drag of row 1 removes only Soup.
TEST_F(RecipeTableDelegateTest, DeleteDragsDeleteCopyDragsDoNot)
{
    ManagedObject* pie = recipe(QStringLiteral("Pie"));
    ManagedObject* soup = recipe(QStringLiteral("Soup"));
    ASSERT_TRUE(delegate->writeRowsWithIndexes({ 0, 1 }));
    delegate->didFinishDragOperation(RecipeTableDelegate::DragOperation::Copy);
    EXPECT_FALSE(pie->isDeleted());
    EXPECT_FALSE(soup->isDeleted());
    ASSERT_TRUE(delegate->writeRowsWithIndexes({ 1 }));
    delegate->didFinishDragOperation(RecipeTableDelegate::DragOperation::Delete);
    EXPECT_FALSE(pie->isDeleted());
    EXPECT_TRUE(soup->isDeleted());
    // A second end of the same drag has nothing left to delete.
    delegate->didFinishDragOperation(RecipeTableDelegate::DragOperation::Delete);
    EXPECT_FALSE(pie->isDeleted());
}

// A write-back happens only when the page is editing and the new selection differs from the
// current one; {0} to {0, 1} counts as a move.
TEST_F(RecipeTableDelegateTest, TheCardIsWrittenBackBeforeTheSelectionMoves)
{
    RecipeMO* pie = recipe(QStringLiteral("Pie"));
    recipe(QStringLiteral("Soup"));
    shown = pie;
    pie->setEditing(true);

    // Not editing: nothing to write.
    EXPECT_TRUE(delegate->shouldSelectRows({ 0 }, { 1 }));
    EXPECT_EQ(writeBacks, 0);

    editing = true;
    EXPECT_TRUE(delegate->shouldSelectRows({ 0 }, { 0 })); // the same row again
    EXPECT_EQ(writeBacks, 0);
    EXPECT_TRUE(delegate->shouldSelectRows({ 0 }, { 0, 1 }));
    EXPECT_EQ(writeBacks, 1);
    // The recipe stays editing while it is still the one being edited.
    clock.advance(1.1);
    EXPECT_TRUE(pie->valueForKey(QStringLiteral("editing")).toBool());

    EXPECT_TRUE(delegate->shouldSelectRows({ 0 }, { 1 }));
    EXPECT_EQ(writeBacks, 2);
    // Once another recipe is shown, Pie's editing flag is still set 0.5 seconds after the
    // write-back and cleared by 1.1 seconds.
    shown = rows[1];
    clock.advance(0.5);
    EXPECT_TRUE(pie->valueForKey(QStringLiteral("editing")).toBool());
    clock.advance(0.6);
    EXPECT_FALSE(pie->valueForKey(QStringLiteral("editing")).toBool());
}

// Four selection changes leave only two ruler entries, so not every change sets the rulers; the
// last one, made while editing, shows them.
TEST_F(RecipeTableDelegateTest, RulersFollowTheSelection)
{
    delegate->selectionDidChange(2);
    delegate->selectionDidChange(1); // not editing: left alone
    delegate->selectionDidChange(0);
    editing = true;
    delegate->selectionDidChange(1);
    EXPECT_EQ(rulers, QList<bool>({ false, true }));
}

} // namespace
