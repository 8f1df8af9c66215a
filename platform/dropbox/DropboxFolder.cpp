/*
 * Carries out Dropbox file operations (metadata, folder creation, upload, load, delete, move and
 * copy) on a local synced folder. Every operation maps its API path through resolve, which
 * normalizes it and places it under the canonical root, refusing paths that would leave it;
 * resolveExisting also requires something to be there. Outside bytes are read with
 * OutsideFile::read against InputBudget::kDeviceFolderFile and written through QSaveFile. Failures
 * come back as false or nullopt, with a DropboxErrors code written through the Error pointer when
 * one is given.
 */
#include "DropboxFolder.h"

#include "DropboxErrors.h"
#include "DropboxPaths.h"
#include "InputBudget.h"
#include "OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

// error may be null. Returning false lets callers write "return fail(...)".
bool fail(Error* error, int code, const QString& message, const QString& path)
{
    if (error)
        *error = DropboxErrors::make(code, message, path);
    return false;
}

bool isWithin(const QString& path, const QString& folder)
{
    // The root holds everything. The added '/' keeps "/ab" from counting as within "/a".
    return path == folder || folder == QStringLiteral("/") || path.startsWith(folder + u'/');
}

bool writeFile(const QString& local, const QByteArray& bytes)
{
    // QSaveFile replaces the file only on commit, so a failed or short write leaves the old file
    // as it was.
    QSaveFile file(local);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

DBMetadata entry(const QString& path, const QFileInfo& info)
{
    DBMetadata metadata;
    metadata.path = path;
    metadata.isDirectory = info.isDir();
    // Whether an entry counts as deleted is judged from its path alone.
    metadata.isDeleted = DropboxPaths::isDeletedPath(path);
    return metadata;
}

} // namespace

DropboxFolder::DropboxFolder(const QString& root)
    : m_root(QFileInfo(root).canonicalFilePath())
{
}

std::optional<DropboxFolder::Resolved> DropboxFolder::resolve(const QString& path, Error* error) const
{
    // This is checked on every call, so a folder removed after construction is reported rather
    // than written into.
    if (m_root.isEmpty() || !QFileInfo(m_root).isDir()) {
        fail(error, DropboxErrors::Failed, QStringLiteral("The synced folder is missing."), path);
        return std::nullopt;
    }
    const std::optional<QString> normalized = DropboxPaths::normalized(path);
    // localPath gives nothing for a path that would leave the root; both failures get the same
    // error.
    const std::optional<QString> local
        = normalized ? DropboxPaths::localPath(m_root, *normalized) : std::optional<QString>();
    if (!local) {
        fail(error, DropboxErrors::InvalidPath,
            QStringLiteral("The path %1 leaves the synced folder.").arg(path), path);
        return std::nullopt;
    }
    return Resolved { *normalized, *local };
}

std::optional<DropboxFolder::Resolved> DropboxFolder::resolveExisting(const QString& path, Error* error) const
{
    std::optional<Resolved> resolved = resolve(path, error);
    // QFileInfo::exists is false for a dangling link, so such a link counts as nothing there.
    if (resolved && !QFileInfo::exists(resolved->local)) {
        fail(error, DropboxErrors::NotFound, QStringLiteral("Nothing is at %1.").arg(resolved->path),
            resolved->path);
        return std::nullopt;
    }
    return resolved;
}

bool DropboxFolder::makeParents(const Resolved& target, Error* error) const
{
    const QString parent = QFileInfo(target.local).path();
    if (QFileInfo(parent).isDir() || QDir().mkpath(parent))
        return true;
    return fail(error, DropboxErrors::Conflict,
        QStringLiteral("The folder of %1 cannot be made; a file may stand in its way.").arg(target.path),
        target.path);
}

std::optional<DBMetadata> DropboxFolder::metadata(const QString& path, Error* error) const
{
    const std::optional<Resolved> resolved = resolveExisting(path, error);
    if (!resolved)
        return std::nullopt;
    DBMetadata metadata = entry(resolved->path, QFileInfo(resolved->local));
    if (!metadata.isDirectory)
        return metadata;
    // Hidden and system entries are listed too, sorted by name, without "." and "..".
    const QFileInfoList infos
        = QDir(resolved->local)
              .entryInfoList(
                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        const QString childPath = DropboxPaths::join(resolved->path, info.fileName());
        // A link out of the folder is no part of it.
        if (!DropboxPaths::localPath(m_root, childPath))
            continue;
        metadata.contents.push_back(entry(childPath, info));
    }
    return metadata;
}

std::optional<DBMetadata> DropboxFolder::createFolder(const QString& path, Error* error)
{
    const std::optional<Resolved> resolved = resolve(path, error);
    if (!resolved)
        return std::nullopt;
    const QFileInfo info(resolved->local);
    // An existing folder is success, so creating a folder twice does not fail.
    if (info.exists() && !info.isDir()) {
        fail(error, DropboxErrors::Conflict, QStringLiteral("A file is at %1.").arg(resolved->path),
            resolved->path);
        return std::nullopt;
    }
    if (!info.exists() && !QDir().mkpath(resolved->local)) {
        fail(error, DropboxErrors::Conflict,
            QStringLiteral("The folder %1 cannot be made; a file may stand in its way.").arg(resolved->path),
            resolved->path);
        return std::nullopt;
    }
    return entry(resolved->path, QFileInfo(resolved->local));
}

bool DropboxFolder::upload(const QString& path, const QString& fromLocal, Error* error)
{
    const std::optional<Resolved> target = resolve(path, error);
    if (!target)
        return false;
    // A file cannot replace the root or any folder.
    if (target->path == QStringLiteral("/") || QFileInfo(target->local).isDir())
        return fail(error, DropboxErrors::Conflict, QStringLiteral("A folder is at %1.").arg(target->path),
            target->path);
    Error readError;
    // The source is read before any parent folder is made, so a failed read creates nothing in the
    // synced folder.
    const std::optional<QByteArray> bytes
        = OutsideFile::read(fromLocal, InputBudget::kDeviceFolderFile, &readError);
    if (!bytes)
        return fail(error, DropboxErrors::LocalFile, readError.localizedDescription, target->path);
    if (!makeParents(*target, error))
        return false;
    if (!writeFile(target->local, *bytes))
        return fail(error, DropboxErrors::Failed,
            QStringLiteral("The file %1 cannot be written.").arg(target->path), target->path);
    return true;
}

bool DropboxFolder::load(const QString& path, const QString& intoLocal, Error* error) const
{
    const std::optional<Resolved> resolved = resolveExisting(path, error);
    if (!resolved)
        return false;
    if (QFileInfo(resolved->local).isDir())
        return fail(error, DropboxErrors::Conflict, QStringLiteral("%1 is no file.").arg(resolved->path),
            resolved->path);
    // Whatever another device (or anyone) put in the folder: a pipe or a huge file must not
    // block the program or fill its memory.
    Error readError;
    const std::optional<QByteArray> bytes
        = OutsideFile::read(resolved->local, InputBudget::kDeviceFolderFile, &readError);
    if (!bytes)
        return fail(error,
            readError.code == OutsideFile::TooLarge ? DropboxErrors::Failed : DropboxErrors::Conflict,
            QStringLiteral("%1: %2").arg(resolved->path, readError.localizedDescription), resolved->path);
    // intoLocal is the caller's own path outside the folder, so it is not resolved.
    if (!writeFile(intoLocal, *bytes))
        return fail(error, DropboxErrors::LocalFile,
            QStringLiteral("The file %1 cannot be written.").arg(intoLocal), resolved->path);
    return true;
}

bool DropboxFolder::remove(const QString& path, Error* error)
{
    const std::optional<Resolved> resolved = resolveExisting(path, error);
    if (!resolved)
        return false;
    if (resolved->path == QStringLiteral("/"))
        return fail(error, DropboxErrors::InvalidPath,
            QStringLiteral("The synced folder itself cannot be deleted."), resolved->path);
    const QFileInfo info(resolved->local);
    // A link to a folder is removed as a link, so deletion never follows it into what it points
    // to.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(resolved->local).removeRecursively()
                                                           : QFile::remove(resolved->local);
    if (!removed)
        return fail(error, DropboxErrors::Failed, QStringLiteral("%1 cannot be deleted.").arg(resolved->path),
            resolved->path);
    return true;
}

bool DropboxFolder::move(const QString& from, const QString& to, Error* error)
{
    const std::optional<Resolved> source = resolveExisting(from, error);
    if (!source)
        return false;
    const std::optional<Resolved> target = resolve(to, error);
    if (!target)
        return false;
    // For example, "/a" to "/a/b" is refused, as is any move of the root.
    if (source->path == QStringLiteral("/") || isWithin(target->path, source->path))
        return fail(error, DropboxErrors::InvalidPath,
            QStringLiteral("%1 cannot be moved into %2.").arg(source->path, target->path), source->path);
    // A dangling link is not found by exists but still holds the name, so it is tested separately.
    if (QFileInfo::exists(target->local) || QFileInfo(target->local).isSymLink())
        return fail(error, DropboxErrors::Conflict, QStringLiteral("Something is at %1.").arg(target->path),
            target->path);
    if (!makeParents(*target, error))
        return false;
    if (!QDir().rename(source->local, target->local))
        return fail(error, DropboxErrors::Failed,
            QStringLiteral("%1 cannot be moved to %2.").arg(source->path, target->path), source->path);
    return true;
}

bool DropboxFolder::copy(const QString& from, const QString& to, Error* error)
{
    const std::optional<Resolved> source = resolveExisting(from, error);
    if (!source)
        return false;
    const std::optional<Resolved> target = resolve(to, error);
    if (!target)
        return false;
    // Copying "/a" into "/a/b" would walk into its own copy. Because every path is within "/", the
    // root can never be copied.
    if (isWithin(target->path, source->path))
        return fail(error, DropboxErrors::InvalidPath,
            QStringLiteral("%1 cannot be copied into %2.").arg(source->path, target->path), source->path);
    // Only the target's own parents are made; copyTree makes the folders below it.
    if (!makeParents(*target, error))
        return false;
    return copyTree(source->local, target->local, target->path, error);
}

bool DropboxFolder::copyTree(
    const QString& fromLocal, const QString& toLocal, const QString& to, Error* error) const
{
    const QFileInfo source(fromLocal);
    const QFileInfo target(toLocal);
    // Skipping a link counts as success, so a folder holding links still copies.
    if (source.isSymLink())
        return true; // links are not synced content
    if (target.isSymLink()) // writing through it could reach outside the folder
        return fail(error, DropboxErrors::InvalidPath, QStringLiteral("A link is at %1.").arg(to), to);
    // A folder onto a folder merges, and a file onto a file overwrites through writeFile.
    if (target.exists() && target.isDir() != source.isDir())
        return fail(error, DropboxErrors::Conflict,
            QStringLiteral("Something of another kind is at %1.").arg(to), to);
    if (!source.isDir()) {
        // A read failure and a write failure give the same message.
        const std::optional<QByteArray> bytes = OutsideFile::read(fromLocal, InputBudget::kDeviceFolderFile);
        if (!bytes || !writeFile(toLocal, *bytes))
            return fail(error, DropboxErrors::Failed, QStringLiteral("%1 cannot be written.").arg(to), to);
        return true;
    }
    // mkdir is enough: the top folder's parent came from makeParents, and each deeper one from the
    // level above.
    if (!target.exists() && !QDir().mkdir(toLocal))
        return fail(
            error, DropboxErrors::Failed, QStringLiteral("The folder %1 cannot be made.").arg(to), to);
    const QStringList names = QDir(fromLocal).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        // The copy stops at the first failure, leaving what was already copied.
        if (!copyTree(fromLocal + u'/' + name, toLocal + u'/' + name, DropboxPaths::join(to, name), error))
            return false;
    }
    return true;
}
