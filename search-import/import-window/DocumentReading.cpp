#include "DocumentReading.h"

#include "InputBudget.h"
#include "OutsideFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>

DocumentReading::~DocumentReading()
{
    cancel();
}

void DocumentReading::readFile(const QString& path, Done done)
{
    start([path] { return fileResult(path); }, std::move(done));
}

void DocumentReading::readData(const QByteArray& data, DocumentReader::Kind kind, Done done)
{
    start([data, kind] { return dataResult(data, kind); }, std::move(done));
}

void DocumentReading::cancel()
{
    if (m_current)
        m_current->cancelled = true;
    m_current.reset();
}

void DocumentReading::start(std::function<Result()> read, Done done)
{
    cancel();
    auto ticket = std::make_shared<Ticket>();
    m_current = ticket;
    QThreadPool::globalInstance()->start([this, ticket, read = std::move(read), done = std::move(done)] {
        Result result = read();
        // The ticket is looked at on the main thread only: a cancelled read, or one whose owner is
        // gone (which cancels it), hands nothing back.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, ticket, done, result = std::move(result)]() mutable {
                if (ticket->cancelled)
                    return;
                m_current.reset();
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

DocumentReading::Result DocumentReading::fileResult(const QString& path)
{
    Result result;
    const DocumentReader::Kind kind = DocumentReader::kindForPath(path);
    if (kind == DocumentReader::Kind::RTFD && QFileInfo(path).isDir()) {
        result.text = DocumentReader::readFile(path, &result.error);
        return result;
    }
    // Read once, within the budget; the page's recipe is found in the same bytes.
    Error error;
    const std::optional<QByteArray> data = OutsideFile::read(path, InputBudget::kImportedDocument, &error);
    if (!data) {
        result.error = error.localizedDescription;
        return result;
    }
    return dataResult(*data, kind);
}

namespace
{

// A table's row is one line of the text, its cells apart by tabs; a line break inside a cell
// ("butter<br>room temp.") would leave the rest of the cell on a line of its own, an ingredient
// line cut in two. Within a row it is a space.
void keepTableRowsWhole(AttributedString& text)
{
    const QString& string = text.string();
    QList<qsizetype> breaks;
    for (qsizetype start = 0; start < string.size();) {
        qsizetype end = string.indexOf(u'\n', start);
        if (end < 0)
            end = string.size();
        const QStringView line = QStringView(string).sliced(start, end - start);
        if (line.contains(u'\t')) {
            for (qsizetype at = line.indexOf(QChar::LineSeparator); at >= 0;
                 at = line.indexOf(QChar::LineSeparator, at + 1))
                breaks.append(start + at);
        }
        start = end + 1;
    }
    if (breaks.isEmpty())
        return;
    MutableAttributedString joined(text);
    joined.beginEditing();
    for (const qsizetype at : breaks)
        joined.replaceCharactersInRange({ at, 1 }, QStringLiteral(" "));
    joined.endEditing();
    text = joined;
}

} // namespace

DocumentReading::Result DocumentReading::dataResult(const QByteArray& data, DocumentReader::Kind kind)
{
    Result result;
    result.text = DocumentReader::readData(data, kind, &result.error);
    if (result.text && result.text->length() > kShownCharacters) {
        result.text = result.text->attributedSubstringFromRange(Range { 0, kShownCharacters });
        result.notice = QCoreApplication::translate("DocumentReading",
            "Only the first %1 characters of the document are shown: the import window takes no more.")
                            .arg(QLocale().toString(kShownCharacters));
    }
    if (result.text
        && (kind == DocumentReader::Kind::HTML
            || (kind == DocumentReader::Kind::Unknown
                && DocumentReader::kindForData(data) == DocumentReader::Kind::HTML))) {
        keepTableRowsWhole(*result.text);
        result.pageRecipe = SchemaRecipe::fromHtml(data);
        result.pageHeading = SchemaRecipe::mainHeading(data);
        result.pageLists = SchemaRecipe::shownLists(data);
    }
    return result;
}
