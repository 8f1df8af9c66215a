#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The text of a PDF document, page by page in reading order, through poppler (in a module loaded on
// the first read; a program without it refuses PDFs with a message). A document that
// cannot be opened (not a PDF, damaged beyond repair, or locked by a password) answers no
// pages and a message for the user; a page without text (a scan) gives an empty string.
// Reading is bounded: a page whose text takes longer than kSecondsPerPage of the reading thread
// (a content stream of millions of text operators) gives no text, and neither do the pages left
// when the document has taken kSecondsPerDocument; `cutPages` counts them. A document of which no
// page could be read within them is refused. Any thread.
class PDFReader
{
public:
    PDFReader() = delete;

    static constexpr double kSecondsPerPage = 0.3;
    static constexpr double kSecondsPerDocument = 10.0;

    static std::optional<QStringList> pagesFromPDF(
        const QByteArray& data, QString* error = nullptr, int* cutPages = nullptr);
};
