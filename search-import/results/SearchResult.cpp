/*
 * A search hit that either wraps a local recipe object or stands alone with the values an online
 * reply gave it. Each accessor reads the recipe when one is set and otherwise its own fields, so a
 * result made from a reply can gain its recipe later and then show the recipe's values. Two
 * factories parse replies: a list of dictionaries, and a text reply of "||"-separated records that
 * may end with a marker saying more results exist. Key-based access mirrors the accessors, and
 * setting the recipe or the rank by key goes through the same setters.
 */
#include "SearchResult.h"

#include "BLStringUtilities.h"
#include "Log.h"
#include "ManagedObject.h"
#include "RecipeMO.h"

#include <QLocale>
#include <algorithm>

SearchResult::SearchResult() = default;

SearchResult::SearchResult(ManagedObject* recipe, const QVariant& onlineID, quint64 matchCount)
    : m_recipe(recipe)
    , m_onlineID(onlineID)
    , m_matchCount(matchCount)
{
}

SearchResult::SearchResult(const QVariant& onlineID, quint64 matchCount)
    : SearchResult(nullptr, onlineID, matchCount)
{
}

SearchResult::SearchResult(ManagedObject* recipe, const QVariant& onlineID)
    : SearchResult(recipe, onlineID, 1)
{
}

std::shared_ptr<SearchResult> SearchResult::resultWithRecipe(ManagedObject* recipe, const QVariant& onlineID)
{
    return std::make_shared<SearchResult>(recipe, onlineID);
}

std::shared_ptr<SearchResult> SearchResult::resultWithOnlineID(const QVariant& onlineID, quint64 matchCount)
{
    return std::make_shared<SearchResult>(onlineID, matchCount);
}

void SearchResult::setRecipe(ManagedObject* recipe)
{
    // Setting the same recipe again returns here, so the rating and user ID are not copied onto it
    // a second time.
    if (recipe == m_recipe)
        return;
    m_recipe = recipe;
    if (!recipe)
        return;
    // The reply's rating goes onto the recipe only if the result holds a valid one and the recipe
    // was not rated locally; a RecipeMO takes it through setRatingValue rather than the plain key.
    if (!recipe->valueForKey(QStringLiteral("ratedLocally")).toBool() && m_rating.isValid()) {
        if (auto* recipeMO = dynamic_cast<RecipeMO*>(recipe))
            recipeMO->setRatingValue(m_rating);
        else
            recipe->setValueForKey(m_rating, QStringLiteral("rating"));
    }
    const QVariant author = recipe->valueForKey(QStringLiteral("onlineUserID"));
    // The recipe keeps its own author; the reply's user ID fills it only when it is missing, null
    // or 0.
    if ((!author.isValid() || author.isNull() || author.toLongLong() == 0) && m_onlineUserID.isValid())
        recipe->setValueForKey(m_onlineUserID, QStringLiteral("onlineUserID"));
}

QString SearchResult::name() const
{
    return m_recipe ? m_recipe->valueForKey(QStringLiteral("name")).toString() : m_name;
}

QString SearchResult::category() const
{
    return m_recipe ? m_recipe->valueForKeyPath(QStringLiteral("category.name")).toString() : m_category;
}

QString SearchResult::cuisine() const
{
    return m_recipe ? m_recipe->valueForKeyPath(QStringLiteral("cuisine.name")).toString() : m_cuisine;
}

QVariant SearchResult::rating() const
{
    return m_recipe ? m_recipe->valueForKey(QStringLiteral("rating")) : m_rating;
}

QVariant SearchResult::onlineUserID() const
{
    return m_recipe ? m_recipe->valueForKey(QStringLiteral("onlineUserID")) : m_onlineUserID;
}

void SearchResult::setRank(double rank)
{
    // Without a recipe the rank is capped at half of KRMaxResultRankValue. The cap is applied when
    // the rank is set, so a rank set before setRecipe stays capped.
    m_rank = m_recipe ? rank : std::min(rank, KRMaxResultRankValue * 0.5);
}

QList<std::shared_ptr<SearchResult>> SearchResult::searchResultsFromPlistArray(const QVariantList& reply)
{
    QList<std::shared_ptr<SearchResult>> results;
    for (const QVariant& entry : reply) {
        if (entry.typeId() != QMetaType::QVariantMap) {
            Log::logf(
                QStringLiteral("+[SearchResult searchResultsFromPlistArray:] skipped an entry that is no "
                               "dictionary: %1"),
                QString::fromLatin1(entry.typeName() ? entry.typeName() : "(null)"));
            continue;
        }
        const QVariantMap dictionary = entry.toMap();
        // A dictionary entry counts as one match and sets no category or user ID, so those read
        // empty until a recipe is set.
        auto result = std::make_shared<SearchResult>(dictionary.value(QStringLiteral("id")), 1);
        result->setName(dictionary.value(QStringLiteral("name")).toString());
        result->setCuisine(dictionary.value(QStringLiteral("cuisine")).toString());
        result->setRating(dictionary.value(QStringLiteral("rating")));
        results.append(result);
    }
    return results;
}

SearchResult::TextReply SearchResult::searchResultsFromData(const QByteArray& data)
{
    static const QString moreMarker = QStringLiteral("...|more|...\n");
    const QString text = QString::fromLatin1(data);
    const QStringList lines = BLStringUtilities::lineArray(text);
    TextReply reply;
    // The C locale reads "4.5" with a dot whatever the user's locale is.
    QLocale locale = QLocale::c();
    auto number = [&locale](const QString& field) -> QVariant {
        bool ok = false;
        const double value = locale.toDouble(field.trimmed(), &ok);
        if (!ok)
            return {};
        // Whole values become qint64: "42" gives qint64 42 and "4.5" gives double 4.5. This keeps
        // an online ID read from different lines comparable by QVariant equality. A field that
        // does not parse gives an invalid QVariant.
        if (value == double(qint64(value)))
            return QVariant(qint64(value));
        return QVariant(value);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == moreMarker) {
            reply.moreResultsAvailable = true;
            continue;
        }
        QString line = lines.at(i);
        // A following line that is not empty, not the marker and does not start with a digit
        // continues the record and is appended with no separator, so a record broken across lines
        // is rejoined.
        while (i + 1 < lines.size() && lines.at(i + 1) != moreMarker && !lines.at(i + 1).isEmpty()
            && !lines.at(i + 1).at(0).isDigit()) {
            line += lines.at(++i);
        }
        // Field order: 0 match count, 1 online ID, 2 name, 3 category, 4 cuisine, 5 rating, 6 user
        // ID. A record with fewer than seven fields is logged and skipped.
        const QStringList fields = line.trimmed().split(QStringLiteral("||"));
        if (fields.size() < 7) {
            Log::logf(QStringLiteral(
                          "+[SearchResult searchResultsFromData:] incomplete search result string -- %1"),
                line);
            continue;
        }
        const QVariant onlineID = number(fields.at(1));
        // A repeated online ID adds one to the earlier result's match count and drops the rest of
        // its line. For example, two records with ID 42, the first with count 3, give one result
        // with count 4.
        auto existing = std::find_if(reply.results.begin(), reply.results.end(),
            [&onlineID](const auto& result) { return result->onlineID() == onlineID; });
        if (existing != reply.results.end()) {
            (*existing)->setMatchCount((*existing)->matchCount() + 1);
            continue;
        }
        // An unparsable count gives an invalid QVariant, which converts to 0.
        auto result = std::make_shared<SearchResult>(onlineID, quint64(number(fields.at(0)).toULongLong()));
        result->setName(fields.at(2));
        result->setCategory(fields.at(3));
        result->setCuisine(fields.at(4));
        result->setRating(number(fields.at(5)));
        result->setOnlineUserID(number(fields.at(6)));
        reply.results.append(result);
    }
    Log::debugf(QStringLiteral("Search Results:\n%1"), text);
    return reply;
}

QVariant SearchResult::valueForKey(const QString& key) const
{
    // The recipe is passed as a void pointer; setValueForKey casts it back and hands it to
    // setRecipe, so the rating and author copying still happens.
    if (key == QLatin1String("recipe"))
        return QVariant::fromValue(static_cast<void*>(m_recipe));
    if (key == QLatin1String("onlineID"))
        return m_onlineID;
    if (key == QLatin1String("name"))
        return name();
    if (key == QLatin1String("category"))
        return category();
    if (key == QLatin1String("cuisine"))
        return cuisine();
    if (key == QLatin1String("rating"))
        return rating();
    if (key == QLatin1String("onlineUserID"))
        return onlineUserID();
    if (key == QLatin1String("pageNumber"))
        return m_pageNumber;
    if (key == QLatin1String("matchCount"))
        return m_matchCount;
    if (key == QLatin1String("rank"))
        return m_rank;
    if (key == QLatin1String("isLocalResult"))
        return m_isLocalResult;
    if (key == QLatin1String("isSubstitutionForSearchTerm"))
        return m_isSubstitutionForSearchTerm;
    if (key == QLatin1String("searchTermIsSubstitute"))
        return m_searchTermIsSubstitute;
    return {};
}

void SearchResult::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("recipe"))
        setRecipe(static_cast<ManagedObject*>(value.value<void*>()));
    else if (key == QLatin1String("onlineID"))
        m_onlineID = value;
    else if (key == QLatin1String("name"))
        m_name = value.toString();
    else if (key == QLatin1String("category"))
        m_category = value.toString();
    else if (key == QLatin1String("cuisine"))
        m_cuisine = value.toString();
    else if (key == QLatin1String("rating"))
        m_rating = value;
    else if (key == QLatin1String("onlineUserID"))
        m_onlineUserID = value;
    else if (key == QLatin1String("pageNumber"))
        m_pageNumber = value;
    else if (key == QLatin1String("matchCount"))
        m_matchCount = value.toULongLong();
    else if (key == QLatin1String("rank"))
        setRank(value.toDouble());
    else if (key == QLatin1String("isLocalResult"))
        m_isLocalResult = value.toBool();
    else if (key == QLatin1String("isSubstitutionForSearchTerm"))
        m_isSubstitutionForSearchTerm = value.toBool();
    else if (key == QLatin1String("searchTermIsSubstitute"))
        m_searchTermIsSubstitute = value.toBool();
}

QString SearchResult::description() const
{
    auto text
        = [](const QVariant& value) { return value.isValid() ? value.toString() : QStringLiteral("(null)"); };
    return QStringLiteral(
        "<SearchResult: 0x%1> : ( name: %2, onlineID: %3, matchCount: %4, rating: %5, onlineUserID: "
        "%6, pageNumber: %7, rank: %8, recipe object: %9 )\n")
        .arg(QString::number(quintptr(this), 16), name(), text(m_onlineID), QString::number(m_matchCount),
            text(rating()), text(onlineUserID()), text(m_pageNumber), QString::number(m_rank, 'g'),
            m_recipe ? QStringLiteral("0x%1").arg(quintptr(m_recipe), 0, 16) : QStringLiteral("(null)"));
}
