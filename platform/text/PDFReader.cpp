#include "PDFReader.h"

#include "PDFPages.h"

#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <mutex>

namespace
{

struct PDFModule {
    KitchoraPDFPagesFunction pages = nullptr;
    QString failure;
};

// Loaded once and kept: poppler and its libraries cost megabytes and milliseconds at every start
// when linked into the program, and most sessions read no PDF.
const PDFModule& pdfModule()
{
    static PDFModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString name = QStringLiteral(KITCHORA_PDF_MODULE_NAME);
        // Beside the program first (an installed copy), then where the build put it.
        const QStringList folders = { QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(),
            QStringLiteral(KITCHORA_MODULE_DIR) };
        QStringList failures;
        for (const QString& folder : folders) {
            QLibrary library(folder + u'/' + name);
            if (!library.load()) {
                failures.append(library.errorString());
                continue;
            }
            module.pages
                = reinterpret_cast<KitchoraPDFPagesFunction>(library.resolve(KITCHORA_PDF_PAGES_SYMBOL));
            if (module.pages)
                return;
            failures.append(library.errorString());
        }
        module.failure = failures.join(QStringLiteral("; "));
    });
    return module;
}

} // namespace

std::optional<QStringList> PDFReader::pagesFromPDF(const QByteArray& data, QString* error, int* cutPages)
{
    const auto fail = [error](const QString& message) -> std::optional<QStringList> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!data.left(1024).contains("%PDF-"))
        return fail(QObject::tr("The document is not a PDF document."));
    const PDFModule& module = pdfModule();
    if (!module.pages)
        return fail(
            QObject::tr("PDF documents cannot be read: the PDF reader is missing (%1).").arg(module.failure));
    QStringList pages;
    QString message;
    int cut = 0;
    if (!module.pages(&data, kSecondsPerPage, kSecondsPerDocument, &pages, &message, &cut))
        return fail(message);
    if (cutPages)
        *cutPages = cut;
    return pages;
}
