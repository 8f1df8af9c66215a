#include "OutsideFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::atomic<qint64> g_bytesRead { 0 };

// Pieces small enough that a file growing while it is read overshoots the budget by little.
constexpr qint64 kPieceSize = 256 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("OutsideFile", text);
}

std::optional<QByteArray> fail(
    Error* error, OutsideFile::Code code, const QString& message, const QString& path)
{
    if (error) {
        error->domain = OutsideFile::errorDomain;
        error->code = code;
        error->localizedDescription = message;
        error->userInfo = { { OutsideFile::pathKey, path } };
    }
    return std::nullopt;
}

std::optional<QByteArray> tooLarge(Error* error, const QString& path, const QString& name, qint64 budget)
{
    return fail(error, OutsideFile::TooLarge,
        tr("The file “%1” is larger than the limit of %2 and was not read.")
            .arg(name, OutsideFile::describedSize(budget)),
        path);
}

std::optional<QByteArray> notRegular(Error* error, const QString& path, const QString& name)
{
    return fail(error, OutsideFile::NotRegularFile,
        tr("“%1” is not an ordinary file (a folder, device or pipe) and was not read.").arg(name), path);
}

// Reads to the end or to `limit` bytes, in pieces, so that what is read is all that is held.
bool readPieces(int fd, qint64 limit, QByteArray& data)
{
    while (data.size() < limit) {
        const qint64 wanted = qMin(kPieceSize, limit - data.size());
        const qsizetype before = data.size();
        data.resize(before + qsizetype(wanted));
        const ssize_t got = ::read(fd, data.data() + before, size_t(wanted));
        if (got < 0 && errno == EINTR) {
            data.resize(before);
            continue;
        }
        if (got < 0)
            return false;
        data.resize(before + qsizetype(got));
        g_bytesRead.fetch_add(got, std::memory_order_relaxed);
        if (got == 0)
            break;
    }
    return true;
}

} // namespace

std::optional<QByteArray> OutsideFile::read(const QString& path, qint64 budget, Error* error)
{
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    const QByteArray native = QFile::encodeName(path);
    struct stat status {
    };
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0) {
        const bool missing = path.isEmpty() || errno == ENOENT || errno == ENOTDIR;
        return fail(error, missing ? NotFound : Unreadable,
            missing ? tr("The file “%1” could not be found.").arg(name)
                    : tr("The file “%1” could not be read.").arg(name),
            path);
    }
    // By type before opening: opening a pipe waits for a writer.
    if (!S_ISREG(status.st_mode))
        return notRegular(error, path, name);
    if (status.st_size > budget)
        return tooLarge(error, path, name, budget);

    // Non-blocking, in case something else was put at the path since it was looked at.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(error, Unreadable, tr("The file “%1” could not be read.").arg(name), path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return notRegular(error, path, name);
    if (status.st_size > budget)
        return tooLarge(error, path, name, budget);

    QByteArray data;
    // Room for the read past the end that finds it, so that a whole file is never copied to grow.
    data.reserve(qsizetype(status.st_size + kPieceSize));
    // One byte past the budget tells a file that grew past it from one that ends there.
    if (!readPieces(fd, budget + 1, data))
        return fail(error, Unreadable, tr("The file “%1” could not be read.").arg(name), path);
    if (data.size() > budget)
        return tooLarge(error, path, name, budget);
    return data;
}

std::optional<QByteArray> OutsideFile::readStream(
    int descriptor, const QString& name, qint64 budget, Error* error)
{
    QByteArray data;
    if (!readPieces(descriptor, budget + 1, data))
        return fail(error, Unreadable, tr("%1 could not be read.").arg(name), name);
    if (data.size() > budget)
        return fail(error, TooLarge,
            tr("%1 holds more than the limit of %2 and was not read.").arg(name, describedSize(budget)),
            name);
    return data;
}

QString OutsideFile::describedSize(qint64 bytes)
{
    constexpr qint64 kilobyte = 1024;
    constexpr qint64 megabyte = kilobyte * 1024;
    if (bytes >= megabyte && bytes % megabyte == 0)
        return tr("%1 MB").arg(bytes / megabyte);
    if (bytes >= kilobyte && bytes % kilobyte == 0)
        return tr("%1 KB").arg(bytes / kilobyte);
    return tr("%1 bytes").arg(bytes);
}

qint64 OutsideFile::bytesRead()
{
    return g_bytesRead.load(std::memory_order_relaxed);
}
