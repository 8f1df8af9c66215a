#include "OutsideFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

std::atomic<qint64> g_bytesRead { 0 };

// Pieces small enough that a file growing while it is read overshoots the budget by little.
constexpr qint64 kPieceSize = 256 * 1024;

QString tr(const char* text)
{
    return QCoreApplication::translate("OutsideFile", text);
}

// Each failure answers std::nullopt, which both a file's bytes and an opened file take.
std::nullopt_t fail(Error* error, OutsideFile::Code code, const QString& message, const QString& path)
{
    if (error) {
        error->domain = OutsideFile::errorDomain;
        error->code = code;
        error->localizedDescription = message;
        error->userInfo = { { OutsideFile::pathKey, path } };
    }
    return std::nullopt;
}

std::nullopt_t tooLarge(Error* error, const QString& path, const QString& name, qint64 budget)
{
    return fail(error, OutsideFile::TooLarge,
        tr("The file “%1” is larger than the limit of %2 and was not read.")
            .arg(name, OutsideFile::describedSize(budget)),
        path);
}

std::nullopt_t notRegular(Error* error, const QString& path, const QString& name)
{
    return fail(error, OutsideFile::NotRegularFile,
        tr("“%1” is not an ordinary file (a folder, device or pipe) and was not read.").arg(name), path);
}

// The file's name as messages give it, or the path when it has none.
QString nameOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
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

OutsideFile::Opened::Opened(int descriptor, qint64 size, const QString& path, qint64 budget)
    : m_descriptor(descriptor)
    , m_size(size)
    , m_path(path)
    , m_budget(budget)
{
}

OutsideFile::Opened::Opened(Opened&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
    , m_path(other.m_path)
    , m_budget(other.m_budget)
{
}

OutsideFile::Opened::~Opened()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QByteArray OutsideFile::Opened::readAt(qint64 offset, qint64 length) const
{
    length = qBound<qint64>(0, length, m_size - offset);
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t read
            = ::pread(m_descriptor, data.data() + got, size_t(data.size() - got), offset + got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return {};
        if (read == 0)
            break;
        got += read;
        g_bytesRead.fetch_add(read, std::memory_order_relaxed);
    }
    data.truncate(got);
    return data;
}

std::optional<QByteArray> OutsideFile::Opened::readAll(Error* error) const
{
    QByteArray data;
    // Room for the read past the end that finds it, so that a whole file is never copied to grow.
    data.reserve(qsizetype(m_size + kPieceSize));
    // From the start, whatever was read before; one byte past the budget tells a file that grew
    // past it from one that ends there.
    if (::lseek(m_descriptor, 0, SEEK_SET) != 0 || !readPieces(m_descriptor, m_budget + 1, data))
        return fail(error, Unreadable, tr("The file “%1” could not be read.").arg(nameOf(m_path)), m_path);
    if (data.size() > m_budget)
        return tooLarge(error, m_path, nameOf(m_path), m_budget);
    return data;
}

std::optional<OutsideFile::Opened> OutsideFile::open(const QString& path, qint64 budget, Error* error)
{
    const QString name = nameOf(path);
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
    Opened opened(fd, 0, path, budget);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return notRegular(error, path, name);
    if (status.st_size > budget)
        return tooLarge(error, path, name, budget);
    opened.m_size = status.st_size;
    return opened;
}

std::optional<QByteArray> OutsideFile::read(const QString& path, qint64 budget, Error* error)
{
    const std::optional<Opened> opened = open(path, budget, error);
    if (!opened)
        return std::nullopt;
    return opened->readAll(error);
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
