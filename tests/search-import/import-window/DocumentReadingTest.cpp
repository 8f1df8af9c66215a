#include "DocumentReading.h"

#include "ImportController.h"
#include "ImportFixture.h"
#include "ImportWindowOutlets.h"
#include "ProgressOverlayView.h"
#include "RecipeImportView.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace
{

class DocumentReadingTest : public ImportFixture
{
protected:
    // The reading off the main thread ends, and what it hands back arrives.
    static void finishReading()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString write(const char* name, const QByteArray& data)
    {
        const QString path = files.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
        return path;
    }

    static QString shown(ImportController& controller) { return controller.importView()->string().trimmed(); }

    QTemporaryDir files;
};

TEST_F(DocumentReadingTest, ADocumentIsReadWhileTheWindowShowsItAndCancelDropsIt)
{
    ImportController controller(withStore(services));
    controller.importView()->setPlainText(QStringLiteral("what the window held"));
    const QString soup = write("soup.html", "<html><body><p>Onion Soup</p></body></html>");

    // Cancelled, or replaced by a newer reading: nothing arrives, and the window is left empty.
    controller.openDocument(soup);
    ASSERT_TRUE(controller.isReading());
    ASSERT_TRUE(controller.readingOverlay());
    EXPECT_EQ(controller.readingOverlay()->message(), QStringLiteral("Reading “soup.html”…"));
    EXPECT_TRUE(shown(controller).isEmpty()) << "the old text stays under a new reading";
    controller.readingOverlay()->cancelButton()->click();
    EXPECT_FALSE(controller.isReading());
    finishReading();
    EXPECT_TRUE(shown(controller).isEmpty());
    EXPECT_FALSE(controller.readingOverlay());

    controller.openDocument(write("other.html", "<p>Stale Stew</p>"));
    controller.openDocument(soup);
    finishReading();
    EXPECT_EQ(shown(controller), QStringLiteral("Onion Soup"));
    EXPECT_FALSE(controller.isReading());
    EXPECT_FALSE(controller.readingOverlay());

    // An unreadable document tells the user, once it is read.
    services.presentedErrors.clear();
    controller.openDocument(files.filePath(QStringLiteral("missing.pdf")));
    finishReading();
    EXPECT_EQ(services.presentedErrors.size(), 1);
    EXPECT_TRUE(shown(controller).isEmpty());
}

// Large pasted or dropped rich text is read the same way; small text at once, as before.
TEST_F(DocumentReadingTest, LargePastedPagesAreReadOffTheMainThread)
{
    ImportController controller;
    QMimeData small;
    small.setHtml(QStringLiteral("<p>Onion Soup</p>"));
    controller.readPasteboardData(&small, true);
    EXPECT_FALSE(controller.isReading());
    EXPECT_EQ(shown(controller), QStringLiteral("Onion Soup"));

    QMimeData large;
    large.setHtml(QStringLiteral("<p>Onion Soup</p>")
        + QStringLiteral("<!-- padding -->").repeated(ImportController::kReadInBackgroundBytes / 16 + 1));
    controller.readPasteboardData(&large, true);
    EXPECT_TRUE(controller.isReading());
    // Closing the window cancels the reading.
    controller.importWindow()->close();
    finishReading();
    EXPECT_FALSE(controller.isReading());
    EXPECT_TRUE(shown(controller).isEmpty());

    controller.readPasteboardData(&large, true);
    finishReading();
    EXPECT_EQ(shown(controller), QStringLiteral("Onion Soup"));
}

// A document's text past what the window lays out is cut, and the user told.
TEST_F(DocumentReadingTest, TextPastWhatTheWindowShowsIsCut)
{
    const qsizetype shown = DocumentReading::kShownCharacters;
    DocumentReading::Result result
        = DocumentReading::dataResult(QByteArray(shown - 1, 'a') + "bc", DocumentReader::Kind::PlainText);
    ASSERT_TRUE(result.text.has_value());
    EXPECT_EQ(result.text->length(), shown);
    EXPECT_TRUE(result.text->string().endsWith(QStringLiteral("ab")));
    EXPECT_TRUE(result.notice.contains(QStringLiteral("Only the first"))) << result.notice.toStdString();
    EXPECT_TRUE(DocumentReading::dataResult(QByteArray(shown, 'a'), DocumentReader::Kind::PlainText)
                    .notice.isEmpty());
}

// A table's row is one line of the page's text, a line break inside a cell a space in it; a line
// break outside a table stays.
TEST_F(DocumentReadingTest, ATablesRowStaysOneLine)
{
    const DocumentReading::Result result
        = DocumentReading::dataResult("<html><body><p>Cream<br>the butter</p><table>"
                                      "<tr><td>1</td><td>stick</td><td>butter<br>room temp.</td></tr>"
                                      "<tr><td>2</td><td>large</td><td>eggs</td></tr>"
                                      "<tr><td>Note<br>below</td></tr></table></body></html>",
            DocumentReader::Kind::HTML);
    ASSERT_TRUE(result.text.has_value());
    const QStringList lines = result.text->string().split(u'\n');
    EXPECT_EQ(lines,
        QStringList({ QStringLiteral("Cream") + QChar(QChar::LineSeparator) + QStringLiteral("the butter"),
            "1\tstick\tbutter room temp.", "2\tlarge\teggs",
            QStringLiteral("Note") + QChar(QChar::LineSeparator) + QStringLiteral("below") }))
        << result.text->string().toStdString();
}

} // namespace
