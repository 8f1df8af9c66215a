// Recipes and item files other devices left in this computer's folder: gathered, handed to the
// caller with their pictures, and deleted only once what they hold has been made and saved.

#include "DBSession.h"
#include "DropboxErrors.h"
#include "DropboxPaths.h"
#include "FetchRequest.h"
#include "ImageMO.h"
#include "KitchoraServices.h"
#include "Log.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectID.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "PropertyList.h"
#include "QLMBlocks.h"
#include "QLMDropboxController.h"
#include "QLMDropboxPathConstants.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeCollection.h"
#include "RecipeMO.h"
#include "UUID.h"
#include "UserDefaults.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

using namespace QLMDropboxPathConstants;

namespace
{

// Picture files are named "<recipe identifier>-imageData" plus an extension. The extension is
// stripped by baseName before this suffix is compared.
const QString kImageSuffix = QStringLiteral("-imageData");
// So many identifiers of received recipes are remembered; beyond it the first by name go.
constexpr qsizetype kRememberedIdentifiers = 2000;

// Drops only the last extension: "a.b.plist" gives "a.b". Because a dot at position 0 is not taken
// as an extension, ".plist" stays ".plist".
QString baseName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A received picture in the form the library keeps, made off the main thread so that storing it
// there costs no decoding and encoding; bytes that are no picture go on unchanged.
QByteArray storedPicture(const QByteArray& data)
{
    const QByteArray converted = ImageMO::storageData(data);
    return converted.isEmpty() ? data : converted;
}

} // namespace

// m_moves owns each move until it has answered. Finished moves are pruned at the start of the next
// call, never while their own callback is still running.
void QLMDropboxController::moveFile(
    const QString& from, const QString& to, std::function<void(const std::optional<Error>&)> done)
{
    // Moves that have answered are let go here, never from inside their own answer.
    std::erase_if(m_moves, [](const std::unique_ptr<QLMDropboxFileMove>& move) { return move->finished(); });
    m_moves.push_back(std::make_unique<QLMDropboxFileMove>(std::move(done)));
    QLMDropboxFileMove* move = m_moves.back().get();
    if (DBSession::sharedSession()) {
        move->start(from, to);
        return;
    }
    // Without a session the failure still answers later, never from inside the call.
    RunLoop::postToMain([this, alive = std::weak_ptr<bool>(m_alive), from, to, move] {
        if (!alive.lock())
            return;
        for (const auto& held : m_moves) {
            if (held.get() == move)
                move->start(from, to);
        }
    });
}

// --- shared reading ---

bool QLMDropboxController::addNewPlistData(const QByteArray& data, QVariantList& plistArray)
{
    // Accepts a dictionary, or an array made only of dictionaries. If one element of an array is
    // not a dictionary, the whole array is rejected and nothing is appended: [map, 3] gives false
    // and plistArray is left unchanged.
    Error error;
    const QVariant plist = PropertyList::propertyListWithData(data, nullptr, &error);
    if (!plist.isValid()) {
        Log::logf(QStringLiteral("Error processing plist data: %1"), error.localizedDescription);
        return false;
    }
    if (plist.typeId() == QMetaType::QVariantMap) {
        plistArray.append(plist);
        return true;
    }
    if (plist.typeId() == QMetaType::QVariantList) {
        const QVariantList items = plist.toList();
        for (const QVariant& item : items) {
            if (item.typeId() != QMetaType::QVariantMap)
                return false;
        }
        plistArray.append(items);
        return true;
    }
    Log::logf(
        QStringLiteral("Plist is not dictionary or array but %1"), QString::fromLatin1(plist.typeName()));
    return false;
}

QString QLMDropboxController::recipeIdentifier(const QVariantMap& recipe)
{
    QVariant value = recipe.value(QStringLiteral("onlineID"));
    if (!value.isValid() || value.isNull())
        value = recipe.value(QStringLiteral("id"));
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound keeps the number inside the range where a double holds whole numbers exactly,
        // so the cast to qint64 loses nothing.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return {};
    }
    default:
        return {};
    }
}

// With "abc" being ignored, "Recipe-abc.plist" is skipped but "abcd.plist" is not. An empty
// identifier never causes anything to be skipped.
bool QLMDropboxController::ignored(const QString& path) const
{
    const QString base = baseName(path);
    for (const QString& ident : { m_recipeIdentToIgnore, m_groceryIdentToIgnore }) {
        if (!ident.isEmpty() && base.endsWith(u'-' + ident))
            return true;
    }
    return false;
}

// Each Reading runs one read at a time. A call made during a run replaces any read that was
// already waiting.
void QLMDropboxController::startReading(Reading& reading, std::function<void()> read)
{
    if (reading.running) {
        reading.next = std::move(read);
        return;
    }
    reading.running = true;
    read();
}

void QLMDropboxController::readingEnded(Reading& reading)
{
    // When there is a waiting read, running is set back to true before it is posted. This stops
    // another call from starting in the gap before that read runs.
    reading.running = false;
    std::function<void()> next = std::exchange(reading.next, nullptr);
    if (!next)
        return;
    // Started on a later pass, so the reading that ended is not inside the next one.
    reading.running = true;
    RunLoop::postToMain([alive = std::weak_ptr<bool>(m_alive), next] {
        if (alive.lock())
            next();
    });
}

void QLMDropboxController::deleteReceivedFile(const QString& path)
{
    // The path stays in m_filesInHand until the delete answers, whether it succeeds or fails.
    // Until then no gathering reads the file again.
    m_filesInHand.insert(path);
    auto settled = [this, alive = std::weak_ptr<bool>(m_alive), path] {
        if (alive.lock())
            m_filesInHand.remove(path);
    };
    m_dropboxAgent.deleteDropboxPath(path, settled, [settled, path](const std::optional<Error>& error) {
        Log::logf(QStringLiteral("A received file was not deleted: %1 %2"), path,
            error ? error->localizedDescription : QString());
        settled();
    });
}

// Keeps the live, non-ignored files that are not in hand and loads them. Each dictionary in a file
// becomes one GatheredItem. block is answered exactly once, after the last file has answered, or
// at once with nullopt when no file qualifies.
void QLMDropboxController::gatherItemsFromMetadataArray(const QList<DBMetadata>& entries, GatherBlock block)
{
    if (!block)
        return;
    QList<DBMetadata> files;
    for (const DBMetadata& entry : entries) {
        if (!entry.isDirectory && !entry.isDeleted && !ignored(entry.path)
            && !m_filesInHand.contains(entry.path))
            files.append(entry);
    }
    if (files.isEmpty()) {
        Log::logf(QStringLiteral("no valid items in folder: %1"),
            entries.isEmpty() ? QString() : DropboxPaths::parent(entries.last().path));
        block(std::nullopt);
        return;
    }
    struct Gathering {
        qsizetype remaining = 0;
        std::vector<GatheredItem> items;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->remaining = files.size();
    // Counts down the file answers. The last answer clears both ignore identifiers and hands back
    // nullopt if no file gave any item.
    auto answered = [this, gathering, block] {
        if (--gathering->remaining > 0)
            return;
        Log::log(QStringLiteral("processed list"));
        m_recipeIdentToIgnore.clear();
        m_groceryIdentToIgnore.clear();
        if (gathering->items.empty())
            block(std::nullopt);
        else
            block(std::move(gathering->items));
    };
    QStringList paths;
    for (const DBMetadata& entry : files) {
        paths.append(entry.path);
        // Marked as in hand before loading starts, so an overlapping reading of the same folder
        // skips these files.
        m_filesInHand.insert(entry.path);
    }
    loadFiles(paths, [this, gathering, answered](const QString& path, const std::optional<QByteArray>& data) {
        QVariantList items;
        if (data && addNewPlistData(*data, items) && !items.isEmpty()) {
            // Each item's receipt is the file's digest plus "/" and the item's position in the
            // file, so the second recipe of a file gets "<digest>/1". The same file read again
            // gives the same receipts.
            const QString file = fileReceipt(path, *data);
            for (qsizetype i = 0; i < items.size(); ++i)
                gathering->items.push_back({ items.at(i).toMap(), path, file + u'/' + QString::number(i) });
        } else {
            m_filesInHand.remove(path); // nothing taken from it: it stays as it is
        }
        answered();
    });
}

// Shared by every fetch callback. next is the index of the next path to fetch.
struct QLMDropboxController::LoadQueue {
    QStringList paths;
    qsizetype next = 0;
    FileAnswer answer;
};

void QLMDropboxController::loadFiles(const QStringList& paths, FileAnswer answer)
{
    auto queue = std::make_shared<LoadQueue>();
    queue->paths = paths;
    queue->answer = std::move(answer);
    // The observer is told the total up front and then -1 as each file answers, whether it loaded
    // or failed.
    if (m_fetchCountObserver && !paths.isEmpty())
        m_fetchCountObserver(int(paths.size()));
    // Starts kLoadsInFlight chains, and each answer starts the next fetch. At most that many
    // fetches are therefore in flight at once. When there are fewer paths, the extra chains return
    // immediately.
    for (int i = 0; i < kLoadsInFlight; ++i)
        loadNext(queue);
}

void QLMDropboxController::loadNext(const std::shared_ptr<LoadQueue>& queue)
{
    if (queue->next >= queue->paths.size())
        return;
    const QString path = queue->paths.at(queue->next++);
    m_dropboxAgent.contentsOfFileAtDropboxPath(
        path,
        [this, queue, path](const QByteArray& data) {
            queue->answer(path, data);
            if (m_fetchCountObserver)
                m_fetchCountObserver(-1);
            loadNext(queue);
        },
        [this, queue, path](const std::optional<Error>& error) {
            // The file stays where it is; the others are still received.
            Log::logf(QStringLiteral("could not fetch %1: %2"), path,
                error ? error->localizedDescription : QStringLiteral("unknown error"));
            queue->answer(path, std::nullopt);
            if (m_fetchCountObserver)
                m_fetchCountObserver(-1);
            loadNext(queue);
        });
}

// A failed listing answers nullopt, the same answer as a folder with nothing usable in it.
void QLMDropboxController::gatherFolder(const QString& folder, GatherBlock block)
{
    m_dropboxAgent.contentsOfDirectoryAtDropboxPath(
        folder,
        [this, block](const QList<DBMetadata>& entries) { gatherItemsFromMetadataArray(entries, block); },
        [block](const std::optional<Error>&) { block(std::nullopt); });
}

void QLMDropboxController::searchForItemWithIdent(
    const QString& ident, const QString& folder, ItemBlock block)
{
    if (ident.isEmpty() || folder.isEmpty()) {
        block(std::nullopt);
        return;
    }
    m_dropboxAgent.contentsOfDirectoryAtDropboxPath(
        folder,
        [this, ident, block](const QList<DBMetadata>& entries) {
            // Takes the first live .plist whose base name ends in "-" plus the identifier, in
            // listing order.
            const auto it = std::find_if(entries.begin(), entries.end(), [&ident](const DBMetadata& entry) {
                return !entry.isDirectory && !entry.isDeleted
                    && QFileInfo(entry.filename()).suffix() == QLatin1String("plist")
                    && baseName(entry.path).endsWith(u'-' + ident);
            });
            if (it == entries.end()) {
                // An empty map means the listing worked but no file matched. This is distinct from
                // nullopt, which means a failure.
                block(QVariantMap());
                return;
            }
            const QString path = it->path;
            m_dropboxAgent.contentsOfFileAtDropboxPath(
                path,
                [this, block, path](const QByteArray& data) {
                    Error error;
                    const std::optional<QVariantMap> item = PropertyList::dictionaryWithData(data, &error);
                    if (!item) {
                        Log::logf(QStringLiteral("Couldn't parse plist: %1"), error.localizedDescription);
                        block(std::nullopt);
                        return;
                    }
                    block(item);
                    m_dropboxAgent.deleteDropboxPath(path);
                },
                [block](const std::optional<Error>& error) {
                    Log::logf(QStringLiteral("Error loading plist file: %1"),
                        error ? error->localizedDescription : QString());
                    block(std::nullopt);
                });
        },
        [block](const std::optional<Error>&) { block(std::nullopt); });
}

// --- receiving recipes ---

// Recipes are handed out one per pass of the main loop, those with a picture first; the pictures
// are fetched a few ahead of the recipe that takes them, so a folder of many neither holds up the
// main loop in one burst nor has every picture in memory at once.
struct QLMDropboxController::Receiving {
    RecipeProcessor block;
    std::vector<GatheredItem> items;
    // The items in the order they are handed out, and each one's picture file (empty: none).
    std::vector<qsizetype> order;
    std::vector<QString> picturePaths;
    qsizetype next = 0; // into order
    qsizetype nextLoad = 0; // into order: the next picture to fetch
    int loading = 0;
    // Fetched pictures by item, and the items whose picture did not load.
    QHash<qsizetype, QByteArray> pictures;
    QSet<qsizetype> picturesMissing;
    // The next recipe waits for its picture; its answer hands it out.
    bool waiting = false;
    // Recipes of each file not yet handed out; a file goes once it reaches 0.
    QHash<QString, qsizetype> remainingInFile;
    // Files of a recipe that was not made or not saved: read again at the next poll.
    QSet<QString> keep;
    // Makes sure readingEnded is called only once, when the last recipe has been handed out.
    bool ended = false;
};

// The list senders rewrite is first moved to a name of its own, so a sender appending to it
// meanwhile writes a new list instead of one this reading would then delete.
void QLMDropboxController::claimRecipesList(const QString& recipesFolder, std::function<void()> then)
{
    // The claim is moved to a new name, "Recipes-<new UUID>.plist". The result of the move is
    // ignored: then runs either way, so an absent list does not stop the reading.
    const QString claim = DropboxPaths::join(
        recipesFolder, QStringLiteral("Recipes-%1.plist").arg(UUID::mg_stringWithNewUUID()));
    moveFile(DropboxPaths::join(recipesFolder, QLMDropboxRecipePlistFilename), claim,
        [then](const std::optional<Error>&) { then(); });
}

// Hands each received recipe with its picture to processRecipe, one call per recipe. A reading
// with nothing to hand out makes a single call with an empty plist and an empty picture. Calls
// made during a reading are queued through m_recipesReading.
void QLMDropboxController::processRecipePlistsAndImagesIndividuallyWithBlock(RecipeProcessor processRecipe)
{
    if (!processRecipe) {
        Log::log(QStringLiteral("NULL paramenter for -processRecipePlistsAndImagesIndividuallyWithBlock:"));
        return;
    }
    startReading(m_recipesReading, [this, processRecipe] {
        determineCurrentDeviceDirectoryAndThenPerformBlock(
            [this, processRecipe] { readRecipes(processRecipe); });
    });
}

// The steps run in order: claim the shared list, gather the recipe folder, list the pictures
// folder, then start handing out. If the pictures folder cannot be listed, every recipe is handed
// out without a picture.
void QLMDropboxController::readRecipes(const RecipeProcessor& processRecipe)
{
    const QString own = pathToCurrentDeviceDirectory();
    if (own.isEmpty()) {
        processRecipe({}, {});
        readingEnded(m_recipesReading);
        return;
    }
    const QString recipes = DropboxPaths::join(own, QLMDropboxRecipeDirectory);
    claimRecipesList(recipes, [this, recipes, processRecipe] {
        gatherFolder(recipes, [this, recipes, processRecipe](std::optional<std::vector<GatheredItem>> items) {
            if (!items) {
                processRecipe({}, {});
                readingEnded(m_recipesReading);
                return;
            }
            auto receiving = std::make_shared<Receiving>();
            receiving->block = processRecipe;
            receiving->items = std::move(*items);
            // Counts the recipes each file holds. A file holding three recipes starts at 3 and is
            // settled once all three have been handed out.
            for (const GatheredItem& item : receiving->items)
                ++receiving->remainingInFile[item.sourcePath];
            m_dropboxAgent.contentsOfDirectoryAtDropboxPath(
                DropboxPaths::join(recipes, QLMDropboxRecipeImagesFolderName),
                [this, receiving](const QList<DBMetadata>& entries) { startReceiving(receiving, entries); },
                [this, receiving](const std::optional<Error>&) { startReceiving(receiving, {}); });
        });
    });
}

void QLMDropboxController::startReceiving(
    const std::shared_ptr<Receiving>& receiving, const QList<DBMetadata>& pictureEntries)
{
    // A picture belongs to the first recipe of its identifier; one of no recipe is not fetched.
    QHash<QString, QString> pictureByIdentifier;
    // The identifier is the base name without the suffix, so "123-imageData.jpg" gives "123".
    // Pictures still in hand are skipped. When two files share an identifier, the later one in the
    // listing wins.
    for (const DBMetadata& entry : pictureEntries) {
        const QString base = baseName(entry.path);
        if (!entry.isDirectory && !entry.isDeleted && base.endsWith(kImageSuffix)
            && base.size() > kImageSuffix.size() && !m_filesInHand.contains(entry.path))
            pictureByIdentifier.insert(base.chopped(kImageSuffix.size()), entry.path);
    }
    std::vector<qsizetype> withPicture;
    std::vector<qsizetype> without;
    std::vector<QString> paths(receiving->items.size());
    for (size_t i = 0; i < receiving->items.size(); ++i) {
        const QString ident = recipeIdentifier(receiving->items[i].plist);
        // Once used, the picture is erased from the map, so a second recipe with the same
        // identifier gets no picture.
        const auto found = ident.isEmpty() ? pictureByIdentifier.end() : pictureByIdentifier.find(ident);
        if (found == pictureByIdentifier.end()) {
            without.push_back(qsizetype(i));
            continue;
        }
        paths[i] = found.value();
        pictureByIdentifier.erase(found);
        withPicture.push_back(qsizetype(i));
    }
    // Recipes with a picture come first, then those without, each group in gathered order.
    // loadPictures relies on this order.
    receiving->order = std::move(withPicture);
    receiving->order.insert(receiving->order.end(), without.begin(), without.end());
    receiving->picturePaths = std::move(paths);
    // For example, with five recipes of which two have no picture, the observer is told 3
    // pictures.
    const qsizetype pictures = qsizetype(receiving->items.size() - without.size());
    if (m_fetchCountObserver && pictures > 0)
        m_fetchCountObserver(int(pictures));
    receiveNext(receiving);
}

// Walks order from nextLoad and keeps at most kLoadsInFlight pictures loading. It stops for good
// at the first recipe without a picture, since none of the later ones have one either.
void QLMDropboxController::loadPictures(const std::shared_ptr<Receiving>& receiving)
{
    const qsizetype order = qsizetype(receiving->order.size());
    while (receiving->loading < kLoadsInFlight && receiving->nextLoad < order) {
        const qsizetype index = receiving->order[size_t(receiving->nextLoad)];
        const QString path = receiving->picturePaths[size_t(index)];
        if (path.isEmpty()) { // the recipes without a picture come last
            receiving->nextLoad = order;
            return;
        }
        ++receiving->nextLoad;
        ++receiving->loading;
        auto ready = [this, receiving, index](bool loaded, const QByteArray& data) {
            --receiving->loading;
            if (loaded)
                receiving->pictures.insert(index, data);
            else
                receiving->picturesMissing.insert(index);
            // If the recipe being waited for is the one whose picture just arrived, handing out
            // resumes. Otherwise the answer only starts more loads.
            if (receiving->waiting && receiving->order[size_t(receiving->next)] == index) {
                receiving->waiting = false;
                receiveNext(receiving);
            } else {
                loadPictures(receiving);
            }
        };
        // Every answered fetch counts -1 for the observer, success or failure. A loaded picture is
        // converted in the background and then passed to ready, unless the controller is gone by
        // then.
        auto answer = [this, ready](bool loaded, const QByteArray& data) {
            if (m_fetchCountObserver)
                m_fetchCountObserver(-1);
            if (!loaded) {
                ready(false, {});
                return;
            }
            auto picture = std::make_shared<QByteArray>(data);
            QLMBlocks::performBlockInBackground([picture] { *picture = storedPicture(*picture); },
                [alive = std::weak_ptr<bool>(m_alive), ready, picture] {
                    if (alive.lock())
                        ready(true, *picture);
                });
        };
        m_dropboxAgent.contentsOfFileAtDropboxPath(
            path, [answer](const QByteArray& data) { answer(true, data); },
            [answer](const std::optional<Error>&) { answer(false, {}); });
    }
}

// Hands out one recipe per pass of the main loop. If that recipe's picture has not arrived yet,
// waiting is set and the call returns; the picture's answer calls this again.
void QLMDropboxController::receiveNext(const std::shared_ptr<Receiving>& receiving)
{
    if (receiving->next >= qsizetype(receiving->order.size())) {
        if (!std::exchange(receiving->ended, true))
            readingEnded(m_recipesReading);
        return;
    }
    loadPictures(receiving);
    const qsizetype index = receiving->order[size_t(receiving->next)];
    QByteArray picture;
    QString picturePath = receiving->picturePaths[size_t(index)];
    if (!picturePath.isEmpty()) {
        // A picture that failed to load is handed out as empty, with an empty path. Its file is
        // then not deleted and can be read at the next poll.
        if (receiving->picturesMissing.remove(index)) {
            picturePath.clear(); // not fetched: it stays for the next poll
        } else {
            const auto fetched = receiving->pictures.constFind(index);
            if (fetched == receiving->pictures.cend()) {
                receiving->waiting = true;
                return;
            }
            picture = fetched.value();
            receiving->pictures.erase(fetched);
        }
    }
    ++receiving->next;
    handOutRecipe(receiving, index, picture, picturePath);
    loadPictures(receiving);
    RunLoop::postToMain([this, alive = std::weak_ptr<bool>(m_alive), receiving] {
        if (alive.lock())
            receiveNext(receiving);
    });
}

// m_receipt is set only while the block runs. recipeManagedObjectFromPlist, if the block calls it,
// takes the receipt from there. A rise in m_saveFailures during the call means a save failed.
void QLMDropboxController::handOutRecipe(const std::shared_ptr<Receiving>& receiving, qsizetype index,
    const QByteArray& picture, const QString& picturePath)
{
    const GatheredItem item = receiving->items[size_t(index)];
    const int failuresBefore = m_saveFailures;
    m_receipt = item.receipt;
    const bool made = receiving->block(item.plist, picture);
    m_receipt.clear();
    // A recipe not made (or not saved) keeps its file for the next reading.
    if (!made || m_saveFailures != failuresBefore)
        receiving->keep.insert(item.sourcePath);
    // The picture file is deleted whenever the block reports the recipe made.
    if (made && !picturePath.isEmpty())
        deleteReceivedFile(picturePath);
    // A file is settled only when its last recipe has been handed out. For example, if a
    // three-recipe file's second recipe was not made, the file is kept, released from
    // m_filesInHand, and read again at the next poll.
    if (--receiving->remainingInFile[item.sourcePath] > 0)
        return;
    if (receiving->keep.contains(item.sourcePath))
        m_filesInHand.remove(item.sourcePath);
    else
        deleteReceivedFile(item.sourcePath);
}

void QLMDropboxController::fetchRecipeWithRecipeID(const QString& identifier, ItemBlock processPlist)
{
    if (!processPlist)
        return;
    // While this is set, gatherings skip the file being fetched here. The answers are the same as
    // in the grocery fetch.
    m_recipeIdentToIgnore = identifier;
    determineCurrentDeviceDirectoryAndThenPerformBlock([this, identifier, processPlist] {
        const QString own = pathToCurrentDeviceDirectory();
        if (own.isEmpty()) {
            processPlist(std::nullopt);
            return;
        }
        searchForItemWithIdent(identifier, DropboxPaths::join(own, QLMDropboxRecipeDirectory), processPlist);
    });
}

// --- the library side ---

QString QLMDropboxController::fileReceipt(const QString& path, const QByteArray& data)
{
    // The digest covers the file name, a NUL separator and the contents. Only its first 32 hex
    // digits (128 bits) are kept, so the same name and bytes always give the same receipt.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFileInfo(path).fileName().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(data);
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// Uses the recipe's identifier when it has one. Otherwise the key is "sha256:" plus the hex digest
// of the binary plist. The key is empty if the plist cannot be serialized.
QString QLMDropboxController::receivedRecipeKey(const QVariantMap& recipe)
{
    const QString identifier = recipeIdentifier(recipe);
    if (!identifier.isEmpty())
        return identifier;
    // A recipe with no identifier is known by what it holds; the same file read again gives the
    // same digest.
    const QByteArray data = PropertyList::dataWithPropertyList(recipe, PropertyList::Format::Binary);
    if (data.isEmpty())
        return {};
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

namespace
{

// Only a saved recipe of the user's library counts as received: the search-results cache also
// holds recipes with web identifiers, which are not the user's.
bool savedInLibrary(ManagedObject* recipe)
{
    // An object with a temporary ID has not been saved yet, so it does not count.
    if (!recipe || recipe->isDeleted() || recipe->objectID().isTemporaryID())
        return false;
    const QList<ManagedObject*> collections = recipe->objectsForKey(QStringLiteral("collections"));
    return std::any_of(collections.begin(), collections.end(), [](ManagedObject* collection) {
        return collection
            && collection->valueForKey(QStringLiteral("kind")).toString() == KRCollectionKindMainLibrary;
    });
}

} // namespace

// A numeric identifier is first looked up with the fetchRecipeByID template. If that finds nothing
// in the library, or the identifier is not numeric (such as a "sha256:" key), the remembered map
// from identifiers to object URIs is used instead.
ManagedObject* QLMDropboxController::existingRecipeForIdentifier(const QString& identifier) const
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context || identifier.isEmpty() || !context->persistentStoreCoordinator())
        return nullptr;
    bool isNumber = false;
    const qint64 number = identifier.toLongLong(&isNumber);
    if (isNumber) {
        const std::optional<FetchRequest> request
            = context->persistentStoreCoordinator()->managedObjectModel()->fetchRequestFromTemplateWithName(
                QStringLiteral("fetchRecipeByID"), { { QStringLiteral("id"), number } });
        if (request) {
            const std::optional<QList<ManagedObject*>> found = context->executeFetchRequest(*request);
            if (found) {
                const auto it = std::find_if(found->begin(), found->end(), savedInLibrary);
                if (it != found->end())
                    return *it;
            }
        }
    }
    // Recipes whose stored form does not carry the identifier are found by what was remembered.
    const QString uri = UserDefaults::standardUserDefaults()
                            .dictionaryForKey(QLMDropboxReceivedRecipeIdentifiersKey)
                            .value(identifier)
                            .toString();
    if (uri.isEmpty())
        return nullptr;
    const ManagedObjectID objectID
        = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(QUrl(uri));
    ManagedObject* recipe = context->existingObjectWithID(objectID);
    return savedInLibrary(recipe) ? recipe : nullptr;
}

ManagedObject* QLMDropboxController::existingRecipeForReceipt(const QString& receipt) const
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context || receipt.isEmpty())
        return nullptr;
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(QStringLiteral("Recipe"));
    request.setPredicate(*Predicate::predicateWithFormat(QStringLiteral("deviceReceipt == %@"), { receipt }));
    const std::optional<QList<ManagedObject*>> found = context->executeFetchRequest(request);
    if (!found)
        return nullptr;
    const auto it = std::find_if(found->begin(), found->end(), savedInLibrary);
    return it != found->end() ? *it : nullptr;
}

// Looks first for a recipe made from the same receipt, then for one with the same identifier or
// content key. Only when neither exists is a new recipe made. The receipt is taken out of
// m_receipt, so it applies to one recipe only.
ManagedObject* QLMDropboxController::recipeManagedObjectFromPlist(
    const QVariantMap& plist, const QByteArray& imageData)
{
    KitchoraServices* services = KitchoraServices::shared();
    ManagedObjectContext* context = services ? services->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // A recipe delivered twice (its file read again after an interrupted reading, or kept because
    // another recipe of it was not saved) is made once.
    const QString receipt = std::exchange(m_receipt, QString());
    if (ManagedObject* existing = existingRecipeForReceipt(receipt))
        return existing;
    const QString key = receivedRecipeKey(plist);
    if (ManagedObject* existing = existingRecipeForIdentifier(key))
        return existing;
    RecipeMO* recipe = QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(plist, imageData);
    if (!recipe)
        return nullptr;
    // Saved with the recipe, in the same transaction: whatever interrupts the reading, the recipe
    // is known by it when its file is read again.
    if (!receipt.isEmpty())
        recipe->setValueForKey(receipt, QStringLiteral("deviceReceipt"));
    Error error;
    // When the save fails, the new object is deleted and m_saveFailures rises. handOutRecipe then
    // keeps the file for the next reading.
    if (!context->save(&error)) {
        Log::logf(QStringLiteral("The received recipe was not saved: %1"), error.localizedDescription);
        ++m_saveFailures;
        context->deleteObject(recipe);
        context->processPendingChanges();
        return nullptr;
    }
    bool isNumber = false;
    const qint64 number = key.toLongLong(&isNumber);
    // A key is remembered only when the onlineID fetch would not find the recipe. Key "123" with
    // onlineID 123 is not stored, while a "sha256:" key always is.
    const bool foundByIdentifier
        = isNumber && recipe->valueForKey(QStringLiteral("onlineID")).toLongLong() == number;
    if (!key.isEmpty() && !foundByIdentifier) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        QVariantMap received = defaults.dictionaryForKey(QLMDropboxReceivedRecipeIdentifiersKey);
        // QVariantMap keeps its keys sorted, so the first keys by name are dropped until there is
        // room for one more under 2000.
        while (received.size() >= kRememberedIdentifiers)
            received.erase(received.begin());
        received.insert(key, recipe->objectID().URIRepresentation().toString());
        defaults.setObject(received, QLMDropboxReceivedRecipeIdentifiersKey);
    }
    return recipe;
}

void QLMDropboxController::plistFromRecipeMO(ManagedObject* recipe, PlistCompletion completion)
{
    if (!completion)
        return;
    // A missing plist is passed on as an empty map, together with the error's text.
    QLMPlistToAndFromRecipeMO::plistFromRecipeMO(QVariant::fromValue(recipe),
        [completion](const std::optional<QVariantMap>& plist, const Error& error) {
            completion(plist.value_or(QVariantMap()), error.localizedDescription);
        });
}
