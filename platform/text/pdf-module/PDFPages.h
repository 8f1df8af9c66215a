#pragma once

// The entry point of the PDF module (libkitchora-pdf.so). Poppler and the libraries it brings
// (image codecs, colour management, NSS) are loaded with it on the first PDF read, not at every
// start of the program: PDFReader resolves this function by name.

#include <QByteArray>
#include <QString>
#include <QStringList>

#define KITCHORA_PDF_PAGES_SYMBOL "kitchoraPDFPages"

// The text of each page of `data`, in `pages`; true when the document could be read. On false,
// `error` says why, for the user. A page whose text takes more than `secondsPerPage` of the calling
// thread, or is reached after `secondsPerDocument`, gives a null string and counts in `cutPages`.
using KitchoraPDFPagesFunction = bool (*)(const QByteArray* data, double secondsPerPage,
    double secondsPerDocument, QStringList* pages, QString* error, int* cutPages);

extern "C" bool kitchoraPDFPages(const QByteArray* data, double secondsPerPage, double secondsPerDocument,
    QStringList* pages, QString* error, int* cutPages);
