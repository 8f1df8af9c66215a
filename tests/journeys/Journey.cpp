/*
 * Runs the program inside the test process as a user would meet it, and reads back what it stored.
 * Journey::start builds the program with a recording presenter and the journey's launch settings.
 * The helpers find menu items, rows, buttons and caret positions on screen and drive them with
 * clicks and keys. Each one then calls settle, which drains the thread pool, the virtual clock and
 * posted events until the program has caught up. StoredLibrary opens a copy of the store file so
 * the running program's files stay untouched. runAndKill reruns the current test in a child
 * process, kills it with SIGKILL after its steps, and takes back the data the steps handed over.
 */
#include "Journey.h"

#include "CollectionsOutlineView.h"
#include "DocumentTextLayout.h"
#include "EntityDescription.h"
#include "FetchRequest.h"
#include "GroceryListPane.h"
#include "ImportWindowDriving.h"
#include "MainWindow.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "RVRecipeView.h"
#include "RVTextView.h"
#include "RecipeController.h"
#include "RecipeEditingModel.h"
#include "RecipeListModel.h"
#include "RecipePageWiring.h"
#include "RecipeTableView.h"
#include "SearchEngine.h"
#include "UserDefaults.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{

// Drops the '&' mnemonic markers, so a menu or button written "&File" compares equal to "File".
QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// A killed run's child finds its parent's folders here.
const char* const parentHomeVariable = "KITCHORA_JOURNEY_PARENT_HOME";
// Names the settings file the child opens in place of a new one, so the killed run starts from the
// parent's settings.
const char* const parentSettingsVariable = "KITCHORA_JOURNEY_PARENT_SETTINGS";
// The line the child writes once its steps are done, followed by what they handed over.
const QByteArray killMarker = QByteArrayLiteral("@@ KILL ME ");
// How long the child may take for its steps before the parent gives up on it.
const int childPatience = 600000;

// The SQLite store with its write-ahead log and shared-memory files; a copy without the log would
// miss writes not yet checkpointed into the main file.
const QStringList storeSuffixes = { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") };

// QFile::copy will not overwrite an existing file, so each target is removed first. A suffix
// missing at the source is still removed at the target, so an old log never pairs with a new main
// file.
void copyStoreFiles(const QString& from, const QString& to)
{
    for (const QString& suffix : storeSuffixes) {
        QFile::remove(to + suffix);
        if (QFile::exists(from + suffix))
            QFile::copy(from + suffix, to + suffix);
    }
}

// Finds the row whose text is `text` in any column of the view's model, depth first.
QModelIndex findRow(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {})
{
    // Checks every column of a row before it descends into the children hanging off that row's
    // column 0. The first match wins, and an invalid index means no row holds the text.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            if (index.data().toString() == text)
                return index;
        }
        // Children are looked up under column 0 only, as item views hang a row's children there.
        const QModelIndex found = findRow(model, text, model.index(row, 0, parent));
        if (found.isValid())
            return found;
    }
    return {};
}

// A failed ASSERT in a void helper only returns from it. The caller's later steps then fail on
// their own checks.
void clickIndex(QAbstractItemView& view, const QModelIndex& index)
{
    ASSERT_TRUE(index.isValid());
    // Scrolls first so the index's visual rectangle lies inside the viewport where the click
    // lands.
    view.scrollTo(index);
    const QRect rect = view.visualRect(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace

// --- StoredLibrary ---

StoredLibrary::StoredLibrary(const QString& storePath)
{
    QString error;
    // If the model fails to load, the coordinator and context are never made, and all() answers an
    // empty list.
    m_model = ManagedObjectModel::modelWithContentsOfFile(QStringLiteral(":/Kitchora.model.json"), &error);
    if (!m_model)
        return;
    m_coordinator = std::make_unique<PersistentStoreCoordinator>(m_model.get());
    Error storeError;
    // The store is opened at the given path with no configuration name and no options. When this
    // fails the context stays unset, as above.
    if (!m_coordinator->addPersistentStoreWithType(
            PersistentStoreCoordinator::SQLiteStoreType, QString(), storePath, {}, &storeError))
        return;
    m_context = std::make_unique<ManagedObjectContext>();
    m_context->setPersistentStoreCoordinator(m_coordinator.get());
}

// The context was handed the coordinator's raw pointer, so it is destroyed first.
StoredLibrary::~StoredLibrary()
{
    m_context.reset();
    m_coordinator.reset();
}

QList<ManagedObject*> StoredLibrary::all(const QString& entity) const
{
    if (!m_context)
        return {};
    FetchRequest request = FetchRequest::fetchRequestWithEntityName(entity);
    Error error;
    // A failed fetch gives an empty list, and its error is dropped.
    return m_context->executeFetchRequest(request, &error).value_or(QList<ManagedObject*>());
}

// With several recipes of one name, the first in fetch order is answered; nullptr if there is
// none.
ManagedObject* StoredLibrary::recipeNamed(const QString& name) const
{
    for (ManagedObject* recipe : all(QStringLiteral("Recipe"))) {
        if (recipe->valueForKey(QStringLiteral("name")).toString() == name)
            return recipe;
    }
    return nullptr;
}

QStringList StoredLibrary::recipeNames() const
{
    QStringList names;
    for (ManagedObject* recipe : all(QStringLiteral("Recipe")))
        names.append(recipe->valueForKey(QStringLiteral("name")).toString());
    return names;
}

QStringList StoredLibrary::collectionNames() const
{
    QStringList names;
    for (ManagedObject* collection : all(QStringLiteral("RecipeCollection")))
        names.append(collection->valueForKey(QStringLiteral("name")).toString());
    return names;
}

QStringList StoredLibrary::itemTexts(ManagedObject* recipe, const QString& key)
{
    if (!recipe)
        return {};
    QList<ManagedObject*> items = recipe->objectsForKey(key);
    // The to-many relationship carries no order, so items are sorted by their stored "index". For
    // example, indexes 2, 0, 1 come out as 0, 1, 2.
    std::sort(items.begin(), items.end(), [](ManagedObject* a, ManagedObject* b) {
        return a->valueForKey(QStringLiteral("index")).toInt()
            < b->valueForKey(QStringLiteral("index")).toInt();
    });
    // Ingredient lines show their displayString; any other key, such as directions or notes, is
    // read through "text".
    const QString textKey
        = key == QStringLiteral("ingredients") ? QStringLiteral("displayString") : QStringLiteral("text");
    QStringList texts;
    for (ManagedObject* item : items)
        texts.append(item->valueForKey(textKey).toString());
    return texts;
}

// --- Journey ---

void Journey::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    ASSERT_TRUE(m_copies.isValid());
    // Set only in a killed run's child, where it makes home() the parent's folder so both
    // processes use one set of files.
    m_parentHome = qEnvironmentVariable(parentHomeVariable);
    // A new user: nothing in the data, settings or cache folders.
    const QDir folder(home());
    // The XDG folders point into the journey's home, so the program starts with no earlier data,
    // settings or cache.
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", folder.filePath(QStringLiteral("cache")).toUtf8());
    m_defaults.emplace();
    // The child reads the parent's settings file in place of its own fresh one.
    if (!m_parentHome.isEmpty())
        UserDefaults::setStandardUserDefaultsFile(qEnvironmentVariable(parentSettingsVariable));
    // Timers run on this clock, which moves only when settle or wait advances it.
    m_clock = std::make_unique<VirtualClock>();
}

QString Journey::home() const
{
    return m_parentHome.isEmpty() ? m_home.path() : m_parentHome;
}

QString Journey::journeyFolder(const QString& name) const
{
    const QString path = QDir(home()).filePath(QStringLiteral("journey/") + name);
    // canonicalFilePath is empty for a path that does not exist, so the folder is made first.
    QDir().mkpath(path);
    return QFileInfo(path).canonicalFilePath();
}

void Journey::TearDown()
{
    // The program goes first, and settle then delivers what its teardown posted, before the clock
    // it used is removed.
    m_program.reset();
    settle();
    m_clock.reset();
    m_defaults.reset();
    // The search engine lives as long as the process, as in the program; a list the journey closed
    // must not greet the next journey closed.
    SearchEngine& engine = SearchEngine::sharedSearchEngine();
    engine.localSearchResultsSeparator().setIsDisclosed(true);
    engine.webSearchResultsSeparator().setIsDisclosed(true);
}

void Journey::start()
{
    ASSERT_FALSE(m_program) << "the program is already running";
    KitchoraProgram::Options options;
    // Tests fill launchFiles, handedText, launchAlertAnswers and syncedFolder before start; these
    // go into the launch options.
    options.files = launchFiles;
    options.handedText = handedText;
    auto presenter = std::make_unique<RecordingPresenter>();
    presenter->libraryAnswers.enqueue(Presenter::LibraryChoice::Sample);
    // std::exchange empties the queued answers, so answers meant for one start are not offered
    // again at the next.
    for (const int answer : std::exchange(launchAlertAnswers, {}))
        presenter->alertAnswers.enqueue(answer);
    // The presenter is owned by the program through the options; this raw pointer is valid only
    // while m_program lives.
    m_presenter = presenter.get();
    options.presenter = std::move(presenter);
    options.catchSignals = true;
    // No event loop runs here to end: QCoreApplication::exit would only make every later modal
    // dialog of the test process return at once.
    options.exit = [](int) {};
    // The synced folder is both written to the defaults and answered by the folder chooser, so
    // either route finds the same path.
    if (!syncedFolder.isEmpty()) {
        UserDefaults::standardUserDefaults().setObject(
            syncedFolder, QStringLiteral("DBSyncedFolder kitchora"));
        // The lambda takes a copy of the path, not the member.
        const QString folder = syncedFolder;
        options.chooseSyncedFolder = [folder] { return folder; };
    }
    options.bus = bus;
    m_program = std::make_unique<KitchoraProgram>(std::move(options));
    // Takes the bus name, as the program does before anything else.
    ASSERT_FALSE(m_program->handOffToRunningProgram()) << "another program holds the bus name";
    m_program->launch();
    // The program's window is the one the user works in (the offscreen platform activates only the
    // first window a process shows).
    QApplication::setActiveWindow(&m_program->window());
    settle();
}

void Journey::settle()
{
    // Ten passes, because each step can start more work: a pool task posts a result, and that
    // result starts a timer, and so on. Work still posted after the tenth pass stays pending.
    for (int pass = 0; pass < 10; ++pass) {
        // Work handed to the thread pool (file reads, pictures) posts its results back here.
        QThreadPool::globalInstance()->waitForDone();
        // Advancing by zero fires only the timers already due.
        if (m_clock)
            m_clock->advance(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void Journey::wait(double seconds)
{
    settle();
    // The settle before this lets pending work arm its timers, so the jump in time reaches them.
    // The settle after delivers what fired.
    m_clock->advance(seconds);
    settle();
}

void Journey::quitByMenu()
{
    trigger(QStringLiteral("File"), QStringLiteral("Quit Kitchora"));
    settle();
    // The quit must have gone through before the program object is destroyed.
    ASSERT_TRUE(m_program->hasQuit());
    m_program.reset();
    settle();
}

void Journey::kill()
{
    settle();
    // The store is copied as the steps left it, before the program object is destroyed.
    const QString snapshot = m_copies.filePath(QStringLiteral("killed.recipedb"));
    copyStoreFiles(storePath(), snapshot);
    m_program.reset();
    // Whatever the program's destruction wrote is undone: the store goes back to the snapshot, as
    // a process killed at that moment would leave it.
    copyStoreFiles(snapshot, storePath());
}

void Journey::runAndKill(const std::function<void()>& steps)
{
    if (!m_parentHome.isEmpty()) {
        runUntilKilled(steps);
        return;
    }
    ASSERT_FALSE(m_program) << "the killed run starts the program itself";
    // The child reads the settings from the disk, as a new process does.
    UserDefaults::standardUserDefaults().synchronize();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child uses the parent's temporary home, not a fresh one of its own.
    environment.insert(QString::fromLatin1(parentHomeVariable), m_home.path());
    environment.insert(
        QString::fromLatin1(parentSettingsVariable), UserDefaults::standardUserDefaults().fileName());
    // The scratch folders of the killed child go with ours; it runs exactly this test, alone.
    const QString scratch = m_copies.filePath(QStringLiteral("child"));
    QDir().mkpath(scratch);
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    // Without these variables the child does not write over the parent's test report, and sharding
    // cannot filter this test out of its run.
    for (const char* variable : { "GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX" })
        environment.remove(QString::fromLatin1(variable));
    QProcess child;
    child.setProcessEnvironment(environment);
    // The same test binary is run with a filter that matches only the current test.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name())) });
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    QByteArray output;
    qsizetype marker = -1;
    qsizetype markerEnd = -1;
    // Output is read until a whole marker line has arrived. For example, with the marker at 100
    // and the next newline at 140, the data lies between the marker's end and 140. A wait that
    // runs past childPatience milliseconds, or a child that ends, stops the loop with markerEnd
    // still -1.
    while (markerEnd < 0 && child.waitForReadyRead(childPatience)) {
        output += child.readAllStandardOutput();
        marker = output.indexOf(killMarker);
        markerEnd = marker < 0 ? -1 : output.indexOf('\n', marker);
    }
    // SIGKILL: no handler, no quit sequence, no destructor runs.
    child.kill();
    child.waitForFinished(-1);
    output += child.readAllStandardOutput();
    // The tail of both streams is kept for the failure messages: at most 6000 bytes of standard
    // output and 3000 of standard error.
    const std::string shown = (output.right(6000) + child.readAllStandardError().right(3000)).toStdString();
    ASSERT_GE(markerEnd, 0) << "the killed run's steps did not finish:\n" << shown;
    // A SIGKILLed process reports a crash exit; a normal exit here would mean the child ended by
    // itself.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << shown;
    // The handed-over data is Base64 text, turned back into bytes and read with the same
    // QDataStream layout that killNow wrote.
    QByteArray handed = QByteArray::fromBase64(
        output.mid(marker + killMarker.size(), markerEnd - marker - killMarker.size()));
    QDataStream in(&handed, QIODevice::ReadOnly);
    in >> m_handedOver;
    // The next start reads the settings the kill left on the disk.
    UserDefaults::setStandardUserDefaultsFile(UserDefaults::standardUserDefaults().fileName());
}

void Journey::runUntilKilled(const std::function<void()>& steps)
{
    // In the child, the steps drive the program started inside them; then the state they left is
    // handed to the parent.
    steps();
    if (HasFailure()) {
        // The failures are printed; the parent shows them, and the lines after the kill are its own.
        std::fflush(stdout);
        std::_Exit(1);
    }
    // Pending work is delivered first, so the kill finds the program as a user would have left it.
    settle();
    killNow();
}

void Journey::killNow()
{
    QByteArray handed;
    QDataStream out(&handed, QIODevice::WriteOnly);
    out << m_handedOver;
    // The leading newline starts the marker on a fresh line after any partial output. The trailing
    // newline ends the data for the parent's search, and the flush pushes it through the pipe at
    // once.
    std::printf("\n%s%s\n", killMarker.constData(), handed.toBase64().constData());
    std::fflush(stdout);
    // The program stays as the steps left it until the parent's SIGKILL; should the parent end
    // first, its end of our standard input closes and this run ends without going on.
    char byte = 0;
    // read returns 0 once the parent's end of the pipe closes. Until then the process blocks here,
    // doing nothing.
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    std::_Exit(3);
}

MainWindow& Journey::window()
{
    return m_program->window();
}
KitchoraController& Journey::controller()
{
    return m_program->controller();
}
RecipeController& Journey::page()
{
    return m_program->recipePage().controller();
}

RVTextView& Journey::pageText()
{
    RVRecipeView* view = page().recipeView();
    EXPECT_TRUE(view && view->textView());
    return *view->textView();
}

// The first top-level menu whose stripped title matches and that has a menu of its own is
// searched. aboutToShow is emitted as if it opened.
QAction* Journey::menuAction(const QString& menu, const QString& item)
{
    for (QAction* top : window().menuBar()->actions()) {
        if (plain(top->text()) != menu || !top->menu())
            continue;
        // Menus fill or enable their items as they open.
        emit top->menu()->aboutToShow();
        // The first item whose stripped text matches is answered; with no match, a non-fatal
        // failure is added and nullptr comes back.
        for (QAction* action : top->menu()->actions()) {
            if (plain(action->text()) == item)
                return action;
        }
    }
    ADD_FAILURE() << "no menu item " << menu.toStdString() << " > " << item.toStdString();
    return nullptr;
}

// Of the Recipe menu's visible items that start with "Convert to", the last one is kept. The text
// is compared with any '&' still in it.
QAction* Journey::convertUnitsAction()
{
    QAction* convert = nullptr;
    for (QAction* top : window().menuBar()->actions()) {
        if (plain(top->text()) != QStringLiteral("Recipe") || !top->menu())
            continue;
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions()) {
            if (action->isVisible() && action->text().startsWith(QStringLiteral("Convert to")))
                convert = action;
        }
    }
    if (!convert)
        ADD_FAILURE() << "no Recipe > Convert to … units";
    return convert;
}

QAction* Journey::submenuAction(const QString& menu, const QString& submenu, const QString& item)
{
    // A missing submenu has already reported its failure inside menuAction, so nullptr comes back
    // with no second message.
    QAction* parent = menuAction(menu, submenu);
    if (!parent || !parent->menu())
        return nullptr;
    emit parent->menu()->aboutToShow();
    for (QAction* action : parent->menu()->actions()) {
        if (plain(action->text()) == item)
            return action;
    }
    ADD_FAILURE() << "no item " << menu.toStdString() << " > " << submenu.toStdString() << " > "
                  << item.toStdString();
    return nullptr;
}

QStringList Journey::shownGroceryLists()
{
    EXPECT_FALSE(window().groceryListsTableHidden()) << "the Grocery Lists pane is not shown";
    QStringList names;
    // Only column 0 of each top-level row is read.
    const QAbstractItemModel* model = window().groceryListPane()->listsTableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

void Journey::trigger(const QString& menu, const QString& item)
{
    // A missing or disabled item stops the helper before anything is triggered.
    QAction* action = menuAction(menu, item);
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->isEnabled()) << item.toStdString() << " is disabled";
    action->trigger();
    settle();
}

void Journey::clickRecipe(const QString& name)
{
    // A name with no row gives an invalid index, which clickIndex turns into a failure.
    RecipeTableView* list = window().recipeTableView();
    ASSERT_TRUE(list && list->model());
    clickIndex(*list, findRow(*list->model(), name));
    settle();
}

void Journey::clickCollection(const QString& name)
{
    QAbstractItemView* list = window().collectionsOutlineView();
    ASSERT_TRUE(list && list->model());
    clickIndex(*list, findRow(*list->model(), name));
    settle();
}

QStringList Journey::recipeListNames()
{
    QStringList names;
    const RecipeListModel& model = window().recipesModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        if (ManagedObject* recipe = model.recipeAt(row))
            names.append(recipe->valueForKey(QStringLiteral("name")).toString());
    }
    return names;
}

void Journey::clickButton(const QString& toolTip)
{
    for (QAbstractButton* button : window().findChildren<QAbstractButton*>()) {
        // The first button in child order whose tool tip or stripped text matches is pressed.
        if (button->toolTip() == toolTip || plain(button->text()) == toolTip) {
            ASSERT_TRUE(button->isEnabled()) << toolTip.toStdString() << " is disabled";
            QTest::mouseClick(button, Qt::LeftButton);
            settle();
            return;
        }
    }
    FAIL() << "no button " << toolTip.toStdString();
}

void Journey::placeCursorAfter(const QString& text)
{
    // The page finishes opening the card for editing (and places its own caret) first.
    settle();
    RVTextView& view = pageText();
    const QString shown = view.page().textStorage().string();
    const qsizetype at = shown.indexOf(text);
    ASSERT_GE(at, 0) << "the page does not show " << text.toStdString();
    // Where a user clicks: on the right half of the line's last character, scrolled into view.
    const QRectF last = view.textLayout().boundingRectForRange({ at + text.length() - 1, 1 });
    // The line is scrolled to sit 40 pixels below the top of the view.
    view.verticalScrollBar()->setValue(int(last.top()) - 40);
    // Layout coordinates become viewport ones by subtracting the scroll offsets. The point is
    // pushed right into the character's right half: a character at x 100 with width 10 has its
    // center at 105, and the click goes to 108, so the caret lands after it.
    const QPointF inView = last.center() + QPointF(last.width() * 0.3, 0)
        - QPointF(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    view.setFocus();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, inView.toPoint());
    settle();
    // For example, "flour" found at 12 must leave the caret at 17.
    ASSERT_EQ(view.page().selectedRange().location, at + text.length())
        << "the click put the caret elsewhere " << last.x() << "," << last.y() << " " << last.width() << "x"
        << last.height() << " view " << view.width() << "x" << view.height() << " visible "
        << view.isVisible() << " at " << inView.x() << "," << inView.y() << " index "
        << view.textLayout().characterIndexForPoint(last.center());
}

void Journey::retypeWord(const QString& recipe, const QString& word, const QString& replacement)
{
    clickRecipe(recipe);
    trigger(QStringLiteral("Recipe"), QStringLiteral("Edit Recipe"));
    ASSERT_TRUE(page().editable());
    ASSERT_NO_FATAL_FAILURE(placeCursorAfter(word));
    // One Backspace per character removes the word right before the caret, that is, its first
    // occurrence on the page.
    for (qsizetype i = 0; i < word.length(); ++i)
        pressOnPage(Qt::Key_Backspace);
    typeOnPage(replacement);
}

void Journey::typeOnPage(const QString& text)
{
    RVTextView& view = pageText();
    view.setFocus();
    for (const QChar character : text) {
        // Newline and tab go out as the Return and Tab keys a user presses for them.
        if (character == QLatin1Char('\n'))
            QTest::keyClick(&view, Qt::Key_Return);
        else if (character == QLatin1Char('\t'))
            QTest::keyClick(&view, Qt::Key_Tab);
        else
            QTest::keyClicks(&view, QString(character));
    }
    settle();
}

void Journey::pressOnPage(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&pageText(), static_cast<Qt::Key>(key), modifiers);
    settle();
}

void Journey::chooseFromPageMenu(
    const QString& text, const QString& item, std::function<void(QDialog&)> sheet)
{
    RVTextView& view = pageText();
    const qsizetype at = view.toPlainText().indexOf(text);
    ASSERT_GE(at, 0) << "the page does not show " << text.toStdString();
    const QRectF rect = view.textLayout().boundingRectForRange({ at, 1 });
    view.verticalScrollBar()->setValue(int(rect.top()) - 40);
    const QPoint point
        = (rect.center() - QPointF(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()))
              .toPoint();
    bool chosen = false;
    bool sheetShown = false;
    // sendEvent below opens the menu, which runs its own event loop. This zero timer fires inside
    // that loop while the menu is up. The last item whose stripped text matches is kept.
    QTimer::singleShot(0, &view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* action = nullptr;
        for (QAction* candidate : menu ? menu->actions() : QList<QAction*>()) {
            if (QString(candidate->text()).remove(u'&') == item)
                action = candidate;
        }
        // An item that is missing or disabled closes the menu and leaves chosen false, which the
        // assertion below reports.
        if (!action || !action->isEnabled()) {
            if (menu)
                menu->close();
            return;
        }
        chosen = true;
        // Armed before the click: the chosen item may open a modal dialog with its own loop, and
        // this timer then runs sheet on it from inside.
        QTimer::singleShot(0, &view, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            sheetShown = true;
            sheet(*dialog);
        });
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    // What the window system sends for a right click there.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
    // Returns only once the menu, and any dialog it opened, have closed.
    QCoreApplication::sendEvent(view.viewport(), &event);
    settle();
    ASSERT_TRUE(chosen) << "the page's menu on " << text.toStdString() << " offers no " << item.toStdString();
    ASSERT_TRUE(sheetShown) << item.toStdString() << " showed no sheet";
}

QMap<QString, bool> Journey::useContextMenu(
    QWidget* viewport, QPoint point, const QString& item, std::function<void()> chosen)
{
    QMap<QString, bool> items;
    // The menu runs its own event loop: the item is chosen from inside it, as a user's click.
    QTimer::singleShot(0, viewport, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // The keys are the raw item texts, with any '&' kept, each mapped to whether it is
            // enabled. Separators are left out.
            items.insert(action->text(), action->isEnabled());
            if (action->text() == item && action->isEnabled())
                found = action;
        }
        if (!found) {
            menu->close();
            return;
        }
        // The callback runs before the item is activated with Return, while the menu is still
        // open.
        if (chosen)
            chosen();
        menu->setActiveAction(found);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &event);
    settle();
    return items;
}

QString Journey::storePath() const
{
    return KitchoraController::storePath();
}

std::unique_ptr<StoredLibrary> Journey::readStore()
{
    settle();
    // Each reading gets its own numbered copy, so a library read earlier stays open on files that
    // do not change.
    const QString copy = m_copies.filePath(QStringLiteral("read%1.recipedb").arg(++m_copyCount));
    copyStoreFiles(storePath(), copy);
    // The objects answered belong to this library; they stay valid only while the returned pointer
    // lives.
    auto library = std::make_unique<StoredLibrary>(copy);
    EXPECT_TRUE(library->isOpen()) << "the store at " << storePath().toStdString() << " does not open";
    return library;
}

QWidget* Journey::showImportWindow(int width, int height)
{
    trigger(QStringLiteral("File"), QStringLiteral("Import…"));
    QWidget* window = ImportWindowDriving::shownImportWindow();
    // Answers nullptr when no window showed, without resizing anything.
    if (window)
        window->resize(width, height);
    settle();
    return window;
}

ManagedObject* Journey::importQuitAndFind(const QString& name, std::unique_ptr<StoredLibrary>& store)
{
    QWidget* window = ImportWindowDriving::shownImportWindow();
    QPushButton* import = window ? ImportWindowDriving::importButtonIn(*window) : nullptr;
    EXPECT_TRUE(import && import->isEnabled()) << "Import is not enabled";
    if (!import)
        return nullptr;
    import->click();
    settle();
    quitByMenu();
    // The store is handed out through the parameter because the recipe answered belongs to it, and
    // it must outlive the use of that pointer.
    store = readStore();
    ManagedObject* recipe = store->recipeNamed(name);
    EXPECT_TRUE(recipe) << "stored: " << store->recipeNames().join(u',').toStdString();
    return recipe;
}

std::unique_ptr<StoredLibrary> Journey::readSampleLibrary()
{
    const QString copy = m_copies.filePath(QStringLiteral("sample%1.recipedb").arg(++m_copyCount));
    copyStoreFiles(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("DefaultDatabase.recipedb")),
        copy);
    auto library = std::make_unique<StoredLibrary>(copy);
    EXPECT_TRUE(library->isOpen()) << "the sample library does not open";
    return library;
}

void Journey::openCardFileByMenu(const QString& path)
{
    presenter().openAnswers.enqueue(QStringList { path });
    trigger(QStringLiteral("File"), QStringLiteral("Open…"));
    // Polls for up to 1000 settle rounds while the card file import runs; the assertion reports
    // one still running after that.
    for (int pass = 0; pass < 1000 && controller().runningCardFileImport(); ++pass)
        settle();
    ASSERT_FALSE(controller().runningCardFileImport());
}

void Journey::openInImportWindow(QWidget& importWindow, const QString& path)
{
    bool answered = false;
    // Clicking Open… blocks inside the file dialog's own event loop, so the answer is armed
    // beforehand as a zero timer. It picks the path and accepts the dialog from inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
        answered = true;
    });
    QPushButton* open = nullptr;
    // The last button labelled "Open…" in child order is the one clicked.
    for (QPushButton* button : importWindow.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Open…"))
            open = button;
    }
    ASSERT_TRUE(open) << "the import window has no Open… button";
    open->click();
    settle();
    ASSERT_TRUE(answered) << "no file dialog came up";
}

void Journey::doubleTheYield(const QString& yield)
{
    chooseFromPageMenu(yield, QStringLiteral("Change Yield of Recipe…"), [](QDialog& sheet) {
        auto* factors = sheet.findChild<QComboBox*>();
        // When the sheet has no combo box or no "Double" entry, nothing is chosen.
        const int twice = factors ? factors->findText(QStringLiteral("Double")) : -1;
        if (twice < 0)
            return;
        factors->setCurrentIndex(twice);
        // setCurrentIndex does not emit activated, which a user's choice does, so it is emitted
        // here for the sheet to react as it would to a user.
        emit factors->activated(twice);
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            if (button->text().remove(u'&') == QStringLiteral("Change"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
}
