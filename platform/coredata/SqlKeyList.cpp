/*
 * Serves keylist(?) as an SQLite virtual table over a caller's std::vector<qint64>. bind() passes
 * the vector through SQLite's pointer interface under kPointerType, and filter() takes it back
 * under the same tag. bestIndex() routes the argument into filter(), and the cursor walks the
 * vector by position, one row per element. registerModule() must run on a connection before
 * statements that use keylist(?) are prepared on it.
 */
#include "SqlKeyList.h"

#include <sqlite3.h>

namespace
{

// Must match in bind() and filter(): a pointer bound under another tag, or a plain value, reads
// back as null and gives no rows.
constexpr const char* kPointerType = "kitchora-keylist";

enum Column { Value = 0, List = 1 };

// base must come first, so the sqlite3_vtab_cursor* handed to SQLite is the Cursor's own address
// and the casts in the callbacks hold.
struct Cursor {
    sqlite3_vtab_cursor base {};
    const std::vector<qint64>* keys = nullptr;
    size_t at = 0;
};

int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value INTEGER, list HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table)
        return SQLITE_NOMEM;
    **table = sqlite3_vtab {};
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// Only a bound list can be read: without one the plan is refused.
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn != List || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (!constraint.usable)
            return SQLITE_CONSTRAINT;
        // keylist(?) reaches the planner as an equality on the hidden list column; argvIndex 1
        // sends its value to filter() as argv[0], and omit spares SQLite a recheck.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->estimatedCost = 1.0;
        info->estimatedRows = 1000;
        // Rows come out in the list's order, so only an ascending ORDER BY value is already met,
        // and only while the bound list is ascending.
        if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == Value && !info->aOrderBy[0].desc)
            info->orderByConsumed = 1;
        return SQLITE_OK;
    }
    // SQLITE_CONSTRAINT makes the planner drop this plan; with no other plan, preparing the
    // statement fails.
    return SQLITE_CONSTRAINT;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    auto* c = static_cast<Cursor*>(sqlite3_malloc(sizeof(Cursor)));
    if (!c)
        return SQLITE_NOMEM;
    *c = Cursor {};
    *cursor = &c->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* cursor)
{
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<Cursor*>(cursor);
    c->keys = argc > 0 ? static_cast<const std::vector<qint64>*>(sqlite3_value_pointer(argv[0], kPointerType))
                       : nullptr;
    c->at = 0;
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cursor)
{
    ++reinterpret_cast<Cursor*>(cursor)->at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cursor)
{
    const auto* c = reinterpret_cast<Cursor*>(cursor);
    return !c->keys || c->at >= c->keys->size();
}

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int index)
{
    const auto* c = reinterpret_cast<Cursor*>(cursor);
    if (index == Value)
        sqlite3_result_int64(context, (*c->keys)[c->at]);
    else
        sqlite3_result_null(context);
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id)
{
    *id = sqlite3_int64(reinterpret_cast<Cursor*>(cursor)->at);
    return SQLITE_OK;
}

const sqlite3_module kModule = [] {
    sqlite3_module module {};
    module.xConnect = connect;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xOpen = open;
    module.xClose = close;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    return module;
}();

} // namespace

void SqlKeyList::registerModule(sqlite3* db)
{
    sqlite3_create_module(db, "keylist", &kModule, nullptr);
}

void SqlKeyList::bind(sqlite3_stmt* statement, int index, const std::vector<qint64>* keys)
{
    // No destructor is given, so SQLite never frees the vector.
    sqlite3_bind_pointer(statement, index, const_cast<std::vector<qint64>*>(keys), kPointerType, nullptr);
}
