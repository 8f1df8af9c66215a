/*
 * Imports every recipe of another program's SQLite database into the library's managed object
 * context, in batches run from the event loop. importMGDatabaseAtPath resolves and opens the
 * database read-only, creates the Run that holds all state of one import, and sets the undo
 * manager aside. startMacGourmetImport then reads recipes, ingredients and the category, cuisine
 * and picture lookups into memory in one go, after which importSomeMacGourmetRecipes builds
 * recipes batch by batch, posting itself again and saving at intervals. finishMacGourmetImport
 * saves, and tearDown closes the database and restores undo; a null m_run means no import is
 * running.
 */
#include "MGImporter.h"

#include "BaseMOAdditions.h"
#include "ConstantManager.h"
#include "CoreDataErrors.h"
#include "ImageMO.h"
#include "ImportProgress.h"
#include "InputBudget.h"
#include "IsEmpty.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "MGDatabaseLocation.h"
#include "ManagedObjectContext.h"
#include "OutsideFile.h"
#include "RecipeMO.h"
#include "RepairingSave.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <optional>
#include <sqlite3.h>

// The folder holding the pictures, relative to the package; each picture is read from it as its
// file name plus ".jpg".
const QString MGImporter::kDatabaseFileName = QStringLiteral("MacGourmet.mgdb");
const QString MGImporter::kPictureFolder = QStringLiteral("Images/Recipes");

namespace
{

// Names of database columns that double as block keys; the columns read under choiceLabel keys go
// to the tagged-text importer's fields instead.
const QString recipeIDKey = QStringLiteral("recipe_id");
const QString nameKey = QStringLiteral("name");
const QString yieldKey = QStringLiteral("yield");
const QString servingsKey = QStringLiteral("servings");
const QString ratingKey = QStringLiteral("rating");
const QString ingredientsKey = QStringLiteral("ingredients");
const QString dateCreatedKey = QStringLiteral("date_created");
const QString dateModifiedKey = QStringLiteral("date_last_modified");

// Pictures larger than this are not read: no recipe picture comes near it.
// Dates further than this from 1970, in seconds, are taken for damage.
constexpr double kLatestDateOffset = 1.0e11;

// The import label of a field, as the tagged-text importer knows it.
QString choiceLabel(const QString& group)
{
    // Looks the label up through ConstantManager, so the block keys match what
    // recipeFromTaggedTextBlocks expects.
    return ConstantManager::defaultManager().constantForKey(RIChoiceConstantKey, group);
}

QString tr(const char* text)
{
    return QCoreApplication::translate("MGImporter", text);
}

// Seconds since 1970 as a date; nothing for text that is no number or no plausible date.
std::optional<QDateTime> dateFromSeconds(const QString& text)
{
    bool ok = false;
    // With the bound of 1e11 seconds the product stays near 1e14 ms, well inside qint64;
    // "1234567890.4567" becomes 1234567890457 ms after rounding.
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || std::abs(seconds) > kLatestDateOffset)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

// A picture's file name from the database names one file of the picture folder, or none.
bool isSingleComponent(const QString& name)
{
    // Rejecting empty names, "." and "..", slashes and NUL keeps the name to a single entry inside
    // the picture folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(QChar(0));
}

} // namespace

// One prepared statement; values are bound, never written into the statement's text.
struct MGImporter::Statement {
    Statement(sqlite3* database, const char* sql)
        : m_database(database)
    {
        // The -1 length reads the SQL up to its NUL; when preparing fails, the handle stays null
        // and isValid reports it.
        if (sqlite3_prepare_v2(database, sql, -1, &m_handle, nullptr) != SQLITE_OK)
            m_error = QString::fromUtf8(sqlite3_errmsg(database));
    }
    ~Statement() { sqlite3_finalize(m_handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_handle != nullptr; }
    QString errorMessage() const { return m_error; }

    // The next row: true with a row, false at the end or on an error (errorMessage says which).
    bool step()
    {
        // Errors are only recorded here, so a loop over step ends the same way at the end as on
        // failure, and failed() tells them apart afterwards.
        const int status = sqlite3_step(m_handle);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_database));
        return false;
    }
    bool failed() const { return !m_error.isEmpty(); }

    // A column's text; null when the value is absent (NULL or the text "-1").
    QString value(int column) const
    {
        // A "-1" text is dropped like NULL, so such columns are left out of the blocks and the
        // lookups.
        if (sqlite3_column_type(m_handle, column) == SQLITE_NULL)
            return QString();
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, column));
        if (!text)
            return QString();
        QString value = QString::fromUtf8(text, sqlite3_column_bytes(m_handle, column));
        if (value == QLatin1String("-1"))
            return QString();
        // Empty text can come back from fromUtf8 as a null string; it is made a non-null empty one
        // so callers can tell a present empty value from an absent one by isNull.
        if (value.isNull())
            value = QLatin1String("");
        return value;
    }

private:
    sqlite3* m_database;
    sqlite3_stmt* m_handle = nullptr;
    QString m_error;
};

// Exists only while an import runs; tearDown destroys it, which also expires token for any
// background save still pending.
struct MGImporter::Run {
    QString packagePath;
    sqlite3* database = nullptr;
    ManagedObjectContext* context = nullptr;
    UndoManager* undoManager = nullptr; // set aside while the import runs
    QList<PendingRecipe> recipes;
    qsizetype next = 0;
    quint64 currentRecipeCount = 1;
    quint64 importedCount = 0;
    RunLoop::Token importTimer = 0;
    double lastSave = 0;
    // The first query that failed while reading the database.
    QString readError;
    // A save failure is shown once per import, however many saves fail after it.
    bool presentedSaveFailure = false;
    // The recipes made since the last save: let go of once saved, so that memory stays flat.
    QList<ManagedObject*> sinceSave;
    // Held by the end of a save written in the background, which is dropped once the run has ended.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    // By recipe identifier: the first category, the cuisine and the picture's file name.
    QHash<QString, QString> categories;
    QHash<QString, QString> cuisines;
    QHash<QString, QString> pictures;
};

// Uses a default Environment, whose empty hooks make the importer use its own save and recipe
// builder.
MGImporter::MGImporter(ImportProgress& progress, KitchoraServices& library)
    : MGImporter(progress, library, Environment())
{
}

MGImporter::MGImporter(ImportProgress& progress, KitchoraServices& library, Environment environment)
    : m_progress(progress)
    , m_library(library)
    , m_environment(std::move(environment))
{
    // Nothing reads an imported recipe's lists before the save that writes them.
    m_blockImporter.setListsAsRows(true);
}

MGImporter::~MGImporter()
{
    tearDown();
}

void MGImporter::importMGDatabaseAtPath(const QString& packagePath)
{
    // One import at a time: a second request is only logged.
    if (m_run) {
        Log::logf(
            QStringLiteral("MGImporter: an import is running; not starting another for %1"), packagePath);
        return;
    }
    Log::logf(QStringLiteral("Starting MacGourmet database import for package at path: %1"), packagePath);
    ManagedObjectContext* context = m_library.managedObjectContext();
    if (!context) {
        Log::log(QStringLiteral("MGImporter: no managed object context to import into"));
        return;
    }

    const MGDatabaseLocation location = MGDatabaseLocation::resolve(packagePath);
    // Opening problems are shown with code 1 of the importer's error domain; read problems in
    // startMacGourmetImport use code 2.
    const auto cannotOpen = [&](const QString& why) {
        Log::logf(QStringLiteral("Can't open database: %1\n"), why);
        m_library.presentError(Error { QStringLiteral("MGImporterErrorDomain"), 1,
            tr("The recipes could not be imported: %1").arg(why), {} });
    };
    if (!location.isValid()) {
        cannotOpen(location.errorMessage());
        return;
    }
    // Read-only, and never made: a package without its database is an error, not a new file.
    const QByteArray file = location.databasePath().toUtf8();
    sqlite3* database = nullptr;
    // sqlite3_open_v2 can hand back a handle even when it fails, so its message is taken and the
    // handle closed before the error is shown.
    const int status = sqlite3_open_v2(file.constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    if (status != SQLITE_OK) {
        const QString message = database ? QString::fromUtf8(sqlite3_errmsg(database)) : QString();
        sqlite3_close(database);
        cannotOpen(tr("The recipe database in “%1” could not be opened (%2).")
                       .arg(QFileInfo(location.packagePath()).fileName(), message));
        return;
    }
    Log::log(QStringLiteral("SQLite database opened successfully.  Starting import."));

    // The Run is created only once the database is open, so every path that ends it through
    // tearDown also closes the database.
    m_run = std::make_unique<Run>();
    m_run->packagePath = location.packagePath();
    m_run->database = database;
    m_run->context = context;
    // Imported changes are not undoable.
    m_run->undoManager = context->undoManager();
    context->setUndoManager(nullptr);
    startMacGourmetImport();
}

void MGImporter::cancelMacGourmetImport()
{
    if (!m_run)
        return;
    RunLoop::cancel(m_run->importTimer);
    m_run->importTimer = 0;
    // Read before finishing, since finishMacGourmetImport destroys the Run that holds the count.
    const quint64 imported = m_run->importedCount;
    // A failed save was shown already.
    if (finishMacGourmetImport())
        m_progress.runAlert(imported == 1
                ? tr("The import was stopped. The recipe imported until then was kept and saved.")
                : tr("The import was stopped. The %1 recipes imported until then were kept and saved.")
                      .arg(imported));
}

void MGImporter::startMacGourmetImport()
{
    m_progress.setIndeterminate(true);
    m_progress.setText(tr("Preparing\u2026"));
    // The sheet's cancel action calls cancelMacGourmetImport, which ends the run after saving what
    // was imported.
    m_progress.beginSheet([this] { cancelMacGourmetImport(); });
    m_progress.setImportMenusEnabled(false);

    // All rows are read before any recipe is made; the reads stop at the first failure, whose
    // message readFailed has kept.
    if (!readRecipes() || !readIngredients() || !readLookups()) {
        // The message is built before finishMacGourmetImport, which destroys the Run holding the
        // package path and the read error.
        const QString why = tr("The recipe database in “%1” could not be read (%2).")
                                .arg(QFileInfo(m_run->packagePath).fileName(), m_run->readError);
        finishMacGourmetImport();
        m_library.presentError(Error { QStringLiteral("MGImporterErrorDomain"), 2, why, {} });
        return;
    }
    Run& run = *m_run;
    m_progress.setMaximum(run.recipes.size());
    m_progress.setValue(0);
    m_progress.setIndeterminate(false);
    // Saving is timed from here, so the first save comes one save interval after the import
    // begins.
    run.lastSave = RunLoop::currentTime();
    scheduleImport();
}

void MGImporter::readFailed(const QString& message)
{
    Log::logf(QStringLiteral("SQL error: %1\n"), message);
    // Keeps only the first message, the one the user sees; later failures are only logged.
    if (m_run && m_run->readError.isEmpty())
        m_run->readError = message;
}

bool MGImporter::readRecipes()
{
    Statement statement(m_run->database,
        "select recipe_id, source, note, summary, name, directions, rating, servings, yield, date_created, "
        "date_last_modified from recipe;");
    if (!statement.isValid()) {
        readFailed(statement.errorMessage());
        return false;
    }
    // Matched to the select's columns by position, so both lists must keep the same order and
    // length; absent values leave their key out of the blocks.
    const QStringList keys = { recipeIDKey, choiceLabel(KRKitchenConstantGroup),
        choiceLabel(KRNoteConstantGroup), choiceLabel(KRDescriptionConstantGroup), nameKey,
        QStringLiteral("directions"), ratingKey, servingsKey, yieldKey, dateCreatedKey, dateModifiedKey };
    while (statement.step()) {
        PendingRecipe pending;
        for (int column = 0; column < keys.size(); ++column) {
            const QString value = statement.value(column);
            if (!value.isNull())
                pending.blocks.insert(keys.at(column), value);
        }
        m_run->recipes.append(std::move(pending));
    }
    if (statement.failed()) {
        readFailed(statement.errorMessage());
        return false;
    }
    return true;
}

bool MGImporter::readIngredients()
{
    Run& run = *m_run;
    // A divider row is a heading, not an ingredient; a row without the flag is an ingredient.
    // Rows go to their recipe by its identifier, whatever order either table keeps.
    Statement statement(run.database,
        "SELECT ingredient.recipe_id, ingredient.description, ingredient.quantity, ingredient.measurement, "
        "ingredient.direction FROM ingredient where is_divider IS NOT 1;");
    if (!statement.isValid()) {
        readFailed(statement.errorMessage());
        return false;
    }
    // With duplicate identifiers the first recipe wins, and every ingredient of that identifier
    // goes to it.
    QHash<QString, qsizetype> recipeByID;
    for (qsizetype i = 0; i < run.recipes.size(); ++i) {
        const QString id = run.recipes.at(i).blocks.value(recipeIDKey).toString();
        if (!id.isEmpty() && !recipeByID.contains(id))
            recipeByID.insert(id, i);
    }
    const QString ingredientEntity = QStringLiteral("Ingredient");
    while (statement.step()) {
        const QString recipeID = statement.value(0);
        if (recipeID.isNull())
            continue;
        const auto found = recipeByID.constFind(recipeID);
        if (found == recipeByID.constEnd())
            continue; // an ingredient of no recipe
        PendingRecipe& pending = run.recipes[*found];
        // Set before the description check, so a recipe whose rows all lack a description still
        // gets an ingredients block, an empty one.
        pending.hasIngredients = true;
        IngredientRow row { statement.value(1), statement.value(2), statement.value(3), statement.value(4) };
        if (row.description.isNull())
            continue;
        // Makes sure an Ingredient object of that name exists in the context before the recipe
        // refers to it.
        BaseMOAdditions::findOrCreateManagedObjectForName(row.description, ingredientEntity, run.context);
        pending.ingredients.append(std::move(row));
    }
    if (statement.failed()) {
        readFailed(statement.errorMessage());
        return false;
    }
    return true;
}

bool MGImporter::readLookups()
{
    Run& run = *m_run;
    // One pass over each join rather than one query per recipe: the other program's tables need
    // not have the indexes that would make a query per recipe cheap.
    const struct {
        const char* sql;
        QHash<QString, QString>* values;
    } lookups[] = {
        { "select recipe_category_join.recipe_id, category.name from category inner join "
          "recipe_category_join "
          "on category.category_id=recipe_category_join.category_id;",
            &run.categories },
        { "select recipe.recipe_id, cuisine.name from cuisine inner join recipe on "
          "recipe.cuisine_id=cuisine.cuisine_id;",
            &run.cuisines },
        { "select recipe.recipe_id, image.file_name from image inner join recipe on "
          "recipe.image_id=image.image_id;",
            &run.pictures },
    };
    for (const auto& lookup : lookups) {
        Statement statement(run.database, lookup.sql);
        if (!statement.isValid()) {
            readFailed(statement.errorMessage());
            return false;
        }
        while (statement.step()) {
            const QString recipeID = statement.value(0);
            // Only the first row per recipe is kept, so a recipe in several categories gets the
            // first one the join returns; a null name is stored and later skipped.
            if (!recipeID.isNull() && !lookup.values->contains(recipeID))
                lookup.values->insert(recipeID, statement.value(1));
        }
        if (statement.failed()) {
            readFailed(statement.errorMessage());
            return false;
        }
    }
    return true;
}

void MGImporter::importSomeMacGourmetRecipes()
{
    if (!m_run)
        return;
    // The posted call has run, so there is no timer left to cancel.
    m_run->importTimer = 0;
    int imported = 0;
    // Only recipes that were made count toward the batch, so a batch that skips recipes reads more
    // than kBatchSize rows.
    while (imported < kBatchSize) {
        Run& run = *m_run;
        if (run.next >= run.recipes.size()) {
            finishMacGourmetImport();
            return;
        }
        // The index moves on before the recipe is made, so one that fails is never tried again.
        PendingRecipe& pending = run.recipes[run.next++];
        const QString recipeID = pending.blocks.value(recipeIDKey).toString();
        m_progress.setText(tr("Importing %1 of %2: %3\u2026")
                               .arg(run.currentRecipeCount)
                               .arg(run.recipes.size())
                               .arg(pending.blocks.value(nameKey).toString()));
        m_progress.setValue(qint64(run.currentRecipeCount));

        completeBlocks(pending);
        // The blocks and ingredient rows of a handled recipe are freed at once, so memory holds
        // only recipes not yet made.
        const QVariantMap blocks = std::exchange(pending.blocks, {});
        pending.ingredients.clear();
        RecipeMO* recipe = recipeFromDictionary(blocks);
        // Checked before run is used again, since a failed repair destroys the Run it refers to.
        if (!m_run)
            return; // the repair could not save and ended the import
        if (!recipe) {
            ++run.currentRecipeCount;
            continue;
        }
        setPicture(recipe, recipeID);
        run.sinceSave.append(recipe);
        // Counts skipped recipes too, so pending changes are processed every
        // kProcessPendingChangesEvery recipes read.
        if (run.currentRecipeCount % kProcessPendingChangesEvery == 0)
            run.context->processPendingChanges();

        ++run.currentRecipeCount;
        ++run.importedCount;
        ++imported;
        // A background save returns here and its callback resumes the import; otherwise the save
        // is made at once and a failure ends the import.
        if (RunLoop::currentTime() - run.lastSave > m_environment.saveInterval) {
            m_progress.setIndeterminate(true);
            m_progress.setText(tr("Saving Progress..."));
            Log::log(QStringLiteral("MGImport: saving imported recipes"));
            // Written on the store's worker: the import goes on when the write has ended.
            if (startBackgroundSave())
                return;
            Error error;
            if (!save(&error)) {
                failSave(error);
                return;
            }
            progressSaved();
        }
    }
    // A zero delay still goes back to the event loop, so the window and the cancel button answer
    // between batches.
    scheduleImport();
}

bool MGImporter::startBackgroundSave()
{
    ManagedObjectContext* context = m_run->context;
    // A save of the caller's own is made as it is.
    if (m_environment.save || !context)
        return false;
    std::weak_ptr<int> token = m_run->token;
    // The callback holds only a weak reference to the Run's token, so a write that ends after the
    // import is finished or cancelled does nothing.
    const bool started = context->saveInBackground([this, token](bool saved, const Error&) {
        if (token.expired())
            return;
        // A write that failed leaves its changes unsaved: the save here writes them or says why.
        Error error;
        if (!saved && !save(&error)) {
            failSave(error);
            return;
        }
        progressSaved();
        scheduleImport();
    });
    // One that could not start is made at once, with its error.
    return started;
}

void MGImporter::scheduleImport()
{
    // The timer is kept so cancelling and finishing can remove a call not yet made.
    m_run->importTimer = RunLoop::postAfterDelay(0.0, [this] { importSomeMacGourmetRecipes(); });
}

void MGImporter::progressSaved()
{
    Run& run = *m_run;
    // Hands over the recipes written by this save and empties the list, so the next save lets go
    // of only newer ones.
    RecipeMO::letGoOfSavedRecipes(std::exchange(run.sinceSave, {}));
    m_progress.setIndeterminate(false);
    run.lastSave = RunLoop::currentTime();
}

void MGImporter::failSave(const Error& error)
{
    Log::logf(QStringLiteral("Error while saving: %1"), RepairingSave::describe(error));
    m_library.presentError(error);
    // Keeps finishMacGourmetImport from showing the same failure a second time.
    m_run->presentedSaveFailure = true;
    finishMacGourmetImport();
}

void MGImporter::completeBlocks(PendingRecipe& pending)
{
    Run& run = *m_run;
    QVariantMap& blocks = pending.blocks;
    const QString recipeID = blocks.value(recipeIDKey).toString();
    if (!recipeID.isEmpty()) {
        // Category and cuisine go in under the importer's choice labels, when the recipe has an
        // identifier and the lookup has a name for it.
        const QString category = run.categories.value(recipeID);
        if (!category.isNull())
            blocks.insert(choiceLabel(KRCategoryConstantGroup), category);
        const QString cuisine = run.cuisines.value(recipeID);
        if (!cuisine.isNull())
            blocks.insert(choiceLabel(KRCuisineConstantGroup), cuisine);
    }

    // Yield "1 loaf" with servings "8" becomes "1 loaf (8 servings)"; an absent or empty yield
    // becomes "8 servings"; without servings the yield stays as it is.
    const QString servings = blocks.value(servingsKey).toString();
    if (!servings.isNull()) {
        const QString yield = blocks.value(yieldKey).toString();
        blocks.insert(yieldKey,
            yield.isEmpty() ? servings + QStringLiteral(" servings")
                            : yield + QStringLiteral(" (") + servings + QStringLiteral(" servings)"));
    }

    // One block line per ingredient, each followed by a blank line.
    if (pending.hasIngredients) {
        QString text;
        for (const IngredientRow& row : pending.ingredients) {
            // A row with quantity "2", measurement "cups", description "flour" and direction
            // "sifted" gives "2 cups flour, sifted" and a blank line.
            text += row.quantity + u' ' + row.measurement + u' ' + row.description;
            if (!row.direction.isEmpty())
                text += QStringLiteral(", ") + row.direction;
            text += QStringLiteral("\n\n");
        }
        blocks.insert(ingredientsKey, text);
    }
}

RecipeMO* MGImporter::recipeFromDictionary(const QVariantMap& blocks)
{
    RecipeMO* recipe = nullptr;
    QString failure;
    try {
        // An Environment builder replaces the tagged-text importer when one is given.
        recipe = m_environment.recipeFromBlocks ? m_environment.recipeFromBlocks(blocks)
                                                : m_blockImporter.recipeFromTaggedTextBlocks(blocks);
        if (!recipe) {
            failure = QStringLiteral("no recipe was made");
        } else {
            // Dates are set after the recipe is made, so they replace whatever dates the builder
            // gave it.
            if (const auto added = dateFromSeconds(blocks.value(dateCreatedKey).toString()))
                recipe->setValueForKey(*added, QStringLiteral("dateAdded"));
            if (const auto modified = dateFromSeconds(blocks.value(dateModifiedKey).toString()))
                recipe->setValueForKey(*modified, QStringLiteral("dateModified"));
            const QString rating = blocks.value(ratingKey).toString();
            // A rating of "0.0" is left out along with empty text; "4.5" is set as the number 4.5.
            if (!isEmpty(rating) && rating != QLatin1String("0.0")) {
                bool ok = false;
                const double value = rating.toDouble(&ok);
                if (ok && std::isfinite(value))
                    recipe->setValueForKey(value, ratingKey);
            }
            return recipe;
        }
    } catch (const std::exception& exception) {
        // Exceptions from building the recipe count as a failure like a null result and go to the
        // same repair.
        failure = QString::fromUtf8(exception.what());
    }
    Log::logf(
        QStringLiteral("Skipping Recipe: %1 -- exception: %2"), blocks.value(nameKey).toString(), failure);
    Log::log(QStringLiteral("Saving to make sure everything is ok"));
    repairAfterFailedRecipe(recipe);
    return nullptr;
}

bool MGImporter::repairAfterFailedRecipe(RecipeMO* recipe)
{
    // Works on the library's current context rather than the Run's; without one there is nothing
    // to repair.
    ManagedObjectContext* context = m_library.managedObjectContext();
    if (!context)
        return true;
    const QString who = QStringLiteral("MGImporter: -recipeFromDictionary");
    const RepairingSave::Save saveThrough
        = [this](ManagedObjectContext&, Error* error) { return save(error); };
    // The first attempt saves what is there; only if that fails is the failed recipe deleted and
    // the save tried once more.
    if (RepairingSave::save(*context, who, nullptr, saveThrough))
        return true;
    // What the repair could not mend goes with the recipe that failed, once.
    if (recipe && !recipe->isDeleted()) {
        context->deleteObject(recipe);
        context->processPendingChanges();
        if (RepairingSave::save(*context, who, nullptr, saveThrough))
            return true;
    }
    // Nothing more to repair: the import ends here, once, and nothing of it runs afterwards.
    m_progress.runAlert(tr("There was an error while importing a recipe, and Kitchora was unable to save "
                           "changes to your recipe library. Please send the database you are importing "
                           "to support, and restart Kitchora."));
    // Finishing destroys the Run, which the caller sees through the null m_run.
    finishMacGourmetImport();
    return false;
}

void MGImporter::setPicture(RecipeMO* recipe, const QString& recipeID)
{
    if (recipeID.isEmpty())
        return;
    Run& run = *m_run;
    const QString fileName = run.pictures.value(recipeID);
    if (fileName.isNull())
        return;
    if (!isSingleComponent(fileName)) {
        Log::logf(QStringLiteral("MGImporter: picture name \"%1\" is not a file of the package; skipped"),
            fileName);
        return;
    }
    // Pictures are looked up as the file name plus ".jpg" in the package's picture folder.
    const QDir folder(QDir(run.packagePath).filePath(kPictureFolder));
    const QFileInfo picture(folder.filePath(fileName + QStringLiteral(".jpg")));
    // A link inside the package must not lead out of it.
    const QString packageRoot = QFileInfo(run.packagePath).canonicalFilePath() + u'/';
    const QString canonical = picture.canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so a picture the database names but the
    // package lacks is skipped quietly.
    if (canonical.isEmpty() || !canonical.startsWith(packageRoot) || !picture.isFile())
        return; // missing: no picture
    Error readError;
    // The read is capped by the picture budget; a file over it is logged and skipped.
    const std::optional<QByteArray> bytes = OutsideFile::read(canonical, InputBudget::kPicture, &readError);
    if (!bytes) {
        Log::logf(QStringLiteral("MGImporter: picture skipped: %1"), readError.localizedDescription);
        return;
    }
    const QByteArray& data = *bytes;
    if (isEmpty(data))
        return;
    // Only an ImageMO picture object can take the data; any other leaves the recipe without a
    // picture.
    auto* image = dynamic_cast<ImageMO*>(recipe->pictureObject());
    if (!image)
        return;
    Error error;
    if (!image->setData(data, &error))
        Log::logf(
            QStringLiteral("MGImporter: picture %1 not taken: %2"), canonical, error.localizedDescription);
}

bool MGImporter::save(Error* error)
{
    // With no run or no context nothing needs saving, so it reports success.
    ManagedObjectContext* context = m_run ? m_run->context : nullptr;
    if (!context)
        return true;
    return m_environment.save ? m_environment.save(*context, error) : context->save(error);
}

bool MGImporter::finishMacGourmetImport()
{
    // Returns false when no import runs, so calls after the end change nothing.
    if (!m_run)
        return false;
    Run& run = *m_run;
    // Cancels any pending batch first, so none runs against a Run that is about to go.
    RunLoop::cancel(run.importTimer);
    run.importTimer = 0;
    m_progress.setIndeterminate(true);
    Error error;
    const bool saved = save(&error);
    if (!saved) {
        Log::logf(QStringLiteral("Error while saving: %1"), RepairingSave::describe(error));
        if (!run.presentedSaveFailure)
            m_library.presentError(error);
    }
    // Torn down even when the save failed; the progress sheet closes and the import menus come
    // back either way.
    tearDown();
    m_progress.setImportMenusEnabled(true);
    m_progress.endSheet();
    return saved;
}

void MGImporter::tearDown()
{
    if (!m_run)
        return;
    // m_run is null before the cleanup, so nothing called from here sees a running import, and the
    // Run and its token go when run leaves scope.
    std::unique_ptr<Run> run = std::move(m_run);
    RunLoop::cancel(run->importTimer);
    sqlite3_close(run->database);
    if (run->context)
        run->context->setUndoManager(run->undoManager);
}
