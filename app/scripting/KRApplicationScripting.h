#pragma once

#include "InputBudget.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class BusDoor;
class ManagedObject;
class ManagedObjectContext;

// The library as scripts see it, on the session bus: service "org.kitchora.Kitchora", object "/",
// interface "org.kitchora.Kitchora.Application". Objects are addressed by "name:<name>",
// "index:<n>" (from 0) or their object URI; element keys and recipe lists are those of
// ScriptingObjectModel. The same service takes the files a second launch hands over.
//
// Every call answers at once: long work (opening files, importing text) is accepted and runs on the
// next pass of the event loop, so no alert or dialog it raises holds the caller. Arguments over a
// budget, unknown keys, malformed specifiers and objects that are not there answer a D-Bus error;
// a message of any length the bus carries is read and answered, never ended by its connection.
class KRApplicationScripting : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kitchora.Kitchora.Application")

public:
    static QString serviceName() { return QStringLiteral("org.kitchora.Kitchora"); }
    static QString objectPath() { return QStringLiteral("/"); }
    static QString interfaceName() { return QStringLiteral("org.kitchora.Kitchora.Application"); }

    struct Hooks {
        std::function<ManagedObjectContext*()> context;
        std::function<ManagedObject*()> selectedRecipe;
        std::function<void(const QStringList& paths)> openFiles;
        // Opens the import window with the text; answers the message when it is of no use.
        std::function<QString(const QString& text)> importText;
        // Tells the user what went wrong in work the caller no longer waits for.
        std::function<void(const QString& message)> tellUser;
    };

    // What one call takes; more answers LimitsExceeded.
    struct Limits {
        qint64 textLength = InputBudget::kImportedText; // importText, in characters
        qint64 paths = InputBudget::kPathsPerOpenFiles;
        qint64 stringLength = InputBudget::kScriptingString; // each key, specifier, URI or path
        qint64 listItems = InputBudget::kScriptingListItems; // setRecipeItems' URIs
    };

    // Error names besides the bus's own InvalidArgs and LimitsExceeded.
    static QString noSuchObjectError() { return QStringLiteral("org.kitchora.Kitchora.Error.NoSuchObject"); }
    // What openFiles answers: the files are queued.
    static QString acceptedReply() { return QStringLiteral("accepted"); }

    explicit KRApplicationScripting(Hooks hooks, QObject* parent = nullptr);
    ~KRApplicationScripting() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    // Exports the object and takes the service name on the connection (BusDoor). The program calls
    // it once it holds the library's lock. False when another program holds the name (or the bus
    // is missing): this launch hands over to it.
    bool registerOn(QDBusConnection connection);
    // Gives up the name, for a program about to hand over to another copy.
    void unregister();
    // Hands `paths` to the program that holds the service in one call (LaunchHandOver splits a
    // longer list); false when none answers. Its refusal (too many paths, say) goes to `error`.
    // A program that has just started is waited for, a second at most.
    static bool handFilesToRunningProgram(
        QDBusConnection connection, const QStringList& paths, QString* error = nullptr);
    // Hands text to the running program's import window; false when none answers. The program's
    // message for text of no use goes to `error`.
    static bool handTextToRunningProgram(QDBusConnection connection, const QString& text, QString* error);

public slots:
    // The names of the element list's objects, in store order; InvalidArgs for an unknown key.
    Q_SCRIPTABLE QStringList elements(const QString& key);
    Q_SCRIPTABLE QString objectURI(const QString& key, const QString& specifier);
    // The recipe the recipe page shows, as an object URI; empty when none.
    Q_SCRIPTABLE QString selectedRecipe();
    Q_SCRIPTABLE QStringList recipeItems(const QString& recipe, const QString& listKey);
    Q_SCRIPTABLE QStringList recipeItemURIs(const QString& recipe, const QString& listKey);
    Q_SCRIPTABLE QString objectSpecifier(const QString& uri);
    // Replaces the recipe's list with the items of the given URIs; false when refused.
    Q_SCRIPTABLE bool setRecipeItems(
        const QString& recipe, const QString& listKey, const QStringList& itemURIs);
    // Raises the window and queues the files to open on the next pass; answers acceptedReply().
    // What goes wrong in the opening is told to the user without waiting for an answer.
    Q_SCRIPTABLE QString openFiles(const QStringList& paths);
    // Text handed over by another program opens in the import window on the next pass, replacing
    // what it held; answers "" at once, or the message for empty text (nothing changes then).
    // What goes wrong on that pass is told to the user.
    Q_SCRIPTABLE QString importText(const QString& text);

private:
    ManagedObjectContext* context() const;
    // Answers the caller on the bus with the error; false, for the caller to return with.
    bool refuse(const QString& name, const QString& message);
    bool withinBudget(const QString& argument);
    // The object `specifier` names in the element list `key`; nullptr once refused.
    ManagedObject* resolve(const QString& key, const QString& specifier);
    bool knownListKey(const QString& listKey);

    // The call's answer; a program that is not on the bus just now is asked again for a while.
    static QDBusMessage callRunningProgram(QDBusConnection connection, const QDBusMessage& call);

    Hooks m_hooks;
    Limits m_limits;
    std::unique_ptr<BusDoor> m_door;
};
