/*
 * Runs the import window: it reads pasted, picked-up or opened text, rich or plain, into the
 * import view, places areas over it and turns those areas into the blocks the recipe import reads.
 * Every read, whether direct or through m_reading in the background (whose result comes back
 * through readingDone), ends in applyRead, which loads the text and keeps the page's recipe data,
 * heading and lists. findAreas places areas only on a view that has none, and records each one in
 * m_placedAreas. importBlocks later takes a field from the page's data instead of the area's text
 * only while that field's areas still stand as placed. The clipboard is picked up when the window
 * becomes key or the app becomes active, once for each distinct content. setCanImport keeps the
 * Import button in step with whether any area is defined.
 */
#include "ImportController.h"

#include "BLStringUtilities.h"
#include "ConstantManager.h"
#include "CueTextView.h"
#include "FilePanelFolder.h"
#include "ImportAreaPlacer.h"
#include "InputBudget.h"
#include "Log.h"
#include "OutsideFile.h"
#include "ParsingEngine.h"
#include "ProgressOverlayView.h"
#include "RecipeMO.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace
{

// The order of these four in supportedPasteboardTypes matters: availableType returns the first one
// the clipboard holds, so RTF wins over HTML, and HTML wins over plain text.
const QString rtfType = QStringLiteral("text/rtf");
const QString applicationRtfType = QStringLiteral("application/rtf");
const QString htmlType = QStringLiteral("text/html");
const QString plainType = QStringLiteral("text/plain");
// Before and after the loaded text, so the first and last lines can take areas.
const QString leadingLines = QStringLiteral("\n\n\n");
// loadedLineCount strips 3 characters before and 2 after the loaded text, so it depends on the
// lengths of these two strings.
const QString trailingLines = QStringLiteral("\n\n");

// Any type that is neither RTF nor HTML, the empty type included, is read as plain text.
DocumentReader::Kind kindForType(const QString& type)
{
    if (type == rtfType || type == applicationRtfType)
        return DocumentReader::Kind::RTF;
    if (type == htmlType)
        return DocumentReader::Kind::HTML;
    return DocumentReader::Kind::PlainText;
}

// The default is read on every call, so turning the debug key on or off affects the next import.
bool debugMode()
{
    return UserDefaults::standardUserDefaults().boolForKey(ImportController::debugModeKey());
}

} // namespace

// With empty outlets, errors go only to the log and nothing is shown or opened after an import.
ImportController::ImportController()
    : ImportController(Outlets {})
{
}

ImportController::ImportController(Outlets outlets, QObject* parent)
    : QObject(parent)
    , m_outlets(std::move(outlets))
    , m_import(m_outlets.managedObjectContext)
{
    buildWindow();
    // A visible window picks up the clipboard again whenever the app comes back to the front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            didBecomeActive();
    });
}

ImportController::~ImportController()
{
    // The window was created with no parent, so this QObject does not own it; deleting it also
    // deletes the view, the buttons, the cue and any overlay, which are all its children.
    delete m_importWindow;
}

void ImportController::buildWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    m_importWindow = window;
    window->setWindowTitle(tr("Import"));
    window->resize(640, 560);
    window->setMinimumSize(420, 320);
    // A light gradient behind the text, from the toolbar grey down to the selection grey.
    QPalette palette = window->palette();
    // The gradient runs over the first 560 pixels, the starting height; below that the default pad
    // spread keeps the last grey.
    QLinearGradient gradient(0, 0, 0, 560);
    gradient.setColorAt(0, QColor(236, 236, 236));
    gradient.setColorAt(1, QColor(212, 212, 212));
    palette.setBrush(QPalette::Window, gradient);
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(12, 12, 12, 12);
    m_importView = new RecipeImportView;
    m_importView->setImportDelegate(this);
    m_importView->setSnapToText(true);
    QPalette textPalette = m_importView->palette();
    // An alpha of 235 lets a little of the window gradient show through the text's white
    // background.
    textPalette.setColor(QPalette::Base, QColor(255, 255, 255, 235));
    m_importView->setPalette(textPalette);
    layout->addWidget(m_importView, 1);

    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(tr("Open…"));
    connect(open, &QPushButton::clicked, this, [this] { openFile(); });
    buttons->addWidget(open);
    m_snapBox = new QCheckBox(tr("Snap to text"));
    m_snapBox->setChecked(true);
    connect(m_snapBox, &QCheckBox::toggled, this, [this](bool on) { snap(on); });
    buttons->addWidget(m_snapBox);
    buttons->addStretch(1);
    m_importButton = new QPushButton(tr("Import"));
    m_importButton->setDefault(true);
    connect(m_importButton, &QPushButton::clicked, this, [this] { import(); });
    buttons->addWidget(m_importButton);
    layout->addLayout(buttons);
    // This is called after the button exists so that the button also gets its disabled tooltip.
    setCanImport(false);

    // The hint hangs from the top of the text, above everything in it.
    m_cueText = new CueTextView(m_importView);
    // The hint is 80 pixels narrower than the view but never narrower than 200; eventFilter
    // repeats this on every resize of the view.
    m_cueText->resize(std::max(m_importView->width() - 80, 200), 50);
    m_cueText->setString(tr("Drag to select a section of text to import, then select its type."));
    m_cueText->setPinningSide(1);
    m_cueText->raise();
    m_cueText->hide();

    // The window filter handles activation (pick-up) and closing (clearing); the view filter
    // handles resizing the hint.
    window->installEventFilter(this);
    m_importView->installEventFilter(this);
}

bool ImportController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_importWindow) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        else if (event->type() == QEvent::Close)
            windowWillClose();
    } else if (watched == m_importView && event->type() == QEvent::Resize && m_cueText) {
        m_cueText->resize(std::max(m_importView->width() - 80, 200), m_cueText->height());
    }
    // The base result is false, so each event still reaches the window or the view after it is
    // watched here.
    return QObject::eventFilter(watched, event);
}

void ImportController::setGeneralPasteboard(std::function<const QMimeData*()> pasteboard)
{
    // An empty function makes generalPasteboard fall back to the application clipboard.
    m_generalPasteboard = std::move(pasteboard);
}

void ImportController::setCanImport(bool canImport)
{
    m_canImport = canImport;
    if (m_importButton) {
        m_importButton->setEnabled(canImport);
        m_importButton->setToolTip(canImport ? tr("Import selected recipe text")
                                             : tr("Add at least one Import Area to enable import"));
    }
    // The signal is emitted even when the value did not change.
    emit canImportChanged(canImport);
}

QStringList ImportController::supportedPasteboardTypes()
{
    return { rtfType, applicationRtfType, htmlType, plainType };
}

QString ImportController::availableType(const QMimeData* pasteboard)
{
    // Returns the first supported type the data holds, or an empty string for null data or for
    // data with no supported type.
    if (!pasteboard)
        return {};
    for (const QString& type : supportedPasteboardTypes()) {
        if (pasteboard->hasFormat(type))
            return type;
    }
    return {};
}

const QMimeData* ImportController::generalPasteboard() const
{
    return m_generalPasteboard ? m_generalPasteboard() : QApplication::clipboard()->mimeData();
}

void ImportController::paste()
{
    m_importView->paste();
}

void ImportController::snap(bool snapToText)
{
    m_importView->setSnapToText(snapToText);
    if (m_snapBox && m_snapBox->isChecked() != snapToText)
        m_snapBox->setChecked(snapToText);
}

bool ImportController::isRecipeText(const QString& text)
{
    // Text counts as a recipe only if an ingredients block is found and the text also mentions at
    // least two known ingredients.
    const Range block = ParsingEngine::defaultParsingEngine().rangeOfIngredientsBlockInString(text);
    if (block.location == Range::NotFound)
        return false;
    return ParsingEngine::mentionsIngredients(text, 2);
}

// Every path returns true. With overwriteExistingData set (a paste), the view is replaced; without
// it (a pick-up), the read happens only if the view holds no areas, no document is being read and
// the text looks like a recipe.
bool ImportController::readPasteboardData(const QMimeData* pasteboard, bool overwriteExistingData)
{
    // The user's work, or the document being read, is never replaced by a pick-up.
    if (!overwriteExistingData && (m_importView->areaCount() > 0 || isReading()))
        return true;
    const QString type = availableType(pasteboard);
    // The budget is measured in raw bytes for rich data and in characters for plain text; a length
    // exactly at the budget passes.
    const bool rich = type != plainType;
    // Text with no file behind it has the imported-text budget; over it, what the window holds
    // stays. A pick-up passes over it quietly.
    const QString overBudget = type.isEmpty()
        ? QString()
        : textOverBudgetMessage(rich ? pasteboard->data(type).size() : pasteboard->text().size());
    if (!overBudget.isEmpty()) {
        if (overwriteExistingData)
            presentError(overBudget);
        return true;
    }
    if (overwriteExistingData) {
        // A paste clears the areas before it reads, so findAreas below, which places nothing on a
        // view that has areas, can place new ones.
        cancelReading();
        m_importView->clearAreas();
        setCanImport(false);
    }
    if (type.isEmpty())
        return true;
    // A large page or document is read off the main thread; a pick-up takes its plain text.
    const bool large = rich && pasteboard->data(type).size() > kReadInBackgroundBytes;
    if (large && overwriteExistingData) {
        readDataInBackground(pasteboard->data(type), kindForType(type));
        return true;
    }

    // A small rich pick-up is read here only to test it with isRecipeText, then read again at the
    // end to keep its page data. A large or unreadable one uses the plain text and is loaded with
    // readString, which carries no page data.
    if (!overwriteExistingData) {
        QString text;
        bool read = !rich;
        if (rich && !large) {
            QString error;
            if (const auto string
                = DocumentReader::readData(pasteboard->data(type), kindForType(type), &error)) {
                text = string->string();
                read = true;
            } else {
                Log::logf(QStringLiteral("InportController: readError: %1"), error);
            }
        }
        // Rich data that could not be read, on a clipboard with no plain text, leaves the window
        // as it was.
        if (!read && !pasteboard->hasFormat(plainType))
            return true;
        if (!read || !rich)
            text = pasteboard->text();
        if (!isRecipeText(text))
            return true;
        if (!read) {
            readString(text);
            return true;
        }
    }

    if (rich)
        readData(pasteboard->data(type), kindForType(type));
    else
        readString(pasteboard->text());
    // Only a paste places areas here; a pick-up places them in pickUp, after its line count is
    // checked.
    if (overwriteExistingData)
        findAreas();
    return true;
}

QString ImportController::textOverBudgetMessage(qint64 length)
{
    if (length <= InputBudget::kImportedText)
        return {};
    return tr("The text is larger than the limit of %1 that the import window takes, and was not read.")
        .arg(OutsideFile::describedSize(InputBudget::kImportedText));
}

// Areas are left in place; callers that need an empty view also call clearAreas.
void ImportController::clearText()
{
    m_importView->clear();
    m_cueText->hide();
    m_pageRecipe.reset();
    m_pageHeading.clear();
    m_pageLists.clear();
    m_shownPlacements.clear();
    m_placedAreas.clear();
}

void ImportController::loadText(const AttributedString& text)
{
    MutableAttributedString display;
    display.appendAttributedString(text);
    display.beginEditing();
    display.removeAttribute(NSAttachmentAttributeName, { 0, display.length() });
    display.removeAttribute(QStringLiteral("NSBackgroundColor"), { 0, display.length() });
    // Attachment characters are deleted from the last one backward so that the indexes of the
    // earlier ones stay valid; the walk ends after the character at index 0.
    for (qsizetype i = display.string().lastIndexOf(QChar(NSAttachmentCharacter)); i >= 0;
         i = i > 0 ? display.string().lastIndexOf(QChar(NSAttachmentCharacter), i - 1) : -1)
        display.deleteCharactersInRange({ i, 1 });
    display.endEditing();
    RecipeImportView::formatTextForDisplay(display);
    // The padding lines are added after formatting, so formatTextForDisplay never touches them.
    display.insertAttributedString(AttributedString(leadingLines), 0);
    display.appendAttributedString(AttributedString(trailingLines));
    m_importView->setAttributedString(display);
    m_cueText->show();
    m_cueText->raise();
}

bool ImportController::readData(const QByteArray& data, DocumentReader::Kind kind)
{
    // Empty data returns false and leaves the text already shown.
    if (data.isEmpty())
        return false;
    cancelReading();
    clearText();
    return applyRead(DocumentReading::dataResult(data, kind));
}

bool ImportController::readDataForFilename(const QString& path)
{
    cancelReading();
    clearText();
    return applyRead(DocumentReading::fileResult(path));
}

bool ImportController::applyRead(DocumentReading::Result result)
{
    if (!result.text) {
        presentError(result.error);
        return false;
    }
    loadText(*result.text);
    // The data is judged against the view's string, which includes the padding lines, so the
    // placed ranges index into the text as displayed.
    m_pageRecipe = ImportAreaPlacer::trustedData(m_importView->string(), std::move(result.pageRecipe));
    m_pageHeading = result.pageHeading;
    m_pageLists = std::move(result.pageLists);
    if (std::optional<ImportAreaPlacer::Shown> shown
        = ImportAreaPlacer::dataRecipeShown(m_importView->string(), m_pageRecipe)) {
        // clearText resets m_pageRecipe, so the data is moved aside around the reload and then put
        // back. findAreas uses the stored placements in place of new ones.
        std::optional<SchemaRecipe> page = std::move(m_pageRecipe);
        clearText();
        loadText(AttributedString(shown->text));
        m_pageRecipe = std::move(page);
        m_shownPlacements = shown->placements;
    }
    // A notice from a successful read is still shown through presentError.
    if (!result.notice.isEmpty())
        presentError(result.notice);
    return true;
}

void ImportController::readingDone(DocumentReading::Result result)
{
    removeReadingOverlay();
    // Areas are placed only when the read produced text.
    if (applyRead(std::move(result)))
        findAreas();
}

void ImportController::openDocument(const QString& path)
{
    // Only the file name, not the path, appears in the overlay's message.
    startReading(QFileInfo(path).fileName());
    m_reading.readFile(path, [this](DocumentReading::Result result) { readingDone(std::move(result)); });
}

void ImportController::readDataInBackground(const QByteArray& data, DocumentReader::Kind kind)
{
    startReading(QString());
    m_reading.readData(
        data, kind, [this](DocumentReading::Result result) { readingDone(std::move(result)); });
}

void ImportController::startReading(const QString& what)
{
    // Each new read first cancels the one under way, then empties the view and disables import
    // before the overlay appears.
    cancelReading();
    m_importView->clearAreas();
    clearText();
    setCanImport(false);
    showReadingOverlay(what);
}

void ImportController::cancelReading()
{
    m_reading.cancel();
    removeReadingOverlay();
}

void ImportController::showReadingOverlay(const QString& what)
{
    removeReadingOverlay();
    m_readingOverlay = new ProgressOverlayView(m_importWindow);
    m_readingOverlay->setMessage(what.isEmpty() ? tr("Reading…") : tr("Reading “%1”…").arg(what));
    m_readingOverlay->setCancelAction([this] { cancelReading(); });
    m_readingOverlay->setGeometry(m_importView->geometry());
    m_readingOverlay->show();
    m_readingOverlay->raise();
    m_readingOverlay->startAnimation();
}

void ImportController::removeReadingOverlay()
{
    // Deleted later: Cancel, its own button, may be what removes it.
    if (m_readingOverlay) {
        m_readingOverlay->hide();
        m_readingOverlay->deleteLater();
    }
    m_readingOverlay = nullptr;
}

void ImportController::readString(const QString& string)
{
    readString(AttributedString(string));
}

void ImportController::readString(const AttributedString& string)
{
    // An empty string leaves the current text and data as they are.
    if (string.length() == 0)
        return;
    clearText();
    loadText(string);
}

void ImportController::presentError(const QString& message) const
{
    // Every message uses the same domain and code 1; without a presentError outlet, the message
    // only reaches the log.
    if (m_outlets.presentError)
        m_outlets.presentError(Error { QStringLiteral("KitchoraImportErrorDomain"), 1, message, {} });
    else
        Log::logf(QStringLiteral("ImportController: %1"), message);
}

void ImportController::openFile()
{
    QStringList patterns { QStringLiteral("*.txt"), QStringLiteral("*.text"), QStringLiteral("*.rtf"),
        QStringLiteral("*.rtfd"), QStringLiteral("*.html"), QStringLiteral("*.htm"),
        QStringLiteral("*.pdf") };
    const QStringList own
        = m_outlets.supportedFileExtensions ? m_outlets.supportedFileExtensions() : QStringList();
    for (const QString& extension : own)
        patterns.append(QStringLiteral("*.") + extension);
    const QString path = FilePanelFolder::openFileName(
        m_importWindow, tr("Choose File"), tr("Documents (%1)").arg(patterns.join(u' ')));
    if (path.isEmpty())
        return;
    // Extensions are compared without regard to case. A file with one of the app's own extensions
    // is handed to openFiles and the window hides; any other file, such as "notes.TXT", is read
    // into the window.
    if (own.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive)) {
        m_importWindow->hide();
        if (m_outlets.openFiles)
            m_outlets.openFiles({ path });
        return;
    }
    openDocument(path);
}

void ImportController::placeArea(Range range, const QString& group)
{
    // The area is recorded only weakly (placed.area.lock), together with its range and key at
    // placing, so standsAsPlaced can tell if the cook moved, resized, retyped or removed it.
    auto area = ImportArea::areaOverText(range, m_importView);
    area->setKey(ConstantManager::defaultManager().constantForKey(RIChoiceConstantKey, group));
    m_importView->addArea(area);
    m_placedAreas.append({ area, area->textRange(), area->key() });
}

// True only if every area placed with `key` is still in the view with that key and range, and
// every area in the view with `key` is one of those. If the cook drags the Name area one line
// lower, this is false and the area's text is imported. With no area ever placed for `key` and
// none in the view, the answer is also true.
bool ImportController::standsAsPlaced(const QString& key) const
{
    const QList<std::shared_ptr<ImportArea>> areas = m_importView->currentImportAreas();
    const auto asPlaced = [&](const PlacedArea& placed) {
        const std::shared_ptr<ImportArea> area = placed.area.lock();
        return area && areas.contains(area) && area->key() == placed.key && area->textRange() == placed.range;
    };
    for (const PlacedArea& placed : m_placedAreas) {
        if (placed.key == key && !asPlaced(placed))
            return false;
    }
    return std::all_of(areas.begin(), areas.end(), [&](const std::shared_ptr<ImportArea>& area) {
        return area->key() != key
            || std::any_of(m_placedAreas.begin(), m_placedAreas.end(),
                [&](const PlacedArea& placed) { return placed.area.lock() == area && asPlaced(placed); });
    });
}

QVariantMap ImportController::importBlocks() const
{
    // Fields from the data replace, by key, whatever an area of that key would give; areas of
    // every other key are read from their text.
    QHash<QString, QString> fromData;
    if (m_pageRecipe) {
        const QHash<QString, QString> fields = ImportAreaPlacer::dataFields(*m_pageRecipe);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QString key
                = ConstantManager::defaultManager().constantForKey(RIChoiceConstantKey, it.key());
            // Steps the page shows keep the headings of their sections, which its data leaves out.
            const bool shown = std::any_of(m_placedAreas.begin(), m_placedAreas.end(),
                [&](const PlacedArea& placed) { return placed.key == key; });
            if (it.key() == KRDirectionConstantGroup && shown)
                continue;
            // A group that ConstantManager maps to no key is skipped.
            if (!key.isEmpty() && standsAsPlaced(key))
                fromData.insert(key, it.value());
        }
    }
    QVariantMap blocks;
    for (const auto& area : m_importView->currentImportAreas()) {
        if (!fromData.contains(area->key()))
            addDataFromCurrentArea(area.get(), blocks);
    }
    for (auto it = fromData.begin(); it != fromData.end(); ++it)
        blocks.insert(it.key(), it.value());
    return blocks;
}

void ImportController::findAreas()
{
    // Any area, placed or drawn by the cook, blocks placement, so the cook's work is never
    // replaced.
    if (m_importView->areaCount() > 0)
        return;
    m_placedAreas.clear();
    // What the page's data lists that its text shows as no ingredient is not imported either.
    if (m_shownPlacements.isEmpty())
        m_pageRecipe = ImportAreaPlacer::asShown(m_importView->string(), std::move(m_pageRecipe));
    // Placements written out with the data's recipe are used once: std::exchange empties
    // m_shownPlacements, so a later call places from the text.
    const QList<ImportAreaPlacer::Placement> placements = m_shownPlacements.isEmpty()
        ? ImportAreaPlacer::placements(m_importView->string(), m_pageRecipe, m_pageHeading, m_pageLists)
        : std::exchange(m_shownPlacements, {});
    for (const ImportAreaPlacer::Placement& placement : placements)
        placeArea(placement.range, placement.group);
    // A page's menus and story often fill the first screen: the cook is shown where the recipe is.
    m_importView->scrollToAreas();
    // Areas placed here come with their fields: the Import button follows them.
    setCanImport(hasDefinedArea());
    m_importView->viewport()->update();
}

void ImportController::addString(const QString& string, ImportArea* area, QVariantMap& dictionary)
{
    // For example, two Ingredients areas holding "flour" and "sugar" give "flour\nsugar" under the
    // same key.
    if (string.isEmpty() || !area)
        return;
    const QString existing = dictionary.value(area->key()).toString();
    dictionary.insert(area->key(), existing.isEmpty() ? string : existing + u'\n' + string);
}

void ImportController::addDataFromCurrentArea(ImportArea* area, QVariantMap& dictionary) const
{
    // An area with no type chosen gives nothing.
    if (!area || !area->isDefined())
        return;
    const QRectF frame = area->frame();
    // The paragraphs the area was laid over, whole, wherever the text has wrapped since: an area
    // drawn loosely, or from the middle of a line, still takes the lines the user sees in it.
    const Range covered = area->textRange();
    if (covered.location == Range::NotFound || covered.length <= 0)
        return;
    QString text = m_importView->string().mid(covered.location, covered.length);
    const ConstantManager& constants = ConstantManager::defaultManager();
    if (area->key() == constants.constantForKey(RIChoiceConstantKey, KRIngredientConstantGroup))
        text = ImportAreaPlacer::withoutGroupHeadings(m_importView->string(), covered, m_pageLists);
    else if (area->key() == constants.constantForKey(RIChoiceConstantKey, KRDirectionConstantGroup)) {
        text = ImportAreaPlacer::withoutCaptions(m_importView->string(), covered);
        if (m_pageRecipe)
            text = ImportAreaPlacer::stepsAsTheDataBreaksThem(text, m_pageRecipe->directions);
    }
    if (debugMode())
        Log::logf(QStringLiteral("importing text: %1, in area: (%2, %3, %4, %5)"), text, frame.x(), frame.y(),
            frame.width(), frame.height());
    // An area that covers only whitespace adds no block.
    if (text.trimmed().isEmpty())
        return;
    addString(text, area, dictionary);
}

void ImportController::updateRecipeControllerWithRecipe(RecipeMO* recipe)
{
    if (m_outlets.showRecipe)
        m_outlets.showRecipe(recipe);
    // The recipe is opened for editing unless recipePageEditable reports the page is already
    // editable; afterwards the window is emptied for the next import.
    if (m_outlets.editRecipe && !(m_outlets.recipePageEditable && m_outlets.recipePageEditable()))
        m_outlets.editRecipe();
    m_importView->clearAreas();
    clearText();
    setCanImport(false);
}

void ImportController::showProgressOverlayOverWindow()
{
    removeProgressOverlay();
    m_overlay = new ProgressOverlayView(m_importWindow);
    m_overlay->setAutoFillBackground(true);
    QPalette palette = m_overlay->palette();
    // An 80% black tint over the text while the import runs.
    palette.setColor(QPalette::Window, QColor(0, 0, 0, int(0.8 * 255)));
    m_overlay->setPalette(palette);
    m_overlay->setGeometry(m_importView->geometry());
    m_overlay->show();
    m_overlay->raise();
    m_overlay->startAnimation();
}

void ImportController::removeProgressOverlay()
{
    if (!m_overlay)
        return;
    m_overlay->stopAnimation();
    // Unlike the reading overlay, this one is deleted at once, since no button of its own can be
    // what removes it.
    delete m_overlay;
    m_overlay = nullptr;
}

void ImportController::import()
{
    if (m_importView->areaCount() == 0) {
        Log::log(QStringLiteral("No import areas"));
        return;
    }
    // The overlay appears and goes away within this one call, because recipeFromBlocks runs before
    // it returns. The window hides whether or not a recipe came out.
    showProgressOverlayOverWindow();
    const QVariantMap blocks = importBlocks();
    if (debugMode())
        Log::logf(QStringLiteral("import data: %1"), QStringList(blocks.keys()).join(QStringLiteral(", ")));

    const PastedRecipeImport::Outcome outcome = m_import.recipeFromBlocks(blocks);
    if (outcome.recipe)
        updateRecipeControllerWithRecipe(outcome.recipe);
    else
        presentError(outcome.failure);
    removeProgressOverlay();
    m_importWindow->hide();
}

bool ImportController::hasDefinedArea() const
{
    for (const auto& area : m_importView->currentImportAreas()) {
        if (area->isDefined())
            return true;
    }
    return false;
}

void ImportController::didAddArea(ImportArea*)
{
    setCanImport(hasDefinedArea());
}

void ImportController::didRemoveArea(ImportArea*)
{
    setCanImport(hasDefinedArea());
}

void ImportController::definedArea(ImportArea*)
{
    setCanImport(hasDefinedArea());
}

void ImportController::importViewDidReceiveReturnCharacter(RecipeImportView* view)
{
    // Return imports only while the Import button is enabled, that is, while an area is defined.
    if (view == m_importView && m_importButton->isEnabled())
        m_importButton->click();
}

qsizetype ImportController::loadedLineCount() const
{
    QString text = m_importView->string();
    // Without the blank lines added around the loaded text.
    if (text.startsWith(leadingLines) && text.endsWith(trailingLines) && text.size() >= 5)
        text = text.sliced(3, text.size() - 5);
    return BLStringUtilities::lineCount(text);
}

void ImportController::pickUp(bool windowBecameKey)
{
    // A clipboard picked up once is not picked up again: the window opened later does not fill
    // itself with a recipe the cook has already had from it.
    const QMimeData* pasteboard = generalPasteboard();
    // The fingerprint is the type's bytes plus the SHA-1 of the data; an empty clipboard
    // fingerprints as an empty array. It is stored before the read, so content that fails or is
    // rejected is not tried again.
    const QString type = availableType(pasteboard);
    QByteArray seen = type.toUtf8();
    if (!type.isEmpty())
        seen += QCryptographicHash::hash(pasteboard->data(type), QCryptographicHash::Sha1);
    if (seen == m_pickedUp)
        return;
    m_pickedUp = seen;
    readPasteboardData(pasteboard, false);
    // Text shorter than kMinimumPickUpLines is loaded but gets no areas.
    if (m_importView->string().isEmpty() || loadedLineCount() < kMinimumPickUpLines)
        return;
    findAreas();
    // When the window was just made key, the button is brought up to date even if findAreas
    // returned early because areas already existed.
    if (windowBecameKey)
        setCanImport(hasDefinedArea());
    if (windowBecameKey || m_importWindow->isActiveWindow()) {
        m_importView->setFocus();
        // On app activation, the window is raised only if it was already the active window.
        if (!windowBecameKey)
            m_importWindow->raise();
    }
}

void ImportController::windowDidBecomeKey()
{
    pickUp(true);
}

void ImportController::didBecomeActive()
{
    if (m_importWindow && m_importWindow->isVisible())
        pickUp(false);
}

void ImportController::windowWillClose()
{
    // Closing keeps m_pickedUp, so reopening the window does not pick up the same clipboard again.
    cancelReading();
    m_importView->clear();
    m_importView->clearAreas();
    m_cueText->hide();
    setCanImport(false);
}
