#include "SmartCollectionRuleEditor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{

using Rule = SmartCollectionRule;

Predicate parsed(const char* format)
{
    const std::optional<Predicate> predicate = Predicate::predicateWithFormat(QString::fromUtf8(format));
    EXPECT_TRUE(predicate) << format;
    return predicate.value_or(Predicate::falsePredicate());
}

QList<QWidget*> rows(const SmartCollectionRuleEditor& editor)
{
    QList<QWidget*> found;
    for (QComboBox* field : editor.findChildren<QComboBox*>(QStringLiteral("field")))
        found.append(field->parentWidget());
    return found;
}

void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

TEST(SmartCollectionRuleEditorTest, WorkingTheRowsMakesTheRule)
{
    SmartCollectionRuleEditor editor(std::nullopt);
    // A new collection starts with one row to fill in.
    ASSERT_EQ(rows(editor).size(), 1);
    QWidget* first = rows(editor).first();
    EXPECT_FALSE(first->findChild<QPushButton*>(QStringLiteral("removeRow"))->isEnabled());
    choose(first->findChild<QComboBox*>(QStringLiteral("field")), QStringLiteral("Category"));
    choose(first->findChild<QComboBox*>(QStringLiteral("comparison")), QStringLiteral("is"));
    first->findChild<QLineEdit*>(QStringLiteral("textValue"))->insert(QStringLiteral("Breads"));

    editor.findChild<QPushButton*>(QStringLiteral("addRow"))->click();
    ASSERT_EQ(rows(editor).size(), 2);
    QWidget* second = rows(editor).last();
    auto* field = second->findChild<QComboBox*>(QStringLiteral("field"));
    choose(field, QStringLiteral("Rating"));
    // A number field offers number comparisons and a number box.
    auto* comparison = second->findChild<QComboBox*>(QStringLiteral("comparison"));
    EXPECT_EQ(comparison->findText(QStringLiteral("contains")), -1);
    choose(comparison, QStringLiteral("is at least"));
    EXPECT_TRUE(second->findChild<QLineEdit*>(QStringLiteral("textValue"))->isHidden());
    second->findChild<QDoubleSpinBox*>(QStringLiteral("numberValue"))->setValue(4);

    EXPECT_EQ(editor.chosenPredicate().predicateFormat(),
        QStringLiteral("category.name ==[cd] \"Breads\" AND rating >= 4"));
    choose(editor.findChild<QComboBox*>(QStringLiteral("match")), QStringLiteral("any"));
    EXPECT_EQ(editor.chosenPredicate().predicateFormat(),
        QStringLiteral("category.name ==[cd] \"Breads\" OR rating >= 4"));

    second->findChild<QPushButton*>(QStringLiteral("removeRow"))->click();
    EXPECT_EQ(editor.chosenPredicate().predicateFormat(), QStringLiteral("category.name ==[cd] \"Breads\""));
}

TEST(SmartCollectionRuleEditorTest, AStoredRuleOpensAsItsRows)
{
    const Predicate stored = parsed("NONE ingredients.displayString CONTAINS[cd] \"egg\" OR cookCount > 2");
    SmartCollectionRuleEditor editor(stored);
    EXPECT_TRUE(editor.findChild<QLabel*>(QStringLiteral("unshownRule"))->isHidden());
    EXPECT_EQ(editor.findChild<QComboBox*>(QStringLiteral("match"))->currentText(), QStringLiteral("any"));
    const QList<QWidget*> shown = rows(editor);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->findChild<QComboBox*>(QStringLiteral("comparison"))->currentText(),
        QStringLiteral("does not contain"));
    EXPECT_EQ(shown[0]->findChild<QLineEdit*>(QStringLiteral("textValue"))->text(), QStringLiteral("egg"));
    EXPECT_EQ(shown[1]->findChild<QComboBox*>(QStringLiteral("field"))->currentText(),
        QStringLiteral("Times Cooked"));
    EXPECT_EQ(editor.chosenPredicate(), stored);
}

// A rule the rows cannot show is named and kept unless rows replace it.
TEST(SmartCollectionRuleEditorTest, ARuleTheRowsCannotShowIsKept)
{
    const Predicate stored = parsed("name LIKE[c] \"*soup*\" AND ANY collections.kind != \"x\"");
    SmartCollectionRuleEditor editor(stored);
    const auto* note = editor.findChild<QLabel*>(QStringLiteral("unshownRule"));
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(stored.predicateFormat()));
    EXPECT_TRUE(rows(editor).isEmpty());
    EXPECT_EQ(editor.chosenPredicate(), stored);

    editor.findChild<QPushButton*>(QStringLiteral("addRow"))->click();
    ASSERT_EQ(rows(editor).size(), 1);
    rows(editor).first()->findChild<QLineEdit*>(QStringLiteral("textValue"))->insert(QStringLiteral("pie"));
    EXPECT_EQ(editor.chosenPredicate().predicateFormat(), QStringLiteral("name CONTAINS[cd] \"pie\""));
    // Taking the row away again goes back to keeping the old rule.
    rows(editor).first()->findChild<QPushButton*>(QStringLiteral("removeRow"))->click();
    EXPECT_EQ(editor.chosenPredicate(), stored);
}

} // namespace
