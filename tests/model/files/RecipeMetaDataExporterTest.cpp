/*
 * Tests for the export that writes one property-list file per library recipe into a folder under
 * the user's caches, and for keeping that folder in step with the store. The fixture points
 * XDG_CACHE_HOME at a scratch directory, makes a main library collection and opens a
 * RecipeMetaDataChanges watch on the export folder. Each test inserts recipes, saves, then calls
 * exportMetaData with no watch, with the watch, or with a Check and Batching, and reads back the
 * files and the returned Report counts. Files are given a fixed old modification time so that any
 * later rewrite shows as a changed time. The last tests drive a RecipeMetaDataFollower on the
 * global thread pool and check what a quit-time export is left to do.
 */
#include "RecipeMetaDataExporter.h"

#include "Log.h"
#include "ModelStoreFixture.h"
#include "PropertyList.h"
#include "RecipeMO.h"
#include "RecipeMetaDataChanges.h"
#include "RecipeMetaDataFollower.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <filesystem>
#include <functional>

namespace
{

// Points the user's caches folder at a scratch folder for the length of a test.
class RecipeMetaDataExporterTest : public ModelStoreFixture
{
protected:
    // The cache variable is redirected before metaDataFolderPath is called, because the folder is
    // derived from it. The earlier value and whether it was set at all are kept, so TearDown can
    // restore the exact earlier state. The watch is made last, on the coordinator the base fixture
    // has just set up.
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        ASSERT_TRUE(caches.isValid());
        savedCacheHome = qgetenv("XDG_CACHE_HOME");
        hadCacheHome = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", caches.path().toUtf8());
        library = makeCollection("RBCollectionKindMainLibrary");
        // Taken after the redirect, so the folder lies inside the scratch directory;
        // FolderIsTheProcessFolderUnderTheCaches checks this.
        folder = RecipeMetaDataExporter::metaDataFolderPath();
        changes = std::make_unique<RecipeMetaDataChanges>(coordinator.get(), folder);
    }

    // The watch is dropped first, while the coordinator it was made on still exists. A variable
    // that was unset before the test is unset again rather than left empty.
    void TearDown() override
    {
        changes.reset();
        if (hadCacheHome)
            qputenv("XDG_CACHE_HOME", savedCacheHome);
        else
            qunsetenv("XDG_CACHE_HOME");
        ModelStoreFixture::TearDown();
    }

    // Membership of the main library is what makes a recipe eligible for a file. Nothing is saved
    // here; callers save when their setup is complete.
    RecipeMO* libraryRecipe(const QString& name)
    {
        auto* recipe = dynamic_cast<RecipeMO*>(insert("Recipe"));
        EXPECT_TRUE(recipe);
        recipe->setPrimitiveValue(name, "name");
        recipe->addCollectionsObject(library);
        return recipe;
    }

    // The index is one past the lines the recipe has before this one joins it, so the first line
    // gets 1 and the fourth gets 4. A null ingredient leaves baseIngredient unset, which gives a
    // line with no ingredient name.
    void addLine(RecipeMO* recipe, ManagedObject* ingredient)
    {
        ManagedObject* line = insert("RecipeIngredient");
        line->setValueForKey(recipe->objectsForKey("ingredients").size() + 1, "index");
        if (ingredient)
            line->setValueForKey(QVariant::fromValue(ingredient), "baseIngredient");
        line->setValueForKey(QVariant::fromValue<ManagedObject*>(recipe), "recipe");
    }

    // Only regular files matching the export pattern are listed, sorted by name, so comparisons
    // against a QStringList depend on order and a file such as notes.txt is never included.
    QStringList files() const
    {
        return QDir(folder).entryList({ "*.recipemetadata" }, QDir::Files, QDir::Name);
    }

    // On a read failure the test is failed with the reader's message, and an empty map is returned
    // so the caller's checks still run.
    QVariantMap contents(const QString& fileName) const
    {
        Error error;
        const auto dictionary
            = PropertyList::dictionaryWithContentsOfFile(QDir(folder).filePath(fileName), &error);
        EXPECT_TRUE(dictionary) << error.localizedDescription.toStdString();
        return dictionary.value_or(QVariantMap());
    }

    // The suffix every file name and object URI carries: for a reference key of 7 this gives "p7",
    // and the file becomes "Soup-p7.recipemetadata".
    static QString tail(const ManagedObject* recipe)
    {
        return "p" + QString::number(recipe->objectID().referenceKey());
    }

    // Goes through the exporter's own naming, so a path taken before a rename names the old file
    // and one taken after names the new file.
    QString pathOf(const ManagedObject* recipe) const
    {
        return QDir(folder).filePath(RecipeMetaDataExporter::fileNameForRecipe(recipe));
    }

    // Every file of the folder made to look written long ago, so that a rewrite shows.
    void ageFiles()
    {
        for (const QString& name : files()) {
            QFile file(QDir(folder).filePath(name));
            // setFileTime acts on an open file, hence the open for writing, which leaves the
            // contents as they are.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }

    // Compared in UTC against the time ageFiles set, so any write after ageFiles makes this false.
    bool untouched(const QString& path) const { return QFileInfo(path).lastModified().toUTC() == longAgo; }

    // The next launch: a new watch, which finds what the last export left.
    void relaunch() { changes = std::make_unique<RecipeMetaDataChanges>(coordinator.get(), folder); }

    // A fixed time no export can produce, used as the mark of a file that has not been written
    // since.
    const QDateTime longAgo = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

    QTemporaryDir caches;
    QByteArray savedCacheHome;
    bool hadCacheHome = false;
    ManagedObject* library = nullptr;
    QString folder;
    // Replaced by relaunch, so the watch only sees saves made from its creation on.
    std::unique_ptr<RecipeMetaDataChanges> changes;
};

// Run both ways: checking the whole folder at every export, and going by the changes watched
// since the last one (the first export of a watch always checks the whole folder).
class RecipeMetaDataExportWaysTest : public RecipeMetaDataExporterTest,
                                     public ::testing::WithParamInterface<bool>
{
protected:
    // The parameter chooses between passing the watch and passing null. With the watch, a test's
    // first call is still a whole check and only the second goes by the saves in between, so each
    // expectation after the second call must hold both ways.
    RecipeMetaDataExporter::Report exportNow()
    {
        return RecipeMetaDataExporter::exportMetaData(GetParam() ? changes.get() : nullptr);
    }
};

} // namespace

TEST_F(RecipeMetaDataExporterTest, FolderIsTheProcessFolderUnderTheCaches)
{
    EXPECT_TRUE(folder.startsWith(caches.path() + "/")) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith("/Metadata/tests_model")) << folder.toStdString();
}

// The file's keys are not the recipe's: name becomes title, kitchen becomes author, rating becomes
// starRating and dateAdded becomes contentCreationDate. Of the four lines, leek appears twice and
// one has no ingredient, so the exported list holds leek once plus salt.
TEST_F(RecipeMetaDataExporterTest, WritesEveryFieldOfALibraryRecipe)
{
    RecipeMO* soup = libraryRecipe("Soup");
    soup->setPrimitiveValue("Thick and hot", "recipeDescription");
    soup->setPrimitiveValue("1 hour", "cookTime");
    soup->setValueForKey("Grandma", "kitchen");
    soup->setValueForKey("Italian", "cuisine");
    soup->setValueForKey("Soups", "category");
    soup->setPrimitiveValue(4.0, "rating");
    const QDateTime added(QDate(2024, 3, 1), QTime(12, 30, 5), Qt::UTC);
    soup->setPrimitiveValue(added, "dateAdded");
    ManagedObject* leek = insertNamed("Ingredient", "leek");
    ManagedObject* salt = insertNamed("Ingredient", "salt");
    addLine(soup, leek);
    addLine(soup, salt);
    addLine(soup, leek);
    addLine(soup, nullptr);
    ASSERT_TRUE(save());

    // Without a watch the export checks the whole folder.
    RecipeMetaDataExporter::exportMetaData();

    const QString name = "Soup-" + tail(soup) + ".recipemetadata";
    ASSERT_EQ(files(), QStringList { name });
    const QVariantMap metadata = contents(name);
    EXPECT_EQ(metadata.value("title").toString(), "Soup");
    EXPECT_EQ(metadata.value("recipeDescription").toString(), "Thick and hot");
    EXPECT_EQ(metadata.value("author").toString(), "Grandma");
    EXPECT_EQ(metadata.value("cuisine").toString(), "Italian");
    EXPECT_EQ(metadata.value("category").toString(), "Soups");
    EXPECT_EQ(metadata.value("cookTime").toString(), "1 hour");
    EXPECT_EQ(metadata.value("starRating").toDouble(), 4.0);
    EXPECT_EQ(metadata.value("contentCreationDate").toDateTime(), added);
    QStringList ingredients = metadata.value("ingredients").toStringList();
    // Sorted first because the order in which the ingredients are written is not part of what is
    // checked.
    ingredients.sort();
    EXPECT_EQ(ingredients, QStringList({ "leek", "salt" }));
    // The ID is the object's URI, whose last part matches the tail in the file name.
    EXPECT_EQ(metadata.value("coreDataObjectID").toString(), soup->objectID().URIRepresentation().toString());
    EXPECT_TRUE(metadata.value("coreDataObjectID").toString().endsWith("/Recipe/" + tail(soup)));
}

// Reading a stored recipe for its file leaves it as it was: its empty lists get no placeholders,
// which would be a change to follow for every recipe of a large library at quit.
TEST_F(RecipeMetaDataExporterTest, ExportingLeavesTheStoredRecipesUnchanged)
{
    // A recipe made without placeholder items keeps its lists empty. It is then refreshed as a
    // fault, so the export reads it from the store exactly as it would at quit, and hasChanges
    // would turn true if the read added anything.
    auto* recipe = dynamic_cast<RecipeMO*>(RecipeMO::insertNewRecipeWithoutPlaceholderItems(context.get()));
    ASSERT_TRUE(recipe);
    recipe->setPrimitiveValue("Plain Toast", "name");
    recipe->addCollectionsObject(library);
    addLine(recipe, insertNamed("Ingredient", "bread"));
    ASSERT_TRUE(context->save());
    context->refreshObject(recipe, false);
    RecipeMetaDataExporter::exportMetaData();
    EXPECT_FALSE(context->hasChanges());
    ASSERT_EQ(files().size(), 1);
    EXPECT_EQ(contents(files().first()).value("ingredients").toStringList(), QStringList { "bread" });
}

// An empty name gives "Untitled Recipe" in both the file name and the title. A cookTime of
// "(null)" counts as empty, and a line with no ingredient leaves no ingredients key. starRating is
// written even though no rating was set.
TEST_F(RecipeMetaDataExporterTest, LeavesOutEmptyValuesAndNamesAnUntitledRecipe)
{
    RecipeMO* recipe = libraryRecipe("");
    recipe->setPrimitiveValue("(null)", "cookTime");
    addLine(recipe, nullptr);
    ASSERT_TRUE(save());

    RecipeMetaDataExporter::exportMetaData();

    const QString name = "Untitled Recipe-" + tail(recipe) + ".recipemetadata";
    ASSERT_EQ(files(), QStringList { name });
    const QVariantMap metadata = contents(name);
    EXPECT_EQ(metadata.value("title").toString(), "Untitled Recipe");
    for (const char* key :
        { "recipeDescription", "author", "cuisine", "category", "cookTime", "ingredients" })
        EXPECT_FALSE(metadata.contains(key)) << key;
    EXPECT_TRUE(metadata.contains("coreDataObjectID"));
    EXPECT_TRUE(metadata.contains("starRating"));
}

// Three cases: only in the search cache gets no file, in both the library and the cache gets one,
// and in no collection at all gets none. The save before the removal makes leaving the library a
// change to an already stored recipe.
TEST_F(RecipeMetaDataExporterTest, OnlyRecipesOutsideTheSearchCacheGetAFile)
{
    ManagedObject* cache = makeCollection("RBCollectionKindSearchCache");
    auto* cachedOnly = dynamic_cast<RecipeMO*>(insert("Recipe"));
    cachedOnly->setPrimitiveValue("Found on the web", "name");
    cachedOnly->addCollectionsObject(cache);
    RecipeMO* both = libraryRecipe("Kept");
    both->addCollectionsObject(cache);
    RecipeMO* nowhere = libraryRecipe("Loose");
    ASSERT_TRUE(save());
    nowhere->removeCollectionsObject(library);
    ASSERT_TRUE(save());
    ASSERT_TRUE(nowhere->objectsForKey("collections").isEmpty());

    RecipeMetaDataExporter::exportMetaData();

    EXPECT_EQ(files(), QStringList { "Kept-" + tail(both) + ".recipemetadata" });
}

// A name is one path component: it can neither leave the folder nor make the path unusable.
TEST_F(RecipeMetaDataExporterTest, UnsafeNamesStayInsideTheFolder)
{
    // 300 two-byte characters plus one four-byte character come to 604 UTF-8 bytes, well over a
    // single component's limit, so the file name has to be cut.
    const QString longName = QString(300, QChar(u'\u00E9')) + QString::fromUtf8("\xF0\x9F\x8D\xB2");
    const QStringList names = { "../../escape", "Soup/Stew", "..", "a..b", ".hidden", longName };
    QList<RecipeMO*> recipes;
    for (const QString& name : names)
        recipes.append(libraryRecipe(name));
    ASSERT_TRUE(save());

    // Collects whatever is logged while it lives; an empty capture means no name caused a write
    // error.
    Log::Capture log;
    RecipeMetaDataExporter::exportMetaData();

    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
    EXPECT_EQ(files().size(), names.size());
    // Resolved from the export folder, "../../escape" would land in the caches directory itself,
    // so that directory must hold no export file.
    EXPECT_TRUE(QDir(caches.path()).entryList({ "*.recipemetadata" }, QDir::Files).isEmpty());
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        const QString fileName = RecipeMetaDataExporter::fileNameForRecipe(recipes[i]);
        SCOPED_TRACE(fileName.toStdString());
        EXPECT_FALSE(fileName.contains('/'));
        EXPECT_FALSE(fileName.contains(".."));
        // 255 bytes is the usual limit on one path component.
        EXPECT_LE(fileName.toUtf8().size(), 255);
        EXPECT_TRUE(fileName.endsWith("-" + tail(recipes[i]) + ".recipemetadata"));
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(fileName)).isFile());
        // The title keeps the name as the user wrote it.
        EXPECT_EQ(contents(fileName).value("title").toString(), names[i]);
    }
}

// Both files are aged by hand and only bread changes. Soup's file keeps its old time, so even the
// whole-folder way must recognise an unchanged recipe and leave its file alone.
TEST_P(RecipeMetaDataExportWaysTest, UnchangedRecipesAreNotRewrittenChangedOnesAre)
{
    RecipeMO* soup = libraryRecipe("Soup");
    RecipeMO* bread = libraryRecipe("Bread");
    ASSERT_TRUE(save());
    exportNow();
    const QString soupFile = QDir(folder).filePath("Soup-" + tail(soup) + ".recipemetadata");
    const QString breadFile = QDir(folder).filePath("Bread-" + tail(bread) + ".recipemetadata");
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    for (const QString& path : { soupFile, breadFile }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    bread->setPrimitiveValue("40 minutes", "cookTime");
    ASSERT_TRUE(save());
    exportNow();

    EXPECT_EQ(QFileInfo(soupFile).lastModified().toUTC(), old);
    EXPECT_NE(QFileInfo(breadFile).lastModified().toUTC(), old);
    EXPECT_EQ(contents(QFileInfo(breadFile).fileName()).value("cookTime").toString(), "40 minutes");
}

// Renaming, leaving the library and deleting are the three ways a file must go; the rename also
// writes the new name. notes.txt does not match the export pattern and must survive.
TEST_P(RecipeMetaDataExportWaysTest, FilesOfRenamedAndRemovedRecipesGo)
{
    RecipeMO* soup = libraryRecipe("Soup");
    RecipeMO* bread = libraryRecipe("Bread");
    RecipeMO* cake = libraryRecipe("Cake");
    ASSERT_TRUE(save());
    exportNow();
    ASSERT_EQ(files().size(), 3);
    QFile other(QDir(folder).filePath("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    soup->setPrimitiveValue("Leek soup", "name");
    bread->removeCollectionsObject(library);
    cake->deleteFromManagedObjectContext();
    ASSERT_TRUE(save());
    exportNow();

    EXPECT_EQ(files(), QStringList { "Leek soup-" + tail(soup) + ".recipemetadata" });
    EXPECT_TRUE(other.exists());
}

// With no recipe left at all, the export still removes the files of the last one.
TEST_P(RecipeMetaDataExportWaysTest, AnEmptyLibraryClearsTheFolder)
{
    RecipeMO* soup = libraryRecipe("Soup");
    ASSERT_TRUE(save());
    exportNow();
    ASSERT_EQ(files().size(), 1);

    soup->deleteFromManagedObjectContext();
    ASSERT_TRUE(save());
    exportNow();

    EXPECT_TRUE(files().isEmpty());
}

// The Metadata folder is the export folder's parent; creating its own parent first and then
// putting a plain file at its path makes the export's directory creation fail.
TEST_F(RecipeMetaDataExporterTest, AFolderThatCannotBeMadeIsLoggedAndNothingIsWritten)
{
    libraryRecipe("Soup");
    ASSERT_TRUE(save());
    // A file where the Metadata folder should be.
    const QString metadata = QFileInfo(folder).path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(metadata).path()));
    QFile blocker(metadata);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Log::Capture log;
    RecipeMetaDataExporter::exportMetaData();

    EXPECT_TRUE(log.contains("Saving metadata: unable to create meta data directory structure"));
    EXPECT_FALSE(QFileInfo(folder).exists());
}

// A directory sitting at soup's file path makes that one write fail. The log names the path, and
// bread's file is still written; files() lists only files, so the directory does not appear in it.
TEST_F(RecipeMetaDataExporterTest, OneFileThatCannotBeWrittenIsLoggedAndTheOthersAreWritten)
{
    RecipeMO* soup = libraryRecipe("Soup");
    RecipeMO* bread = libraryRecipe("Bread");
    ASSERT_TRUE(save());
    const QString soupPath = QDir(folder).filePath("Soup-" + tail(soup) + ".recipemetadata");
    ASSERT_TRUE(QDir().mkpath(soupPath));

    Log::Capture log;
    RecipeMetaDataExporter::exportMetaData();

    EXPECT_TRUE(log.contains("unable to export recipe meta data to path: " + soupPath));
    EXPECT_EQ(files(), QStringList { "Bread-" + tail(bread) + ".recipemetadata" });
}

// Each case pairs a name with what survives of it. Control characters other than tab, lone
// surrogates and the two noncharacters are dropped, and a proper surrogate pair is kept. A name of
// a single control character keeps nothing and becomes "Untitled Recipe".
TEST_F(RecipeMetaDataExporterTest, NamesWithCharactersXmlCannotCarryStillGetTheirFile)
{
    struct Case {
        QString name;
        QString kept;
    };
    const QList<Case> cases = {
        { QStringLiteral("Nul") + QChar(u'\0') + QStringLiteral("Soup"), "NulSoup" },
        { QStringLiteral("Bell\aand\x1B"), "Belland" },
        { QStringLiteral("Tab\tkept"), "Tab\tkept" },
        { QStringLiteral("Lone") + QChar(0xD800) + QStringLiteral("High"), "LoneHigh" },
        { QStringLiteral("Lone") + QChar(0xDC00) + QStringLiteral("Low"), "LoneLow" },
        { QStringLiteral("Non") + QChar(0xFFFF) + QChar(0xFFFE) + QStringLiteral("char"), "Nonchar" },
        { QString::fromUtf8("Pair \xF0\x9F\x8D\xB2 kept"), QString::fromUtf8("Pair \xF0\x9F\x8D\xB2 kept") },
        { QString(QChar(u'\x01')), "Untitled Recipe" },
    };
    QList<RecipeMO*> recipes;
    for (const Case& c : cases) {
        recipes.append(libraryRecipe(c.name));
        recipes.last()->setPrimitiveValue(c.name, "recipeDescription");
    }
    ASSERT_TRUE(save());

    // The second run meets the files the first one wrote and must log nothing either.
    for (int run = 0; run < 2; ++run) {
        Log::Capture log;
        RecipeMetaDataExporter::exportMetaData();
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
    }
    EXPECT_EQ(files().size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString fileName = RecipeMetaDataExporter::fileNameForRecipe(recipes[i]);
        SCOPED_TRACE(fileName.toStdString());
        EXPECT_TRUE(fileName.startsWith(cases[i].kept));
        const QVariantMap written = contents(fileName);
        EXPECT_EQ(written.value("title").toString(), cases[i].kept);
        // The last name keeps nothing, so its description is left out.
        const QString description = i + 1 < cases.size() ? cases[i].kept : QString();
        EXPECT_EQ(written.value("recipeDescription").toString(), description);
    }
}

// A symlink at the recipe's file path points at a file outside the folder. After the export, the
// outside file must keep its text and the path must hold a regular file with soup's data.
TEST_F(RecipeMetaDataExporterTest, ALinkPlantedUnderARecipesFileNameIsReplacedNotFollowed)
{
    RecipeMO* soup = libraryRecipe("Soup");
    ASSERT_TRUE(save());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString outside = QDir(caches.path()).filePath("precious.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString path = QDir(folder).filePath(RecipeMetaDataExporter::fileNameForRecipe(soup));
    ASSERT_TRUE(QFile::link(outside, path));

    Log::Capture log;
    RecipeMetaDataExporter::exportMetaData();

    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contents(QFileInfo(path).fileName()).value("title").toString(), "Soup");
    // Hidden entries are counted too, so a temporary file left behind under a dot name would make
    // this two.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The names become part of each parameterized test's name.
INSTANTIATE_TEST_SUITE_P(WholeFolderOrChanges, RecipeMetaDataExportWaysTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Changes" : "WholeFolder"; });

// The watch's first export is a whole check and writes both files. The files are then aged, and
// the loop checks that neither a second export in the same run nor one from a fresh watch reads,
// writes or removes anything.
TEST_F(RecipeMetaDataExporterTest, AnExportWithNothingChangedReadsWritesAndListsNothing)
{
    libraryRecipe("Soup");
    libraryRecipe("Bread");
    ASSERT_TRUE(save());
    const RecipeMetaDataExporter::Report first = RecipeMetaDataExporter::exportMetaData(changes.get());
    EXPECT_TRUE(first.checkedWholeFolder);
    EXPECT_EQ(first.filesWritten, 2);
    ageFiles();

    // In the same run, and at the next launch's quit.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        if (launch)
            relaunch();
        const RecipeMetaDataExporter::Report report = RecipeMetaDataExporter::exportMetaData(changes.get());
        EXPECT_FALSE(report.checkedWholeFolder);
        EXPECT_EQ(report.filesRead, 0);
        EXPECT_EQ(report.filesWritten, 0);
        EXPECT_EQ(report.filesRemoved, 0);
        for (const QString& name : files())
            EXPECT_TRUE(untouched(QDir(folder).filePath(name))) << name.toStdString();
    }
}

// Each change reaches the changed recipe's file, and no other file is read or written.
TEST_F(RecipeMetaDataExporterTest, OnlyTheFileOfTheChangedRecipeIsLookedAt)
{
    // The cases run in order, each building on the last: after the ingredient rename, "a line
    // added" expects leeks and salt, removing the leek line leaves salt, and moving the salt line
    // to leek leaves leeks.
    RecipeMO* soup = libraryRecipe("Soup");
    RecipeMO* bread = libraryRecipe("Bread");
    soup->setValueForKey("Grandma", "kitchen");
    soup->setValueForKey("Soups", "category");
    ManagedObject* leek = insertNamed("Ingredient", "leek");
    ManagedObject* salt = insertNamed("Ingredient", "salt");
    addLine(soup, leek);
    addLine(bread, insertNamed("Ingredient", "flour"));
    ASSERT_TRUE(save());
    RecipeMetaDataExporter::exportMetaData(changes.get());

    struct Case {
        const char* change;
        std::function<void()> make;
        const char* key;
        QVariant expected;
    };
    // Finds soup's line for an ingredient. On a miss it records a failure and returns a fresh
    // line, so the case can finish.
    const auto soupLineOf = [&](const ManagedObject* ingredient) {
        for (ManagedObject* line : soup->objectsForKey("ingredients")) {
            if (line->objectForKey("baseIngredient") == ingredient)
                return line;
        }
        ADD_FAILURE() << "no line of " << ingredient->valueForKey("name").toString().toStdString();
        return insert("RecipeIngredient");
    };
    const QList<Case> cases = {
        { "a field edited", [&] { soup->setValueForKey("2 hours", "cookTime"); }, "cookTime", "2 hours" },
        { "its ingredient renamed", [&] { leek->setValueForKey("leeks", "name"); }, "ingredients",
            QStringList { "leeks" } },
        { "its kitchen renamed", [&] { soup->objectForKey("kitchen")->setValueForKey("Nonna", "name"); },
            "author", "Nonna" },
        { "its category renamed", [&] { soup->objectForKey("category")->setValueForKey("Broths", "name"); },
            "category", "Broths" },
        { "a line added", [&] { addLine(soup, salt); }, "ingredients", QStringList { "leeks", "salt" } },
        { "a line removed", [&] { context->deleteObject(soupLineOf(leek)); }, "ingredients",
            QStringList { "salt" } },
        { "a line's ingredient changed",
            [&] { soupLineOf(salt)->setValueForKey(QVariant::fromValue(leek), "baseIngredient"); },
            "ingredients", QStringList { "leeks" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Aging before every change is what lets untouched prove bread's file was not rewritten in
        // that round.
        ageFiles();
        c.make();
        ASSERT_TRUE(save());

        const RecipeMetaDataExporter::Report report = RecipeMetaDataExporter::exportMetaData(changes.get());

        EXPECT_FALSE(report.checkedWholeFolder);
        // At most one read: soup's own file may be read before it is rewritten.
        EXPECT_LE(report.filesRead, 1);
        EXPECT_EQ(report.filesWritten, 1);
        EXPECT_EQ(report.filesRemoved, 0);
        EXPECT_TRUE(untouched(pathOf(bread)));
        QVariant written = contents(QFileInfo(pathOf(soup)).fileName()).value(c.key);
        // Arrays come back as a QVariantList and are turned into a QStringList to compare with the
        // expected value.
        if (written.typeId() == QMetaType::QVariantList)
            written = written.toStringList();
        EXPECT_EQ(written, c.expected);
    }
}

// Renamed, deleted and departed recipes lose their files without the folder being listed; the
// watch sees the saves of every context on the store.
TEST_F(RecipeMetaDataExporterTest, FilesOfRenamedDeletedAndDepartedRecipesGoWithoutAFullCheck)
{
    // Soup is renamed twice between exports, so only its "Soup" file exists to remove. Removed
    // files are therefore old Soup, Bread, Cake and Stew, which makes four. Pie's file stays as it
    // was.
    RecipeMO* soup = libraryRecipe("Soup");
    RecipeMO* bread = libraryRecipe("Bread");
    RecipeMO* cake = libraryRecipe("Cake");
    RecipeMO* stew = libraryRecipe("Stew");
    RecipeMO* pie = libraryRecipe("Pie");
    ASSERT_TRUE(save());
    RecipeMetaDataExporter::exportMetaData(changes.get());
    ASSERT_EQ(files().size(), 5);
    const QString oldSoup = pathOf(soup);
    const QString oldStew = pathOf(stew);

    soup->setValueForKey("Leek soup", "name");
    ASSERT_TRUE(save());
    soup->setValueForKey("Leek and potato soup", "name");
    bread->removeCollectionsObject(library);
    cake->deleteFromManagedObjectContext();
    ASSERT_TRUE(save());
    // Renamed, then deleted, by another context.
    std::unique_ptr<ManagedObjectContext> other = newContext();
    ManagedObject* otherStew = other->existingObjectWithID(stew->objectID());
    ASSERT_TRUE(otherStew);
    otherStew->setValueForKey("Irish stew", "name");
    ASSERT_TRUE(other->save());
    other->deleteObject(otherStew);
    ASSERT_TRUE(other->save());

    const RecipeMetaDataExporter::Report report = RecipeMetaDataExporter::exportMetaData(changes.get());

    EXPECT_FALSE(report.checkedWholeFolder);
    EXPECT_EQ(files(),
        QStringList({ "Leek and potato soup-" + tail(soup) + ".recipemetadata",
            "Pie-" + tail(pie) + ".recipemetadata" }));
    EXPECT_FALSE(QFileInfo::exists(oldSoup));
    EXPECT_FALSE(QFileInfo::exists(oldStew));
    EXPECT_EQ(report.filesRemoved, 4);
}

// Whenever the folder may not hold the last export, the whole folder is checked and made whole.
TEST_F(RecipeMetaDataExporterTest, AFolderThatMayDifferIsCheckedInFullAndRestored)
{
    // Cases run in order, each starting from the folder the previous export restored, and default
    // to ChangedRecipes. Only the third case asks for a whole check outright; in the others the
    // export must find out for itself that the folder may differ.
    RecipeMO* soup = libraryRecipe("Soup");
    libraryRecipe("Bread");
    ASSERT_TRUE(save());
    RecipeMetaDataExporter::exportMetaData(changes.get());
    const QStringList all = files();
    ASSERT_EQ(all.size(), 2);

    struct Case {
        const char* what;
        std::function<void()> disturb;
        RecipeMetaDataExporter::Check check = RecipeMetaDataExporter::Check::ChangedRecipes;
    };
    const auto emptyFolder = [&] {
        for (const QString& name : files())
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
    };
    const QList<Case> cases = {
        { "the folder removed", [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); } },
        { "the folder emptied",
            [&] {
                emptyFolder();
                // As it would be a moment later: the file system's clock may not have moved yet.
                std::filesystem::last_write_time(QFile::encodeName(folder).toStdString(),
                    std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            } },
        { "a file removed, a full check asked for", [&] { ASSERT_TRUE(QFile::remove(pathOf(soup))); },
            RecipeMetaDataExporter::Check::WholeFolder },
        { "a save, then an end without the export",
            [&] {
                emptyFolder();
                soup->setValueForKey("5 minutes", "cookTime");
                ASSERT_TRUE(save());
                // The save happens under the old watch and is never exported, so the new watch
                // cannot rely on the folder.
                relaunch();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.disturb();

        const RecipeMetaDataExporter::Report report
            = RecipeMetaDataExporter::exportMetaData(changes.get(), c.check);

        EXPECT_TRUE(report.checkedWholeFolder);
        EXPECT_EQ(files(), all);
        // And the next export trusts the folder again.
        EXPECT_FALSE(RecipeMetaDataExporter::exportMetaData(changes.get()).checkedWholeFolder);
    }
}

// The worker writes every recipe's file of a folder it cannot trust, a batch at a time, then the
// files of what each save changed; what is left for the quit is then nothing.
TEST_F(RecipeMetaDataExporterTest, TheFollowerWritesEveryFileThenFollowsEachSave)
{
    // Two full batches plus 50 makes three batches, the last one partial. waitForDone waits for
    // the work the follower queued on the global pool.
    const int count = RecipeMetaDataFollower::kBatchSize * 2 + 50;
    QList<RecipeMO*> recipes;
    for (int n = 0; n < count; ++n)
        recipes.append(libraryRecipe(QString("Recipe %1").arg(n)));
    ASSERT_TRUE(save());
    RecipeMetaDataFollower follower(coordinator.get(), changes.get(), folder);
    follower.start();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(files().size(), count);
    // The stamp file at stampPath exists once the whole write is done.
    EXPECT_TRUE(QFileInfo::exists(RecipeMetaDataChanges::stampPath(folder)));

    const QString oldName = pathOf(recipes[0]);
    const QString deleted = pathOf(recipes[1]);
    recipes[0]->setValueForKey("Renamed", "name");
    recipes[1]->deleteFromManagedObjectContext();
    ASSERT_TRUE(save());
    // The save alone sets the follower working; waiting on the pool lets the rename and the
    // deletion reach the folder.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_FALSE(QFileInfo::exists(oldName));
    EXPECT_FALSE(QFileInfo::exists(deleted));
    EXPECT_TRUE(QFileInfo::exists(pathOf(recipes[0])));
    EXPECT_EQ(files().size(), count - 1);

    // After the follower has followed every save, the quit export finds nothing to read, write or
    // remove.
    follower.stop();
    const RecipeMetaDataExporter::Report atQuit = RecipeMetaDataExporter::exportMetaData(
        changes.get(), RecipeMetaDataExporter::Check::ChangedRecipesOnly);
    EXPECT_FALSE(atQuit.checkedWholeFolder);
    EXPECT_EQ(atQuit.filesRead + atQuit.filesWritten + atQuit.filesRemoved, 0);
}

// Stopped between two batches (the program quits): of the changed recipes, the rest is written by
// the quit's export; of a whole check, nothing is done at quit and the next export checks again.
TEST_F(RecipeMetaDataExporterTest, AnExportStoppedBetweenBatchesLeavesTheRestToTheRightExport)
{
    // A batch of two with stopped always true stops each export after its first batch.
    QList<RecipeMO*> recipes;
    for (int n = 0; n < 7; ++n)
        recipes.append(libraryRecipe(QString("Recipe %1").arg(n)));
    ASSERT_TRUE(save());
    RecipeMetaDataExporter::Batching stopAfterOne;
    stopAfterOne.size = 2;
    stopAfterOne.stopped = [] { return true; };
    const auto exportStopped = [&] {
        return RecipeMetaDataExporter::exportMetaData(context.get(), folder, changes.get(),
            RecipeMetaDataExporter::Check::ChangedRecipes, stopAfterOne);
    };
    const auto exportAtQuit = [&] {
        return RecipeMetaDataExporter::exportMetaData(
            changes.get(), RecipeMetaDataExporter::Check::ChangedRecipesOnly);
    };

    // The watch's first export is a whole check; stopped, it leaves 2 of 7 files. The quit export
    // does not start a whole check, so there are still 2 files. The next ordinary export checks
    // the whole folder again and writes all 7.
    RecipeMetaDataExporter::Report report = exportStopped();
    EXPECT_TRUE(report.checkedWholeFolder);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(files().size(), 2);
    report = exportAtQuit();
    EXPECT_FALSE(report.checkedWholeFolder);
    EXPECT_EQ(files().size(), 2);
    report = RecipeMetaDataExporter::exportMetaData(changes.get());
    EXPECT_TRUE(report.checkedWholeFolder);
    EXPECT_EQ(files().size(), 7);

    QStringList renamed;
    for (int n = 0; n < 5; ++n) {
        recipes[n]->setValueForKey(QString("Renamed %1").arg(n), "name");
        renamed.append("Renamed " + QString::number(n) + "-" + tail(recipes[n]) + ".recipemetadata");
    }
    ASSERT_TRUE(save());
    // Five renames run as changed recipes, and the stopped export writes two of them. The quit
    // export then writes the other three and removes the five old names, leaving 7 files.
    report = exportStopped();
    EXPECT_FALSE(report.checkedWholeFolder);
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(files().filter("Renamed").size(), 2);
    report = exportAtQuit();
    EXPECT_FALSE(report.checkedWholeFolder);
    EXPECT_FALSE(report.interrupted);
    EXPECT_EQ(files().filter("Renamed"), renamed);
    EXPECT_EQ(files().size(), 7);
}

// A quit right after a big save does not write thousands of files: above its limit it writes none
// and leaves the folder to the next whole check, which brings it up to date.
TEST_F(RecipeMetaDataExporterTest, AQuitWithMoreChangesThanItsLimitLeavesThemToTheNextWholeCheck)
{
    // Three renames against a limit of 2: the quit export reads, writes and removes nothing, so
    // the folder stays as it was. After a relaunch the whole check writes the three renamed files
    // and removes their old ones, leaving 4.
    QList<RecipeMO*> recipes;
    for (int n = 0; n < 4; ++n)
        recipes.append(libraryRecipe(QString("Recipe %1").arg(n)));
    ASSERT_TRUE(save());
    RecipeMetaDataExporter::exportMetaData(changes.get());
    const QStringList before = files();
    for (int n = 0; n < 3; ++n)
        recipes[n]->setValueForKey(QString("Renamed %1").arg(n), "name");
    ASSERT_TRUE(save());

    RecipeMetaDataExporter::Batching atQuit;
    atQuit.limit = 2;
    const RecipeMetaDataExporter::Report report = RecipeMetaDataExporter::exportMetaData(
        changes.get(), RecipeMetaDataExporter::Check::ChangedRecipesOnly, atQuit);
    EXPECT_EQ(report.filesRead + report.filesWritten + report.filesRemoved, 0);
    EXPECT_EQ(files(), before);

    relaunch();
    EXPECT_TRUE(RecipeMetaDataExporter::exportMetaData(changes.get()).checkedWholeFolder);
    EXPECT_EQ(files().filter("Renamed").size(), 3);
    EXPECT_EQ(files().size(), 4);
}
