/*
 * Each input is split at line ends into at most maximumLines lines. Each line is parsed as a
 * recipe ingredient line in one long-lived context held in memory. checkLine requires that the
 * stored string equals the trimmed input, that each parsed part occurs in it, and that a base
 * ingredient is found. It then sets the amount and the modifier back from their own values with
 * display updates on, and requires the string to stay unchanged. The Library is rebuilt once it
 * has taken more than linesPerContext lines.
 */
#include "FuzzIngredientLines.h"

#include "EntityDescription.h"
#include "FuzzSupport.h"
#include "IngredientMO.h"
#include "IngredientTrie.h"
#include "Log.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "PersistentStoreCoordinator.h"
#include "RecipeIngredientMO.h"
#include "UnitsEngine.h"

#include <QStringList>
#include <memory>

using FuzzSupport::require;

namespace
{

// Lines past 300 are dropped, which bounds the time one input takes.
constexpr qsizetype maximumLines = 300;
// Lines a context takes before it is replaced, so memory stays bounded over a long run.
constexpr qsizetype linesPerContext = 5000;

// A context in memory with the placeholder Ingredient a new line starts with, and its trie.
struct Library {
    Library()
        : coordinator(&FuzzSupport::libraryModel())
    {
        context.setPersistentStoreCoordinator(&coordinator);
        EntityDescription::insertNewObjectForEntityForName(QStringLiteral("Ingredient"), &context)
            ->setPrimitiveValue(QStringLiteral("Ingredient"), QStringLiteral("name"));
        trie = IngredientTrie::ingredientTrieForContext(&context);
    }
    // Removing the trie for the context on destruction leaves no trie registered for a context
    // that no longer exists.
    ~Library() { IngredientTrie::removeIngredientTrieForContext(&context); }

    PersistentStoreCoordinator coordinator;
    ManagedObjectContext context;
    std::shared_ptr<IngredientTrie> trie;
    qsizetype lines = 0;
};

std::unique_ptr<Library>& library()
{
    // Allocated with new and never deleted, so no destructor runs for it at process exit.
    static auto* instance = new std::unique_ptr<Library>;
    return *instance;
}

void checkLine(Library& in, const QString& text)
{
    auto* line = dynamic_cast<RecipeIngredientMO*>(
        EntityDescription::insertNewObjectForEntityForName(QStringLiteral("RecipeIngredient"), &in.context));
    require(line != nullptr);
    line->setString(text);
    const QString stored = line->string();
    require(stored == text.trimmed());
    // A word may stand before the amount ("about 2 cups"), so the amount need not begin the line.
    require(line->amount().isEmpty() || stored.contains(line->amount()));
    require(line->measure().isEmpty() || stored.contains(line->measure()));
    require(line->modifier().isEmpty() || stored.contains(line->modifier()));
    for (const QString& modifier : line->foundModifiers())
        require(stored.contains(modifier));
    require(line->baseIngredient() != nullptr);

    line->setUpdateDisplayStringFromSetterValues(true);
    // An empty amount is set as a null QVariant rather than an empty string.
    line->setAmount(line->amount().isEmpty() ? QVariant() : QVariant(line->amount()));
    // The string is checked after each setter on its own, so a change is traced to the setter that
    // made it.
    require(line->string() == stored);
    line->setModifier(line->modifier().isEmpty() ? QVariant() : QVariant(line->modifier()));
    require(line->string() == stored);
}

} // namespace

void fuzzIngredientLines(const uint8_t* data, size_t size)
{
    FuzzSupport::ensureApplication();
    Log::Capture quiet;
    if (UnitsEngine::defaultEngine().units().isEmpty())
        UnitsEngine::defaultEngine().loadUnits(QString());
    const QString text = FuzzSupport::textFromInput(data, size);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > maximumLines)
        lines.resize(maximumLines);

    std::unique_ptr<Library>& current = library();
    // The test comes before this input's lines are counted, so a context can pass 5000 by up to
    // 300 lines: at 5000 it takes up to 300 more and reaches 5300, then it is replaced on the next
    // input.
    if (!current || current->lines > linesPerContext) {
        current.reset();
        current = std::make_unique<Library>();
    }
    for (const QString& line : lines) {
        checkLine(*current, line);
        // Clearing the capture after every line keeps the log from growing across as many as 300
        // lines.
        quiet.clear();
    }
    // Every line counts, empty ones included.
    current->lines += lines.size();
}
