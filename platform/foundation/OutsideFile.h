#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a file that came from outside the program (a device folder, an opened or dropped file)
// against a budget from InputBudget. Only a regular file is opened: a pipe, device, socket or
// folder, also behind a link, is refused by its type first, as reading one could block or never
// end. At most budget + 1 bytes are read, so a huge (or sparse) file costs no memory.
class OutsideFile
{
public:
    static inline const QString errorDomain = QStringLiteral("KitchoraOutsideFileErrorDomain");
    enum Code {
        NotFound = 1,
        NotRegularFile = 2,
        TooLarge = 3,
        Unreadable = 4,
    };
    // The path of the file is in an error's userInfo under this key.
    static inline const QString pathKey = QStringLiteral("path");

    // The whole file, or nullopt with an error naming the file (and the limit when it is larger).
    static std::optional<QByteArray> read(const QString& path, qint64 budget, Error* error = nullptr);

    // A file opened as read() opens it, for a reader that takes it a stretch at a time instead of
    // holding all of it.
    class Opened
    {
    public:
        Opened(Opened&& other) noexcept;
        Opened& operator=(Opened&&) = delete;
        ~Opened();
        // Its size when it was opened, within the budget.
        qint64 size() const { return m_size; }
        // Up to `length` bytes from `offset`, never past size(): fewer where the file ends early,
        // none on a failure to read.
        QByteArray readAt(qint64 offset, qint64 length) const;
        // The whole file, as read() reads it.
        std::optional<QByteArray> readAll(Error* error = nullptr) const;

    private:
        friend class OutsideFile;
        Opened(int descriptor, qint64 size, const QString& path, qint64 budget);
        int m_descriptor = -1;
        qint64 m_size = 0;
        QString m_path;
        qint64 m_budget = 0;
    };
    // The file opened, or nullopt with the error read() gives.
    static std::optional<Opened> open(const QString& path, qint64 budget, Error* error = nullptr);

    // An open stream (standard input, a pipe) read to its end, in pieces and never past budget + 1
    // bytes, so an endless or huge one is refused without being held; `name` starts the message
    // ("Standard input") and goes in its userInfo.
    static std::optional<QByteArray> readStream(
        int descriptor, const QString& name, qint64 budget, Error* error = nullptr);

    // A budget as the user reads it ("64 MB").
    static QString describedSize(qint64 bytes);

    // Bytes read from files by read() in this process; tests bound what a door reads with it.
    static qint64 bytesRead();
};
