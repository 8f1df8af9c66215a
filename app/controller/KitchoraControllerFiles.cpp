// Opening files handed to the program, exporting recipes, and the menu actions around them.

#include "BaseMOAdditions.h"
#include "CardFileImport.h"
#include "FilePanelFolder.h"
#include "InputBudget.h"
#include "IsEmpty.h"
#include "KitchoraController.h"
#include "Log.h"
#include "MainWindowAccess.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "OutsideFile.h"
#include "PaperLayout.h"
#include "PersistentStoreCoordinator.h"
#include "PropertyList.h"
#include "RTFWriter.h"
#include "RecipeCardDocument.h"
#include "RecipeMO.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "VRCManagedObjectWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPdfWriter>
#include <QPointer>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTextDocument>
#include <QUrl>

namespace
{

// The three extensions supportedFileExtensions reports. openFiles compares each path's lowercased
// suffix against these and also against kDatabaseFileExtension, which it accepts but which is not
// in the reported list.
const QString kVRCExtension = QStringLiteral("vrc");
const QString kMetadataExtension = QStringLiteral("recipemetadata");
const QString kDatabaseExtension = QStringLiteral("mgdatabase");
// The database file inside such a package.
const QString kDatabaseFileExtension = QStringLiteral("mgdb");

// Wraps a message as an Error with domain "KitchoraController", code 1 and an empty last field.
// Used for the picture and export refusals below.
Error fileError(const QString& message)
{
    return { QStringLiteral("KitchoraController"), 1, message, {} };
}

// The panels open where the cook last chose a file, else in the home folder.
QStringList runOpenPanel(Presenter& presenter, Presenter::OpenPanel panel)
{
    panel.directory = FilePanelFolder::startFolder();
    const QStringList paths = presenter.runOpenPanel(panel);
    // Only the first chosen path is remembered, and only when something was chosen, so a cancelled
    // panel leaves the remembered folder as it was.
    if (!paths.isEmpty())
        FilePanelFolder::remember(paths.constFirst());
    return paths;
}

QString runExportPanel(Presenter& presenter, Presenter::ExportPanel panel)
{
    panel.directory = FilePanelFolder::startFolder();
    const QString path = presenter.runExportPanel(panel);
    // Unlike runOpenPanel, the path goes to remember even when the panel was cancelled and the
    // path is empty.
    FilePanelFolder::remember(path);
    return path;
}

} // namespace

QStringList KitchoraController::supportedFileExtensions()
{
    return { kVRCExtension, kMetadataExtension, kDatabaseExtension };
}

void KitchoraController::openFiles(const QStringList& paths)
{
    ManagedObjectContext* context = managedObjectContext();
    ManagedObject* recipeToShow = nullptr;
    bool lookupFailed = false;
    QStringList cardFiles;
    for (const QString& path : paths) {
        // Matching ignores case: "Soup.VRC" gives "vrc". A path whose suffix matches none of the
        // extensions falls through every branch and is skipped without a message.
        const QString extension = QFileInfo(path).suffix().toLower();
        if (extension == kVRCExtension) {
            cardFiles.append(path);
        } else if (extension == kMetadataExtension) {
            ManagedObject* recipe = nullptr;
            Error readError;
            const std::optional<QByteArray> bytes
                = OutsideFile::read(path, InputBudget::kMetadataFile, &readError);
            // A missing file names no recipe, like a broken one; one too large or no ordinary
            // file is refused by its own message.
            if (!bytes && readError.code != OutsideFile::NotFound) {
                presentError(readError);
                continue;
            }
            // A property list that does not parse gives an empty map, the same as a missing file,
            // so both end below as a failed lookup.
            const QVariantMap metadata
                = bytes ? PropertyList::dictionaryWithData(*bytes).value_or(QVariantMap()) : QVariantMap();
            // With no context or no coordinator, no lookup is tried and the file counts as failed.
            if (!isEmpty(metadata) && context && context->persistentStoreCoordinator()) {
                // Only a recipe of this library: a deleted, foreign or malformed address finds none.
                const QUrl uri(
                    metadata.value(QStringLiteral("coreDataObjectID")).toString(), QUrl::StrictMode);
                const ManagedObjectID id
                    = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(uri);
                // A null ID, meaning the coordinator did not recognise the URI, skips the fetch
                // entirely.
                ManagedObject* object = id.isNull() ? nullptr : context->existingObjectWithID(id);
                // The cast keeps an ID that names some other kind of object from being shown as a
                // recipe.
                if (dynamic_cast<RecipeMO*>(object) && !object->isDeleted())
                    recipe = object;
            }
            lookupFailed = !recipe;
            if (recipe)
                recipeToShow = recipe;
        } else if (extension == kDatabaseExtension || extension == kDatabaseFileExtension) {
            importDatabase(path);
        }
    }
    // The flag is set before the import starts so that the didFinish outlet built in
    // cardFileImport reads the value for this batch. With no card files, the flag keeps whatever
    // an earlier call left.
    if (!cardFiles.isEmpty()) {
        // The recipe a metadata file names is the one to show, not the cards opened with it.
        m_selectOpenedRecipes = !recipeToShow && !lookupFailed;
        cardFileImport().openFiles(cardFiles);
    }

    // Posted on every call, even when nothing was opened.
    NotificationCenter::defaultCenter().postNotificationName(KRCollectionContentChangedNotification);

    if (lookupFailed) {
        reportOpeningFailure(tr("Unable to find original recipe, it may have been deleted."));
        return;
    }
    if (!recipeToShow)
        return;
    // The selection is posted to the main run loop rather than made now. The QPointer drops the
    // call if the controller is gone. Carrying the ID instead of the pointer makes the call look
    // the recipe up again when it runs.
    QPointer<KitchoraController> self(this);
    const ManagedObjectID shownID = recipeToShow->objectID();
    RunLoop::postToMain([self, shownID] {
        if (!self || !self->m_context)
            return;
        // The recipe may have gone in the meantime.
        ManagedObject* recipe = self->m_context->objectRegisteredForID(shownID);
        if (!recipe || recipe->isDeleted())
            return;
        if (self->m_window)
            self->m_window->selectRecipe(recipe);
    });
}

void KitchoraController::openHandedFiles(const QStringList& paths)
{
    QStringList failures;
    // While this points at the local list, reportOpeningFailure and the card importer's
    // presentError and alert outlets append to the list instead of showing anything. A metadata
    // file refused by OutsideFile::read still goes straight to presentError.
    m_handedFailures = &failures;
    openFiles(paths);
    // Cleared before the list goes out of scope. Any failure reported after openFiles returns
    // finds it null and is shown the ordinary way.
    m_handedFailures = nullptr;
    if (failures.isEmpty())
        return;
    // One message for the lot: a script handing over many missing files gets no pile of windows.
    constexpr qsizetype kListed = 5;
    // With 8 failures, the message is the first 5 lines and then "…and 3 more.". With exactly 5,
    // no extra line is added.
    QStringList lines = failures.mid(0, kListed);
    if (failures.size() > kListed)
        lines.append(tr("…and %n more.", nullptr, int(failures.size() - kListed)));
    m_presenter.showMessage(lines.join(QLatin1Char('\n')));
}

// Either collects the message for openHandedFiles or shows it at once as a one-button alert.
void KitchoraController::reportOpeningFailure(const QString& message)
{
    if (m_handedFailures)
        m_handedFailures->append(message);
    else
        m_presenter.runAlert(message, { tr("OK") });
}

void KitchoraController::importDatabase(const QString& path)
{
    // When the importer is unavailable, the refusal is routed through reportOpeningFailure, so
    // handed files collect it like any other failure.
    if (!m_databaseImport->isAvailable()) {
        reportOpeningFailure(
            tr("Importing a MacGourmet database is not available in this version of Kitchora."));
        return;
    }
    // The package, or the database file inside it: the importer finds the one from the other, and
    // says why when the path is neither.
    m_databaseImport->importMGDatabaseAtPath(path);
}

CardFileImport* KitchoraController::runningCardFileImport() const
{
    // Null both when no importer has been made yet and when one exists but is not running.
    return m_cardFileImport && m_cardFileImport->isRunning() ? m_cardFileImport.get() : nullptr;
}

CardFileImport& KitchoraController::cardFileImport()
{
    // The importer is made once and then kept. Its outlets capture this and read the context,
    // collections, window and m_handedFailures each time they are called, not when the importer is
    // built.
    if (m_cardFileImport)
        return *m_cardFileImport;
    m_cardFileImport = std::make_unique<CardFileImport>(CardFileImport::Outlets {
        .context = [this] { return managedObjectContext(); },
        .library = [this] { return libraryCollection(); },
        .imports = [this] { return importedCollection(); },
        .progress = m_importProgress,
        .presentError =
            [this](const Error& error) {
                if (m_handedFailures)
                    m_handedFailures->append(error.localizedDescription);
                else
                    presentError(error);
            },
        .alert = [this](const QString& message) { reportOpeningFailure(message); },
        .save =
            [this](Error* error) {
                ManagedObjectContext* context = managedObjectContext();
                // With no context there is nothing to save, and that counts as success.
                // saveInBackground below reports failure instead when there is no context.
                return !context || context->save(error);
            },
        .saveInBackground =
            [this](std::function<void(bool, const Error&)> whenSaved, Error* error) {
                ManagedObjectContext* context = managedObjectContext();
                return context && context->saveInBackground(std::move(whenSaved), error);
            },
        .holdLists =
            [this](bool held) {
                if (m_window)
                    m_window->holdRecipeListFollowing(held);
            },
        .didFinish =
            [this](const QList<ManagedObject*>& recipes) {
                // The flag is true only when openFiles opened card files with no metadata file
                // naming a recipe and no failed lookup.
                if (!m_selectOpenedRecipes)
                    return;
                // After the lists have read the store again; by identifier, as the saved recipes
                // are known.
                QList<ManagedObjectID> ids;
                ids.reserve(recipes.size());
                for (ManagedObject* recipe : recipes)
                    ids.append(recipe->objectID());
                QPointer<KitchoraController> self(this);
                // The IDs are resolved when the posted call runs. Recipes that are deleted or no
                // longer registered are dropped, so selectRecipes may receive fewer recipes than
                // were imported, or none.
                RunLoop::postToMain([self, ids] {
                    if (!self || !self->m_context || !self->m_window)
                        return;
                    QList<ManagedObject*> opened;
                    opened.reserve(ids.size());
                    for (const ManagedObjectID& id : ids) {
                        ManagedObject* recipe = self->m_context->objectRegisteredForID(id);
                        if (recipe && !recipe->isDeleted())
                            opened.append(recipe);
                    }
                    self->m_window->selectRecipes(opened);
                });
            },
    });
    return *m_cardFileImport;
}

ManagedObject* KitchoraController::currentRecipe()
{
    // The recipe open in the recipe controller wins.
    if (ManagedObject* recipe = m_recipeController->currentRecipe())
        return recipe;
    const QList<ManagedObject*> selected = selectedRecipes();
    // Otherwise the selection counts only when exactly one recipe is selected; none or several
    // give null.
    return selected.size() == 1 ? selected.first() : nullptr;
}

QList<ManagedObject*> KitchoraController::selectedRecipes()
{
    return m_window ? m_window->selectedRecipes() : QList<ManagedObject*>();
}

void KitchoraController::showRecipe(ManagedObject* recipe)
{
    if (m_window)
        m_window->selectRecipe(recipe);
}

// --- menu actions ---

void KitchoraController::saveAction()
{
    ManagedObjectContext* context = managedObjectContext();
    Error error;
    // With no context nothing happens. A failed save is both logged and shown.
    if (context && !context->save(&error)) {
        Log::logf(QStringLiteral("Error while saving: %1"), error.localizedDescription);
        presentError(error);
    }
}

void KitchoraController::openAction()
{
    Presenter::OpenPanel panel;
    panel.title = tr("Choose Files");
    panel.message = tr("Choose files to import.");
    // Only card files are offered here, although openFiles also takes metadata and database files.
    panel.fileTypes = { kVRCExtension };
    panel.multipleSelection = true;
    const QStringList paths = runOpenPanel(m_presenter, panel);
    if (!paths.isEmpty())
        openFiles(paths);
    Error error;
    ManagedObjectContext* context = managedObjectContext();
    // The save and notification run even when the panel was cancelled. A failed save is only
    // logged here, not shown.
    if (context && !context->save(&error))
        Log::logf(
            QStringLiteral("KitchoraController: -openAction: save error (%1)"), error.localizedDescription);
    NotificationCenter::defaultCenter().postNotificationName(KRCollectionContentChangedNotification);
}

void KitchoraController::openImportWindow()
{
    if (m_importWindow)
        m_importWindow->openImportWindow();
}

void KitchoraController::importMacGourmetAction()
{
    Log::log(QStringLiteral("Starting MacGourmet import: find file"));
    Presenter::OpenPanel panel;
    panel.title = tr("Find MacGourmet Database");
    panel.message = tr("Select your MacGourmet database file.");
    // Both the package and the database file inside it can be chosen.
    panel.fileTypes = { kDatabaseExtension, kDatabaseFileExtension };
    // The package is chosen whole, not opened like a folder; the file inside it may be chosen too.
    panel.packageTypes = { kDatabaseExtension };
    // Whatever the user chose was chosen to be imported: what is no database is refused with the
    // reason, not passed over.
    for (const QString& path : runOpenPanel(m_presenter, panel))
        importDatabase(path);
}

void KitchoraController::openImage()
{
    Presenter::OpenPanel panel;
    panel.title = tr("Choose Image");
    panel.message = tr("Choose an image to add to this recipe.");
    // The picker accepts every format Qt's image reader lists, such as "png" or "jpeg", so any
    // file offered can be one QImage may decode.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        panel.fileTypes.append(QString::fromLatin1(format));
    const QStringList paths = runOpenPanel(m_presenter, panel);
    if (paths.isEmpty())
        return;
    Error readError;
    // Only the first chosen path is read, within the picture budget. A file that is missing, too
    // large or not an ordinary file is refused with the reader's error.
    const std::optional<QByteArray> bytes
        = OutsideFile::read(paths.first(), InputBudget::kPicture, &readError);
    if (!bytes) {
        presentError(readError);
        return;
    }
    const QImage image = QImage::fromData(*bytes);
    if (image.isNull()) {
        // A file that is no picture would remove the recipe's picture: keep it and say why.
        presentError(fileError(tr("The file “%1” is not a picture Kitchora can read.")
                                   .arg(QFileInfo(paths.first()).fileName())));
        return;
    }
    // The recipe open in the recipe controller takes the picture through that controller.
    // Otherwise it goes to whatever currentRecipe returns.
    if (m_recipeController->currentRecipe())
        m_recipeController->setImage(image);
    else
        RecipeControllerService::setImageOfRecipe(currentRecipe(), image);
}

void KitchoraController::addIngredient()
{
    // A cancelled sheet gives no value, which becomes an empty name and stops below. While the
    // user types, the sheet asks completionForPartialString for suggestions.
    const QString name = m_presenter
                             .runAddIngredientSheet(
                                 [](const QString& partial) { return completionForPartialString(partial); })
                             .value_or(QString());
    ManagedObjectContext* context = managedObjectContext();
    if (isEmpty(name) || !context)
        return;
    // Nothing is saved here; the change stays in the context until a later save.
    BaseMOAdditions::findOrCreateManagedObjectForName(name, QStringLiteral("Ingredient"), context);
}

// --- sharing with the web recipe service ---

void KitchoraController::addToOnline(ManagedObject* recipe)
{
    // A null argument means the current recipe. Only recipes whose "share" value is true are
    // uploaded, and never quietly, so a missing user name is asked for first.
    if (!recipe)
        recipe = currentRecipe();
    if (recipe && recipe->valueForKey(QStringLiteral("share")).toBool())
        addToOnlineQuietly(recipe, false);
}

void KitchoraController::addToOnlineQuietly(ManagedObject* recipe, bool quietly)
{
    if (!recipe)
        return;
    // The quietly flag only skips this user-name check; the upload itself is the same either way.
    if (!quietly && isEmpty(UserDefaults::standardUserDefaults().stringForKey(KROnlineUsername))) {
        // The placeholder name: the user names themselves first; nothing goes up now.
        if (m_beginFirstSubmitUsernameSheet)
            m_beginFirstSubmitUsernameSheet(recipe);
        else
            m_presenter.runAlert(
                tr("Choose your online user name in Preferences before sharing recipes."), { tr("OK") });
        return;
    }
    const QVariantMap plist = m_webRecipeService->plistFromRecipeMO(recipe);
    // An empty property list sends nothing.
    if (!plist.isEmpty())
        m_webRecipeService->uploadRecipePlist(plist, true);
}

void KitchoraController::addImageToOnline()
{
    ManagedObject* recipe = currentRecipe();
    if (!recipe || !recipe->valueForKey(QStringLiteral("hasImage")).toBool())
        return;
    const QVariant onlineID = recipe->valueForKey(QStringLiteral("onlineID"));
    // A missing or non-numeric onlineID converts to 0 and stops here, so only recipes holding a
    // nonzero online ID send a picture.
    if (onlineID.toLongLong() == 0)
        return;
    const QByteArray data = recipe->valueForKeyPath(QStringLiteral("image.data")).toByteArray();
    // The bytes stored at image.data are sent with the JPEG2000Image type tag.
    m_webRecipeService->uploadImageData(data, WebRecipeService::JPEG2000Image, onlineID);
}

// --- export ---

QString KitchoraController::extensionForExportFormat(int format)
{
    // An unknown format gives an empty string. Callers treat that as "not a usable format".
    switch (format) {
    case VRCExportFormat:
        return kVRCExtension;
    case PDFExportFormat:
        return QStringLiteral("pdf");
    case RTFExportFormat:
        return QStringLiteral("rtf");
    case TXTExportFormat:
        return QStringLiteral("txt");
    default:
        return QString();
    }
}

void KitchoraController::selectExportType(const Presenter::ExportTypeSender* sender)
{
    if (!sender) {
        Log::log(QStringLiteral("selectExportType: nil sender not accepted.\n"));
        return;
    }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    qint64 format = defaults.integerForKey(exportFormat);
    // Pop-up and menu choices are stored in the defaults. Other senders leave the stored format
    // alone and only reapply its file type.
    switch (sender->kind) {
    case Presenter::ExportTypeSender::Kind::PopUp:
    case Presenter::ExportTypeSender::Kind::MenuItem:
        // The pop-up keeps its choice in the defaults: the export reads it from there.
        format = sender->tag;
        defaults.setInteger(format, exportFormat);
        break;
    case Presenter::ExportTypeSender::Kind::SavePanel:
    case Presenter::ExportTypeSender::Kind::Other:
        break;
    }
    const QString extension = extensionForExportFormat(int(format));
    // For example, a tag of PDFExportFormat sets "pdf" on the panel. An unknown tag is still
    // stored but sets no file type.
    if (!extension.isEmpty() && sender->setRequiredFileType)
        sender->setRequiredFileType(extension);
}

AttributedString KitchoraController::recipePageText()
{
    // An edit in progress goes into the recipe first: what is exported is what is stored.
    if (m_recipeController)
        m_recipeController->commitEditing();
    // Only the single current recipe is rendered. A selection of several recipes yields whatever
    // cardOf makes of null.
    return RecipeCardDocument::cardOf(currentRecipe());
}

// Builds the bytes for the text formats. PDF falls to the default and gives empty data;
// exportAction sends PDF to exportToPDF instead.
QByteArray KitchoraController::exportData(int format)
{
    if (m_recipeController)
        m_recipeController->commitEditing();
    ManagedObject* current = currentRecipe();
    const auto utf16 = [](const QString& text) {
        // The bytes begin with a byte-order mark, so readers can tell the UTF-16 byte order.
        QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(text));
    };
    switch (format) {
    case VRCExportFormat: {
        VRCManagedObjectWriter writer;
        if (current)
            return utf16(writer.stringFromRecipeManagedObject(current));
        const QList<ManagedObject*> selected = selectedRecipes();
        // An empty selection gives empty data, which exportAction takes as nothing to write.
        return selected.isEmpty() ? QByteArray()
                                  : utf16(writer.stringsFromRecipeManagedObjects(selected).join(u'\n'));
    }
    case RTFExportFormat: {
        if (current)
            return RTFWriter::RTFFromAttributedString(recipePageText());
        const QList<ManagedObject*> selected = selectedRecipes();
        if (selected.isEmpty())
            return QByteArray();
        MutableAttributedString cards;
        for (ManagedObject* recipe : selected) {
            // The separator goes only between cards: three cards are joined by two newlines.
            if (cards.length() > 0)
                cards.appendAttributedString(AttributedString(QStringLiteral("\n")));
            cards.appendAttributedString(RecipeCardDocument::cardOf(recipe));
        }
        return RTFWriter::RTFFromAttributedString(cards);
    }
    case TXTExportFormat: {
        // Plain text as other programs read it: UTF-8 with no mark, and none of the page's rules
        // and buttons, which are object replacement characters in the card's text.
        QString text = recipePageText().string();
        // Plain text always comes from the current recipe's page, never from the rest of the
        // selection.
        text.remove(QChar(QChar::ObjectReplacementCharacter));
        return text.isEmpty() ? QByteArray() : text.toUtf8();
    }
    default:
        return QByteArray();
    }
}

void KitchoraController::exportAction()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Presenter::ExportPanel panel;
    panel.title = tr("Export");
    panel.prompt = tr("Export");
    ManagedObject* current = currentRecipe();
    // A name is one path component: "/" would name a folder.
    panel.suggestedName = current
        ? current->valueForKey(QStringLiteral("name")).toString().replace(u'/', u'-')
        : tr("Exported Recipes");
    panel.formats = { { tr("Virtual Recipe Card"), VRCExportFormat }, { tr("PDF"), PDFExportFormat },
        { tr("Rich Text (RTF)"), RTFExportFormat }, { tr("Plain Text"), TXTExportFormat } };
    // Until the user picks a format the pop-up shows its first one, and that is what they export.
    if (extensionForExportFormat(int(defaults.integerForKey(exportFormat))).isEmpty())
        defaults.setInteger(VRCExportFormat, exportFormat);
    panel.selectedFormat = int(defaults.integerForKey(exportFormat));
    QPointer<KitchoraController> self(this);
    panel.selectExportType = [self](const Presenter::ExportTypeSender* sender) {
        if (self)
            self->selectExportType(sender);
    };
    const QString path = runExportPanel(m_presenter, panel);
    // Read again after the panel closes, because selectExportType may have changed it while the
    // panel was open.
    const int format = int(defaults.integerForKey(exportFormat));
    if (path.isEmpty() || extensionForExportFormat(format).isEmpty())
        return;
    if (format == PDFExportFormat) {
        exportToPDF(path);
        return;
    }
    const QByteArray data = exportData(format);
    // Empty data, such as nothing selected, writes no file and shows no message.
    if (data.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file untouched.
    QSaveFile file(path);
    // A short write counts as a failure, the same as a failed open or commit.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!written) {
        Log::logf(
            QStringLiteral("Export: unable to export file to path: %1 with attributes: %2 and type: %3\n"),
            path, QStringLiteral("0644"), format);
        presentError(
            fileError(tr("The recipes could not be exported to “%1”: %2").arg(path, file.errorString())));
        return;
    }
    // Exported text is a document, never a program.
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// Returns true only when the PDF was committed. If the file cannot be opened, no document is built
// and the error path below reports it.
bool KitchoraController::exportToPDF(const QString& path)
{
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QTextDocument document;
        // The PDF holds only the current recipe's page.
        RecipeCardDocument::fill(&document, recipePageText());
        QPdfWriter writer(&file);
        // The page a print of the recipe has: the locale's paper and the same margins.
        writer.setPageLayout(PaperLayout::pageLayoutForLocale(QLocale()));
        // Paginated to the writer's page: an unpaginated document gets margins and page
        // numbers of its own on top of the page's.
        document.documentLayout()->setPaintDevice(&writer);
        // The margin is zero because the page layout already supplies the margins; keeping both
        // would double them.
        document.setDocumentMargin(0);
        // The page size is the writer's paintable rectangle in device pixels at its resolution, so
        // the document breaks its pages exactly where the PDF pages end.
        document.setPageSize(QSizeF(writer.pageLayout().paintRectPixels(writer.resolution()).size()));
        // The PDF title is the recipe's name, or empty when there is no current recipe.
        writer.setTitle(
            currentRecipe() ? currentRecipe()->valueForKey(QStringLiteral("name")).toString() : QString());
        document.print(&writer);
    }
    // Short-circuits: commit is attempted only when the open succeeded, so a failed open reports
    // the open error.
    written = written && file.commit();
    if (!written) {
        Log::logf(QStringLiteral("Export to PDF: unable to export PDF to: %1\n"), path);
        presentError(
            fileError(tr("The recipe could not be exported to “%1”: %2").arg(path, file.errorString())));
        return false;
    }
    // The same read-only-for-others permissions as the text exports.
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}
