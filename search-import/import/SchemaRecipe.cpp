/*
 * Extracts a schema.org Recipe from a web page. JSON-LD scripts are tried first: each is
 * unwrapped, parsed (forgiving raw line breaks and tabs on a second try) and searched depth first
 * for the first Recipe object. That object's name, description, yields, times, ingredients, steps,
 * tips and step headings are then read. When no script gives a recipe, microdata `itemprop`
 * attributes after the first Recipe `itemtype` are read instead. Markup becomes plain lines
 * through one helper: comments removed, block ends made line breaks, tags dropped, entities
 * decoded twice. An ingredient list repeated in other measures is cut to its first copy.
 */
#include "SchemaRecipe.h"

#include "HTMLStructuredData.h"
#include "SchemaRecipeLocator.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace
{

// Bounds the recursion of findRecipe and appendSteps so that deeply nested JSON cannot exhaust the
// stack; past it a branch yields nothing.
constexpr int kMaximumDepth = 24;

bool isRecipeType(const QJsonValue& type)
{
    auto named = [](const QString& name) {
        return name == QLatin1String("Recipe") || name.endsWith(QLatin1String("/Recipe"))
            || name.endsWith(QLatin1String(":Recipe"));
    };
    if (type.isString())
        return named(type.toString());
    if (type.isArray()) {
        for (const QJsonValue& each : type.toArray()) {
            if (each.isString() && named(each.toString()))
                return true;
        }
    }
    return false;
}

// The first Recipe object under the value, depth first in document order.
QJsonObject findRecipe(const QJsonValue& value, int depth)
{
    if (depth > kMaximumDepth)
        return {};
    if (value.isArray()) {
        for (const QJsonValue& each : value.toArray()) {
            const QJsonObject found = findRecipe(each, depth + 1);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    // A matching object is returned whole; objects nested inside it are not searched.
    if (isRecipeType(object.value(QLatin1String("@type"))))
        return object;
    // @graph first: it is where pages keep their entities; then whatever nests one.
    const QJsonObject inGraph = findRecipe(object.value(QLatin1String("@graph")), depth + 1);
    if (!inGraph.isEmpty())
        return inGraph;
    // The remaining keys are visited in QJsonObject's own iteration order, skipping "@graph",
    // which was already searched.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() == QLatin1String("@graph"))
            continue;
        const QJsonObject found = findRecipe(it.value(), depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// A string goes through plainText; a number is printed (4 → "4", 2.5 → "2.5"); an object gives the
// first non-empty of text, name, value and @value, in that order; an array gives its first
// non-empty element; booleans and null give an empty string.
QString text(const QJsonValue& value)
{
    if (value.isString())
        return SchemaRecipe::plainText(value.toString()).trimmed();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isObject()) {
        // A Text or PropertyValue object.
        const QJsonObject object = value.toObject();
        for (const char* key : { "text", "name", "value", "@value" }) {
            const QString found = text(object.value(QLatin1String(key)));
            if (!found.isEmpty())
                return found;
        }
    }
    if (value.isArray()) {
        for (const QJsonValue& each : value.toArray()) {
            const QString found = text(each);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Each non-empty line of a text value, or each element of a list.
QStringList lines(const QJsonValue& value)
{
    QStringList result;
    // Arrays flatten recursively, so ["2 eggs", "1 cup<br>milk"] gives three lines.
    if (value.isArray()) {
        for (const QJsonValue& each : value.toArray())
            result += lines(each);
        return result;
    }
    // Only strings keep all their lines; an object or number goes through text(), which stops at
    // the first non-empty value it finds.
    const QString whole = value.isString() ? SchemaRecipe::plainText(value.toString()) : text(value);
    for (const QString& line : whole.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            result.append(line.trimmed());
    }
    return result;
}

// Matches "HowToTip" bare or after a slash; array elements that are not strings compare as empty
// and never match.
bool isTip(const QJsonObject& object)
{
    const QJsonValue type = object.value(QLatin1String("@type"));
    const auto named = [](const QString& name) {
        return name == QLatin1String("HowToTip") || name.endsWith(QLatin1String("/HowToTip"));
    };
    if (type.isArray()) {
        const QJsonArray types = type.toArray();
        return std::any_of(
            types.begin(), types.end(), [&](const QJsonValue& each) { return named(each.toString()); });
    }
    return named(type.toString());
}

// The words that name what an ingredient is, its amount and units aside as far as words tell:
// "8.8oz plain flour" and "250g plain flour" name the same.
QStringList namingWords(const QString& item)
{
    QStringList words;
    // Words starting with a digit ("8.8oz", "250g") and words of one or two characters are
    // dropped, and a trailing "s" is cut ("eggs" → "egg"), so amounts and unit abbreviations do
    // not count toward similarity.
    for (QString word : SchemaRecipeLocator::comparedWords(item)) {
        if (word.front().isDigit() || word.size() <= 2)
            continue;
        if (word.endsWith(u's'))
            word.chop(1);
        words.append(word);
    }
    return words;
}

// A list given twice over or more (in other measures, for another size, or again by mistake) as
// the page shows it once: its first copy. Copies are whole, each item naming what the first
// copy's item in its place names, but for a few that differ.
QStringList onceOver(const QStringList& items)
{
    constexpr qsizetype kLeastItems = 5;
    // Words alike enough for two items to name the same thing in other measures ("2 cups flour",
    // "250g flour"), and the share of a copy's items that must.
    constexpr double kItemsAlike = 0.5;
    constexpr double kCopyAlike = 0.8;
    const qsizetype n = items.size();
    QList<QStringList> names;
    for (const QString& item : items)
        names.append(namingWords(item));
    // Candidate copy lengths run from 5 up to half the list and must divide it, so a list of fewer
    // than 10 items always comes back unchanged. The shortest length that passes wins. For 12
    // items, 5 is skipped and 6 is tried first.
    for (qsizetype length = kLeastItems; length <= n / 2; ++length) {
        if (n % length != 0)
            continue;
        qsizetype alike = 0;
        // Each item after the first copy is compared with the item in the same position of the
        // first copy (i % length); a first-copy item with no naming words never counts as alike.
        for (qsizetype i = length; i < n; ++i) {
            const QStringList& first = names.at(i % length);
            if (!first.isEmpty() && SchemaRecipeLocator::similarity(first, names.at(i)) >= kItemsAlike)
                ++alike;
        }
        // With 12 items and length 6, 6 items are compared, and at least 4.8 of them, so 5, must
        // be alike.
        if (alike >= kCopyAlike * double(n - length))
            return items.first(length);
    }
    return items;
}

// Holds references into the recipe's own lists, so each recursive call appends in place while the
// struct itself is passed by value.
struct StepLists {
    QStringList& steps;
    QStringList& notes;
    QStringList& sections;
};

// Tips among the steps go to `notes`: they are advice beside the method, not a step of it.
void appendSteps(const QJsonValue& value, StepLists into, int depth)
{
    if (depth > kMaximumDepth)
        return;
    if (value.isArray()) {
        for (const QJsonValue& each : value.toArray())
            appendSteps(each, into, depth + 1);
        return;
    }
    if (value.isString()) {
        into.steps += lines(value);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    // HowToSection and ItemList hold their steps; their own name is a heading, not a step.
    const QJsonValue elements = object.value(QLatin1String("itemListElement"));
    // Any object with an itemListElement that is present and not null counts as a container,
    // whatever its @type.
    if (!elements.isUndefined() && !elements.isNull()) {
        if (const QString heading = text(object.value(QLatin1String("name"))).simplified();
            !heading.isEmpty())
            into.sections.append(heading);
        appendSteps(elements, into, depth + 1);
        return;
    }
    // The tip test comes first, so a HowToTip's text lands in notes. The text falls back from
    // "text" to "name" to "description", and each non-empty line becomes its own entry.
    QStringList& list = isTip(object) ? into.notes : into.steps;
    QString step = text(object.value(QLatin1String("text")));
    if (step.isEmpty())
        step = text(object.value(QLatin1String("name")));
    if (step.isEmpty())
        step = text(object.value(QLatin1String("description")));
    for (const QString& line : step.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            list.append(line.trimmed());
    }
}

QChar namedEntity(const QString& name)
{
    // "nbsp" maps to a plain space so the later space folding treats it like any other. A name
    // missing from this table returns a null QChar, and decodedEntities then leaves the reference
    // as written.
    static const QHash<QString, char16_t> entities {
        { QStringLiteral("amp"), u'&' },
        { QStringLiteral("lt"), u'<' },
        { QStringLiteral("gt"), u'>' },
        { QStringLiteral("quot"), u'"' },
        { QStringLiteral("apos"), u'\'' },
        { QStringLiteral("nbsp"), u' ' },
        { QStringLiteral("ndash"), u'\u2013' },
        { QStringLiteral("mdash"), u'\u2014' },
        { QStringLiteral("hellip"), u'\u2026' },
        { QStringLiteral("lsquo"), u'\u2018' },
        { QStringLiteral("rsquo"), u'\u2019' },
        { QStringLiteral("ldquo"), u'\u201C' },
        { QStringLiteral("rdquo"), u'\u201D' },
        { QStringLiteral("deg"), u'\u00B0' },
        { QStringLiteral("frac12"), u'\u00BD' },
        { QStringLiteral("frac14"), u'\u00BC' },
        { QStringLiteral("frac34"), u'\u00BE' },
        { QStringLiteral("frac13"), u'\u2153' },
        { QStringLiteral("frac23"), u'\u2154' },
        { QStringLiteral("times"), u'\u00D7' },
        { QStringLiteral("eacute"), u'\u00E9' },
        { QStringLiteral("egrave"), u'\u00E8' },
    };
    const auto it = entities.constFind(name);
    return it == entities.constEnd() ? QChar() : QChar(*it);
}

QString decodedEntities(const QString& text)
{
    // Accepts decimal references of up to 7 digits, hexadecimal ones of up to 6, and names of 2 to
    // 10 characters. The closing ";" is required.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]{1,9});"));
    // Text without "&" is returned as it is, skipping the regular expression.
    if (!text.contains(u'&'))
        return text;
    QString result;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        QString replacement;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Rejects 0, values above the Unicode range and surrogate halves, so "&#39;" becomes
            // an apostrophe while "&#xD800;" stays in the text as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t point = code;
                replacement = QString::fromUcs4(&point, 1);
            }
        } else if (const QChar c = namedEntity(name); !c.isNull()) {
            replacement = c;
        }
        // `from` does not move for a skipped reference, so its original characters are copied
        // along with the next slice.
        if (replacement.isNull())
            continue;
        result += QStringView(text).sliced(from, match.capturedStart() - from);
        result += replacement;
        from = match.capturedEnd();
    }
    result += QStringView(text).sliced(from);
    return result;
}

} // namespace

// Returns the text of the h1 elements only when every non-empty one agrees, ignoring case. Two
// different headings give an empty string, as does a page with none.
QString SchemaRecipe::mainHeading(const QByteArray& html)
{
    static const QRegularExpression heading(QStringLiteral("<h1\\b[^>]*>(.*?)</h1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString found;
    QRegularExpressionMatchIterator matches = heading.globalMatch(QString::fromUtf8(html));
    while (matches.hasNext()) {
        const QString text = plainText(matches.next().captured(1)).simplified();
        if (text.isEmpty())
            continue;
        if (!found.isEmpty() && text.compare(found, Qt::CaseInsensitive) != 0)
            return {};
        found = text;
    }
    return found;
}

QList<QStringList> SchemaRecipe::shownLists(const QByteArray& html)
{
    // The body may not contain another "<ul" or "<ol", so only innermost lists match. An outer
    // list that holds a nested one is not captured, while the nested list is.
    static const QRegularExpression list(
        QStringLiteral("<(ul|ol)\\b[^>]*>((?:(?!<(?:ul|ol)\\b).)*?)</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(
        QStringLiteral("<li\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression comment(
        QStringLiteral("<!--.*?(?:-->|$)"), QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> lists;
    // Comments are removed before matching, so a list that is commented out is never shown.
    QRegularExpressionMatchIterator matches = list.globalMatch(QString::fromUtf8(html).remove(comment));
    while (matches.hasNext()) {
        const QStringList pieces = matches.next().captured(2).split(item);
        QStringList items;
        // What stands before the first item is none.
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString text = plainText(pieces.at(i)).simplified();
            if (!text.isEmpty())
                items.append(text);
        }
        // A list with fewer than two non-empty items is not kept.
        if (items.size() >= 2)
            lists.append(items);
    }
    return lists;
}

QStringList SchemaRecipe::listOnce(const QStringList& items)
{
    return onceOver(items);
}

QString SchemaRecipe::plainText(const QString& html)
{
    // Block ends become line breaks before the remaining tags are stripped, so "a<br>b" gives two
    // lines. A tag must start with a letter, "/" or "!", so "a < b" survives.
    static const QRegularExpression blockEnd(QStringLiteral("<\\s*(br|/p|/li|/div|/h[1-6]|/tr)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[/!a-zA-Z][^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("[ \\t\\x{00A0}\\r]+"));
    // A comment shows nothing, whatever markup it holds; one left open runs to the end.
    static const QRegularExpression comment(
        QStringLiteral("<!--.*?(?:-->|$)"), QRegularExpression::DotMatchesEverythingOption);
    QString result = html;
    if (result.contains(u'<')) {
        // Comments go first; otherwise a "<br>" inside one would still turn into a line break.
        result.remove(comment);
        result.replace(blockEnd, QStringLiteral("\n"));
        result.remove(tag);
    }
    // Pages often encode twice ("&amp;#39;").
    result = decodedEntities(decodedEntities(result));
    result.replace(spaces, QStringLiteral(" "));
    QStringList kept;
    for (const QString& line : result.split(u'\n'))
        kept.append(line.trimmed());
    // Each line is trimmed but blank lines in the middle are kept; only the outer ends of the
    // whole text are trimmed.
    return kept.join(u'\n').trimmed();
}

QList<QByteArray> SchemaRecipe::jsonLdScripts(const QByteArray& html)
{
    // The page parsed as a browser would: a script is found however broken the markup around it.
    QList<QByteArray> scripts;
    for (const QString& script : HTMLStructuredData::fromHTML(html).jsonLD)
        scripts.append(script.toUtf8());
    return scripts;
}

std::optional<SchemaRecipe> SchemaRecipe::fromHtml(const QByteArray& html)
{
    // The first script that yields a recipe wins. Microdata is read only when no script does.
    for (const QByteArray& script : jsonLdScripts(html)) {
        if (auto recipe = fromJsonLd(script))
            return recipe;
    }
    return fromMicrodata(html);
}

namespace
{

// An element's text on one line: its blocks ("<span>2</span><div>tsps</div>") read as words apart.
QString oneLine(const QString& markup)
{
    static const QRegularExpression blockStart(
        QStringLiteral("<(?:div|p|li|ul|ol|h[1-6]|tr|td|table|section)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    // Block-start tags become spaces before plainText, and simplified() folds the line breaks of
    // block ends, so "<span>2</span><div>tsps</div>" reads "2 tsps".
    return SchemaRecipe::plainText(QString(markup).replace(blockStart, QStringLiteral(" "))).simplified();
}

} // namespace

std::optional<SchemaRecipe> SchemaRecipe::fromMicrodata(const QByteArray& html)
{
    // The itemtype must be an http or https schema.org Recipe IRI, followed by a quote, whitespace
    // or ">". Only the first match is used, and properties are read from there to the end of the
    // page.
    static const QRegularExpression recipeType(
        QStringLiteral("itemtype\\s*=\\s*[\"']?https?://schema\\.org/Recipe[\"'\\s>]"),
        QRegularExpression::CaseInsensitiveOption);
    // Captures the tag name (1), the attributes before itemprop (2), the itemprop value (3), which
    // may hold several names separated by spaces, and the attributes after it (4).
    static const QRegularExpression property(
        QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)\\b([^>]*?)\\bitemprop\\s*=\\s*[\"']([^\"']*)[\"']([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression content(
        QStringLiteral("\\bcontent\\s*=\\s*[\"']([^\"']*)[\"']"), QRegularExpression::CaseInsensitiveOption);
    const QString page = QString::fromUtf8(html);
    const QRegularExpressionMatch start = recipeType.match(page);
    if (!start.hasMatch())
        return std::nullopt;

    // The element's inner markup: up to the end tag that closes it, nested ones of its name counted.
    auto innerHtml = [&page](const QString& tag, qsizetype from) {
        const QRegularExpression tags(
            QStringLiteral("<(/?)") + QRegularExpression::escape(tag) + QStringLiteral("\\b[^>]*>"),
            QRegularExpression::CaseInsensitiveOption);
        // Counts opening and closing tags of the same name from the end of the start tag. For <div
        // itemprop=x><div>a</div>b</div> the depth runs 1→2→1→0, giving "<div>a</div>b". An
        // element that is never closed gives an empty string.
        int depth = 1;
        for (auto it = tags.globalMatch(page, from); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            depth += match.captured(1).isEmpty() ? 1 : -1;
            if (depth == 0)
                return page.mid(from, match.capturedStart() - from);
        }
        return QString();
    };
    static const QSet<QString> voidTags { QStringLiteral("meta"), QStringLiteral("link"),
        QStringLiteral("img"), QStringLiteral("br"), QStringLiteral("input"), QStringLiteral("source") };

    static const QRegularExpression listItem(
        QStringLiteral("<(li|br)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ingredientProperty(
        QStringLiteral("\\bitemprop\\s*=\\s*[\"'](?:recipeIngredient|ingredients)[\"']"));
    // Only ingredient properties after the Recipe's start are counted; the count decides oneItem
    // below.
    const qsizetype ingredientElements = page.mid(start.capturedStart()).count(ingredientProperty);

    SchemaRecipe recipe;
    for (auto it = property.globalMatch(page, start.capturedStart()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString tag = match.captured(1).toLower();
        const QString attributes = match.captured(2) + u' ' + match.captured(4);
        QString value;
        QString markup;
        // A content attribute wins over the element's text, which is how meta tags carry values. A
        // void tag without content gives an empty value and is skipped.
        if (const QRegularExpressionMatch given = content.match(attributes); given.hasMatch()) {
            value = plainText(given.captured(1));
        } else if (!voidTags.contains(tag)) {
            markup = innerHtml(tag, match.capturedEnd());
            value = plainText(markup);
        }
        if (value.isEmpty())
            continue;
        const QStringList lines = value.split(u'\n', Qt::SkipEmptyParts);
        // One element of several marked as ingredients is one ingredient, however its parts are laid
        // out ("2" / "tsps" / "Honey" in blocks of their own), unless it lists items itself.
        const bool oneItem = !markup.contains(listItem) && ingredientElements > 1;
        // Single-valued fields keep the first value found. Yields, ingredients and directions
        // accumulate over every matching element.
        for (const QString& name : match.captured(3).split(u' ', Qt::SkipEmptyParts)) {
            if (name == QLatin1String("name") && recipe.name.isEmpty())
                recipe.name = value.simplified();
            else if (name == QLatin1String("description") && recipe.description.isEmpty())
                recipe.description = value.simplified();
            else if (name == QLatin1String("recipeYield"))
                recipe.yields.append(value.simplified());
            else if (name == QLatin1String("prepTime") && recipe.prepTime.isEmpty())
                recipe.prepTime = value.trimmed();
            else if (name == QLatin1String("cookTime") && recipe.cookTime.isEmpty())
                recipe.cookTime = value.trimmed();
            else if (name == QLatin1String("totalTime") && recipe.totalTime.isEmpty())
                recipe.totalTime = value.trimmed();
            else if (name == QLatin1String("recipeIngredient") || name == QLatin1String("ingredients"))
                recipe.ingredients += oneItem ? QStringList { oneLine(markup) } : lines;
            else if (name == QLatin1String("recipeInstructions"))
                recipe.directions += lines;
        }
    }
    // Repeated copies are cut only after every ingredient element has been gathered.
    recipe.ingredients = onceOver(recipe.ingredients);
    if (recipe.isEmpty())
        return std::nullopt;
    return recipe;
}

namespace
{

// The data without the wrappers some pages keep around it from older habits ("<!--", "<![CDATA[",
// each perhaps behind a script comment: "// <![CDATA[", "/* <![CDATA[ */"). Data itself begins
// with a brace or a bracket, so none of these marks can be its own.
QByteArray withoutWrappers(const QByteArray& json)
{
    static const QByteArrayList marks = { "<![CDATA[", "]]>", "<!--", "-->", "//", "/*", "*/" };
    QByteArray data = json.trimmed();
    for (bool again = true; again;) {
        again = false;
        for (const QByteArray& mark : marks) {
            if (data.startsWith(mark)) {
                data = data.sliced(mark.size()).trimmed();
                again = true;
            }
            if (data.endsWith(mark)) {
                data = data.chopped(mark.size()).trimmed();
                again = true;
            }
        }
    }
    return data;
}

} // namespace

std::optional<SchemaRecipe> SchemaRecipe::fromJsonLd(const QByteArray& json)
{
    QByteArray data = withoutWrappers(json);
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // The second try replaces line ends and tabs everywhere. Inside strings this makes them legal,
    // and outside strings they stay whitespace.
    if (document.isNull()) {
        // Raw line ends and tabs inside strings are common and browsers' search crawlers
        // forgive them; outside strings they are only spaces.
        for (char& c : data) {
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        }
        document = QJsonDocument::fromJson(data, &error);
    }
    if (document.isNull())
        return std::nullopt;
    // The root is the document's array or object, so findRecipe can descend into either.
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // When no Recipe is found, findRecipe gives an empty object, and fromRecipeObject then returns
    // nothing.
    return fromRecipeObject(findRecipe(root, 0));
}

std::optional<SchemaRecipe> SchemaRecipe::fromRecipeObject(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return std::nullopt;
    SchemaRecipe recipe;
    recipe.name = text(object.value(QLatin1String("name")));
    recipe.description = text(object.value(QLatin1String("description")));
    // An array yield keeps each non-empty element ("4", "4 servings"); any other value gives at
    // most one yield.
    const QJsonValue yield = object.value(QLatin1String("recipeYield"));
    if (yield.isArray()) {
        for (const QJsonValue& each : yield.toArray()) {
            const QString one = text(each);
            if (!one.isEmpty())
                recipe.yields.append(one);
        }
    } else if (const QString one = text(yield); !one.isEmpty()) {
        recipe.yields.append(one);
    }
    recipe.prepTime = text(object.value(QLatin1String("prepTime")));
    recipe.cookTime = text(object.value(QLatin1String("cookTime")));
    recipe.totalTime = text(object.value(QLatin1String("totalTime")));
    // "recipeIngredient" wins whenever it is present and not null, even as an empty array;
    // "ingredients" is read only otherwise.
    QJsonValue ingredients = object.value(QLatin1String("recipeIngredient"));
    if (ingredients.isUndefined() || ingredients.isNull())
        ingredients = object.value(QLatin1String("ingredients"));
    recipe.ingredients = onceOver(lines(ingredients));
    // Plain steps go to directions, HowToTip entries to notes, and section names to
    // directionSections.
    appendSteps(object.value(QLatin1String("recipeInstructions")),
        { recipe.directions, recipe.notes, recipe.directionSections }, 0);
    // When SchemaRecipe::isEmpty holds for what was read, no recipe is returned.
    if (recipe.isEmpty())
        return std::nullopt;
    return recipe;
}

int SchemaRecipe::minutesOfDuration(const QString& duration)
{
    // Reads ISO 8601 durations with weeks, days, hours, minutes and seconds, where decimals take
    // "." or ",". The "T" is optional and there is no month field, so "P5M" reads as 5 minutes.
    // Case is ignored.
    static const QRegularExpression iso(
        QStringLiteral("^P(?:(\\d+(?:[.,]\\d+)?)W)?(?:(\\d+(?:[.,]\\d+)?)D)?"
                       "(?:T?(?:(\\d+(?:[.,]\\d+)?)H)?(?:(\\d+(?:[.,]\\d+)?)M)?(?:(\\d+(?:[.,]\\d+)?)S)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = iso.match(duration.trimmed());
    if (!match.hasMatch())
        return -1;
    // Minutes per unit, in the order of the capture groups: weeks, days, hours, minutes, seconds.
    const double perUnit[] = { 7 * 24 * 60, 24 * 60, 60, 1, 1.0 / 60 };
    double minutes = 0;
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        const QString part = match.captured(i + 1);
        if (part.isEmpty())
            continue;
        any = true;
        minutes += QString(part).replace(u',', u'.').toDouble() * perUnit[i];
    }
    // "P" alone matches but names no unit and gives -1, as do totals above ten million minutes.
    // Otherwise the total rounds half up: "PT1H30M" → 90, "P1DT2H" → 1560, "PT90S" → 1.5 → 2.
    if (!any || minutes > 1e7)
        return -1;
    return int(minutes + 0.5);
}
