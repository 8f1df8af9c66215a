#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

class SqlConnection;

// The statements a save writes, with their values, kept to run later on another connection: the
// save reads its objects on their own thread, and SQLite does its work where that thread does not
// wait. A connection records instead of writing between SqlConnection::startRecording and
// stopRecording; what only reads still runs at once.
class SqlRecording
{
public:
    using Value = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    // The place of a statement's bindings, one per distinct text.
    int statement(const QString& sql, int parameterCount);
    void bind(int statement, int index, Value value);
    void clearBindings(int statement);
    // The statement's next run must change this many rows, or the playing fails with `failure`.
    void expectChanges(int statement, int rows, const QString& failure);
    // The statement runs once with its bindings as they stand.
    void run(int statement);
    // Statements without values run as they are (triggers made and dropped).
    void exec(const QString& sql);

    // Forgets everything recorded but keeps the room it took, so that the next save records into
    // memory already touched: a batch of thousands of rows records megabytes of values.
    void clear();

    bool isEmpty() const { return m_runs.empty(); }
    qsizetype runCount() const { return qsizetype(m_runs.size()); }

    // Runs everything in order on `db`, which the caller has in a transaction; false with the
    // reason at the first statement that fails.
    bool play(SqlConnection& db, QString* message) const;

    SqlRecording() = default;
    SqlRecording(const SqlRecording&) = delete;
    SqlRecording& operator=(const SqlRecording&) = delete;

private:
    struct Statement {
        QString sql;
        std::vector<Value> bound;
        bool exec = false;
        int expectedChanges = -1;
        QString failure;
    };
    struct Run {
        int statement;
        int expectedChanges;
        // Where its values begin; they follow each other in one block.
        Value* values;
        QString failure;
    };
    // Room for values that stays where it is, so that runs point into it.
    class Block
    {
    public:
        explicit Block(std::size_t capacity);
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        Value* values() const { return m_values; }
        std::size_t capacity() const { return m_capacity; }

    private:
        Value* m_values = nullptr;
        std::size_t m_capacity = 0;
        bool m_mapped = false;
    };

    Value* roomFor(std::size_t count);

    std::vector<Statement> m_statements;
    QHash<QString, int> m_statementOf;
    std::vector<Run> m_runs;
    // Every run's values, block after block. A batch of thousands of rows records megabytes of
    // values: in blocks that stay, they are neither copied as an array grows nor, in the saves
    // after the first few, laid in memory the system has yet to give.
    std::vector<std::unique_ptr<Block>> m_blocks;
    // The block being filled, and how far.
    std::size_t m_block = 0;
    std::size_t m_used = 0;
};
