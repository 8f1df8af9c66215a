// How often the import window turns a real recipe page into a usable recipe with no editing: over
// the page fixtures of the evaluation data (html-fixtures/*.html, each with its expected fields in
// the .json beside it), the window places its areas by itself and Import is pressed once, for
//   html  the page opened as HTML through the program's reader
//   text  the reader's plain text of the page, pasted whole
//   part  the recipe's part of that text, as a user would select it: from the recipe's title line
//         (when it stands within 40 lines above the first ingredient) or else the first expected
//         ingredient's line, down to the line that ends the last expected step
// and, beside "part", gourmand's pasted-text parser (anchor-scripts/gourmand/gpaste.py, its
// 70-character display cut lifted) on the same text, when Debian's gourmand and xvfb-run are here
// (scripts/install-deps --bench installs them); otherwise it prints the command that runs it by
// hand on the parts it keeps in import-quality-parts/ beside the executable. --no-peer skips it.
// Scores, per row the mean over the fixtures:
//   name    the recipe's name matches the expected title
//   ingr    expected ingredient lines found among the imported ones (recall)
//   prec    imported ingredient lines that match an expected one (precision)
//   steps   expected steps covered by the imported directions
//   usable  name right, ingr and prec >= 90 %, steps >= 80 %
// Two texts match when their normalised Levenshtein similarity, 1 - distance / longer length, is
// >= 0.8 after normalising (NFKD, lower case, each run of non-alphanumerics one space). Lines are
// paired one to one, greedily. A step is covered when its normalised text lies within the joined
// normalised directions, or matches one direction. --verbose prints each fixture's misses.
#include "DocumentReader.h"
#include "EvalData.h"
#include "FirstRunLibrary.h"
#include "ImportController.h"
#include "RecipeImportView.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "TaggedTextBlockImporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{

constexpr double kSimilar = 0.8;

struct Expected {
    QString fixture;
    QString title;
    QStringList ingredients;
    QStringList steps;
};

struct Imported {
    QString name;
    QStringList ingredients;
    QStringList steps;
};

struct Score {
    bool name = false;
    double ingredients = 0;
    double precision = 0;
    double steps = 0;
    bool usable() const { return name && ingredients >= 0.9 && precision >= 0.9 && steps >= 0.8; }
};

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
    if (a.isEmpty() && b.isEmpty())
        return 1;
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Cannot reach the threshold: skip the table.
    if (double(std::min(n, m)) / double(std::max(n, m)) < kSimilar - 1e-9)
        return double(std::min(n, m)) / double(std::max(n, m)) - 1;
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
    return 1.0 - double(row[m]) / double(std::max(n, m));
}

QStringList normalisedAll(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        const QString n = normalised(line);
        if (!n.isEmpty())
            out << n;
    }
    return out;
}

Score score(const Expected& expected, const Imported& imported, QStringList* misses)
{
    Score s;
    s.name = similarity(normalised(expected.title), normalised(imported.name)) >= kSimilar;
    if (!s.name && misses)
        *misses << QStringLiteral("name: \"%1\"").arg(imported.name);

    const QStringList want = normalisedAll(expected.ingredients);
    const QStringList got = normalisedAll(imported.ingredients);
    std::vector<bool> used(got.size(), false);
    qsizetype found = 0;
    for (const QString& line : want) {
        qsizetype best = -1;
        double bestSimilarity = kSimilar;
        for (qsizetype k = 0; k < got.size(); ++k) {
            if (used[k])
                continue;
            const double sim = similarity(line, got[k]);
            if (sim >= bestSimilarity) {
                best = k;
                bestSimilarity = sim;
            }
        }
        if (best >= 0) {
            used[best] = true;
            ++found;
        } else if (misses) {
            *misses << QStringLiteral("ingredient missed: %1").arg(line);
        }
    }
    s.ingredients = want.isEmpty() ? 1 : double(found) / double(want.size());
    s.precision = got.isEmpty() ? 0 : double(found) / double(got.size());
    if (misses) {
        for (qsizetype k = 0; k < got.size(); ++k) {
            if (!used[k])
                *misses << QStringLiteral("ingredient extra: %1").arg(got[k]);
        }
    }

    const QStringList steps = normalisedAll(expected.steps);
    const QStringList directions = normalisedAll(imported.steps);
    const QString joined = directions.join(u' ');
    qsizetype covered = 0;
    for (const QString& step : steps) {
        bool hit = joined.contains(step);
        for (qsizetype k = 0; !hit && k < directions.size(); ++k)
            hit = similarity(step, directions[k]) >= kSimilar;
        if (hit)
            ++covered;
        else if (misses)
            *misses << QStringLiteral("step missed: %1").arg(step.left(80));
    }
    s.steps = steps.isEmpty() ? 1 : double(covered) / double(steps.size());
    return s;
}

QStringList stringsOf(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        out << item.toString();
    return out;
}

QList<Expected> fixtures(const QString& folder)
{
    QList<Expected> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        Expected e;
        e.fixture = name.chopped(5);
        e.title = record.value(QStringLiteral("title")).toString();
        e.ingredients = stringsOf(record.value(QStringLiteral("ingredients")));
        e.steps = stringsOf(record.value(QStringLiteral("instructions_list")));
        if (QFile::exists(dir.filePath(e.fixture + QStringLiteral(".html"))))
            out << e;
    }
    return out;
}

// The line index of the first line at or after `from` that matches `text` (or holds it whole).
qsizetype findLine(const QStringList& lines, const QString& text, qsizetype from, qsizetype to, bool last)
{
    const QString want = normalised(text);
    if (want.isEmpty())
        return -1;
    qsizetype found = -1;
    for (qsizetype i = from; i < to; ++i) {
        const QString line = normalised(lines[i]);
        if (line.isEmpty())
            continue;
        if (line.contains(want) || similarity(line, want) >= kSimilar) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

// The recipe's part of the page's text; empty when its ends are not found.
QString recipePart(const QString& text, const Expected& e)
{
    if (e.ingredients.isEmpty() || e.steps.isEmpty())
        return {};
    const QStringList lines = text.split(u'\n');
    const qsizetype first = findLine(lines, e.ingredients.first(), 0, lines.size(), false);
    if (first < 0)
        return {};
    // The last step ends the part: the line holding its end, else its beginning.
    const QString step = normalised(e.steps.last());
    qsizetype last = -1;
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
    const qsizetype title = findLine(lines, e.title, std::max<qsizetype>(0, first - 40), first, true);
    if (title >= 0)
        start = title;
    return lines.mid(start, last - start + 1).join(u'\n');
}

class Window
{
public:
    Window()
    {
        ImportController::Outlets outlets;
        outlets.recipeFromTaggedTextBlocks = [this](const QVariantMap& blocks) {
            m_recipe = TaggedTextBlockImporter().recipeFromTaggedTextBlocks(blocks);
            return m_recipe;
        };
        // Nothing is written: the recipes stay in the context.
        outlets.saveContext = [](ManagedObjectContext&, Error*) { return true; };
        m_controller = std::make_unique<ImportController>(outlets);
        m_controller->importWindow()->resize(700, 900);
    }

    // Loads the text (HTML bytes when `html`), lets the window place its areas, presses Import.
    Imported run(const QByteArray& data, bool html, double* placingMs)
    {
        m_recipe = nullptr;
        m_controller->importWindow()->show();
        QApplication::processEvents();
        m_controller->importView()->clearAreas();
        if (html)
            m_controller->readData(data, DocumentReader::Kind::HTML);
        else
            m_controller->readString(QString::fromUtf8(data));
        const auto start = std::chrono::steady_clock::now();
        m_controller->findAreas();
        if (placingMs)
            *placingMs = std::max(*placingMs, msSince(start));
        m_controller->import();
        Imported out;
        if (!m_recipe)
            return out;
        out.name = m_recipe->valueForKey(QStringLiteral("name")).toString();
        const auto byIndex = [](ManagedObject* a, ManagedObject* b) {
            return a->valueForKey(QStringLiteral("index")).toLongLong()
                < b->valueForKey(QStringLiteral("index")).toLongLong();
        };
        QList<ManagedObject*> ingredients = m_recipe->objectsForKey(QStringLiteral("ingredients"));
        std::sort(ingredients.begin(), ingredients.end(), byIndex);
        for (ManagedObject* item : ingredients) {
            if (auto* line = dynamic_cast<RecipeIngredientMO*>(item); line && !line->string().isEmpty())
                out.ingredients << line->string();
        }
        QList<ManagedObject*> directions = m_recipe->objectsForKey(QStringLiteral("directions"));
        std::sort(directions.begin(), directions.end(), byIndex);
        for (ManagedObject* item : directions) {
            const QString text = item->valueForKey(QStringLiteral("text")).toString();
            if (!text.isEmpty())
                out.steps << text;
        }
        return out;
    }

private:
    std::unique_ptr<ImportController> m_controller;
    RecipeMO* m_recipe = nullptr;
};

QString gourmandScripts()
{
    return EvalData::folder() + QStringLiteral("/anchor-scripts/gourmand");
}

// Why gourmand's parser cannot run here; empty when it can.
QString gourmandMissing()
{
    if (!QFile::exists(gourmandScripts() + QStringLiteral("/gpaste.py")))
        return QStringLiteral("no %1/gpaste.py").arg(gourmandScripts());
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run")))
        return QStringLiteral("xvfb-run is missing (apt-get install xvfb)");
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/gourmand/__init__.py")))
        return QStringLiteral("Debian's gourmand is missing (apt-get install gourmand)");
    return {};
}

// gourmand's pasted-text parser on each file, by file name; nullopt when it did not run. One
// Python runs them all: the parser's set-up (its recipe database) takes seconds, the parsing not.
std::optional<QHash<QString, Imported>> gourmand(const QStringList& files, const QString& scratch)
{
    const QString scripts = gourmandScripts();
    QFile script(scripts + QStringLiteral("/gpaste.py"));
    if (!script.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The script as it stands, without its cut of each chunk to 70 characters for display.
    QString source = QString::fromUtf8(script.readAll());
    source.replace(QStringLiteral(".strip()[:70]"), QStringLiteral(".strip()"));
    // Runs the script once per file, its recipe manager made once.
    static const char* const driver = R"(import json, runpy, sys
script, files = sys.argv[1], sys.argv[2:]
import gsetup
made = []
def rm():
    if not made:
        made.append(setup_rm())
    return made[0]
setup_rm, gsetup.rm = gsetup.rm, rm
for name in files:
    print(json.dumps(["#file", name]), flush=True)
    sys.argv = [script, name]
    runpy.run_path(script, run_name="__main__")
    sys.stdout.flush()
)";
    const QString program = scratch + QStringLiteral("/gpaste_full.py");
    const QString runner = scratch + QStringLiteral("/gpaste_each.py");
    QFile out(program);
    QFile each(runner);
    if (!out.open(QIODevice::WriteOnly) || !each.open(QIODevice::WriteOnly))
        return std::nullopt;
    out.write(source.toUtf8());
    each.write(driver);
    out.close();
    each.close();
    QProcess process;
    process.setWorkingDirectory(scripts);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), scripts);
    environment.insert(QStringLiteral("GOURMAND_DIR"), scratch + QStringLiteral("/gourmand"));
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/xvfb-run"),
        QStringList { QStringLiteral("-a"), QStringLiteral("/usr/bin/python3"), runner, program } + files);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return std::nullopt;
    QHash<QString, Imported> results;
    Imported* result = nullptr;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QJsonArray pair = QJsonDocument::fromJson(line).array();
        if (pair.size() != 2)
            continue;
        const QString tag = pair[0].toString();
        const QString chunk = pair[1].toString();
        if (tag == QLatin1String("#file"))
            result = &results[chunk];
        else if (!result)
            continue;
        else if (tag == QLatin1String("title") && result->name.isEmpty())
            result->name = chunk;
        else if (tag.startsWith(QLatin1String("ingredient")))
            result->ingredients << chunk.split(u'\n', Qt::SkipEmptyParts);
        else if (tag.startsWith(QLatin1String("instruction")))
            result->steps << chunk.split(u'\n', Qt::SkipEmptyParts);
    }
    return results;
}

struct Row {
    int count = 0;
    int names = 0;
    double ingredients = 0;
    double precision = 0;
    double steps = 0;
    int usable = 0;
    double placingMs = 0;

    void add(const Score& s)
    {
        ++count;
        names += s.name ? 1 : 0;
        ingredients += s.ingredients;
        precision += s.precision;
        steps += s.steps;
        usable += s.usable() ? 1 : 0;
    }
    void print(const char* label, int total) const
    {
        const double n = std::max(count, 1);
        std::printf("%-14s %3d/%-3d %6.0f%% %6.0f%% %6.0f%% %6.0f%% %6.0f%% %8.1f\n", label, count, total,
            100.0 * names / n, 100.0 * ingredients / n, 100.0 * precision / n, 100.0 * steps / n,
            100.0 * usable / n, placingMs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool verbose = application.arguments().contains(QStringLiteral("--verbose"));
    const bool withPeer = !application.arguments().contains(QStringLiteral("--no-peer"));
    useFirstRunDefaults();
    FirstRunLibrary library;
    if (!library.setUp(QStringLiteral("Quality.recipedb"))) {
        std::fprintf(stderr, "no store\n");
        return 1;
    }
    const QString folder = EvalData::folder() + QStringLiteral("/recipes/recipe-scrapers/html-fixtures");
    const QList<Expected> all = fixtures(folder);
    if (all.isEmpty()) {
        std::printf("bench_import_quality: no fixtures in %s, skipped\n", qPrintable(folder));
        return 0;
    }

    // The recipe's part of each page, kept for the peer (and for running it by hand).
    const QString partsFolder
        = QCoreApplication::applicationDirPath() + QStringLiteral("/import-quality-parts");
    QDir(partsFolder).removeRecursively();
    QDir().mkpath(partsFolder);
    QHash<QString, QString> partFiles;

    Window window;
    Row html, text, part, peer;
    int total = int(all.size());
    for (const Expected& e : all) {
        QFile file(folder + u'/' + e.fixture + QStringLiteral(".html"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray page = file.readAll();
        const std::optional<AttributedString> read
            = DocumentReader::readData(page, DocumentReader::Kind::HTML);
        const QString visible = read ? read->string() : QString();
        const QString selection = recipePart(visible, e);

        struct Kind {
            const char* label;
            Row& row;
            QByteArray data;
            bool html;
        } kinds[] = { { "html", html, page, true }, { "text", text, visible.toUtf8(), false },
            { "part", part, selection.toUtf8(), false } };
        for (Kind& kind : kinds) {
            QStringList misses;
            const Imported got
                = kind.data.isEmpty() ? Imported {} : window.run(kind.data, kind.html, &kind.row.placingMs);
            const Score s = score(e, got, verbose ? &misses : nullptr);
            kind.row.add(s);
            if (verbose && !s.usable()) {
                std::printf("-- %s [%s]%s\n", qPrintable(e.fixture), kind.label,
                    kind.data.isEmpty() ? " (recipe's part not found)" : "");
                for (const QString& miss : misses)
                    std::printf("   %s\n", qPrintable(miss));
            }
        }
        if (!selection.isEmpty()) {
            QFile partFile(partsFolder + u'/' + e.fixture + QStringLiteral(".txt"));
            if (partFile.open(QIODevice::WriteOnly)) {
                partFile.write(selection.toUtf8());
                partFiles.insert(e.fixture, partFile.fileName());
            }
        }
    }

    const QString missing = withPeer ? gourmandMissing() : QString();
    std::optional<QHash<QString, Imported>> theirs;
    if (withPeer && missing.isEmpty())
        theirs = gourmand(QStringList(partFiles.begin(), partFiles.end()), library.dir.path());
    if (theirs) {
        for (const Expected& e : all) {
            // A page whose recipe's part was not found counts as a miss, as for the window.
            const auto it = partFiles.constFind(e.fixture);
            peer.add(it == partFiles.constEnd() ? Score {} : score(e, theirs->value(*it), nullptr));
        }
    }

    std::printf("Import quality over %d page fixtures (similarity: normalised Levenshtein >= 0.8)\n", total);
    std::printf("%-14s %7s %7s %7s %7s %7s %7s %8s\n", "input", "pages", "name", "ingr", "prec", "steps",
        "usable", "areas_ms");
    html.print("html", total);
    text.print("text", total);
    part.print("part", total);
    if (theirs) {
        peer.print("gourmand/part", total);
    } else if (withPeer) {
        std::printf("gourmand/part  not run: %s\n",
            qPrintable(missing.isEmpty() ? QStringLiteral("it failed") : missing));
        std::printf("  to run it by hand on the same texts:\n"
                    "  cd %s && for f in %s/*.txt; do xvfb-run -a /usr/bin/python3 gpaste.py \"$f\"; done\n",
            qPrintable(gourmandScripts()), qPrintable(partsFolder));
    }
    return 0;
}
