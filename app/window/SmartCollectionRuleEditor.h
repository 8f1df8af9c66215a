#pragma once

#include "Predicate.h"
#include "SmartCollectionRule.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The sheet that edits a smart collection's rule: "Match all/any of the following rules" over
// rows of field, comparison and value. It opens on the collection's predicate; one it cannot show
// as rows is named and kept unless the user adds rows to replace it.
class SmartCollectionRuleEditor : public QDialog
{
    Q_OBJECT

public:
    // `current`: the collection's predicate, nothing for none (every recipe).
    explicit SmartCollectionRuleEditor(const std::optional<Predicate>& current, QWidget* parent = nullptr);

    // The rule the rows show now.
    SmartCollectionRule rule() const;
    // What OK stores: the rows' predicate, or the current one when it cannot be shown and no row
    // replaces it.
    Predicate chosenPredicate() const;
    // Shows the sheet window-modal over `parent`; the predicate to store, nothing when cancelled.
    static std::optional<Predicate> run(QWidget* parent, const std::optional<Predicate>& current);

    void addRow(const SmartCollectionRule::Row& row);

private:
    struct RowWidgets;
    void removeRow(QWidget* row);
    void updateButtons();

    std::optional<Predicate> m_unshown;
    QComboBox* m_match = nullptr;
    QLabel* m_unshownNote = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_addButton = nullptr;
    QList<QWidget*> m_rows;
};
