#pragma once

#include <QLockFile>
#include <QString>

// The mark that a library is open in a program: a lock file beside the store, held while the
// program runs. A second start that finds it held by another program hands over to that one, or
// says the library is in use, instead of opening the store a second time. A program that was
// killed leaves the file behind; the next start finds no process holding it and takes it.
class LibraryLock
{
public:
    explicit LibraryLock(const QString& storePath);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    static QString lockPathFor(const QString& storePath);

    // True when this process has the library: taken now, or held already (by another lock of this
    // process), or no lock can be made there (a read-only folder keeps no one out). False when
    // another running process holds it.
    bool take();
    // The process that holds the library, once take() failed; 0 when not told.
    qint64 holder() const { return m_holder; }
    // For the launching terminal, once take() failed.
    QString inUseMessage() const;

private:
    QString m_storePath;
    QLockFile m_file;
    qint64 m_holder = 0;
};
