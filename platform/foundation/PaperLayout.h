#pragma once

#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

// The page a recipe is printed or saved as PDF on: the paper of the user's locale (US Letter
// where it is the custom, A4 elsewhere) and margins a printed recipe reads well with. Printing
// and PDF export share it, so a recipe takes as many pages on either.
namespace PaperLayout
{

// Letter in the Americas where it is the custom and the Philippines, A4 elsewhere.
QPageSize::PageSizeId paperSizeForLocale(const QLocale& locale);
// The margins in points for a paper whose own unprintable margins are `paperMargins`: at least
// 36 at the sides and bottom and 40 at the top, and always clear of the printer's own margins
// (10 more at the sides, 20 at the top, 5 at the bottom).
QMarginsF marginsForPaperMargins(const QMarginsF& paperMargins = {});
// Portrait, the locale's paper and those margins, in points.
QPageLayout pageLayoutForLocale(const QLocale& locale);

} // namespace PaperLayout
