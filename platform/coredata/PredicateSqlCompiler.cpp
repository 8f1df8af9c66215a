/*
 * Compiles a Predicate over one entity into a SQLite WHERE clause with positional bindings, laid
 * out against the persistent store's tables. The root row is always aliased t0. compile splits a
 * top-level AND into parts and sends each through condition, which recurses over compounds and
 * hands comparisons to comparison. comparison then picks the @count, to-many, to-one membership or
 * plain key-path route, and compare writes the final test. Parts that cannot be written in SQL are
 * dropped, and the result is marked inexact so the rows it selects are filtered again in memory.
 * Leaf compilers share m_bindings, m_aliases, m_usesRelationships, m_readsIndexedColumn and
 * m_leafKeys with their callers; besides the SQL, compile builds a KeySet tree of sub-selects that
 * yield the keys of matching rows.
 */
#include "PredicateSqlCompiler.h"

#include "EntityDescription.h"
#include "ManagedObject.h"
#include "PersistentStore.h"
#include "StringFolding.h"
#include "VariantNumbers.h"

#include <QDateTime>

namespace
{

using Op = Predicate::Operator;

// The class of value an operand or constant holds in SQL; compare only binds a constant whose kind
// equals the operand's, so any mismatch leaves the comparison to memory.
enum Kind { None = 0, String = 1, Number = 2, Date = 3, Data = 4, ObjectKey = 5 };

// Integer, floating and Boolean attributes all map to Number, so a Boolean column compares against
// any numeric constant; types that map to None make keyPathOperand give up.
int attributeKind(const AttributeDescription* attribute)
{
    using Type = AttributeDescription::AttributeType;
    switch (attribute->attributeType()) {
    case Type::String:
        return String;
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
    case Type::Double:
    case Type::Float:
    case Type::Boolean:
        return Number;
    case Type::Date:
        return Date;
    case Type::Binary:
        return Data;
    default:
        return None; // decimals and transformables are compared in memory only
    }
}

// An invalid QDateTime gives None and so matches no operand. A value that is no number but wraps a
// ManagedObject through KeyValueCoding is an ObjectKey, compared by reference key in
// compareObject.
int constantKind(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return String;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? Date : None;
    case QMetaType::QByteArray:
        return Data;
    default:
        // Decimals are compared in memory only, so they are no SQL number.
        if (VariantNumbers::isInteger(value) || value.typeId() == QMetaType::Double
            || value.typeId() == QMetaType::Float)
            return Number;
        return dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(value)) ? ObjectKey : None;
    }
}

// Comparisons that come out false or NULL when the compared value is NULL: for these, a value
// read through a to-one relationship that is missing (NULL key, no row) gives the same answer as
// "the key is not among the rows that pass".
bool rejectsNull(Op op, const QVariant& right)
{
    // A NULL constant compiles to IS NULL or IS NOT NULL, and both of those hold for a missing
    // row, so membership would not give the same answer.
    if (Expression::isNullValue(right))
        return false;
    switch (op) {
    case Op::NotEqualTo: // compiled as IS NOT, which is true for NULL
        return false;
    default:
        return true;
    }
}

// A string operand as the evaluator compares it: case and diacritics folded when asked.
QString folded(const QString& sql, bool c, bool d)
{
    // With no folding asked the column is read bare. Otherwise it is wrapped with 1/0 flags; for
    // example, case-insensitive alone gives kfold(t0."name", 1, 0).
    if (!c && !d)
        return sql;
    return QStringLiteral("kfold(%1, %2, %3)")
        .arg(sql, QString::number(c ? 1 : 0), QString::number(d ? 1 : 0));
}

// Double quotes inside the name are doubled, so a"b becomes "a""b".
QString quoted(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// The entity is the one whose table is read as t0; the store supplies table layouts, join tables
// and word index tables.
PredicateSqlCompiler::PredicateSqlCompiler(const PersistentStore& store, const EntityDescription* entity)
    : m_store(store)
    , m_entity(entity)
{
}

// Appends the value and returns a 1-based placeholder equal to the new count, so the third binding
// returns "?3". Dates are stored as milliseconds since the epoch and floats are widened to double.
// Callers that abandon a condition truncate m_bindings back, so the placeholder numbers stay dense
// and in step with the list.
QString PredicateSqlCompiler::bind(const QVariant& value)
{
    QVariant stored = value;
    if (value.metaType().id() == QMetaType::QDateTime)
        stored = QVariant::fromValue<qint64>(value.toDateTime().toMSecsSinceEpoch());
    else if (value.metaType().id() == QMetaType::Float)
        stored = double(value.toFloat());
    m_bindings.append(stored);
    return QStringLiteral("?%1").arg(m_bindings.size());
}

// Pre-increments the counter, so each call yields a new alias; aliases are never handed back, even
// for conditions that are dropped.
QString PredicateSqlCompiler::nextAlias()
{
    return QStringLiteral("t%1").arg(++m_aliases);
}

// Only a top-level AND is split; any other predicate, including OR and NOT, is a single part.
PredicateSqlCompiler::Result PredicateSqlCompiler::compile(const Predicate& predicate)
{
    Result result;
    QList<Predicate> parts { predicate };
    if (predicate.predicateType() == Predicate::Type::Compound
        && predicate.compoundPredicateType() == Predicate::CompoundType::And)
        parts = predicate.subpredicates();
    QStringList conditions;
    QStringList rest;
    result.exact = true;
    bool restReadsIndex = false;
    for (const Predicate& part : parts) {
        // Snapshot taken so that a dropped part can be undone: its bindings are cut off and the
        // relationship flag is restored.
        const qsizetype bound = m_bindings.size();
        const bool relationships = m_usesRelationships;
        KeySet keys;
        // Reset per part so that rest only learns whether this part's own SQL reads an indexed
        // column of t0.
        m_readsIndexedColumn = false;
        std::optional<QString> sql = condition(part, &keys);
        if (!sql) {
            // Dropped: the rows are then a superset, filtered again in memory.
            m_bindings.resize(bound);
            m_usesRelationships = relationships;
            result.exact = false;
            continue;
        }
        conditions.append(QLatin1Char('(') + *sql + QLatin1Char(')'));
        // A part with a key set joins result.keys; every other part goes into rest, the conditions
        // to apply on top of the keyed rows.
        if (keys.kind != KeySet::Kind::None) {
            result.keys.parts.append(keys);
        } else {
            rest.append(conditions.last());
            restReadsIndex = restReadsIndex || m_readsIndexedColumn;
        }
    }
    // If any unkeyed part reads an indexed column of t0, all key sets are discarded and only
    // result.sql remains.
    if (restReadsIndex)
        result.keys.parts.clear();
    if (!conditions.isEmpty())
        result.sql = conditions.join(QStringLiteral(" AND "));
    // The top key set is the intersection (All) of the keyed parts. For example, with "name == 'a'
    // AND ANY tags.title == 'x'" and name not indexed, the tags part is the key set and rest is
    // the name condition. When every part is keyed, rest is empty.
    if (!result.keys.parts.isEmpty()) {
        result.keys.kind = KeySet::Kind::All;
        result.rest = rest.join(QStringLiteral(" AND "));
    }
    result.bindings = m_bindings;
    result.usesRelationships = m_usesRelationships;
    return result;
}

// Returns nullopt when the predicate cannot be expressed in SQL. keys may be null, which is how
// NOT stops key sets from being built beneath it.
std::optional<QString> PredicateSqlCompiler::condition(const Predicate& predicate, KeySet* keys)
{
    switch (predicate.predicateType()) {
    case Predicate::Type::True:
        return QStringLiteral("1");
    case Predicate::Type::False:
        return QStringLiteral("0");
    case Predicate::Type::Comparison: {
        // Left bare so that SQLite can use indexes: where a comparison with NULL gives NULL, AND
        // and OR still come out as false would (they are monotone); only NOT needs coalesce.
        m_leafKeys.clear();
        std::optional<QString> sql = comparison(predicate);
        if (sql && keys && !m_leafKeys.isEmpty())
            *keys = KeySet { KeySet::Kind::Leaf, m_leafKeys, {} };
        m_leafKeys.clear();
        return sql;
    }
    case Predicate::Type::Compound: {
        const QList<Predicate> parts = predicate.subpredicates();
        const bool negated = predicate.compoundPredicateType() == Predicate::CompoundType::Not;
        QStringList sql;
        QList<KeySet> partKeys;
        for (const Predicate& part : parts) {
            KeySet one;
            // Under NOT no key sets are asked for from the parts.
            std::optional<QString> s = condition(part, negated ? nullptr : &one);
            // One failing part drops the whole compound, because leaving out part of an OR, or of
            // what a NOT negates, would lose rows.
            if (!s)
                return std::nullopt;
            sql.append(QLatin1Char('(') + *s + QLatin1Char(')'));
            partKeys.append(one);
        }
        // A set of keys stands for AND and OR, never for NOT: a comparison with NULL gives NULL
        // in SQL, which NOT keeps, where a key is simply out of the set.
        const bool allKeys = keys && !partKeys.isEmpty()
            && std::all_of(partKeys.begin(), partKeys.end(),
                [](const KeySet& k) { return k.kind != KeySet::Kind::None; });
        switch (predicate.compoundPredicateType()) {
        case Predicate::CompoundType::And:
            if (allKeys)
                *keys = KeySet { KeySet::Kind::All, {}, partKeys };
            // An empty AND is true ("1") and an empty OR is false ("0"), as in the evaluator.
            return sql.isEmpty() ? QStringLiteral("1")
                                 : QLatin1Char('(') + sql.join(QStringLiteral(" AND ")) + QLatin1Char(')');
        case Predicate::CompoundType::Or:
            if (allKeys)
                *keys = KeySet { KeySet::Kind::Any, {}, partKeys };
            return sql.isEmpty() ? QStringLiteral("0")
                                 : QLatin1Char('(') + sql.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        case Predicate::CompoundType::Not:
            // NOT takes exactly one part. coalesce turns a NULL into 0, so for example NOT (x =
            // ?1) with x NULL comes out true rather than NULL.
            if (sql.size() != 1)
                return std::nullopt;
            return QStringLiteral("(NOT coalesce(") + sql.first() + QStringLiteral(", 0))");
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Resolves the first key of the path on entity at alias. An attribute must be the last key, must
// have a column (column >= 0) and must map to a SQL kind; a to-one relationship either ends the
// path or is followed through a sub-select.
std::optional<PredicateSqlCompiler::Operand> PredicateSqlCompiler::keyPathOperand(
    const EntityDescription* entity, const QString& alias, const QString& keyPath)
{
    const int dot = keyPath.indexOf(QLatin1Char('.'));
    const QString key = dot < 0 ? keyPath : keyPath.left(dot);
    const QString rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    const PersistentStore::EntityLayout& layout = m_store.layout(entity);
    if (const AttributeDescription* attribute = entity->attributeNamed(key)) {
        const int column = layout.attributeColumns[size_t(attribute->index())];
        const int kind = attributeKind(attribute);
        if (!rest.isEmpty() || column < 0 || kind == None)
            return std::nullopt;
        Operand operand { alias + QLatin1Char('.') + quoted(layout.table->columns[column - 2]), kind, nullptr,
            {}, {}, {} };
        // Only columns of the root row t0 count as indexed reads, whether through a plain index or
        // a folded index.
        if (alias == QLatin1String("t0") && (attribute->isIndexed() || !attribute->foldedIndexes().isEmpty()))
            m_readsIndexedColumn = true;
        // A word-indexed attribute carries its word index table, row alias and column so that
        // hasWords can query the full-text index instead of reading the text.
        if (attribute->isWordIndexed()) {
            operand.wordIndex = m_store.wordIndexTable(entity);
            operand.rowAlias = alias;
            operand.wordColumn = layout.table->columns[column - 2];
        }
        return operand;
    }
    const RelationshipDescription* relationship = entity->relationshipNamed(key);
    // To-many relationships are never valid inside a key path here; they are only handled by
    // toManyComparison and countComparison.
    if (!relationship || relationship->isToMany())
        return std::nullopt;
    const int column = layout.relationshipColumns[size_t(relationship->index())];
    if (column < 0)
        return std::nullopt;
    m_usesRelationships = true;
    const QString foreignKey = alias + QLatin1Char('.') + quoted(layout.table->columns[column - 2]);
    // A path that ends at the relationship is the foreign key itself, of kind ObjectKey, with the
    // destination kept for compareObject's entity check.
    if (rest.isEmpty()) {
        // Key columns are indexed.
        if (alias == QLatin1String("t0"))
            m_readsIndexedColumn = true;
        return Operand { foreignKey, ObjectKey, relationship->destinationEntity(), {}, {}, {} };
    }
    // A longer path is resolved in the destination under a new alias and wrapped in a scalar
    // sub-select, for example owner.name becomes (SELECT t1."name" FROM "Person" t1 WHERE t1.pk =
    // t0."owner"). A path ending in another object is refused.
    const QString inner = nextAlias();
    std::optional<Operand> operand = keyPathOperand(relationship->destinationEntity(), inner, rest);
    if (!operand || operand->kind == ObjectKey)
        return std::nullopt;
    const PersistentStore::EntityLayout& destination = m_store.layout(relationship->destinationEntity());
    operand->sql = QStringLiteral("(SELECT %1 FROM %2 %3 WHERE %3.pk = %4)")
                       .arg(operand->sql, quoted(destination.table->name), inner, foreignKey);
    operand->wordIndex.clear(); // its row is no longer in reach
    return operand;
}

// Writes the test of an operand against a constant, or nullopt when the operator, the kinds or the
// constant's shape cannot be expressed in SQL.
std::optional<QString> PredicateSqlCompiler::compare(
    const Operand& left, Predicate::Operator op, int options, const QVariant& right)
{
    const bool c = options & Predicate::CaseInsensitive;
    const bool d = options & Predicate::DiacriticInsensitive;
    // A NULL constant supports only == and !=.
    if (Expression::isNullValue(right)) {
        if (op == Op::EqualTo)
            return left.sql + QStringLiteral(" IS NULL");
        if (op == Op::NotEqualTo)
            return left.sql + QStringLiteral(" IS NOT NULL");
        return std::nullopt;
    }
    if (left.kind == ObjectKey)
        return compareObject(left, op, right);
    const bool strings = left.kind == String;
    // String operands are folded on the column side by folded() and on the constant side by
    // StringFolding::fold with the same flags; ordering tests on strings also add COLLATE KCP.
    const QString x = strings ? folded(left.sql, c, d) : left.sql;
    const QString collate = strings ? QStringLiteral(" COLLATE KCP") : QString();
    // Binds the constant only when its kind equals the operand's, so for example a string compared
    // with a Number column is left to memory.
    auto value = [&](const QVariant& v) -> std::optional<QString> {
        if (constantKind(v) != left.kind)
            return std::nullopt;
        return bind(strings ? QVariant(StringFolding::fold(v.toString(), c, d)) : v);
    };
    switch (op) {
    case Op::EqualTo:
    case Op::NotEqualTo: {
        std::optional<QString> v = value(right);
        if (!v)
            return std::nullopt;
        // != uses IS NOT, so a row whose column is NULL passes, as rejectsNull assumes.
        return x + (op == Op::EqualTo ? QStringLiteral(" = ") : QStringLiteral(" IS NOT ")) + *v;
    }
    case Op::LessThan:
    case Op::LessThanOrEqualTo:
    case Op::GreaterThan:
    case Op::GreaterThanOrEqualTo: {
        if (left.kind == Data)
            return std::nullopt;
        std::optional<QString> v = value(right);
        if (!v)
            return std::nullopt;
        // Indexed by the operator's offset from LessThan, which assumes the four operators follow
        // each other in this order in the enum.
        static const char* const symbols[] = { " < ", " <= ", " > ", " >= " };
        return x + collate + QLatin1String(symbols[int(op) - int(Op::LessThan)]) + *v;
    }
    case Op::Between: {
        // The constant must be a two-element list, and both ends are inclusive: [1, 5] gives (x >=
        // ?1 AND x <= ?2).
        const QVariantList bounds = right.toList();
        if (right.metaType().id() != QMetaType::QVariantList || bounds.size() != 2 || left.kind == Data)
            return std::nullopt;
        std::optional<QString> low = value(bounds.at(0));
        std::optional<QString> high = value(bounds.at(1));
        if (!low || !high)
            return std::nullopt;
        return QStringLiteral("(%1%2 >= %3 AND %1%2 <= %4)").arg(x, collate, *low, *high);
    }
    case Op::In: {
        // Every element must match the operand's kind or the whole test is dropped; an empty list
        // matches nothing, so it gives "0".
        if (right.metaType().id() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList items;
        for (const QVariant& element : right.toList()) {
            std::optional<QString> v = value(element);
            if (!v)
                return std::nullopt;
            items.append(*v);
        }
        return items.isEmpty()
            ? QStringLiteral("0")
            : x + QStringLiteral(" IN (") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Contains:
    case Op::Like:
        if (!strings || constantKind(right) != String)
            return std::nullopt;
        return compareText(left, op, options, right);
    case Op::HasWords:
        if (!strings)
            return std::nullopt;
        return hasWords(left, right);
    case Op::Matches:
        // The pattern is a regular expression, so it is handed to the evaluator's own test.
        if (!strings || constantKind(right) != String)
            return std::nullopt;
        // The unfolded column and the raw options value are passed, leaving the folding to
        // kmatches.
        return QStringLiteral("kmatches(%1, %2, %3)")
            .arg(left.sql, bind(right.toString()), QString::number(options));
    }
    return std::nullopt;
}

// Equality with a stored object, as a comparison of keys; an object not in this store, or not of
// the operand's entity, is equal to no row.
std::optional<QString> PredicateSqlCompiler::compareObject(
    const Operand& left, Predicate::Operator op, const QVariant& right)
{
    // Only == and != are written as key comparisons.
    ManagedObject* object = dynamic_cast<ManagedObject*>(KeyValueCoding::fromVariant(right));
    if (!object || (op != Op::EqualTo && op != Op::NotEqualTo))
        return std::nullopt;
    const ManagedObjectID id = object->objectID();
    // A key comparison is written only for an object with a permanent ID from this store whose
    // root entity matches the operand's destination. Any other object turns the test into the
    // constant 0 for == or 1 for !=, with nothing bound.
    const bool stored = !id.isTemporaryID() && id.storeNumber() == m_store.storeNumber()
        && (!left.destination || id.entity()->rootEntity() == left.destination->rootEntity());
    if (!stored)
        return op == Op::EqualTo ? QStringLiteral("0") : QStringLiteral("1");
    return left.sql + (op == Op::EqualTo ? QStringLiteral(" = ") : QStringLiteral(" IS NOT "))
        + bind(QVariant::fromValue<qint64>(id.referenceKey()));
}

// BEGINSWITH, ENDSWITH, CONTAINS of a string, and the LIKE patterns that are one of them.
std::optional<QString> PredicateSqlCompiler::compareText(
    const Operand& left, Predicate::Operator op, int options, const QVariant& right)
{
    // Both sides are folded once here; for LIKE the pattern is parsed after folding.
    const bool c = options & Predicate::CaseInsensitive;
    const bool d = options & Predicate::DiacriticInsensitive;
    const QString x = folded(left.sql, c, d);
    Op effective = op;
    QString text = StringFolding::fold(right.toString(), c, d);
    // For example, "*ab*" becomes Contains "ab", "*ab" EndsWith, "ab*" BeginsWith and "ab" plain
    // equality, while "a*b" or any pattern holding '?' or '\' is dropped.
    if (op == Op::Like) {
        // Only the patterns that are plain substring tests.
        if (text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('\\')))
            return std::nullopt;
        const bool leading = text.startsWith(QLatin1Char('*'));
        // The size test keeps a lone "*" from counting as both leading and trailing, so it reaches
        // the IS NOT NULL case below with an empty inner.
        const bool trailing = text.size() > (leading ? 1 : 0) && text.endsWith(QLatin1Char('*'));
        QString inner = text.mid(leading ? 1 : 0);
        if (trailing)
            inner.chop(1);
        if (inner.contains(QLatin1Char('*')))
            return std::nullopt;
        if (text == QLatin1String("*"))
            return x + QStringLiteral(" IS NOT NULL");
        text = inner;
        effective = leading && trailing ? Op::Contains
            : leading                   ? Op::EndsWith
            : trailing                  ? Op::BeginsWith
                                        : Op::EqualTo;
    }
    const QString v = bind(text);
    switch (effective) {
    case Op::BeginsWith:
        // instr returning 1 means the text starts at the first character; unlike a LIKE operator,
        // it needs no escaping of wildcards in the bound text.
        return QStringLiteral("instr(%1, %2) = 1").arg(x, v);
    case Op::EndsWith:
        return QStringLiteral("kends(%1, %2)").arg(x, v);
    case Op::Contains:
        // Folded as it is read, without a folded copy of every row's text.
        if (c || d)
            return QStringLiteral("kcontains(%1, %2, %3, %4)").arg(left.sql, v).arg(c ? 1 : 0).arg(d ? 1 : 0);
        return QStringLiteral("instr(%1, %2) > 0").arg(x, v);
    default:
        return x + QStringLiteral(" = ") + v;
    }
}

// HASWORDS of a string: through the word index when its row is in reach, else by reading the text.
std::optional<QString> PredicateSqlCompiler::hasWords(const Operand& left, const QVariant& right)
{
    // The constant is one string or a list of strings; any element that is not a string drops the
    // test.
    QStringList phrases;
    if (right.metaType().id() == QMetaType::QString)
        phrases.append(right.toString());
    else if (right.metaType().id() == QMetaType::QVariantList
        || right.metaType().id() == QMetaType::QStringList) {
        for (const QVariant& phrase : right.toList()) {
            if (constantKind(phrase) != String)
                return std::nullopt;
            phrases.append(phrase.toString());
        }
    } else
        return std::nullopt;
    // Without a reachable word index, all phrases are bound as one string joined by QChar(0x1f)
    // and tested by kwords.
    if (left.wordIndex.isEmpty())
        return QStringLiteral("kwords(%1, %2)").arg(left.sql, bind(phrases.join(QChar(0x1f))));
    // Words hold letters and digits only, so they need no escaping inside the quotes.
    QStringList query;
    // Each phrase becomes a quoted run of its words, and a phrase ending in '*' adds " *" for a
    // prefix match. Phrases with no words are skipped, and when none are left the test is "0".
    for (const QString& phrase : phrases) {
        const QStringList words = Predicate::words(phrase);
        if (words.isEmpty())
            continue;
        query.append(QLatin1Char('"') + words.join(QLatin1Char(' ')) + QLatin1Char('"')
            + (phrase.trimmed().endsWith(QLatin1Char('*')) ? QStringLiteral(" *") : QString()));
    }
    if (query.isEmpty())
        return QStringLiteral("0");
    // The bound MATCH text limits the search to the column, in the shape {column} : ("first
    // phrase" OR "second phrase" *).
    const QString matched = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2")
                                .arg(quoted(left.wordIndex),
                                    bind(QStringLiteral("{%1} : (%2)")
                                             .arg(left.wordColumn, query.join(QStringLiteral(" OR ")))));
    // Only when the row is the root t0 does the sub-select also serve as the leaf key set.
    if (left.rowAlias == QLatin1String("t0"))
        m_leafKeys = matched;
    return QStringLiteral("%1.pk IN (%2)").arg(left.rowAlias, matched);
}

// The key column is indexed, and the few destination rows that pass are looked up through that
// index, where a sub-select per row would read the destination once for every row. The unary "+"
// keeps the key's integer affinity off the list, so SQLite may use the index on the column.
std::optional<QString> PredicateSqlCompiler::toOneMembership(const EntityDescription* entity,
    const QString& alias, const QString& keyPath, Predicate::Operator op, int options, const QVariant& right)
{
    // Needs a path through a to-one relationship and an operator for which a missing row answers
    // the same as a failing one.
    const int dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0 || !rejectsNull(op, right))
        return std::nullopt;
    const RelationshipDescription* relationship = entity->relationshipNamed(keyPath.left(dot));
    const qsizetype bound = m_bindings.size(); // a condition that fails half-way binds nothing
    if (!relationship || relationship->isToMany())
        return std::nullopt;
    const PersistentStore::EntityLayout& layout = m_store.layout(entity);
    const int column = layout.relationshipColumns[size_t(relationship->index())];
    if (column < 0)
        return std::nullopt;
    const QString rest = keyPath.mid(dot + 1);
    const EntityDescription* destination = relationship->destinationEntity();
    const QString inner = nextAlias();
    // Deeper hops are tried first, so "owner.city.name == 'x'" nests as t0."owner" IN (SELECT
    // +t1.pk ... WHERE t1."city" IN (SELECT +t2.pk ... WHERE t2."name" = ?1)).
    std::optional<QString> test = toOneMembership(destination, inner, rest, op, options, right);
    if (!test) {
        const std::optional<Operand> operand = keyPathOperand(destination, inner, rest);
        if (!operand || operand->kind == ObjectKey)
            return std::nullopt;
        test = compare(*operand, op, options, right);
    }
    // compare can bind some values before failing, such as the first elements of an IN list, so
    // those bindings are cut off here.
    if (!test) {
        m_bindings.resize(bound);
        return std::nullopt;
    }
    m_usesRelationships = true;
    return QStringLiteral("%1.%2 IN (SELECT +%3.pk FROM %4 %3 WHERE %5)")
        .arg(alias, quoted(layout.table->columns[column - 2]), inner,
            quoted(m_store.layout(destination).table->name), *test);
}

// The right side must be a constant. A function goes to countComparison, and ANY or NONE goes to
// toManyComparison.
std::optional<QString> PredicateSqlCompiler::comparison(const Predicate& predicate)
{
    const Expression left = predicate.leftExpression();
    const Expression right = predicate.rightExpression();
    if (right.expressionType() != Expression::Type::ConstantValue)
        return std::nullopt;
    const Predicate::Modifier modifier = predicate.comparisonPredicateModifier();
    if (left.expressionType() == Expression::Type::Function)
        return countComparison(predicate);
    if (left.expressionType() != Expression::Type::KeyPath)
        return std::nullopt;
    if (modifier == Predicate::Modifier::Any || modifier == Predicate::Modifier::None)
        return toManyComparison(predicate);
    if (modifier != Predicate::Modifier::Direct)
        return std::nullopt;
    const QString keyPath = left.keyPath();
    const QVariant constant = right.constantValue();
    // Membership is tried before the plain operand. When it succeeds, a select of the passing t0
    // keys is also recorded as the leaf key set.
    if (std::optional<QString> membership = toOneMembership(m_entity, QStringLiteral("t0"), keyPath,
            predicate.predicateOperatorType(), predicate.options(), constant)) {
        m_leafKeys = QStringLiteral("SELECT t0.pk FROM %1 t0 WHERE %2")
                         .arg(quoted(m_store.layout(m_entity).table->name), *membership);
        return membership;
    }
    std::optional<Operand> operand = keyPathOperand(m_entity, QStringLiteral("t0"), keyPath);
    if (!operand)
        return std::nullopt;
    return compare(*operand, predicate.predicateOperatorType(), predicate.options(), constant);
}

// The rows of a to-many relationship of t0, as a sub-select of `select` (alias of the members).
QString PredicateSqlCompiler::membersOf(const RelationshipDescription* relationship, const QString& alias,
    const QString& select, const QString& where) const
{
    const PersistentStore::EntityLayout& destination = m_store.layout(relationship->destinationEntity());
    if (!relationship->isManyToMany()) {
        const RelationshipDescription* inverse = relationship->inverseRelationship();
        const QString column = quoted(
            destination.table->columns[destination.relationshipColumns[size_t(inverse->index())] - 2]);
        return QStringLiteral("SELECT %1 FROM %2 %3 WHERE %3.%4 = t0.pk%5")
            .arg(select, quoted(destination.table->name), alias, column,
                where.isEmpty() ? QString() : QStringLiteral(" AND ") + where);
    }
    bool ownerSide = false;
    const QString table = m_store.joinTableName(relationship, &ownerSide);
    const QString mine = ownerSide ? QStringLiteral("a") : QStringLiteral("b");
    const QString theirs = ownerSide ? QStringLiteral("b") : QStringLiteral("a");
    // Counting the pairs needs no member row: a pair goes with either of its objects.
    if (where.isEmpty())
        return QStringLiteral("SELECT %1 FROM %2 j%3 WHERE j%3.%4 = t0.pk")
            .arg(select, quoted(table), alias, mine);
    // With a condition, the join table is joined to the destination so that the condition can read
    // the member row under alias.
    return QStringLiteral("SELECT %1 FROM %2 j%3 JOIN %4 %3 ON %3.pk = j%3.%5 WHERE j%3.%6 = t0.pk AND %7")
        .arg(select, quoted(table), alias, quoted(destination.table->name), theirs, mine, where);
}

// @count of a to-many relationship of the entity.
std::optional<QString> PredicateSqlCompiler::countComparison(const Predicate& predicate)
{
    const Expression left = predicate.leftExpression();
    const QVariant constant = predicate.rightExpression().constantValue();
    const Expression operand = left.operand();
    if (left.function() != QLatin1String("@count") || !left.keyPath().isEmpty()
        || predicate.comparisonPredicateModifier() != Predicate::Modifier::Direct
        || operand.expressionType() != Expression::Type::KeyPath)
        return std::nullopt;
    const RelationshipDescription* relationship = m_entity->relationshipNamed(operand.keyPath());
    if (!relationship || !relationship->isToMany())
        return std::nullopt;
    m_usesRelationships = true;
    const QString alias = nextAlias();
    // Whether there are members at all: EXISTS stops at the first, where count(*) reads them all.
    const Predicate::Operator op = predicate.predicateOperatorType();
    // Tests against zero use EXISTS: == 0 gives NOT EXISTS, while != 0 and > 0 give EXISTS.
    if (constantKind(constant) == Number && constant.toDouble() == 0.0
        && (op == Predicate::Operator::EqualTo || op == Predicate::Operator::NotEqualTo
            || op == Predicate::Operator::GreaterThan)) {
        const QString exists = QStringLiteral("EXISTS (")
            + membersOf(relationship, alias, QStringLiteral("1"), QString()) + u')';
        return op == Predicate::Operator::EqualTo ? QStringLiteral("NOT ") + exists : exists;
    }
    // Any other count is a Number operand, so @count(items) >= 3 becomes (SELECT count(*) ...) >=
    // ?1.
    const Operand count { QLatin1Char('(')
            + membersOf(relationship, alias, QStringLiteral("count(*)"), QString()) + QLatin1Char(')'),
        Number, nullptr, {}, {}, {} };
    return compare(count, op, predicate.options(), constant);
}

// ANY or NONE of the members of a to-many relationship of the entity, or of a key path from them.
std::optional<QString> PredicateSqlCompiler::toManyComparison(const Predicate& predicate)
{
    const QString keyPath = predicate.leftExpression().keyPath();
    const QVariant constant = predicate.rightExpression().constantValue();
    const PersistentStore::EntityLayout& layout = m_store.layout(m_entity);
    const int dot = keyPath.indexOf(QLatin1Char('.'));
    const QString key = dot < 0 ? keyPath : keyPath.left(dot);
    const QString rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    const RelationshipDescription* relationship = m_entity->relationshipNamed(key);
    // Requires a to-many relationship and a layout whose entity is m_entity itself.
    if (!relationship || !relationship->isToMany() || layout.entity != m_entity)
        return std::nullopt;
    m_usesRelationships = true;
    const QString alias = nextAlias();
    std::optional<QString> test;
    // For a path past the relationship, to-one membership from the member row is tried first.
    // Otherwise the member's own operand is used, and a bare relationship compares the member's pk
    // as an ObjectKey.
    if (!rest.isEmpty())
        test = toOneMembership(relationship->destinationEntity(), alias, rest,
            predicate.predicateOperatorType(), predicate.options(), constant);
    if (!test) {
        std::optional<Operand> element = rest.isEmpty()
            ? std::optional<Operand>(Operand {
                alias + QStringLiteral(".pk"), ObjectKey, relationship->destinationEntity(), {}, {}, {} })
            : keyPathOperand(relationship->destinationEntity(), alias, rest);
        if (!element)
            return std::nullopt;
        test = compare(*element, predicate.predicateOperatorType(), predicate.options(), constant);
    }
    if (!test)
        return std::nullopt;
    // Uncorrelated, so SQLite runs it once (and can use an index on the members' column).
    QString any;
    const PersistentStore::EntityLayout& destination = m_store.layout(relationship->destinationEntity());
    if (!relationship->isManyToMany()) {
        const RelationshipDescription* inverse = relationship->inverseRelationship();
        const QString column = alias + QLatin1Char('.')
            + quoted(
                destination.table->columns[destination.relationshipColumns[size_t(inverse->index())] - 2]);
        // Selects the owner key of every member that passes; members with a NULL owner key are
        // left out of the list.
        any = QStringLiteral("SELECT %1 FROM %2 %3 WHERE %1 IS NOT NULL AND (%4)")
                  .arg(column, quoted(destination.table->name), alias, *test);
    } else {
        bool ownerSide = false;
        const QString table = m_store.joinTableName(relationship, &ownerSide);
        const QString mine = ownerSide ? QStringLiteral("a") : QStringLiteral("b");
        const QString theirs = ownerSide ? QStringLiteral("b") : QStringLiteral("a");
        any = QStringLiteral("SELECT j%1.%2 FROM %3 j%1 JOIN %4 %1 ON %1.pk = j%1.%5 WHERE (%6)")
                  .arg(alias, mine, quoted(table), quoted(destination.table->name), theirs, *test);
    }
    // ANY keeps t0 rows whose key is in the list and records that list as the leaf key set. NONE
    // negates it, with coalesce turning NULL into 0, and records no key set.
    if (predicate.comparisonPredicateModifier() == Predicate::Modifier::Any) {
        m_leafKeys = any;
        return QStringLiteral("t0.pk IN (%1)").arg(any);
    }
    return QStringLiteral("NOT coalesce((t0.pk IN (%1)), 0)").arg(any);
}
