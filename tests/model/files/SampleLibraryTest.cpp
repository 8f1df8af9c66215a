/*
 * Checks the bundled sample library file. It is read as plain cards with VRCReader and into recipe
 * objects with VRCManagedObjectReader. The tests check that each card is complete, that every unit
 * it names is known, and that writing the objects back gives each card's text exactly. A write and
 * read-back round trip must also keep every field. Units are loaded once per process in SetUp,
 * because unit lookups and card times depend on them.
 */
#include "Log.h"
#include "ModelStoreFixture.h"
#include "RecipeMO.h"
#include "UnitsEngine.h"
#include "VRCManagedObjectReader.h"
#include "VRCManagedObjectWriter.h"
#include "VRCReader.h"

#include <QSet>

namespace
{

// The path is built from a source-directory macro given at build time.
const QString sampleLibrary = QStringLiteral(KITCHORA_SOURCE_DIR "/resources/sample/SampleLibrary.vrc");

class SampleLibraryTest : public ModelStoreFixture
{
protected:
    void SetUp() override
    {
        ModelStoreFixture::SetUp();
        makeCollection("RBCollectionKindMainLibrary");
        // A function-local static, so the units are loaded once for every test in the process.
        static const bool unitsLoaded = [] {
            UnitsEngine::defaultEngine().loadUnits(QString());
            return true;
        }();
        (void)unitsLoaded;
    }
};

// Text equal to "(null)" counts as no value, since the writer writes an empty note that way.
bool hasValue(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("(null)");
}

// The cards as the file holds them.
QStringList cardTexts(const QString& text)
{
    // Splitting drops the end marker, so it is added back; SkipEmptyParts drops the empty piece
    // after the last card. For example, "A END\nB END\n" gives two cards, each ending with its
    // marker.
    const QString end = "END:VRECIPECARD\n";
    QStringList cards = text.split(end, Qt::SkipEmptyParts);
    for (QString& card : cards)
        card += end;
    return cards;
}

// Used in failure messages: the type name, then the value, with lists joined by " | "; a value
// with no type shows as "invalid".
std::string shown(const QVariant& value)
{
    const QString text
        = value.typeId() == QMetaType::QStringList ? value.toStringList().join(" | ") : value.toString();
    return (QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid") + u' ' + text)
        .toStdString();
}

// Every field a recipe keeps that a card file can carry, as text.
QVariantMap fieldsOf(RecipeMO* recipe)
{
    // Related fields are read through key paths, and ingredient lines, directions and notes are
    // flattened in sorted order. Two recipes can then be compared key by key, and a failure names
    // the field that differs.
    QVariantMap fields;
    for (const char* key : { "name", "recipeDescription", "yield", "cookTime", "prepTime", "totalTime",
             "rating", "onlineID", "category.name", "cuisine.name", "kitchen.name", "image.data" })
        fields.insert(QString::fromLatin1(key), recipe->valueForKeyPath(QString::fromLatin1(key)));
    fields.insert("shown time", recipe->cardTime());
    QStringList lines;
    for (const ManagedObject* line : recipe->sortedItemsForKey("ingredients")) {
        QStringList parts;
        for (const char* key :
            { "index", "amount", "measure", "modifier", "baseIngredient.name", "displayString" })
            parts.append(line->valueForKeyPath(QString::fromLatin1(key)).toString());
        lines.append(parts.join(u';'));
    }
    fields.insert("ingredients", lines);
    for (const char* key : { "directions", "notes" }) {
        QStringList texts;
        for (const ManagedObject* item : recipe->sortedItemsForKey(QString::fromLatin1(key)))
            texts.append(item->valueForKey("index").toString() + u':' + item->valueForKey("text").toString());
        fields.insert(QString::fromLatin1(key), texts);
    }
    return fields;
}

} // namespace

TEST_F(SampleLibraryTest, EveryCardReadsAsACompleteRecipe)
{
    Log::Capture log;
    VRCReader plain;
    ASSERT_TRUE(plain.initWithContentsOfFile(sampleLibrary));
    const QList<VRCRecipe> cards = plain.vrcObjects();
    // At least 24 cards here; the round-trip test expects exactly 26.
    ASSERT_GE(cards.size(), 24);

    QSet<QString> names;
    for (const VRCRecipe& card : cards) {
        SCOPED_TRACE(card.name().toStdString());
        EXPECT_TRUE(hasValue(card.name()));
        // Names are unique across the whole file.
        EXPECT_FALSE(names.contains(card.name()));
        names.insert(card.name());
        for (const QString& value : { card.category(), card.cuisine(), card.yield(), card.kitchen() })
            EXPECT_TRUE(hasValue(value));
        EXPECT_GE(card.ingredients().size(), 3);
        for (const VRCIngredient& ingredient : card.ingredients())
            EXPECT_TRUE(hasValue(ingredient.ingredientName())) << ingredient.displayString().toStdString();
        EXPECT_GE(card.directions().size(), 2);
        for (const QString& direction : card.directions())
            EXPECT_TRUE(hasValue(direction));
    }

    VRCManagedObjectReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(sampleLibrary));
    const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
    ASSERT_EQ(recipes.size(), cards.size());

    // Every ingredient line finds its ingredient, and every unit it names is one of the known units.
    QSet<quint64> systems;
    for (const RecipeMO* recipe : recipes) {
        SCOPED_TRACE(recipe->valueForKey("name").toString().toStdString());
        for (const ManagedObject* line : recipe->sortedItemsForKey("ingredients")) {
            SCOPED_TRACE(line->valueForKey("displayString").toString().toStdString());
            EXPECT_TRUE(line->objectForKey("baseIngredient"));
            const QString measure = line->valueForKey("measure").toString();
            if (measure.isEmpty())
                continue;
            // Every unit a line names must resolve to a known, non-transient unit. Across the
            // library, both metric and US units must appear.
            const MeasurementUnitPtr unit = UnitsEngine::defaultEngine().unitForName(measure);
            ASSERT_TRUE(unit);
            EXPECT_FALSE(unit->isTransient());
            systems.insert(unit->system());
        }
    }
    EXPECT_TRUE(systems.contains(MeasurementUnit::SystemMetric));
    EXPECT_TRUE(systems.contains(MeasurementUnit::SystemUS));

    // The cards are written as the writer writes them, so every field came through as it stands. A
    // card without notes gains the empty note every recipe has, which the writer writes as "(null)".
    const QStringList texts = cardTexts(plain.string());
    ASSERT_EQ(texts.size(), recipes.size());
    VRCManagedObjectWriter writer;
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        QString written = writer.stringFromRecipeManagedObject(recipes[i]);
        if (!texts[i].contains("\nNOTE:"))
            written.remove("NOTE:1:(null)\n");
        EXPECT_EQ(written.toStdString(), texts[i].toStdString());
    }

    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
    // The objects read from the file must also save without errors.
    EXPECT_TRUE(save());
}

// Exported and opened again, every sample recipe comes back with every field it had, its time and
// rating included; the time is the one its card shows.
TEST_F(SampleLibraryTest, EveryRecipeExportedAndOpenedAgainIsTheSame)
{
    VRCManagedObjectReader reader;
    ASSERT_TRUE(reader.initWithContentsOfFile(sampleLibrary));
    const QList<RecipeMO*> recipes = reader.setOfManagedObjectsInContext(context.get());
    ASSERT_EQ(recipes.size(), 26);
    VRCReader plain;
    ASSERT_TRUE(plain.initWithContentsOfFile(sampleLibrary));
    const QList<VRCRecipe> cards = plain.vrcObjects();
    ASSERT_EQ(cards.size(), recipes.size());

    VRCManagedObjectWriter writer;
    for (qsizetype i = 0; i < recipes.size(); ++i) {
        RecipeMO* recipe = recipes[i];
        SCOPED_TRACE(recipe->valueForKey("name").toString().toStdString());
        // A card time of "(null)" or empty means no time: cardTime must be empty, and the recipe's
        // text must not contain a time line.
        const QString time = hasValue(cards[i].cookTime()) ? cards[i].cookTime() : QString();
        EXPECT_EQ(recipe->cardTime().toString(), time);
        EXPECT_EQ(recipe->string().contains("time " + time + u'\n'), !time.isEmpty());
        EXPECT_DOUBLE_EQ(recipe->valueForKey("rating").toDouble(), cards[i].rating().toDouble());

        const QString written = writer.stringFromRecipeManagedObject(recipe);
        // The written text is read back into the same context and must give exactly one recipe.
        const QList<RecipeMO*> again
            = VRCManagedObjectReader(written).setOfManagedObjectsInContext(context.get());
        ASSERT_EQ(again.size(), 1);
        const QVariantMap before = fieldsOf(recipe);
        const QVariantMap after = fieldsOf(again[0]);
        for (auto field = before.begin(); field != before.end(); ++field)
            EXPECT_EQ(after.value(field.key()), field.value())
                << field.key().toStdString() << ": " << shown(after.value(field.key())) << " against "
                << shown(field.value());
        // Writing the read-back recipe again must give the same text, so a second round trip
        // changes nothing.
        EXPECT_EQ(writer.stringFromRecipeManagedObject(again[0]).toStdString(), written.toStdString());
    }
    EXPECT_TRUE(save());
}
