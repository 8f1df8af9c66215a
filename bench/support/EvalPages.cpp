/*
 * Builds the labelled pages of two folders: each JSON of expected fields beside an HTML page
 * becomes a Page, with its visible text and recipe selection taken from optional text/ and
 * selection/ files or derived. all runs pagesOf over each folder; pagesOf reads the JSON through
 * readExpected, then the text through readText or the caller's readHtml, then the selection
 * through recipePart. recipePart locates lines with findLine, which compares normalised lines by
 * containment or by similarity against kSimilar. Pages whose HTML is missing or whose JSON cannot
 * be read are skipped.
 */
#include "EvalPages.h"

#include "EvalData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace EvalPages
{

namespace
{

QString readText(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty string, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A list field, or a text field of one item a line (a few pages give their ingredients so).
QStringList linesOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().split(u'\n', Qt::SkipEmptyParts);
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        out << item.toString();
    return out;
}

// Strings, numbers (a few yields are bare counts) and null alike.
QString textOf(const QJsonValue& value)
{
    return value.isNull() || value.isUndefined() ? QString() : value.toVariant().toString();
}

// The page's expected fields from its JSON; false when it cannot be read.
bool readExpected(const QString& path, Page& page)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Malformed JSON, a JSON array and an empty object all yield an empty object here and are
    // rejected.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    if (record.isEmpty())
        return false;
    page.title = textOf(record.value(QStringLiteral("title")));
    page.description = textOf(record.value(QStringLiteral("description")));
    page.yields = textOf(record.value(QStringLiteral("yields")));
    page.ingredients = linesOf(record.value(QStringLiteral("ingredients")));
    page.steps = linesOf(record.value(QStringLiteral("instructions_list")));
    // A missing or non-numeric time reads as 0.
    page.totalMinutes = record.value(QStringLiteral("total_time")).toInt();
    page.prepMinutes = record.value(QStringLiteral("prep_time")).toInt();
    page.cookMinutes = record.value(QStringLiteral("cook_time")).toInt();
    return true;
}

QList<Page> pagesOf(const QString& root, const QString& folder,
    const std::function<QString(const QByteArray& html)>& readHtml)
{
    QList<Page> out;
    const QDir dir(root + u'/' + folder);
    for (const QString& name : dir.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        Page page;
        // Drops ".json": "a.com__b.json" gives fixture "a.com__b" and site "a.com"; a stem without
        // "__" is its own site.
        page.fixture = name.chopped(5);
        page.site = page.fixture.section(QStringLiteral("__"), 0, 0);
        page.folder = folder;
        page.htmlPath = dir.filePath(page.fixture + QStringLiteral(".html"));
        page.heldApart = isHeldApart(page.site);
        // Checked after the fields above are set, so a skipped page is simply discarded.
        if (!QFile::exists(page.htmlPath) || !readExpected(dir.filePath(name), page))
            continue;
        const QString textPath
            = dir.filePath(QStringLiteral("text/") + page.fixture + QStringLiteral(".txt"));
        // A text file takes precedence over the reader; with neither, visibleText stays empty and
        // recipePart then finds nothing.
        if (QFile::exists(textPath)) {
            page.visibleText = readText(textPath);
        } else if (readHtml) {
            QFile html(page.htmlPath);
            if (html.open(QIODevice::ReadOnly))
                page.visibleText = readHtml(html.readAll());
        }
        const QString selectionPath
            = dir.filePath(QStringLiteral("selection/") + page.fixture + QStringLiteral(".txt"));
        page.selection
            = QFile::exists(selectionPath) ? readText(selectionPath) : recipePart(page.visibleText, page);
        out << page;
    }
    return out;
}

} // namespace

QList<Page> all(const std::function<QString(const QByteArray& html)>& readHtml)
{
    const QString data = EvalData::folder();
    if (data.isEmpty())
        return {};
    const QString root = data + QStringLiteral("/recipes/recipe-scrapers");
    // html-fixtures come first in the result, each folder already sorted by name in entryList.
    return pagesOf(root, QStringLiteral("html-fixtures"), readHtml)
        + pagesOf(root, QStringLiteral("pages-dev"), readHtml);
}

bool isHeldApart(const QString& site)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : site.toUtf8()) {
        // Xor before multiply is the FNV-1a order; the multiply wraps modulo 2^32 on the unsigned
        // type.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash % 10 < 3;
}

QString normalised(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    out.reserve(decomposed.size());
    bool space = true;
    for (const QChar c : decomposed) {
        if (c.isMark())
            continue;
        if (c.isLetterOrNumber()) {
            out += c;
            space = false;
        } else if (!space) {
            out += u' ';
            space = true;
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

double similarity(const QString& a, const QString& b)
{
    // One empty side gives min/max 0, so the shortcut below returns -1.
    if (a.isEmpty() && b.isEmpty())
        return 1;
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Cannot reach the threshold: skip the table.
    if (double(std::min(n, m)) / double(std::max(n, m)) < kSimilar - 1e-9)
        return double(std::min(n, m)) / double(std::max(n, m)) - 1;
    // A single row suffices: row[j] holds the distance for a[0..i) against b[0..j), and diagonal
    // keeps the previous row's j-1 entry before it is overwritten.
    std::vector<qsizetype> row(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        row[j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    // "flour" against "flours": distance 1, so 1 - 1/6 ≈ 0.83, a match.
    return 1.0 - double(row[m]) / double(std::max(n, m));
}

qsizetype findLine(const QStringList& lines, const QString& text, qsizetype from, qsizetype to, bool last)
{
    const QString want = normalised(text);
    // An empty wanted text would be contained in every line, so it is ruled out first.
    if (want.isEmpty())
        return -1;
    qsizetype found = -1;
    for (qsizetype i = from; i < to; ++i) {
        const QString line = normalised(lines[i]);
        if (line.isEmpty())
            continue;
        if (line.contains(want) || similarity(line, want) >= kSimilar) {
            found = i;
            // With last set, scanning continues and the highest matching index wins.
            if (!last)
                break;
        }
    }
    return found;
}

QString recipePart(const QString& text, const Page& page)
{
    // Both ends of the part need an expected list to anchor on.
    if (page.ingredients.isEmpty() || page.steps.isEmpty())
        return {};
    const QStringList lines = text.split(u'\n');
    const qsizetype first = findLine(lines, page.ingredients.first(), 0, lines.size(), false);
    if (first < 0)
        return {};
    // The last step ends the part: the line holding its end, else its beginning.
    const QString step = normalised(page.steps.last());
    qsizetype last = -1;
    // Scanning upwards from the bottom, the loop stops at the lowest matching line but never goes
    // above the first ingredient.
    for (qsizetype i = lines.size() - 1; i >= first && last < 0; --i) {
        const QString line = normalised(lines[i]);
        if (line.isEmpty())
            continue;
        if (line.contains(step.right(30)) || line.contains(step.left(40))
            || similarity(line, step) >= kSimilar)
            last = i;
    }
    if (last < 0)
        return {};
    qsizetype start = first;
    // With first at 10 the title is sought in [0, 10); last picks the match nearest the
    // ingredients.
    const qsizetype title = findLine(lines, page.title, std::max<qsizetype>(0, first - 40), first, true);
    if (title >= 0)
        start = title;
    // Inclusive of both ends: start 5 and last 20 take 16 lines.
    return lines.mid(start, last - start + 1).join(u'\n');
}

} // namespace EvalPages
