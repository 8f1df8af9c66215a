/*
 * Runs a window-modal dialog that walks the user through posting a recipe, one page of a stacked
 * widget at a time: platform choice, preview with an editable template, WordPress sign-in, or HTML
 * to copy. blog() must be called to set the recipe and open the dialog; every way of closing runs
 * didEndSheet, which saves an edited template and forgets the recipe. The template is rendered by
 * m_generator into the preview and into the post. Posting to WordPress goes through
 * WordPressService asynchronously; its outcome is held in m_postError, m_keyringNote, m_postedLink
 * and m_postPending, which updateUI alone turns into what the sign-in page shows.
 */
#include "BlogController.h"

#include "AGKeychain.h"
#include "Log.h"
#include "ManagedObject.h"
#include "RecipeMO.h"
#include "UserDefaults.h"
#include "WordPressService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

QProgressBar* busyIndicator()
{
    // A range of 0 to 0 makes the bar an endless busy animation; it stays hidden until updateUI
    // sees a pending post.
    auto* indicator = new QProgressBar;
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(120);
    indicator->hide();
    return indicator;
}

QLabel* errorLabel()
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    // Hidden until updateUI has an error message to show.
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->hide();
    return label;
}

QLabel* wrappedText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

UserDefaults& defaults()
{
    return UserDefaults::standardUserDefaults();
}

} // namespace

// buildPages must run before the template is loaded and the platform is restored, since it creates
// m_editingView, m_platformRadioField and the step buttons these steps use.
BlogController::BlogController(Outlets outlets, QWidget* mainWindow)
    : QDialog(mainWindow)
    , m_outlets(std::move(outlets))
    , m_mainWindow(mainWindow)
{
    setWindowTitle(tr("Blog Recipe"));
    setWindowModality(Qt::WindowModal);
    // A service passed in through the outlets is used as is; the dialog only makes and owns one
    // when none is given (see service()).
    if (!m_outlets.service)
        m_ownService = std::make_unique<WordPressService>();
    buildPages();
    resize(560, 420);

    // What awakeFromNib did: the template, the sheet's size, the last platform.
    m_editingView->setPlainText(loadTemplate());
    // Connected after the first setPlainText, so loading the template does not render it before
    // there is a recipe. From then on every edit re-renders the preview.
    connect(m_editingView, &QPlainTextEdit::textChanged, this, [this] { editingUpdate(); });
    // Taken after the resize above, so tabDidSelect can shrink back to it after the preview page
    // has enlarged the dialog.
    m_originalWindowSize = size();
    // The stored platform is a button id; when no button has that id, WordPress is chosen.
    QAbstractButton* chosen = m_platformRadioField->button(int(defaults().integerForKey(bloggingPlatform)));
    (chosen ? chosen : m_platformRadioField->button(WordPressPlatform))->setChecked(true);
    selectPlatform();
    // Accept, reject and close all emit finished(), so didEndSheet runs exactly once for each way
    // of ending the dialog.
    connect(this, &QDialog::finished, this, [this] { didEndSheet(); });
}

BlogController::~BlogController()
{
    // The fields lose the focus while the dialog's widgets are torn down, after this object is gone.
    for (QLineEdit* field : { m_addressField, m_usernameField })
        field->disconnect(this);
}

// --- Building ---

void BlogController::buildPages()
{
    // Pages are kept both by identifier in m_tabs and as widgets in m_tabView; the object name set
    // below lets currentTab map a widget back to its identifier.
    m_tabView = new QStackedWidget;
    const std::pair<QString, QWidget*> pages[] = {
        { BlogPlatformTab, buildPlatformPage() },
        { BlogWordPressTab, buildWordPressPage() },
        { BlogPreviewTab, buildPreviewPage() },
        { BlogCopyTab, buildCopyPage() },
    };
    for (const auto& [identifier, page] : pages) {
        page->setObjectName(identifier);
        m_tabs.insert(identifier, page);
        m_tabView->addWidget(page);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabView);
}

// The action is looked up when the button is clicked, so selectPlatform can turn the same button
// from Next into Publish and back.
void BlogController::setStep(QPushButton* button, const QString& title, StepAction action)
{
    button->setText(title);
    m_stepActions.insert(button, action);
}

BlogController::StepAction BlogController::actionOf(const QPushButton* button) const
{
    // A button that was never registered acts as Next.
    return m_stepActions.value(button, StepAction::NextStep);
}

void BlogController::stepButtonClicked(QPushButton* button)
{
    if (actionOf(button) == StepAction::Publish)
        publish();
    else
        nextStep();
}

// A row of buttons: Cancel at the left, the others at the right.
static QHBoxLayout* buttonRow(QDialog* sheet, std::initializer_list<QWidget*> right)
{
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QDialog::tr("Cancel"));
    // Cancel rejects the dialog, which ends in didEndSheet through finished().
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    row->addStretch(1);
    for (QWidget* widget : right)
        row->addWidget(widget);
    return row;
}

QWidget* BlogController::buildPlatformPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedText(tr("Where would you like to post this recipe?")));
    // Button ids are the Platform values, so checkedId() and button() convert directly between
    // buttons and platforms.
    m_platformRadioField = new QButtonGroup(page);
    const std::pair<Platform, QString> choices[] = {
        { WordPressPlatform, tr("A WordPress blog") },
        { MarsEditPlatform, tr("MarsEdit") },
        { HTMLPlatform, tr("HTML to copy into any blog") },
    };
    for (const auto& [tag, title] : choices) {
        auto* radio = new QRadioButton(title);
        m_platformRadioField->addButton(radio, int(tag));
        layout->addWidget(radio);
    }
    connect(m_platformRadioField, &QButtonGroup::idClicked, this, [this](int id) {
        // The choice is saved at once, and the step buttons are relabelled for the new platform.
        defaults().setInteger(id, bloggingPlatform);
        selectPlatform();
    });
    m_editPreviewCheckbox = new QCheckBox(tr("Preview and edit the template before publishing"));
    // Stored as an integer; any non-zero value means checked. Set before the toggled handler is
    // connected, so loading the value writes nothing back.
    m_editPreviewCheckbox->setChecked(defaults().integerForKey(editPreviewFlag) != 0);
    connect(m_editPreviewCheckbox, &QCheckBox::toggled, this, [this](bool checked) {
        defaults().setInteger(checked ? 1 : 0, editPreviewFlag);
        selectPlatform();
    });
    layout->addSpacing(12);
    layout->addWidget(m_editPreviewCheckbox);
    layout->addStretch(1);
    m_platformNextButton = new QPushButton;
    m_platformNextButton->setDefault(true);
    setStep(m_platformNextButton, tr("Next"), StepAction::NextStep);
    connect(m_platformNextButton, &QPushButton::clicked, this,
        [this] { stepButtonClicked(m_platformNextButton); });
    layout->addLayout(buttonRow(this, { m_platformNextButton }));
    return page;
}

QWidget* BlogController::buildWordPressPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        wrappedText(tr("Kitchora posts to your WordPress blog with an application password (make one on your "
                       "blog's profile page, under Application Passwords).")));
    auto* form = new QFormLayout;
    m_addressField = new QLineEdit(defaults().stringForKey(blogAddress));
    m_addressField->setPlaceholderText(QStringLiteral("https://blog.example.org"));
    // Leaving either field runs lookupPassword, which also saves both fields to the defaults; the
    // destructor disconnects these two fields.
    connect(m_addressField, &QLineEdit::editingFinished, this, [this] { lookupPassword(); });
    form->addRow(tr("Blog address:"), m_addressField);
    m_usernameField = new QLineEdit(defaults().stringForKey(blogUsername));
    connect(m_usernameField, &QLineEdit::editingFinished, this, [this] { lookupPassword(); });
    form->addRow(tr("User name:"), m_usernameField);
    m_passwordField = new QLineEdit;
    m_passwordField->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Application password:"), m_passwordField);
    m_savePasswordCheckbox = new QCheckBox(tr("Remember the password in my keyring"));
    m_savePasswordCheckbox->setChecked(defaults().boolForKey(saveBlogPassword));
    connect(m_savePasswordCheckbox, &QCheckBox::toggled, this,
        [](bool checked) { defaults().setBool(checked, saveBlogPassword); });
    form->addRow(QString(), m_savePasswordCheckbox);
    layout->addLayout(form);
    m_errorField = errorLabel();
    layout->addWidget(m_errorField);
    m_noteField = wrappedText(QString());
    // Plain text, so the keyring note is never read as HTML.
    m_noteField->setTextFormat(Qt::PlainText);
    m_noteField->hide();
    layout->addWidget(m_noteField);
    m_postedField = wrappedText(QString());
    // Rich text holding the posted link, which updateUI escapes before inserting.
    m_postedField->setTextFormat(Qt::RichText);
    m_postedField->setOpenExternalLinks(true);
    m_postedField->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_postedField->hide();
    layout->addWidget(m_postedField);
    layout->addStretch(1);
    m_postProgressIndicator = busyIndicator();
    auto* back = new QPushButton(tr("Back"));
    connect(back, &QPushButton::clicked, this, [this] { previousStep(); });
    m_postButton = new QPushButton;
    m_postButton->setDefault(true);
    // Registered as Publish, so a click goes to publish(), which calls addEntry for the WordPress
    // platform.
    setStep(m_postButton, tr("Post"), StepAction::Publish);
    connect(m_postButton, &QPushButton::clicked, this, [this] { stepButtonClicked(m_postButton); });
    // Takes the place of Post once a post succeeds (see updateUI).
    m_wordPressCloseButton = new QPushButton(tr("Close"));
    m_wordPressCloseButton->hide();
    connect(m_wordPressCloseButton, &QPushButton::clicked, this, [this] { cancel(); });
    layout->addLayout(
        buttonRow(this, { m_postProgressIndicator, back, m_postButton, m_wordPressCloseButton }));
    return page;
}

QWidget* BlogController::buildPreviewPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* titleRow = new QHBoxLayout;
    m_titleLabel = new QLabel(tr("Post title:"));
    m_titleField = new QLineEdit;
    titleRow->addWidget(m_titleLabel);
    titleRow->addWidget(m_titleField, 1);
    layout->addLayout(titleRow);
    auto* splitter = new QSplitter(Qt::Vertical);
    m_webView = new QTextBrowser;
    // Links clicked in the preview are not followed, so the rendered template stays on screen.
    m_webView->setOpenLinks(false);
    splitter->addWidget(m_webView);
    auto* templateBox = new QWidget;
    auto* templateLayout = new QVBoxLayout(templateBox);
    templateLayout->setContentsMargins(0, 0, 0, 0);
    templateLayout->addWidget(
        wrappedText(tr("Template (tags: [[Title]], [[Description]], [[Image]], [[From]], "
                       "[[Time]], [[Yield]], [[Category]], [[Cuisine]], [[Rating]]; lines "
                       "repeated per item: [[%Ingredients%]], [[%Directions%]], [[%Notes%]])")));
    m_editingView = new QPlainTextEdit;
    m_editingView->setLineWrapMode(QPlainTextEdit::NoWrap);
    templateLayout->addWidget(m_editingView, 1);
    splitter->addWidget(templateBox);
    // The rendered preview gets three parts of the height and the template editor two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    auto* back = new QPushButton(tr("Back"));
    connect(back, &QPushButton::clicked, this, [this] { previousStep(); });
    auto* reset = new QPushButton(tr("Use Original Template"));
    connect(reset, &QPushButton::clicked, this, [this] { resetTemplate(); });
    m_publishButton = new QPushButton;
    m_publishButton->setDefault(true);
    setStep(m_publishButton, tr("Publish"), StepAction::Publish);
    connect(m_publishButton, &QPushButton::clicked, this, [this] { stepButtonClicked(m_publishButton); });
    layout->addLayout(buttonRow(this, { reset, back, m_publishButton }));
    return page;
}

QWidget* BlogController::buildCopyPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedText(tr("Copy this HTML and paste it into your blog's editor:")));
    m_copyView = new QPlainTextEdit;
    m_copyView->setReadOnly(true);
    layout->addWidget(m_copyView, 1);
    auto* back = new QPushButton(tr("Back"));
    connect(back, &QPushButton::clicked, this, [this] { previousStep(); });
    auto* done = new QPushButton(tr("Done"));
    done->setDefault(true);
    // Done goes through publish(), which for the HTML platform counts the recipe as cooked and
    // closes the dialog.
    connect(done, &QPushButton::clicked, this, [this] { publish(); });
    layout->addLayout(buttonRow(this, { back, done }));
    return page;
}

QRadioButton* BlogController::platformRadio(Platform platform) const
{
    // Null when no button has that id.
    return qobject_cast<QRadioButton*>(m_platformRadioField->button(int(platform)));
}

// --- Opening and closing ---

void BlogController::blog(ManagedObject* representedRecipe)
{
    ManagedObject* recipe = representedRecipe;
    // Without a recipe passed in, the current-recipe outlet is asked; with neither, the dialog
    // does not open.
    if (!recipe && m_outlets.currentRecipe)
        recipe = m_outlets.currentRecipe();
    if (!recipe)
        return;
    m_currentRecipe = recipe;
    m_titleField->setText(recipe->valueForKey(QStringLiteral("name")).toString());
    // m_currentRecipe is set first so that resetWindow renders the preview for this recipe.
    resetWindow();
    // A choice the user cannot carry out is not offered.
    QRadioButton* marsEdit = platformRadio(MarsEditPlatform);
    const bool installed = m_outlets.marsEditInstalled && m_outlets.marsEditInstalled();
    // When the MarsEditPlatform choice is hidden while checked, the check moves to WordPress, so a
    // hidden platform is never the chosen one.
    if (!installed && marsEdit->isChecked())
        platformRadio(WordPressPlatform)->setChecked(true);
    marsEdit->setVisible(installed);
    marsEdit->setEnabled(installed);
    selectPlatform();
    // open() shows the dialog window-modally and returns at once.
    open();
}

void BlogController::cancel()
{
    // Ending the sheet runs didEndSheet through finished().
    if (isVisible())
        reject();
    else
        didEndSheet();
}

void BlogController::didEndSheet()
{
    // The template is saved only when the user could edit it. QSaveFile replaces the file only on
    // a successful commit; a failure is logged and nothing else happens.
    if (m_editPreviewCheckbox->isChecked()) {
        const QString path = userTemplatePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_editingView->toPlainText().toUtf8()) < 0
            || !file.commit())
            Log::logf(QStringLiteral("BlogController: the template could not be saved to %1: %2"), path,
                file.errorString());
    }
    // With the recipe cleared, a late post reply no longer counts a cook (see addEntry).
    m_currentRecipe = nullptr;
}

void BlogController::resetWindow()
{
    // Every opening starts on the platform page, with the template reloaded and the last post's
    // outcome cleared.
    selectTab(BlogPlatformTab);
    m_editingView->setPlainText(loadTemplate());
    editingUpdate();
    m_postError.clear();
    m_keyringNote.clear();
    m_postedLink.clear();
    updateUI();
}

// --- Template and preview ---

QString BlogController::userTemplatePath() const
{
    return QDir(m_outlets.applicationSupportFolder).filePath(kTemplateFileName);
}

QString BlogController::bundleTemplate()
{
    // The template bundled in the Qt resources, under the same file name as the user's copy.
    QFile file(QStringLiteral(":/") + kTemplateFileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString BlogController::loadTemplate() const
{
    // The user's copy is used only when a folder is configured and the file reads as non-empty;
    // otherwise the bundled template is used, which is empty when the resource cannot be read.
    if (!m_outlets.applicationSupportFolder.isEmpty()) {
        QFile file(userTemplatePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.isEmpty())
                return text;
        }
    }
    return bundleTemplate();
}

void BlogController::resetTemplate()
{
    m_editingView->setPlainText(bundleTemplate());
    editingUpdate();
}

QString BlogController::postContent(QString* error)
{
    // On failure the result is an empty string and *error, when given, holds the reason.
    if (!m_currentRecipe) {
        Log::log(QStringLiteral("BlogController: currentRecipe is nil"));
        if (error)
            *error = tr("There is no recipe to post.");
        return {};
    }
    QString problem;
    const std::optional<QString> code
        = m_generator.codeForRecipe(m_currentRecipe, m_editingView->toPlainText(), &problem);
    if (!code && error)
        *error = problem;
    return code.value_or(QString());
}

void BlogController::editingUpdate()
{
    QString error;
    // Without a recipe, the preview is cleared rather than rendered.
    const QString code = m_currentRecipe ? postContent(&error) : QString();
    // Relative links and images in the template resolve against kPreviewBaseURL.
    m_webView->document()->setBaseUrl(QUrl(kPreviewBaseURL));
    if (!error.isEmpty())
        m_webView->setHtml(QStringLiteral("<p style=\"color: #b00000;\">%1</p>").arg(error.toHtmlEscaped()));
    else
        m_webView->setHtml(code);
}

// --- Steps ---

void BlogController::selectPlatform()
{
    // checkedId() is -1 when no button is checked, which is read as WordPress.
    m_platform = m_platformRadioField->checkedId() < 0 ? qint64(WordPressPlatform)
                                                       : qint64(m_platformRadioField->checkedId());
    const bool html = m_platform == HTMLPlatform;
    m_titleField->setHidden(html);
    m_titleLabel->setHidden(html);
    const bool editPreview = m_editPreviewCheckbox->isChecked();
    // For example, MarsEditPlatform with preview off posts straight from the first page; every
    // other case goes on with Next.
    if (m_platform == MarsEditPlatform && !editPreview)
        setStep(m_platformNextButton, tr("Publish"), StepAction::Publish);
    else
        setStep(m_platformNextButton, tr("Next"), StepAction::NextStep);
    // The blog's sign-in follows the preview; MarsEdit takes the post from it.
    if (m_platform == MarsEditPlatform)
        setStep(m_publishButton, tr("Publish"), StepAction::Publish);
    else
        setStep(m_publishButton, tr("Next"), StepAction::NextStep);
}

QString BlogController::currentTab() const
{
    QWidget* page = m_tabView->currentWidget();
    return page ? page->objectName() : QString();
}

void BlogController::selectTab(const QString& identifier)
{
    QWidget* page = m_tabs.value(identifier);
    if (!page)
        return;
    m_tabView->setCurrentWidget(page);
    tabDidSelect(identifier);
}

void BlogController::nextStep()
{
    // Routes by platform and preview flag. WordPress with preview goes platform, preview, sign-in;
    // WordPress without preview goes platform, sign-in; HTML goes to the copy page, by way of the
    // preview when it is on.
    const QString tab = currentTab();
    const bool editPreview = m_editPreviewCheckbox->isChecked();
    if (tab == BlogPlatformTab) {
        if (m_platform == MarsEditPlatform || editPreview)
            selectTab(BlogPreviewTab);
        else if (m_platform == WordPressPlatform)
            selectTab(BlogWordPressTab);
        else
            selectTab(BlogCopyTab);
    } else if (tab == BlogPreviewTab) {
        // MarsEditPlatform publishes from the preview page, so only WordPress and HTML reach this
        // branch.
        selectTab(m_platform == WordPressPlatform ? BlogWordPressTab : BlogCopyTab);
    }
}

void BlogController::previousStep()
{
    const QString tab = currentTab();
    // Back retraces nextStep: from the sign-in or copy page it returns to the preview only when
    // the preview step is on.
    if (tab == BlogPreviewTab)
        selectTab(BlogPlatformTab);
    else if (tab == BlogCopyTab || tab == BlogWordPressTab)
        selectTab(m_editPreviewCheckbox->isChecked() ? BlogPreviewTab : BlogPlatformTab);
}

void BlogController::tabDidSelect(const QString& identifier)
{
    if (identifier == BlogCopyTab) {
        QString error;
        const QString code = postContent(&error);
        // An error is shown in the copy box in place of the code.
        m_copyView->setPlainText(error.isEmpty() ? code : error);
        return;
    }
    if (identifier == BlogPreviewTab) {
        // Reads the stored flag, which the checkbox's toggled handler keeps equal to the checkbox.
        m_editingView->setReadOnly(defaults().integerForKey(editPreviewFlag) == 0);
        // As wide as the main window less 50, as tall, hanging from the main window's top as a
        // sheet does (a centred dialog kept at its own top would run off the screen).
        if (m_mainWindow) {
            const QRect main = m_mainWindow->geometry();
            // frame is the height of the title bar. For example, a main window at (100, 50) sized
            // 1000×800 with a frame of 30 places the dialog at (125, 50) sized 950×770.
            const int frame = frameGeometry().height() - geometry().height();
            setGeometry(main.x() + 25, main.y(), qMax(main.width() - 50, minimumWidth()),
                qMax(main.height() - frame, minimumHeight()));
        }
        return;
    }
    // The password is looked up again only when the user chose to keep it in the keyring.
    if (identifier == BlogWordPressTab && defaults().boolForKey(saveBlogPassword))
        lookupPassword();
    // Pages other than the preview get the first size back, re-centred across the main window
    // while keeping the current top.
    if (size() != m_originalWindowSize) {
        resize(m_originalWindowSize);
        if (isVisible() && m_mainWindow) {
            const QRect main = m_mainWindow->geometry();
            move(main.x() + (main.width() - width()) / 2, geometry().top());
        }
    }
}

void BlogController::publish()
{
    // WordPress and MarsEditPlatform each post in their own way; only the HTML platform falls
    // through to count a cook and close.
    if (m_platform == WordPressPlatform) {
        addEntry();
        return;
    }
    if (m_platform == MarsEditPlatform) {
        sendToMarsEdit();
        return;
    }
    // The HTML was taken to be posted by hand.
    if (auto* recipe = dynamic_cast<RecipeMO*>(m_currentRecipe))
        recipe->incrementCookCount();
    cancel();
}

void BlogController::sendToMarsEdit()
{
    // There is no MarsEdit on this desktop; its choice is disabled, so this is reached only when
    // a caller forces it.
    Log::log(QStringLiteral("BlogController: sendToMarsEdit: MarsEdit is not installed"));
    cancel();
}

// --- Posting to the blog ---

QString BlogController::keychainItemName(const QString& address, const QString& username)
{
    return QStringLiteral("WordPress (%1 at %2)").arg(username, address);
}

void BlogController::lookupPassword()
{
    // The trimmed fields are written back and saved even when no lookup follows.
    const QString username = m_usernameField->text().trimmed();
    m_usernameField->setText(username);
    defaults().setObject(username, blogUsername);
    defaults().setObject(m_addressField->text().trimmed(), blogAddress);
    QString error;
    const std::optional<QUrl> site = WordPressService::siteAddress(m_addressField->text(), &error);
    // The keyring is asked only with a user name, a valid address and an empty password field, so
    // a typed password is never overwritten.
    if (username.isEmpty() || !site || !m_passwordField->text().isEmpty())
        return;
    if (const std::optional<QString> password = AGKeychain::getPasswordFromKeychainItem(
            keychainItemName(site->toString(), username), kKeychainItemKind, username))
        m_passwordField->setText(*password);
}

bool BlogController::keepPassword(const QString& address, const QString& username, const QString& password)
{
    // Nothing is written when the keyring already holds this password; an existing item is
    // modified and a missing one is added. False means the keyring write failed.
    const QString name = keychainItemName(address, username);
    const std::optional<QString> kept
        = AGKeychain::getPasswordFromKeychainItem(name, kKeychainItemKind, username);
    if (kept == password)
        return true;
    return kept ? AGKeychain::modifyKeychainItem(name, kKeychainItemKind, username, password)
                : AGKeychain::addKeychainItem(name, kKeychainItemKind, username, password);
}

WordPressService& BlogController::service()
{
    return m_outlets.service ? *m_outlets.service : *m_ownService;
}

void BlogController::addEntry()
{
    // While a post is pending, further clicks are ignored.
    if (m_postPending)
        return;
    m_postError.clear();
    m_keyringNote.clear();
    m_postedLink.clear();
    const QString username = m_usernameField->text().trimmed();
    const QString password = m_passwordField->text().trimmed();
    defaults().setObject(m_addressField->text().trimmed(), blogAddress);
    defaults().setObject(username, blogUsername);
    // siteAddress writes its reason for a bad address straight into m_postError.
    const std::optional<QUrl> site = WordPressService::siteAddress(m_addressField->text(), &m_postError);
    QString content;
    // Checks run in order: the address, then user name and password, then the template. The first
    // failure is shown and nothing is sent.
    if (site && (username.isEmpty() || password.isEmpty()))
        m_postError = tr("Enter your user name and the blog's application password.");
    else if (site)
        content = postContent(&m_postError);
    if (!m_postError.isEmpty()) {
        updateUI();
        return;
    }
    // A keyring failure only adds a note; the post still goes out with the typed password.
    if (m_savePasswordCheckbox->isChecked() && !keepPassword(site->toString(), username, password))
        m_keyringNote = tr("The keyring could not be reached, so the password was not remembered; it is "
                           "used for this post only.");
    m_postPending = true;
    // Each post bumps the generation. A reply carrying an older number is dropped, so only the
    // latest post changes the state.
    const quint64 generation = ++m_postGeneration;
    ManagedObject* recipe = m_currentRecipe;
    // A blank title field falls back to the recipe's name.
    const QString title = m_titleField->text().trimmed().isEmpty() && recipe
        ? recipe->valueForKey(QStringLiteral("name")).toString()
        : m_titleField->text();
    service().publish(
        *site, username, password, { title, content },
        [this, generation, recipe](const QUrl& link) {
            if (generation != m_postGeneration)
                return;
            m_postPending = false;
            // An empty link becomes about:blank, so the post still counts as done; updateUI then
            // shows the message without a link.
            m_postedLink = link.isEmpty() ? QUrl(QStringLiteral("about:blank")) : link;
            // Counted only for a post the blog took, and while its sheet is still up.
            if (auto* cooked = dynamic_cast<RecipeMO*>(m_currentRecipe); cooked && m_currentRecipe == recipe)
                cooked->incrementCookCount();
            updateUI();
        },
        [this, generation](const WordPressService::Failure& failure) {
            if (generation != m_postGeneration)
                return;
            m_postPending = false;
            m_postError = failure.message;
            updateUI();
        });
    // Shows the busy indicator and disables Post while the request runs.
    updateUI();
}

void BlogController::updateUI()
{
    const QString message
        = m_postError.isEmpty() ? QString() : tr("The post was not published: %1").arg(m_postError);
    m_errorField->setText(message);
    m_errorField->setToolTip(message);
    m_errorField->setVisible(!message.isEmpty());
    m_noteField->setText(m_keyringNote);
    m_noteField->setVisible(!m_keyringNote.isEmpty());
    const bool posted = !m_postedLink.isEmpty();
    if (posted) {
        const QString link = m_postedLink.toString().toHtmlEscaped();
        // The about:blank marker from addEntry gets a message without a link; any other link is
        // shown and can be clicked.
        m_postedField->setText(m_postedLink.scheme() == u"about"
                ? tr("Posted to your blog.")
                : tr("Posted to your blog: <a href=\"%1\">%1</a>").arg(link));
    }
    m_postedField->setVisible(posted);
    m_postButton->setEnabled(!m_postPending);
    // After a post succeeds, Post gives way to Close, so the same post cannot be sent twice from
    // this page.
    m_postButton->setVisible(!posted);
    m_wordPressCloseButton->setVisible(posted);
    m_postProgressIndicator->setVisible(m_postPending);
}
