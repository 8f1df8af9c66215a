#include "StoreWriter.h"

#include "SqlRecording.h"

#include <QThreadPool>
#include <sqlite3.h>
#include <utility>

StoreWriter::StoreWriter(QString path, std::function<bool(SqlConnection&, QString*)> configure)
    : m_path(std::move(path))
    , m_configure(std::move(configure))
{
}

StoreWriter::~StoreWriter()
{
    wait(nullptr);
}

bool StoreWriter::start(std::unique_ptr<SqlRecording> recording, std::function<void()> done, QString* message)
{
    // Its owner has taken the outcome of the write before (PersistentStore::finishWrite).
    wait(nullptr);
    if (!m_db.isOpen()) {
        // One thread at a time uses the connection (this one, then the worker it hands over to
        // and waits for), so SQLite need not lock it for every call: a batch binds hundreds of
        // thousands of values.
        QString why;
        if (!m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &why)
            || (m_configure && !m_configure(m_db, &why))) {
            m_db.close();
            *message = why;
            return false;
        }
    }
    m_recording = std::move(recording);
    m_written = false;
    m_message.clear();
    auto ended = std::make_shared<std::promise<void>>();
    m_writing = ended->get_future();
    QThreadPool::globalInstance()->start([this, ended, done = std::move(done)] {
        QString why;
        const bool written = m_db.exec(QStringLiteral("BEGIN IMMEDIATE"), &why)
            && (m_recording->play(m_db, &why) || (m_db.exec(QStringLiteral("ROLLBACK")), false))
            && (m_db.exec(QStringLiteral("COMMIT"), &why) || (m_db.exec(QStringLiteral("ROLLBACK")), false));
        m_written = written;
        m_message = why;
        m_recording->clear();
        // Told before the write counts as ended, so that whoever waits for it finds this posted.
        if (done)
            done();
        ended->set_value();
    });
    return true;
}

std::unique_ptr<SqlRecording> StoreWriter::spareRecording()
{
    const bool ended
        = !m_writing.valid() || m_writing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!ended || !m_recording)
        return std::make_unique<SqlRecording>();
    return std::move(m_recording);
}

bool StoreWriter::wait(QString* message)
{
    if (m_writing.valid())
        m_writing.get();
    if (!m_written && message)
        *message = m_message;
    return m_written;
}
