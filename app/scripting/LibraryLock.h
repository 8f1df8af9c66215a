#pragma once

#include <QLockFile>
#include <QString>

// The mark that a library is open in a program: a lock file beside the store, held while the
// program runs. A second start that finds it held by another program hands over to that one, or
// says the library is in use, instead of opening the store a second time. Only a running program
// of this computer keeps others out: a file left by a killed program, one that cannot be read
// (empty after a power cut, a folder, garbage) or one written on another computer is set aside
// and the library taken.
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
    // another running program of this computer holds it.
    bool take();
    // Lets the library go, for a program that hands it to another copy of itself.
    void release();
    // The process that holds the library, once take() failed; 0 when not told.
    qint64 holder() const { return m_holder; }
    // Why the library cannot be opened, once take() failed.
    QString inUseMessage() const;

private:
    // Whether a running process of this computer holds the file; sets m_holder when it tells which.
    bool heldByLiveProcess();
    // Moves the file (or folder) that stands where the lock goes out of the way; false when it stays.
    bool setAside(const QString& why);

    QString m_storePath;
    QLockFile m_file;
    qint64 m_holder = 0;
};
