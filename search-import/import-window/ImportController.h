#pragma once

#include "AttributedString.h"
#include "DocumentReader.h"
#include "DocumentReading.h"
#include "Error.h"
#include "ImportAreaPlacer.h"
#include "PastedRecipeImport.h"
#include "RecipeImportView.h"
#include "SchemaRecipe.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class CueTextView;
class ManagedObject;
class ManagedObjectContext;
class ProgressOverlayView;
class QMimeData;
class QPushButton;
class QCheckBox;
class QWidget;
class RecipeMO;

// Runs the import window: the user pastes, drops or opens the text of a recipe (plain, RTF, HTML,
// PDF), marks its parts with import areas and presses Import to make a new recipe of the library.
// The window's view logic only: picks up recipe-like clipboard text by itself, draws the areas
// ImportAreaPlacer finds, collects the text of each area by its label, hands it to
// PastedRecipeImport and shows the new recipe, or tells the user why there is none. Main thread
// only.
class ImportController : public QObject, public RecipeImportViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool canImport READ canImport WRITE setCanImport NOTIFY canImportChanged)

public:
    // What the window reaches outside itself; each empty one does nothing (or the default said).
    struct Outlets {
        // The recipe page shows the recipe, and is switched to editing when it is not yet.
        std::function<void(ManagedObject* recipe)> showRecipe = {};
        std::function<bool()> recipePageEditable = {};
        std::function<void()> editRecipe = {};
        // The application controller opens the program's own files.
        std::function<void(const QStringList& paths)> openFiles = {};
        std::function<QStringList()> supportedFileExtensions = {};
        // The library's store that new recipes go to; none: nothing can be imported.
        std::function<ManagedObjectContext*()> managedObjectContext = {};
        // Tells the user of a failure; empty: it is logged.
        std::function<void(const Error& error)> presentError = {};
    };

    // The user default that makes the import log what it collects.
    static QString debugModeKey() { return QStringLiteral("KRDebugMode"); }
    // The clipboard is picked up only from this many lines on.
    static constexpr qsizetype kMinimumPickUpLines = 10;

    ImportController();
    explicit ImportController(Outlets outlets, QObject* parent = nullptr);
    ~ImportController() override;

    QWidget* importWindow() const { return m_importWindow; }
    RecipeImportView* importView() const { return m_importView; }
    CueTextView* cueText() const { return m_cueText; }
    QPushButton* importButton() const { return m_importButton; }

    // Stand-ins for the system's clipboard, the store's save and the recipe importer, so that
    // tests and benchmarks can fail or watch them; empty: the real one.
    void setGeneralPasteboard(std::function<const QMimeData*()> pasteboard);
    void setSaveContext(RepairingSave::Save save) { m_import.setSaveContext(std::move(save)); }
    void setRecipeFromTaggedTextBlocks(PastedRecipeImport::Importer importer)
    {
        m_import.setRecipeFromTaggedTextBlocks(std::move(importer));
    }

    bool canImport() const { return m_canImport; }
    void setCanImport(bool canImport);

    // MIME types read from the clipboard, in order of preference.
    static QStringList supportedPasteboardTypes();
    // The first of them that the clipboard holds; empty when none.
    static QString availableType(const QMimeData* pasteboard);

    // Actions.
    void import();
    void paste();
    void openFile();
    void snap(bool snapToText);

    // Reads the clipboard into the view. With overwrite, replaces text and areas and places new
    // areas; without, does nothing while the view has areas and loads only recipe-like text.
    bool readPasteboardData(const QMimeData* pasteboard, bool overwriteExistingData) override;
    // The message for a pasted, dropped or handed text of `length` characters (or bytes) over
    // the imported-text budget; empty within it.
    static QString textOverBudgetMessage(qint64 length);
    // Replace the view's text; unreadable data is reported to the user and leaves the view empty.
    bool readData(const QByteArray& data, DocumentReader::Kind kind);
    bool readDataForFilename(const QString& path);
    // The same off the main thread, the window showing that it reads (with a Cancel button) and
    // answering meanwhile; the areas are placed when the text is in. A newer read, a paste or
    // closing the window cancels it.
    void openDocument(const QString& path);
    void readDataInBackground(const QByteArray& data, DocumentReader::Kind kind);
    bool isReading() const { return m_reading.isReading(); }
    // The text being read is dropped; the window stays empty.
    void cancelReading();
    // Pasted or dropped rich text larger than this is read off the main thread.
    static constexpr qsizetype kReadInBackgroundBytes = 64 * 1024;
    void readString(const QString& string);
    void readString(const AttributedString& string);
    // Places areas over the recipe's parts: where the loaded page carries its own recipe data,
    // over the lines that data names; else where the parsing engine guesses them. Does nothing
    // while the view has areas.
    void findAreas();
    // The recipe data of the page loaded last (HTML only); none for other text.
    const std::optional<SchemaRecipe>& pageRecipe() const { return m_pageRecipe; }

    // Whether clipboard text is taken by the automatic pick-up: an ingredients block and at least
    // two known ingredients.
    static bool isRecipeText(const QString& text);

    // Collecting the text under the areas.
    void addDataFromCurrentArea(ImportArea* area, QVariantMap& dictionary) const;
    // What Import hands on, by field label: the areas' text; but for a page whose own recipe data
    // holds a field, the data's, while that field's areas stand where the window placed them (or
    // it placed none and the user closed none): the yield, times and name come as values rather
    // than the page's wording around them. Steps the page shows come from its text, with the
    // headings of their sections.
    QVariantMap importBlocks() const;
    static void addString(const QString& string, ImportArea* area, QVariantMap& dictionary);

    // The failure path: logs, takes the half-built recipe away and saves what validation allows.
    void handleException(const QString& what, RecipeMO* recipe) { m_import.handleException(what, recipe); }
    void updateRecipeControllerWithRecipe(RecipeMO* recipe);
    static bool saveRepairingContext(
        ManagedObjectContext& context, const RepairingSave::Save& save, Error* error)
    {
        return PastedRecipeImport::saveRepairingContext(context, save, error);
    }

    // The automatic pick-up: when the window becomes key, and when the application becomes
    // active while the window is visible.
    void windowDidBecomeKey();
    void didBecomeActive();
    void windowWillClose();

    // The overlay shown over the text while an import runs (exists only then).
    ProgressOverlayView* overlayWindow() const { return m_overlay; }
    // The overlay shown while a document is read (exists only then).
    ProgressOverlayView* readingOverlay() const { return m_readingOverlay; }

    // RecipeImportViewDelegate
    void didAddArea(ImportArea* area) override;
    void didRemoveArea(ImportArea* area) override;
    void definedArea(ImportArea* area) override;
    void importViewDidReceiveReturnCharacter(RecipeImportView* view) override;

signals:
    void canImportChanged(bool canImport);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void pickUp(bool windowBecameKey);
    void loadText(const AttributedString& text);
    void clearText();
    bool hasDefinedArea() const;
    qsizetype loadedLineCount() const;
    void showProgressOverlayOverWindow();
    void showReadingOverlay(const QString& what);
    void removeReadingOverlay();
    bool applyRead(DocumentReading::Result result);
    // A background read ended: its text shown and its areas found.
    void readingDone(DocumentReading::Result result);
    void startReading(const QString& what);
    void removeProgressOverlay();
    void presentError(const QString& message) const;
    const QMimeData* generalPasteboard() const;
    void placeArea(Range range, const QString& group);
    // Whether every area of the field stands as the window placed it (none moved, relabelled,
    // closed or drawn by the user); also true for a field the window placed no area over.
    bool standsAsPlaced(const QString& key) const;

    Outlets m_outlets;
    std::function<const QMimeData*()> m_generalPasteboard;
    PastedRecipeImport m_import;
    DocumentReading m_reading;
    ProgressOverlayView* m_readingOverlay = nullptr;
    QPointer<QWidget> m_importWindow;
    RecipeImportView* m_importView = nullptr;
    CueTextView* m_cueText = nullptr;
    QPushButton* m_importButton = nullptr;
    QCheckBox* m_snapBox = nullptr;
    ProgressOverlayView* m_overlay = nullptr;
    bool m_canImport = false;
    std::optional<SchemaRecipe> m_pageRecipe;
    // The heading of the page loaded last (HTML only).
    QString m_pageHeading;
    // The lists the page shows: an ingredient list the labels found in part is placed whole.
    QList<QStringList> m_pageLists;
    // The areas of a page's data recipe shown in place of its text, placed by findAreas.
    QList<ImportAreaPlacer::Placement> m_shownPlacements;
    // The areas findAreas placed, with the characters and the field each was placed over.
    struct PlacedArea {
        std::weak_ptr<ImportArea> area;
        Range range;
        QString key;
    };
    QList<PlacedArea> m_placedAreas;
    // What the clipboard held when the window last picked it up (its type and a digest).
    QByteArray m_pickedUp;
};
