// How often the import window turns a real recipe page into a usable recipe with no editing: over
// the evaluation data's labelled pages (EvalPages), the window places its areas by itself and
// Import is pressed once, for
//   html  the page opened as HTML through the program's reader
//   text  the page's visible text, pasted whole
//   part  the recipe's part of that text, as a user selects it
// and gourmand's pasted-text parser (anchor-scripts/gourmand/gpaste.py, display cut lifted) on text
// and part, when Debian's gourmand and xvfb-run are here (scripts/install-deps --bench).
// Rows: all pages, training pages, pages held apart (EvalPages::isHeldApart). Columns, means:
//   name      the recipe's name matches the expected title, or that title without the site's name
//             after it ("Pancakes - A Chef | Site") or a closing "Recipe"; of a pasted text that
//             shows no title, the recipe has no name (its placeholder)
//   ingr      expected ingredient lines found among the imported ones; prec, the converse
//   steps     expected steps lying within the joined directions or matching one; a step's number
//             or a bare method heading ("Step 1", "Preparation") and, on a page that shows its
//             steps, a short step title only its data holds are no steps to find
//   usable    name right, ingr and prec >= 90 %, steps >= 80 %; but_name, all that but the name
//   yield     of pages whose expected fields give a yield, the stored yield's first number, or
//             the upper end of a range it begins with ("6-8" for 8), is theirs and the stored
//             yield is no nutrition line
//   prep, cook, total
//             of pages whose expected fields give that time, the stored one is as many minutes
//   clean     of the times stored (preparation, cook, total), those written as a clean duration
//             ("1 hour 25 minutes"; nothing else around the numbers and units)
//   areas_ms  the longest area placement of one page
// Texts match at normalised Levenshtein similarity >= 0.8; lines pair one to one, greedily.
// --verbose prints the misses of pages not usable or missing a field; --no-peer, --only SUBSTRING, --inputs
// html,text,part.
#include "ConstantManager.h"
#include "DocumentReader.h"
#include "EvalData.h"
#include "EvalPages.h"
#include "FirstRunLibrary.h"
#include "ImportController.h"
#include "IngredientTrie.h"
#include "ParsingEngine.h"
#include "RecipeImportView.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "RecipeYieldAndTimes.h"
#include "TaggedTextBlockImporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{

using EvalPages::kSimilar;
using EvalPages::normalised;
using EvalPages::Page;
using EvalPages::similarity;

struct Imported {
    QString name;
    bool unnamed = false; // the name is the placeholder of a recipe without one
    QStringList ingredients;
    QStringList steps;
    QString yield;
    QString times[3]; // preparation, cook, total
};

enum Time { Prep, Cook, Total };

// Whether a field counts for a page (its expected fields give it) and came in right.
struct Field {
    bool counts = false;
    bool right = false;
};

struct Score {
    bool name = false;
    double ingredients = 0;
    double precision = 0;
    double steps = 0;
    Field yield;
    Field times[3];
    int storedTimes = 0;
    int cleanTimes = 0;
    bool usableButName() const { return ingredients >= 0.9 && precision >= 0.9 && steps >= 0.8; }
    bool usable() const { return name && usableButName(); }
    bool missesField() const
    {
        return (yield.counts && !yield.right)
            || std::any_of(
                std::begin(times), std::end(times), [](const Field& f) { return f.counts && !f.right; });
    }
};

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

// The first number of a text ("6 servings" 6, "Serves 4-6" 4); -1 when none.
double firstNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("\\d+(?:[.,]\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured().replace(u',', u'.').toDouble() : -1;
}

bool isCleanDuration(const QString& text)
{
    static const QRegularExpression clean(
        QStringLiteral("^(?:\\d+ days?)?(?: ?\\d+ hours?)?(?: ?\\d+ minutes?)?$"));
    return !text.trimmed().isEmpty() && clean.match(text.trimmed()).hasMatch();
}

// Whether a stored yield states the number: as its first, or as the upper end of the range it
// begins with ("6-8", "4 to 6"), which the expected fields give as that end alone.
bool yieldStates(const QString& yield, double number)
{
    static const QRegularExpression range(
        QStringLiteral("^\\D*\\d+(?:[.,]\\d+)?\\s*(?:-|–|—|to)\\s*(\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch match = range.match(yield);
    return firstNumber(yield) == number
        || (match.hasMatch() && match.captured(1).replace(u',', u'.').toDouble() == number);
}

void scoreYieldAndTimes(const Page& expected, const Imported& imported, Score& s, QStringList* misses)
{
    if (firstNumber(expected.yields) > 0) {
        s.yield.counts = true;
        s.yield.right = yieldStates(imported.yield, firstNumber(expected.yields))
            && !RecipeYieldAndTimes::isNutritionLine(imported.yield);
        if (!s.yield.right && misses)
            *misses << QStringLiteral("yield: \"%1\" for \"%2\"").arg(imported.yield, expected.yields);
    }
    const int want[3] = { expected.prepMinutes, expected.cookMinutes, expected.totalMinutes };
    static const char* const names[3] = { "prep", "cook", "total" };
    for (int t = Prep; t <= Total; ++t) {
        if (!imported.times[t].isEmpty()) {
            ++s.storedTimes;
            s.cleanTimes += isCleanDuration(imported.times[t]) ? 1 : 0;
        }
        if (want[t] <= 0)
            continue;
        s.times[t].counts = true;
        s.times[t].right = RecipeYieldAndTimes::minutesOfText(imported.times[t]) == want[t];
        if (!s.times[t].right && misses)
            *misses << QStringLiteral("%1 time: \"%2\" for %3 minutes")
                           .arg(QLatin1String(names[t]), imported.times[t])
                           .arg(want[t]);
    }
}

// The forms of the expected title that name the recipe: the title, the same without the site's
// name a page title adds after it ("Gingerbread Pancakes - A Chef | Eat Live Go"), and either
// without a closing "Recipe" ("Mexican chicken pasta bake recipe", "Short Ribs Recipe by Tasty").
QStringList titleForms(const QString& title)
{
    QStringList forms { normalised(title) };
    static const QRegularExpression siteAfter(QStringLiteral("\\s+[-|–—]\\s+"));
    if (const qsizetype cut = title.indexOf(siteAfter); cut > 0)
        forms << normalised(title.left(cut));
    static const QRegularExpression recipeAfter(QStringLiteral(" recipe(?: by .*)?$"));
    for (qsizetype i = 0, n = forms.size(); i < n; ++i) {
        QString form = forms[i];
        if (!form.remove(recipeAfter).isEmpty() && form != forms[i])
            forms << form;
    }
    forms.removeAll(QString());
    return forms;
}

bool nameMatches(const QString& title, const QString& name)
{
    const QStringList forms = titleForms(title);
    const QString got = normalised(name);
    return std::any_of(
        forms.begin(), forms.end(), [&](const QString& form) { return similarity(form, got) >= kSimilar; });
}

// Whether a pasted text shows the expected title: it holds one of its forms as words, or a line
// of it matches one.
bool showsTitle(const QString& text, const QString& title)
{
    const QStringList forms = titleForms(title);
    const QString words = u' ' + normalised(text) + u' ';
    if (std::any_of(forms.begin(), forms.end(),
            [&](const QString& form) { return words.contains(u' ' + form + u' '); }))
        return true;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString shown = normalised(line);
        if (std::any_of(forms.begin(), forms.end(),
                [&](const QString& form) { return similarity(form, shown) >= kSimilar; }))
            return true;
    }
    return false;
}

// The expected steps a cook reads as instructions: not a step's number or a bare heading of the
// method ("Step 1", "Preparation"), nor a short title the page's data gives a step and the page
// does not show ("Make marinade" over "Make the marinade. In a bowl, whisk…"), where the page
// shows its steps.
QStringList stepsToFind(const Page& page)
{
    static const QRegularExpression label(
        QStringLiteral("^(?:step \\d+|\\d+|preparation|instructions|directions|method)$"));
    const QString shown = normalised(page.visibleText);
    const QStringList steps = normalisedAll(page.steps);
    const bool showsSteps = std::any_of(steps.begin(), steps.end(),
        [&](const QString& step) { return step.count(u' ') >= 6 && shown.contains(step); });
    QStringList kept;
    for (const QString& step : steps) {
        const bool title = step.count(u' ') < 6 && showsSteps && !shown.contains(step);
        if (!label.match(step).hasMatch() && !title)
            kept << step;
    }
    return kept;
}

// `pasted`, the text pasted; null for a page opened as HTML. A pasted text that shows no title
// names no recipe: its name is right when the import gave it none (the name's placeholder).
Score score(const Page& expected, const Imported& imported, const QString* pasted, QStringList* misses)
{
    Score s;
    scoreYieldAndTimes(expected, imported, s, misses);
    const bool untitled = pasted && !showsTitle(*pasted, expected.title);
    s.name
        = untitled ? imported.name.isEmpty() || imported.unnamed : nameMatches(expected.title, imported.name);
    if (!s.name && misses)
        *misses << QStringLiteral("name: \"%1\"%2")
                       .arg(imported.name,
                           untitled ? QStringLiteral(" (the text shows no title)") : QString());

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

    const QStringList steps = stepsToFind(expected);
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

class Window
{
public:
    explicit Window(ManagedObjectContext* store)
    {
        ImportController::Outlets outlets;
        outlets.managedObjectContext = [store] { return store; };
        m_controller = std::make_unique<ImportController>(std::move(outlets));
        m_controller->setRecipeFromTaggedTextBlocks([this](const QVariantMap& blocks) {
            m_recipe = TaggedTextBlockImporter().recipeFromTaggedTextBlocks(blocks);
            return m_recipe;
        });
        // Nothing is written: the recipes stay in the context.
        m_controller->setSaveContext([](ManagedObjectContext&, Error*) { return true; });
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
            *placingMs = msSince(start);
        m_controller->import();
        Imported out;
        if (!m_recipe)
            return out;
        out.name = m_recipe->valueForKey(QStringLiteral("name")).toString();
        ConstantManager& constants = ConstantManager::defaultManager();
        constants.lock();
        out.unnamed = out.name == constants.constantForKey(RVPlaceholderConstantKey, KRNameConstantGroup);
        constants.unlock();
        out.yield = m_recipe->valueForKey(QStringLiteral("yield")).toString();
        out.times[Prep] = m_recipe->valueForKey(QStringLiteral("prepTime")).toString();
        out.times[Cook] = m_recipe->valueForKey(QStringLiteral("cookTime")).toString();
        out.times[Total] = m_recipe->valueForKey(QStringLiteral("totalTime")).toString();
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
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitCode() != 0)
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
        else if ((tag.contains(QLatin1String("yield")) || tag.contains(QLatin1String("serving")))
            && result->yield.isEmpty())
            result->yield = chunk;
        else if (tag.contains(QLatin1String("preptime")) && result->times[Prep].isEmpty())
            result->times[Prep] = chunk;
        else if (tag.contains(QLatin1String("cooktime")) && result->times[Cook].isEmpty())
            result->times[Cook] = chunk;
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
    int usableButName = 0;
    double placingMs = 0;
    // Right and counted, of the yield and each time.
    int fieldRight[4] = {};
    int fieldCounts[4] = {};
    int storedTimes = 0;
    int cleanTimes = 0;

    void add(const Score& s, double ms)
    {
        const Field* fields[4] = { &s.yield, &s.times[Prep], &s.times[Cook], &s.times[Total] };
        for (int f = 0; f < 4; ++f) {
            fieldCounts[f] += fields[f]->counts ? 1 : 0;
            fieldRight[f] += fields[f]->counts && fields[f]->right ? 1 : 0;
        }
        storedTimes += s.storedTimes;
        cleanTimes += s.cleanTimes;
        ++count;
        names += s.name ? 1 : 0;
        ingredients += s.ingredients;
        precision += s.precision;
        steps += s.steps;
        usable += s.usable() ? 1 : 0;
        usableButName += s.usableButName() ? 1 : 0;
        placingMs = std::max(placingMs, ms);
    }
    void print(const QString& label, bool timed) const
    {
        if (count == 0) {
            std::printf("%-20s %5d %7s\n", qPrintable(label), count, "-");
            return;
        }
        const double n = count;
        std::printf("%-20s %5d %6.0f%% %6.0f%% %6.0f%% %6.0f%% %6.0f%% %8.0f%%", qPrintable(label), count,
            100.0 * names / n, 100.0 * ingredients / n, 100.0 * precision / n, 100.0 * steps / n,
            100.0 * usable / n, 100.0 * usableButName / n);
        for (int f = 0; f < 4; ++f) {
            if (fieldCounts[f] == 0)
                std::printf(" %6s", "-");
            else
                std::printf(" %5.0f%%", 100.0 * fieldRight[f] / fieldCounts[f]);
        }
        if (storedTimes == 0)
            std::printf(" %6s", "-");
        else
            std::printf(" %5.0f%%", 100.0 * cleanTimes / storedTimes);
        if (timed)
            std::printf(" %8.1f", placingMs);
        std::printf("\n");
    }
};

// One input's rows: all pages, the training ones, the held-apart ones.
struct Rows {
    Row all, train, held;

    void add(const Page& page, const Score& s, double ms)
    {
        all.add(s, ms);
        (page.heldApart ? held : train).add(s, ms);
    }
    void print(const QString& label, bool timed) const
    {
        all.print(label, timed);
        train.print(label + QStringLiteral("/train"), timed);
        held.print(label + QStringLiteral("/held"), timed);
    }
};

enum Input { Html, Text, Part };
constexpr const char* kInputNames[] = { "html", "text", "part" };

struct Options {
    bool verbose = false;
    bool peer = true;
    QString only;
    bool inputs[3] = { true, true, true };
};

// Null when an option is unknown or misses its value.
std::optional<Options> parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool valued = argument == QLatin1String("--only") || argument == QLatin1String("--inputs");
        if (valued && i + 1 == arguments.size())
            return std::nullopt;
        if (argument == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (argument == QLatin1String("--no-peer")) {
            options.peer = false;
        } else if (argument == QLatin1String("--only")) {
            options.only = arguments[++i];
        } else if (argument == QLatin1String("--inputs")) {
            QStringList names = arguments[++i].split(u',', Qt::SkipEmptyParts);
            names.removeDuplicates();
            qsizetype known = 0;
            for (int input = Html; input <= Part; ++input) {
                options.inputs[input] = names.contains(QLatin1String(kInputNames[input]));
                known += options.inputs[input] ? 1 : 0;
            }
            if (names.isEmpty() || known != names.size())
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The input's data for the window: the page's bytes for html, else the text to paste.
QByteArray dataOf(const Page& page, int input)
{
    if (input == Text)
        return page.visibleText.toUtf8();
    if (input == Part)
        return page.selection.toUtf8();
    QFile file(page.htmlPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the window on each page for each chosen input, adding to that input's rows.
void measureWindow(
    const QList<Page>& pages, const Options& options, ManagedObjectContext* store, Rows (&rows)[3])
{
    Window window(store);
    for (const Page& page : pages) {
        for (int input = Html; input <= Part; ++input) {
            if (!options.inputs[input])
                continue;
            const QByteArray data = dataOf(page, input);
            double ms = 0;
            const Imported got = data.isEmpty() ? Imported {} : window.run(data, input == Html, &ms);
            QStringList misses;
            const QString pasted = input == Html ? QString() : QString::fromUtf8(data);
            const Score s
                = score(page, got, input == Html ? nullptr : &pasted, options.verbose ? &misses : nullptr);
            rows[input].add(page, s, ms);
            // Each import from the first-run library: what an earlier import of the same page
            // taught the store (its ingredients) would help the next, which a cook never has.
            store->rollback();
            IngredientTrie::rebuildIngredientTries();
            // Made again here, so that areas_ms times the placing alone.
            ParsingEngine::defaultParsingEngine().ingredientTrie();
            if (options.verbose && (!s.usable() || s.missesField())) {
                // Which row the page counts in: tune on the training pages only.
                std::printf("-- %s [%s, %s]%s ingr %.0f%% prec %.0f%% steps %.0f%%%s\n",
                    qPrintable(page.fixture), kInputNames[input], page.heldApart ? "held apart" : "train",
                    data.isEmpty() ? " (nothing to paste)" : "", 100 * s.ingredients, 100 * s.precision,
                    100 * s.steps,
                    s.usable()              ? " usable"
                        : s.usableButName() ? " usable-but-name"
                                            : "");
                for (const QString& miss : misses)
                    std::printf("   %s\n", qPrintable(miss));
            }
        }
    }
}

// Writes each page's text and part for the peer (and for running it by hand) under `folder`;
// the files written, by input and fixture.
QHash<QString, QString> writeTexts(const QList<Page>& pages, const Options& options, const QString& folder)
{
    QDir(folder).removeRecursively();
    QHash<QString, QString> files;
    for (const int input : { Text, Part }) {
        if (!options.inputs[input])
            continue;
        const QString dir = folder + u'/' + QLatin1String(kInputNames[input]);
        QDir().mkpath(dir);
        for (const Page& page : pages) {
            const QString text = input == Text ? page.visibleText : page.selection;
            QFile file(dir + u'/' + page.fixture + QStringLiteral(".txt"));
            if (!text.isEmpty() && file.open(QIODevice::WriteOnly)) {
                file.write(text.toUtf8());
                files.insert(QLatin1String(kInputNames[input]) + u'/' + page.fixture, file.fileName());
            }
        }
    }
    return files;
}

// gourmand's rows on the texts and parts, or why it did not run.
void measurePeer(const QList<Page>& pages, const Options& options, const QString& scratch)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/import-quality-texts");
    const QHash<QString, QString> files = writeTexts(pages, options, folder);
    const QString missing = gourmandMissing();
    std::optional<QHash<QString, Imported>> theirs;
    if (missing.isEmpty() && !files.isEmpty())
        theirs = gourmand(QStringList(files.begin(), files.end()), scratch);
    if (!theirs) {
        std::printf("gourmand             not run: %s\n",
            qPrintable(missing.isEmpty() ? QStringLiteral("it failed") : missing));
        std::printf(
            "  to run it by hand on the same texts:\n"
            "  cd %s && for f in %s/part/*.txt; do xvfb-run -a /usr/bin/python3 gpaste.py \"$f\"; done\n",
            qPrintable(gourmandScripts()), qPrintable(folder));
        return;
    }
    for (const int input : { Text, Part }) {
        if (!options.inputs[input])
            continue;
        Rows rows;
        for (const Page& page : pages) {
            // A page with nothing to paste counts as a miss, as for the window.
            const auto it = files.constFind(QLatin1String(kInputNames[input]) + u'/' + page.fixture);
            const QString pasted = input == Text ? page.visibleText : page.selection;
            rows.add(page,
                it == files.constEnd() ? Score {} : score(page, theirs->value(*it), &pasted, nullptr), 0);
        }
        rows.print(QStringLiteral("gourmand/") + QLatin1String(kInputNames[input]), false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::optional<Options> options = parseOptions(application.arguments());
    if (!options) {
        std::fprintf(stderr,
            "usage: bench_import_quality [--verbose] [--no-peer] [--only SUBSTRING] [--inputs "
            "html,text,part]\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    useFirstRunDefaults();
    FirstRunLibrary library;
    if (!library.setUp(QStringLiteral("Quality.recipedb"))) {
        std::fprintf(stderr, "no store\n");
        return 1;
    }
    QList<Page> pages = EvalPages::all([](const QByteArray& html) {
        const std::optional<AttributedString> read
            = DocumentReader::readData(html, DocumentReader::Kind::HTML);
        return read ? read->string() : QString();
    });
    pages.removeIf([&](const Page& page) { return !page.fixture.contains(options->only); });
    if (pages.isEmpty()) {
        std::printf("bench_import_quality: no pages in %s/recipes/recipe-scrapers, skipped\n",
            qPrintable(EvalData::folder()));
        return 0;
    }
    const auto held
        = std::count_if(pages.begin(), pages.end(), [](const Page& page) { return page.heldApart; });

    Rows rows[3];
    measureWindow(pages, *options, &library.context, rows);

    std::printf("Import quality over %lld pages (%lld train, %lld held apart; similarity: normalised "
                "Levenshtein >= 0.8)\n",
        qlonglong(pages.size()), qlonglong(pages.size() - held), qlonglong(held));
    std::printf("%-20s %5s %7s %7s %7s %7s %7s %9s %6s %6s %6s %6s %6s %8s\n", "input", "pages", "name",
        "ingr", "prec", "steps", "usable", "but_name", "yield", "prep", "cook", "total", "clean", "areas_ms");
    for (int input = Html; input <= Part; ++input) {
        if (options->inputs[input])
            rows[input].print(QLatin1String(kInputNames[input]), true);
    }
    if (options->peer && (options->inputs[Text] || options->inputs[Part]))
        measurePeer(pages, *options, library.dir.path());
    std::printf(
        "(%.0f s)\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
