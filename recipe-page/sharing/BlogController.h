#pragma once

#include "BlogCodeGenerator.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class ManagedObject;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextBrowser;
class WordPressService;

// The blog sheet: a step-by-step wizard over the main window that posts a recipe. The user picks
// the route (a WordPress blog, MarsEdit where installed, or HTML to copy), may preview and edit the
// HTML template, and posts. The HTML comes from BlogCodeGenerator; the template is the user's
// "blogtemplate.html" in the support folder, else the program's own.
//
// A WordPress blog is reached at the address the user types, through its REST API with an
// application password (WordPressService); the password may be kept in the desktop keyring
// (AGKeychain) under the blog's address and the user name, never in the user defaults. MarsEdit has
// no counterpart on this desktop, so its choice shows only where a caller says it is installed.
// Main thread only.
class BlogController : public QDialog
{
    Q_OBJECT

public:
    // The platform choices (the radio buttons' ids). The posting-service route keeps tag 0, so a
    // stored choice of it still selects posting to a blog.
    enum Platform : qint64 { WordPressPlatform = 0, MarsEditPlatform = 1, HTMLPlatform = 15 };
    // What a step button does.
    enum class StepAction { NextStep, Publish };

    static inline const QString BlogPlatformTab = QStringLiteral("BlogPlatform");
    static inline const QString BlogWordPressTab = QStringLiteral("BlogWordPress");
    static inline const QString BlogPreviewTab = QStringLiteral("BlogPreview");
    static inline const QString BlogCopyTab = QStringLiteral("BlogCopy");

    // User defaults.
    static inline const QString bloggingPlatform = QStringLiteral("bloggingPlatform");
    static inline const QString blogUsername = QStringLiteral("blogUsername");
    static inline const QString saveBlogPassword = QStringLiteral("saveBlogPassword");
    static inline const QString editPreviewFlag = QStringLiteral("editPreviewFlag");
    // The blog's address as the user typed it.
    static inline const QString blogAddress = QStringLiteral("blogAddress");

    static inline const QString kTemplateFileName = QStringLiteral("blogtemplate.html");
    static inline const QString kKeychainItemKind = QStringLiteral("Kitchora WordPress Application Password");
    // The base address relative links of the preview resolve against.
    static inline const QString kPreviewBaseURL = QStringLiteral("http://www.kitchora.org/");

    struct Outlets {
        // The recipe page's current recipe.
        std::function<ManagedObject*()> currentRecipe;
        // Where the user's template lives.
        QString applicationSupportFolder;
        // Not owned; nullptr: the sheet's own client.
        WordPressService* service = nullptr;
        // Whether MarsEdit can take posts; empty: it cannot (it has no counterpart here).
        std::function<bool()> marsEditInstalled;
    };

    BlogController(Outlets outlets, QWidget* mainWindow);
    ~BlogController() override;

    // Opens the sheet for the recipe (nullptr: the recipe page's current recipe); nothing happens
    // without a recipe.
    void blog(ManagedObject* representedRecipe = nullptr);
    void showWindow() { blog(nullptr); }

    // "WordPress (<user name> at <blog address>)".
    static QString keychainItemName(const QString& address, const QString& username);

    void selectPlatform();
    void nextStep();
    void previousStep();
    void publish();
    void cancel();
    void resetWindow();
    void resetTemplate();
    void editingUpdate();
    // The HTML of the recipe through the current template; empty with `error` set when the
    // template cannot be used or there is no recipe.
    QString postContent(QString* error = nullptr);
    // Fills the password from the keyring item of the typed address and user name, if any.
    void lookupPassword();
    // Posts the recipe to the WordPress blog of the fields.
    void addEntry();
    void updateUI();
    void sendToMarsEdit();

    QString currentTab() const;
    void selectTab(const QString& identifier);
    qint64 platform() const { return m_platform; }
    ManagedObject* currentRecipe() const { return m_currentRecipe; }
    StepAction actionOf(const QPushButton* button) const;
    bool isPostPending() const { return m_postPending; }
    // The address of the post the blog made; empty before.
    QUrl postedLink() const { return m_postedLink; }
    QSize originalWindowSize() const { return m_originalWindowSize; }

    // Outlets, for the program's wiring and for tests.
    QRadioButton* platformRadio(Platform platform) const;
    QCheckBox* editPreviewCheckbox() const { return m_editPreviewCheckbox; }
    QPushButton* platformNextButton() const { return m_platformNextButton; }
    QLineEdit* addressField() const { return m_addressField; }
    QLineEdit* usernameField() const { return m_usernameField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QCheckBox* savePasswordCheckbox() const { return m_savePasswordCheckbox; }
    QPushButton* postButton() const { return m_postButton; }
    QPushButton* wordPressCloseButton() const { return m_wordPressCloseButton; }
    QProgressBar* postProgressIndicator() const { return m_postProgressIndicator; }
    QLabel* errorField() const { return m_errorField; }
    QLabel* noteField() const { return m_noteField; }
    QLabel* postedField() const { return m_postedField; }
    QLineEdit* titleField() const { return m_titleField; }
    QPlainTextEdit* editingView() const { return m_editingView; }
    QTextBrowser* webView() const { return m_webView; }
    QPushButton* publishButton() const { return m_publishButton; }
    QPlainTextEdit* copyView() const { return m_copyView; }

private:
    void buildPages();
    QWidget* buildPlatformPage();
    QWidget* buildWordPressPage();
    QWidget* buildPreviewPage();
    QWidget* buildCopyPage();
    void setStep(QPushButton* button, const QString& title, StepAction action);
    void stepButtonClicked(QPushButton* button);
    void tabDidSelect(const QString& identifier);
    void didEndSheet();
    // The user's template, else the program's, else empty.
    QString loadTemplate() const;
    static QString bundleTemplate();
    QString userTemplatePath() const;
    WordPressService& service();
    // Keeps the typed password in the keyring when the user asked to; false when the keyring
    // could not take it.
    bool keepPassword(const QString& address, const QString& username, const QString& password);

    Outlets m_outlets;
    QWidget* m_mainWindow;
    std::unique_ptr<WordPressService> m_ownService;
    BlogCodeGenerator m_generator;

    QStackedWidget* m_tabView = nullptr;
    QHash<QString, QWidget*> m_tabs;
    QButtonGroup* m_platformRadioField = nullptr;
    QCheckBox* m_editPreviewCheckbox = nullptr;
    QPushButton* m_platformNextButton = nullptr;
    QLineEdit* m_addressField = nullptr;
    QLineEdit* m_usernameField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QCheckBox* m_savePasswordCheckbox = nullptr;
    QPushButton* m_postButton = nullptr;
    QPushButton* m_wordPressCloseButton = nullptr;
    QProgressBar* m_postProgressIndicator = nullptr;
    QLabel* m_errorField = nullptr;
    QLabel* m_noteField = nullptr;
    QLabel* m_postedField = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPlainTextEdit* m_editingView = nullptr;
    QTextBrowser* m_webView = nullptr;
    QPushButton* m_publishButton = nullptr;
    QPlainTextEdit* m_copyView = nullptr;
    QHash<const QPushButton*, StepAction> m_stepActions;

    qint64 m_platform = WordPressPlatform;
    ManagedObject* m_currentRecipe = nullptr;
    QSize m_originalWindowSize;
    QString m_postError;
    QString m_keyringNote;
    QUrl m_postedLink;
    bool m_postPending = false;
    // Answers of superseded posts are dropped.
    quint64 m_postGeneration = 0;
};
