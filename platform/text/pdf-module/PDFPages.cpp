#include "PDFPages.h"

#include <QObject>
#include <ctime>
#include <memory>
#include <mutex>
#include <poppler-qt6.h>

namespace
{

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Poppler asks this every few operators of a page's content. A page of ordinary text is read in
// milliseconds; a stream of millions of text operators would take minutes and gigabytes.
struct PageBudget {
    double start = threadSeconds();
    double seconds;
    bool spent = false;
};

bool pageBudgetSpent(const QVariant& closure)
{
    auto* budget = static_cast<PageBudget*>(closure.value<void*>());
    budget->spent = budget->spent || threadSeconds() - budget->start > budget->seconds;
    return budget->spent;
}

// The page's text, or a null string when reading it takes more than `seconds` of this thread.
QString boundedText(const Poppler::Page& page, double seconds)
{
    // The words are gathered first under the budget; the text poppler lays out from them reads
    // the page again, so that it is the same as for any other page.
    PageBudget budget { threadSeconds(), seconds };
    page.textList(Poppler::Page::Rotate0, pageBudgetSpent, QVariant::fromValue(static_cast<void*>(&budget)));
    // Poppler asks only between operators: a stream of nothing but white space is not stopped.
    return pageBudgetSpent(QVariant::fromValue(static_cast<void*>(&budget))) ? QString()
                                                                             : page.text(QRectF());
}

// Poppler reports every repair it makes to a damaged file; the reader's answer is what counts.
void quietPoppler()
{
    static std::once_flag once;
    std::call_once(
        once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool kitchoraPDFPages(const QByteArray* data,
    double secondsPerPage, double secondsPerDocument, QStringList* pages, QString* error, int* cutPages)
{
    quietPoppler();
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*data);
    if (!document)
        return fail(QObject::tr("The PDF document is damaged and could not be read."));
    if (document->isLocked())
        return fail(QObject::tr("The PDF document is protected by a password."));
    const int count = document->numPages();
    if (count <= 0)
        return fail(QObject::tr("The PDF document has no pages."));
    pages->clear();
    pages->reserve(count);
    const double start = threadSeconds();
    int cut = 0;
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        const double left = secondsPerDocument - (threadSeconds() - start);
        QString text = page && left > 0 ? boundedText(*page, std::min(secondsPerPage, left)) : QString();
        cut += page && text.isNull() ? 1 : 0;
        pages->append(text);
    }
    if (cut == count)
        return fail(QObject::tr("The PDF document holds more than can be read on each of its pages."));
    if (cutPages)
        *cutPages = cut;
    return true;
}
