// Labelled lines of the evaluation data parsed as the parser read them when this table was
// written: each field of the result and the known ingredients the line mentions, over three
// vocabularies (a fresh library's names, some 20,000 labelled names, and none at all, so that
// every name is new, each new name learnt as the store learns it). A faster search must give the
// same answers line for line.
//
// KITCHORA_WRITE_GOLDEN=1 writes the table anew from the parser as it stands.
#include "IngredientLineParser.h"
#include "IngredientLineScoring.h"
#include "ParsingEngine.h"
#include "UnitsEngine.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace
{

const QString goldenPath = QStringLiteral(KITCHORA_TEST_DATA "/ingredient-lines-parsed.golden");

QString evalFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KITCHORA_EVALDATA");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment + QStringLiteral("/ingredient-lines/strangetom");
    for (const char* up : { "/../shared/evaldata", "/../../shared/evaldata" }) {
        const QDir candidate(QStringLiteral(KITCHORA_SOURCE_DIR) + QLatin1String(up));
        if (candidate.exists())
            return candidate.filePath(QStringLiteral("ingredient-lines/strangetom"));
    }
    return {};
}

// The fields of a CSV record from `pos`; quoted fields may hold commas, quotes and line breaks.
QStringList csvRecord(const QString& text, qsizetype& pos)
{
    QStringList fields(1);
    bool quoted = false;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (quoted && c == u'"' && pos < text.size() && text[pos] == u'"')
            fields.last() += text[pos++];
        else if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            fields.append(QString());
        else if (!quoted && c == u'\n')
            break;
        else if (quoted || c != u'\r')
            fields.last() += c;
    }
    return fields;
}

struct LabelledLine {
    QString input;
    QString name;
};

QList<LabelledLine> labelledLines()
{
    QList<LabelledLine> lines;
    const QDir folder(evalFolder());
    for (const char* file : { "bbc-2017.csv", "cookstr-2017.csv", "allrecipes-2017.csv", "strangerfoods.csv",
             "tastecooking-2024.csv" }) {
        QFile csv(folder.filePath(QString::fromLatin1(file)));
        if (!csv.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(csv.readAll());
        qsizetype pos = 0;
        const QStringList header = csvRecord(text, pos);
        const qsizetype input = header.indexOf(QStringLiteral("input"));
        const qsizetype name = header.indexOf(QStringLiteral("name"));
        while (pos < text.size()) {
            const QStringList fields = csvRecord(text, pos);
            if (fields.size() > std::max(input, name) && !fields[input].trimmed().isEmpty())
                lines.append({ fields[input], fields[name] });
        }
    }
    return lines;
}

// The labelled names, then their plurals, up to 20,000.
QStringList largeVocabulary(const QList<LabelledLine>& lines)
{
    QStringList names;
    QSet<QString> seen;
    for (const LabelledLine& line : lines) {
        const QString name = line.name.trimmed().toLower();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    for (qsizetype i = 0; i < names.size() && names.size() < 20000; ++i) {
        if (!seen.contains(names[i] + u's')) {
            seen.insert(names[i] + u's');
            names << names[i] + u's';
        }
    }
    return names.mid(0, 20000);
}

QString rangeText(Range range)
{
    return range.location == Range::NotFound ? QStringLiteral("-")
                                             : QStringLiteral("%1+%2").arg(range.location).arg(range.length);
}

// The parse of one line and its known ingredients, as one line of the table.
QString parsedLine(const IngredientLineParser& parser, IngredientLineScoring::PlainNames& names,
    const ParsingEngine::KnownIngredients& known, const QString& text)
{
    const IngredientLineParser::Result r = IngredientLineScoring::parseLikeTheStore(parser, names, text);
    QStringList fields { r.amount, rangeText(r.amountRange), r.unit, rangeText(r.unitRange),
        r.modifiers.join(u'|'), r.modifier, rangeText(r.modifierRange),
        QString::number(int(r.ingredientKind)), r.ingredientKey, r.ingredient, rangeText(r.ingredientRange) };
    for (const ParsingEngine::KnownMention& mention :
        ParsingEngine::knownIngredientsInString(text, known, UnitsEngine::defaultEngine().unitNames()))
        fields << mention.key + u'=' + mention.name;
    return fields.join(u'\t').replace(u'\n', u' ');
}

struct Table {
    QStringList inputs;
    QStringList parsed;
};

// The table's lines: the first labelled lines over each vocabulary, so many that the search runs
// through every way it has, few enough for a sanitised build.
Table parsedLines()
{
    const QList<LabelledLine> lines = labelledLines();
    const QStringList large = largeVocabulary(lines);
    const qsizetype counts[] = { 40000, 15000, 15000 };
    Table table;
    for (int vocabulary = 0; vocabulary < 3; ++vocabulary) {
        auto names = vocabulary == 2
            ? std::make_shared<IngredientLineScoring::PlainNames>()
            : IngredientLineScoring::ingredientNames(
                { QStringLiteral("Ingredient") }, vocabulary == 1 ? large : QStringList());
        const IngredientLineParser parser = IngredientLineScoring::lineParser(names);
        const ParsingEngine::KnownIngredients known = IngredientLineScoring::knownIngredientsOf(names);
        for (const LabelledLine& line : lines.mid(0, counts[vocabulary])) {
            table.inputs << line.input;
            table.parsed << parsedLine(parser, *names, known, line.input);
        }
    }
    return table;
}

TEST(IngredientLineGoldenTest, EveryEvaluationLineParsesAsWhenTheTableWasWritten)
{
    if (evalFolder().isEmpty() || labelledLines().isEmpty())
        GTEST_SKIP() << "no evaluation data beside the checkout";
    if (!UnitsEngine::defaultEngine().unitNames().contains(QStringLiteral("cup")))
        UnitsEngine::defaultEngine().loadUnits(QString());
    const Table table = parsedLines();
    const QStringList& parsed = table.parsed;
    QFile golden(goldenPath);
    if (qEnvironmentVariableIsSet("KITCHORA_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(qCompress(parsed.join(u'\n').toUtf8(), 9));
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
    const QStringList expected = QString::fromUtf8(qUncompress(golden.readAll())).split(u'\n');
    ASSERT_EQ(parsed.size(), expected.size());
    int differences = 0;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        if (parsed[i] == expected[i])
            continue;
        if (++differences <= 20)
            ADD_FAILURE() << table.inputs[i].toStdString() << "\n  was: " << expected[i].toStdString()
                          << "\n  now: " << parsed[i].toStdString();
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
