#pragma once

#include <QString>

// How a read of a store's rows ended: whole, or failed with SQLite's reason. A refused read is one
// whose statement SQLite would not prepare (a condition nested deeper than its parser takes):
// nothing was read, and the caller may ask again without the condition.
struct RowsRead {
    bool ok = true;
    bool refused = false;
    QString message;

    static RowsRead failed(const QString& message, bool refused = false)
    {
        return RowsRead { .ok = false, .refused = refused, .message = message };
    }
    explicit operator bool() const { return ok; }
};
