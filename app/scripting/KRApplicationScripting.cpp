/*
 * Implements the bus object that scripts and later launches call, and the client side that a later
 * launch uses to reach the running program. Each incoming slot checks its arguments against
 * m_limits, then looks keys and specifiers up through a ScriptingObjectModel built for that call
 * on the context hook. A failed check goes through refuse, which sends a D-Bus error that replaces
 * the slot's return value for a bus caller. openFiles and importText post their work to the main
 * loop behind a QPointer, so the caller is answered first. The static hand* functions call the
 * same service and retry through callRunningProgram while nobody owns the name yet.
 */
#include "KRApplicationScripting.h"

#include "BusDoor.h"
#include "Log.h"
#include "ManagedObject.h"
#include "RunLoop.h"
#include "ScriptingObjectModel.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace
{

// How long a launch waits for the name of a program that holds the library: one that has just
// taken the library takes its name a moment later.
constexpr int kNameWaitMs = 1000;

// Answers that mean no program holds the name just now, rather than a refusal.
bool nobodyAnswered(const QDBusMessage& reply)
{
    // Built once, on the first call. NoReply counts as absent too, so a program that holds the
    // name but does not answer is asked again until the deadline.
    static const QStringList absent { QDBusError::errorString(QDBusError::ServiceUnknown),
        QDBusError::errorString(QDBusError::NoReply), QDBusError::errorString(QDBusError::Disconnected),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") };
    // A normal reply, or any other error such as LimitsExceeded or InvalidArgs, counts as an
    // answer and ends the waiting.
    return reply.type() == QDBusMessage::ErrorMessage && absent.contains(reply.errorName());
}

} // namespace

KRApplicationScripting::KRApplicationScripting(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

KRApplicationScripting::~KRApplicationScripting()
{
    // Closes the door while this exported object is still whole, so the object and the name are
    // unregistered before it goes.
    unregister();
}

void KRApplicationScripting::unregister()
{
    // The BusDoor destructor closes it, unregistering the path and giving up the name. When
    // nothing is registered this does nothing.
    m_door.reset();
}

bool KRApplicationScripting::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    // Assigning a new door destroys the earlier one first, and its name is given up before open
    // tries to take the same name again.
    m_door = std::make_unique<BusDoor>(serviceName(), objectPath(), this);
    if (m_door->open(connection))
        return true;
    // The door is kept only when open succeeded, so m_door is non-null only while registered.
    m_door.reset();
    return false;
}

QDBusMessage KRApplicationScripting::callRunningProgram(QDBusConnection connection, const QDBusMessage& call)
{
    // The deadline starts once, before the first try, so all retries together last about
    // kNameWaitMs. Each call can itself wait for its reply, so the total can run past it.
    const QDeadlineTimer deadline(kNameWaitMs);
    for (;;) {
        // The event loop runs while the answer is awaited, so a program on this same thread can give it.
        const QDBusMessage reply = connection.call(call, QDBus::BlockWithGui);
        // For example, if the name is taken 250 ms after launch, the first tries get
        // ServiceUnknown and a try after the third pause gets the real answer.
        if (!nobodyAnswered(reply) || deadline.hasExpired() || !connection.isConnected())
            return reply;
        // A local event loop is run rather than a sleep, so this thread's timers and bus traffic
        // are still served during the 100 ms between tries.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

bool KRApplicationScripting::handFilesToRunningProgram(
    QDBusConnection connection, const QStringList& paths, QString* error)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), interfaceName(), QStringLiteral("openFiles"));
    call << paths;
    const QDBusMessage reply = callRunningProgram(connection, call);
    // Any normal reply counts as handed; the string openFiles answers is not checked.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // A refusal is an answer: the program is there, it only would not take these paths.
    const bool refused = reply.errorName() == QDBusError::errorString(QDBusError::LimitsExceeded)
        || reply.errorName() == QDBusError::errorString(QDBusError::InvalidArgs);
    if (!refused)
        return false;
    // With a null error pointer, a refusal is still reported as handed, but its message is
    // dropped.
    if (error)
        *error = reply.errorMessage();
    return true;
}

bool KRApplicationScripting::handTextToRunningProgram(
    QDBusConnection connection, const QString& text, QString* error)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName(), objectPath(), interfaceName(), QStringLiteral("importText"));
    call << text;
    const QDBusMessage reply = callRunningProgram(connection, call);
    // Unlike the file hand-over, every error reply returns false here, including LimitsExceeded
    // for overlong text.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    // The first reply argument is importText's string: empty when the text was queued, or the
    // hook's message for empty text.
    if (error && !reply.arguments().isEmpty())
        *error = reply.arguments().constFirst().toString();
    return true;
}

ManagedObjectContext* KRApplicationScripting::context() const
{
    // Without a context hook, the model is built on a null context.
    return m_hooks.context ? m_hooks.context() : nullptr;
}

bool KRApplicationScripting::refuse(const QString& name, const QString& message)
{
    // When a slot is called directly from C++ rather than over the bus, nothing is sent and only
    // false comes back.
    if (calledFromDBus())
        sendErrorReply(name, message);
    return false;
}

bool KRApplicationScripting::withinBudget(const QString& argument)
{
    // Length is QString::size, in UTF-16 units. With a limit of 10, a 10-unit key passes and an
    // 11-unit key is refused.
    if (argument.size() <= m_limits.stringLength)
        return true;
    return refuse(QDBusError::errorString(QDBusError::LimitsExceeded),
        tr("An argument of %1 characters is longer than the %2 taken.")
            .arg(QString::number(argument.size()), QString::number(m_limits.stringLength)));
}

bool KRApplicationScripting::knownListKey(const QString& listKey)
{
    // The budget is checked first, so an overlong key is never copied whole into the InvalidArgs
    // message.
    if (!withinBudget(listKey))
        return false;
    if (ScriptingObjectModel::recipeListKeys().contains(listKey))
        return true;
    return refuse(QDBusError::errorString(QDBusError::InvalidArgs),
        tr("“%1” is no recipe list; the lists are %2.")
            .arg(listKey, ScriptingObjectModel::recipeListKeys().join(QStringLiteral(", "))));
}

ManagedObject* KRApplicationScripting::resolve(const QString& key, const QString& specifier)
{
    // Checks run in order: budget, known key, readable model, specifier form, lookup. Each refusal
    // names its own cause.
    if (!withinBudget(key) || !withinBudget(specifier))
        return nullptr;
    const QString invalid = QDBusError::errorString(QDBusError::InvalidArgs);
    // An empty entity name marks a key that is not an element list.
    if (ScriptingObjectModel::entityForElementKey(key).isEmpty()) {
        refuse(invalid,
            tr("“%1” is no element list; the lists are %2.")
                .arg(key, ScriptingObjectModel::elementKeys().join(QStringLiteral(", "))));
        return nullptr;
    }
    const ScriptingObjectModel model(context());
    const std::optional<QList<ManagedObject*>> all = model.elements(key);
    // nullopt means the known list could not be fetched, so this answers Failed, not InvalidArgs.
    if (!all) {
        refuse(QDBusError::errorString(QDBusError::Failed), tr("The library could not be read."));
        return nullptr;
    }
    if (specifier.startsWith(QLatin1String("index:"))) {
        bool ok = false;
        // mid(6) drops "index:". Text such as "index:" or "index:2a" fails to parse, while
        // "index:-1" parses and is caught by the range check.
        const qlonglong index = specifier.mid(6).toLongLong(&ok);
        if (!ok) {
            refuse(invalid, tr("“%1” is no index.").arg(specifier.mid(6)));
            return nullptr;
        }
        // For example, "index:3" on a list of 3 objects is out of range, since indices run from 0
        // to 2.
        if (index < 0 || index >= all->size()) {
            refuse(noSuchObjectError(),
                tr("Index %1 is out of range: %2 holds %3.")
                    .arg(QString::number(index), key, QString::number(all->size())));
            return nullptr;
        }
    } else if (!specifier.startsWith(QLatin1String("name:"))
        && QUrl(specifier).scheme() != QLatin1String("x-coredata")) {
        refuse(invalid, tr("“%1” is no specifier: name:<name>, index:<n> or an object URI.").arg(specifier));
        return nullptr;
    }
    // The model looks the specifier up itself; `all` served only the checks above. Null means, for
    // example, a name that no object has.
    ManagedObject* object = model.elementForSpecifier(key, specifier);
    if (!object)
        refuse(noSuchObjectError(), tr("%1 holds nothing at “%2”.").arg(key, specifier));
    return object;
}

QStringList KRApplicationScripting::elements(const QString& key)
{
    if (!withinBudget(key))
        return {};
    const std::optional<QList<ManagedObject*>> all = ScriptingObjectModel(context()).elements(key);
    // Here, nullopt from the model is answered as an unknown key.
    if (!all) {
        refuse(QDBusError::errorString(QDBusError::InvalidArgs),
            tr("“%1” is no element list; the lists are %2.")
                .arg(key, ScriptingObjectModel::elementKeys().join(QStringLiteral(", "))));
        return {};
    }
    QStringList names;
    names.reserve(all->size());
    for (ManagedObject* object : *all)
        names.append(ScriptingObjectModel::displayText(object));
    return names;
}

QString KRApplicationScripting::objectURI(const QString& key, const QString& specifier)
{
    const ManagedObject* object = resolve(key, specifier);
    // After a refusal this returns an empty string, which a bus caller never sees because the
    // error replaces it.
    return object ? object->objectID().URIRepresentation().toString() : QString();
}

QString KRApplicationScripting::selectedRecipe()
{
    // A missing hook and no selected recipe both answer an empty string, not an error.
    const ManagedObject* recipe = m_hooks.selectedRecipe ? m_hooks.selectedRecipe() : nullptr;
    return recipe ? recipe->objectID().URIRepresentation().toString() : QString();
}

QStringList KRApplicationScripting::recipeItems(const QString& recipe, const QString& listKey)
{
    // The recipe is resolved before the list key is checked, so a bad recipe is the error reported
    // when both are wrong.
    ManagedObject* target = resolve(QStringLiteral("recipes"), recipe);
    if (!target || !knownListKey(listKey))
        return {};
    QStringList texts;
    for (ManagedObject* item : ScriptingObjectModel(context()).recipeList(target, listKey))
        texts.append(ScriptingObjectModel::displayText(item));
    return texts;
}

QStringList KRApplicationScripting::recipeItemURIs(const QString& recipe, const QString& listKey)
{
    ManagedObject* target = resolve(QStringLiteral("recipes"), recipe);
    if (!target || !knownListKey(listKey))
        return {};
    QStringList uris;
    for (ManagedObject* item : ScriptingObjectModel(context()).recipeList(target, listKey))
        uris.append(item->objectID().URIRepresentation().toString());
    return uris;
}

QString KRApplicationScripting::objectSpecifier(const QString& uri)
{
    if (!withinBudget(uri))
        return {};
    const ScriptingObjectModel model(context());
    ManagedObject* object = model.objectForURI(QUrl(uri));
    if (!object) {
        refuse(noSuchObjectError(), tr("No object has the URI “%1”.").arg(uri));
        return {};
    }
    return model.objectSpecifier(object);
}

bool KRApplicationScripting::setRecipeItems(
    const QString& recipe, const QString& listKey, const QStringList& itemURIs)
{
    // The count is checked before any URI is scanned. With listItems 3, four URIs are refused with
    // a message naming 4 and 3.
    if (itemURIs.size() > m_limits.listItems)
        return refuse(QDBusError::errorString(QDBusError::LimitsExceeded),
            tr("%1 items are more than the %2 one call takes.")
                .arg(QString::number(itemURIs.size()), QString::number(m_limits.listItems)));
    // Every URI is measured before anything is resolved or changed.
    for (const QString& uri : itemURIs) {
        if (!withinBudget(uri))
            return false;
    }
    ManagedObject* target = resolve(QStringLiteral("recipes"), recipe);
    if (!target || !knownListKey(listKey))
        return false;
    ScriptingObjectModel model(context());
    QList<ManagedObject*> items;
    items.reserve(itemURIs.size());
    for (const QString& uri : itemURIs) {
        ManagedObject* item = model.objectForURI(QUrl(uri));
        // A URI that matches no object returns plain false with no error sent. The list is left
        // untouched, because setRecipeList is never reached.
        if (!item)
            return false;
        items.append(item);
    }
    // The list is set only once every URI has resolved to an object.
    return model.setRecipeList(target, listKey, items);
}

QString KRApplicationScripting::openFiles(const QStringList& paths)
{
    // An empty list passes these checks and still reaches the openFiles hook.
    if (paths.size() > m_limits.paths) {
        refuse(QDBusError::errorString(QDBusError::LimitsExceeded),
            tr("%1 paths are more than the %2 one call opens.")
                .arg(QString::number(paths.size()), QString::number(m_limits.paths)));
        return {};
    }
    for (const QString& path : paths) {
        if (!withinBudget(path))
            return {};
    }
    // Opening may read large files and tell the user of failures; none of it holds the caller.
    QPointer<KRApplicationScripting> self(this);
    RunLoop::postToMain([self, paths] {
        if (self && self->m_hooks.openFiles)
            self->m_hooks.openFiles(paths);
    });
    // The answer goes out before any file is read; "accepted" means queued, not opened.
    return acceptedReply();
}

QString KRApplicationScripting::importText(const QString& text)
{
    // Length is checked before hook availability, so overlong text is LimitsExceeded even when
    // import is unavailable.
    if (text.size() > m_limits.textLength) {
        refuse(QDBusError::errorString(QDBusError::LimitsExceeded),
            tr("A text of %1 characters is more than the %2 the import window takes.")
                .arg(QString::number(text.size()), QString::number(m_limits.textLength)));
        return {};
    }
    // The message is a normal reply, not a D-Bus error, so handTextToRunningProgram returns true
    // and passes it on as `error`.
    if (!m_hooks.importText)
        return tr("Text import is not available.");
    // Empty text is refused without any work, so the sender can be told why.
    if (text.isEmpty())
        return m_hooks.importText(text);
    QPointer<KRApplicationScripting> self(this);
    RunLoop::postToMain([self, text] {
        if (!self || !self->m_hooks.importText)
            return;
        // On the posted pass, a non-empty result is a failure that the caller can no longer
        // receive, so it is logged and shown to the user.
        const QString error = self->m_hooks.importText(text);
        if (error.isEmpty())
            return;
        Log::logf(QStringLiteral("importText: %1"), error);
        if (self->m_hooks.tellUser)
            self->m_hooks.tellUser(error);
    });
    // An empty reply tells the sender the text was queued.
    return {};
}
