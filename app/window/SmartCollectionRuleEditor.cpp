/*
 * Edits a smart collection rule as a match selector over rows of widgets. Each row is a plain
 * QWidget whose child editors are found again by object name rather than kept in fields. The
 * constructor turns the incoming predicate into rows through SmartCollectionRule::fromPredicate;
 * when that gives nothing, it keeps the predicate in m_unshown and shows it as text. addRow builds
 * a row, fitRowToField sets its comparisons and visible editor from its field, and updateButtons
 * enables removal after each change. rule() reads the rows back in order, and chosenPredicate
 * returns either the kept predicate or the rows' predicate.
 */
#include "SmartCollectionRuleEditor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

using Rule = SmartCollectionRule;

// Object names given to each row's child widgets. part() looks the widgets up by these names, so
// addRow and every reader must use the same ones.
const char* const kField = "field";
const char* const kComparison = "comparison";
const char* const kText = "textValue";
const char* const kNumber = "numberValue";
const char* const kDate = "dateValue";

// findChild gives null when no child has the name, and every caller dereferences the result, so
// each row must carry every named part.
template <class T> T* part(const QWidget* row, const char* name)
{
    return row->findChild<T*>(QString::fromLatin1(name));
}

Rule::Field fieldOf(const QWidget* row)
{
    // The field box stores the enum as an int in its item data; this casts it back.
    return Rule::Field(part<QComboBox>(row, kField)->currentData().toInt());
}

// Shows the comparisons and the value editor of the row's field; keeps the comparison when the
// field offers it.
void fitRowToField(QWidget* row)
{
    const Rule::Field field = fieldOf(row);
    auto* comparison = part<QComboBox>(row, kComparison);
    // Read before clear(), which empties the box and loses the selection.
    const QVariant kept = comparison->currentData();
    comparison->clear();
    for (const Rule::Comparison offered : Rule::comparisons(field))
        comparison->addItem(Rule::title(offered), int(offered));
    const int index = comparison->findData(kept);
    // When the new field does not offer the old comparison, the first offered one is selected
    // instead.
    comparison->setCurrentIndex(index >= 0 ? index : 0);
    const Rule::ValueType type = Rule::valueType(field);
    // Only the editor for the field's value type is visible. The other two stay in the row hidden,
    // so their contents survive a switch of field.
    part<QLineEdit>(row, kText)->setVisible(type == Rule::ValueType::Text);
    part<QDoubleSpinBox>(row, kNumber)->setVisible(type == Rule::ValueType::Number);
    part<QDateEdit>(row, kDate)->setVisible(type == Rule::ValueType::Date);
    // Ratings run 0 to 5 in halves; times cooked are whole.
    auto* number = part<QDoubleSpinBox>(row, kNumber);
    number->setDecimals(field == Rule::Field::Rating ? 1 : 0);
    number->setSingleStep(field == Rule::Field::Rating ? 0.5 : 1);
    number->setMaximum(field == Rule::Field::Rating ? 5 : 100000);
}

} // namespace

SmartCollectionRuleEditor::SmartCollectionRuleEditor(const std::optional<Predicate>& current, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Smart Collection Rule"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);

    auto* matchLine = new QHBoxLayout;
    matchLine->addWidget(new QLabel(tr("Match")));
    m_match = new QComboBox;
    m_match->setObjectName(QStringLiteral("match"));
    m_match->addItem(tr("all"), int(Rule::Match::All));
    m_match->addItem(tr("any"), int(Rule::Match::Any));
    matchLine->addWidget(m_match);
    matchLine->addWidget(new QLabel(tr("of the following rules:")));
    matchLine->addStretch();
    layout->addLayout(matchLine);

    m_unshownNote = new QLabel;
    m_unshownNote->setObjectName(QStringLiteral("unshownRule"));
    m_unshownNote->setWordWrap(true);
    m_unshownNote->hide();
    layout->addWidget(m_unshownNote);

    m_rowsLayout = new QVBoxLayout;
    layout->addLayout(m_rowsLayout);

    m_addButton = new QPushButton(tr("Add Rule"));
    m_addButton->setObjectName(QStringLiteral("addRow"));
    // A new row starts on the last row's field, or on Name when there are no rows.
    connect(m_addButton, &QPushButton::clicked, this,
        [this] { addRow(Rule::defaultRow(m_rows.isEmpty() ? Rule::Field::Name : fieldOf(m_rows.last()))); });
    auto* addLine = new QHBoxLayout;
    addLine->addWidget(m_addButton);
    addLine->addStretch();
    layout->addLayout(addLine);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // No predicate shows an empty rule. A predicate that fromPredicate cannot convert leaves shown
    // empty, so current is always engaged in the branch below.
    const std::optional<Rule> shown = current ? Rule::fromPredicate(*current) : std::optional<Rule>(Rule());
    if (!shown) {
        // Written by hand or by an older version: kept as it is unless rows replace it.
        m_unshown = current;
        m_unshownNote->setText(tr("This collection's rule cannot be shown as rows:\n%1\nIt is kept "
                                  "unless you add rules to replace it.")
                                   .arg(current->predicateFormat()));
        m_unshownNote->show();
    } else {
        m_match->setCurrentIndex(m_match->findData(int(shown->match)));
        for (const Rule::Row& row : shown->rows)
            addRow(row);
        // A shown rule with no rows still gets one default row, so the editor never opens empty.
        if (m_rows.isEmpty())
            addRow(Rule::defaultRow(Rule::Field::Name));
    }
    // Runs after the rows exist so the remove buttons reflect the final count.
    updateButtons();
}

void SmartCollectionRuleEditor::addRow(const Rule::Row& rule)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* field = new QComboBox;
    field->setObjectName(QString::fromLatin1(kField));
    for (const Rule::Field offered : Rule::fields())
        field->addItem(Rule::title(offered), int(offered));
    field->setCurrentIndex(field->findData(int(rule.field)));
    auto* comparison = new QComboBox;
    comparison->setObjectName(QString::fromLatin1(kComparison));
    // The box starts with only the row's own comparison, so fitRowToField's findData keeps that
    // comparison when the field offers it.
    comparison->addItem(Rule::title(rule.comparison), int(rule.comparison));
    auto* text = new QLineEdit;
    text->setObjectName(QString::fromLatin1(kText));
    auto* number = new QDoubleSpinBox;
    number->setObjectName(QString::fromLatin1(kNumber));
    // Starts on today's date, which stays when the rule's value is not a valid date.
    auto* date = new QDateEdit(QDate::currentDate());
    date->setObjectName(QString::fromLatin1(kDate));
    date->setCalendarPopup(true);
    auto* remove = new QPushButton(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeRow"));
    remove->setToolTip(tr("Remove this rule"));
    for (QWidget* widget : { static_cast<QWidget*>(field), static_cast<QWidget*>(comparison),
             static_cast<QWidget*>(text), static_cast<QWidget*>(number), static_cast<QWidget*>(date) })
        line->addWidget(widget);
    line->addWidget(remove);
    fitRowToField(row);

    const QVariant value = Rule::normalizedValue(rule.field, rule.value);
    switch (Rule::valueType(rule.field)) {
    case Rule::ValueType::Text:
        text->setText(value.toString());
        break;
    case Rule::ValueType::Number:
        number->setValue(value.toDouble());
        break;
    case Rule::ValueType::Date:
        if (value.isValid())
            date->setDate(value.toDate());
        break;
    }

    // The row is the connection's context, so the connection goes when the row is deleted.
    connect(field, &QComboBox::currentIndexChanged, row, [row] { fitRowToField(row); });
    connect(remove, &QPushButton::clicked, this, [this, row] { removeRow(row); });
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
    updateButtons();
}

void SmartCollectionRuleEditor::removeRow(QWidget* row)
{
    // A row already taken out of m_rows is ignored, so a repeated call does nothing.
    if (!m_rows.removeOne(row))
        return;
    // deleteLater rather than delete, because the call comes from the row's own remove button's
    // clicked signal.
    row->deleteLater();
    row->hide();
    m_rowsLayout->removeWidget(row);
    updateButtons();
}

void SmartCollectionRuleEditor::updateButtons()
{
    // A shown rule keeps at least one row; an unshown one may go back to none, which keeps it.
    const bool canRemove = m_unshown || m_rows.size() > 1;
    for (QWidget* row : std::as_const(m_rows))
        part<QPushButton>(row, "removeRow")->setEnabled(canRemove);
    // The note is greyed out while rows exist, since those rows will replace the kept predicate.
    m_unshownNote->setEnabled(m_rows.isEmpty());
}

SmartCollectionRule SmartCollectionRuleEditor::rule() const
{
    Rule rule;
    rule.match = Rule::Match(m_match->currentData().toInt());
    // Only the editor matching each row's field type is read; what the hidden editors hold is
    // dropped.
    for (const QWidget* row : m_rows) {
        Rule::Row values;
        values.field = fieldOf(row);
        values.comparison = Rule::Comparison(part<QComboBox>(row, kComparison)->currentData().toInt());
        switch (Rule::valueType(values.field)) {
        case Rule::ValueType::Text:
            values.value = part<QLineEdit>(row, kText)->text();
            break;
        case Rule::ValueType::Number:
            values.value = part<QDoubleSpinBox>(row, kNumber)->value();
            break;
        case Rule::ValueType::Date:
            values.value = part<QDateEdit>(row, kDate)->date();
            break;
        }
        rule.rows.append(values);
    }
    return rule;
}

Predicate SmartCollectionRuleEditor::chosenPredicate() const
{
    // The kept predicate is returned only while no row exists; any row replaces it entirely.
    if (m_unshown && m_rows.isEmpty())
        return *m_unshown;
    return rule().predicate();
}

std::optional<Predicate> SmartCollectionRuleEditor::run(
    QWidget* parent, const std::optional<Predicate>& current)
{
    // Parented to parent's top-level window, so window modality covers that whole window.
    SmartCollectionRuleEditor editor(current, parent ? parent->window() : nullptr);
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    return editor.chosenPredicate();
}
