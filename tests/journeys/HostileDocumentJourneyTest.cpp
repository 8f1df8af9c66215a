// Documents made to hold a reader (nesting, entities, endless text operators, a flate bomb), opened
// or dropped into the assembled program's import window: the window answers the event loop within
// two seconds all the while, shows that it reads with a Cancel button, and whether the reading ends
// or is cancelled, the library on disk is as it was. The inputs are scaled down so that the tests run
// under the sanitizers on two cores: 100,000 nested elements as in the field, 2 MB of entities
// (50 MB), 8 MB of text operators (200 MB) and a stream inflating to 32 MB (512 MB); the bounds that
// hold them are per page and per nesting level, not per size.
#include "AnswerBudget.h"
#include "HostileDocuments.h"
#include "ImportWindowDriving.h"
#include "Journey.h"
#include "ProgressOverlayView.h"
#include "ThreadCpuClock.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

namespace
{

using namespace ImportWindowDriving;

// A second in the shipped program; the sanitizers and a busy test machine slow everything about
// twofold.
constexpr qint64 kAnswerMs = kAnswerBudgetMs;

struct Hostile {
    const char* name;
    QByteArray (*make)();
    bool cancel;
    // What the window shows when the reading ends; empty: the user is told it was refused.
    const char* shows;
};

const Hostile kDocuments[] = {
    { "nested.html", [] { return HostileDocuments::nestedDivs(100000); }, false, "Soup" },
    { "entities.html", [] { return HostileDocuments::entities(2 * 1024 * 1024); }, false, "&é—A" },
    { "entities-cancelled.html", [] { return HostileDocuments::entities(2 * 1024 * 1024); }, true, "" },
    // This page takes far longer to read than a page may: it is cut whole, and the user told.
    { "operators.pdf", [] { return HostileDocuments::pdfOfTextOperators(8 * 1024 * 1024); }, false, "" },
    { "operators-cancelled.pdf", [] { return HostileDocuments::pdfOfTextOperators(8 * 1024 * 1024); }, true,
        "" },
    { "bomb.pdf", [] { return HostileDocuments::pdfFlateBomb(32 * 1024 * 1024); }, false, "Soup" },
};

class HostileDocumentJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }

    // The overlay that says the window reads, while it does.
    static ProgressOverlayView* readingOverlay(QWidget& window)
    {
        for (auto* overlay : window.findChildren<ProgressOverlayView*>()) {
            if (overlay->isVisible() && overlay->message().startsWith(QStringLiteral("Reading")))
                return overlay;
        }
        return nullptr;
    }

    // Open… pressed and `path` chosen in the file dialog; returns as soon as the dialog closes,
    // without waiting for the reading.
    static void chooseInOpenPanel(QWidget& window, const QString& path)
    {
        QTimer::singleShot(0, [path] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Open…"))
                button->click();
        }
    }

    // Runs the real event loop until the window has stopped reading (or `cancel` is pressed on its
    // overlay, once it answered), and answers the most work the window's thread did between two of
    // a timer's 20 ms ticks (its processor time, which a busy machine does not stretch).
    qint64 longestWaitWhileReading(QWidget& window, bool cancel)
    {
        ThreadCpuClock since;
        qint64 longest = 0;
        QTimer ticks;
        QEventLoop loop;
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            longest = std::max(longest, since.restart());
            ProgressOverlayView* overlay = readingOverlay(window);
            if (overlay && cancel && overlay->cancelButton())
                overlay->cancelButton()->click();
            else if (!overlay)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        ticks.start(20);
        loop.exec();
        return std::max(longest, since.elapsed());
    }

    QString write(const char* name, const QByteArray& data)
    {
        const QString path = m_files.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
        return path;
    }

    QTemporaryDir m_files;
};

TEST_F(HostileDocumentJourney, HostileDocumentsNeverHoldTheImportWindowNorTouchTheLibrary)
{
    start();
    const QStringList before = readStore()->recipeNames();
    ASSERT_FALSE(before.isEmpty());
    QWidget* window = showImportWindow(760, 900);
    ASSERT_TRUE(window) << "File > Import… showed no import window";

    for (const Hostile& document : kDocuments) {
        SCOPED_TRACE(document.name);
        const int errorsBefore = int(presenter().errors.size());
        chooseInOpenPanel(*window, write(document.name, document.make()));
        ProgressOverlayView* overlay = readingOverlay(*window);
        ASSERT_TRUE(overlay) << "the window does not show that it reads";
        EXPECT_TRUE(overlay->message().contains(QLatin1String(document.name)))
            << overlay->message().toStdString();
        ASSERT_TRUE(overlay->cancelButton());

        const qint64 longest = longestWaitWhileReading(*window, document.cancel);
        EXPECT_LT(longest, kAnswerMs) << "the window did not answer for " << longest << " ms";
        EXPECT_FALSE(readingOverlay(*window)) << "the reading never ended";
        settle();
        const QString shown = shownImportView()->string().trimmed();
        const bool told = presenter().errors.size() > errorsBefore;
        if (document.cancel) {
            EXPECT_TRUE(shown.isEmpty()) << "a cancelled reading still showed its text";
            EXPECT_FALSE(told);
        } else if (*document.shows) {
            // The bomb's page is read within its time here; on a slower machine it is cut.
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(document.shows)) || (told && shown.isEmpty()))
                << shown.left(40).toStdString();
        } else {
            EXPECT_TRUE(told && shown.isEmpty()) << shown.left(40).toStdString();
        }
    }

    // The nested page dropped on the text as another program's HTML is read the same way.
    QMimeData dropped;
    dropped.setHtml(QString::fromUtf8(HostileDocuments::nestedDivs(100000)));
    ASSERT_TRUE(dropOn(*shownImportView(), dropped)) << "the import view did not take the drop";
    ASSERT_TRUE(readingOverlay(*window)) << "the window does not show that it reads the drop";
    EXPECT_LT(longestWaitWhileReading(*window, false), kAnswerMs);
    settle();
    EXPECT_EQ(shownImportView()->string().trimmed(), QStringLiteral("Soup"));

    quitByMenu();
    EXPECT_EQ(readStore()->recipeNames(), before) << "the library changed";
    start();
    EXPECT_EQ(recipeListNames().size(), before.size()) << "the reopened library lost recipes";
}

} // namespace
