#pragma once

#include "SqlConnection.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>

class SqlRecording;

// A second connection to a store's file that commits recorded saves on a worker of the thread pool,
// one at a time, so that the thread that made the changes goes on while SQLite writes them. Used
// from the store's own thread; the worker touches only this connection and the recording.
class StoreWriter
{
public:
    // `configure` readies the connection as the store's own (pragmas, the store's functions).
    StoreWriter(QString path, std::function<bool(SqlConnection&, QString*)> configure);
    // Waits for a write still running: it commits or rolls back whole.
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Runs the recording in one transaction on the worker (after any write still running);
    // `done` runs there once it has committed or rolled back. False, with nothing started, when
    // the connection cannot be opened.
    bool start(std::unique_ptr<SqlRecording> recording, std::function<void()> done, QString* message);
    // Waits for the last write started; false with SQLite's reason when it rolled back.
    bool wait(QString* message);
    // The recording of the last write, emptied, once that write has ended (a new one while it
    // runs): recording into it again spares the allocation and first touch of its values.
    std::unique_ptr<SqlRecording> spareRecording();

private:
    QString m_path;
    std::function<bool(SqlConnection&, QString*)> m_configure;
    SqlConnection m_db;
    // The write's recording; once it has ended, kept empty for the next (spareRecording).
    std::unique_ptr<SqlRecording> m_recording;
    std::future<void> m_writing;
    // The outcome of the last write, read once it has ended.
    bool m_written = true;
    QString m_message;
};
