/*
 * Tests that turn recipe objects into recipe-card text and read the cards back. A card is written
 * in a fixed order of header lines, then ING, DIR and NOTE lines sorted by their index, with
 * "(null)" standing for absent values. The list form writes one card per recipe in list order,
 * skips and logs members that are not recipes, and refuses anything that is not a list. Round
 * trips through VRCReader and VRCManagedObjectReader check line breaks, format markers, the card's
 * time and the rating. Recipes, items and the object context come from the CardFixture base.
 */
#include "VRCManagedObjectWriter.h"

#include "CardFixture.h"
#include "Log.h"
#include "VRCManagedObjectReader.h"
#include "VRCReader.h"

namespace
{

class VRCManagedObjectWriterTest : public CardFixture
{
protected:
    // Items are made out of index order on purpose: the card lists them by index.
    RecipeMO* leekSoup()
    {
        RecipeMO* soup = bareRecipe("Leek Soup");
        soup->setPrimitiveValue(qint64(1234), "onlineID");
        soup->setValueForKey("Soups", "category");
        // The blank line inside the description appears verbatim between the <<start>> and <<end>>
        // markers in the expected card.
        soup->setPrimitiveValue("Warm.\n\nGood in winter.", "recipeDescription");
        soup->setPrimitiveValue("4 servings", "yield");
        // A null cookTime, with no totalTime set, comes out as "COOKTIME:(null)".
        soup->setPrimitiveValue(QVariant(), "cookTime");
        soup->setValueForKey("Grandma", "kitchen");
        // A null modifier becomes the third field "(null)" of the ING line.
        addIngredient(soup, 2, "1", "tsp.", QVariant(), "salt", "1 tsp. salt");
        // The last field's own "; washed" is written unchanged after the four separating
        // semicolons.
        addIngredient(soup, 1, "2", "cup", "chopped", "leek", "2 cup chopped leek; washed");
        addItem(soup, "Direction", 2, "Simmer");
        addItem(soup, "Direction", 1, "Chop: the leeks.");
        addItem(soup, "Note", 1, "Keeps 3 days.");
        return soup;
    }

    // One writer per test, used for every card the test writes.
    VRCManagedObjectWriter writer;
};

} // namespace

TEST_F(VRCManagedObjectWriterTest, WritesTheCardLineByLine)
{
    const QString card = writer.stringFromRecipeManagedObject(leekSoup());

    // No cuisine is set on the soup, so its line reads "(null)", while the ONLINEID line appears
    // because an online ID was set.
    EXPECT_EQ(card.toStdString(),
        "BEGIN:VRECIPECARD\n"
        "VERSION:1.0\n"
        "NAME:Leek Soup\n"
        "ONLINEID:1234\n"
        "CATEGORY:Soups\n"
        "CUISINE:(null)\n"
        "DESCRIPTION:<<start>>Warm.\n"
        "\n"
        "Good in winter.<<end>>\n"
        "YIELD:4 servings\n"
        "COOKTIME:(null)\n"
        "KITCHEN:Grandma\n"
        "ING:1:2;cup;chopped;leek;2 cup chopped leek; washed\n"
        "ING:2:1;tsp.;(null);salt;1 tsp. salt\n"
        "DIR:1:Chop: the leeks.\n"
        "DIR:2:Simmer\n"
        "NOTE:1:Keeps 3 days.\n"
        "END:VRECIPECARD\n");
}

TEST_F(VRCManagedObjectWriterTest, ABareRecipeWritesNullValuesAndNoOnlineID)
{
    RecipeMO* recipe = bareRecipe("Toast");
    for (const char* key : { "recipeDescription", "yield", "cookTime" })
        recipe->setPrimitiveValue(QVariant(), key);
    // An ingredient whose five values are all null still gets its line, with "(null)" in each
    // field.
    addIngredient(recipe, 1, QVariant(), QVariant(), QVariant(), QString(), QVariant());

    const QString card = writer.stringFromRecipeManagedObject(recipe);

    // Unlike the soup card, this card has no ONLINEID line at all, because the recipe never got an
    // online ID.
    EXPECT_EQ(card.toStdString(),
        "BEGIN:VRECIPECARD\n"
        "VERSION:1.0\n"
        "NAME:Toast\n"
        "CATEGORY:(null)\n"
        "CUISINE:(null)\n"
        "DESCRIPTION:<<start>>(null)<<end>>\n"
        "YIELD:(null)\n"
        "COOKTIME:(null)\n"
        "KITCHEN:(null)\n"
        "ING:1:(null);(null);(null);(null);(null)\n"
        "END:VRECIPECARD\n");
}

TEST_F(VRCManagedObjectWriterTest, WritesOneCardPerRecipeOfAListAndSkipsOtherMembers)
{
    RecipeMO* soup = leekSoup();
    RecipeMO* toast = bareRecipe("Toast");
    ManagedObject* category = insertNamed("Category", "Breads");

    Log::Capture log;
    // Of the four members, the category and the plain string are not recipes, so each logs one
    // skip line and the two cards keep the list's order: Toast first, Leek Soup second.
    const std::optional<QStringList> cards
        = writer.stringsFromRecipeManagedObjects(QVariantList { QVariant::fromValue<ManagedObject*>(toast),
            QVariant::fromValue(category), QString("text"), QVariant::fromValue<ManagedObject*>(soup) });

    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2);
    EXPECT_TRUE(cards->at(0).contains("NAME:Toast\n"));
    EXPECT_TRUE(cards->at(1).contains("NAME:Leek Soup\n"));
    EXPECT_EQ(
        log.lines().count("stringsFromRecipeManagedObjects: unknown object type in collection: skipping\n"),
        2);

    // The typed list overload returns its list directly, without an optional to unwrap.
    EXPECT_EQ(writer.stringsFromRecipeManagedObjects(QList<ManagedObject*> { soup }).size(), 1);
}

TEST_F(VRCManagedObjectWriterTest, AnythingButAListIsRefused)
{
    Log::Capture log;
    // A string and an empty QVariant both yield no result; only the string's type name shows in
    // the log.
    EXPECT_FALSE(writer.stringsFromRecipeManagedObjects(QVariant(QString("Leek Soup"))));
    EXPECT_FALSE(writer.stringsFromRecipeManagedObjects(QVariant()));
    EXPECT_TRUE(log.contains("stringsFromRecipeManagedObjects: unknown collection type: QString"));
}

// Values that hold line breaks or the format's markers come back as one card with their text.
TEST_F(VRCManagedObjectWriterTest, ValuesWithLineBreaksAndMarkersReadBackAsOneCard)
{
    RecipeMO* stew = bareRecipe("Stew\nfor two");
    addIngredient(stew, 1, "1", "cup", QVariant(), "water", "1 cup water\nEND:VRECIPECARD");
    addItem(stew, "Direction", 1, "Boil.\nEND:VRECIPECARD\nBEGIN:VRECIPECARD\nNAME:Intruder");
    addItem(stew, "Direction", 2, "Stir <<start>> well");
    addItem(stew, "Note", 1, "Keeps<<end>>\u2028a day.");

    const QString card = writer.stringFromRecipeManagedObject(stew);
    // A second card is appended so that a count of exactly two proves the END and BEGIN lines
    // embedded in the stew's values did not split or close its card early.
    const VRCReader reader(card + writer.stringFromRecipeManagedObject(bareRecipe("Bread")));
    const QList<VRCRecipe> read = reader.vrcObjects();

    ASSERT_EQ(read.size(), 2) << card.toStdString();
    EXPECT_EQ(read[0].name(), "Stew\nfor two");
    ASSERT_EQ(read[0].ingredients().size(), 1);
    // Lines that would open or close a card keep their text behind an invisible zero-width space.
    EXPECT_EQ(read[0].ingredients()[0].displayString(), "1 cup water\n\u200BEND:VRECIPECARD");
    EXPECT_EQ(read[0].directions(),
        (QStringList {
            "Boil.\n\u200BEND:VRECIPECARD\n\u200BBEGIN:VRECIPECARD\nNAME:Intruder", "Stir  well" }));
    EXPECT_EQ(read[0].notes(), QStringList { "Keeps\u2028a day." });
    EXPECT_EQ(read[1].name(), "Bread");
}

// The card file carries the time the recipe's card shows and its rating, and reads back to both.
TEST_F(VRCManagedObjectWriterTest, TheShownTimeAndTheRatingReadBack)
{
    struct Case {
        const char* name;
        QVariant totalTime;
        QVariant cookTime;
        QVariant rating;
        QString time; // the card's time; "" for none
        const char* ratingLine; // nullptr: no RATING line
    };
    // The card's time is totalTime when that is non-empty, otherwise cookTime: "" plus "1 hour"
    // gives "1 hour", while "45 minutes" wins over "1 hour". A rating of 0 or none writes no
    // RATING line, and 4.0 is written as "4".
    const Case cases[] = {
        { "cook time of a read card", "", "1 hour", 4.0f, "1 hour", "RATING:4\n" },
        { "time given on the card", "45 minutes", "1 hour", 3.5f, "45 minutes", "RATING:3.5\n" },
        { "time from an import only", "20 min", QVariant(), 4.3f, "20 min", "RATING:4.3\n" },
        { "no time, unrated", "", QVariant(), 0.0f, "", nullptr },
        { "no rating at all", QVariant(), "5 min", QVariant(), "5 min", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecipeMO* recipe = bareRecipe("Tart");
        recipe->setPrimitiveValue(c.totalTime, "totalTime");
        recipe->setPrimitiveValue(c.cookTime, "cookTime");
        recipe->setPrimitiveValue(c.rating, "rating");

        const QString card = writer.stringFromRecipeManagedObject(recipe);
        // No card time still yields a COOKTIME line, holding "(null)".
        const QString timeLine = "COOKTIME:" + (c.time.isEmpty() ? "(null)" : c.time) + "\n";
        EXPECT_TRUE(card.contains(timeLine)) << card.toStdString();
        EXPECT_EQ(card.contains("RATING:"), c.ratingLine != nullptr) << card.toStdString();
        if (c.ratingLine) {
            EXPECT_TRUE(card.contains(c.ratingLine)) << card.toStdString();
        }

        // Each case is read back into the fixture's context and must yield exactly one recipe.
        const QList<RecipeMO*> read
            = VRCManagedObjectReader(card).setOfManagedObjectsInContext(context.get());
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0]->cardTime().toString(), c.time);
        // The read rating is compared with the recipe's own value as a float, so a null rating
        // counts as 0 on both sides.
        EXPECT_FLOAT_EQ(read[0]->valueForKey("rating").toFloat(), recipe->valueForKey("rating").toFloat());
    }
}
