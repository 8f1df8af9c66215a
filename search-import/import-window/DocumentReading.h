#pragma once

#include "AttributedString.h"
#include "DocumentReader.h"
#include "SchemaRecipe.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A document read for the import window: on the thread pool, so that a document slow to read
// never holds the window, and handed back on the main thread. A read that is cancelled, or that
// a newer read replaces, hands nothing back. Main thread only; the reading itself runs on any.
class DocumentReading
{
public:
    struct Result {
        // None when the document could not be read; `error` then says why, for the user.
        std::optional<AttributedString> text;
        QString error;
        // The recipe data of an HTML page.
        std::optional<SchemaRecipe> pageRecipe;
        // The heading of an HTML page (SchemaRecipe::mainHeading).
        QString pageHeading;
        // The lists an HTML page shows (SchemaRecipe::shownLists).
        QList<QStringList> pageLists;
        // What the user is told besides: that the text was cut.
        QString notice;
    };
    // The window lays out and searches its whole text on the main thread: a document's text is
    // cut after this many characters (far more than a cookbook's chapter), and the user told.
    static constexpr qsizetype kShownCharacters = 1024 * 1024;
    using Done = std::function<void(Result result)>;

    DocumentReading() = default;
    ~DocumentReading();
    DocumentReading(const DocumentReading&) = delete;
    DocumentReading& operator=(const DocumentReading&) = delete;

    // The file at `path` (a document of any kind, or an RTF package folder), read within the
    // imported-document budget.
    void readFile(const QString& path, Done done);
    void readData(const QByteArray& data, DocumentReader::Kind kind, Done done);
    bool isReading() const { return m_current != nullptr; }
    // What the read in progress finds is dropped.
    void cancel();

    // The reads themselves, on the calling thread.
    static Result fileResult(const QString& path);
    static Result dataResult(const QByteArray& data, DocumentReader::Kind kind);

private:
    struct Ticket {
        bool cancelled = false;
    };

    void start(std::function<Result()> read, Done done);

    std::shared_ptr<Ticket> m_current;
};
