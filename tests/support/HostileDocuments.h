#pragma once

#include <QByteArray>
#include <QList>

// Documents made to hold a reader: nesting, expansion and compression that a careless reader pays
// for in time or memory far beyond the file's size. Each takes its size, so that tests can make
// small ones and benchmarks the full ones.
namespace HostileDocuments
{

// `depth` <div>s, each inside the one before, around one word.
inline QByteArray nestedDivs(int depth)
{
    return "<html><body>" + QByteArray("<div>").repeated(depth) + "Soup"
        + QByteArray("</div>").repeated(depth) + "</body></html>";
}

// About `bytes` of character references in one paragraph.
inline QByteArray entities(qsizetype bytes)
{
    const QByteArray piece("&amp;&eacute;&#8212;&#x41;&nbsp;");
    return "<html><body><p>" + piece.repeated(std::max<qsizetype>(1, bytes / piece.size()))
        + "</p></body></html>";
}

// A one-page PDF whose content stream inflates to `contents`, stored with FlateDecode.
inline QByteArray pdfWithContents(const QByteArray& contents)
{
    // qCompress puts the length before the zlib stream FlateDecode reads.
    const QByteArray stream = qCompress(contents, 9).mid(4);
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
           "/Contents 5 0 R >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    object("<< /Length " + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream
        + "\nendstream");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A page of about `bytes` of text operators: the same fifty lines shown over and over.
inline QByteArray pdfOfTextOperators(qsizetype bytes)
{
    QByteArray lines;
    for (int line = 0; line < 50; ++line)
        lines += "1 0 0 1 72 " + QByteArray::number(100 + line * 12) + " Tm (Chop the onions, line "
            + QByteArray::number(line) + ") Tj\n";
    return pdfWithContents(
        "BT /F1 10 Tf\n" + lines.repeated(std::max<qsizetype>(1, bytes / lines.size())) + "ET\n");
}

// A page whose content stream inflates to `bytes` of nothing (NUL is white space in PDF).
inline QByteArray pdfFlateBomb(qsizetype bytes)
{
    return pdfWithContents("BT /F1 10 Tf 72 700 Td (Soup) Tj ET\n" + QByteArray(bytes, '\0'));
}

} // namespace HostileDocuments
