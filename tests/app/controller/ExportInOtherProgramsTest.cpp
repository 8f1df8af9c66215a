// The exported files as other programs see them: the PDF rendered and read by poppler's tools,
// the RTF opened by LibreOffice, the UTF-16 text files decoded by iconv. Each test is skipped,
// with a message, when its program is not installed.
#include "ControllerFixture.h"
#include "RecipeCollection.h"

#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <unistd.h>

namespace
{

// Each fixture launches a controller, imports kCard from a scratch file and makes the imported
// recipe the current one. Its plain-text export then becomes the reference: every line with
// visible characters must show up in what each outside program prints. Each test exports a format,
// runs a tool through run() and checks its output with expectEveryLineIn() or, for text, compares
// it directly. The card's accents, ½, em dash and curly quotes check that non-ASCII text survives
// each format.
const QByteArray kCard = "BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:Crème Brûlée Pancakes\nCATEGORY:Breakfast\n"
                         "YIELD:8 pancakes\n"
                         "ING:1:1 1/2;cup;;all-purpose flour;1 1/2 cups all-purpose flour\n"
                         "ING:2:½;tsp.;;baking soda;½ teaspoon baking soda\n"
                         "ING:3:1 1/4;cup;;buttermilk;1 1/4 cups buttermilk — cold\n"
                         "DIR:1:Whisk the flour and the baking soda in a large bowl.\n"
                         "DIR:2:Cook on a hot griddle, about 2 minutes a side; serve with crème fraîche.\n"
                         "NOTE:1:Keeps for “two days” in the fridge.\n"
                         "END:VRECIPECARD\n";

// exitCode stays -1 when the program did not start, timed out or did not exit normally, so a check
// for 0 fails in each case.
struct ProgramRun {
    int exitCode = -1;
    QByteArray output;
};

// Standard error goes straight to the test's own error stream, so only standard output is
// captured. The wait is four minutes; on a timeout the process is killed and reaped, and the
// result keeps -1 and empty output.
ProgramRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    ProgramRun result;
    if (!process.waitForStarted() || !process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

// Text with all white space removed: other programs wrap and space lines as they please.
QString squeezed(QString text)
{
    // U+FFFC, the object replacement character, is dropped, and no-break spaces are folded into
    // ordinary white space before all of it is removed, e.g. "1 1/2 cups" becomes "11/2cups".
    text.remove(QChar(0xFFFC));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.replace(QChar::Nbsp, u' ').remove(space);
}

class ExportInOtherProgramsTest : public ControllerFixture
{
public:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The controller must be launched before openFiles(). Because the scratch folders start
        // empty, the library holds only the imported card, which is why exactly one recipe is
        // expected.
        launch();
        const QString cards = root.filePath(QStringLiteral("pancakes.vrc"));
        QFile file(cards);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kCard);
        file.close();
        controller->openFiles({ cards });
        const QList<ManagedObject*> recipes
            = controller->libraryCollection()->mutableSetValueForKey(QStringLiteral("recipes")).allObjects();
        ASSERT_EQ(recipes.size(), 1);
        // Makes the imported recipe the fake recipe controller's current one before any export is
        // taken.
        recipe.current = recipes.first();

        // The page's lines as the plain-text export has them; every other program must show each.
        const QByteArray plain = controller->exportData(KitchoraController::TXTExportFormat);
        // Without a byte order mark the plain text can be compared exactly with iconv's UTF-8
        // output in TextExportsDecodeInIconv.
        ASSERT_FALSE(plain.startsWith("\xEF\xBB\xBF"));
        pageText = QString::fromUtf8(plain);
        for (const QString& line : pageText.split(u'\n')) {
            if (!squeezed(line).isEmpty())
                pageLines.append(line);
        }
        // At least six lines are required, so an empty or truncated export cannot make
        // expectEveryLineIn() pass with nothing to check.
        ASSERT_GE(pageLines.size(), 6);
    }

    QString tool(const char* name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

    // Uses EXPECT rather than ASSERT because the helper returns a value. If the open fails, the
    // path is still returned and the later tool run fails instead.
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Each squeezed line only has to appear somewhere in the squeezed output. Order and wrapping
    // between lines don't matter, but the characters within each line must stay together.
    void expectEveryLineIn(const QString& shown)
    {
        const QString all = squeezed(shown);
        for (const QString& line : std::as_const(pageLines))
            EXPECT_TRUE(all.contains(squeezed(line))) << line.toStdString() << "\nnot in\n"
                                                      << shown.toStdString();
    }

    QString pageText;
    QStringList pageLines;
};

TEST_F(ExportInOtherProgramsTest, PDFRendersAndItsTextReadsInPoppler)
{
    const QString pdftoppm = tool("pdftoppm");
    const QString pdftotext = tool("pdftotext");
    if (pdftoppm.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftoppm, pdftotext) are not installed";

    const QString pdf = root.filePath(QStringLiteral("Pancakes.pdf"));
    // The default locale picks the paper: en_US gives Letter. It is restored before the assertion,
    // so a failed export does not leave the changed default behind for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const bool exported = controller->exportToPDF(pdf);
    QLocale::setDefault(before);
    ASSERT_TRUE(exported);

    // 36 dots per inch: a Letter page is 306 x 396 pixels, half a pixel per point.
    ASSERT_EQ(run(pdftoppm,
                  { QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-png"), pdf,
                      root.filePath(QStringLiteral("page")) })
                  .exitCode,
        0);
    // For a one-page document, pdftoppm names its output from the prefix plus "-1.png".
    const QImage page(root.filePath(QStringLiteral("page-1.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(306, 396));
    int inked = 0;
    int inMargins = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // A pixel darker than gray level 160 counts as ink.
            if (qGray(page.pixel(x, y)) >= 160)
                continue;
            ++inked;
            // The margins: 36 points at the sides and bottom, 40 at the top.
            if (x < 18 - 1 || x > 306 - 18 + 1 || y < 20 - 1 || y > 396 - 18 + 1)
                ++inMargins;
        }
    }
    EXPECT_GT(inked, 500); // text, not a blank page
    EXPECT_EQ(inMargins, 0);

    const ProgramRun text
        = run(pdftotext, { QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-") });
    ASSERT_EQ(text.exitCode, 0);
    expectEveryLineIn(QString::fromUtf8(text.output));
}

TEST_F(ExportInOtherProgramsTest, PDFIsOnThePaperOfTheLocaleAndARecipeFitsOnePage)
{
    const QString pdfinfo = tool("pdfinfo");
    if (pdfinfo.isEmpty())
        GTEST_SKIP() << "poppler-utils (pdfinfo) is not installed";
    const struct {
        const char* locale;
        const char* pageSize;
    } cases[] = { { "en_GB", "(A4)" }, { "en_US", "(letter)" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString pdf = root.filePath(QStringLiteral("Pancakes-%1.pdf").arg(QLatin1String(c.locale)));
        const QLocale before;
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const bool exported = controller->exportToPDF(pdf);
        QLocale::setDefault(before);
        ASSERT_TRUE(exported);
        const ProgramRun info = run(pdfinfo, { pdf });
        ASSERT_EQ(info.exitCode, 0);
        const QString text = QString::fromUtf8(info.output);
        static const QRegularExpression pages(QStringLiteral("Pages:\\s+1\\n"));
        EXPECT_TRUE(text.contains(pages)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.pageSize))) << text.toStdString();
    }
}

TEST_F(ExportInOtherProgramsTest, RTFOpensInAWordProcessor)
{
    const QString soffice = tool("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    const QString rtf
        = write(QStringLiteral("Pancakes.rtf"), controller->exportData(KitchoraController::RTFExportFormat));
    const QString out = root.filePath(QStringLiteral("converted"));
    // LibreOffice takes long to set up a profile, so runs share one, one run at a time.
    const QString profileFolder = QStringLiteral("/tmp/kitchora-tests-office-%1").arg(getuid());
    QLockFile lock(profileFolder + QStringLiteral(".lock"));
    lock.setStaleLockTime(600000);
    ASSERT_TRUE(lock.tryLock(300000));
    const QString profile = QUrl::fromLocalFile(profileFolder).toString();
    ASSERT_EQ(run(soffice,
                  { QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                      QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
                      QStringLiteral("--outdir"), out, rtf })
                  .exitCode,
        0);
    QFile converted(out + QStringLiteral("/Pancakes.txt"));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    QByteArray text = converted.readAll();
    // LibreOffice's UTF-8 text output may begin with a byte order mark, which would otherwise end
    // up in the first line's text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    expectEveryLineIn(QString::fromUtf8(text));
}

TEST_F(ExportInOtherProgramsTest, TextExportsDecodeInIconv)
{
    const QString iconv = tool("iconv");
    if (iconv.isEmpty())
        GTEST_SKIP() << "iconv is not installed";

    // The text and card formats are both checked; extensionForExportFormat() names each file so
    // the extension matches its content.
    for (const int format :
        { int(KitchoraController::TXTExportFormat), int(KitchoraController::VRCExportFormat) }) {
        SCOPED_TRACE(format);
        const QString path
            = write(QStringLiteral("export.%1").arg(KitchoraController::extensionForExportFormat(format)),
                controller->exportData(format));
        // Card text is UTF-16 with no byte order named (iconv finds it from the mark); plain text
        // is UTF-8.
        const QString from = format == KitchoraController::TXTExportFormat ? QStringLiteral("UTF-8")
                                                                           : QStringLiteral("UTF-16");
        const ProgramRun decoded
            = run(iconv, { QStringLiteral("-f"), from, QStringLiteral("-t"), QStringLiteral("UTF-8"), path });
        ASSERT_EQ(decoded.exitCode, 0);
        const QString text = QString::fromUtf8(decoded.output);
        if (format == KitchoraController::TXTExportFormat) {
            // Plain text must come through iconv unchanged, character for character.
            EXPECT_EQ(text, pageText);
        } else {
            EXPECT_TRUE(text.startsWith(QStringLiteral("BEGIN:VRECIPECARD")));
            EXPECT_TRUE(text.contains(QStringLiteral("NAME:Crème Brûlée Pancakes")));
            EXPECT_TRUE(text.contains(QStringLiteral("½ teaspoon baking soda")));
        }
    }
}

} // namespace
