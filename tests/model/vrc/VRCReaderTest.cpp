/*
 * Checks VRCReader, which reads recipe-card text between BEGIN:VRECIPECARD and END:VRECIPECARD
 * lines into VRCRecipe values, and checks VRCRecipe itself. Tags set single values, ING, DIR and
 * NOTE lines add indexed items, and a DESCRIPTION may run over several lines between markers.
 * Damaged cards, damaged or oddly encoded files and very long lines are read as far as they can
 * be, and logged. The later tests reach the protected WorkingLines, through which a file is
 * decoded, checked and walked in pieces, and compare what it gives with reading the whole text in
 * one go.
 */
#include "VRCReader.h"

#include "IsEmpty.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// The body must end in its own line break, since the END line follows it directly.
QString card(const QString& body)
{
    return QStringLiteral("BEGIN:VRECIPECARD\nVERSION:1.0\n") + body + QStringLiteral("END:VRECIPECARD\n");
}

// Parses a string in one go; the later tests use it as the reference for reads done from files or
// in pieces.
QList<VRCRecipe> read(const QString& text)
{
    return VRCReader(text).vrcObjects();
}

QString dataPath(const char* name)
{
    return QStringLiteral(KITCHORA_TEST_DATA "/") + QLatin1String(name);
}

QStringList names(const QList<VRCRecipe>& recipes)
{
    QStringList result;
    for (const VRCRecipe& recipe : recipes)
        result.append(recipe.name());
    return result;
}

QStringList ingredientNames(const VRCRecipe& recipe)
{
    QStringList result;
    for (const VRCIngredient& ingredient : recipe.ingredients())
        result.append(ingredient.ingredientName());
    return result;
}

} // namespace

TEST(VRCReader, ReadsAWholeFile)
{
    VRCReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(dataPath("two_cards.vrc")));
    const QList<VRCRecipe> recipes = reader.vrcObjects();
    ASSERT_EQ(recipes.size(), 2);

    const VRCRecipe& soup = recipes[0];
    // A colon inside a value is kept, since only the first colon ends the tag.
    EXPECT_EQ(soup.name(), QStringLiteral("Lentil Soup: the best"));
    EXPECT_EQ(soup.onlineID(), QVariant(QStringLiteral("4711")));
    EXPECT_EQ(soup.category(), QStringLiteral("Soups"));
    EXPECT_EQ(soup.cuisine(), QStringLiteral("Middle Eastern"));
    EXPECT_EQ(soup.recipeDescription(),
        QStringLiteral("A warming soup for cold evenings.\n\nServe with lemon wedges."));
    EXPECT_EQ(soup.yield(), QStringLiteral("4 servings"));
    EXPECT_EQ(soup.cookTime(), QStringLiteral("45 minutes"));
    EXPECT_EQ(soup.kitchen(), QStringLiteral("Aunt Mira's kitchen"));
    EXPECT_FALSE(soup.rating().isValid());

    const QList<VRCIngredient> ingredients = soup.ingredients();
    ASSERT_EQ(ingredients.size(), 3);
    EXPECT_EQ(ingredientNames(soup), (QStringList { "olive oil", "red lentils", "onion" }));
    EXPECT_EQ(ingredients[0].measure(), QStringLiteral("2"));
    EXPECT_EQ(ingredients[0].measureType(), QStringLiteral("tablespoons"));
    EXPECT_EQ(ingredients[1].modifier(), QStringLiteral(""));
    EXPECT_EQ(ingredients[2].measureType(), QStringLiteral(""));
    EXPECT_EQ(ingredients[2].modifier(), QStringLiteral("large, chopped"));
    // displayString is the fifth field as written, while string() joins measure, measure type,
    // modifier and name with spaces, so the empty measure type leaves two spaces after "1".
    EXPECT_EQ(ingredients[2].displayString(), QStringLiteral("1 large onion; chopped"));
    EXPECT_EQ(ingredients[2].string(), QStringLiteral("1  large, chopped onion"));
    EXPECT_EQ(soup.directions(),
        (QStringList {
            "Warm the oil and soften the onion.", "Add the lentils and 5 cups water: simmer 30 minutes." }));
    EXPECT_EQ(soup.notes(), QStringList { "Keeps three days in the fridge." });

    const VRCRecipe& chicken = recipes[1];
    // The literal "(null)" is stored as read, yet isEmpty counts it as no value.
    EXPECT_EQ(chicken.category(), QStringLiteral("(null)"));
    EXPECT_TRUE(isEmpty(chicken.category()));
    EXPECT_TRUE(isEmpty(chicken.recipeDescription()));
    EXPECT_EQ(chicken.cookTime(), QStringLiteral("1 hour at 220\u00B0C"));
    ASSERT_EQ(chicken.ingredients().size(), 1);
    EXPECT_EQ(chicken.ingredients()[0].measureType(), QStringLiteral(""));
    EXPECT_TRUE(chicken.notes().isEmpty());
}

// One card body per row, and the value it must give under a property key.
TEST(VRCReader, SingleValueLines)
{
    struct Case {
        const char* body;
        const char* key;
        QVariant expected;
    };
    // A tag with no colon sets an empty value just as "NAME:" does. When a tag repeats, the last
    // line wins, and COOKTIME and CTIME fill the same key, so the later one counts. "%C2%B0" reads
    // as the degree sign, and spaces around a line are trimmed. Both marker pairs,
    // "<<start>>"/"<<end>>" and "<start<<"/">end>>", may span lines. Inside them each new line
    // loses its leading spaces, the break before the end marker is dropped, and text that looks
    // like a tag stays part of the value.
    const Case cases[] = {
        { "NAME:Soup: the best\n", "name", QStringLiteral("Soup: the best") },
        { "NAME:\n", "name", QStringLiteral("") },
        { "NAME\n", "name", QStringLiteral("") },
        { "NAME:First\nNAME:Second\n", "name", QStringLiteral("Second") },
        { "COOKTIME:20 min\n", "cookTime", QStringLiteral("20 min") },
        { "CTIME:25 min\n", "cookTime", QStringLiteral("25 min") },
        { "COOKTIME:20 min\nCTIME:25 min\n", "cookTime", QStringLiteral("25 min") },
        { "CTIME:25 min\nCOOKTIME:20 min\n", "cookTime", QStringLiteral("20 min") },
        { "YIELD:Bake at 180%C2%B0 for 1 loaf\n", "yield", QStringLiteral("Bake at 180\u00B0 for 1 loaf") },
        { "RATING:4\n", "rating", QStringLiteral("4") },
        { "ONLINEID:1234\n", "onlineID", QStringLiteral("1234") },
        { "CATEGORY:(null)\n", "category", QStringLiteral("(null)") },
        { "   KITCHEN:Home   \n", "kitchen", QStringLiteral("Home") },
        { "DESCRIPTION:<<start>>One line.<<end>>\n", "recipeDescription", QStringLiteral("One line.") },
        { "DESCRIPTION:<<start>>First part\nsecond part<<end>>\n", "recipeDescription",
            QStringLiteral("First part\nsecond part") },
        { "DESCRIPTION:<start<<First part\r\nsecond part>end>>\n", "recipeDescription",
            QStringLiteral("First part\r\nsecond part") },
        { "DESCRIPTION:<<start>>\n  Para one.\n\nPara two.\n<<end>>\n", "recipeDescription",
            QStringLiteral("\nPara one.\n\nPara two.") },
        { "DESCRIPTION:<<start>>Has # and ING:1:x;y inside\nNAME:not a tag here<<end>>\nNAME:Real\n",
            "recipeDescription", QStringLiteral("Has # and ING:1:x;y inside\nNAME:not a tag here") },
        { "DESCRIPTION:<<start>>Stir.\nEND: serve hot\nBEGIN again<<end>>\n", "recipeDescription",
            QStringLiteral("Stir.\nEND: serve hot\nBEGIN again") },
        // A lost end marker: the value stops at the card's END line.
        { "NAME:Kept\nDESCRIPTION:<<start>>No end marker\nstill the description\n", "recipeDescription",
            QStringLiteral("No end marker\nstill the description") },
    };
    for (const Case& c : cases) {
        Log::Capture capture;
        const QList<VRCRecipe> recipes = read(card(QString::fromUtf8(c.body)));
        ASSERT_EQ(recipes.size(), 1) << c.body;
        EXPECT_EQ(recipes[0].valueForKey(QLatin1String(c.key)), c.expected) << c.body;
    }
}

TEST(VRCReader, ItemsArePlacedByIndex)
{
    struct Case {
        const char* body;
        QStringList directions;
    };
    // Indices order the items but are not positions. Gaps close, so 2, 7 and 1 give three items,
    // and equal indices keep file order. Later colons stay in the text, and spaces around the
    // index are allowed. The rows expect -4 first, then the unreadable "x", then 1, and an index
    // too long for any integer after 1.
    const Case cases[] = {
        { "DIR:3:c\nDIR:1:a\nDIR:2:b\n", { "a", "b", "c" } },
        { "DIR:2:b\nDIR:7:c\nDIR:1:a\n", { "a", "b", "c" } },
        { "DIR:2:first two\nDIR:1:a\nDIR:2:second two\n", { "a", "first two", "second two" } },
        { "DIR:2:Heat: gently\n", { "Heat: gently" } },
        { "DIR:x:no number\nDIR:-4:negative\nDIR:1:one\n", { "negative", "no number", "one" } },
        { "DIR:99999999999999999999:huge\nDIR:1:one\n", { "one", "huge" } },
        { "DIR: 2 :two\nDIR:1:one\n", { "one", "two" } },
        { "DIR:1:\n", { "" } },
    };
    for (const Case& c : cases) {
        Log::Capture capture;
        const QList<VRCRecipe> recipes = read(card(QString::fromUtf8(c.body)));
        ASSERT_EQ(recipes.size(), 1) << c.body;
        EXPECT_EQ(recipes[0].directions(), c.directions) << c.body;
    }

    // ING and NOTE lines are ordered by index the same way.
    const QList<VRCRecipe> recipes
        = read(card(QStringLiteral("ING:3:;;;c;\nING:1:;;;a;\nING:2:;;;b;\nNOTE:2:later\nNOTE:1:sooner\n")));
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(ingredientNames(recipes[0]), (QStringList { "a", "b", "c" }));
    EXPECT_EQ(recipes[0].notes(), (QStringList { "sooner", "later" }));
}

TEST(VRCReader, IngredientFields)
{
    Log::Capture capture;
    // Semicolons split an ING value into measure, measure type, modifier, name and display text.
    // Four fields are the fewest accepted, and a missing fifth reads as empty. A line of five
    // "(null)" fields equals a default VRCIngredient.
    const QList<VRCRecipe> recipes = read(card(QStringLiteral("ING:1:1;cup;sifted;flour\n"
                                                              "ING:2:2;;;eggs;2 eggs; beaten; cold\n"
                                                              "ING:3:(null);(null);(null);(null);(null)\n"
                                                              "ING:4:1;cup;flour\n"
                                                              "ING:no fields\n"
                                                              "DIR:no index\n"
                                                              "NOTE:no index\n")));
    ASSERT_EQ(recipes.size(), 1);
    const QList<VRCIngredient> ingredients = recipes[0].ingredients();
    ASSERT_EQ(ingredients.size(), 3);
    EXPECT_EQ(ingredients[0], VRCIngredient(QStringList { "1", "cup", "sifted", "flour", "" }));
    EXPECT_EQ(ingredients[0].displayString(), QStringLiteral(""));
    EXPECT_EQ(ingredients[1].displayString(), QStringLiteral("2 eggs; beaten; cold"));
    EXPECT_EQ(ingredients[2], VRCIngredient());
    // That default's measure is an empty string, not a null QString.
    EXPECT_FALSE(ingredients[2].measure().isNull());
    // Short ING lines, and DIR or NOTE lines without an index, are logged with their text after
    // the tag and then skipped.
    EXPECT_TRUE(capture.contains(QStringLiteral("Bad ingredient line, too few pieces: 4:1;cup;flour")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Bad ingredient line, too few pieces: no fields")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Bad direction line, no index: no index")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Bad note line, no index: no index")));
    EXPECT_TRUE(recipes[0].directions().isEmpty());
}

TEST(VRCReader, UnusableLinesAreLoggedAndSkipped)
{
    Log::Capture capture;
    // TOTALTIME is among allTags yet is logged as unhandled, like a continuation line that has no
    // tag. A blank line logs "Trimmed empty line". Lines starting with "#" are skipped without a
    // log, even when they hold a marker.
    const QList<VRCRecipe> recipes = read(card(QStringLiteral("NAME:Bread\n"
                                                              "TOTALTIME:3 hours\n"
                                                              "   \n"
                                                              "# a comment with <<start>> in it\n"
                                                              "#NAME:Not this\n"
                                                              "DIR:1:Mix the dough\n"
                                                              "and let it rise\n")));
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0].name(), QStringLiteral("Bread"));
    EXPECT_EQ(recipes[0].directions(), QStringList { "Mix the dough" });
    EXPECT_TRUE(capture.contains(QStringLiteral("Unhandled tag: <TOTALTIME> in line: TOTALTIME:3 hours")));
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Unhandled tag: <and let it rise> in line: and let it rise")));
    EXPECT_TRUE(capture.contains(QStringLiteral("VRCReader: Trimmed empty line")));
    EXPECT_FALSE(capture.contains(QStringLiteral("comment")));
}

// Damage to one card never costs the cards around it.
TEST(VRCReader, DamagedCardsNeverSwallowTheirNeighbours)
{
    struct Case {
        QString text;
        QStringList names;
        QString logged;
    };
    // Each row gives the text, the names that must survive and a fragment of the expected log
    // line. A card that never reaches END is dropped when a new BEGIN or the end of the text
    // comes. Text outside any card and an END that closes nothing are logged and ignored. An open
    // marker stops at its card's END or, with no END, at the next BEGIN, which costs that card but
    // not the next.
    const Case cases[] = {
        { card("NAME:A\nDESCRIPTION:<<start>>lost end marker\n") + card("NAME:B\n"), { "A", "B" },
            "no end marker" },
        { QStringLiteral("BEGIN:VRECIPECARD\nNAME:A\nDESCRIPTION:<start<<lost\n") + card("NAME:B\n"), { "B" },
            "the open card has no END line" },
        { QStringLiteral("BEGIN:VRECIPECARD\nNAME:Half\n") + card("NAME:B\n"), { "B" },
            "the open card has no END line" },
        { card("NAME:A\n") + QStringLiteral("BEGIN:VRECIPECARD\nNAME:Unfinished\n"), { "A" },
            "the text ends inside a card" },
        { QStringLiteral("END:VRECIPECARD\n") + card("NAME:A\n") + QStringLiteral("END:VRECIPECARD\n"),
            { "A" }, "closes no card" },
        { QStringLiteral("Dear friend, here it is:\nNAME:Stray\n") + card("NAME:A\n")
                + QStringLiteral("NAME:After\nDIR:1:After\n"),
            { "A" }, "outside a card" },
        { card("NAME:A\nDESCRIPTION:<<start>>ends at the next card's BEGIN\n").remove("END:VRECIPECARD\n")
                + card("NAME:B\n"),
            { "B" }, "no end marker" },
    };
    for (const Case& c : cases) {
        Log::Capture capture;
        const QList<VRCRecipe> recipes = read(c.text);
        EXPECT_EQ(names(recipes), c.names) << c.text.toStdString();
        EXPECT_TRUE(capture.contains(c.logged))
            << c.text.toStdString() << capture.lines().join('|').toStdString();
    }

    // Lines after an END line do not reach the card it closed.
    const QList<VRCRecipe> recipes = read(card("NAME:A\n") + QStringLiteral("NAME:After\nDIR:1:After\n"));
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0].name(), QStringLiteral("A"));
    EXPECT_TRUE(recipes[0].directions().isEmpty());
}

TEST(VRCReader, DamagedFiles)
{
    struct Case {
        const char* file;
        QStringList names;
        QString logged;
    };
    // Bytes that are not UTF-8 send the reader to ASCII, and the expected names carry one U+FFFD
    // where each accented letter stood. A byte-order mark selects UTF-16, and binary data still
    // yields the one card found in it.
    const Case cases[] = {
        { "truncated.vrc", { "Flatbread" }, "the text ends inside a card" },
        { "mixed_endings.vrc", { "Pancakes", "Syrup" }, QString() },
        { "tags_without_values.vrc", { "" }, "Bad ingredient line, too few pieces" },
        { "invalid_utf8.vrc", { "Cr\uFFFDme br\uFFFDl\uFFFDe", "Bad \uFFFD( sequence" },
            "read as ASCII with 4 bytes replaced" },
        { "utf16_bom.vrc", { "Crème brûlée" }, QString() },
        { "garbage.bin", { "Survivor" }, "read as ASCII" },
    };
    for (const Case& c : cases) {
        Log::Capture capture;
        VRCReader reader;
        ASSERT_TRUE(reader.initWithContentsOfFile(dataPath(c.file))) << c.file;
        const QList<VRCRecipe> recipes = reader.vrcObjects();
        EXPECT_EQ(names(recipes), c.names) << c.file;
        // A row with an empty fragment checks only the names, not that nothing was logged.
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(capture.contains(c.logged))
                << c.file << ": " << capture.lines().join('|').toStdString();
        }
    }
}

TEST(VRCReader, MixedLineEndingsKeepEveryField)
{
    VRCReader reader;
    Log::Capture capture;
    ASSERT_TRUE(reader.initWithContentsOfFile(dataPath("mixed_endings.vrc")));
    const QList<VRCRecipe> recipes = reader.vrcObjects();
    ASSERT_EQ(recipes.size(), 2);
    // A description broken by two lone carriage returns keeps both inside its value.
    EXPECT_EQ(recipes[0].recipeDescription(), QStringLiteral("Light and\r\rfluffy."));
    EXPECT_EQ(ingredientNames(recipes[0]), (QStringList { "flour", "egg" }));
    EXPECT_EQ(recipes[0].directions(), (QStringList { "Whisk.", "Fry." }));
}

TEST(VRCReader, EveryTagWithoutAValue)
{
    Log::Capture capture;
    VRCReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(dataPath("tags_without_values.vrc")));
    const QList<VRCRecipe> recipes = reader.vrcObjects();
    ASSERT_EQ(recipes.size(), 1);
    const VRCRecipe& recipe = recipes[0];
    // Every single-value key reads as an empty string rather than an invalid QVariant, and no list
    // gains an item.
    for (const char* key : { "name", "category", "cuisine", "recipeDescription", "yield", "cookTime",
             "kitchen", "rating", "onlineID" })
        EXPECT_EQ(recipe.valueForKey(QLatin1String(key)), QVariant(QStringLiteral(""))) << key;
    EXPECT_TRUE(recipe.ingredients().isEmpty());
    EXPECT_TRUE(recipe.directions().isEmpty());
    EXPECT_TRUE(recipe.notes().isEmpty());
}

TEST(VRCReader, VeryLongLine)
{
    // Each line is 10 * 1024 * 1024 characters. The name must come through whole, and the unusable
    // line of '<' characters must be logged exactly once, in a message under 1000 characters.
    const QString longName(10 * 1024 * 1024, QChar(u'x'));
    const QString garbageLine(10 * 1024 * 1024, QChar(u'<'));
    Log::Capture capture;
    const QList<VRCRecipe> recipes = read(
        card(QStringLiteral("NAME:") + longName + QStringLiteral("\n") + garbageLine + QStringLiteral("\n"))
        + card(QStringLiteral("NAME:Next\n")));
    ASSERT_EQ(recipes.size(), 2);
    EXPECT_EQ(recipes[0].name().size(), longName.size());
    EXPECT_EQ(recipes[1].name(), QStringLiteral("Next"));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_LT(capture.lines()[0].size(), 1000);
}

TEST(VRCReader, FilesThatCannotBeRead)
{
    Log::Capture capture;
    // The reader starts with the text "kept". Both a missing file and the data folder itself make
    // initWithContentsOfFile return false and leave that text as it was.
    VRCReader reader(QStringLiteral("kept"));
    EXPECT_FALSE(reader.initWithContentsOfFile(dataPath("no_such_file.vrc")));
    EXPECT_FALSE(reader.initWithContentsOfFile(QStringLiteral(KITCHORA_TEST_DATA)));
    EXPECT_EQ(reader.string(), QStringLiteral("kept"));
    EXPECT_TRUE(capture.contains(QStringLiteral("no_such_file.vrc")));
}

TEST(VRCReader, TildeMeansTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previousHome = qgetenv("HOME");
    // HOME points at a temporary folder so that "~/card.vrc" resolves there. It is restored before
    // the ASSERT below, so a failed load cannot leave HOME changed for later tests.
    qputenv("HOME", home.path().toUtf8());
    QFile file(home.filePath(QStringLiteral("card.vrc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(card(QStringLiteral("NAME:At home\n")).toUtf8());
    file.close();

    VRCReader reader;
    const bool loaded = reader.initWithContentsOfFile(QStringLiteral("~/card.vrc"));
    qputenv("HOME", previousHome);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(names(reader.vrcObjects()), QStringList { "At home" });
}

TEST(VRCReader, TagTables)
{
    const VRCReader reader;
    // The order of allTags is compared as well as its content. quickKeyTranslationTags maps ten
    // tags to property keys, CTIME among them.
    EXPECT_EQ(reader.allTags(),
        (QStringList { "BEGIN", "VERSION", "NAME", "ONLINEID", "CATEGORY", "CUISINE", "DESCRIPTION", "YIELD",
            "COOKTIME", "CTIME", "TOTALTIME", "KITCHEN", "RATING", "ING", "DIR", "NOTE", "END" }));
    EXPECT_EQ(reader.quickKeyTranslationTags().size(), 10);
    EXPECT_EQ(reader.quickKeyTranslationTags().value("CTIME"), QStringLiteral("cookTime"));
    EXPECT_EQ(reader.quickKeyTranslationTags().value("DESCRIPTION"), QStringLiteral("recipeDescription"));
}

namespace
{

// Reaches the pieces a reader that stops early builds on.
class BatchingReader : public VRCReader
{
public:
    using VRCReader::WorkingLines;
    using VRCReader::workingLines;
};

} // namespace

// Cutting the text after any END line and reading both parts gives what one whole read gives.
TEST(VRCReader, RemainderKeepsTheOriginalLineBreaks)
{
    QFile file(dataPath("two_cards.vrc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The appended cards end their lines with "\r\n" and with lone "\r", and a lone "\r" also sits
    // between them, so cuts fall after each kind of break.
    const QString text = QString::fromUtf8(file.readAll())
        + card("NAME:Third\r\nDESCRIPTION:<<start>>a\r\n\r\n b<<end>>\r\n") + QStringLiteral("\r")
        + card("NAME:Fourth\rDIR:1:x\r");
    Log::Capture capture;
    const QList<VRCRecipe> whole = read(text);
    ASSERT_EQ(whole.size(), 4);

    // Splits the string itself into working lines, without any file behind it.
    const BatchingReader::WorkingLines working = BatchingReader::workingLines(text);
    // The lines are walked with the degree escapes read.
    const QString walked = QString(text).replace(QStringLiteral("%C2%B0"), QStringLiteral("\u00B0"));
    int cuts = 0;
    qsizetype i = 0;
    // has(i + 1) is false on the last line, so no cut follows the final END, and only three of the
    // four END lines are cut after.
    for (; working.has(i + 1); ++i) {
        if (!working.line(i).startsWith(VRCEndTag))
            continue;
        // remainderFrom gives the text after line i with its original breaks, which must be a
        // suffix of the walked text.
        const QString rest = working.remainderFrom(i + 1);
        EXPECT_TRUE(walked.endsWith(rest));
        // The part before the cut is the walked text less what sizeLeftFrom counts after it. The
        // two reads joined must equal the whole read.
        const QList<VRCRecipe> before = read(walked.left(walked.size() - working.sizeLeftFrom(i + 1)));
        EXPECT_EQ(before + read(rest), whole) << i;
        ++cuts;
    }
    EXPECT_EQ(cuts, 3);
    // Past the last line the remainder is empty.
    EXPECT_EQ(working.remainderFrom(i + 1), QString());
}

// A file's text is decoded a piece at a time: its lines, cards and rest are those of its whole
// decoded text, wherever lines, line breaks and characters of several bytes fall against the
// pieces, and what is left of it only shrinks, to nothing at the end.
TEST(VRCReader, FileReadInPiecesGivesWhatItsWholeTextGives)
{
    QString text;
    // Cards are added until the text passes 1536 * 1024 characters. Every third card uses "\r\n",
    // and a run of i % 97 two-byte é characters shifts where those characters fall against the
    // pieces.
    for (int i = 0; text.size() < 1536 * 1024; ++i) {
        const QString end = i % 3 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        text += QStringLiteral("BEGIN:VRECIPECARD") + end + QStringLiteral("NAME:Crème brûlée %1").arg(i)
            + end + QStringLiteral("DESCRIPTION:<<start>>A custard ") + QString(i % 97, u'é') + end
            + QStringLiteral("  baked at 150%C2%B0<<end>>") + end
            + QStringLiteral("ING:1:1;cup;(null);Cream;1 cup Cream") + end
            + QStringLiteral("DIR:1:Bake at 300%C2%B0F.") + end + QStringLiteral("END:VRECIPECARD") + end;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A UTF-8 byte-order mark goes in front. textSize counts it, as the file size does, yet
    // string() below must equal the text without it.
    file.write("\xEF\xBB\xBF" + text.toUtf8());
    file.close();

    BatchingReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(path));
    EXPECT_EQ(reader.textSize(), file.size());
    BatchingReader::WorkingLines pieces = reader.workingLines();
    const BatchingReader::WorkingLines whole = BatchingReader::workingLines(text);
    // left starts at the file's size. Each sizeLeftFrom may only shrink from it, and stays above
    // zero while a line remains.
    qsizetype left = reader.textSize();
    qsizetype i = 0;
    for (; whole.has(i); ++i) {
        ASSERT_TRUE(pieces.has(i)) << i;
        ASSERT_EQ(pieces.line(i), whole.line(i)) << i;
        EXPECT_GT(pieces.sizeLeftFrom(i), 0);
        EXPECT_LE(pieces.sizeLeftFrom(i), left) << i;
        left = pieces.sizeLeftFrom(i);
        // Every ten thousand lines the remainder is compared and forgetBefore drops the earlier
        // lines, so later lookups must not need them.
        if (i % 10000 == 9999) {
            EXPECT_EQ(pieces.remainderFrom(i), whole.remainderFrom(i)) << i;
            pieces.forgetBefore(i);
        }
    }
    EXPECT_FALSE(pieces.has(i));
    EXPECT_EQ(pieces.sizeLeftFrom(i), 0);

    // The cards read from pieces must equal one VRCReader over the decoded text.
    EXPECT_EQ(reader.vrcObjects(), VRCReader(text).vrcObjects());
    EXPECT_EQ(reader.string(), text);
}

// A long file's text is checked for UTF-8 a stretch at a time, so that a reader in batches never
// checks all of it at once; text that is not UTF-8 is then read whole as a short file is.
TEST(VRCReader, ALongFilesTextIsCheckedAStretchAtATime)
{
    // UTF-8 text with é in every card, built past 1200 * 1024 characters.
    QString text;
    // Over the 1 MB a file may have to be read whole.
    for (int i = 0; text.size() < 1200 * 1024; ++i)
        text += card(QStringLiteral("NAME:Crème %1\nDIR:1:Stir.\n").arg(i));
    const QByteArray utf8 = text.toUtf8();
    // The expected fallback reading turns each byte at or above 0x80 into one U+FFFD, so each
    // two-byte é becomes two.
    QString asAscii;
    asAscii.reserve(utf8.size());
    for (const char byte : utf8)
        asAscii += uchar(byte) < 0x80 ? QChar(QLatin1Char(byte)) : QChar(QChar::ReplacementCharacter);
    // Latin-1 from the first stretch on, with a direction longer than a piece of the file.
    const QByteArray latin1 = "BEGIN:VRECIPECARD\nNAME:Cr\xE9me 350%C2%B0\nDIR:1:"
        + QByteArray(300 * 1024, 'S') + "\nDIR:2:Serve\nEND:VRECIPECARD\n" + text.toLatin1();
    QString latin1Read;
    for (const char byte : latin1)
        latin1Read += uchar(byte) < 0x80 ? QChar(QLatin1Char(byte)) : QChar(QChar::ReplacementCharacter);
    // UTF-16 little endian: the mark FF FE, then each code unit low byte first.
    QByteArray utf16("\xFF\xFE");
    for (const QChar unit : text) {
        utf16.append(char(unit.unicode() & 0xFF));
        utf16.append(char(unit.unicode() >> 8));
    }
    constexpr qsizetype stretch = 256 * 1024;
    // The expected calls are the byte count divided by the stretch, rounded up; a 600000-byte file
    // would need (600000 + 262143) / 262144, that is 3. The seven added bytes, "NOTE:", one é byte
    // and a break, fail the check only in the last stretch, and the whole text then reads as
    // ASCII. A byte-order mark, or a first stretch that is not UTF-8, settles the check on the
    // first call.
    const struct {
        const char* what;
        QByteArray bytes;
        QString read;
        // The stretches checked before the check is done.
        qsizetype stretches;
    } cases[] = {
        { "UTF-8", utf8, text, (utf8.size() + stretch - 1) / stretch },
        { "a Latin-1 byte in its last stretch", utf8 + "NOTE:\xE9\n",
            asAscii + QStringLiteral("NOTE:\uFFFD\n"), (utf8.size() + 7 + stretch - 1) / stretch },
        { "UTF-16 with a byte-order mark", utf16, text, 1 },
        { "Latin-1 from its first stretch", latin1, latin1Read, 1 },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        Log::Capture log;
        VRCReader reader;
        ASSERT_TRUE(reader.initWithContentsOfFile(path));
        qsizetype stretches = 1;
        // checkText returns true once the check is done, and textSize keeps the file's byte count
        // until then. The loop counts calls, bounded by c.stretches + 1 so that a check that never
        // finishes still ends.
        for (; !reader.checkText(stretch) && stretches <= c.stretches; ++stretches)
            EXPECT_EQ(reader.textSize(), c.bytes.size());
        EXPECT_EQ(stretches, c.stretches);
        // Once the check is done, another call with a zero budget reports done.
        EXPECT_TRUE(reader.checkText(0));
        EXPECT_EQ(reader.string(), c.read);
        EXPECT_EQ(names(reader.vrcObjects()), names(read(c.read)));
    }
}

// A line longer than a piece of the file is walked to its end a stretch at a time, as much as the
// work allowed at once, and gives the lines a walk in one go gives, whole or kept shortened,
// wherever its line breaks, markers and characters fall against the stretches.
TEST(VRCReader, LongLinesAreWalkedAStretchAtATime)
{
    constexpr qsizetype piece = 256 * 1024; // what the reader reads at once
    // longest is the length lines are kept to when shortening is on; kept set to 0 below leaves
    // them whole.
    constexpr qsizetype longest = 160000;
    const QByteArray eAcute = QStringLiteral("é").toUtf8();
    // In the DIR:2 line, "DIR:2:" plus piece + 3 * 4096 - 7 z's makes 6 + 262144 + 12288 - 7 =
    // 274431 bytes before its "\r". That "\r" is therefore byte 274432, the last of the third
    // 4096-byte stretch past the first piece.
    const QByteArray lines[] = {
        "BEGIN:VRECIPECARD\n",
        "NAME:" + QByteArray(300000, 'N') + "\r\n",
        "DIR:1:<<start>>" + QByteArray(200000, 's') + "<<end>>" + QByteArray(100000, 's') + "\n",
        // The start kept is cut back to where a character begins.
        "  NOTE:2:" + eAcute.repeated(150000) + "\n",
        // A carriage return inside: two lines, read whole.
        "NOTE:1:" + QByteArray(140000, 'x') + "\r" + QByteArray(140000, 'y') + "\n",
        // The terminator's carriage return ends a stretch of 4096 bytes.
        "DIR:2:" + QByteArray(piece + 3 * 4096 - 1 - 6, 'z') + "\r\n",
        // Lines that end in a carriage return alone, a long one and many short ones.
        "DIR:3:" + QByteArray(300000, 'r') + "\r",
        QByteArray("NOTE:9:cr\r").repeated(30000),
        "END:VRECIPECARD\n",
        // The last line has no terminator.
        "NAME:" + QByteArray(300000, 'q'),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long lines.vrc"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QByteArray& line : lines)
            file.write(line);
    }
    BatchingReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(path));
    // The expected lines when shortened to longest: text cut to longest characters with the
    // terminator kept, and the cut DIR:1 line ending in "<<start>><<end>>". The two halves of the
    // NOTE:1 line are short enough to stay whole.
    const QString shortened[]
        = { QStringLiteral("NAME:") + QString(longest - 5, u'N') + QStringLiteral("\r\n"),
              QStringLiteral("DIR:1:<<start>>") + QString(longest - 15, u's')
                  + QStringLiteral("<<start>><<end>>\n"),
              QStringLiteral("NOTE:2:") + QString((longest - 1 - 7) / 2, u'é') + QStringLiteral("\n"),
              QStringLiteral("NOTE:1:") + QString(140000, u'x') + QStringLiteral("\r"),
              QString(140000, u'y') + QStringLiteral("\n"),
              QStringLiteral("DIR:2:") + QString(longest - 6, u'z') + QStringLiteral("\r\n"),
              QStringLiteral("DIR:3:") + QString(longest - 6, u'r') + QStringLiteral("\r") };
    // The 30000 short "NOTE:9:cr\r" lines follow the BEGIN line and the seven shortened ones.
    constexpr qsizetype returns = 30000;
    const QString endLines[]
        = { QStringLiteral("END:VRECIPECARD\n"), QStringLiteral("NAME:") + QString(longest - 5, u'q') };
    // Two budgets, 4096 and 70001, so stretches end both on and off 4096-byte boundaries, each
    // with and without shortening.
    for (const qsizetype kept : { qsizetype(0), longest }) {
        for (const qsizetype work : { qsizetype(4096), qsizetype(70001) }) {
            SCOPED_TRACE(testing::Message() << "lines kept to " << kept << ", " << work << " at once");
            // whole is the reference, walked freely; stepped advances only through ready calls.
            BatchingReader::WorkingLines whole = reader.workingLines();
            BatchingReader::WorkingLines stepped = reader.workingLines();
            whole.setLongestLine(kept);
            stepped.setLongestLine(kept);
            qsizetype calls = 0;
            qsizetype i = 0;
            for (;; ++i) {
                // Each ready call gets a fresh budget of work bytes; calls counts the calls that
                // still left the line unready.
                for (qsizetype left = work; !stepped.ready(i, left); left = work)
                    ++calls;
                if (!whole.has(i))
                    break;
                ASSERT_TRUE(stepped.has(i)) << i;
                ASSERT_EQ(stepped.line(i), whole.line(i)) << i;
                const qsizetype many = i - qsizetype(std::size(shortened)) - 1;
                if (many >= 0 && many < returns) {
                    EXPECT_EQ(stepped.line(i), QStringLiteral("NOTE:9:cr\r")) << i;
                } else if (kept > 0 && many >= returns) {
                    EXPECT_EQ(stepped.line(i), endLines[many - returns]) << i;
                } else if (kept > 0 && i > 0) {
                    EXPECT_EQ(stepped.line(i), shortened[i - 1]) << i;
                }
            }
            EXPECT_FALSE(stepped.has(i));
            // 1 BEGIN line, 7 long lines, 30000 NOTE:9 lines, END and the last NAME make 30010
            // lines.
            EXPECT_EQ(i, qsizetype(std::size(shortened)) + 1 + returns + 2);
            // Each line longer than a piece is walked past it a stretch of `work` bytes at a time.
            qsizetype stretches = 0;
            for (const QByteArray& line : lines) {
                // A line with a carriage return before its last two bytes splits into short lines,
                // so the NOTE:1 line and the NOTE:9 block add nothing. The 300007-byte NAME line
                // at work 4096 adds (300007 - 262144) / 4096, that is 9.
                const bool oneLine = !line.left(line.size() - 2).contains('\r');
                stretches += oneLine && line.size() > piece ? (line.size() - piece) / work : 0;
            }
            EXPECT_GE(calls, stretches);
        }
    }
}

TEST(VRCRecipe, ListsAndValues)
{
    VRCRecipe recipe;
    // The index given to addDirection is a sort key, not a list position: "b2" at index 1 lands
    // after the "b" already there.
    recipe.addDirection(QStringLiteral("b"), 1);
    recipe.addDirection(QStringLiteral("a"), 0);
    recipe.addDirection(QStringLiteral("b2"), 1);
    EXPECT_EQ(recipe.directions(), (QStringList { "a", "b", "b2" }));
    recipe.setDirections({ QStringLiteral("x"), QStringLiteral("y") });
    // After setDirections, index -1 still sorts ahead of the set directions.
    recipe.addDirection(QStringLiteral("first"), -1);
    EXPECT_EQ(recipe.directions(), (QStringList { "first", "x", "y" }));

    EXPECT_TRUE(recipe.setValue(QStringLiteral("Soup"), QStringLiteral("name")));
    // setValue returns false for a key the recipe does not know; an unset known key reads as an
    // invalid QVariant.
    EXPECT_FALSE(recipe.setValue(QStringLiteral("x"), QStringLiteral("picture")));
    EXPECT_EQ(recipe.valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("Soup")));
    EXPECT_FALSE(recipe.valueForKey(QStringLiteral("category")).isValid());
    EXPECT_EQ(recipe.valueForKeyPath(QStringLiteral("directions")).toStringList().size(), 3);
}

// Names and lines holding placeholders are logged as written, not filled in by the log's own numbers.
TEST(VRCReader, PlaceholdersInFileNamesAndLinesAreLoggedAsWritten)
{
    // The name holds both numbered and printf-style placeholders, in the file name and in the
    // card's NAME.
    const QString name = QStringLiteral("Pie %1 and %2 %n %s");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = QDir(folder.path()).filePath(name + QStringLiteral(".vrc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not UTF-8: one Latin-1 byte.
    file.write(card(QStringLiteral("NAME:") + name + QStringLiteral("\n")).toUtf8() + "\xe9\n");
    file.close();

    Log::Capture capture;
    VRCReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(path));
    EXPECT_TRUE(capture.contains(path + QStringLiteral(" is not UTF-8 text")))
        << qPrintable(capture.lines().join(u'\n'));
    ASSERT_EQ(reader.vrcObjects().size(), 1);
    EXPECT_EQ(reader.vrcObjects().first().name(), name);

    // A long unusable line is logged shortened, its placeholders untouched.
    capture.clear();
    // The line is 407 characters, "<%1 %2>" plus 400 'x'. The log must show its start and that
    // length, with the placeholders left as they are.
    const QString line = QStringLiteral("<%1 %2>") + QString(400, u'x');
    read(card(line + u'\n'));
    EXPECT_TRUE(capture.contains(QStringLiteral("<%1 %2>xxx")));
    EXPECT_TRUE(capture.contains(QStringLiteral("(%1 characters)").arg(line.size())));
}
