/*
 * Tests how a recipe is laid out as an attributed card and how an edited card is taken back into
 * the recipe's values. describe() flattens a card into readable stretches tagged with their value,
 * index, placeholder, label and heading attributes. runOf and itemRunOf find the ranges that the
 * edits replace or delete. The fixture builds a filled recipe, and settle() flushes changes,
 * clears the undo history and rebuilds the card, so that each case starts from a known card. Cases
 * cover placeholders, hidden empty fields, caching, debug labels, the time row, pasting, one-step
 * undo and runs that name no field.
 */
#include "CardFixture.h"
#include "ConstantManager.h"
#include "FontNames.h"
#include "IsEmpty.h"
#include "RecipeCardAttributes.h"
#include "RecipeIngredientMO.h"
#include "TextAttachment.h"
#include "UserDefaults.h"

#include <QColor>
#include <QFont>
#include <functional>

namespace
{

// These expected foreground colours, a mid gray, a darker gray and a lighter gray, are compared
// exactly with the colours on the card.
const QColor kGray = QColor::fromRgbF(0.5, 0.5, 0.5);
const QColor kDarkGray = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
const QColor kLightGray = QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);

// The card as a list of stretches that share their card attributes, each written as its text
// (line ends as "/", tabs as ">", attachments as "[rule]" or "[button title]") followed by the
// attributes it carries: v= value key path, #= index, ph placeholder (or ph= a button's list),
// l= label value, h heading.
QStringList describe(const AttributedString& card)
{
    // Runs arrive split on every attribute, font and colour included. Runs whose described tags
    // match the previous part are merged into it, so the output changes only where the tags
    // change.
    QStringList parts;
    QString previousTags;
    card.enumerateAttributesInRange(
        Range { 0, card.length() }, [&](const QVariantMap& a, Range range, bool&) {
            QString text;
            // Each character is translated for reading. A newline becomes /, a tab becomes >, and
            // the attachment character becomes [rule] for a line cell or otherwise its button
            // title in brackets.
            for (const QChar c : card.string().mid(range.location, range.length)) {
                if (c == u'\n')
                    text += u'/';
                else if (c == u'\t')
                    text += u'>';
                else if (c == QChar(NSAttachmentCharacter)) {
                    const auto attachment = a.value(NSAttachmentAttributeName).value<TextAttachment>();
                    text += attachment.cell == TextAttachment::Cell::Line ? QStringLiteral("[rule]")
                                                                          : u'[' + attachment.title + u']';
                } else
                    text += c;
            }
            QStringList tags;
            if (a.contains(RVValueAttribute))
                tags << QStringLiteral("v=") + a.value(RVValueAttribute).toString();
            if (a.contains(RVIndexAttribute))
                tags << u'#' + a.value(RVIndexAttribute).toString();
            if (a.contains(RVPlaceholderAttribute)) {
                const QString value = a.value(RVPlaceholderAttribute).toString();
                // A placeholder whose value is the attribute's own name marks placeholder text and
                // is shown as ph. Any other value names the list a button adds to, for example
                // ph=baseIngredient.name.
                tags << (value == RVPlaceholderAttribute ? QStringLiteral("ph")
                                                         : QStringLiteral("ph=") + value);
            }
            if (a.contains(RVLabelAttribute))
                tags << QStringLiteral("l=") + a.value(RVLabelAttribute).toString();
            if (a.contains(RVHeadingAttribute))
                tags << QStringLiteral("h");
            const QString joined = tags.join(u' ');
            // Text with the same tags is inserted before the previous part's brace, or at its end
            // when it has none. For example, two untagged newlines become the single part //.
            if (!parts.isEmpty() && joined == previousTags) {
                parts.last().insert(
                    parts.last().indexOf(u'{') < 0 ? parts.last().size() : parts.last().indexOf(u'{'), text);
                return;
            }
            // previousTags changes only when a new part starts, so merging compares with the part
            // just written.
            previousTags = joined;
            parts << (joined.isEmpty() ? text : text + u'{' + joined + u'}');
        });
    return parts;
}

// Readable in a failure message.
std::string joined(const QStringList& parts)
{
    // The parts are joined with a visible separator, so that a single mismatched stretch stands
    // out in the message.
    return parts.join(QStringLiteral(" | ")).toStdString();
}

QColor colorAt(const AttributedString& card, qsizetype index)
{
    // An absent attribute gives an invalid QVariant, which converts to a default, invalid QColor.
    return card.attributeAtIndex(NSForegroundColorAttributeName, index).value<QColor>();
}

QFont fontAt(const AttributedString& card, qsizetype index)
{
    return card.attributeAtIndex(NSFontAttributeName, index).value<QFont>();
}

// The range of the first stretch carrying the attribute with this value.
Range runOf(const AttributedString& card, const QString& attribute, const QVariant& value)
{
    // The loop walks run by run over the longest effective range of the attribute and jumps to
    // each run's end, so every run is compared once. When no run matches, a non-fatal failure is
    // recorded and an empty range at 0 is returned.
    for (qsizetype i = 0; i < card.length();) {
        Range range;
        const QVariant here
            = card.attributeAtIndexLongestEffectiveRange(attribute, i, &range, { 0, card.length() });
        // The value must match exactly, for example RVYieldLabelAttribute for the yield label's
        // run.
        if (here == value)
            return range;
        // The next run starts where this one ends, which moves the loop past the whole run.
        i = maxRange(range);
    }
    ADD_FAILURE() << "no run " << attribute.toStdString() << "=" << value.toString().toStdString();
    return { 0, 0 };
}

// The range of the item run of a list with this index.
Range itemRunOf(const AttributedString& card, const QString& keyPath, int index)
{
    for (qsizetype i = 0; i < card.length();) {
        Range range;
        const QVariant here
            = card.attributeAtIndexLongestEffectiveRange(RVValueAttribute, i, &range, { 0, card.length() });
        // The key path alone cannot tell the items apart, since every direction carries
        // directions.text. The index is therefore read at the run's first character, and a value
        // that is not a number reads as 0.
        if (here.toString() == keyPath && card.attributeAtIndex(RVIndexAttribute, i).toInt() == index)
            return range;
        i = maxRange(range);
    }
    ADD_FAILURE() << "no item run " << keyPath.toStdString() << " #" << index;
    return { 0, 0 };
}

class RecipeCardTest : public CardFixture
{
protected:
    // A recipe as a user leaves it after typing: name, yield, category, three lists.
    RecipeMO* filledRecipe()
    {
        // The two ingredient lines are added empty and then given their text with setString.
        RecipeMO* recipe = bareRecipe(QStringLiteral("Pancakes"));
        recipe->setValueForKey(QStringLiteral("4"), QStringLiteral("yield"));
        recipe->setValueForKey(QStringLiteral("Breakfast"), QStringLiteral("category"));
        addIngredient(recipe, 1, {}, {}, {}, {}, {});
        addIngredient(recipe, 2, {}, {}, {}, {}, {});
        line(recipe, 1)->setString(QStringLiteral("1 cup flour"));
        line(recipe, 2)->setString(QStringLiteral("2 eggs"));
        addItem(recipe, QStringLiteral("Direction"), 1, QStringLiteral("Mix."));
        addItem(recipe, QStringLiteral("Direction"), 2, QStringLiteral("Rest."));
        addItem(recipe, QStringLiteral("Direction"), 3, QStringLiteral("Fry."));
        addItem(recipe, QStringLiteral("Note"), 1, QStringLiteral("Serve hot."));
        return recipe;
    }

    // The index counts from 1. QList::value returns null past the end, and dynamic_cast keeps
    // null, so a missing line gives a null pointer.
    static RecipeIngredientMO* line(RecipeMO* recipe, int index)
    {
        return dynamic_cast<RecipeIngredientMO*>(
            recipe->sortedItemsForKey(QStringLiteral("ingredients")).value(index - 1));
    }

    static QStringList lines(const RecipeMO* recipe)
    {
        // Each line is written as index, colon and text, for example 1:1 cup flour, so both the
        // order and the numbering are checked.
        QStringList result;
        for (ManagedObject* item : recipe->sortedItemsForKey(QStringLiteral("ingredients")))
            result << item->valueForKey(QStringLiteral("index")).toString() + u':'
                    + dynamic_cast<RecipeIngredientMO*>(item)->string();
        return result;
    }

    // A recipe with no undo history and a fresh card.
    void settle(RecipeMO* recipe)
    {
        // The clock step and processPendingChanges run before the undo stack is cleared, so their
        // changes do not remain undoable. A later canUndo or undo therefore sees only the step
        // under test. Marking the recipe dirty and asking for the card then rebuilds it.
        clock.advance(0);
        context->processPendingChanges();
        undoManager.removeAllActions();
        recipe->setDirty(true);
        recipe->attributedString();
    }
};

TEST_F(RecipeCardTest, NewRecipeWhileEditingShowsEveryPlaceholder)
{
    auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipe);
    // With editing on, every empty field shows its placeholder text, labels included.
    recipe->setValueForKey(true, QStringLiteral("editing"));
    const AttributedString card = recipe->attributedString();

    // Each label carries its label attribute's name as its value, and headings carry only h. Every
    // list shows one placeholder item #1 even though it has no items, and the notes item follows a
    // tab and a bullet.
    EXPECT_EQ(joined(describe(card)),
        joined(QStringList {
            "Untitled Recipe{v=name ph}",
            "/",
            "Description{v=recipeDescription ph}",
            "//",
            "from{l=RVKitchenLabelAttribute}",
            " ",
            "Chef's Name{v=kitchen.name ph}",
            "/",
            "time{l=RVTotalTimeLabelAttribute}",
            " ",
            "Cook Time{v=totalTime ph}",
            "/",
            "yield{l=RVYieldLabelAttribute}",
            " ",
            "Yield{v=yield ph}",
            "//",
            "category{l=RVCategoryLabelAttribute}",
            " ",
            "Category{v=category.name ph}",
            "/",
            "cuisine{l=RVCuisineLabelAttribute}",
            " ",
            "Cuisine{v=cuisine.name ph}",
            "//",
            "ingredients{h}",
            "/",
            "Ingredient{v=baseIngredient.name #1 ph}",
            "//",
            "directions{h}",
            "/",
            "Direction{v=directions.text #1 ph}",
            "//[rule]/",
            "notes:{h}",
            ">\u2022 ",
            "Note{v=notes.text #1 ph}",
            "///",
        }));

    const QString text = card.string();
    // The title uses the bold display font at 18 and labels use it at 12. Placeholders are gray,
    // labels and headings dark gray, and list item placeholders light gray.
    EXPECT_EQ(fontAt(card, 0), FontNames::fontWithName(RVBoldDisplayFont, 18));
    EXPECT_EQ(colorAt(card, 0), kGray);
    const qsizetype label = text.indexOf(QStringLiteral("from"));
    EXPECT_EQ(fontAt(card, label), FontNames::fontWithName(RVBoldDisplayFont, 12));
    EXPECT_EQ(colorAt(card, label), kDarkGray);
    EXPECT_EQ(colorAt(card, text.indexOf(QStringLiteral("Chef's Name"))), kGray);
    EXPECT_EQ(colorAt(card, text.indexOf(QStringLiteral("ingredients"))), kDarkGray);
    EXPECT_EQ(colorAt(card, text.indexOf(QStringLiteral("Direction"))), kLightGray);

    // The short field's wrapped lines start after its label, without tab stops.
    const auto style
        = card.attributeAtIndex(NSParagraphStyleAttributeName, label + 6).value<ParagraphStyle>();
    // The style was read at label + 6. The word from is 4 characters and is followed by a space,
    // so offset 5 is the first character of Chef's Name and offset 6 lies inside that value.
    EXPECT_GT(style.headIndent, 0);
    EXPECT_TRUE(style.tabStops.isEmpty());
    EXPECT_DOUBLE_EQ(style.lineSpacing, RecipeMO::defaultParagraphStyle().lineSpacing);
    const auto notes
        = card.attributeAtIndex(NSParagraphStyleAttributeName, text.indexOf(QStringLiteral("Note")))
              .value<ParagraphStyle>();
    // Wrapped note lines are indented by 65, while the first line starts at 0, where the tab and
    // bullet sit.
    EXPECT_DOUBLE_EQ(notes.headIndent, 65.0);
    EXPECT_DOUBLE_EQ(notes.firstLineHeadIndent, 0);
}

TEST_F(RecipeCardTest, NewRecipeNotEditedHidesEmptyFieldsAndOffersButtons)
{
    auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipe);
    const AttributedString card = recipe->attributedString();

    // Without editing, empty fields and their labels disappear and leave only blank lines. The
    // empty ingredient and direction lists show buttons whose ph value names the list they add to,
    // and no notes section appears.
    EXPECT_EQ(joined(describe(card)),
        joined(QStringList {
            "Untitled Recipe{v=name ph}",
            "////",
            "ingredients{h}",
            "/",
            "[add ingredients...]{ph=baseIngredient.name}",
            "//",
            "directions{h}",
            "/",
            "[add directions...]{ph=directions.text}",
            "//[rule]/",
        }));
    // The heading is gray here, not the dark gray it has while editing.
    EXPECT_EQ(colorAt(card, card.string().indexOf(QStringLiteral("ingredients"))), kGray);
}

TEST_F(RecipeCardTest, FilledRecipeNotEditedShowsOnlyItsValues)
{
    RecipeMO* recipe = filledRecipe();
    // A second note shows how a later note is set out: a line end, two tabs and a bullet.
    addItem(recipe, QStringLiteral("Note"), 2, QStringLiteral("Keeps a day."));
    const AttributedString card = recipe->attributedString();

    // Each direction gets a number and a period in front, and ingredients get none. Every item's #
    // is its position in its list.
    EXPECT_EQ(joined(describe(card)),
        joined(QStringList {
            "Pancakes{v=name}",
            "//",
            "yield{l=RVYieldLabelAttribute}",
            " ",
            "4{v=yield}",
            "//",
            "category{l=RVCategoryLabelAttribute}",
            " ",
            "Breakfast{v=category.name}",
            "//",
            "ingredients{h}",
            "/",
            "1 cup flour{v=baseIngredient.name #1}",
            "/",
            "2 eggs{v=baseIngredient.name #2}",
            "//",
            "directions{h}",
            "/1. ",
            "Mix.{v=directions.text #1}",
            "/2. ",
            "Rest.{v=directions.text #2}",
            "/3. ",
            "Fry.{v=directions.text #3}",
            "//[rule]/",
            "notes:{h}",
            ">\u2022 ",
            "Serve hot.{v=notes.text #1}",
            "/>>\u2022 ",
            "Keeps a day.{v=notes.text #2}",
            "///",
        }));
    EXPECT_EQ(fontAt(card, 0), FontNames::fontWithName(RVBoldDisplayFont, 18));
    // The filled title carries no foreground colour at all, unlike the gray of a placeholder.
    EXPECT_FALSE(card.attributeAtIndex(NSForegroundColorAttributeName, 0).isValid());
    EXPECT_EQ(colorAt(card, card.string().indexOf(QStringLiteral("yield"))), kGray);
}

TEST_F(RecipeCardTest, LoneYieldIsFollowedByTwoBlankLines)
{
    RecipeMO* recipe = bareRecipe(QStringLiteral("Soup"));
    recipe->setValueForKey(QStringLiteral("4"), QStringLiteral("yield"));
    // Three newlines between yield 4 and ingredients mean the yield line ends and is followed by
    // two blank lines.
    EXPECT_TRUE(recipe->string().startsWith(QStringLiteral("Soup\n\nyield 4\n\n\ningredients\n")))
        << recipe->string().toStdString();
}

TEST_F(RecipeCardTest, CardIsCachedUntilTheRecipeChanges)
{
    RecipeMO* recipe = filledRecipe();
    // The first call builds the card, caches it and clears the dirty flag.
    const AttributedString first = recipe->attributedString();
    EXPECT_TRUE(recipe->isCached());
    EXPECT_FALSE(recipe->isDirty());

    // A stale cache is served while nothing marks the recipe dirty or drops the cache.
    recipe->setPrimitiveValue(QStringLiteral("Waffles"), QStringLiteral("name"));
    // The card still equals the first one, which shows it was returned from the cache and not
    // rebuilt from the new name.
    EXPECT_EQ(recipe->attributedString(), first);

    // The dirty flag makes the next string() rebuild from Waffles and then clear the flag again.
    recipe->setDirty(true);
    EXPECT_TRUE(recipe->string().startsWith(QStringLiteral("Waffles\n")));
    EXPECT_FALSE(recipe->isDirty());

    // Turning editing on changes the card without setDirty: the kitchen placeholder now appears.
    recipe->setValueForKey(true, QStringLiteral("editing"));
    EXPECT_TRUE(recipe->string().contains(QStringLiteral("Chef's Name")));
}

TEST_F(RecipeCardTest, DebugModeShowsTheOnlineIdentifierAndTakingBackIgnoresIt)
{
    // The debug flag is set before the recipe is built, so that its card opens with label runs for
    // the online identifier and the editing state.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("KRDebugMode"));
    RecipeMO* recipe = filledRecipe();
    recipe->setValueForKey(77, QStringLiteral("onlineID"));
    recipe->setValueForKey(true, QStringLiteral("editing"));
    settle(recipe);
    const AttributedString card = recipe->attributedString();
    // Only the first four parts are compared: the title, a line end, the identifier and the
    // editing label.
    EXPECT_EQ(joined(describe(card).mid(0, 4)),
        joined(QStringList {
            "Pancakes{v=name}", "/", "77{l=onlineID}", " (Editing:YES){l=EditingLabelAttribute}" }));

    MutableAttributedString edited(card);
    // The yield run is looked up in edited, not in card, because a replacement can shift later
    // ranges. Here 77 and 12 have the same length. Taking back then keeps 77, since a label run is
    // not a field, but stores yield 6.
    edited.replaceCharactersInRange(
        runOf(card, RVLabelAttribute, QStringLiteral("onlineID")), QStringLiteral("12"));
    edited.replaceCharactersInRange(
        runOf(edited, RVValueAttribute, QStringLiteral("yield")), QStringLiteral("6"));
    recipe->setAttributedString(edited);
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("onlineID")).toLongLong(), 77);
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("6"));
}

// One edit of the card of filledRecipe() while it is edited, and what the recipe shows after.
struct TakeBackCase {
    // Names the case for SCOPED_TRACE.
    const char* name;
    // Changes a copy of the freshly built card.
    std::function<void(MutableAttributedString&)> edit;
    // Asserts on the recipe after the edited card is taken back.
    std::function<void(RecipeMO*)> check;
};

void replaceRun(
    MutableAttributedString& card, const QString& attribute, const QVariant& value, const QString& text)
{
    // When no run carries the value, runOf records a failure and this replaces an empty range at
    // 0.
    card.replaceCharactersInRange(runOf(card, attribute, value), text);
}

// What the text view does when a field is emptied: its placeholder stands in.
void emptyField(MutableAttributedString& card, const QString& keyPath, const QString& placeholder)
{
    const Range run = runOf(card, RVValueAttribute, keyPath);
    // The placeholder text also gets RVPlaceholderAttribute set to its own name, the same value
    // that describe() shows as ph.
    card.replaceCharactersInRange(run, placeholder);
    card.addAttribute(
        RVPlaceholderAttribute, RVPlaceholderAttribute, Range { run.location, placeholder.size() });
}

void deleteItemLine(MutableAttributedString& card, const QString& keyPath, int index)
{
    const Range run = itemRunOf(card, keyPath, index);
    // The number in front of a direction and the line end after it go too.
    const qsizetype start = card.string().lastIndexOf(u'\n', run.location) + 1;
    card.deleteCharactersInRange(Range { start, maxRange(run) + 1 - start });
}

TEST_F(RecipeCardTest, TakingBackAnEditedCardChangesWhatTheEditNames)
{
    // Each case applies one edit and checks only the value it names, so a change to an unrelated
    // field stays visible as a failure in another case.
    const TakeBackCase cases[] = {
        { "label text is not a field",
            [](auto& card) {
                // The yield label's run is found by its label value, RVYieldLabelAttribute.
                replaceRun(card, RVLabelAttribute, RVYieldLabelAttribute, QStringLiteral("serves"));
            },
            [](RecipeMO* r) {
                EXPECT_EQ(r->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("4"));
            } },
        { "text after the label is the field",
            [](auto& card) {
                replaceRun(card, RVValueAttribute, QStringLiteral("yield"), QStringLiteral("6 stacks"));
            },
            [](RecipeMO* r) {
                EXPECT_EQ(r->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("6 stacks"));
            } },
        { "category text links the category of that name",
            [](auto& card) {
                replaceRun(card, RVValueAttribute, QStringLiteral("category.name"), QStringLiteral("Brunch"));
            },
            [](RecipeMO* r) {
                EXPECT_EQ(
                    r->valueForKeyPath(QStringLiteral("category.name")).toString(), QStringLiteral("Brunch"));
            } },
        { "typing into the kitchen placeholder makes the kitchen",
            [](auto& card) {
                const Range run = runOf(card, RVValueAttribute, QStringLiteral("kitchen.name"));
                card.replaceCharactersInRange(run, QStringLiteral("Grandma"));
                // Removing the placeholder attribute over the 7 characters of Grandma marks the
                // text as typed rather than as placeholder, and taking back then creates the
                // kitchen with that name.
                card.removeAttribute(RVPlaceholderAttribute, Range { run.location, 7 });
            },
            [](RecipeMO* r) {
                EXPECT_EQ(
                    r->valueForKeyPath(QStringLiteral("kitchen.name")).toString(), QStringLiteral("Grandma"));
            } },
        { "emptied category is unlinked",
            [](auto& card) { emptyField(card, QStringLiteral("category.name"), QStringLiteral("Category")); },
            [](RecipeMO* r) { EXPECT_EQ(r->objectForKey(QStringLiteral("category")), nullptr); } },
        { "emptied title keeps the name",
            [](auto& card) { emptyField(card, QStringLiteral("name"), QStringLiteral("Untitled Recipe")); },
            [](RecipeMO* r) {
                // An emptied title, showing only its placeholder, leaves the stored name as it was
                // instead of taking Untitled Recipe.
                EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Pancakes"));
            } },
        { "renamed title",
            [](auto& card) {
                replaceRun(card, RVValueAttribute, QStringLiteral("name"), QStringLiteral("Crepes"));
            },
            [](RecipeMO* r) {
                EXPECT_EQ(r->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Crepes"));
            } },
        { "two of three directions deleted",
            [](auto& card) {
                // itemRunOf searches again after each deletion, so the shifted positions do not
                // matter. The remaining Rest. comes back renumbered as 1.
                deleteItemLine(card, QStringLiteral("directions.text"), 3);
                deleteItemLine(card, QStringLiteral("directions.text"), 1);
            },
            [](RecipeMO* r) {
                EXPECT_EQ(itemTexts(r, QStringLiteral("directions")), QStringList { "1:Rest." });
            } },
        { "edited ingredient line is parsed",
            [](auto& card) {
                // The replaced run is parsed again, so the amount becomes 3. The line count stays
                // at two, which shows the edited line was reused and no new ingredient was added.
                card.replaceCharactersInRange(itemRunOf(card, QStringLiteral("baseIngredient.name"), 2),
                    QStringLiteral("3 large eggs"));
            },
            [](RecipeMO* r) {
                ASSERT_EQ(lines(r), (QStringList { "1:1 cup flour", "2:3 large eggs" }));
                EXPECT_EQ(line(r, 2)->amount(), QStringLiteral("3"));
                EXPECT_EQ(r->objectsForKey(QStringLiteral("ingredients")).size(), 2);
            } },
        { "every ingredient line deleted leaves the placeholder",
            [](auto& card) {
                deleteItemLine(card, QStringLiteral("baseIngredient.name"), 2);
                // With both lines gone, the recipe keeps one empty line at index 1, which the card
                // shows as its placeholder.
                deleteItemLine(card, QStringLiteral("baseIngredient.name"), 1);
            },
            [](RecipeMO* r) { EXPECT_EQ(lines(r), QStringList { "1:" }); } },
        { "edited note",
            [](auto& card) {
                const Range run = itemRunOf(card, QStringLiteral("notes.text"), 1);
                card.replaceCharactersInRange(run, QStringLiteral("Use buttermilk."));
            },
            [](RecipeMO* r) {
                EXPECT_EQ(itemTexts(r, QStringLiteral("notes")), QStringList { "1:Use buttermilk." });
            } },
    };

    // Each case starts from its own freshly filled recipe, in editing mode and settled, so no case
    // sees another case's edit.
    for (const TakeBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecipeMO* recipe = filledRecipe();
        recipe->setValueForKey(true, QStringLiteral("editing"));
        settle(recipe);
        MutableAttributedString card(recipe->attributedString());
        c.edit(card);
        recipe->setAttributedString(card);
        // Taking back any of these edits drops the cached card.
        EXPECT_FALSE(recipe->isCached());
        c.check(recipe);
    }
}

// A card read from a file or a peer brings only its cook time; the time row shows the recipe's one
// time, and what is typed there (or emptied) is that time for the page and for every peer.
TEST_F(RecipeCardTest, TheTimeRowShowsTheRecipesTimeAndTypingThereSetsIt)
{
    // The three times are set with setPrimitiveValue. An empty string and an invalid QVariant are
    // distinct cases here. row is the text expected after time when not editing.
    struct Shown {
        QVariant totalTime;
        QVariant cookTime;
        QString row; // the time row's value text; "" when the row is not shown
        QVariant prepTime = {};
    };
    // For example, an empty total time with a cook time of 1 hour shows 1 hour, a total time of 45
    // minutes wins over the cook time, and a cook time absent shows the preparation time. The last
    // two rows show no time row.
    const Shown shown[] = {
        { "", "1 hour", "1 hour" },
        { "", QVariant(), "20 minutes", "20 minutes" },
        { "", "1 hour", "1 hour", "20 minutes" },
        { QVariant(), "1 hour", "1 hour" },
        { "45 minutes", "1 hour", "45 minutes" },
        { "", "(null)", "" },
        { "", QVariant(), "" },
    };
    for (const Shown& c : shown) {
        SCOPED_TRACE(c.row.toStdString());
        RecipeMO* recipe = filledRecipe();
        recipe->setPrimitiveValue(c.totalTime, QStringLiteral("totalTime"));
        recipe->setPrimitiveValue(c.cookTime, QStringLiteral("cookTime"));
        recipe->setPrimitiveValue(c.prepTime, QStringLiteral("prepTime"));
        settle(recipe);
        const QString text = recipe->string();
        // The row must appear exactly when row is non-empty. The trailing newline stops a longer
        // value from passing as a match.
        EXPECT_EQ(text.contains(QStringLiteral("time ") + c.row + u'\n'), !c.row.isEmpty())
            << text.toStdString();
        recipe->setValueForKey(true, QStringLiteral("editing"));
        const AttributedString card = recipe->attributedString();
        // While editing, the totalTime run always exists: it shows the value, or the Cook Time
        // placeholder when no row is shown.
        const Range row = runOf(card, RVValueAttribute, QStringLiteral("totalTime"));
        EXPECT_EQ(card.string().mid(row.location, row.length),
            c.row.isEmpty() ? QStringLiteral("Cook Time") : c.row);
    }

    struct Edit {
        const char* name;
        std::function<void(MutableAttributedString&)> edit;
        QVariant totalTime;
        QVariant cookTime;
    };
    // Each edit starts from an empty total time and a cook time of 1 hour. The expected values are
    // what valueForKey returns after taking back; a typed time sets both times.
    const Edit edits[] = {
        { "another field edited leaves the time as it was",
            [](auto& card) {
                replaceRun(card, RVValueAttribute, QStringLiteral("yield"), QStringLiteral("6"));
            },
            QString(""), QStringLiteral("1 hour") },
        { "a typed time is the recipe's time",
            [](auto& card) {
                replaceRun(card, RVValueAttribute, QStringLiteral("totalTime"), QStringLiteral("45 minutes"));
            },
            QStringLiteral("45 minutes"), QStringLiteral("45 minutes") },
        { "an emptied time does not bring the cook time back",
            [](auto& card) { emptyField(card, QStringLiteral("totalTime"), QStringLiteral("Cook Time")); },
            QString(""), QVariant() },
    };
    for (const Edit& c : edits) {
        SCOPED_TRACE(c.name);
        RecipeMO* recipe = filledRecipe();
        recipe->setPrimitiveValue(QString(""), QStringLiteral("totalTime"));
        recipe->setPrimitiveValue(QStringLiteral("1 hour"), QStringLiteral("cookTime"));
        recipe->setValueForKey(true, QStringLiteral("editing"));
        settle(recipe);
        MutableAttributedString card(recipe->attributedString());
        c.edit(card);
        recipe->setAttributedString(card);
        // QVariant equality tells an empty string apart from an invalid value, so an emptied time
        // must leave cookTime invalid, not empty.
        EXPECT_EQ(recipe->valueForKey(QStringLiteral("totalTime")), c.totalTime);
        EXPECT_EQ(recipe->valueForKey(QStringLiteral("cookTime")), c.cookTime);
        recipe->setValueForKey(false, QStringLiteral("editing"));
        const QString text = recipe->string();
        // Without editing, the time row is shown only while a cook time remains.
        EXPECT_EQ(text.contains(QStringLiteral("time ")), !isEmpty(c.cookTime)) << text.toStdString();

        // The time changes with the rest of the edit, as one undo step.
        context->processPendingChanges();
        // Changes are processed before the undo so the edit forms a step, and again afterwards so
        // that the restored values are read. Both times then return to their starting values.
        undoManager.undo();
        context->processPendingChanges();
        EXPECT_EQ(recipe->valueForKey(QStringLiteral("totalTime")), QVariant(QString("")));
        EXPECT_EQ(recipe->valueForKey(QStringLiteral("cookTime")), QVariant(QStringLiteral("1 hour")));
    }

    // A preparation time shown in the row and emptied there is gone.
    RecipeMO* recipe = filledRecipe();
    // The total time is empty and no cook time is set, so the row shows the preparation time of 20
    // minutes.
    recipe->setPrimitiveValue(QString(""), QStringLiteral("totalTime"));
    recipe->setPrimitiveValue(QStringLiteral("20 minutes"), QStringLiteral("prepTime"));
    recipe->setValueForKey(true, QStringLiteral("editing"));
    settle(recipe);
    MutableAttributedString card(recipe->attributedString());
    emptyField(card, QStringLiteral("totalTime"), QStringLiteral("Cook Time"));
    recipe->setAttributedString(card);
    recipe->setValueForKey(false, QStringLiteral("editing"));
    // Emptying the row clears the preparation time it showed, and no time row remains.
    EXPECT_TRUE(isEmpty(recipe->valueForKey(QStringLiteral("prepTime"))));
    EXPECT_FALSE(recipe->string().contains(QStringLiteral("time "))) << recipe->string().toStdString();
}

TEST_F(RecipeCardTest, TakingBackTheSameTextChangesNothing)
{
    auto* recipe = dynamic_cast<RecipeMO*>(insert(QStringLiteral("Recipe")));
    ASSERT_TRUE(recipe);
    recipe->setValueForKey(true, QStringLiteral("editing"));
    settle(recipe);
    // A new recipe is marked with defaultValues; this must still hold after the take-back that
    // does nothing.
    ASSERT_TRUE(recipe->valueForKey(QStringLiteral("defaultValues")).toBool());

    // Same text, different attributes: still nothing to take.
    MutableAttributedString card(recipe->attributedString());
    // Stripping every value attribute leaves the same characters but no field runs.
    card.removeAttribute(RVValueAttribute, Range { 0, card.length() });
    recipe->setAttributedString(card);
    context->processPendingChanges();
    // No undo action and a kept cache show that nothing was written to the recipe.
    EXPECT_FALSE(undoManager.canUndo());
    EXPECT_TRUE(recipe->valueForKey(QStringLiteral("defaultValues")).toBool());
    EXPECT_TRUE(recipe->isCached());
}

TEST_F(RecipeCardTest, PastedCopyOfALineIsInsertedAndNothingIsLost)
{
    struct Case {
        const char* name;
        int copied; // index of the copied line
        int afterLine; // pasted after this line
        QStringList expected;
    };
    const Case cases[] = {
        { "after the last line", 1, 3, { "1:Mix.", "2:Rest.", "3:Fry.", "4:Mix." } },
        { "between two lines", 1, 2, { "1:Mix.", "2:Rest.", "3:Mix.", "4:Fry." } },
        { "before the first line", 3, 0, { "1:Fry.", "2:Mix.", "3:Rest.", "4:Fry." } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecipeMO* recipe = filledRecipe();
        recipe->setValueForKey(true, QStringLiteral("editing"));
        settle(recipe);
        MutableAttributedString card(recipe->attributedString());
        const QString keyPath = QStringLiteral("directions.text");
        // The copy is the item run alone with its attributes, so the pasted text carries the same
        // #index as the line it came from.
        const AttributedString copy = card.attributedSubstringFromRange(itemRunOf(card, keyPath, c.copied));
        qsizetype at = 0;
        // afterLine 0 pastes just after the newline before item 1. That is the start of its line,
        // ahead of the number in front of it.
        if (c.afterLine == 0) {
            const Range first = itemRunOf(card, keyPath, 1);
            at = card.string().lastIndexOf(u'\n', first.location) + 1;
        } else {
            // Otherwise the paste goes one past the end of that item's run, after the newline that
            // ends its line.
            at = maxRange(itemRunOf(card, keyPath, c.afterLine)) + 1;
        }
        MutableAttributedString pasted(copy);
        // The appended newline makes the pasted copy a line of its own.
        pasted.appendAttributedString(AttributedString(QStringLiteral("\n")));
        card.insertAttributedString(pasted, at);

        recipe->setAttributedString(card);
        // A duplicated index does not drop either line: all four texts survive, renumbered in card
        // order.
        EXPECT_EQ(itemTexts(recipe, QStringLiteral("directions")), c.expected);
    }

    // The same for ingredient lines, whose copy carries the parsed line's index.
    RecipeMO* recipe = filledRecipe();
    // This part runs without editing, so the card shows only the two filled lines.
    settle(recipe);
    MutableAttributedString card(recipe->attributedString());
    const QString keyPath = QStringLiteral("baseIngredient.name");
    MutableAttributedString pasted(card.attributedSubstringFromRange(itemRunOf(card, keyPath, 1)));
    pasted.appendAttributedString(AttributedString(QStringLiteral("\n")));
    card.insertAttributedString(pasted, maxRange(itemRunOf(card, keyPath, 2)) + 1);
    recipe->setAttributedString(card);
    ASSERT_EQ(lines(recipe), (QStringList { "1:1 cup flour", "2:2 eggs", "3:1 cup flour" }));
    EXPECT_EQ(line(recipe, 3)->amount(), QStringLiteral("1"));
}

TEST_F(RecipeCardTest, TakingBackIsOneUndoStep)
{
    RecipeMO* recipe = filledRecipe();
    recipe->setValueForKey(true, QStringLiteral("editing"));
    settle(recipe);
    // Kept so that the rebuilt card after the undo can be compared with it character for
    // character.
    const QString before = recipe->string();

    MutableAttributedString card(recipe->attributedString());
    replaceRun(card, RVValueAttribute, QStringLiteral("name"), QStringLiteral("Crepes"));
    replaceRun(card, RVValueAttribute, QStringLiteral("category.name"), QStringLiteral("Brunch"));
    card.replaceCharactersInRange(
        itemRunOf(card, QStringLiteral("baseIngredient.name"), 1), QStringLiteral("2 cups milk"));
    // Four edits of different kinds are taken back together: the title, the linked category, an
    // ingredient line and a deleted direction.
    deleteItemLine(card, QStringLiteral("directions.text"), 2);
    recipe->setAttributedString(card);
    context->processPendingChanges();
    ASSERT_EQ(recipe->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Crepes"));
    ASSERT_EQ(itemTexts(recipe, QStringLiteral("directions")), (QStringList { "1:Mix.", "2:Fry." }));

    ASSERT_TRUE(undoManager.canUndo());
    undoManager.undo();
    context->processPendingChanges();
    // After one undo nothing is left to undo, which shows that all four changes formed a single
    // step.
    EXPECT_FALSE(undoManager.canUndo());
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Pancakes"));
    EXPECT_EQ(
        recipe->valueForKeyPath(QStringLiteral("category.name")).toString(), QStringLiteral("Breakfast"));
    EXPECT_EQ(lines(recipe), (QStringList { "1:1 cup flour", "2:2 eggs" }));
    EXPECT_EQ(
        itemTexts(recipe, QStringLiteral("directions")), (QStringList { "1:Mix.", "2:Rest.", "3:Fry." }));
    // setDirty forces a rebuild, so the string shows the undone values rather than the cached
    // card.
    recipe->setDirty(true);
    EXPECT_EQ(recipe->string(), before);
}

} // namespace

TEST_F(RecipeCardTest, ForeignRunsAndPlainTextChangeNoField)
{
    RecipeMO* recipe = filledRecipe();
    recipe->setValueForKey(true, QStringLiteral("editing"));
    settle(recipe);

    // Plain text carries no fields or headings: nothing to take.
    recipe->setAttributedString(AttributedString(QStringLiteral("Pancakes\nyield 12\n")));
    // The yield stays 4 and the three directions remain, because text with no field runs changes
    // nothing.
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("yield")).toString(), QStringLiteral("4"));
    EXPECT_EQ(itemTexts(recipe, QStringLiteral("directions")).size(), 3);

    // An ingredient line pasted into the title area, a run naming a key the recipe has no field
    // for, and a heading of no list.
    MutableAttributedString card(recipe->attributedString());
    // An ingredient run with an index that is not a number is inserted at the very start, in the
    // title area.
    const QVariantMap pastedLine { { RVValueAttribute, QStringLiteral("baseIngredient.name") },
        { RVIndexAttribute, QStringLiteral("not a number") } };
    card.insertAttributedString(AttributedString(QStringLiteral("2 eggs\n"), pastedLine), 0);
    card.insertAttributedString(AttributedString(QStringLiteral("x\n"),
                                    { { RVValueAttribute, QStringLiteral("managedObjectContext") } }),
        0);
    card.appendAttributedString(
        AttributedString(QStringLiteral("pantry\n"), { { RVHeadingAttribute, QStringLiteral("pantry") } }));
    recipe->setAttributedString(card);
    // None of the three foreign runs changes the name, the lines or the notes.
    EXPECT_EQ(recipe->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Pancakes"));
    EXPECT_EQ(lines(recipe), (QStringList { "1:1 cup flour", "2:2 eggs" }));
    EXPECT_EQ(itemTexts(recipe, QStringLiteral("notes")), QStringList { "1:Serve hot." });
}
