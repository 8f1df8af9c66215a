/*
 * Tests PaperLayout's choice of paper per locale, including the C locale, the margins it derives
 * from a printer's unprintable edges, and the page layout it builds for a locale, which must be
 * portrait A4 or Letter with margins in points.
 */
#include "PaperLayout.h"

#include <gtest/gtest.h>

TEST(PaperLayoutTest, TheLocaleChoosesThePaper)
{
    const struct {
        const char* locale;
        QPageSize::PageSizeId paper;
    } cases[] = { { "en_US", QPageSize::Letter }, { "en_CA", QPageSize::Letter },
        { "es_MX", QPageSize::Letter }, { "en_GB", QPageSize::A4 }, { "de_DE", QPageSize::A4 },
        { "fr_CA", QPageSize::Letter }, { "ja_JP", QPageSize::A4 }, { "C", QPageSize::A4 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(PaperLayout::paperSizeForLocale(QLocale(QString::fromLatin1(c.locale))), c.paper);
    }
}

TEST(PaperLayoutTest, MarginsAreSoundAndClearOfThePrintersOwn)
{
    const struct {
        QMarginsF paper;
        QMarginsF margins;
    } cases[] = {
        // A PDF has no unprintable edge: the sound margins.
        { {}, { 36, 40, 36, 36 } },
        // A printer that cannot reach its paper's edge pushes them in.
        { { 18, 18, 18, 18 }, { 36, 40, 36, 36 } },
        { { 30, 25, 30, 40 }, { 40, 45, 40, 45 } },
    };
    // In the last case every side ends up beyond the printer's own edge: 40 > 30, 45 > 25, 40 > 30
    // and 45 > 40.
    for (const auto& c : cases) {
        // The left paper margin, 0, 18 or 30, tells the three cases apart in a failure trace.
        SCOPED_TRACE(c.paper.left());
        EXPECT_EQ(PaperLayout::marginsForPaperMargins(c.paper), c.margins);
    }
}

TEST(PaperLayoutTest, TheLayoutIsPortraitInPoints)
{
    const QPageLayout layout = PaperLayout::pageLayoutForLocale(QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(36, 40, 36, 36));
}
