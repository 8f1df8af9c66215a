// The recipe page on the offscreen platform, driven by real key presses, clicks and drops.
#include "RVTextView.h"

#include "FetchRequest.h"
#include "PageControllerFixture.h"
#include "RVRecipeView.h"
#include "UndoManager.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <ctime>
#include <gtest/gtest.h>

namespace
{

// Builds recipes in the fixture's context, shows the controller's recipe page and drives its text
// view with real events; soup is set only by showSoup, and the helpers that read ingredient lines
// rely on it.
class RVTextViewTest : public PageControllerFixture
{
protected:
    // "Soup" with empty lists, shown on a page 700 by 700.
    RVTextView* showSoup()
    {
        soup = bareRecipe(QStringLiteral("Soup"));
        // The ingredient, direction and note are each added with blank values, so every list holds
        // one line with an empty field; the editing cases count on this layout when seven Tabs
        // lead from the name to the ingredient.
        addIngredient(soup, 1, {}, {}, {}, {}, {});
        addItem(soup, QStringLiteral("Direction"), 1, {});
        addItem(soup, QStringLiteral("Note"), 1, {});
        soup->addCollectionsObject(library);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a failed save is recorded and the helper still returns the view.
        EXPECT_TRUE(context->save());
        selectInList(soup);
        QWidget* page = controller->recipePage();
        page->resize(700, 700);
        page->show();
        RVTextView* view = controller->recipeView()->textView();
        // The view takes focus before it is returned, so the keys and shortcuts sent later reach a
        // page that holds the focus, as a user's would.
        view->setFocus();
        return view;
    }

    QString edited() const
    {
        // editRange is a location and length in the card's text storage, so slicing the storage
        // string by it yields the field being edited, e.g. "Soup" right after edit() begins.
        const Range e = controller->page().editRange();
        return controller->page().textStorage().string().mid(e.location, e.length);
    }

    QString documentText(RVTextView* view) const
    {
        // Separators are turned into line feeds so the view's document can be compared character
        // for character with the card's text storage string, as the later checks do.
        return view->document()->toPlainText().replace(QChar::ParagraphSeparator, u'\n');
    }

    // The ingredient lines' display strings in order.
    QStringList ingredientLines() const
    {
        QStringList lines;
        // Lines come in sorted order and each contributes its displayString; a blank trailing line
        // gives an empty string, which is why the checks expect lists such as {"2 cups flour",
        // ""}.
        for (ManagedObject* line : soup->sortedItemsForKey(QStringLiteral("ingredients")))
            lines.append(line->valueForKey(QStringLiteral("displayString")).toString());
        return lines;
    }

    // A key as the window system delivers it: to the open completion list when there is one
    // (it hands the key to the page), else to the page; each key is its own event.
    void press(RVTextView* view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : static_cast<QWidget*>(view), key, modifiers);
        // Processing events after each key lets queued work, such as the completion list opening
        // or closing, happen before the next key is sent.
        QCoreApplication::processEvents();
    }
    void press(RVTextView* view, QKeySequence::StandardKey standard)
    {
        // The standard key's first binding is split into key and modifiers and handed to the other
        // overload, so Undo is pressed the way the platform binds it.
        const QKeyCombination key = QKeySequence::keyBindings(standard).value(0)[0];
        press(view, key.key(), key.keyboardModifiers());
    }
    void type(RVTextView* view, const QString& text)
    {
        // Each character is sent on its own, re-checking for an open popup every time, because the
        // completion list can open partway through the text and must then receive the keys that
        // follow.
        for (const QChar c : text) {
            QWidget* popup = QApplication::activePopupWidget();
            QTest::keyClicks(popup ? popup : static_cast<QWidget*>(view), QString(c));
            QCoreApplication::processEvents();
        }
    }

    // The ingredient line being edited, offered completions for "spa" and "fl".
    RVTextView* editIngredientWithCompletions()
    {
        RVTextView* view = showSoup();
        // "spa" is matched regardless of case but "fl" only exactly; any other word returns an
        // empty optional, meaning no completions for it.
        controller->page().hooks().completions = [](const QString& partial, const EntityDescription*) {
            if (partial.compare(QLatin1String("spa"), Qt::CaseInsensitive) == 0)
                return std::optional<QStringList>(
                    { QStringLiteral("spaghetti"), QStringLiteral("spaghetti squash") });
            if (partial == QLatin1String("fl"))
                return std::optional<QStringList>(
                    { QStringLiteral("Flour"), QStringLiteral("Flour tortillas") });
            return std::optional<QStringList>();
        };
        // The first ingredient line is given a base ingredient named "salt", made with
        // insertNamed, before editing begins.
        soup->sortedItemsForKey(QStringLiteral("ingredients"))
            .first()
            ->setValueForKey(
                QVariant::fromValue(insertNamed(QStringLiteral("Ingredient"), QStringLiteral("salt"))),
                QStringLiteral("baseIngredient"));
        controller->edit();
        // Seven Tabs step from the name field to the ingredient field; the check that "Ingredient"
        // is being edited confirms the count.
        for (int i = 0; i < 7; ++i)
            press(view, Qt::Key_Tab);
        EXPECT_EQ(edited(), QStringLiteral("Ingredient"));
        return view;
    }

    // Types the text and waits for the completion list.
    void typeAndOffer(RVTextView* view, const QString& text)
    {
        type(view, text);
        // Advancing the fixture's clock 0.2 s passes the pause after which completions appear
        // (none after 0.1 s, the list after 0.16 s, as the pause case shows); the ASSERT only ends
        // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the whole case.
        clock.advance(0.2);
        ASSERT_FALSE(view->completionList().isEmpty()) << text.toStdString();
    }

    // Null until showSoup runs; each showSoup call replaces it with a new recipe.
    RecipeMO* soup = nullptr;
};

// A step pasted as one long word (a link, an encoded picture) used to take the page many seconds
// to lay out, its cost growing with the square of its length: such a card breaks lines anywhere,
// any other at word boundaries.
TEST_F(RVTextViewTest, AStepOfOneLongWordIsShownAtOnceWhole)
{
    RVTextView* view = showSoup();
    EXPECT_EQ(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    RecipeMO* step = bareRecipe(QStringLiteral("Paste"));
    // 200 * 1024 = 204800 copies of 'x' with no space, one word far wider than any line.
    const QString word = QString(200 * 1024, u'x');
    addItem(step, QStringLiteral("Direction"), 1, word);
    step->addCollectionsObject(library);
    ASSERT_TRUE(context->save());
    // std::clock measures processor time, spanning selection of the recipe and its layout.
    const std::clock_t start = std::clock();
    selectInList(step);
    // Asking the layout for the document's size makes the timing include laying the text out, and
    // a positive height shows the text was laid out.
    EXPECT_GT(view->document()->documentLayout()->documentSize().height(), 0.0);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;

    // Generous for a sanitized debug build; the optimised one takes a tenth of a second.
    EXPECT_LT(seconds, 10.0);
    EXPECT_TRUE(documentText(view).contains(word));
    // The wrap mode is chosen per recipe shown: the card with the long word breaks anywhere, and
    // selecting soup again restores word-boundary breaking.
    EXPECT_EQ(view->wordWrapMode(), QTextOption::WrapAnywhere);

    selectInList(soup);
    EXPECT_EQ(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(RVTextViewTest, AWholeEditWithTheKeyboard)
{
    RVTextView* view = showSoup();
    // edit() toggles: this call enters editing with the name field selected whole, and the call
    // near the end leaves editing.
    controller->edit();
    ASSERT_TRUE(controller->editable());
    EXPECT_EQ(edited(), QStringLiteral("Soup"));
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("Soup"));

    // End collapses the selection to the field's end, so the typed text is appended instead of
    // replacing "Soup".
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(" Pot"));
    EXPECT_EQ(edited(), QStringLiteral("Soup Pot"));
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(edited(), QStringLiteral("Ingredient"));
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("Ingredient"));
    QTest::keyClicks(view, QStringLiteral("2 cups flour"));
    EXPECT_EQ(edited(), QStringLiteral("2 cups flour"));
    QCoreApplication::processEvents();

    // Return commits the ingredient and opens a new empty line whose placeholder "Ingredient"
    // becomes the edited field.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(ingredientLines(), (QStringList { QStringLiteral("2 cups flour"), QString() }));
    EXPECT_EQ(edited(), QStringLiteral("Ingredient"));
    // The document mirrors the card character for character.
    EXPECT_EQ(documentText(view).size(), controller->page().textStorage().length());
    QCoreApplication::processEvents();

    // With the typing gone into the new line, Undo takes back a line at a time (the ingredient with
    // the new line after it, then the name), and Redo brings them back; the page shows the store.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ingredientLines(), (QStringList { QString() }));
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soup Pot"));
    EXPECT_EQ(documentText(view), controller->page().textStorage().string());
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(soup->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soup"));
    EXPECT_TRUE(documentText(view).startsWith(QStringLiteral("Soup\n")));
    // Ctrl+Shift+Z is the redo shortcut on this page, since Ctrl+Y is taken by the recipe's yield.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ingredientLines(), (QStringList { QStringLiteral("2 cups flour"), QString() }));
    EXPECT_TRUE(documentText(view).startsWith(QStringLiteral("Soup Pot\n")));

    controller->edit();
    EXPECT_FALSE(controller->editable());
    // After editing ends the context has no unsaved changes, so the edit was saved.
    EXPECT_FALSE(context->hasChanges());
    openStack();
    // After openStack the recipes are fetched again, and exactly one must come back with the new
    // name and a single ingredient whose base ingredient is "flour".
    const QList<ManagedObject*> recipes = fetchAll(QStringLiteral("Recipe"));
    ASSERT_EQ(recipes.size(), 1);
    auto* stored = dynamic_cast<RecipeMO*>(recipes.first());
    EXPECT_EQ(stored->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Soup Pot"));
    ASSERT_EQ(stored->sortedItemsForKey(QStringLiteral("ingredients")).size(), 1);
    EXPECT_EQ(stored->sortedItemsForKey(QStringLiteral("ingredients"))
                  .first()
                  ->valueForKeyPath(QStringLiteral("baseIngredient.name"))
                  .toString(),
        QStringLiteral("flour"));
}

TEST_F(RVTextViewTest, UndoTakesBackTyping)
{
    RVTextView* view = showSoup();
    controller->edit();
    QTest::keyClick(view, Qt::Key_End);
    // Events are processed between the "s" and the "!!", and two undos take them back one run at a
    // time, the punctuation run first.
    QTest::keyClicks(view, QStringLiteral("s"));
    QCoreApplication::processEvents();
    QTest::keyClicks(view, QStringLiteral("!!"));
    EXPECT_EQ(edited(), QStringLiteral("Soups!!"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edited(), QStringLiteral("Soups"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edited(), QStringLiteral("Soup"));
    EXPECT_TRUE(documentText(view).startsWith(QStringLiteral("Soup\n")));
}

TEST_F(RVTextViewTest, KeysOutsideTheFieldChangeNothing)
{
    RVTextView* view = showSoup();
    const QString before = controller->page().textStorage().string();
    // Reading mode: typing is refused, Backspace asks to delete the recipe.
    int deletes = 0;
    // In reading mode the page's hooks decide what Backspace does; counting the calls shows that
    // Backspace asks once to delete the recipe while the letters typed before it change nothing.
    controller->page().hooks().deleteSelectedRecipe = [&deletes] { ++deletes; };
    QTest::keyClicks(view, QStringLiteral("abc"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(controller->page().textStorage().string(), before);
    EXPECT_EQ(deletes, 1);

    controller->edit();
    // Delete at the field's end is refused; the card keeps its text.
    QTest::keyClick(view, Qt::Key_End);
    // The caret is at the end of "Soup", so Delete would reach past the field; the text and the
    // delete count stay as they were.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(edited(), QStringLiteral("Soup"));
    EXPECT_EQ(deletes, 1);
}

TEST_F(RVTextViewTest, TextDropsLandOnlyInsideTheEditBox)
{
    RVTextView* view = showSoup();
    controller->edit();
    // The edit box is the rectangle of the field being edited; both drop points are chosen
    // relative to it.
    const QRectF box = controller->page().editBoxRect();
    ASSERT_FALSE(box.isEmpty());
    QMimeData data;
    data.setText(QStringLiteral("Hot "));

    // Enter, move and drop at a point; whether the drop was taken.
    const auto dropAt = [&](QPointF point) {
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        // Here acceptance of the move and the drop is what counts, since the move is where a drop
        // point outside the box is refused.
        return move.isAccepted() && drop.isAccepted();
    };
    // A point 200 below the box's bottom lies outside it; the drop is refused and the field keeps
    // "Soup".
    EXPECT_FALSE(dropAt({ box.left() + 5, box.bottom() + 200 }));
    EXPECT_EQ(edited(), QStringLiteral("Soup"));
    // Three pixels inside the box's left edge, at its middle height, places the drop before the
    // field's first character, giving "Hot Soup".
    EXPECT_TRUE(dropAt({ box.left() + 3, box.center().y() }));
    EXPECT_EQ(edited(), QStringLiteral("Hot Soup"));
}

TEST_F(RVTextViewTest, CompletionComesAfterAPauseAndKeepsTheTypedCase)
{
    RVTextView* view = showSoup();
    controller->page().hooks().completions = [](const QString& partial, const EntityDescription*) {
        return partial == QLatin1String("fl")
            ? std::optional<QStringList>({ QStringLiteral("Flour"), QStringLiteral("Flour tortillas") })
            : std::nullopt;
    };
    soup->sortedItemsForKey(QStringLiteral("ingredients"))
        .first()
        ->setValueForKey(
            QVariant::fromValue(insertNamed(QStringLiteral("Ingredient"), QStringLiteral("salt"))),
            QStringLiteral("baseIngredient"));
    controller->edit();
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClicks(view, QStringLiteral("2 fl"));
    // After 0.1 s no list is shown yet; another 0.06 s (0.16 s in all) brings it, so the pause
    // falls between the two.
    clock.advance(0.1);
    EXPECT_TRUE(view->completionList().isEmpty());
    clock.advance(0.06);
    EXPECT_EQ(
        view->completionList(), (QStringList { QStringLiteral("Flour"), QStringLiteral("Flour tortillas") }));
    auto* completer = view->findChild<QCompleter*>();
    ASSERT_TRUE(completer);
    // Activating "Flour" replaces the partial word "fl" but keeps the typed lower case, giving "2
    // flour".
    emit completer->activated(QStringLiteral("Flour"));
    EXPECT_EQ(edited(), QStringLiteral("2 flour"));
}

TEST_F(RVTextViewTest, TenHoverRebuildRequestsGiveOne)
{
    RVTextView* view = showSoup();
    // A full second first lets any rebuild already pending from showing the page happen, so it is
    // not counted below.
    clock.advance(1);
    const int before = view->trackingRectRebuilds();
    // Ten requests in a row are merged: at 0.05 s none has run, and by 0.11 s exactly one rebuild
    // has happened.
    for (int i = 0; i < 10; ++i)
        view->updateTrackingRects();
    clock.advance(0.05);
    EXPECT_EQ(view->trackingRectRebuilds(), before);
    clock.advance(0.06);
    EXPECT_EQ(view->trackingRectRebuilds(), before + 1);
}

TEST_F(RVTextViewTest, DeleteMenuItem)
{
    const struct {
        bool text, recipe;
        const char* title;
        bool enabled;
    } cases[] = {
        { true, true, "Delete", true },
        { true, false, "Delete", true },
        { false, true, "Delete Recipe", true },
        { false, false, "Delete", false },
    };
    // From the table: the title is "Delete Recipe" only when there is no text but a recipe, and
    // the item is disabled only when there is neither.
    for (const auto& c : cases) {
        const RVTextView::MenuItemState state = RVTextView::validateDeleteMenuItem(c.text, c.recipe);
        EXPECT_EQ(state.title, QString::fromLatin1(c.title));
        EXPECT_EQ(state.enabled, c.enabled);
    }
}

TEST_F(RVTextViewTest, LinesBesideThePictureEndBeforeTheNotch)
{
    RVTextView* view = showSoup();
    soup->setValueForKey(
        QStringLiteral("A long description that runs over several lines beside the picture well "
                       "and then further down below it, where the lines are wide again."),
        QStringLiteral("recipeDescription"));
    // The list selection is set before the change is announced, so the controller reads the
    // updated recipe with its long description.
    listSelection = soup;
    controller->observedSelectionDidChange(
        Observed::RecipeList, QStringLiteral("selection.attributedString"));
    // The notch starts 157 pixels from the viewport's right edge, three inside the 160-wide
    // picture holder, which the name's first four characters must end before.
    const double notchLeft = view->viewport()->width() - 157;
    const QRectF name = view->textLayout().boundingRectForRange({ 0, 4 });
    EXPECT_LT(name.right(), notchLeft);
    const QRectF all = view->textLayout().usedRect();
    // A used height over 200, the holder's height, shows the description runs on below the notch.
    EXPECT_GT(all.height(), 200);
}

} // namespace

namespace
{

TEST_F(RVTextViewTest, APointFindsTheFirstFieldOfItsLine)
{
    RecipeMO* pie = bareRecipe(QStringLiteral("Pie"));
    pie->setValueForKey(QStringLiteral("4 servings"), QStringLiteral("yield"));
    addIngredient(pie, 1, QStringLiteral("2"), QStringLiteral("cup"), {}, QStringLiteral("flour"),
        QStringLiteral("2 cup flour"));
    addIngredient(pie, 2, QStringLiteral("1"), {}, {}, QStringLiteral("egg"), QStringLiteral("1 egg"));
    addItem(pie, QStringLiteral("Direction"), 1, QStringLiteral("Bake"));
    addItem(pie, QStringLiteral("Note"), 1, {});
    pie->addCollectionsObject(library);
    selectInList(pie);
    QWidget* page = controller->recipePage();
    page->resize(700, 700);
    page->show();
    RVTextView* view = controller->recipeView()->textView();
    QStringList asked;
    // The hook records each request as "keyPath index" and returns null, so no menu is built and
    // contextMenuForPoint returns null.
    view->contextualMenuForAttributeValue = [&](const QString& keyPath, quint64 index, QWidget*) -> QMenu* {
        asked.append(QStringLiteral("%1 %2").arg(keyPath).arg(index));
        return nullptr;
    };
    const QString text = controller->page().textStorage().string();
    // The point is the centre of a single character at the found text plus offset; a text that is
    // not found fails the EXPECT and gives offset -1 plus the given offset.
    auto pointAt = [&](const QString& what, qsizetype offset = 0) {
        const qsizetype at = text.indexOf(what);
        EXPECT_GE(at, 0) << what.toStdString();
        return view->textLayout().boundingRectForRange({ at + offset, 1 }).center();
    };
    // Offset 2 in "1 egg" is the 'e', past the amount; the point still finds the line's first
    // field, recorded as "ingredients 2".
    EXPECT_EQ(view->contextMenuForPoint(pointAt(QStringLiteral("1 egg"), 2)), nullptr);
    view->contextMenuForPoint(pointAt(QStringLiteral("2 cup flour")));
    // The label before the value finds the value after it.
    const qsizetype label = text.lastIndexOf(u'\n', text.indexOf(QStringLiteral("4 servings"))) + 1;
    view->contextMenuForPoint(view->textLayout().boundingRectForRange({ label, 1 }).center());
    // The yield has no list, so it is reported with index 0.
    EXPECT_EQ(asked, QStringList({ "ingredients 2", "ingredients 1", "yield 0" }));
}

} // namespace

namespace
{

TEST_F(RVTextViewTest, ReturnAndTabKeepTheirMeaningWhileCompletionsAreOffered)
{
    RVTextView* view = editIngredientWithCompletions();
    ASSERT_NO_FATAL_FAILURE(typeAndOffer(view, QStringLiteral("400 g spa")));
    // Return while the list is open closes it and commits "400 g spa" as typed, not "spaghetti",
    // then opens a new empty line.
    press(view, Qt::Key_Return);
    EXPECT_TRUE(view->completionList().isEmpty());
    EXPECT_EQ(ingredientLines(), (QStringList { QStringLiteral("400 g spa"), QString() }));
    EXPECT_EQ(edited(), QStringLiteral("Ingredient"));

    // The next line starts on its own line, and so on: nothing is merged.
    type(view, QStringLiteral("2 tablespoons oil"));
    press(view, Qt::Key_Return);
    EXPECT_EQ(ingredientLines(),
        (QStringList { QStringLiteral("400 g spa"), QStringLiteral("2 tablespoons oil"), QString() }));

    // Tab goes on to the next field, leaving the typed word as it is.
    press(view, Qt::Key_Backtab);
    ASSERT_EQ(edited(), QStringLiteral("2 tablespoons oil"));
    press(view, Qt::Key_End);
    ASSERT_NO_FATAL_FAILURE(typeAndOffer(view, QStringLiteral(" spa")));
    // The field's range is kept so that after Tab moves on, the text still in that range can be
    // checked to be the typed words unchanged.
    const Range ingredient = controller->page().editRange();
    press(view, Qt::Key_Tab);
    EXPECT_TRUE(view->completionList().isEmpty());
    EXPECT_NE(controller->page().editRange(), ingredient);
    EXPECT_EQ(
        shownText().mid(ingredient.location, ingredient.length), QStringLiteral("2 tablespoons oil spa"));
    EXPECT_EQ(documentText(view), shownText());
}

TEST_F(RVTextViewTest, OnlyRightArrowOrEndAtTheWordsEndTakesACompletion)
{
    const struct {
        std::vector<Qt::Key> keys;
        const char* edited;
    } cases[] = {
        { { Qt::Key_Right }, "2 flour" },
        { { Qt::Key_End }, "2 flour" },
        // The list's own navigation chooses which.
        { { Qt::Key_Down, Qt::Key_Down, Qt::Key_End }, "2 flour tortillas" },
        { { Qt::Key_Escape, Qt::Key_End }, "2 fl" },
        { { Qt::Key_Left, Qt::Key_Right }, "2 fl" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        RVTextView* view = editIngredientWithCompletions();
        ASSERT_NO_FATAL_FAILURE(typeAndOffer(view, QStringLiteral("2 fl")));
        for (Qt::Key key : c.keys)
            press(view, key);
        EXPECT_EQ(edited(), QString::fromLatin1(c.edited));
        EXPECT_TRUE(view->completionList().isEmpty());
        EXPECT_EQ(documentText(view), shownText());
        // TearDown and SetUp rebuild the fixture, so each case starts from a fresh page and store.
        TearDown();
        SetUp();
    }
}

// The library's lists start with the typed word itself: the entry after it is the one Right arrow
// or End takes.
TEST_F(RVTextViewTest, RightArrowOrEndTakesTheFirstCompletionThatAddsToTheWord)
{
    const struct {
        std::vector<Qt::Key> keys;
        const char* edited;
    } cases[] = {
        { { Qt::Key_Right }, "400 g Spaghetti" },
        { { Qt::Key_End }, "400 g Spaghetti" },
        { { Qt::Key_Down, Qt::Key_Right }, "400 g Spaghetti squash" },
        { { Qt::Key_Up, Qt::Key_Right }, "400 g Spa" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        RVTextView* view = editIngredientWithCompletions();
        // This hook replaces the one set by editIngredientWithCompletions, so every word is
        // offered itself first, then two longer entries.
        controller->page().hooks().completions = [](const QString& partial, const EntityDescription*) {
            return std::optional<QStringList>(
                { partial, QStringLiteral("spaghetti"), QStringLiteral("spaghetti squash") });
        };
        ASSERT_NO_FATAL_FAILURE(typeAndOffer(view, QStringLiteral("400 g Spa")));
        for (Qt::Key key : c.keys)
            press(view, key);
        EXPECT_EQ(edited(), QString::fromLatin1(c.edited));
        EXPECT_TRUE(view->completionList().isEmpty());
        EXPECT_EQ(documentText(view), shownText());
        TearDown();
        SetUp();
    }
}

TEST_F(RVTextViewTest, AClickedCompletionLandsOnlyOnTheWordItWasOfferedFor)
{
    RVTextView* view = editIngredientWithCompletions();
    ASSERT_NO_FATAL_FAILURE(typeAndOffer(view, QStringLiteral("2 fl")));
    auto* completer = view->findChild<QCompleter*>();
    ASSERT_TRUE(completer);
    // The caret moved on meanwhile: an activation that comes late changes nothing.
    controller->page().typeText(QStringLiteral(" "));
    emit completer->activated(QStringLiteral("Flour"));
    EXPECT_EQ(edited(), QStringLiteral("2 fl "));
}

// Typing is undone a word or a run at a time; each case types on the recipe's name "Soup" from its
// end, then undoes step by step.
TEST_F(RVTextViewTest, UndoTakesBackTypingByWordsAndRuns)
{
    struct Step {
        QString text;
        Qt::Key key = Qt::Key_unknown;
        double pause = 0;
    };
    // Each helper fills one part of a Step: typed text, a single key, or a pause in seconds, the
    // others left at their defaults.
    const auto typed = [](const char* text) { return Step { QString::fromUtf8(text) }; };
    const auto key = [](Qt::Key key) { return Step { {}, key }; };
    const auto pause = [](double seconds) { return Step { {}, Qt::Key_unknown, seconds }; };
    const struct {
        const char* name;
        std::vector<Step> steps;
        QStringList afterEachUndo;
    } cases[] = {
        { "words", { typed(" hot tomato") }, { "Soup hot ", "Soup ", "Soup" } },
        { "punctuation", { typed("s, hot!") }, { "Soups, hot", "Soups, ", "Soups", "Soup" } },
        { "pause", { typed("ab"), pause(1.5), typed("cd") }, { "Soupab", "Soup" } },
        { "short pause", { typed("ab"), pause(0.5), typed("cd") }, { "Soup" } },
        { "caret moved", { typed("abc"), key(Qt::Key_Left), typed("x") }, { "Soupabc", "Soup" } },
        { "deletion", { typed("abc"), key(Qt::Key_Backspace), typed("d") }, { "Soupab", "Soupabc", "Soup" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RVTextView* view = showSoup();
        controller->edit();
        press(view, Qt::Key_End);
        for (const Step& step : c.steps) {
            if (!step.text.isEmpty())
                type(view, step.text);
            if (step.key != Qt::Key_unknown)
                press(view, step.key);
            // A step without a pause advances the clock by zero; only the 1.5 s pause splits
            // typing into two undo steps, while 0.5 s does not.
            clock.advance(step.pause);
        }
        const QString done = edited();
        for (const QString& expected : c.afterEachUndo) {
            press(view, QKeySequence::Undo);
            EXPECT_EQ(edited(), expected);
        }
        EXPECT_EQ(documentText(view), shownText());
        // Redo (Ctrl+Shift+Z: Ctrl+Y is the recipe's yield) brings every step back.
        for (qsizetype i = 0; i < c.afterEachUndo.size(); ++i) {
            ASSERT_TRUE(view->canPerformEditCommand(EditCommandTarget::Command::Redo));
            press(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        }
        EXPECT_EQ(edited(), done);
        TearDown();
        SetUp();
    }
}

TEST_F(RVTextViewTest, TheEditMenuActsOnThePagesTextWhileItIsEdited)
{
    using Command = EditCommandTarget::Command;
    RVTextView* view = showSoup();
    // Reading: the library's undo and the recipe's deletion belong to the window.
    for (Command command : { Command::Undo, Command::Redo, Command::Cut, Command::Paste, Command::Delete })
        EXPECT_FALSE(view->handlesEditCommand(command));
    EXPECT_TRUE(view->handlesEditCommand(Command::SelectAll));

    controller->edit();
    press(view, Qt::Key_End);
    type(view, QStringLiteral(" pot"));
    EXPECT_TRUE(view->handlesEditCommand(Command::Undo));
    ASSERT_TRUE(view->canPerformEditCommand(Command::Undo));
    EXPECT_FALSE(view->canPerformEditCommand(Command::Redo));
    // Undoing " pot" leaves "Soup " because undo works a word at a time.
    EXPECT_EQ(view->undoStepName(true), QStringLiteral("Typing"));
    view->performEditCommand(Command::Undo);
    EXPECT_EQ(edited(), QStringLiteral("Soup "));
    EXPECT_TRUE(view->canPerformEditCommand(Command::Redo));
    view->performEditCommand(Command::Redo);
    EXPECT_EQ(edited(), QStringLiteral("Soup pot"));
    EXPECT_TRUE(controller->editable());

    // Select All chooses the field; cutting it all leaves its placeholder and the text on the
    // clipboard; pasting it back restores it.
    EXPECT_FALSE(view->canPerformEditCommand(Command::Cut));
    view->performEditCommand(Command::SelectAll);
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("Soup pot"));
    ASSERT_TRUE(view->canPerformEditCommand(Command::Cut));
    view->performEditCommand(Command::Cut);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Soup pot"));
    // Cutting the whole field leaves its placeholder "Untitled Recipe" in place of the name.
    EXPECT_EQ(edited(), QStringLiteral("Untitled Recipe"));
    ASSERT_TRUE(view->canPerformEditCommand(Command::Paste));
    view->performEditCommand(Command::Paste);
    EXPECT_EQ(edited(), QStringLiteral("Soup pot"));
    EXPECT_EQ(documentText(view), shownText());
}

TEST_F(RVTextViewTest, TheTextMenuAndShortcutsFollowThePagesUndo)
{
    RVTextView* view = showSoup();
    // Reading, the window's undo shortcut acts (on the library); editing, the page's own.
    const auto pageTakesUndoShortcut = [view] {
        // An accepted ShortcutOverride means the view claims Ctrl+Z before any window shortcut
        // sees it; this happens only while editing.
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(view, &shortcut);
        return shortcut.isAccepted();
    };
    EXPECT_FALSE(pageTakesUndoShortcut());
    controller->edit();
    EXPECT_TRUE(pageTakesUndoShortcut());

    press(view, Qt::Key_End);
    type(view, QStringLiteral(" pot"));
    press(view, QKeySequence::Undo);
    ASSERT_EQ(edited(), QStringLiteral("Soup "));
    // The caller owns the returned menu, hence the unique_ptr; undo and redo are found by their
    // object names.
    const std::unique_ptr<QMenu> menu { view->textContextMenu({ 5, 5 }) };
    QAction* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo"));
    QAction* redo = menu->findChild<QAction*>(QStringLiteral("edit-redo"));
    ASSERT_TRUE(undo && redo);
    EXPECT_TRUE(undo->isEnabled());
    ASSERT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(edited(), QStringLiteral("Soup pot"));
    EXPECT_EQ(documentText(view), shownText());
}

TEST_F(RVTextViewTest, ScrollingPaintsTheWholeVisiblePageAgain)
{
    // A recipe longer than its page, so that the page scrolls.
    RecipeMO* stew = bareRecipe(QStringLiteral("Stew"));
    addIngredient(stew, 1, {}, {}, {}, QStringLiteral("beef"), QStringLiteral("2 pounds beef"));
    // Thirty directions in a page 400 high make the recipe taller than the page.
    for (int i = 1; i <= 30; ++i)
        addItem(
            stew, QStringLiteral("Direction"), i, QStringLiteral("Stir the pot and let it simmer a while."));
    addItem(stew, QStringLiteral("Note"), 1, {});
    stew->addCollectionsObject(library);
    ASSERT_TRUE(context->save());
    selectInList(stew);
    QWidget* page = controller->recipePage();
    page->resize(700, 400);
    page->show();
    RVTextView* view = controller->recipeView()->textView();
    QScrollBar* bar = view->verticalScrollBar();
    QCoreApplication::processEvents();
    // A maximum over 60 keeps both scroll steps, down 40 then up 20, within range.
    ASSERT_GT(bar->maximum(), 60);

    // The regions the page is asked to paint.
    struct PaintedRegions : QObject {
        // Paint regions are added up between scrolls; the filter returns false so painting goes on
        // as usual.
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } regions;
    view->viewport()->installEventFilter(&regions);

    for (const int by : { 40, -20 }) {
        SCOPED_TRACE(by);
        regions.painted = QRegion();
        bar->setValue(bar->value() + by);
        QCoreApplication::processEvents();
        // Not only the strip that scrolled into view: the shadow along the bottom moved with the
        // pixels and must be painted over.
        const QRegion unpainted = QRegion(view->viewport()->rect()) - regions.painted;
        EXPECT_TRUE(unpainted.isEmpty()) << "unpainted from y " << unpainted.boundingRect().y() << ", "
                                         << unpainted.boundingRect().height() << " high";
    }
    view->viewport()->removeEventFilter(&regions);
}

} // namespace
