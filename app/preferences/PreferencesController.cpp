/*
 * Builds the preferences window from four panes, General, Substitutions, Units and Sharing, on top
 * of DBPrefsWindowController. windowDidLoad builds the panes once, setupToolbar registers them in
 * that order on each showing, and showPane opens the window on a chosen pane. The General pane
 * writes settings through UserDefaults and PreferencesDefaults and is read back by
 * refreshGeneralPane, which also runs on measurement-system notifications and on the username
 * editor's progress. The Sharing pane follows the Dropbox service's state. Sheets and alerts go
 * through the Presenter, ingredients through the controller's managed object context, and the
 * instance built last is reachable through sharedPreferencesController.
 */
#include "PreferencesController.h"

#include "DropboxService.h"
#include "HaveItList.h"
#include "KitchoraController.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "MeasurementUnit.h"
#include "PreferencesDefaults.h"
#include "Presenter.h"
#include "RecipeIngredientMO.h"
#include "RecipeMO.h"
#include "SubstitutionPreferencesController.h"
#include "Theming.h"
#include "UnitsEngine.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// The instance built last; cleared only when that same instance is destroyed.
PreferencesController* g_shared = nullptr;

// Each label is the pane's toolbar identifier, its window title and its object name.
const QString kGeneral = QStringLiteral("General");
const QString kSubstitutions = QStringLiteral("Substitutions");
const QString kUnits = QStringLiteral("Units");
const QString kSharing = QStringLiteral("Sharing");

// Panes are at least this wide, so the toolbar fits above each.
constexpr int kMinimumPaneWidth = 520;

// E.g. a pane that adjusts to 430×300 becomes 520×300; a wider one keeps its width.
void sizePane(QWidget* pane)
{
    pane->adjustSize();
    pane->resize(std::max(pane->width(), kMinimumPaneWidth), pane->height());
}

} // namespace

PreferencesController::PreferencesController(KitchoraController& controller, Presenter& presenter,
    std::function<void()> showHiddenDevices, QObject* parent)
    : DBPrefsWindowController(parent)
    , m_controller(controller)
    , m_presenter(presenter)
    , m_showHiddenDevices(std::move(showHiddenDevices))
{
    // The first hook shows or hides the progress bar as a username request runs and refreshes the
    // pane; the second reports a failed connection. Both can run before the panes exist, which the
    // null checks allow for.
    m_usernameEditor = std::make_unique<UsernameEditor>(controller.cloudAccount(),
        UsernameEditor::Hooks { [this](bool running) {
                                   if (m_usernameProgress)
                                       m_usernameProgress->setVisible(running);
                                   refreshGeneralPane();
                               },
            [this] { showConnectionAlert(); } });
    // A default measurement system is set before any pane reads it.
    PreferencesDefaults::ensureDefaultMeasurementSystem();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Kept in members so the observers last as long as the controller. Notifications can come
    // before the window is built, which is why refreshGeneralPane and updateDropboxViews return
    // early without their widgets.
    m_measurementObserver = ScopedObserver(center,
        center.addObserver(KRDefaultMeasurementSystemDidChange, nullptr,
            [this](const Notification&) { refreshGeneralPane(); }));
    m_dropboxObserver = ScopedObserver(center,
        center.addObserver(DBAuthHelperOSXStateChangedNotification, nullptr,
            [this](const Notification&) { updateDropboxViews(); }));
    // sharedPreferencesController answers this instance from here on.
    g_shared = this;
}

PreferencesController::~PreferencesController()
{
    if (g_shared == this)
        g_shared = nullptr;
}

PreferencesController* PreferencesController::sharedPreferencesController()
{
    return g_shared;
}

QString PreferencesController::supportEmailAddress()
{
    return QStringLiteral("support@kitchora.org");
}

void PreferencesController::windowDidLoad()
{
    // Runs once, when the window is first built; the panes are parented to the content widget, so
    // they go with the window.
    m_generalPane = makeGeneralPane();
    m_substitutions = std::make_unique<SubstitutionPreferencesController>(m_controller, m_presenter);
    m_substitutionsPane = m_substitutions->view();
    m_unitsPane = makeUnitsPane();
    m_sharingPane = makeSharingPane();
    for (QWidget* pane : { m_generalPane, m_substitutionsPane, m_unitsPane, m_sharingPane }) {
        pane->setParent(contentSubview());
        pane->hide();
        // Each pane is sized while hidden, before it is first registered or shown.
        sizePane(pane);
    }
    // Fills the General controls and the Sharing status from the stored settings.
    refreshGeneralPane();
    updateDropboxViews();
}

void PreferencesController::setupToolbar()
{
    // The first registered, General, is the pane showWindow opens on.
    addView(m_generalPane, kGeneral, QIcon::fromTheme(QStringLiteral("preferences-system")));
    addView(m_substitutionsPane, kSubstitutions, QIcon::fromTheme(QStringLiteral("view-refresh")));
    addView(m_unitsPane, kUnits, QIcon::fromTheme(QStringLiteral("accessories-calculator")));
    addView(m_sharingPane, kSharing, QIcon::fromTheme(QStringLiteral("folder-remote")));
}

void PreferencesController::showPane(const QString& identifier)
{
    // showWindow opens on General; a different identifier then switches without animation. An
    // unknown one leaves General showing.
    showWindow();
    if (!identifier.isEmpty())
        displayViewForIdentifier(identifier, false);
}

// --- General pane ---

QWidget* PreferencesController::makeGeneralPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(kGeneral);
    auto* form = new QFormLayout(pane);

    m_measurementSystem = new QComboBox;
    // Item data holds the system as qint64, so findData in refreshGeneralPane can find the stored
    // value.
    m_measurementSystem->addItem(tr("Metric"), qint64(MeasurementUnit::SystemMetric));
    m_measurementSystem->addItem(tr("US"), qint64(MeasurementUnit::SystemUS));
    // activated fires only on a user's choice, not on setCurrentIndex in refreshGeneralPane, so a
    // refresh never writes the setting back.
    connect(m_measurementSystem, &QComboBox::activated, this, [this](int index) {
        setDefaultMeasurementSystem(m_measurementSystem->itemData(index).toLongLong());
    });
    form->addRow(tr("Measurement system:"), m_measurementSystem);
    // What the system changes is said beside it: recipes keep their units until asked.
    m_measurementSystemNote = new QLabel(tr("Convert to… on the recipe page converts into this system, "
                                            "and new grocery list amounts are written in it. Recipes keep "
                                            "their own units until you convert them."));
    m_measurementSystemNote->setWordWrap(true);
    form->addRow(QString(), m_measurementSystemNote);
    m_convertLines = new QCheckBox(tr("Convert ingredient lines as they are typed or imported"));
    // clicked fires only on a user's click, not on setChecked, so refreshing does not store the
    // value again.
    connect(m_convertLines, &QCheckBox::clicked, this, [](bool checked) {
        UserDefaults::standardUserDefaults().setBool(checked, KRConvertUnitsToDefaultMeasurementSystem);
    });
    form->addRow(QString(), m_convertLines);

    m_theming = new QCheckBox(tr("Use themed windows"));
    connect(m_theming, &QCheckBox::clicked, this, [this](bool checked) { changeTheming(checked); });
    form->addRow(QString(), m_theming);

    auto* user = new QHBoxLayout;
    m_usernameLabel = new QLabel;
    m_usernameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    user->addWidget(m_usernameLabel, 1);
    m_usernameProgress = new QProgressBar;
    // A 0–0 range makes a busy indicator rather than a percentage.
    m_usernameProgress->setRange(0, 0);
    m_usernameProgress->setMaximumWidth(60);
    m_usernameProgress->setTextVisible(false);
    m_usernameProgress->hide();
    user->addWidget(m_usernameProgress);
    auto* edit = new QPushButton(tr("Edit…"));
    connect(edit, &QPushButton::clicked, this, [this] { editUsername(); });
    user->addWidget(edit);
    auto* onlineHelp = new QToolButton;
    onlineHelp->setText(QStringLiteral("?"));
    onlineHelp->setToolTip(tr("Help on the online recipe service"));
    connect(onlineHelp, &QToolButton::clicked, this, [this] { showOnlineDatabaseHelp(); });
    user->addWidget(onlineHelp);
    form->addRow(tr("Online user name:"), user);

    auto* haveIt = new QVBoxLayout;
    m_haveItTable = new QListWidget;
    m_haveItTable->setMinimumHeight(120);
    haveIt->addWidget(m_haveItTable);
    auto* haveItButtons = new QHBoxLayout;
    auto* add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setToolTip(tr("Add an ingredient you always have"));
    connect(add, &QToolButton::clicked, this, [this] { startAddHaveIt(); });
    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("−"));
    remove->setToolTip(tr("Remove the selected ingredient from the list"));
    connect(remove, &QToolButton::clicked, this, [this] {
        // Rows match m_haveIt because reloadHaveItList fills both in the same order; -1 when
        // nothing is selected.
        const int row = m_haveItTable->currentRow();
        if (row >= 0 && row < m_haveIt.size())
            removeIngredientHaveIt(m_haveIt.at(row));
    });
    haveItButtons->addWidget(add);
    haveItButtons->addWidget(remove);
    haveItButtons->addStretch(1);
    haveIt->addLayout(haveItButtons);
    form->addRow(tr("Ingredients I always have:"), haveIt);

    auto* bottom = new QHBoxLayout;
    auto* reset = new QPushButton(tr("Reset Warnings"));
    connect(reset, &QPushButton::clicked, this, [this] { resetWarnings(); });
    bottom->addWidget(reset);
    bottom->addStretch(1);
    auto* help = new QToolButton;
    help->setText(QStringLiteral("?"));
    help->setToolTip(tr("Help"));
    connect(help, &QToolButton::clicked, this, [this] { showPrefsHelp(); });
    bottom->addWidget(help);
    form->addRow(bottom);
    return pane;
}

void PreferencesController::refreshGeneralPane()
{
    if (!m_measurementSystem)
        return;
    // If the stored system has no item, the combo keeps its current choice.
    const int index = m_measurementSystem->findData(PreferencesDefaults::defaultMeasurementSystem());
    if (index >= 0)
        m_measurementSystem->setCurrentIndex(index);
    m_theming->setChecked(UserDefaults::standardUserDefaults().boolForKey(KRThemedWindows));
    m_convertLines->setChecked(
        UserDefaults::standardUserDefaults().boolForKey(KRConvertUnitsToDefaultMeasurementSystem));
    const QString name = UsernameEditor::currentUsername();
    m_usernameLabel->setText(name.isEmpty() ? tr("(none)") : name);
    // Progress follows the editor, so a request still running when the pane is refreshed keeps its
    // indicator.
    m_usernameProgress->setVisible(m_usernameEditor->inProgress());
    // Reloaded with nothing selected.
    reloadHaveItList();
}

void PreferencesController::setDefaultMeasurementSystem(qint64 system)
{
    PreferencesDefaults::setDefaultMeasurementSystem(system, this);
}

void PreferencesController::changeTheming(bool themed)
{
    PreferencesDefaults::changeTheming(themed, this);
}

void PreferencesController::resetWarnings()
{
    PreferencesDefaults::resetWarnings();
}

void PreferencesController::showPrefsHelp()
{
    showHelpAnchor(QStringLiteral("helpTopic40"));
}

void PreferencesController::showOnlineDatabaseHelp()
{
    showHelpAnchor(QStringLiteral("helpTopic39"));
}

void PreferencesController::showHelpAnchor(const QString& anchor)
{
    if (!m_helpWindow) {
        m_helpWindow = new QTextBrowser;
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_helpWindow->setWindowTitle(tr("Kitchora Help"));
        m_helpWindow->setOpenExternalLinks(true);
        m_helpWindow->resize(640, 560);
    }
    // The help page comes from Qt resources; the fragment picks the topic within it.
    QUrl page(QStringLiteral("qrc:/help/index.html"));
    page.setFragment(anchor);
    m_helpWindow->setSource(page);
    m_helpWindow->show();
    m_helpWindow->raise();
}

// --- Have-it list ---

QList<ManagedObject*> PreferencesController::haveItIngredients() const
{
    // The list as last loaded by reloadHaveItList, not a fresh query.
    return m_haveIt;
}

void PreferencesController::reloadHaveItList(ManagedObject* selected)
{
    if (!m_haveItTable)
        return;
    // Reloaded from the context, then the widget is cleared and refilled in the same order.
    m_haveIt = HaveItList::haveItIngredients(m_controller.managedObjectContext());
    m_haveItTable->clear();
    for (ManagedObject* ingredient : std::as_const(m_haveIt))
        m_haveItTable->addItem(ingredient->valueForKey(QStringLiteral("name")).toString());
    // With no selection, or one not in the list, no row is made current.
    const qsizetype row = m_haveIt.indexOf(selected);
    if (row >= 0) {
        m_haveItTable->setCurrentRow(int(row));
        m_haveItTable->scrollToItem(m_haveItTable->item(int(row)));
    }
}

ManagedObject* PreferencesController::askForIngredient(bool markHaveIt)
{
    // Asks until a name is accepted or the sheet is cancelled, which answers null.
    for (;;) {
        const std::optional<QString> name
            = m_presenter.runAddIngredientSheet(&KitchoraController::completionForPartialString);
        if (!name)
            return nullptr;
        // markHaveIt decides whether the ingredient joins the have-it list; substitutions add it
        // without the mark.
        if (ManagedObject* ingredient
            = HaveItList::addIngredient(*name, m_controller.managedObjectContext(), markHaveIt))
            return ingredient;
        // An empty name is refused and the sheet asks again.
        m_presenter.beep();
    }
}

void PreferencesController::startAddHaveIt()
{
    if (ManagedObject* ingredient = askForIngredient(true))
        reloadHaveItList(ingredient);
}

void PreferencesController::startAddIngredient()
{
    // The new ingredient is selected in the substitutions pane, if it has been built.
    if (ManagedObject* ingredient = askForIngredient(false)) {
        if (m_substitutions)
            m_substitutions->reloadIngredients(ingredient);
    }
}

void PreferencesController::removeIngredientHaveIt(ManagedObject* ingredient)
{
    // Afterwards the list reloads with nothing selected.
    HaveItList::removeIngredientHaveIt(ingredient, m_controller.managedObjectContext());
    reloadHaveItList();
}

// --- User name ---

void PreferencesController::editUsername()
{
    // The starting name is passed on so the editor can compare it with what the sheet answers.
    const QString starting = UsernameEditor::currentUsername();
    const Presenter::UsernameSheetAnswer answer = m_presenter.runEditUsernameSheet(starting);
    // A lost username only shows how to get it back; the editor is not called.
    if (answer.returnCode == Presenter::kSheetLostUsername) {
        lostUsername();
        return;
    }
    // The editor acts on the answer; a refresh then shows the resulting name and progress.
    m_usernameEditor->didEndEditSheet(answer.returnCode, starting, answer.name);
    refreshGeneralPane();
}

void PreferencesController::lostUsername()
{
    if (m_usernameProgress)
        m_usernameProgress->hide();
    // The request's progress bar is hidden before the alert.
    m_presenter.runAlert(tr("Username Retrieval") + QStringLiteral("\n\n")
            + QStringLiteral("%1 %2.").arg(
                tr("To retreive your username, email us at"), supportEmailAddress()),
        { tr("OK") });
}

void PreferencesController::showConnectionAlert()
{
    m_presenter.runAlert(tr("Unable to establish a connection to the server.") + QStringLiteral("\n\n")
            + QStringLiteral("%1 %2.").arg(
                tr("Please try again later.  For further assistance contact us at"), supportEmailAddress()),
        { tr("OK") });
}

void PreferencesController::beginFirstSubmitUsernameSheet(ManagedObject* recipe)
{
    const Presenter::UsernameSheetAnswer answer = m_presenter.runFirstSubmitUsernameSheet();
    // "Never share" turns auto-sharing off only when the sheet came from submitting a recipe;
    // without a recipe, nothing is stored.
    if (answer.returnCode == Presenter::kSheetNeverShare) {
        if (recipe)
            UserDefaults::standardUserDefaults().setBool(false, KRAutoShareRecipes);
        return;
    }
    // Any other answer, such as a cancel, does nothing.
    if (answer.returnCode != Presenter::kSheetSave)
        return;
    const QString name = answer.name.trimmed();
    if (name.isEmpty()) {
        // The service takes no empty name: nothing is created and nothing shared.
        m_presenter.beep();
        return;
    }
    // The name is stored before the account is created, so the pane shows it while the request
    // runs.
    UserDefaults::standardUserDefaults().setObject(name, KROnlineUsername);
    // Only the ID is kept: the recipe is fetched again from the context when the request answers,
    // as it may be gone by then.
    const ManagedObjectID recipeID = recipe ? recipe->objectID() : ManagedObjectID();
    // The QPointer lets the callback do nothing if the controller is destroyed before the request
    // answers.
    QPointer<PreferencesController> self(this);
    m_usernameEditor->createUsername([self, recipeID](bool created) {
        if (!self || !created || recipeID.isNull())
            return;
        ManagedObjectContext* context = self->m_controller.managedObjectContext();
        ManagedObject* shared = context ? context->existingObjectWithID(recipeID) : nullptr;
        // Uploaded only if the object still exists, is not deleted and is a recipe, using its own
        // share flag.
        if (shared && !shared->isDeleted() && dynamic_cast<RecipeMO*>(shared))
            self->m_controller.cloudAccount().uploadRecipe(
                shared, shared->valueForKey(QStringLiteral("share")).toBool());
    });
    // Shows the new name and the request's progress.
    refreshGeneralPane();
}

// --- Units pane ---

QWidget* PreferencesController::makeUnitsPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(kUnits);
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(new QLabel(tr("Units of measure Kitchora recognises:")));
    // Read-only table of three columns, one row per unit in the engine, filled once when the pane
    // is built.
    m_unitsTable = new QTableWidget(0, 3);
    m_unitsTable->setHorizontalHeaderLabels({ tr("Name"), tr("Abbreviations"), tr("System") });
    m_unitsTable->horizontalHeader()->setStretchLastSection(true);
    m_unitsTable->verticalHeader()->hide();
    m_unitsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_unitsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_unitsTable->setMinimumHeight(280);
    const QList<MeasurementUnitPtr>& units = UnitsEngine::defaultEngine().units();
    m_unitsTable->setRowCount(int(units.size()));
    for (int row = 0; row < units.size(); ++row) {
        const MeasurementUnit& unit = *units.at(row);
        // A unit of any other system shows an empty System cell.
        const QString system = unit.system() == MeasurementUnit::SystemMetric ? tr("Metric")
            : unit.system() == MeasurementUnit::SystemUS                      ? tr("US")
                                                                              : QString();
        m_unitsTable->setItem(row, 0, new QTableWidgetItem(unit.name()));
        m_unitsTable->setItem(row, 1, new QTableWidgetItem(unit.abbreviations().join(QStringLiteral(", "))));
        m_unitsTable->setItem(row, 2, new QTableWidgetItem(system));
    }
    // Only the name column is fitted; the last column stretches to fill the rest.
    m_unitsTable->resizeColumnToContents(0);
    layout->addWidget(m_unitsTable, 1);
    return pane;
}

// --- Sharing pane ---

QWidget* PreferencesController::makeSharingPane()
{
    auto* pane = new QWidget;
    pane->setObjectName(kSharing);
    auto* layout = new QVBoxLayout(pane);
    auto* title = new QLabel(tr("Share recipes and grocery lists with your other devices through a folder "
                                "that a sync client (Dropbox, Nextcloud, Syncthing…) keeps."));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    // The status text and button label are set by updateDropboxViews from the link state.
    m_dropboxStatusLabel = new QLabel;
    row->addWidget(m_dropboxStatusLabel, 1);
    m_dropboxLinkButton = new QPushButton;
    connect(m_dropboxLinkButton, &QPushButton::clicked, this, [this] { linkUnlinkDropboxAction(); });
    row->addWidget(m_dropboxLinkButton);
    layout->addLayout(row);
    auto* hidden = new QPushButton(tr("Show Hidden Devices"));
    connect(hidden, &QPushButton::clicked, this, [this] { showHiddenDevices(); });
    auto* hiddenRow = new QHBoxLayout;
    hiddenRow->addWidget(hidden);
    hiddenRow->addStretch(1);
    layout->addLayout(hiddenRow);
    layout->addStretch(1);
    pane->setMinimumHeight(160);
    return pane;
}

void PreferencesController::updateDropboxViews()
{
    // Does nothing until the Sharing pane is built.
    if (!m_dropboxLinkButton)
        return;
    const bool linked = m_controller.dropbox().isLinked();
    m_dropboxLinkButton->setText(linked ? tr("Stop Sharing") : tr("Choose Synced Folder…"));
    m_dropboxStatusLabel->setText(
        linked ? tr("Sharing through the synced folder") : tr("Not using a synced folder"));
}

void PreferencesController::linkUnlinkDropboxAction()
{
    DropboxService& dropbox = m_controller.dropbox();
    // Unlinked: authentication starts. Linked: the service's own folder is deleted and the link
    // dropped, and the views are updated when it reports back, if the controller still exists.
    if (!dropbox.isLinked()) {
        // The state notification refreshes the views.
        dropbox.authenticate();
        return;
    }
    QPointer<PreferencesController> self(this);
    dropbox.deleteOwnFolderAndUnlink([self] {
        if (self)
            self->updateDropboxViews();
    });
}

void PreferencesController::showHiddenDevices()
{
    // The callback given at construction is optional; without it the button does nothing.
    if (m_showHiddenDevices)
        m_showHiddenDevices();
}
