#pragma once

#include <QtGlobal>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A table-valued function, keylist(?), that gives the keys of a sorted list the caller binds, in
// order, one row each. Joined first, it lets SQLite read the rows of many keys through their
// primary key; a list of keys in SQL text or in an IN (sub-select) would be sorted into a
// temporary index first.
namespace SqlKeyList
{

void registerModule(sqlite3* db);
// `keys` (ascending) must stay alive and unchanged while the statement runs.
void bind(sqlite3_stmt* statement, int index, const std::vector<qint64>* keys);

} // namespace SqlKeyList
