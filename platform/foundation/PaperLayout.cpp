/*
 * Chooses the page a recipe is laid out on. That is Letter for a fixed list of territories and A4
 * for every other one, including an unknown territory, always portrait, with margins in points
 * derived from the printer's unprintable ones.
 */
#include "PaperLayout.h"

#include <algorithm>

namespace PaperLayout
{

QPageSize::PageSizeId paperSizeForLocale(const QLocale& locale)
{
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Philippines:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::Panama:
    case QLocale::PuertoRico:
    case QLocale::DominicanRepublic:
    case QLocale::ElSalvador:
    case QLocale::Nicaragua:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

QMarginsF marginsForPaperMargins(const QMarginsF& paper)
{
    // Each side takes the larger of a floor and the printer margin plus a gap. For example, a left
    // printer margin of 30 gives max(36, 40) = 40, and a margin of 0 gives 36.
    return { std::max(36.0, paper.left() + 10.0), std::max(40.0, paper.top() + 20.0),
        std::max(36.0, paper.right() + 10.0), std::max(36.0, paper.bottom() + 5.0) };
}

QPageLayout pageLayoutForLocale(const QLocale& locale)
{
    // No printer is known here, so zero paper margins are assumed, giving 36, 40, 36 and 36.
    return QPageLayout(QPageSize(paperSizeForLocale(locale)), QPageLayout::Portrait, marginsForPaperMargins(),
        QPageLayout::Point);
}

} // namespace PaperLayout
