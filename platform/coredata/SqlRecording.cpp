#include "SqlRecording.h"

#include "SqlConnection.h"
#include "SqlStatement.h"

#include <algorithm>
#include <new>
#include <sqlite3.h>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace
{

// A small save's values fit the first block; a batch of rows goes on in big ones.
constexpr std::size_t kFirstBlockValues = 4096;
constexpr std::size_t kBlockValues = 32768;

void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace

// A big block is asked of the system whole, its pages provided at once: touched one by one, each
// would stop the thread to be given (tens of microseconds each on a virtual machine, a megabyte's
// worth every 256 values' pages).
SqlRecording::Block::Block(std::size_t capacity)
    : m_capacity(capacity)
{
    const std::size_t bytes = capacity * sizeof(Value);
    void* room = nullptr;
#ifdef Q_OS_LINUX
    if (capacity >= kBlockValues) {
        room
            = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (room == MAP_FAILED)
            room = nullptr;
        m_mapped = room != nullptr;
    }
#endif
    if (!room)
        room = ::operator new(bytes);
    m_values = static_cast<Value*>(room);
    std::uninitialized_value_construct_n(m_values, capacity);
}

SqlRecording::Block::~Block()
{
    std::destroy_n(m_values, m_capacity);
#ifdef Q_OS_LINUX
    if (m_mapped) {
        munmap(m_values, m_capacity * sizeof(Value));
        return;
    }
#endif
    ::operator delete(m_values);
}

// A run's values in one block: the rest of the one being filled, or the next.
SqlRecording::Value* SqlRecording::roomFor(std::size_t count)
{
    while (m_block < m_blocks.size() && m_used + count > m_blocks[m_block]->capacity()) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size())
        m_blocks.push_back(
            std::make_unique<Block>(std::max(count, m_blocks.empty() ? kFirstBlockValues : kBlockValues)));
    Value* room = m_blocks[m_block]->values() + m_used;
    m_used += count;
    return room;
}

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
    Value* values = roomFor(recorded.bound.size());
    std::copy(recorded.bound.cbegin(), recorded.bound.cend(), values);
    m_runs.push_back({ statement, std::exchange(recorded.expectedChanges, -1), values,
        std::exchange(recorded.failure, QString()) });
}

void SqlRecording::exec(const QString& sql)
{
    // Each its own place: the same text may run again later, between other statements.
    const int place = int(m_statements.size());
    m_statements.push_back({ sql, {}, true, -1, {} });
    m_runs.push_back({ place, -1, nullptr, QString() });
}

void SqlRecording::clear()
{
    // The blocks stay for the next save, without the texts.
    for (const Run& run : m_runs) {
        if (run.values)
            std::fill_n(run.values, m_statements[std::size_t(run.statement)].bound.size(), Value());
    }
    m_statements.clear();
    m_statementOf.clear();
    m_runs.clear();
    m_block = 0;
    m_used = 0;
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
        const Value* values = run.values;
        if (inPlace) {
            // At most three bytes a UTF-16 unit, and room for an empty text's pointer. The texts
            // were made on another thread and are seldom in this one's cache: asked for all at
            // once here, they arrive together instead of one after another as each is encoded.
            std::size_t room = 0;
            for (std::size_t i = 0; i < recorded.bound.size(); ++i) {
                if (const auto* text = std::get_if<QString>(&values[i])) {
                    room += std::size_t(text->size()) * 3 + 1;
                    prefetch(text->utf16());
                }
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
