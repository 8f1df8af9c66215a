// The standard items and their searches, the scale and change-ingredient sheets, the main menu
// "Recipe", the desktop's search tool, and menus turned into Qt menus.
#include "MenuEngineFixture.h"
#include "QtMenuBuilder.h"
#include "RecipeIngredientMO.h"
#include "ScaleSheet.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace
{

using MenuActionsTest = MenuEngineFixture;

// Each case pairs the user's text with its exact encoded search and definition URLs. The search
// joins words with '+' and the definition with '_', so two spaces give "++" and "__", and a
// newline becomes one separator. Non-ASCII characters appear as their percent-escaped UTF-8 bytes.
TEST_F(MenuActionsTest, WebSearchAndDefinitionURLsAreEscapedAsUtf8)
{
    const struct {
        const char* text;
        const char* search;
        const char* definition;
    } cases[] = {
        { "olive  oil", "https://duckduckgo.com/?q=olive++oil", "https://en.wikipedia.org/wiki/olive__oil" },
        { "crème brûlée", "https://duckduckgo.com/?q=cr%C3%A8me+br%C3%BBl%C3%A9e",
            "https://en.wikipedia.org/wiki/cr%C3%A8me_br%C3%BBl%C3%A9e" },
        { "½ cup", "https://duckduckgo.com/?q=%C2%BD+cup", "https://en.wikipedia.org/wiki/%C2%BD_cup" },
        { "350°F\nbake", "https://duckduckgo.com/?q=350%C2%B0F+bake",
            "https://en.wikipedia.org/wiki/350%C2%B0F_bake" },
        // Signs that mean something in a URL stay the user's text.
        { "C++ & a/b?", "https://duckduckgo.com/?q=C%2B%2B+%26+a%2Fb%3F",
            "https://en.wikipedia.org/wiki/C%2B%2B_%26_a%2Fb%3F" },
    };
    for (const auto& c : cases) {
        // The literals hold UTF-8 bytes, so fromUtf8 is needed to get the accented characters, '½'
        // and '°' into the QString intact.
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // toEncoded compares the escaped wire form byte for byte, not the decoded display text, so
        // a missing escape fails here.
        EXPECT_EQ(ContextualMenuEngine::webSearchURL(text).toEncoded(), QByteArray(c.search));
        EXPECT_EQ(ContextualMenuEngine::lookupTermURL(text).toEncoded(), QByteArray(c.definition));
    }
}

// Both hosts are read from the user defaults at call time. The term is added to an existing query
// with '&' (after "lang=en"), and it is put under a "wiki/" path on the lookup base.
TEST_F(MenuActionsTest, TheHostsComeFromTheDefaults)
{
    UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("https://search.example/find?lang=en"), KRWebSearchURL);
    UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("https://wiki.example/"), KRDefinitionLookupURL);
    EXPECT_EQ(ContextualMenuEngine::webSearchURL(QStringLiteral("pie")).toString(),
        QStringLiteral("https://search.example/find?lang=en&q=pie"));
    EXPECT_EQ(ContextualMenuEngine::lookupTermURL(QStringLiteral("pie")).toString(),
        QStringLiteral("https://wiki.example/wiki/pie"));
}

// Each standard item is performed once. Copy is recorded by the fixture as "copy <text>". Search
// and lookup each open one URL, in the order performed, built from the recipe's name and the
// default hosts.
TEST_F(MenuActionsTest, StandardItemsCarryTheTextToTheirActions)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Apple Pie"));
    const MenuModelPtr menu = engine->buildRecipeContextualMenu(pie);
    engine->performAction(item(menu, QStringLiteral("Copy to clipboard")));
    engine->performAction(item(menu, QStringLiteral("Search the web for \"Apple Pie\"")));
    engine->performAction(item(menu, QStringLiteral("Lookup definition of \"Apple Pie\"")));
    EXPECT_EQ(calls, QStringList({ "copy Apple Pie" }));
    // ASSERT rather than EXPECT, so opened[1] is never read when fewer URLs were opened.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://duckduckgo.com/?q=Apple+Pie"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("https://en.wikipedia.org/wiki/Apple_Pie"));
}

TEST_F(MenuActionsTest, DesktopSearchIsOfferedOnlyWithATool)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    const QString title = QStringLiteral("Search this computer for \"Pie\"");
    // With no search service registered in the fixture, the item is still listed but disabled.
    EXPECT_FALSE(enabled(engine->buildRecipeContextualMenu(pie), title));
    // The disabled item says why, in its tool tip.
    EXPECT_TRUE(
        item(engine->buildRecipeContextualMenu(pie), title).toolTip.contains("Neither KRunner nor Catfish"));
    // Asked anyway (a tool that went away): told, and logged.
    engine->performAction(item(engine->buildRecipeContextualMenu(pie), title));
    // Performing the unavailable item presents exactly one message rather than failing silently.
    EXPECT_EQ(presented, QStringList({ "Desktop search is currently unavailable" }));

    // Registering the KRunner bus name is enough for a menu built afterwards to enable the item
    // and clear its tool tip.
    registeredService = QStringLiteral("org.kde.krunner");
    const MenuModelPtr menu = engine->buildRecipeContextualMenu(pie);
    EXPECT_TRUE(enabled(menu, title));
    EXPECT_TRUE(item(menu, title).toolTip.isEmpty());
    engine->performAction(item(menu, title));
    // The item's action sends the text over the bus as a query, recorded as "bus query Pie".
    EXPECT_EQ(calls, QStringList({ "bus query Pie" }));
    // With the bus call failing, performing the item presents a second message, which brings the
    // count to two.
    busAnswers = false;
    engine->performAction(item(menu, title));
    EXPECT_EQ(presented.size(), 2);
}

// The tool is chosen from the injected Environment callbacks. KRunner is used when its service is
// registered, otherwise Catfish when findExecutable finds it, otherwise no tool: the name is empty
// and showSearchWindow returns false.
TEST(DesktopSearchTest, FindsKRunnerThenCatfish)
{
    const struct {
        const char* what;
        bool krunner;
        bool catfish;
        const char* tool;
    } cases[] = {
        { "Plasma", true, true, "KRunner" },
        { "Catfish installed", false, true, "Catfish" },
        { "neither", false, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList started;
        DesktopSearch::Environment environment;
        environment.serviceRegistered = [&](const QString&) { return c.krunner; };
        // Records service, path, method and argument joined by spaces. The interface argument is
        // ignored.
        environment.callBus = [&](const QString& service, const QString& path, const QString&,
                                  const QString& method, const QString& argument) {
            started.append(QStringList({ service, path, method, argument }).join(u' '));
            return true;
        };
        // An empty path means the program was not found, which is the case in every run without
        // Catfish.
        environment.findExecutable = [&](const QString& program) {
            return c.catfish ? QStringLiteral("/usr/bin/") + program : QString();
        };
        environment.startDetached = [&](const QString& program, const QStringList& arguments) {
            // Only the first argument and the last are recorded. The Catfish case therefore checks
            // that "--" comes before the text, so text starting with '-' is passed after the
            // separator.
            started.append(program + u' ' + arguments.mid(0, 1).join(u' ') + u' ' + arguments.last());
            return true;
        };
        const DesktopSearch search(environment);
        EXPECT_EQ(search.toolName(), QString::fromLatin1(c.tool));
        // `*c.tool != '\0'` is true exactly when a tool is expected, so a window is reported shown
        // only when there is a tool.
        EXPECT_EQ(search.showSearchWindow(QStringLiteral("-rf soup")), *c.tool != '\0');
        // In the "Plasma" case Catfish is also installed, yet only the single KRunner call may be
        // recorded.
        if (QLatin1String(c.tool) == QLatin1String("KRunner"))
            EXPECT_EQ(started, QStringList({ "org.kde.krunner /App query -rf soup" }));
        else if (QLatin1String(c.tool) == QLatin1String("Catfish"))
            EXPECT_EQ(started, QStringList({ "/usr/bin/catfish -- -rf soup" }));
        else
            EXPECT_TRUE(started.isEmpty());
    }
}

// Tags 1 to 4 give the fixed factors 0.5, 2, 3 and 4. Tag 5 reads the custom text, which may be a
// decimal, a mixed number with '½' or a fraction such as "3/4". Empty, zero, negative or
// non-numeric text is refused, and so are tags outside 1 to 5.
TEST(ScaleSheetTest, TagsAndCustomFactors)
{
    const struct {
        int tag;
        const char* custom;
        const char* factor; // nullptr: refused
    } cases[] = {
        { 1, "", "0.5" },
        { 2, "", "2" },
        { 3, "", "3" },
        { 4, "", "4" },
        { 5, "1.5", "1.5" },
        { 5, "1½", "1.5" },
        { 5, "3/4", "0.75" },
        { 5, "", nullptr },
        { 5, "0", nullptr },
        { 5, "-2", nullptr },
        { 5, "lots", nullptr },
        { 0, "", nullptr },
        { 9, "", nullptr },
    };
    for (const auto& c : cases) {
        // Both tag and custom text go in the trace, because several cases share tag 5.
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.custom);
        ScaleSheet sheet(ScaleSheet::Variant::Recipe);
        sheet.changeYieldPopup(c.tag);
        // The custom text is set after the tag in every case. With tags 1 to 4 it is empty and
        // must not matter.
        sheet.setCustomValue(QString::fromUtf8(c.custom));
        const std::optional<Decimal> factor = sheet.scaleFactor();
        EXPECT_EQ(factor.has_value(), c.factor != nullptr);
        // A refusal is both a missing factor and a non-empty problem text. An accepted factor
        // leaves the problem empty.
        EXPECT_EQ(sheet.problem().isEmpty(), c.factor != nullptr);
        if (c.factor && factor) {
            // Compared as Decimal values, not as strings, so "1½" and "1.5" both match 1.5.
            EXPECT_EQ(factor->compare(Decimal::decimalNumberWithString(QString::fromLatin1(c.factor))),
                Decimal::ComparisonResult::OrderedSame);
        }
    }
}

TEST(ScaleSheetTest, TheCustomFactorTakesThePopUpsPlace)
{
    // The ingredient variant starts on tag 2 with the pop-up shown, the ingredient caption visible
    // and the recipe caption hidden.
    ScaleSheet sheet(ScaleSheet::Variant::Ingredient);
    EXPECT_TRUE(sheet.popupVisible());
    EXPECT_FALSE(sheet.customFieldVisible());
    EXPECT_EQ(sheet.selectedTag(), 2);
    EXPECT_TRUE(sheet.ingredientCaptionVisible());
    EXPECT_FALSE(sheet.recipeCaptionVisible());
    // A fixed tag keeps the pop-up. Only kCustomTag swaps it for the custom field and focuses that
    // field.
    sheet.changeYieldPopup(3);
    EXPECT_TRUE(sheet.popupVisible());
    sheet.changeYieldPopup(ScaleSheet::kCustomTag);
    EXPECT_FALSE(sheet.popupVisible());
    EXPECT_TRUE(sheet.customFieldVisible());
    EXPECT_TRUE(sheet.customFieldFocused());
}

TEST_F(MenuActionsTest, ScalingARecipeAndWhatStopsIt)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    ManagedObject* flour = addIngredient(pie, 1, QStringLiteral("2"), QStringLiteral("cup"), {},
        QStringLiteral("flour"), QStringLiteral("2 cup flour"));
    // Makes the recipe the fixture's shown recipe for this test.
    shown = pie;
    MenuItemModel changeYield
        = item(engine->buildRecipeContextualMenu(pie), QStringLiteral("Change Yield of Recipe…"));
    // Reads the stored amount again on each call, so every check sees the value after the latest
    // action.
    auto amount = [&] { return flour->valueForKey(QStringLiteral("amount")).toString(); };

    // scaleCode is the code the sheet ends with. playScale scripts the user's choices on the sheet
    // before it ends.
    sheets.scaleCode = 0; // cancelled
    engine->performAction(changeYield);
    EXPECT_EQ(amount(), QStringLiteral("2"));

    sheets.scaleCode = 1;
    // A zero, a negative and an empty custom factor are each refused, leaving the flour at 2.
    for (const char* custom : { "0", "-1", "" }) {
        sheets.playScale = [custom](ScaleSheet& sheet) {
            sheet.changeYieldPopup(ScaleSheet::kCustomTag);
            sheet.setCustomValue(QString::fromLatin1(custom));
        };
        engine->performAction(changeYield);
        EXPECT_EQ(amount(), QStringLiteral("2")) << custom;
    }
    // Tag 7 is outside the known tags and is refused as well.
    sheets.playScale = [](ScaleSheet& sheet) { sheet.changeYieldPopup(7); };
    engine->performAction(changeYield);
    EXPECT_EQ(amount(), QStringLiteral("2"));
    // Three refused custom values plus tag 7 make four messages. The cancelled run adds none.
    EXPECT_EQ(presented.size(), 4); // each refusal says why

    sheets.playScale = nullptr; // the sheet's own choice: doubling
    engine->performAction(changeYield);
    // Doubling takes the flour from 2 cups to 4.
    EXPECT_EQ(amount(), QStringLiteral("4"));
    // A change that went through marks the recipe dirty.
    EXPECT_TRUE(pie->isDirty());
}

// A bare "changeRecipeAmount:" item: the sheet still runs once, but with no recipe there is
// nothing to scale and no message is presented.
TEST_F(MenuActionsTest, ScalingWithoutContextScalesNothing)
{
    MenuItemModel changeYield;
    changeYield.action = QStringLiteral("changeRecipeAmount:");
    engine->performAction(changeYield); // no represented recipe, none shown
    EXPECT_EQ(sheets.scaleRuns, 1);
    EXPECT_TRUE(presented.isEmpty());
}

// The item from the flour line's own menu scales only that line. Tag 1 halves 2 to 1, and the
// sugar stays at 1.
TEST_F(MenuActionsTest, ScalingOneIngredient)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    ManagedObject* flour = addIngredient(pie, 1, QStringLiteral("2"), QStringLiteral("cup"), {},
        QStringLiteral("flour"), QStringLiteral("2 cup flour"));
    ManagedObject* sugar = addIngredient(pie, 2, QStringLiteral("1"), QStringLiteral("cup"), {},
        QStringLiteral("sugar"), QStringLiteral("1 cup sugar"));
    sheets.playScale = [](ScaleSheet& sheet) {
        // The sheet opens in its ingredient variant for a single line.
        EXPECT_TRUE(sheet.ingredientCaptionVisible());
        sheet.changeYieldPopup(1);
    };
    engine->performAction(
        item(engine->buildIngredientMenuForRecipeIngredient(flour), QStringLiteral("Change amount…")));
    EXPECT_EQ(flour->valueForKey(QStringLiteral("amount")).toString(), QStringLiteral("1"));
    EXPECT_EQ(sugar->valueForKey(QStringLiteral("amount")).toString(), QStringLiteral("1"));
}

// Scaled and converted lines read as a cook measures: the line's own text follows the amount
// and, where a cook would switch, the unit.
TEST_F(MenuActionsTest, ScaledAndConvertedLinesAreKitchenAmounts)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    // Worked examples: 1/2 cup × 0.5 gives 1/4 cup. 1/3 cup × 0.5 is 1/6 cup, shown as 8
    // teaspoons. 2 tbsp × 4 is 8 tbsp, shown as 1/2 cup. 1 1/2 cups × 1.2 is 1.8 cups, shown as 1
    // 3/4. 354.9 ml × 2 is 709.8, shown as 700 ml. 600 g × 2 gives 1.2 kg.
    const struct {
        int system;
        const char* line; // amount, unit, ingredient
        const char* factor; // nullptr: converted instead
        const char* expected;
    } cases[] = {
        { 2, "1/2 cup sugar", "0.5", "1/4 cup sugar" },
        { 2, "1/3 cup sugar", "0.5", "8 teaspoons sugar" },
        { 2, "2 tbsp. oil", "4", "1/2 cup oil" },
        { 2, "1 1/2 cups milk", "1.2", "1 3/4 cups milk" },
        { 1, "354.9 ml milk", "2", "700 ml milk" },
        { 1, "600 g flour", "2", "1.2 kg flour" },
        { 1, "1 1/2 cups flour", nullptr, "350 ml flour" },
        { 1, "1 tsp. salt", nullptr, "1 tsp. salt" },
        { 2, "500 g flour", nullptr, "1 1/8 lbs. flour" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " x" + (c.factor ? c.factor : "convert"));
        setMeasurementSystem(c.system);
        // The last word is the ingredient and the word before it the unit; everything earlier is
        // the amount. "1 1/2 cups milk" gives "1 1/2", "cups" and "milk".
        const QStringList words = QString::fromUtf8(c.line).split(u' ');
        const qsizetype unitAt = words.size() - 2;
        // Every case adds another line at position 1 to the same recipe and checks only that new
        // line.
        auto* line = static_cast<RecipeIngredientMO*>(addIngredient(pie, 1, words.mid(0, unitAt).join(u' '),
            words.at(unitAt), {}, words.last(), QString::fromUtf8(c.line)));
        // With a factor, the line's "Change amount…" item runs with that custom factor. Without
        // one, a bare "changeIngredientMeasurementSystem:" item is performed on the line.
        if (c.factor) {
            sheets.playScale = [factor = QString::fromLatin1(c.factor)](ScaleSheet& sheet) {
                sheet.changeYieldPopup(ScaleSheet::kCustomTag);
                sheet.setCustomValue(factor);
            };
            engine->performAction(
                item(engine->buildIngredientMenuForRecipeIngredient(line), QStringLiteral("Change amount…")));
        } else {
            MenuItemModel convert;
            convert.action = QStringLiteral("changeIngredientMeasurementSystem:");
            convert.representedObject = QVariant::fromValue<ManagedObject*>(line);
            engine->performAction(convert);
        }
        // The whole display line is checked. The unit keeps the source's own spelling ("tbsp.",
        // "cups", "lbs.") where the unit does not change.
        EXPECT_EQ(line->string().toStdString(), c.expected);
        EXPECT_FALSE(line->updateDisplayStringFromSetterValues());
    }
}

TEST_F(MenuActionsTest, ChangingTheIngredient)
{
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    auto* line = static_cast<RecipeIngredientMO*>(addIngredient(pie, 1, QStringLiteral("2"),
        QStringLiteral("Tbsp"), {}, QStringLiteral("margarine"), QStringLiteral("2 Tbsp margarine")));
    // Gives the store an existing "butter" ingredient for the sheet to offer.
    insertNamed(QStringLiteral("Ingredient"), QStringLiteral("butter"));
    const MenuItemModel change
        = item(engine->buildIngredientMenuForRecipeIngredient(line), QStringLiteral("Change ingredient…"));

    // A name of only spaces: the sheet shows the current name, "margarine", and the line keeps it.
    sheets.typedName = QStringLiteral("   ");
    engine->performAction(change);
    EXPECT_EQ(sheets.shownName, QStringLiteral("margarine"));
    EXPECT_EQ(
        line->valueForKeyPath(QStringLiteral("baseIngredient.name")).toString(), QStringLiteral("margarine"));

    sheets.typedName = QStringLiteral("butter");
    // Code 0 ends the sheet as cancelled, so even a valid name changes nothing.
    sheets.changeCode = 0;
    engine->performAction(change);
    EXPECT_EQ(
        line->valueForKeyPath(QStringLiteral("baseIngredient.name")).toString(), QStringLiteral("margarine"));

    // Code 1 accepts the name. The sheet's completion is "butter", the line's base ingredient
    // becomes butter, and the display text keeps the amount and unit.
    sheets.changeCode = 1;
    engine->performAction(change);
    EXPECT_EQ(sheets.completion, std::optional<QString>(QStringLiteral("butter")));
    EXPECT_EQ(
        line->valueForKeyPath(QStringLiteral("baseIngredient.name")).toString(), QStringLiteral("butter"));
    EXPECT_EQ(line->string(), QStringLiteral("2 Tbsp butter"));
    EXPECT_FALSE(line->updateDisplayStringFromSetterValues());
    // The change marks the recipe dirty.
    EXPECT_TRUE(pie->isDirty());
}

TEST_F(MenuActionsTest, TheRecipeMenusUnitsItem)
{
    // The item exists with no recipe shown, but it is disabled.
    EXPECT_FALSE(engine->recipeMenuConvertItem()->enabled); // no recipe shown
    RecipeMO* pie = recipeNamed(QStringLiteral("Pie"));
    shown = pie;
    ManagedObject* line = addIngredient(pie, 1, QStringLiteral("200"), QStringLiteral("g"), {},
        QStringLiteral("flour"), QStringLiteral("200 g flour"));
    // The title depends only on the measurement system. The item is enabled only when the line's
    // measure is not in that system's own units: "g" under system 1, or "cup" under system 2, is
    // disabled.
    const struct {
        int system;
        const char* measure;
        const char* title; // nullptr: the item goes
        bool enabled;
    } cases[] = {
        { 1, "g", "Convert to Metric units", false },
        { 1, "cup", "Convert to Metric units", true },
        { 2, "g", "Convert to Imperial/SI units", true },
        { 2, "cup", "Convert to Imperial/SI units", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + c.measure);
        setMeasurementSystem(c.system);
        // The same single line is given a new measure in each case.
        line->setValueForKey(QString::fromLatin1(c.measure), QStringLiteral("measure"));
        const std::optional<MenuItemModel> convert = engine->recipeMenuConvertItem();
        // No case here has a null title, so each case checks that the item is present.
        ASSERT_EQ(convert.has_value(), c.title != nullptr);
        if (!convert)
            continue;
        EXPECT_EQ(convert->title, QString::fromLatin1(c.title));
        EXPECT_EQ(convert->enabled, c.enabled);
        // Tag 2 is how the main "Recipe" menu finds this item among its actions.
        EXPECT_EQ(convert->tag, 2);
    }
}

TEST_F(MenuActionsTest, TheRecipeMenusGroceryLists)
{
    groceryLists = { QStringLiteral("Weekend") };
    // Collects the enabled flag of each non-separator entry in a freshly built submenu.
    auto states = [&] {
        QList<bool> result;
        const MenuModelPtr menu = engine->recipeMenuGroceryListSubmenu();
        for (const MenuItemModel& entry : menu->items())
            if (!entry.separator)
                result.append(entry.enabled);
        return result;
    };
    // With one list there are two entries, both disabled while no recipe is shown.
    EXPECT_EQ(states(), QList<bool>({ false, false }));
    shown = recipeNamed(QStringLiteral("Pie"));
    EXPECT_EQ(states(), QList<bool>({ true, true }));
    groceryHidden = false;
    // Setting groceryHidden to false disables both entries again.
    EXPECT_EQ(states(), QList<bool>({ false, false }));
    const MenuModelPtr menu = engine->recipeMenuGroceryListSubmenu();
    // Auto-enabling is off, so the enabled flags the engine sets are the ones shown.
    EXPECT_FALSE(menu->autoenablesItems());
    const MenuItemModel& create = item(menu, QStringLiteral("Create new Grocery List from this Recipe…"));
    EXPECT_EQ(create.keyEquivalent, QStringLiteral("g"));
    // The create item's shortcut is G with Control and Alt.
    EXPECT_EQ(create.keyEquivalentModifiers, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(create.contextualFont);
}

TEST_F(MenuActionsTest, TheMainMenuRecipeIsKeptUpToDate)
{
    // A menu that is not the "&Recipe" menu is left without any actions.
    QMenu other(QStringLiteral("&Edit"));
    engine->installInRecipeMenu(&other);
    EXPECT_TRUE(other.actions().isEmpty());

    QMenu recipe(QStringLiteral("&Recipe"));
    engine->installInRecipeMenu(&recipe);
    QAction* convert = nullptr;
    QMenu* groceries = nullptr;
    // The convert item is found by its "tag" property, and the grocery submenu as the action that
    // carries a menu.
    for (QAction* action : recipe.actions()) {
        if (action->property("tag").toInt() == 2)
            convert = action;
        if (action->menu())
            groceries = action->menu();
    }
    ASSERT_TRUE(convert);
    ASSERT_TRUE(groceries);
    EXPECT_EQ(convert->text(), QStringLiteral("Convert to Metric units"));
    EXPECT_FALSE(convert->isEnabled());
    groceryLists = { QStringLiteral("Weekend") };
    setMeasurementSystem(2);
    shown = recipeNamed(QStringLiteral("Pie"));
    // menuNeedsUpdate refreshes the existing actions in place: the convert action found earlier
    // changes its text and the submenu is filled.
    engine->menuNeedsUpdate(&recipe);
    EXPECT_TRUE(convert->isVisible());
    EXPECT_EQ(convert->text(), QStringLiteral("Convert to Imperial/SI units"));
    ASSERT_EQ(groceries->actions().size(), 3);
    // The last action adds the shown recipe to list 0, "Weekend", recorded as "addRecipe 0 Pie".
    groceries->actions().last()->trigger();
    EXPECT_EQ(calls, QStringList({ "addRecipe 0 Pie" }));
}

TEST_F(MenuActionsTest, QtMenusMirrorTheModel)
{
    // The model's '&' signs must reach Qt doubled, since Qt reads a single '&' as a mnemonic
    // marker.
    MenuModel model(QStringLiteral("Mac & Cheese"));
    model.setAutoenablesItems(false);
    MenuItemModel checked;
    checked.title = QStringLiteral("Salt & Pepper");
    checked.action = QStringLiteral("setHaveIt:");
    checked.checked = true;
    checked.contextualFont = true;
    model.addItem(checked);
    model.addSeparator();
    MenuItemModel disabled;
    disabled.title = QStringLiteral("Off");
    disabled.action = QStringLiteral("copyString:");
    disabled.enabled = false;
    model.addItem(disabled);
    MenuItemModel parent;
    parent.title = QStringLiteral("More");
    parent.submenu = std::make_shared<MenuModel>(QStringLiteral("more"));
    MenuItemModel child;
    child.title = QStringLiteral("Inside");
    child.action = QStringLiteral("webSearch:");
    parent.submenu->addItem(child);
    model.addItem(parent);

    QStringList performed;
    std::unique_ptr<QMenu> menu(QtMenuBuilder::menuFromModel(
        model, [&](const MenuItemModel& chosen) { performed.append(chosen.action); }));
    const QList<QAction*> actions = menu->actions();
    // Four actions: the checked item, the separator, the disabled item and the submenu parent.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(menu->title(), QStringLiteral("Mac && Cheese"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Salt && Pepper"));
    EXPECT_TRUE(actions[0]->isChecked());
    // A contextualFont item gets the engine's contextual menu font.
    EXPECT_EQ(actions[0]->font(), ContextualMenuEngine::fontForContextualMenuItems());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[2]->isEnabled());
    ASSERT_TRUE(actions[3]->menu());
    actions[0]->trigger();
    actions[3]->menu()->actions().first()->trigger();
    EXPECT_EQ(performed, QStringList({ "setHaveIt:", "webSearch:" }));

    // Filled again, the earlier items go.
    QtMenuBuilder::fillMenu(menu.get(), MenuModel(QStringLiteral("empty")), {});
    EXPECT_TRUE(menu->actions().isEmpty());
}

} // namespace
