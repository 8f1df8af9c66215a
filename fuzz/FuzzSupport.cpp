/*
 * Shared helpers for the fuzz checks. A failing check removes the scratch folders and aborts. The
 * application and the library model are made once and never freed. Scratch stores open in
 * temporary folders whose paths are recorded for removal at exit. textFromInput turns raw bytes
 * into text in one of two encodings, chosen by the first byte.
 */
#include "FuzzSupport.h"

#include "CoreDataErrors.h"
#include "ManagedObjectModel.h"
#include "ModelClasses.h"
#include "PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Plain strings and std::filesystem: Qt may already be gone when these are removed at exit.
std::vector<std::string>& scratchFolders()
{
    // Allocated and never freed, so the list still exists when the atexit handler or a late
    // require runs.
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

void removeScratchFolders()
{
    for (const std::string& folder : scratchFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

namespace FuzzSupport
{

void require(bool condition)
{
    if (condition)
        return;
    // The folders are removed here because std::abort does not run atexit handlers.
    removeScratchFolders();
    std::abort();
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted: libFuzzer leaves through exit(), after which Qt must not tear down.
    static int argc = 1;
    static char name[] = "kitchora-fuzz";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

QString scratchFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/kitchora-fuzz-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/kitchora-fuzz-XXXXXX");
}

void removeAtExit(const QString& path)
{
    // The handler is registered only on the first call; later calls just add their paths.
    static const bool registered = [] {
        std::atexit(removeScratchFolders);
        return true;
    }();
    (void)registered;
    scratchFolders().push_back(QFile::encodeName(path).toStdString());
}

const ManagedObjectModel& libraryModel()
{
    static const ManagedObjectModel* model = [] {
        registerModelClasses();
        // release hands the model to a pointer that is never freed; a failed load leaves it null,
        // which require rejects on every call.
        return ManagedObjectModel::modelWithContentsOfFile(QStringLiteral(":/Kitchora.model.json")).release();
    }();
    require(model != nullptr);
    return *model;
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString textFromInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    // With an odd first byte, the rest is read as native-order UTF-16: five remaining bytes give
    // two units and the last byte is ignored.
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar*>(rest), restSize / 2);
    return QString::fromUtf8(rest, restSize);
}

void addScratchStore(QTemporaryDir& dir, PersistentStoreCoordinator& coordinator)
{
    require(dir.isValid());
    removeAtExit(dir.path());
    Error error;
    require(coordinator.addPersistentStoreWithType(PersistentStoreCoordinator::SQLiteStoreType, QString(),
                dir.filePath(QStringLiteral("Kitchora.recipedb")), {}, &error)
        != nullptr);
}

} // namespace FuzzSupport
