/*
 * Reads what SQLite's files on disk show without opening a connection: the main file's header, a
 * journal's header, another process's lock, writability, and which of the store's companion files
 * exist. The opening code uses these to judge a file, choose how to open it read-only, and remove
 * after a failed opening only the files that opening created. The writability check is shared
 * process-wide state that a test can replace.
 */
#include "PersistentStore.h"
#include "PersistentStorePrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace PersistentStorePrivate
{

namespace
{

// Reads four bytes as a big-endian unsigned number, the order of SQLite's header; e.g. 00 00 10 00
// gives 4096. The caller must ensure offset + 3 is within bytes.
quint32 bigEndian32(const QByteArray& bytes, int offset)
{
    return quint32(quint8(bytes[offset])) << 24 | quint32(quint8(bytes[offset + 1])) << 16
        | quint32(quint8(bytes[offset + 2])) << 8 | quint32(quint8(bytes[offset + 3]));
}

// Empty unless a test sets one; isWritable then asks it instead of access().
std::function<bool(const QString& path)>& writabilityCheck()
{
    static std::function<bool(const QString& path)> check;
    return check;
}

// Where SQLite's locks sit in a database file (beyond any data, at 1 GiB).
constexpr off_t lockRegionStart = 0x40000000;
// isLockedElsewhere probes this region with F_GETLK.
constexpr off_t lockRegionLength = 512;

} // namespace

// False only when the file cannot be opened; a short or non-SQLite file gives true with complete
// false and every other field at its default.
bool readFileHeader(const QString& path, FileHeader* header, QString* errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorString = file.errorString();
        return false;
    }
    const QByteArray bytes = file.read(100);
    *header = FileHeader();
    header->fileSize = file.size();
    header->complete = bytes.size() == 100 && bytes.startsWith(QByteArray("SQLite format 3\0", 16));
    if (!header->complete)
        return true;
    const quint32 pageSize = quint32(quint8(bytes[16])) << 8 | quint32(quint8(bytes[17]));
    // The two bytes cannot hold 65536, so 1 stands for it.
    header->pageSize = pageSize == 1 ? 65536 : pageSize;
    header->changeCounter = bigEndian32(bytes, 24);
    header->pageCount = bigEndian32(bytes, 28);
    header->applicationID = bigEndian32(bytes, 68);
    header->versionValidFor = bigEndian32(bytes, 92);
    // Read and write versions both 2 mean the file is in write-ahead log mode.
    header->walMode = bytes[18] == 2 && bytes[19] == 2;
    header->textEncoding = bigEndian32(bytes, 56);
    return true;
}

// E.g. pages of 4096, a file of 8192 bytes, a valid count of 3 and an empty log: 8192 < 12288, so
// false.
bool hasWholePages(const FileHeader& header, bool walHasFrames)
{
    const quint32 size = header.pageSize;
    // The page size must be a power of two from 512 to 65536, and the file a whole number of
    // pages.
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0 || header.fileSize % size != 0)
        return false;
    // The count is only kept up to date by writers that also set version-valid-for; a checkpoint
    // cut short leaves the file short, and the log still holds the rest.
    const bool countIsValid = header.versionValidFor == header.changeCounter;
    return !countIsValid || walHasFrames || header.fileSize >= qint64(header.pageCount) * size;
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The big-endian value at byte 16 of a journal that opens with the expected signature; nullopt
// when it cannot be read or is shorter than 20 bytes.
std::optional<quint32> hotJournalInitialPages(const QString& journalPath)
{
    QFile journal(journalPath);
    if (!journal.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = journal.read(20);
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    if (header.size() < 20 || !header.startsWith(magic))
        return std::nullopt;
    return bigEndian32(header, 16);
}

// F_GETLK reports only locks of other processes, never this one's own, so the store's connection
// here does not count. A file that cannot be opened counts as unlocked.
bool isLockedElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = lockRegionStart;
    lock.l_len = lockRegionLength;
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool isWritable(const QString& path)
{
    const auto& check = writabilityCheck();
    return check ? check(path) : ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// With a non-empty log or journal the file is opened plainly read-only so SQLite still reads them;
// otherwise as an immutable URI, with '/' kept unencoded.
ReadOnlyTarget readOnlyTarget(const QString& path)
{
    if (fileSize(path + QStringLiteral("-wal")) > 0 || fileSize(path + QStringLiteral("-journal")) > 0)
        return { path, SQLITE_OPEN_READONLY };
    const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
    return { QStringLiteral("file:") + QString::fromLatin1(encoded) + QStringLiteral("?immutable=1"),
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI };
}

Companions companionsOf(const QString& path)
{
    return { QFileInfo::exists(path), QFileInfo::exists(path + QStringLiteral("-wal")),
        QFileInfo::exists(path + QStringLiteral("-shm")),
        QFileInfo::exists(path + QStringLiteral("-journal")) };
}

void removeCreatedFiles(const QString& path, const Companions& before)
{
    const QString wal = path + QStringLiteral("-wal");
    // A log missing before is kept only when the main file existed and the log now holds data.
    if (!before.wal && (!before.main || fileSize(wal) == 0))
        QFile::remove(wal);
    if (!before.shm)
        QFile::remove(path + QStringLiteral("-shm"));
    if (!before.journal)
        QFile::remove(path + QStringLiteral("-journal"));
    if (!before.main)
        QFile::remove(path);
}

} // namespace PersistentStorePrivate

// Replaces the check for every store in the process; an empty function restores access().
void PersistentStore::setWritabilityCheckForTesting(std::function<bool(const QString& path)> check)
{
    PersistentStorePrivate::writabilityCheck() = std::move(check);
}
