/*
 * Tests for the reader that turns VRC recipe card text into RecipeMO objects in a
 * ManagedObjectContext. The fixture loads the units engine once and wraps each card in BEGIN and
 * END lines, so each test can hand the reader just the lines it cares about. Tests then check
 * fields by key path and items by their index and text. They read either in one call or in batches
 * through setBatchLimit, setWorkLimit and nextBatchInContext, and check value and card limits
 * through takeCuts. Batched, row-based and round-tripped reads are compared with a whole read by
 * writing both sides out with VRCManagedObjectWriter, so recipes from different contexts compare
 * by content.
 */
#include "VRCManagedObjectReader.h"

#include "CardFixture.h"
#include "EntityDescription.h"
#include "Log.h"
#include "PropertyList.h"
#include "UnitsEngine.h"
#include "UserDefaults.h"
#include "VRCManagedObjectWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <thread>

namespace
{

// Adds reading helpers on top of CardFixture, which supplies the context, dir, library, save,
// fetchAll, newContext and the item helpers used below.
class VRCManagedObjectReaderTest : public CardFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the context and store exist before any read.
        CardFixture::SetUp();
        // A function-local static is initialised only once per process, so the units are loaded a
        // single time for every test in the binary, not once per fixture instance.
        static const bool unitsLoaded = [] {
            UnitsEngine::defaultEngine().loadUnits(QString());
            return true;
        }();
        (void)unitsLoaded;
    }

    // Reads every card in text and returns the recipes in file order. A null context falls back to
    // the fixture's own context.
    QList<RecipeMO*> read(const QString& text, ManagedObjectContext* in = nullptr)
    {
        VRCManagedObjectReader reader(text);
        return reader.setOfManagedObjectsInContext(in ? in : context.get());
    }

    // Five cards read in batches: multi-line values, blank lines and comments between them.
    static QString fiveCards()
    {
        // Each card uses CRLF endings. It has a direction whose second line is indented, and a
        // marked description that spans an empty line. A comment line follows each card, so batch
        // boundaries fall between real cards and not on stray lines.
        QString text;
        for (int i = 1; i <= 5; ++i)
            text += QString(
                "BEGIN:VRECIPECARD\r\nNAME:Card %1\r\nDIR:1:Step\r\n  two of %1\r\n"
                "DESCRIPTION:<<start>>Para\r\n\r\nend<<end>>\r\nEND:VRECIPECARD\r\n\r\n# between\r\n")
                        .arg(i);
        return text;
    }

    // The recipes read in batches are, card by card, those of one whole read.
    static void expectSameCards(const QList<RecipeMO*>& batched, const QList<RecipeMO*>& whole)
    {
        ASSERT_EQ(batched.size(), whole.size());
        // The recipes live in different contexts or come from separate reads, so they are compared
        // by the card text the writer gives for each, not by pointer.
        VRCManagedObjectWriter writer;
        for (qsizetype i = 0; i < whole.size(); ++i)
            EXPECT_EQ(writer.stringFromRecipeManagedObject(batched[i]),
                writer.stringFromRecipeManagedObject(whole[i]));
    }

    // One card around the given lines.
    static QString card(const QString& lines)
    {
        // The VERSION line is part of every card built here, and it counts toward the card's line
        // limit in the limit tests.
        return "BEGIN:VRECIPECARD\nVERSION:1.0\n" + lines + "\nEND:VRECIPECARD\n";
    }

    // Expects exactly one recipe. value(0) gives a null pointer when the read returned none, so
    // callers ASSERT_TRUE on the result before using it.
    RecipeMO* readOne(const QString& lines)
    {
        const QList<RecipeMO*> recipes = read(card(lines));
        EXPECT_EQ(recipes.size(), 1);
        return recipes.value(0);
    }

    // Gives the engine's preferred display name for a unit word, or an empty string when the
    // engine knows no such unit. Expectations use it so they do not hardcode the engine's own
    // spelling.
    static QString measureOf(const QString& unitText)
    {
        const MeasurementUnitPtr unit = UnitsEngine::defaultEngine().unitForName(unitText);
        return unit ? unit->preferredDisplayName() : QString();
    }

    // Collects the name of every recipe fetchAll returns and sorts the names, so the comparison
    // does not depend on fetch order.
    QStringList recipeNamesInStore()
    {
        QStringList names;
        for (const ManagedObject* recipe : fetchAll("Recipe"))
            names.append(recipe->valueForKey("name").toString());
        names.sort();
        return names;
    }

    static QString fixture(const char* name)
    {
        // KITCHORA_SOURCE_DIR is a string macro joined to the literal at compile time, so the data
        // files are found from the source tree whatever the working directory.
        return QStringLiteral(KITCHORA_SOURCE_DIR "/tests/model/vrc/data/") + name;
    }
};

// One row of the tag table: the card lines, the key path to read back, and the expected value. An
// invalid QVariant means the field must come back null, invalid or empty.
struct LineCase {
    const char* lines;
    const char* keyPath;
    QVariant expected;
};

} // namespace

TEST_F(VRCManagedObjectReaderTest, EachTagSetsItsField)
{
    // Worked cases: NAME "(null)" or empty gives "Untitled Recipe". A later CTIME overrides an
    // earlier COOKTIME. "%C2%B0" is percent-decoded to a degree sign. RATING 9 is held to 5.0. A
    // 13-digit ONLINEID still fits qint64, and any ONLINEID marks the recipe as not created
    // locally.
    const LineCase cases[] = {
        { "NAME:Soup: the best", "name", "Soup: the best" },
        { "NAME:(null)", "name", "Untitled Recipe" },
        { "NAME:", "name", "Untitled Recipe" },
        { "YIELD:4 servings", "yield", "4 servings" },
        { "YIELD:(null)", "yield", QVariant() },
        { "COOKTIME:1 hour", "cookTime", "1 hour" },
        { "CTIME:2 hours", "cookTime", "2 hours" },
        { "COOKTIME:1 hour\nCTIME:2 hours", "cookTime", "2 hours" },
        { "COOKTIME:1 hour at 220%C2%B0C", "cookTime", QString::fromUtf8("1 hour at 220\u00B0C") },
        { "DESCRIPTION:<<start>>One.<<end>>", "recipeDescription", "One." },
        { "DESCRIPTION:<<start>>One.\n\n\nTwo.\n<<end>>", "recipeDescription", "One.\n\n\nTwo." },
        { "DESCRIPTION:<start<<One.\r\nTwo.>end>>", "recipeDescription", "One.\r\nTwo." },
        { "DESCRIPTION:<<start>>(null)<<end>>", "recipeDescription", QVariant() },
        { "ONLINEID:1234", "onlineID", qint64(1234) },
        { "ONLINEID:9876543210123", "onlineID", qint64(9876543210123) },
        { "ONLINEID:1234", "createdLocally", false },
        { "CATEGORY:Soups", "category.name", "Soups" },
        { "CATEGORY:(null)", "category", QVariant() },
        { "CATEGORY:", "category", QVariant() },
        { "CUISINE:Thai", "cuisine.name", "Thai" },
        { "KITCHEN:Aunt Mira's", "kitchen.name", "Aunt Mira's" },
        { "RATING:4", "rating", 4.0 },
        { "RATING:9", "rating", 5.0 },
        { "# NAME:Comment\nNAME:Real", "name", "Real" },
    };
    for (const LineCase& c : cases) {
        // The trace names the card lines, so a failure shows which row of the table broke.
        SCOPED_TRACE(c.lines);
        RecipeMO* recipe = readOne(QString::fromUtf8(c.lines));
        ASSERT_TRUE(recipe);
        const QVariant value = recipe->valueForKeyPath(QString::fromLatin1(c.keyPath));
        // An invalid expectation accepts any of the three empty forms, because an unset field may
        // come back as null, invalid or an empty string depending on its type.
        if (!c.expected.isValid())
            EXPECT_TRUE(value.isNull() || !value.isValid() || value.toString().isEmpty())
                << value.toString().toStdString();
        else if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(value.toString(), c.expected.toString());
    }
}

TEST_F(VRCManagedObjectReaderTest, LinesThatCannotBeUsedAreLoggedAndSkipped)
{
    // Captures the log lines written while this object lives, so the test can check the messages
    // for each skipped line.
    Log::Capture log;
    // Each line after NAME is unusable in its own way: an unknown tag, a newer version, an
    // ingredient with too few semicolon pieces, and a direction with no index. The card is still
    // read.
    RecipeMO* recipe = readOne("NAME:Soup\nTOTALTIME:5 minutes\nVERSION:2.0\nING:1:2;cup\nDIR:no index");

    ASSERT_TRUE(recipe);
    EXPECT_TRUE(log.contains("Unhandled tag: <TOTALTIME> in line: TOTALTIME:5 minutes"));
    EXPECT_TRUE(log.contains("VRCManagedObjectReader: Unsupported VRC version!"));
    EXPECT_TRUE(log.contains("Bad ingredient line, too few pieces: 1:2;cup"));
    // The short ingredient line still yields an ingredient, but one with all five pieces empty,
    // and the unindexed direction yields an empty first direction.
    EXPECT_EQ(ingredientTexts(recipe), QStringList { "1:;;;;" });
    EXPECT_EQ(itemTexts(recipe, "directions"), QStringList { "1:" });
}

TEST_F(VRCManagedObjectReaderTest, ABareCardGetsOneEmptyItemOfEachKind)
{
    RecipeMO* recipe = readOne("NAME:Toast");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->valueForKey("name").toString(), "Toast");
    // Even a card with only a NAME gets exactly one item in each list, at index 1.
    for (const char* key : { "ingredients", "directions", "notes" }) {
        const QList<ManagedObject*> items = recipe->objectsForKey(key);
        ASSERT_EQ(items.size(), 1) << key;
        EXPECT_EQ(items.first()->valueForKey("index").toInt(), 1) << key;
    }
    EXPECT_TRUE(recipe->objectsForKey("collections").isEmpty());
    // The recipe is not in any collection while unsaved; saving adds it to the fixture's library
    // collection.
    ASSERT_TRUE(save());
    EXPECT_EQ(recipe->objectsForKey("collections"), QList<ManagedObject*> { library });
}

// A recipe's empty note is written as "NOTE:1:(null)"; opened again, the card shows no "(null)".
TEST_F(VRCManagedObjectReaderTest, AnItemWrittenWithoutTextComesBackWithoutText)
{
    // "(null)" after an index stands for no text, for directions and notes alike, and it must not
    // leak into the recipe's string form.
    RecipeMO* recipe = readOne("NAME:Toast\nDIR:1:(null)\nDIR:2:Toast it.\nNOTE:1:(null)");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(itemTexts(recipe, "directions"), QStringList({ "1:", "2:Toast it." }));
    EXPECT_EQ(itemTexts(recipe, "notes"), QStringList { "1:" });
    EXPECT_FALSE(recipe->string().contains("(null)")) << recipe->string().toStdString();
}

TEST_F(VRCManagedObjectReaderTest, ItemsArePlacedByIndexAndNumberedFromOne)
{
    // Items sort by index, and equal indices keep their line order. Indices -4, 1, 1, 3 and 7
    // become 1 to 5, with "First" before "Also first". Only the first colon after the index
    // splits, so the note keeps its own colon.
    RecipeMO* recipe = readOne("DIR:3:Third\nDIR:1:First\nDIR:7:Last\nDIR:1:Also first\nDIR:-4:Before all\n"
                               "NOTE:2:Note: with a colon");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(itemTexts(recipe, "directions"),
        QStringList({ "1:Before all", "2:First", "3:Also first", "4:Third", "5:Last" }));
    EXPECT_EQ(itemTexts(recipe, "notes"), QStringList { "1:Note: with a colon" });
}

TEST_F(VRCManagedObjectReaderTest, UntaggedLinesContinueTheLineBefore)
{
    Log::Capture log;
    // Leading spaces of a continuation line are dropped. The empty line and the comment are
    // skipped, and "then serve." joins the direction with a newline. Each of the two joined lines
    // logs one correction.
    RecipeMO* recipe = readOne("DIR:1:Stir well\n  and season.\n\n# a comment\nthen serve.\nDIR:2:Eat");

    ASSERT_TRUE(recipe);
    EXPECT_EQ(
        itemTexts(recipe, "directions"), QStringList({ "1:Stir well\nand season.\nthen serve.", "2:Eat" }));
    EXPECT_EQ(log.lines().count("VRCManagedObjectReader: correcting implicit multiline item"), 2);
}

TEST_F(VRCManagedObjectReaderTest, IngredientLinesFindTheirUnitAndIngredient)
{
    RecipeMO* recipe = readOne("ING:1:2;cups;chopped;leek;2 cups chopped leek\n"
                               "ING:2:1;;;salt;1 tsp salt; to taste\n"
                               "ING:3:3;(null);(null);cup rice\n"
                               "ING:4:(null);(null);(null);(null);good luck\n"
                               "ING:5:1;;;eggs;1 egg");
    ASSERT_TRUE(recipe);
    const QStringList lines = ingredientTexts(recipe);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "1:2;" + measureOf("cups") + ";chopped;leek;2 cups chopped leek");
    EXPECT_EQ(lines[1], "2:1;" + measureOf("tsp") + ";;salt;1 tsp salt; to taste");
    // Rebuilt text is quantity, unit and ingredient joined by spaces, with a trailing space where
    // the preparation is empty.
    EXPECT_EQ(lines[2], "3:3;cup;;rice;3 cup rice ");
    EXPECT_EQ(lines[3], "4:;;;;good luck");
    EXPECT_EQ(lines[4], "5:1;;;eggs;1 egg");
    // Guards the expectations above: if the engine did not know "cups", measureOf would give an
    // empty string and the expected lines would be wrong for a reason outside the reader.
    EXPECT_FALSE(measureOf("cups").isEmpty());
}

// The reader keeps a card's lines in one text that it reuses from card to card: each recipe gets
// its own card's fields and lines only, whether the cards are read whole, in batches, or a stretch
// of text at a time, as lines or as rows.
TEST_F(VRCManagedObjectReaderTest, EachCardGetsItsOwnLinesOnly)
{
    // Four cards of different shapes: a full one with out-of-order ingredients and a continuation
    // line, a bare one, one with an ingredient and category only, and one whose NAME comes after
    // another tag.
    const QString text
        = card("NAME:Long stew\nDESCRIPTION:<<start>>Slow.\n\nThen serve.<<end>>\nCATEGORY:Stews\n"
               "CUISINE:Irish\nYIELD:6 bowls\nING:2:1;(null);(null);salt;1 pinch salt\n"
               "ING:1:2;cups;(null);leek;2 cups leek\nDIR:1:Brown the meat\n  then add water.\n"
               "DIR:2:Simmer\nNOTE:1:Keeps.")
        + card("NAME:Toast") + card("NAME:Rice\nING:1:1;cup;washed;rice;1 cup washed rice\nCATEGORY:Sides")
        + card("CUISINE:Thai\nNAME:Curry\nDIR:1:Stir.");
    struct Expected {
        const char* name;
        const char* fields; // description | yield | category | cuisine
        QStringList ingredients;
        QStringList directions;
        QStringList notes;
    };
    // A list the card leaves out gets its one empty item, as a new recipe's.
    const QStringList noLines { "1:;;;;" }, noItems { "1:" };
    const Expected expected[] = {
        { "Long stew", "Slow.\n\nThen serve.|6 bowls|Stews|Irish",
            { "1:2;" + measureOf("cups") + ";;leek;2 cups leek",
                "2:1;" + measureOf("pinch") + ";;salt;1 pinch salt" },
            { "1:Brown the meat\nthen add water.", "2:Simmer" }, { "1:Keeps." } },
        { "Toast", "|||", noLines, noItems, noItems },
        { "Rice", "||Sides|", { "1:1;" + measureOf("cup") + ";washed;rice;1 cup washed rice" }, noItems,
            noItems },
        { "Curry", "|||Thai", noLines, { "1:Stir." }, noItems },
    };
    // Fields are joined with '|', so an empty field shows as nothing between the bars. The bare
    // Toast card gives "|||".
    const auto check = [&](const QList<RecipeMO*>& recipes) {
        ASSERT_EQ(recipes.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].name);
            const RecipeMO* recipe = recipes[qsizetype(i)];
            EXPECT_EQ(recipe->valueForKey("name").toString(), expected[i].name);
            QStringList fields;
            for (const char* key : { "recipeDescription", "yield", "category.name", "cuisine.name" })
                fields.append(recipe->valueForKeyPath(QString::fromLatin1(key)).toString());
            EXPECT_EQ(fields.join(u'|'), expected[i].fields);
            EXPECT_EQ(ingredientTexts(recipe).join(u'|').toStdString(),
                expected[i].ingredients.join(u'|').toStdString());
            EXPECT_EQ(itemTexts(recipe, "directions").join(u'|').toStdString(),
                expected[i].directions.join(u'|').toStdString());
            EXPECT_EQ(itemTexts(recipe, "notes").join(u'|').toStdString(),
                expected[i].notes.join(u'|').toStdString());
        }
    };
    // Every mode is tried: objects or rows, crossed with a whole read (work 0), one card a batch
    // at a work limit of 1, and two cards a batch at a limit of 40.
    for (const bool asRows : { false, true }) {
        for (const qsizetype work : { 0, 1, 40 }) {
            SCOPED_TRACE(QString("rows %1, work %2").arg(asRows).arg(work).toStdString());
            // Each variant reads into a new context, so categories and ingredients made by one
            // variant cannot be found and shared by the next.
            std::unique_ptr<ManagedObjectContext> into = newContext();
            VRCManagedObjectReader reader(text);
            reader.setMembersAsRows(asRows);
            QList<RecipeMO*> recipes;
            if (work == 0) {
                recipes = reader.setOfManagedObjectsInContext(into.get());
            } else {
                // A card or two a batch, or a stretch of a value at a time.
                reader.setBatchLimit(work == 1 ? 1 : 2);
                reader.setWorkLimit(work);
                // left starts at -1 so the loop runs at least once, and it ends when no text is
                // left. The 1000-pass cap stops a reader that never finishes from hanging the
                // test.
                for (qsizetype left = -1, passes = 0; left != 0 && passes < 1000; ++passes)
                    recipes += reader.nextBatchInContext(into.get(), nullptr, &left);
            }
            // Saving comes before the checks, so rows kept until the save must give the same lists
            // as objects do.
            ASSERT_TRUE(into->save());
            check(recipes);
        }
    }
}

TEST_F(VRCManagedObjectReaderTest, TheSameNamesShareOneObject)
{
    // Both cards name the category Soups, and their ingredients are "leek" and "Leek", which
    // differ only in case.
    const QList<RecipeMO*> recipes = read(card("NAME:A\nCATEGORY:Soups\nING:1:1;;;leek;1 leek")
        + card("NAME:B\nCATEGORY:Soups\nING:1:2;;;Leek;2 leeks"));
    ASSERT_EQ(recipes.size(), 2);
    EXPECT_EQ(recipes[0]->objectForKey("category"), recipes[1]->objectForKey("category"));
    const ManagedObject* first
        = recipes[0]->objectsForKey("ingredients").first()->objectForKey("baseIngredient");
    const ManagedObject* second
        = recipes[1]->objectsForKey("ingredients").first()->objectForKey("baseIngredient");
    ASSERT_TRUE(first);
    // The two ingredient lines share one base ingredient even though the case differs.
    EXPECT_EQ(first, second);
    ASSERT_TRUE(save());
    // After the save the store holds a single Soups category, not one per card.
    EXPECT_EQ(fetchAll("Category").size(), 1);
}

// A card from elsewhere may name a unit the user never had; it serves the read but does not join
// the user's units.plist.
TEST_F(VRCManagedObjectReaderTest, UnknownUnitWordsAreNotWrittenToTheUsersUnits)
{
    // "zarfuls" is unknown to the engine. The line keeps the word as its unit, and the engine
    // afterwards resolves the word to a unit marked transient.
    RecipeMO* recipe = readOne("ING:1:3;zarfuls;;tea;3 zarfuls tea");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(ingredientTexts(recipe), QStringList { "1:3;zarfuls;;tea;3 zarfuls tea" });
    const MeasurementUnitPtr unit = UnitsEngine::defaultEngine().unitForName("zarfuls");
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->isTransient());

    const QString path = dir.filePath("units.plist");
    // Writes the engine's units out the way the user's units file would be written.
    ASSERT_TRUE(UnitsEngine::defaultEngine().writeUnitsToFile(path, true));
    const auto written = PropertyList::arrayWithContentsOfFile(path);
    ASSERT_TRUE(written);
    // More than ten entries shows the real units were written, so the check that "zarfuls" is
    // absent is not passing on an empty file.
    EXPECT_GT(written->size(), 10);
    for (const QVariant& entry : *written)
        EXPECT_NE(entry.toMap().value("name").toString(), "zarfuls");
}

// A unit word made for the read counts from the line that made it on, also for a name seen before.
TEST_F(VRCManagedObjectReaderTest, AUnitMadeByOneLineCountsInTheLinesAfterIt)
{
    RecipeMO* recipe = readOne("ING:1:1;;;glimmets sugar;1 glimmets sugar\n"
                               "ING:2:2;glimmets;;tea;2 glimmets tea\n"
                               "ING:3:1;;;glimmets sugar;1 glimmets sugar");
    ASSERT_TRUE(recipe);
    EXPECT_EQ(ingredientTexts(recipe),
        (QStringList { "1:1;;;glimmets sugar;1 glimmets sugar", "2:2;glimmets;;tea;2 glimmets tea",
            "3:1;glimmets;;sugar;1 glimmets sugar" }));
}

TEST_F(VRCManagedObjectReaderTest, WrittenCardsReadBackAsTheSameRecipe)
{
    // A full recipe. Its ingredients and directions are added out of index order, and its values
    // hold colons, semicolons and newlines that the card format has to carry.
    RecipeMO* soup = bareRecipe("Leek Soup");
    soup->setPrimitiveValue(qint64(77), "onlineID");
    soup->setValueForKey("Soups", "category");
    soup->setValueForKey("French", "cuisine");
    soup->setValueForKey("Grandma", "kitchen");
    soup->setPrimitiveValue("Warm.\n\nGood in winter.", "recipeDescription");
    soup->setPrimitiveValue("4 servings", "yield");
    soup->setPrimitiveValue("1 hour: slowly", "cookTime");
    addIngredient(soup, 2, "1", "tsp.", "", "salt", "1 tsp. salt");
    addIngredient(soup, 1, "2", "cup", "chopped", "leek", "2 cup chopped leek; washed");
    addItem(soup, "Direction", 2, "Simmer; then\nblend.");
    addItem(soup, "Direction", 1, "Chop: the leeks.");
    addItem(soup, "Note", 1, "Keeps 3 days.");
    RecipeMO* bare = bareRecipe("Toast");
    // The bare recipe has its optional fields cleared, so its card carries none of those lines.
    for (const char* key : { "recipeDescription", "yield", "cookTime" })
        bare->setPrimitiveValue(QVariant(), key);
    // These guards make sure the engine shows these unit words unchanged. Otherwise the re-written
    // card could differ from the original because of unit spelling, not because of the reader.
    ASSERT_EQ(measureOf("tsp."), "tsp.");
    ASSERT_EQ(measureOf("cup"), "cup");

    VRCManagedObjectWriter writer;
    const QStringList cards = writer.stringsFromRecipeManagedObjects(QList<ManagedObject*> { soup, bare });
    std::unique_ptr<ManagedObjectContext> other = newContext();
    // Reading into a second context means the read recipes cannot reuse any object of the
    // originals.
    const QList<RecipeMO*> recipes = read(cards.join(QString()), other.get());

    ASSERT_EQ(recipes.size(), 2);
    EXPECT_EQ(recipes[0]->valueForKey("onlineID").toLongLong(), 77);
    EXPECT_EQ(recipes[0]->valueForKey("recipeDescription").toString(), "Warm.\n\nGood in winter.");
    EXPECT_EQ(
        itemTexts(recipes[0], "directions"), QStringList({ "1:Chop: the leeks.", "2:Simmer; then\nblend." }));
    EXPECT_FALSE(recipes[1]->objectForKey("category"));
    EXPECT_TRUE(recipes[1]->valueForKey("yield").isNull());
    // The card of what was read is the card that was written; the bare recipe gained its
    // placeholder items.
    EXPECT_EQ(writer.stringFromRecipeManagedObject(recipes[0]), cards[0]);
    const QString bareAgain = writer.stringFromRecipeManagedObject(recipes[1]);
    // chopped drops the END line, so the check requires the re-written bare card to repeat the
    // original up to END. Only the placeholder lines may be added after it.
    EXPECT_TRUE(bareAgain.startsWith(cards[1].chopped(QString("END:VRECIPECARD\n").size())))
        << bareAgain.toStdString();
    // Each placeholder list appears exactly once, at index 1.
    for (const char* item : { "\nING:1:", "\nDIR:1:", "\nNOTE:1:" })
        EXPECT_EQ(bareAgain.count(item), 1) << item;
}

TEST_F(VRCManagedObjectReaderTest, BatchesReadWhatOneWholeReadReads)
{
    // A leading comment line comes before the first card, so the batch boundaries must still fall
    // on BEGIN lines.
    const QString text = "# five cards\r\n" + fiveCards();

    VRCManagedObjectReader batched(text);
    batched.setBatchLimit(2);
    quint64 count = 0;
    QString leftOver;
    // With a leftOver out-parameter, the call stops after the batch limit, here two cards. It
    // reports the count and hands back the unread rest of the text.
    const QList<RecipeMO*> firstBatch
        = batched.setOfManagedObjectsInContext(context.get(), &count, &leftOver);
    ASSERT_EQ(firstBatch.size(), 2);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(firstBatch[1]->valueForKey("name").toString(), "Card 2");
    EXPECT_TRUE(leftOver.startsWith("BEGIN:VRECIPECARD\r\nNAME:Card 3\r\n"))
        << leftOver.left(60).toStdString();
    // The left-over text is a suffix of the input starting at card 3's BEGIN. Feeding it back
    // therefore reads exactly the cards not yet read.
    EXPECT_TRUE(text.endsWith(leftOver));

    QList<RecipeMO*> all = firstBatch;
    int calls = 1;
    // The loop ends when leftOver is null, which is not the same as empty. Five cards at two a
    // batch take three calls: 2, 2 and 1.
    while (!leftOver.isNull()) {
        batched.setString(leftOver);
        all += batched.setOfManagedObjectsInContext(context.get(), &count, &leftOver);
        ASSERT_LE(++calls, 3);
    }
    // count holds the last batch's size, not a running total.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(batched.batchLimit(), 2u);

    // The same reader, still at limit 2, reads all five cards when no leftOver is asked for. The
    // batch limit is also unchanged by that read.
    std::unique_ptr<ManagedObjectContext> other = newContext();
    batched.setString(text);
    const QList<RecipeMO*> whole = batched.setOfManagedObjectsInContext(other.get());
    EXPECT_EQ(batched.batchLimit(), 2u);
    ASSERT_EQ(whole.size(), 5);
    expectSameCards(all, whole);
}

TEST_F(VRCManagedObjectReaderTest, ReadingOnFromWhereTheLastBatchStoppedReadsWhatOneWholeReadReads)
{
    const QString text = fiveCards();
    VRCManagedObjectReader batched(text);
    batched.setBatchLimit(2);
    QList<RecipeMO*> all;
    QList<qsizetype> lefts;
    // nextBatchInContext keeps its own position in the text, so no setString is needed between
    // calls. left reports how many characters remain.
    for (qsizetype left = -1; left != 0;) {
        quint64 count = 0;
        all += batched.nextBatchInContext(context.get(), &count, &left);
        lefts.append(left);
        ASSERT_LE(lefts.size(), 3);
    }
    // What is left is the text from the third card, then from the fifth.
    EXPECT_EQ(lefts,
        (QList<qsizetype> { text.size() - text.indexOf("BEGIN:VRECIPECARD\r\nNAME:Card 3"),
            text.size() - text.indexOf("BEGIN:VRECIPECARD\r\nNAME:Card 5"), 0 }));
    // Stale values in the outputs are overwritten by a call past the end. That call returns
    // nothing, sets count to 0 and sets left to 0.
    quint64 count = 7;
    qsizetype left = 7;
    EXPECT_TRUE(batched.nextBatchInContext(context.get(), &count, &left).isEmpty());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(left, 0);

    std::unique_ptr<ManagedObjectContext> other = newContext();
    const QList<RecipeMO*> whole = VRCManagedObjectReader(text).setOfManagedObjectsInContext(other.get());
    ASSERT_EQ(whole.size(), 5);
    expectSameCards(all, whole);
}

// Between the batches of a long text the user may rename or delete a category a card named; the
// next card of that name gets one that bears it.
TEST_F(VRCManagedObjectReaderTest, ABatchNeverTakesACategoryRenamedOrDeletedSinceTheLast)
{
    // Three ways the Dips category can change between batches: renamed in memory, deleted, or
    // renamed and saved.
    const struct {
        const char* change;
        std::function<void(ManagedObject*)> apply;
    } changes[] = {
        { "renamed",
            [](ManagedObject* category) { category->setValueForKey(QStringLiteral("Sauces"), "name"); } },
        { "deleted", [this](ManagedObject* category) { context->deleteObject(category); } },
        { "renamed and saved",
            [this](ManagedObject* category) {
                category->setValueForKey(QStringLiteral("Sauces"), "name");
                ASSERT_TRUE(save());
            } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        // Two cards name Dips, and a batch limit of one puts each card in its own batch, so the
        // change happens between them.
        VRCManagedObjectReader reader(card("NAME:A\nCATEGORY:Dips") + card("NAME:B\nCATEGORY:Dips"));
        reader.setBatchLimit(1);
        quint64 count = 0;
        qsizetype left = 0;
        const QList<RecipeMO*> first = reader.nextBatchInContext(context.get(), &count, &left);
        ASSERT_EQ(first.size(), 1);
        ManagedObject* dips = first[0]->objectForKey("category");
        ASSERT_TRUE(dips);
        change.apply(dips);
        const QList<RecipeMO*> second = reader.nextBatchInContext(context.get(), &count, &left);
        ASSERT_EQ(second.size(), 1);
        const ManagedObject* category = second[0]->objectForKey("category");
        ASSERT_TRUE(category);
        // The second card must get a different category that is still named Dips and not deleted.
        // It must not reuse the changed or deleted object.
        EXPECT_NE(category, dips);
        EXPECT_FALSE(category->isDeleted());
        EXPECT_EQ(category->valueForKey("name").toString(), "Dips");
        // Rollback drops the round's unsaved changes before the next round. The saved rename comes
        // last in the list, so no earlier round meets its stored Sauces category.
        context->rollback();
    }
}

TEST_F(VRCManagedObjectReaderTest, ALimitThatEndsWithTheTextLeavesNothingOver)
{
    // The batch limit of two is reached exactly at the last card; after it there is only a comment
    // line.
    VRCManagedObjectReader reader(card("NAME:A") + card("NAME:B") + "\n# done\n");
    reader.setBatchLimit(2);
    quint64 count = 0;
    // The "stale" value shows that the reader sets leftOver to null itself when no card remains,
    // instead of leaving the caller's value in place.
    QString leftOver = "stale";
    EXPECT_EQ(reader.setOfManagedObjectsInContext(context.get(), &count, &leftOver).size(), 2);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(leftOver.isNull());
}

// Cards cut short by another BEGIN or by the end of the text leave no recipe in the store.
TEST_F(VRCManagedObjectReaderTest, UnfinishedCardsLeaveNothingBehind)
{
    Log::Capture log;
    const QList<RecipeMO*> recipes = read("NAME:Before any card\nDIR:1:Stray\nEND:VRECIPECARD\n"
                                          "BEGIN:VRECIPECARD\nNAME:Cut short\nCATEGORY:Lost\nDIR:1:Lost\n"
                                          "BEGIN:VRECIPECARD\nNAME:Whole\nEND:VRECIPECARD\n"
                                          "BEGIN:VRECIPECARD\nNAME:No end\nING:1:1;cup;;rice;1 cup rice\n");
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0]->valueForKey("name").toString(), "Whole");
    EXPECT_TRUE(log.contains("VRCManagedObjectReader: BEGIN in line 8 while a card is open"));
    EXPECT_TRUE(log.contains("VRCManagedObjectReader: the text ends inside a card"));
    EXPECT_TRUE(log.contains("VRCManagedObjectReader: END in line 3 closes no card; ignored"));
    ASSERT_TRUE(save());
    EXPECT_EQ(recipeNamesInStore(), QStringList { "Whole" });
    // Nothing of the cut cards; the whole one stores no placeholder items.
    EXPECT_EQ(fetchAll("Direction").size(), 0);
    EXPECT_EQ(fetchAll("RecipeIngredient").size(), 0);
    // Nor the names they gave.
    EXPECT_EQ(fetchAll("Category").size(), 0);
    EXPECT_EQ(fetchAll("Ingredient").size(), 0);
}

TEST_F(VRCManagedObjectReaderTest, DamagedFilesGiveTheWholeCardsOnly)
{
    const struct {
        const char* file;
        QStringList names;
    } cases[] = {
        { "two_cards.vrc", { "Lentil Soup: the best", "Roast Chicken" } },
        { "mixed_endings.vrc", { "Pancakes", "Syrup" } },
        { "tags_without_values.vrc", { "Untitled Recipe" } },
        { "truncated.vrc", { "Flatbread" } },
        { "garbage.bin", { "Survivor" } },
        { "invalid_utf8.vrc", { "Cr\uFFFDme br\uFFFDl\uFFFDe", "Bad \uFFFD( sequence" } },
        { "utf16_bom.vrc", { "Crème brûlée" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Log::Capture log;
        VRCManagedObjectReader reader;
        // Loading succeeds even for damaged files. Damage shows up only as fewer recipes, with
        // invalid UTF-8 bytes read as U+FFFD and a UTF-16 file with a BOM decoded as text.
        ASSERT_TRUE(reader.initWithContentsOfFile(fixture(c.file)));
        std::unique_ptr<ManagedObjectContext> other = newContext();
        const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(other.get());
        QStringList names;
        for (const RecipeMO* recipe : recipes)
            names.append(recipe->valueForKey("name").toString());
        EXPECT_EQ(names, c.names);
        Error error;
        // The store must accept whatever the damaged files produced. On failure, the error's
        // description is printed.
        EXPECT_TRUE(other->save(&error)) << error.localizedDescription.toStdString();
    }
}

TEST_F(VRCManagedObjectReaderTest, AVeryLongLineIsReadWithoutHarm)
{
    // Ten million characters, far past any value limit, used for the direction line and for a
    // second line that has no tag.
    const QString longText(10 * 1024 * 1024, QChar(u'x'));
    Log::Capture log;
    VRCManagedObjectReader reader(card("NAME:Long\nDIR:1:" + longText + "\nWHAT" + longText));
    const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
    ASSERT_EQ(recipes.size(), 1);
    const QStringList directions = itemTexts(recipes[0], "directions");
    ASSERT_EQ(directions.size(), 1);
    // The index and its colon count in the value.
    EXPECT_EQ(directions[0], "1:" + longText.left(VRCManagedObjectReader::kMaxValueLength - 2));
    const QList<VRCManagedObjectReader::Cut> cuts = reader.takeCuts();
    ASSERT_EQ(cuts.size(), 1);
    EXPECT_EQ(cuts[0].recipe, "Long");
    // The cut is recorded once for the DIR tag, even though two over-long lines fed that one
    // direction.
    EXPECT_EQ(cuts[0].shortened, (QMap<QString, qsizetype> { { "DIR", 1 } }));
    // No log line echoes the long text; each stays under 2000 characters.
    for (const QString& line : log.lines())
        EXPECT_LT(line.size(), 2000);
}

// Each value keeps up to its limit, each card up to its lines and characters; every cut is told
// with the recipe it cut, and a card within the limits is not.
TEST_F(VRCManagedObjectReaderTest, ValuesAndCardsPastTheirLimitsAreCutAndTold)
{
    using R = VRCManagedObjectReader;
    // Builds times lines from a pattern, putting the line's number 1 to times into %1.
    const auto repeated = [](const QString& line, qsizetype times) {
        QString lines;
        for (qsizetype i = 1; i <= times; ++i)
            lines += line.arg(i) + u'\n';
        return lines;
    };
    const QString x10k(R::kMaxValueLength, u'x');
    // The emoji is outside the Basic Multilingual Plane, so it takes two UTF-16 code units, a
    // surrogate pair.
    const QString smile = QString::fromUtf8("\U0001F600");
    const struct {
        const char* what;
        QString lines;
        QString name;
        qsizetype directions;
        QMap<QString, qsizetype> shortened;
        qsizetype leftOut;
    } cases[] = {
        { "names at their limits", "NAME:" + QString(R::kMaxNameLength, u'n') + "\nDIR:1:" + x10k.left(9998),
            QString(R::kMaxNameLength, u'n'), 1, {}, 0 },
        { "a long name", "NAME:" + QString(5000, u'n') + "\nCATEGORY:" + QString(2000, u'c') + "\nDIR:1:Go",
            QString(R::kMaxNameLength, u'n'), 1, { { "NAME", 1 }, { "CATEGORY", 1 } }, 0 },
        { "a name cut inside a pair",
            "NAME:" + QString(R::kMaxNameLength - 1, u'n') + smile + "tail\nDIR:1:Go",
            QString(R::kMaxNameLength - 1, u'n'), 1, { { "NAME", 1 } }, 0 },
        { "long items",
            "NAME:Items\nDIR:1:" + x10k + "\nING:1:1;cup;;" + x10k + "\nDIR:2:" + x10k + "\nDIR:3:Go",
            "Items", 3, { { "DIR", 2 }, { "ING", 1 } }, 0 },
        { "a long marked value over lines",
            "NAME:Marked\nDESCRIPTION:<<start>>" + repeated(QString(6000, u'd') + "%1", 5)
                + "<<end>>\nDIR:1:After",
            "Marked", 1, { { "DESCRIPTION", 1 } }, 0 },
        { "a long value over untagged lines",
            "NAME:Joined\nDIR:1:" + repeated(QString(3000, u'j') + "%1", 8) + "DIR:2:After", "Joined", 2,
            { { "DIR", 1 } }, 0 },
        // The card's VERSION and NAME lines count.
        { "too many lines", "NAME:Many\n" + repeated("DIR:%1:Stir.", R::kMaxCardLines + 500), "Many",
            R::kMaxCardLines - 2, {}, 502 },
        // Lines of about 9,000 characters: the 12th passes 100,000.
        { "too many characters", "NAME:Wordy\n" + repeated("DIR:%1:" + x10k.left(9000), 30), "Wordy", 12, {},
            18 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Log::Capture log;
        // A plain card follows each case and must read in full. This shows the limits and cut
        // counts start again for each card.
        VRCManagedObjectReader reader(card(c.lines) + card("NAME:Plain\nDIR:1:Stir."));
        const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
        ASSERT_EQ(recipes.size(), 2);
        EXPECT_EQ(recipes[0]->valueForKey("name").toString(), c.name);
        EXPECT_EQ(recipes[1]->valueForKey("name").toString(), "Plain");
        const QStringList directions = itemTexts(recipes[0], "directions");
        EXPECT_EQ(directions.size(), c.directions);
        for (const QString& direction : directions)
            EXPECT_LE(direction.size(), R::kMaxValueLength);
        const QList<R::Cut> cuts = reader.takeCuts();
        // A case with nothing shortened and nothing left out must record no cut at all.
        if (c.shortened.isEmpty() && c.leftOut == 0) {
            EXPECT_TRUE(cuts.isEmpty());
            continue;
        }
        ASSERT_EQ(cuts.size(), 1);
        EXPECT_EQ(cuts[0].recipe, c.name);
        EXPECT_EQ(cuts[0].shortened, c.shortened);
        EXPECT_EQ(cuts[0].linesLeftOut, c.leftOut);
        // takeCuts empties the list, so a second call right after gives nothing.
        EXPECT_TRUE(reader.takeCuts().isEmpty());
    }
}

// A card past its limits that never ends is left out like any unfinished card, and costs no more
// than its kept part.
TEST_F(VRCManagedObjectReaderTest, AnUnfinishedCardPastItsLimitsLeavesNothing)
{
    // 20,000 directions pass the card's line limit, and no END line ever closes the card.
    QString text = "BEGIN:VRECIPECARD\nNAME:No end\n";
    for (int i = 1; i <= 20000; ++i)
        text += QStringLiteral("DIR:%1:Stir.\n").arg(i);
    Log::Capture log;
    VRCManagedObjectReader reader(card("NAME:Before") + text);
    const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
    ASSERT_EQ(recipes.size(), 1);
    // Like any unfinished card, it is dropped, and it records no cut.
    EXPECT_TRUE(reader.takeCuts().isEmpty());
    ASSERT_TRUE(save());
    EXPECT_EQ(recipeNamesInStore(), QStringList { "Before" });
    // None of its directions reaches the store.
    EXPECT_EQ(fetchAll("Direction").size(), 0);
}

TEST_F(VRCManagedObjectReaderTest, AReaderOffTheMainThreadSavesItsContext)
{
    // The fixture's context is saved first, so its objects are in the store before the worker's
    // own context reads it.
    ASSERT_TRUE(save());
    const QString text = card("NAME:From a worker\nCATEGORY:Soups\nING:1:2;cups;;leek;2 cups leek");
    bool ok = false;
    std::thread worker([&] {
        auto workerContext = newContext();
        VRCManagedObjectReader reader(text);
        // The reader on the worker thread must leave its context with no unsaved changes. The flag
        // is written on the worker and read here only after join, which orders the two.
        ok = reader.setOfManagedObjectsInContext(workerContext.get()).size() == 1
            && !workerContext->hasChanges();
    });
    worker.join();

    EXPECT_TRUE(ok);
    // A fresh context sees only what was stored, so the recipe, its category and its collection
    // must have been saved by the worker's read.
    std::unique_ptr<ManagedObjectContext> fresh = newContext();
    const QList<ManagedObject*> recipes = fetchAll("Recipe", fresh.get());
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0]->valueForKey("name").toString(), "From a worker");
    EXPECT_EQ(recipes[0]->valueForKeyPath("category.name").toString(), "Soups");
    EXPECT_EQ(recipes[0]->objectsForKey("collections").size(), 1);
}

TEST_F(VRCManagedObjectReaderTest, LinesAreConvertedToTheDefaultSystemWhenTheUserAsks)
{
    const QString line = "ING:1:2;cups;;flour;2 cups flour";
    const QString asWritten = "1:2;cup;;flour;2 cups flour";
    // Without the setting, "cups" is stored as the engine's "cup" and the quantity is not
    // converted.
    EXPECT_EQ(ingredientTexts(readOne(line)), QStringList { asWritten });

    // Switches the default measurement system and asks for conversion on read, so the same line
    // must now be converted.
    UserDefaults::standardUserDefaults().setInteger(1, "KRDefaultMeasurementSystem");
    UnitsEngine::defaultEngine().updateMeasurementSystem();
    UserDefaults::standardUserDefaults().setBool(true, "KRConvertUnitsToDefaultMeasurementSystem");
    const QStringList converted = ingredientTexts(readOne(line));
    // The system key is restored before any ASSERT can return early, so later tests get the usual
    // units.
    UserDefaults::standardUserDefaults().removeObjectForKey("KRDefaultMeasurementSystem");
    UnitsEngine::defaultEngine().updateMeasurementSystem();

    ASSERT_EQ(converted.size(), 1);
    EXPECT_NE(converted[0], asWritten);
    EXPECT_FALSE(converted[0].startsWith("1:2;cup;")) << converted[0].toStdString();
}

// Opened card files keep their lines as rows until the save: what is stored, and what the saved
// recipes give, is what the same cards read as objects give.
TEST_F(VRCManagedObjectReaderTest, LinesReadAsRowsAreStoredAsLineObjectsWouldBe)
{
    QString text = fiveCards();
    // Adds the tricky lines from the earlier tests: unordered and duplicate indices, "(null)"
    // items, an unknown unit, a shared leek, an indented continuation, and a card with no NAME.
    for (const char* lines :
        { "NAME:Leek Soup\nCATEGORY:Soups\nING:2:1;;;salt;1 tsp salt; to taste\nING:1:2;cups;chopped;leek;2 "
          "cups chopped leek\nING:3:3;(null);(null);cup rice\nING:4:(null);(null);(null);(null);good "
          "luck\nING:5:3;zarfuls;;tea;3 zarfuls tea\nDIR:3:Third\nDIR:1:First\nDIR:1:Also "
          "first\nDIR:-4:Before "
          "all\nNOTE:1:(null)",
            "NAME:Toast",
            "NAME:Leeks again\nCATEGORY:Soups\nING:1:2;;;Leek;2 leeks\nDIR:1:(null)\nNOTE:2:Keeps.",
            "ING:1:1;;;eggs;1 egg\nDIR:1:Stir well\n  and season.\nDIR:2:Eat" })
        text += card(QString::fromUtf8(lines));
    // A card cut short leaves nothing, in either way.
    text += "BEGIN:VRECIPECARD\nNAME:Cut short\nING:1:1;;;flour;1 flour\n";

    const auto readAndSave = [&](ManagedObjectContext* into, bool asRows) {
        VRCManagedObjectReader reader(text);
        reader.setMembersAsRows(asRows);
        const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(into);
        Error error;
        EXPECT_TRUE(into->save(&error)) << error.localizedDescription.toStdString();
        return recipes;
    };
    const QList<RecipeMO*> asRows = readAndSave(context.get(), true);
    // Five cards from fiveCards plus the four added here give nine recipes. The card cut short at
    // the end gives none.
    ASSERT_EQ(asRows.size(), 9);
    // The ingredient the rows name holds them among its lines.
    const ManagedObject* leek
        = asRows[5]->sortedItemsForKey("ingredients").value(0)->objectForKey("baseIngredient");
    ASSERT_TRUE(leek);
    EXPECT_EQ(leek->objectsForKey("recipeIngredients").size(), 2);
    std::unique_ptr<ManagedObjectContext> objectsContext = newContext();
    // The same text is read as objects into a separate context to give the expected results.
    const QList<RecipeMO*> asObjects = readAndSave(objectsContext.get(), false);
    ASSERT_EQ(asObjects.size(), asRows.size());

    // The saved recipes read their lists from the store; a fresh context reads the same.
    std::unique_ptr<ManagedObjectContext> fresh = newContext();
    VRCManagedObjectWriter writer;
    for (qsizetype i = 0; i < asRows.size(); ++i) {
        const QString expected = writer.stringFromRecipeManagedObject(asObjects[i]);
        EXPECT_EQ(writer.stringFromRecipeManagedObject(asRows[i]), expected);
        EXPECT_EQ(ingredientTexts(asRows[i]), ingredientTexts(asObjects[i]));
        // The recipe is looked up by ID in a new context, so its lists come from the store and not
        // from rows held in memory.
        auto* stored = dynamic_cast<RecipeMO*>(fresh->objectWithID(asRows[i]->objectID()));
        ASSERT_TRUE(stored);
        EXPECT_EQ(writer.stringFromRecipeManagedObject(stored), expected);
    }
    // Indices -4, 1, 1 and 3 become 1 to 4, and equal indices keep their line order.
    EXPECT_EQ(itemTexts(asRows[5], "directions"),
        QStringList({ "1:Before all", "2:First", "3:Also first", "4:Third" }));
}

namespace
{

// Reads the reader's text with nextBatchInContext until its end, `work` at most a pass, and counts
// the passes and those that stopped at the work limit. No recipe and no name of an unfinished card
// may be made while it is read.
QList<RecipeMO*> readInPasses(
    VRCManagedObjectReader& reader, ManagedObjectContext* into, qsizetype work, int& passes, int& yields)
{
    // A batch limit of 100 is never reached by these one-card files, so only the work limit ends a
    // pass.
    reader.setBatchLimit(100);
    reader.setWorkLimit(work);
    QList<RecipeMO*> recipes;
    // left starts at -1 to enter the loop. The 10,000-pass cap stops a reader that never finishes.
    for (qsizetype left = -1; left != 0 && passes < 10000; ++passes) {
        quint64 count = 0;
        recipes += reader.nextBatchInContext(into, &count, &left);
        yields += reader.yielded() ? 1 : 0;
        // While text remains, the context must hold no inserted objects. This is how the test
        // checks that a recipe and its names appear only once their card ends.
        if (left > 0) {
            EXPECT_TRUE(into->insertedObjects().isEmpty());
        }
    }
    return recipes;
}

} // namespace

// Read in batches, a card of any shape is read a stretch of text at a time: the reader hands back
// however its lines run, a recipe is made only for a card that ends, and what it keeps is cut as a
// whole read cuts it.
TEST_F(VRCManagedObjectReaderTest, HostileCardsAreReadAStretchAtATime)
{
    using R = VRCManagedObjectReader;
    // Byte version of the repeat helper, since these cases are written to files as raw bytes.
    const auto repeated = [](const QByteArray& line, int times) {
        QByteArray lines;
        for (int i = 1; i <= times; ++i)
            lines += QByteArray(line).replace("%1", QByteArray::number(i)) + '\n';
        return lines;
    };
    const QByteArray begin = "BEGIN:VRECIPECARD\n";
    const QByteArray end = "END:VRECIPECARD\n";
    const struct {
        const char* what;
        QByteArray text;
        // The recipe kept (none: the card is left out), its directions, and what was cut.
        QString recipe;
        qsizetype directions;
        QMap<QString, qsizetype> shortened;
        qsizetype leftOut;
    } cases[] = {
        { "20,000 nested BEGINs", repeated(begin + "NAME:Nest %1\nCATEGORY:Nest %1", 20000) + end,
            "Nest 20000", 0, {}, 0 },
        { "a 5 MB name", begin + "NAME:" + QByteArray(5 << 20, 'N') + "\nDIR:1:Stir.\n" + end,
            QString(R::kMaxNameLength, u'N'), 1, { { "NAME", 1 } }, 0 },
        { "a 5 MB marked direction",
            begin + "NAME:Marked\nDIR:1:<<start>>" + QByteArray(5 << 20, 's') + "<<end>>\nDIR:2:Next\n" + end,
            "Marked", 2, { { "DIR", 1 } }, 0 },
        { "no END and 50,000 lines", begin + "NAME:No End\nCATEGORY:Lost\n" + repeated("DIR:%1:Stir.", 50000),
            QString(), 0, {}, 0 },
        { "a marked value without end over 50,000 lines",
            begin + "NAME:Open\nDESCRIPTION:<<start>>\n" + repeated("more %1", 50000) + end, "Open", 0,
            { { "DESCRIPTION", 1 } }, 0 },
        { "50,000 untagged lines", begin + "NAME:Joined\nDIR:1:Go\n" + repeated("and on %1", 50000) + end,
            "Joined", 1, { { "DIR", 1 } }, 0 },
        { "50,000 lines past the card's", begin + "NAME:Many\n" + repeated("DIR:%1:Stir.", 50000) + end,
            "Many", R::kMaxCardLines - 1, {}, 50000 - R::kMaxCardLines + 1 },
    };
    constexpr qsizetype work = 200000;
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = files.filePath(QString::fromLatin1(c.what) + ".vrc");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        std::unique_ptr<ManagedObjectContext> into = newContext();
        Log::Capture log;
        VRCManagedObjectReader reader;
        ASSERT_TRUE(reader.initWithContentsOfFile(path));
        int passes = 0;
        int yields = 0;
        const QList<RecipeMO*> recipes = readInPasses(reader, into.get(), work, passes, yields);
        // Each pass checks or walks about `work` at most: the file's bytes are checked for UTF-8
        // first, then its lines walked, a line counting its characters and kLineWork, and a line
        // longer than a piece of the file its bytes as well. Whatever the card's shape, every byte
        // is checked and walked over many passes.
        EXPECT_GE(passes, 2 * c.text.size() / work - 2) << passes;
        // Every pass but the last stops at the work limit, so yields is one less than passes.
        EXPECT_EQ(yields, passes - 1);

        ASSERT_EQ(recipes.size(), c.recipe.isEmpty() ? 0 : 1);
        const QList<ManagedObject*> made = into->insertedObjects();
        // Only a kept card may leave a category behind. For the nested case, one category of the
        // 20,000 named.
        EXPECT_EQ(std::count_if(made.cbegin(), made.cend(),
                      [](const ManagedObject* object) { return object->entity()->name() == "Category"; }),
            c.recipe.isEmpty() ? 0 : qsizetype(c.text.contains("CATEGORY")));
        const QList<R::Cut> cuts = reader.takeCuts();
        if (c.recipe.isEmpty()) {
            EXPECT_TRUE(cuts.isEmpty());
            continue;
        }
        EXPECT_EQ(recipes[0]->valueForKey("name").toString(), c.recipe);
        const QStringList directions = itemTexts(recipes[0], "directions");
        // Cases with a count of 0 do not fix the number of directions, so it is checked only when
        // one is given.
        if (c.directions > 0) {
            EXPECT_EQ(directions.size(), c.directions);
        }
        // The only case expecting two directions is the marked one, whose second direction must
        // read after the capped first.
        if (c.directions == 2) {
            EXPECT_EQ(directions.value(1), "2:Next");
        }
        if (c.shortened.isEmpty() && c.leftOut == 0) {
            EXPECT_TRUE(cuts.isEmpty());
            continue;
        }
        ASSERT_EQ(cuts.size(), 1);
        EXPECT_EQ(cuts[0].shortened, c.shortened);
        EXPECT_EQ(cuts[0].linesLeftOut, c.leftOut);
    }
}
