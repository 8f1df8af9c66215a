/*
 * The first input byte, taken modulo 3, picks which reader the rest of the bytes go to: a device
 * record, a recipes file or a grocery list file. Each check returns quietly when the bytes do not
 * parse and calls require on what must hold when they do. Recipe checks make objects in the
 * library context given for the input, delete each one, then roll the context back so nothing
 * carries over. Log output is captured for each input.
 */
#include "FuzzDevicePlists.h"

#include "FuzzLibraryServices.h"
#include "FuzzSupport.h"
#include "GroceryList.h"
#include "Log.h"
#include "PropertyList.h"
#include "QLMDropboxController.h"
#include "QLMKitchoraDevice.h"
#include "QLMPlistToAndFromRecipeMO.h"
#include "RecipeMO.h"

using FuzzSupport::require;

namespace
{

// The folder the record is said to be found in; the device read from it must report it back as its
// path.
const QString deviceFolder = QStringLiteral("/Apps/Kitchora/Devices/Phone");

void checkDeviceRecord(const QByteArray& bytes)
{
    Error error;
    const std::optional<QVariantMap> info = PropertyList::dictionaryWithData(bytes, &error);
    if (!info)
        return;
    const QLMKitchoraDevice device = QLMKitchoraDevice::deviceFromDeviceInfoPlist(*info, deviceFolder);
    require(device.dropboxPath() == deviceFolder);
    // Reading the same dictionary twice must give equal devices, so the result may rest on nothing
    // but the dictionary and the folder.
    require(device == QLMKitchoraDevice::deviceFromDeviceInfoPlist(*info, deviceFolder));
}

void checkRecipes(const QByteArray& bytes)
{
    QVariantList plists;
    // When addNewPlistData refuses the bytes, nothing is checked.
    if (!QLMDropboxController::addNewPlistData(bytes, plists))
        return;
    FuzzLibraryServices& library = FuzzLibraryServices::forNextInput();
    for (const QVariant& item : std::as_const(plists)) {
        require(item.typeId() == QMetaType::QVariantMap);
        const QVariantMap plist = item.toMap();
        // The key is computed twice from the same dictionary and must match.
        require(
            QLMDropboxController::receivedRecipeKey(plist) == QLMDropboxController::receivedRecipeKey(plist));
        RecipeMO* recipe = QLMPlistToAndFromRecipeMO::recipeManagedObjectFromPlist(plist);
        // A dictionary that makes no recipe is skipped; only one that does must convert back to a
        // property list.
        if (!recipe)
            continue;
        require(QLMPlistToAndFromRecipeMO::plistFromRecipeMO(recipe).has_value());
        library.context().deleteObject(recipe);
    }
    // Deleting each recipe and rolling back leaves the library without this input's objects.
    library.context().rollback();
}

void checkGroceryLists(const QByteArray& bytes)
{
    QVariantList plists;
    if (!QLMDropboxController::addNewPlistData(bytes, plists))
        return;
    for (const QVariant& item : std::as_const(plists)) {
        require(item.typeId() == QMetaType::QVariantMap);
        // The check is that the written form is stable: the list read from it must write the same
        // map again, while the input map itself is not compared with either.
        const GroceryList list(item.toMap());
        const QVariantMap written = list.propertyListRepresentation();
        require(GroceryList(written).propertyListRepresentation() == written);
    }
}

} // namespace

void fuzzDevicePlists(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte, and size - 1 below would wrap around.
    if (size == 0)
        return;
    FuzzSupport::ensureApplication();
    Log::Capture quiet;
    const QByteArray bytes = FuzzSupport::bytesOf(data + 1, size - 1);
    // A first byte of 0x05 gives 5 % 3 = 2, the grocery list check.
    switch (data[0] % 3) {
    case 0:
        checkDeviceRecord(bytes);
        break;
    case 1:
        checkRecipes(bytes);
        break;
    default:
        checkGroceryLists(bytes);
        break;
    }
}
