/*
 * Drives the completing text field with key events sent straight to it and a virtual clock that
 * stands in for the completion delay. It also checks when an edit counts as a deletion, and checks
 * the transformer that is true only for a list of exactly one. firstName is the completion
 * provider: the first of three names that starts with the typed text, ignoring case, or none.
 */
#include "AutoCompletingTextField.h"
#include "OneSelectedTransformer.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace
{

// sendEvent delivers at once, so the field has handled both events when key returns and no event
// loop is needed.
void key(QWidget* widget, int code, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void type(QWidget* widget, const QString& text)
{
    // For letters the upper-case character is the Qt key code (Qt::Key_A is 'A'), while the event
    // text keeps the case typed.
    for (const QChar c : text)
        key(widget, QChar(c).toUpper().unicode(), QString(c));
}

std::optional<QString> firstName(const QString& text)
{
    // List order decides between matches: "bu" gets Butter before buttermilk.
    const QStringList names { "Butter", "buttermilk", "flour" };
    for (const QString& name : names) {
        // Empty text completes to nothing, though every name starts with it.
        if (!text.isEmpty() && name.startsWith(text, Qt::CaseInsensitive))
            return name;
    }
    return std::nullopt;
}

} // namespace

TEST(AutoCompletingTextFieldTest, CompletesAfterTheDelayButNotAfterADeletion)
{
    VirtualClock clock;
    AutoCompletingTextField field;
    field.setCompletionProvider(firstName);
    EXPECT_DOUBLE_EQ(field.autocompleteDelay(), 0.25);

    type(&field, QStringLiteral("bu"));
    // 0.24 seconds is short of the 0.25 delay; the next 0.01 reaches it exactly.
    clock.advance(0.24);
    EXPECT_EQ(field.text(), QStringLiteral("bu"));
    clock.advance(0.01);
    // The completion's own letter case replaces the typed letters; the untyped tail is selected.
    EXPECT_EQ(field.text(), QStringLiteral("Butter"));
    EXPECT_EQ(field.selectedText(), QStringLiteral("tter"));

    // Typing over the selected tail continues the word.
    type(&field, QStringLiteral("t"));
    clock.advance(0.25);
    EXPECT_EQ(field.text(), QStringLiteral("Butter"));
    EXPECT_EQ(field.selectedText(), QStringLiteral("ter"));

    // Delete removes the tail and brings no completion back.
    key(&field, Qt::Key_Delete);
    EXPECT_EQ(field.text(), QStringLiteral("But"));
    clock.advance(1.0);
    EXPECT_EQ(field.text(), QStringLiteral("But"));
    // Not pending shows no completion is waiting to fire, not just that none has shown yet.
    EXPECT_FALSE(field.completion().isPending());

    // The next typing completes again.
    type(&field, QStringLiteral("t"));
    clock.advance(0.25);
    EXPECT_EQ(field.text(), QStringLiteral("Butter"));
}

TEST(AutoCompletingTextFieldTest, EachKeystrokeRestartsTheDelay)
{
    VirtualClock clock;
    AutoCompletingTextField field;
    int asked = 0;
    field.setCompletionProvider([&asked](const QString& text) {
        ++asked;
        return firstName(text);
    });
    type(&field, QStringLiteral("f"));
    clock.advance(0.2);
    type(&field, QStringLiteral("l"));
    // Each keystroke restarted the delay: 0.4 seconds after "f" but only 0.2 after "l", the
    // provider has not been asked; 0.05 more completes "fl" to flour with a single call.
    clock.advance(0.2);
    EXPECT_EQ(asked, 0);
    clock.advance(0.05);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(field.text(), QStringLiteral("flour"));
}

TEST(AutoCompletionTest, EditsCountAsDeletionUnlessTheyExtendTheTypedText)
{
    struct Case {
        QString before, after;
        bool deleted;
    };
    // Shorter text or unchanged text counts as a deletion; longer text, even from empty, does not.
    const QList<Case> cases {
        { "bu", "b", true }, { "bu", "bux", false },
        { "butter", "bx", true }, // a replacement shorter than what it replaced
        { "", "a", false }, { "ab", "ab", true }, // nothing replaced by nothing
    };
    for (const Case& c : cases) {
        // A fresh completion for each case, so no earlier edit sets the flag.
        AutoCompletion completion([] { return QString(); }, nullptr);
        completion.textEdited(c.before, c.after);
        EXPECT_EQ(completion.deletedText(), c.deleted)
            << qPrintable(c.before) << " -> " << qPrintable(c.after);
    }
}

TEST(OneSelectedTransformerTest, TrueForExactlyOne)
{
    const OneSelectedTransformer transformer;
    EXPECT_FALSE(transformer.transformedValue(QVariantList {}).toBool());
    EXPECT_TRUE(transformer.transformedValue(QVariantList { 1 }).toBool());
    EXPECT_FALSE(transformer.transformedValue(QVariantList { 1, 2 }).toBool());
    // Values that are not lists, a null variant or a string, give false.
    EXPECT_FALSE(transformer.transformedValue(QVariant()).toBool());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("x")).toBool());
    EXPECT_EQ(OneSelectedTransformer::name(), QStringLiteral("OneSelectedTransformer"));
}
