#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The evaluation data's labelled recipe pages (recipes/recipe-scrapers/html-fixtures and
// pages-dev): each page with its expected fields, its visible text and the recipe's part of it as
// a user selects it, and the text comparisons the measures over them share.
namespace EvalPages
{

struct Page {
    QString fixture; // file stem, e.g. "aberlehome.com__aberlehome"
    QString site; // the part before "__"
    QString folder; // "html-fixtures" or "pages-dev"
    QString htmlPath;
    QString title, description, yields; // expected fields ("" when absent)
    QStringList ingredients, steps; // "ingredients", "instructions_list"
    int totalMinutes = 0, prepMinutes = 0, cookMinutes = 0; // "total_time", "prep_time", "cook_time"
    // pages-dev: text/ID.txt; html-fixtures: `readHtml` of the page ("" without a reader).
    QString visibleText;
    // pages-dev: selection/ID.txt when present, else recipePart(visibleText); html-fixtures:
    // recipePart(visibleText); "" when not found.
    QString selection;
    bool heldApart = false; // isHeldApart(site)
};

// Two normalised texts match at this similarity or above.
constexpr double kSimilar = 0.8;

// Every page of both folders, html-fixtures first, each folder sorted by fixture; empty when the
// data is missing. `readHtml` turns page bytes into visible text; it may be empty.
QList<Page> all(const std::function<QString(const QByteArray& html)>& readHtml);

// Held apart from training, by site: FNV-1a 32-bit of the site's UTF-8 bytes, % 10 < 3. Whole
// sites stay on one side, so a held-apart page never shares its layout with a trained one.
bool isHeldApart(const QString& site);

// NFKD without marks, lower case, each run of non-alphanumerics one space, trimmed.
QString normalised(const QString& text);

// 1 - Levenshtein distance / longer length; below kSimilar - 1 when the lengths alone rule out
// kSimilar.
double similarity(const QString& a, const QString& b);

// The index of the first line (the last when `last`) in [from, to) that holds `text` or matches
// it, both normalised; -1 when none does.
qsizetype findLine(const QStringList& lines, const QString& text, qsizetype from, qsizetype to, bool last);

// The recipe's part of the page's text: from the title line when it stands within 40 lines above
// the first expected ingredient's line, else from that line, down to the line that ends the last
// expected step; empty when its ends are not found.
QString recipePart(const QString& text, const Page& page);

} // namespace EvalPages
