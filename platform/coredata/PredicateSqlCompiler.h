#pragma once

#include "Predicate.h"

#include <QString>
#include <QVariantList>
#include <optional>

class EntityDescription;
class PersistentStore;
class RelationshipDescription;

// Turns the parts of a predicate that SQL answers exactly like the in-memory evaluator into a
// WHERE condition on the entity's table (alias t0): comparisons on stored attributes, to-one
// key paths as sub-selects, ANY/NONE over a to-many as IN (sub-select), @count as a count.
// Strings compare through the same folding function and code-point collation as in memory.
class PredicateSqlCompiler
{
public:
    // The rows a condition holds for, as the keys that queries of their own give: a leaf's query
    // selects keys (repeated or NULL ones allowed) from the tables the condition reads; the rows of
    // other entities sharing the table may be among them.
    struct KeySet {
        enum class Kind { None, Leaf, All, Any };
        Kind kind = Kind::None;
        QString sql; // Leaf
        QList<KeySet> parts; // All: in every part; Any: in one of them
    };
    struct Result {
        QString sql; // empty when nothing could be compiled
        QVariantList bindings;
        bool exact = false; // the condition is the whole predicate
        bool usesRelationships = false;
        // The same condition split: rows whose key is in `keys` (Kind::All) and that meet `rest`
        // (empty: no more). Kind::None when no part of the condition is such a set, or when the
        // rest compares an indexed column, which SQLite may read through its index instead. The
        // queries use the same numbered bindings.
        KeySet keys;
        QString rest;
    };

    PredicateSqlCompiler(const PersistentStore& store, const EntityDescription* entity);
    Result compile(const Predicate& predicate);

private:
    // `keys` (when given) is set to the condition's key set, or Kind::None.
    std::optional<QString> condition(const Predicate& predicate, KeySet* keys = nullptr);
    std::optional<QString> comparison(const Predicate& predicate);
    std::optional<QString> countComparison(const Predicate& predicate);
    std::optional<QString> toManyComparison(const Predicate& predicate);
    QString membersOf(const RelationshipDescription* relationship, const QString& alias,
        const QString& select, const QString& where) const;
    // A stored value of the key path on the row aliased `alias` of `entity`: its SQL and type.
    struct Operand {
        QString sql;
        int kind = 0; // 1 string, 2 number, 3 date, 4 data, 5 object key
        const EntityDescription* destination = nullptr;
        // A word-indexed column read straight from its row: the row's alias, the index and column.
        QString rowAlias;
        QString wordIndex;
        QString wordColumn;
    };
    std::optional<Operand> keyPathOperand(
        const EntityDescription* entity, const QString& alias, const QString& keyPath);
    std::optional<QString> compare(
        const Operand& left, Predicate::Operator op, int options, const QVariant& right);
    std::optional<QString> compareObject(const Operand& left, Predicate::Operator op, const QVariant& right);
    std::optional<QString> compareText(
        const Operand& left, Predicate::Operator op, int options, const QVariant& right);
    std::optional<QString> hasWords(const Operand& left, const QVariant& right);
    // A comparison on a key path that starts with a to-one relationship, as the membership of the
    // key column in the destination rows that pass; nothing when the forms could differ.
    std::optional<QString> toOneMembership(const EntityDescription* entity, const QString& alias,
        const QString& keyPath, Predicate::Operator op, int options, const QVariant& right);
    QString bind(const QVariant& value);
    QString nextAlias();

    const PersistentStore& m_store;
    const EntityDescription* m_entity;
    QVariantList m_bindings;
    bool m_usesRelationships = false;
    // The keys query of the last comparison compiled on t0 as a key membership.
    QString m_leafKeys;
    // Whether a comparison on an indexed column of t0 was compiled.
    bool m_readsIndexedColumn = false;
    int m_aliases = 0;
};
