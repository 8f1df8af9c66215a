#include "SqlRecording.h"

#include "SqlConnection.h"
#include "SqlStatement.h"

#include <algorithm>
#include <sqlite3.h>
#include <utility>

int SqlRecording::statement(const QString& sql, int parameterCount)
{
    const auto known = m_statementOf.constFind(sql);
    if (known != m_statementOf.cend())
        return known.value();
    const int place = int(m_statements.size());
    m_statements.push_back(
        { sql, std::vector<Value>(std::size_t(std::max(parameterCount, 0))), false, -1, {} });
    m_statementOf.insert(sql, place);
    return place;
}

void SqlRecording::bind(int statement, int index, Value value)
{
    std::vector<Value>& bound = m_statements[std::size_t(statement)].bound;
    if (index >= 1 && std::size_t(index) <= bound.size())
        bound[std::size_t(index - 1)] = std::move(value);
}

void SqlRecording::clearBindings(int statement)
{
    for (Value& value : m_statements[std::size_t(statement)].bound)
        value = std::monostate();
}

void SqlRecording::expectChanges(int statement, int rows, const QString& failure)
{
    Statement& recorded = m_statements[std::size_t(statement)];
    recorded.expectedChanges = rows;
    recorded.failure = failure;
}

void SqlRecording::run(int statement)
{
    Statement& recorded = m_statements[std::size_t(statement)];
    m_runs.push_back({ statement, std::exchange(recorded.expectedChanges, -1), qsizetype(m_values.size()),
        std::exchange(recorded.failure, QString()) });
    m_values.insert(m_values.end(), recorded.bound.cbegin(), recorded.bound.cend());
}

void SqlRecording::exec(const QString& sql)
{
    // Each its own place: the same text may run again later, between other statements.
    const int place = int(m_statements.size());
    m_statements.push_back({ sql, {}, true, -1, {} });
    m_runs.push_back({ place, -1, qsizetype(m_values.size()), QString() });
}

void SqlRecording::clear()
{
    m_statements.clear();
    m_statementOf.clear();
    m_runs.clear();
    m_values.clear();
}

bool SqlRecording::play(SqlConnection& db, QString* message) const
{
    // A run's texts are encoded one after another into one buffer that the statement reads in
    // place until its reset at the end of the run: a batch binds hundreds of thousands of texts,
    // each else copied into a block of SQLite's own. A store kept as UTF-16 binds them as such.
    const bool inPlace = !db.textIsUtf16();
    std::vector<char> texts;
    for (const Run& run : m_runs) {
        const Statement& recorded = m_statements[std::size_t(run.statement)];
        if (recorded.exec) {
            if (!db.exec(recorded.sql, message))
                return false;
            continue;
        }
        SqlStatement statement = db.prepare(recorded.sql, message);
        if (!statement)
            return false;
        const Value* values = m_values.data() + run.firstValue;
        if (inPlace) {
            // At most three bytes a UTF-16 unit, and room for an empty text's pointer.
            std::size_t room = 0;
            for (std::size_t i = 0; i < recorded.bound.size(); ++i) {
                if (const auto* text = std::get_if<QString>(&values[i]))
                    room += std::size_t(text->size()) * 3 + 1;
            }
            if (texts.size() < room)
                texts.resize(room);
        }
        char* next = texts.data();
        for (std::size_t i = 0; i < recorded.bound.size(); ++i) {
            const int index = int(i) + 1;
            const Value& value = values[i];
            if (const auto* integer = std::get_if<qint64>(&value))
                statement.bindInt64(index, *integer);
            else if (const auto* real = std::get_if<double>(&value))
                statement.bindDouble(index, *real);
            else if (const auto* text = std::get_if<QString>(&value); text && inPlace) {
                char* end = encodeUtf8(next, *text);
                sqlite3_bind_text64(
                    statement.handle(), index, next, sqlite3_uint64(end - next), SQLITE_STATIC, SQLITE_UTF8);
                next = end + 1;
            } else if (text)
                statement.bindText(index, *text);
            else if (const auto* blob = std::get_if<QByteArray>(&value))
                statement.bindBlob(index, *blob);
        }
        if (!statement.run()) {
            *message = db.lastError();
            return false;
        }
        if (run.expectedChanges >= 0 && sqlite3_changes(db.handle()) != run.expectedChanges) {
            *message = run.failure;
            return false;
        }
    }
    return true;
}
