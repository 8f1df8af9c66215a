/*
 * Turns an HTML template into a blog post for one recipe. codeForRecipe first normalises line
 * ends. It then keeps finding a line that holds a [[Name]] tag and rewrites that line. A plain tag
 * becomes a recipe field passed through escapedValue, or "&nbsp;" when the field is empty. A
 * [[%List%]] tag copies the line once for each non-blank item of that list, and naming an unknown
 * list stops generation with an error. The finished code has its line breaks and tabs removed and
 * is kept in m_cachedCode.
 */
#include "BlogCodeGenerator.h"

#include "Base64.h"
#include "DirectionMO.h"
#include "ImageMO.h"
#include "NoteMO.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

namespace
{

// A line holding a tag; the greedy start makes the tag the line's last one.
const QRegularExpression& tagPattern()
{
    // Only letters, digits, underscore and "%" may stand between the brackets, so "[[%Notes%]]"
    // matches and "[[two words]]" stays as text. Without DotMatchesEverything, "." stops at "\n",
    // so capture 0 is exactly one line.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^.*(?<tag>\[\[(?<name>[%\w]+)\]\]).*$)"), QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression& groupPattern()
{
    // Anchored to the whole tag name: "%Notes%" gives the group "Notes", but "%Notes" or
    // "a%Notes%" is treated as a plain tag.
    static const QRegularExpression pattern(QStringLiteral(R"(^%(?<group>\w+)%$)"));
    return pattern;
}

QString trimmedOfBlanks(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(line.at(start)))
        ++start;
    while (end > start && blank(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

QString itemString(const ManagedObject* item)
{
    // Items of any other class give an empty string, which valuesForGroup then skips as blank.
    if (const auto* ingredient = dynamic_cast<const RecipeIngredientMO*>(item))
        return ingredient->string();
    if (const auto* direction = dynamic_cast<const DirectionMO*>(item))
        return direction->string();
    if (const auto* note = dynamic_cast<const NoteMO*>(item))
        return note->string();
    return {};
}

QString imageValue(ManagedObject* recipe)
{
    const auto* image
        = dynamic_cast<const ImageMO*>(recipe->valueForKey(QStringLiteral("image")).value<ManagedObject*>());
    // The default image is not posted; the empty result makes substituteForTag put "&nbsp;" in its
    // place.
    if (!image || image->isDefaultImage())
        return {};
    const QImage thumbnail = image->thumbnail();
    if (thumbnail.isNull())
        return {};
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The thumbnail is embedded as a base64 JPEG data URL at quality 80, so the post needs no
    // separate image file; a failed encode gives no tag.
    if (!thumbnail.save(&buffer, "JPEG", 80))
        return {};
    return QStringLiteral(
        R"html(<img src="data:image/jpeg;base64,%1" alt="Embedded Recipe Image (Unsupported on IE 7 and earlier)">)html")
        .arg(Base64::base64EncodedString(jpeg));
}

} // namespace

std::unique_ptr<BlogCodeGenerator> BlogCodeGenerator::codeGenerator()
{
    return std::make_unique<BlogCodeGenerator>();
}

QString BlogCodeGenerator::escapedValue(const QString& value)
{
    // Brackets are replaced after toHtmlEscaped so the "&" of "&#91;" is not escaped again, and so
    // no value can bring a "[[" tag back into the code. For example, "a\r\nb [1]" becomes "a<br>b
    // &#91;1&#93;".
    QString escaped = value.toHtmlEscaped();
    escaped.replace(u'[', QStringLiteral("&#91;"));
    escaped.replace(u']', QStringLiteral("&#93;"));
    // "\r\n" is folded first so that it gives one "<br>", not two.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(u'\r', u'\n');
    escaped.replace(u'\n', QStringLiteral("<br>"));
    return escaped;
}

QString BlogCodeGenerator::substituteValueForTag(const QString& tag, ManagedObject* recipe)
{
    if (!recipe)
        return {};
    auto field = [recipe](const char* keyPath) {
        return escapedValue(recipe->valueForKeyPath(QString::fromLatin1(keyPath)).toString());
    };
    if (tag == u"Title")
        return field("name");
    if (tag == u"Description")
        return field("recipeDescription");
    if (tag == u"Time") {
        // The time the card shows: recipes from card files carry only a cook time.
        auto* card = dynamic_cast<RecipeMO*>(recipe);
        return card ? escapedValue(card->cardTime().toString()) : field("totalTime");
    }
    if (tag == u"From")
        return field("kitchen.name");
    if (tag == u"Rating") {
        const QVariant rating = recipe->valueForKey(QStringLiteral("rating"));
        // An unset rating reads "0 of 5 stars"; a stored 4 gives "4 of 5 stars".
        return escapedValue(
            QStringLiteral("%1 of %2 stars")
                .arg(rating.isValid() ? rating.toString() : QStringLiteral("0"), QStringLiteral("5")));
    }
    if (tag == u"Yield")
        return field("yield");
    if (tag == u"Category")
        return field("category.name");
    if (tag == u"Cuisine")
        return field("cuisine.name");
    if (tag == u"Image")
        return imageValue(recipe);
    // Unknown tag names give an empty string, which substituteForTag turns into "&nbsp;".
    return {};
}

QString BlogCodeGenerator::substituteForTag(const QString& tag, ManagedObject* recipe)
{
    const QString value = substituteValueForTag(tag, recipe);
    return value.isEmpty() ? QStringLiteral("&nbsp;") : value;
}

std::optional<QStringList> BlogCodeGenerator::valuesForGroup(const QString& group, ManagedObject* recipe)
{
    // Lower-casing lets "%Ingredients%" and "%ingredients%" name the same list. Any other name, or
    // a recipe that is not a RecipeMO, gives nullopt, which codeForRecipe reports as an error.
    const QString key = group.toLower();
    auto* recipeObject = dynamic_cast<RecipeMO*>(recipe);
    if (!recipeObject || (key != u"ingredients" && key != u"directions" && key != u"notes"))
        return std::nullopt;
    QStringList values;
    for (const ManagedObject* item : recipeObject->sortedItemsForKey(key)) {
        const QString text = itemString(item);
        // Blank items are dropped, so a list whose items are all blank removes its template line
        // altogether.
        if (!text.trimmed().isEmpty())
            values.append(escapedValue(text));
    }
    return values;
}

std::optional<QString> BlogCodeGenerator::codeForRecipe(
    ManagedObject* recipe, const QString& htmlTemplate, QString* error)
{
    // A null template fails, while an empty one yields empty code.
    if (!recipe || htmlTemplate.isNull())
        return std::nullopt;
    QString code = htmlTemplate;
    // Lines end in "\n" alone, so a line's trailing blanks are found before its end.
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    code.replace(u'\r', u'\n');
    // Values never hold "[", so every turn removes at least one tag for good.
    for (QRegularExpressionMatch found = tagPattern().match(code); found.hasMatch();
         found = tagPattern().match(code)) {
        const QString line = found.captured(0);
        const QString tag = found.captured(u"tag");
        const QString name = found.captured(u"name");
        QString replacement;
        const QRegularExpressionMatch group = groupPattern().match(name);
        if (group.hasMatch()) {
            const std::optional<QStringList> values = valuesForGroup(group.captured(u"group"), recipe);
            if (!values) {
                if (error)
                    *error = QCoreApplication::translate("BlogCodeGenerator",
                        "The template names a list that recipes do not have: %1. Use [[%Ingredients%]], "
                        "[[%Directions%]] or [[%Notes%]].")
                                 .arg(tag);
                return std::nullopt;
            }
            // Every occurrence on the line takes the item, so a line naming the list twice
            // repeats once per item rather than multiplying without end.
            for (const QString& value : *values)
                replacement += trimmedOfBlanks(QString(line).replace(tag, value));
        } else {
            replacement = trimmedOfBlanks(QString(line).replace(tag, substituteForTag(name, recipe)));
        }
        // Only the matched line is replaced. The next search starts again from the top, so other
        // tags on the same line are handled on later turns.
        code.replace(found.capturedStart(0), found.capturedLength(0), replacement);
    }
    // Tabs are removed everywhere, including inside values, leaving the post on a single line.
    code.remove(u'\n');
    code.remove(u'\t');
    m_cachedCode = code;
    return code;
}
