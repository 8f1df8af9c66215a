// Grocery lists other devices left in this computer's folder.

#include "DropboxPaths.h"
#include "Log.h"
#include "QLMDropboxController.h"
#include "QLMDropboxPathConstants.h"

#include <QSet>

using namespace QLMDropboxPathConstants;

void QLMDropboxController::checkDropboxAndIfNewGroceriesProcessWithBlock(GroceryListsProcessor block)
{
    // Answers through block, once per reading: every list from every file in this device's grocery
    // folder goes in one list, or an empty list when the device folder is unknown or nothing could
    // be read.
    if (!block) {
        Log::log(QStringLiteral(
            "processGroceries block is nil for -checkDropboxAndIfNewGroceriesProcessWithBlock"));
        return;
    }
    // If a grocery reading is already running, this call waits for it to end. Only the latest
    // waiting call is kept, because startReading replaces any call that was already waiting.
    startReading(m_groceriesReading, [this, block] {
        determineCurrentDeviceDirectoryAndThenPerformBlock([this, block] {
            const QString own = pathToCurrentDeviceDirectory();
            if (own.isEmpty()) {
                block({});
                readingEnded(m_groceriesReading);
                return;
            }
            gatherFolder(DropboxPaths::join(own, QLMDropboxGroceryListDirectory),
                [this, block](std::optional<std::vector<GatheredItem>> items) {
                    if (!items) {
                        block({});
                        readingEnded(m_groceriesReading);
                        return;
                    }
                    QVariantList lists;
                    QStringList files;
                    for (const GatheredItem& item : *items) {
                        lists.append(item.plist);
                        // One file can hold several lists, and each list arrives as its own item.
                        // Each file is therefore recorded once, so that it is deleted only once.
                        if (!files.contains(item.sourcePath))
                            files.append(item.sourcePath);
                    }
                    // Taken in first: a reading cut short leaves the files for the next one.
                    block(lists);
                    for (const QString& file : std::as_const(files))
                        deleteReceivedFile(file);
                    readingEnded(m_groceriesReading);
                });
        });
    });
}

void QLMDropboxController::fetchesGroceryListWithGroceryUUID(const QString& uuid, ItemBlock processPlist)
{
    if (!processPlist) {
        Log::log(QStringLiteral(
            "processPlist block is nil for -fetchesGroceryListWithGroceryUUID:andProcessWithPlist:"));
        return;
    }
    // While this is set, gathering skips any file whose base name ends in "-" plus this
    // identifier. A concurrent reading therefore does not hand out the list fetched here. The
    // identifier is cleared when a gathering finishes answering.
    m_groceryIdentToIgnore = uuid;
    determineCurrentDeviceDirectoryAndThenPerformBlock([this, uuid, processPlist] {
        const QString own = pathToCurrentDeviceDirectory();
        if (own.isEmpty()) {
            processPlist(std::nullopt);
            return;
        }
        // The answer is an empty map when no file matches and nullopt when the listing, the fetch
        // or the parsing fails. A matching file is deleted only after its list has been handed
        // over.
        searchForItemWithIdent(uuid, DropboxPaths::join(own, QLMDropboxGroceryListDirectory), processPlist);
    });
}
