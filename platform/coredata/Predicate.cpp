/*
 * Predicate is a tree of shared nodes: a constant true or false, a comparison of two expressions
 * with an operator, a modifier and case/diacritic options, or an And, Or or Not over
 * subpredicates. Nodes come from the static factories or the parser. evaluateWithObject evaluates
 * both expressions against an object and compares them through Comparator. Comparator folds the
 * right value once, and ANY, ALL and NONE apply the comparison to each element of the left value.
 * predicateFormat prints the tree back as text, and operator== compares it by structure. Both
 * first reduce empty and one-child compounds through normalize. The anonymous helpers implement
 * LIKE wildcards, cached regular expressions and the word matching HASWORDS needs.
 */
#include "Predicate.h"

#include "PredicateParser.h"
#include "StringFolding.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

// Which fields matter depends on type: left through options for comparisons, compoundType and
// subpredicates for compounds. A default node is TRUEPREDICATE.
struct Predicate::Node {
    Type type = Type::True;
    // Comparison
    Expression left;
    Expression right;
    Operator op = Operator::EqualTo;
    Modifier modifier = Modifier::Direct;
    // Holds only the CaseInsensitive and DiacriticInsensitive bits; the factory masks away others.
    int options = 0;
    // Compound
    CompoundType compoundType = CompoundType::And;
    QList<Predicate> subpredicates;
};

namespace
{

bool isString(const QVariant& value)
{
    // A QVariant holding a null QString does not count, so string operators give false for it.
    return value.metaType().id() == QMetaType::QString && !value.toString().isNull();
}

bool isList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantList
        || value.metaType().id() == QMetaType::QStringList;
}

struct PatternItem {
    enum Kind { Literal, AnyOne, AnyRun } kind;
    // Used only by Literal items.
    char32_t c;
};

std::vector<PatternItem> compileLikePattern(const QList<uint>& pattern)
{
    std::vector<PatternItem> items;
    items.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern.at(i);
        // A backslash makes the next code point literal, so "a\*b" is three literals; a backslash
        // at the very end stays a literal itself.
        if (c == U'\\' && i + 1 < pattern.size())
            items.push_back({ PatternItem::Literal, char32_t(pattern.at(++i)) });
        else if (c == U'*')
            items.push_back({ PatternItem::AnyRun, 0 });
        else if (c == U'?')
            items.push_back({ PatternItem::AnyOne, 0 });
        else
            items.push_back({ PatternItem::Literal, c });
    }
    return items;
}

// Wildcard match of the whole text, by code point; backtracks only to the last "*".
bool likeMatches(const QString& text, const QString& pattern)
{
    const QList<uint> t = text.toUcs4();
    const std::vector<PatternItem> p = compileLikePattern(pattern.toUcs4());
    // starPattern is SIZE_MAX until a "*" is seen. For "abcd" against "a*d": a matches, * records
    // ti = 1, d fails on b and then c, each time retrying one text position later, then matches d
    // at 3; true.
    size_t ti = 0, pi = 0;
    size_t starPattern = SIZE_MAX, starText = 0;
    while (ti < size_t(t.size())) {
        if (pi < p.size() && p[pi].kind == PatternItem::AnyRun) {
            starPattern = pi++;
            starText = ti;
        } else if (pi < p.size()
            && (p[pi].kind == PatternItem::AnyOne
                || (p[pi].kind == PatternItem::Literal && p[pi].c == t[ti]))) {
            ++pi;
            ++ti;
        } else if (starPattern != SIZE_MAX) {
            pi = starPattern + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text.
    while (pi < p.size() && p[pi].kind == PatternItem::AnyRun)
        ++pi;
    return pi == p.size();
}

bool regexMatches(const QString& text, const QString& pattern, bool caseInsensitive)
{
    // Compiling is the expensive part; a fetch evaluates a few patterns (one per word searched,
    // say) against many objects, in turn, so a few are kept.
    struct Compiled {
        QString pattern;
        bool caseInsensitive = false;
        QRegularExpression expression;
    };
    // Up to kKept compiled patterns per thread, newest first; a hit is not moved forward, so the
    // oldest added is dropped when the list is full.
    constexpr qsizetype kKept = 8;
    thread_local QList<Compiled> cache;
    qsizetype found = -1;
    for (qsizetype i = 0; i < cache.size() && found < 0; ++i) {
        if (cache.at(i).caseInsensitive == caseInsensitive && cache.at(i).pattern == pattern)
            found = i;
    }
    if (found < 0) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (caseInsensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        if (cache.size() == kKept)
            cache.removeLast();
        // Anchored, so the whole text must match; an invalid pattern is cached too and then always
        // gives false.
        cache.prepend({ pattern, caseInsensitive,
            QRegularExpression(QRegularExpression::anchoredPattern(pattern), options) });
        found = 0;
    }
    const QRegularExpression& expression = cache.at(found).expression;
    if (!expression.isValid())
        return false;
    return expression.match(text).hasMatch();
}

bool compareOne(const QVariant& left, const QVariant& right, Predicate::Operator op, int options)
{
    // Ordered operators give false when compareValues has no order for the two values.
    const bool c = options & Predicate::CaseInsensitive;
    const bool d = options & Predicate::DiacriticInsensitive;
    using Op = Predicate::Operator;
    switch (op) {
    case Op::EqualTo:
        return Expression::valuesEqual(left, right, c, d);
    case Op::NotEqualTo:
        return !Expression::valuesEqual(left, right, c, d);
    case Op::LessThan: {
        const std::optional<int> order = Expression::compareValues(left, right, c, d);
        return order && *order < 0;
    }
    case Op::LessThanOrEqualTo: {
        const std::optional<int> order = Expression::compareValues(left, right, c, d);
        return order && *order <= 0;
    }
    case Op::GreaterThan: {
        const std::optional<int> order = Expression::compareValues(left, right, c, d);
        return order && *order > 0;
    }
    case Op::GreaterThanOrEqualTo: {
        const std::optional<int> order = Expression::compareValues(left, right, c, d);
        return order && *order >= 0;
    }
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Like:
    case Op::Matches: {
        if (!isString(left) || !isString(right))
            return false;
        const QString text = StringFolding::fold(left.toString(), c, d);
        if (op == Op::Matches)
            return Predicate::matchesRegularExpression(left.toString(), right.toString(), options);
        const QString pattern = StringFolding::fold(right.toString(), c, d);
        if (op == Op::BeginsWith)
            return text.startsWith(pattern);
        if (op == Op::EndsWith)
            return text.endsWith(pattern);
        return likeMatches(text, pattern);
    }
    case Op::Contains:
        // A list on the left is searched for an element equal to the right value; two strings test
        // for a substring.
        if (isList(left)) {
            for (const QVariant& element : left.toList()) {
                if (Expression::valuesEqual(element, right, c, d))
                    return true;
            }
            return false;
        }
        if (!isString(left) || !isString(right))
            return false;
        return StringFolding::fold(left.toString(), c, d)
            .contains(StringFolding::fold(right.toString(), c, d));
    case Op::In:
        // The mirror of Contains: the left value within a list, or as a substring of the right
        // string.
        if (isList(right)) {
            for (const QVariant& element : right.toList()) {
                if (Expression::valuesEqual(left, element, c, d))
                    return true;
            }
            return false;
        }
        if (!isString(left) || !isString(right))
            return false;
        return StringFolding::fold(right.toString(), c, d)
            .contains(StringFolding::fold(left.toString(), c, d));
    case Op::HasWords:
        return isString(left) && Predicate::hasWords(left.toString(), right);
    case Op::Between: {
        // Bounds are inclusive and must be a two-element list: 5 BETWEEN {1, 5} gives low > 0 and
        // high == 0, so true.
        if (!isList(right))
            return false;
        const QVariantList bounds = right.toList();
        if (bounds.size() != 2)
            return false;
        const std::optional<int> low = Expression::compareValues(left, bounds.at(0), c, d);
        const std::optional<int> high = Expression::compareValues(left, bounds.at(1), c, d);
        return low && high && *low >= 0 && *high <= 0;
    }
    }
    return false;
}

// Strings folded, lists of them element by element; other values as they are.
QVariant foldValue(const QVariant& value, bool caseInsensitive, bool diacriticInsensitive)
{
    if (isString(value))
        return StringFolding::fold(value.toString(), caseInsensitive, diacriticInsensitive);
    if (!isList(value))
        return value;
    QVariantList folded = value.toList();
    for (QVariant& element : folded)
        element = foldValue(element, caseInsensitive, diacriticInsensitive);
    return folded;
}

// Folds the right value once per evaluation instead of once per element compared.
class Comparator
{
public:
    Comparator(const QVariant& right, Predicate::Operator op, int options)
        : m_op(op)
        , m_options(options)
        , m_caseInsensitive(options & Predicate::CaseInsensitive)
        , m_diacriticInsensitive(options & Predicate::DiacriticInsensitive)
        , m_foldsOperands(
              options != 0 && op != Predicate::Operator::Matches && op != Predicate::Operator::HasWords)
        , m_right(m_foldsOperands ? foldValue(right, m_caseInsensitive, m_diacriticInsensitive) : right)
    {
    }

    bool operator()(const QVariant& left) const
    {
        if (!m_foldsOperands)
            return compareOne(left, m_right, m_op, m_options);
        // Both sides are already folded, so compareOne gets no options: with [c], "ABC" == "abc"
        // folds "ABC" per element against the right folded once.
        return compareOne(foldValue(left, m_caseInsensitive, m_diacriticInsensitive), m_right, m_op, 0);
    }

private:
    Predicate::Operator m_op;
    int m_options;
    bool m_caseInsensitive;
    bool m_diacriticInsensitive;
    bool m_foldsOperands;
    QVariant m_right;
};

QVariantList elementsForModifier(const QVariant& value)
{
    // A null value has no elements: ANY then gives false, ALL and NONE give true.
    if (Expression::isNullValue(value))
        return {};
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list << s;
        return list;
    }
    // A single non-list value counts as one element.
    return { value };
}

QString optionsText(int options)
{
    // Gives "[c]", "[d]", "[cd]" or nothing.
    if (!(options & (Predicate::CaseInsensitive | Predicate::DiacriticInsensitive)))
        return {};
    QString text = QStringLiteral("[");
    if (options & Predicate::CaseInsensitive)
        text += QLatin1Char('c');
    if (options & Predicate::DiacriticInsensitive)
        text += QLatin1Char('d');
    return text + QLatin1Char(']');
}

Predicate normalize(const Predicate& predicate)
{
    // Only the top node is reduced: an empty And is true, an empty Or false, a one-child And or Or
    // becomes its child reduced; Not and larger compounds stay as they are.
    if (predicate.predicateType() != Predicate::Type::Compound)
        return predicate;
    const QList<Predicate> subs = predicate.subpredicates();
    switch (predicate.compoundPredicateType()) {
    case Predicate::CompoundType::And:
        if (subs.isEmpty())
            return Predicate::truePredicate();
        return subs.size() == 1 ? normalize(subs.front()) : predicate;
    case Predicate::CompoundType::Or:
        if (subs.isEmpty())
            return Predicate::falsePredicate();
        return subs.size() == 1 ? normalize(subs.front()) : predicate;
    case Predicate::CompoundType::Not:
        return predicate;
    }
    return predicate;
}

bool needsParentheses(const Predicate& predicate)
{
    const Predicate p = normalize(predicate);
    // Only an And or Or that still has two or more children after normalizing needs brackets
    // inside another compound.
    return p.predicateType() == Predicate::Type::Compound
        && p.compoundPredicateType() != Predicate::CompoundType::Not;
}

} // namespace

Predicate::Predicate()
    : d(std::make_shared<Node>())
{
}

Predicate::Predicate(std::shared_ptr<const Node> node)
    : d(std::move(node))
{
}

std::optional<Predicate> Predicate::predicateWithFormat(
    const QString& format, const QVariantList& args, QString* error)
{
    return PredicateParser::parse(format, args, error);
}

Predicate Predicate::truePredicate()
{
    return Predicate();
}

Predicate Predicate::falsePredicate()
{
    auto node = std::make_shared<Node>();
    node->type = Type::False;
    return Predicate(std::move(node));
}

Predicate Predicate::andPredicateWithSubpredicates(const QList<Predicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->type = Type::Compound;
    node->compoundType = CompoundType::And;
    // Children are kept as given, even none or one; reducing happens only when formatting or
    // comparing.
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicateWithSubpredicates(const QList<Predicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->type = Type::Compound;
    node->compoundType = CompoundType::Or;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicateWithSubpredicate(const Predicate& subpredicate)
{
    auto node = std::make_shared<Node>();
    node->type = Type::Compound;
    node->compoundType = CompoundType::Not;
    // Not always has exactly one child, which evaluation reads through front().
    node->subpredicates = { subpredicate };
    return Predicate(std::move(node));
}

Predicate Predicate::predicateWithLeftExpression(
    const Expression& left, const Expression& right, Modifier modifier, Operator type, int options)
{
    auto node = std::make_shared<Node>();
    node->type = Type::Comparison;
    node->left = left;
    node->right = right;
    node->modifier = modifier;
    node->op = type;
    // Bits other than case and diacritic options are dropped.
    node->options = options & (CaseInsensitive | DiacriticInsensitive);
    return Predicate(std::move(node));
}

Predicate::Type Predicate::predicateType() const
{
    return d->type;
}

Expression Predicate::leftExpression() const
{
    return d->left;
}

Expression Predicate::rightExpression() const
{
    return d->right;
}

Predicate::Operator Predicate::predicateOperatorType() const
{
    return d->op;
}

Predicate::Modifier Predicate::comparisonPredicateModifier() const
{
    return d->modifier;
}

int Predicate::options() const
{
    return d->options;
}

Predicate::CompoundType Predicate::compoundPredicateType() const
{
    return d->compoundType;
}

QList<Predicate> Predicate::subpredicates() const
{
    return d->subpredicates;
}

bool Predicate::evaluateWithObject(const QVariant& object, const QVariantMap& substitutionVariables) const
{
    switch (d->type) {
    case Type::True:
        return true;
    case Type::False:
        return false;
    case Type::Compound:
        // And and Or stop at the first deciding child; an empty And is true and an empty Or false.
        switch (d->compoundType) {
        case CompoundType::Not:
            return !d->subpredicates.front().evaluateWithObject(object, substitutionVariables);
        case CompoundType::And:
            for (const Predicate& p : d->subpredicates) {
                if (!p.evaluateWithObject(object, substitutionVariables))
                    return false;
            }
            return true;
        case CompoundType::Or:
            for (const Predicate& p : d->subpredicates) {
                if (p.evaluateWithObject(object, substitutionVariables))
                    return true;
            }
            return false;
        }
        return false;
    case Type::Comparison:
        break;
    }
    // Both expressions are evaluated against the object once per call; Direct compares the left
    // value whole, even when it is a list.
    const QVariant left = d->left.expressionValueWithObject(object, substitutionVariables);
    const Comparator matches(
        d->right.expressionValueWithObject(object, substitutionVariables), d->op, d->options);
    switch (d->modifier) {
    case Modifier::Direct:
        return matches(left);
    case Modifier::Any:
        for (const QVariant& element : elementsForModifier(left)) {
            if (matches(element))
                return true;
        }
        return false;
    case Modifier::All:
        for (const QVariant& element : elementsForModifier(left)) {
            if (!matches(element))
                return false;
        }
        return true;
    case Modifier::None:
        for (const QVariant& element : elementsForModifier(left)) {
            if (matches(element))
                return false;
        }
        return true;
    }
    return false;
}

Predicate Predicate::predicateWithSubstitutionVariables(const QVariantMap& variables) const
{
    switch (d->type) {
    case Type::True:
    case Type::False:
        // Constants have nothing to substitute and are returned as they are.
        return *this;
    case Type::Comparison:
        return predicateWithLeftExpression(d->left.expressionWithSubstitutionVariables(variables),
            d->right.expressionWithSubstitutionVariables(variables), d->modifier, d->op, d->options);
    case Type::Compound:
        break;
    }
    QList<Predicate> subs;
    subs.reserve(d->subpredicates.size());
    for (const Predicate& p : d->subpredicates)
        subs << p.predicateWithSubstitutionVariables(variables);
    // The compound node is copied with its type kept and only the children replaced.
    auto node = std::make_shared<Node>(*d);
    node->subpredicates = subs;
    return Predicate(std::move(node));
}

bool Predicate::hasVariables() const
{
    // Constants have no subpredicates, so they give false.
    if (d->type == Type::Comparison)
        return d->left.hasVariables() || d->right.hasVariables();
    for (const Predicate& p : d->subpredicates) {
        if (p.hasVariables())
            return true;
    }
    return false;
}

QString Predicate::predicateFormat() const
{
    switch (d->type) {
    case Type::True:
        return QStringLiteral("TRUEPREDICATE");
    case Type::False:
        return QStringLiteral("FALSEPREDICATE");
    case Type::Comparison: {
        QString text;
        switch (d->modifier) {
        case Modifier::Direct:
            break;
        case Modifier::Any:
            text = QStringLiteral("ANY ");
            break;
        case Modifier::All:
            text = QStringLiteral("ALL ");
            break;
        case Modifier::None:
            text = QStringLiteral("NONE ");
            break;
        }
        // Prints as "ANY left op[cd] right", with the modifier word and options only when set.
        return text + d->left.predicateFormat() + QLatin1Char(' ') + operatorName(d->op)
            + optionsText(d->options) + QLatin1Char(' ') + d->right.predicateFormat();
    }
    case Type::Compound:
        break;
    }
    const Predicate self = normalize(*this);
    // When normalize gives another node (an empty or one-child compound) that node is printed
    // instead.
    if (self.d != d)
        return self.predicateFormat();
    auto part = [](const Predicate& p) {
        // With P, Q, R as comparisons, AND of (P OR Q) and R prints as "(P OR Q) AND R".
        return needsParentheses(p) ? QLatin1Char('(') + p.predicateFormat() + QLatin1Char(')')
                                   : p.predicateFormat();
    };
    if (d->compoundType == CompoundType::Not)
        return QStringLiteral("NOT ") + part(d->subpredicates.front());
    QStringList parts;
    for (const Predicate& p : d->subpredicates)
        parts << part(p);
    return parts.join(
        d->compoundType == CompoundType::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

bool Predicate::operator==(const Predicate& other) const
{
    if (d == other.d)
        return true;
    // Two different nodes are compared after normalizing, so a one-child AND equals its child;
    // children are compared with this operator in turn through QList's ==.
    const Predicate a = normalize(*this);
    const Predicate b = normalize(other);
    if (a.d->type != b.d->type)
        return false;
    switch (a.d->type) {
    case Type::True:
    case Type::False:
        return true;
    case Type::Comparison:
        return a.d->op == b.d->op && a.d->modifier == b.d->modifier && a.d->options == b.d->options
            && a.d->left == b.d->left && a.d->right == b.d->right;
    case Type::Compound:
        return a.d->compoundType == b.d->compoundType && a.d->subpredicates == b.d->subpredicates;
    }
    return false;
}

bool Predicate::matchesRegularExpression(const QString& text, const QString& pattern, int options)
{
    // Only diacritics are folded out of the text; case is left to the regex option, and the
    // pattern itself is not folded.
    return regexMatches(
        StringFolding::fold(text, false, options & DiacriticInsensitive), pattern, options & CaseInsensitive);
}

QString Predicate::operatorName(Operator type)
{
    switch (type) {
    case Operator::LessThan:
        return QStringLiteral("<");
    case Operator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Operator::GreaterThan:
        return QStringLiteral(">");
    case Operator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case Operator::EqualTo:
        return QStringLiteral("==");
    case Operator::NotEqualTo:
        return QStringLiteral("!=");
    case Operator::Matches:
        return QStringLiteral("MATCHES");
    case Operator::Like:
        return QStringLiteral("LIKE");
    case Operator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Operator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case Operator::In:
        return QStringLiteral("IN");
    case Operator::Contains:
        return QStringLiteral("CONTAINS");
    case Operator::Between:
        return QStringLiteral("BETWEEN");
    case Operator::HasWords:
        return QStringLiteral("HASWORDS");
    }
    return {};
}

QStringList Predicate::words(const QString& text)
{
    QStringList found;
    // The text is folded for case and diacritics before splitting.
    const QString folded = StringFolding::fold(text, true, true);
    QString word;
    for (const char32_t c : folded.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Word characters are numbers, letters and private-use code points; anything else ends a
        // word, so "ab-cd 12" splits into three words.
        const bool inWord = (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other)
            || category == QChar::Other_PrivateUse;
        if (inWord) {
            word.append(QString::fromUcs4(&c, 1));
        } else if (!word.isEmpty()) {
            found.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        found.append(word);
    return found;
}

bool Predicate::hasWords(const QString& text, const QVariant& phrases)
{
    // A single string is one phrase; any other value is read as a string list, and no phrases
    // means no match.
    const QStringList list = phrases.metaType().id() == QMetaType::QString
        ? QStringList { phrases.toString() }
        : phrases.toStringList();
    if (list.isEmpty())
        return false;
    const QStringList textWords = words(text);
    for (const QString& phrase : list) {
        // A trailing "*" makes the phrase's last word a prefix; words() drops the "*" itself.
        const bool prefix = phrase.trimmed().endsWith(QLatin1Char('*'));
        const QStringList wanted = words(phrase);
        if (wanted.isEmpty())
            continue;
        // A phrase's words must appear consecutively in the text: "red apple pie" matches "apple
        // pi*" at position 1. Any phrase matching is enough.
        for (qsizetype start = 0; start + wanted.size() <= textWords.size(); ++start) {
            bool all = true;
            for (qsizetype i = 0; all && i < wanted.size(); ++i) {
                const QString& word = textWords.at(start + i);
                // && binds tighter than ?:, so only the last word of a prefix phrase is matched by
                // startsWith.
                all = prefix && i == wanted.size() - 1 ? word.startsWith(wanted.at(i)) : word == wanted.at(i);
            }
            if (all)
                return true;
        }
    }
    return false;
}
