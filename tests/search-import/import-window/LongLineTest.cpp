// Text of very long lines in the import window: shown and given its areas at once, the text the
// areas take unchanged by how the window lays it out, and text over the budget refused.

#include "ImportController.h"
#include "ImportFixture.h"
#include "ImportService.h"
#include "ImportWindowOutlets.h"
#include "InputBudget.h"
#include "SoftParagraphBreaks.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <ctime>
#include <gtest/gtest.h>

namespace
{

const QString kHeader = QStringLiteral("Sugar Cookies\n\n"
                                       "2 cups all-purpose flour\n"
                                       "1 cup sugar\n"
                                       "2 eggs\n"
                                       "1 cup butter, softened\n\n");

// One line of `length` characters: words, or a single word.
QString longLine(qsizetype length, bool words)
{
    const QString piece = words ? QStringLiteral("Stir the dough gently, then rest it. ")
                                : QStringLiteral("StirTheDoughGentlyThenRestIt");
    QString line;
    line.reserve(length + piece.size());
    while (line.size() < length)
        line += piece;
    line.truncate(length);
    return line;
}

class LongLineTest : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        outlets = withStore(services);
        controller = std::make_unique<ImportController>(outlets);
        controller->importWindow()->resize(700, 900);
        controller->importWindow()->show();
    }

    void TearDown() override
    {
        QApplication::clipboard()->clear();
        ImportFixture::TearDown();
    }

    // Pastes the text and lays it out to its end, as scrolling through it would; answers the
    // processor seconds it took (a busy machine stretches the wall clock's).
    double paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        const std::clock_t start = std::clock();
        controller->paste();
        RecipeImportView* view = controller->importView();
        EXPECT_GT(view->document()->documentLayout()->documentSize().height(), 0.0);
        view->repaint();
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    }

    RecipeImportView* view() const { return controller->importView(); }

    ImportController::Outlets outlets;
    std::unique_ptr<ImportController> controller;
};

// One 1 MB line used to take minutes to lay out (its cost grew with the square of its length).
// Generous for a sanitized debug build; the optimised build takes a fraction of a second.
constexpr double kMegabyteLineSeconds = 10.0;

TEST_F(LongLineTest, AMegabyteLineIsShownWithItsAreasAtOnceAndReadBackUnchanged)
{
    for (const bool words : { true, false }) {
        SCOPED_TRACE(words ? "words" : "one word");
        const QString line = longLine(1024 * 1024, words);
        const QString text
            = kHeader + QStringLiteral("Directions\n") + line + QStringLiteral("\nServe warm.\n");

        const double seconds = paste(text);

        EXPECT_LT(seconds, kMegabyteLineSeconds);
        EXPECT_TRUE(view()->string().contains(text)) << "the text read back differs from the pasted";
        EXPECT_GT(view()->document()->blockCount(), line.size() / SoftParagraphBreaks::kMaximumPieceLength);
        QStringList keys;
        for (const auto& area : view()->currentImportAreas())
            keys.append(area->key());
        EXPECT_TRUE(keys.contains(QStringLiteral("Ingredients"))) << keys.join(u',').toStdString();
    }
}

// Cut into pieces, the long line is still one paragraph: a rectangle over any of its lines takes
// it whole, and its glyphs are where the text's indexes say.
TEST_F(LongLineTest, ThePiecesOfALongLineAreOneParagraphOfTheText)
{
    for (const bool words : { true, false }) {
        SCOPED_TRACE(words ? "words" : "one word");
        const QString line = longLine(5 * SoftParagraphBreaks::kMaximumPieceLength + 17, words);
        const QString text = QStringLiteral("Title\n") + line + QStringLiteral("\nLast line\n");
        paste(text);
        const QString shown = view()->string();
        const qsizetype start = shown.indexOf(line);
        ASSERT_GE(start, 0);
        const ImportTextLayout& layout = view()->textLayout();

        // A glyph in the fourth piece: its rectangle lies over the paragraph's, and a rectangle
        // over it takes the line from its start, with its line end.
        const qsizetype deep = start + 3 * SoftParagraphBreaks::kMaximumPieceLength + 5;
        const QRectF glyph = layout.boundingRectForGlyph(deep);
        const QRectF paragraph = layout.boundingRectForGlyphRange({ start, line.size() });
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_TRUE(paragraph.contains(glyph.center()));
        const Range taken = layout.glyphRangeForBoundingRect(glyph.adjusted(-2, 0, 2, 0));
        EXPECT_EQ(taken.location, start);
        EXPECT_EQ(taken.length, line.size() + 1);

        // The line after it is below it, where its own rectangle says.
        const qsizetype last = shown.indexOf(QStringLiteral("Last line"));
        const QRectF lastLine = layout.boundingRectForGlyphRange({ last, 9 });
        EXPECT_GE(lastLine.top(), paragraph.bottom() - 1);
        const Range lastTaken = layout.glyphRangeForBoundingRect(lastLine);
        EXPECT_EQ(shown.mid(lastTaken.location, lastTaken.length), QStringLiteral("Last line\n"));
    }
}

// The cuts are not the user's: removing one leaves the text as it was, and a line end typed
// inside a piece is a line end of the text.
TEST_F(LongLineTest, EditingInsideTheLongLineKeepsTheTextTrue)
{
    const QString line = longLine(4 * SoftParagraphBreaks::kMaximumPieceLength, true);
    paste(QStringLiteral("Title\n") + line + u'\n');
    const QString before = view()->string();
    const QTextDocument* document = view()->document();
    auto nextSoftPiece = [](QTextBlock block) {
        while (block.isValid() && !SoftParagraphBreaks::isSoft(block))
            block = block.next();
        return block;
    };
    const QTextBlock piece = nextSoftPiece(document->begin());
    ASSERT_TRUE(piece.isValid()) << "the line was not cut";

    // Backspace at the start of a piece removes only the cut.
    view()->setTextCursor(QTextCursor(piece));
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(view()->string(), before);

    // Return in the middle of a piece that follows a cut.
    const QTextBlock later = nextSoftPiece(view()->textCursor().block().next());
    ASSERT_TRUE(later.isValid());
    QTextCursor cursor(later);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 10);
    view()->setTextCursor(cursor);
    qsizetype at = cursor.position();
    for (QTextBlock block = document->begin(); block.isValid() && block.position() <= cursor.position();
         block = block.next())
        at -= SoftParagraphBreaks::isSoft(block) ? 1 : 0;
    QTest::keyClick(view(), Qt::Key_Return);
    const QString after = view()->string();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.at(at), u'\n');
    EXPECT_EQ(QString(after).remove(at, 1), before);
}

// Pasted text, or text handed over by another program, over the budget is refused with a
// message and leaves what the window held.
TEST_F(LongLineTest, TextOverTheBudgetIsRefusedAndTheWindowKeepsItsText)
{
    paste(kHeader);
    const QString held = view()->string();
    const qsizetype areas = view()->areaCount();
    ASSERT_GT(areas, 0);
    const QString huge(qsizetype(InputBudget::kImportedText + 1), u'a');

    paste(huge);
    ASSERT_EQ(services.presentedErrors.size(), 1);
    EXPECT_TRUE(services.presentedErrors.first().localizedDescription.contains(QStringLiteral("8 MB")))
        << services.presentedErrors.first().localizedDescription.toStdString();
    EXPECT_EQ(view()->string(), held);
    EXPECT_EQ(view()->areaCount(), areas);

    ImportService service(outlets);
    const QString refusal = service.importText(huge);
    EXPECT_TRUE(refusal.contains(QStringLiteral("8 MB"))) << refusal.toStdString();
    EXPECT_FALSE(service.hasImportController()) << "the window opened for a refused text";
}

} // namespace
