#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EntityDescription;
class PersistentStore;
class SqlConnection;

// An index a layer above keeps in a store's file, in pieces read a few at a time: pieces of the
// rows of an entity (each holding a range of keys, made from their attributes and member counts)
// and a piece for each target of one of its one-to-manys' members (which rows' members reach it),
// and the keys of the rows changed since it was made (in those attributes, in which members reach
// what, or in whether they have a pair of a many-to-many), logged by triggers whatever connection
// writes. Each call works on a connection of
// its own, on any thread, the store open or not. A migration drops every kept index (its triggers
// name columns it may change).
class StoreKeptIndex
{
public:
    struct Shape {
        QString name; // letters and digits only
        const EntityDescription* entity = nullptr;
        QStringList attributes; // stored attributes of the entity, read for every row
        QString members; // a one-to-many of the entity
        QString memberKey; // a to-one of the members
        QString pairs; // a many-to-many of the entity, or none: which rows have no pair is kept too
        int format = 0; // the pieces', the maker's own: pieces of another are not read
    };
    using Piece = std::pair<qint64, QByteArray>; // its number and its bytes
    struct Index {
        qint64 generation = 0; // another with every index made
        qint64 covered = -1; // the highest key of the rows it was made from
        qint64 targetsCovered = -1; // the highest key of the targets then: each had a piece
        std::vector<qint64> changed; // since, ascending, each once
        std::vector<qint64> added; // the keys of the rows past `covered`, ascending
    };
    // Given each piece read: whether it is a target's, its number and its bytes (valid during the
    // call only). False stops the read, which then gives nothing.
    using PieceReader = std::function<bool(bool target, qint64 number, const char* bytes, qsizetype size)>;
    // The rows an index is made from: every row's key (ascending) and its attributes' values (row
    // by row, as many as the shape names), every member's owner, target key (-1 for none) and own key,
    // and every target's key (ascending), each of which must get a piece.
    struct Member {
        qint64 owner = -1;
        qint64 target = -1;
        qint64 key = -1;
    };
    struct Rows {
        std::vector<qint64> keys;
        QVariantList values;
        std::vector<Member> members;
        std::vector<qint64> targets;
        std::vector<qint64> unpaired; // the keys of the rows without a pair (of `pairs`), ascending
    };
    struct Pieces {
        std::vector<Piece> rows;
        std::vector<Piece> targets;
    };
    // What reading and making take: nothing of the store. Nothing for a read-only store or a shape
    // the store's model does not hold.
    struct Plan;
    static std::shared_ptr<const Plan> plan(const PersistentStore& store, const Shape& shape);

    // Nothing when the file holds no index of the shape's name and format, or one whose triggers are
    // gone (a file changed elsewhere). The pieces asked for (numbers ascending) that there are go to
    // `reader` in the same transaction, row pieces first, when the index is of generation `expected`.
    // `connection`, when given, is opened on first need and kept for the next reads of the plan.
    static std::optional<Index> read(const Plan& plan, std::shared_ptr<SqlConnection>* connection = nullptr,
        qint64 expected = -1, const std::vector<qint64>& rowPieces = {},
        const std::vector<qint64>& targetPieces = {}, const PieceReader& reader = {});
    // The triggers when missing, then the rows read in one transaction and the pieces `make` gives
    // written in place of the old with the log cut to the changes since. Other writers wait only
    // while they are written. Gives up, keeping the old, once `stop` is set.
    static bool make(const Plan& plan, const std::function<Pieces(const Rows& rows)>& make, QString* message,
        const std::atomic<bool>* stop = nullptr);

    // A save writing many new rows of a table sets its insert triggers aside and logs the rows at
    // once: for a kept index's insert trigger (its name and SQL as the file holds them) on `table`
    // (quoted), the statement that logs what the trigger would have for the rows from key ?1 on.
    // Nothing for any other trigger.
    static std::optional<QString> logOfNewRows(
        const QString& triggerName, const QString& triggerSql, const QString& table);
};
