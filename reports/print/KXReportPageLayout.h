#pragma once

#include <QMarginsF>
#include <QSizeF>

// The page of a printed report in points, in its printed orientation (a landscape page is wider
// than high): the paper and the margins around the imageable area.
struct KXReportPageLayout
{
    QSizeF paper;
    QMarginsF margins;
    bool landscape = false;

    QSizeF imageable() const
    {
        return {paper.width() - margins.left() - margins.right(), paper.height() - margins.top() - margins.bottom()};
    }
    // The shared print information: A4 (portrait, or landscape for clip reports) with margins
    // that leave room for the header and footer.
    static KXReportPageLayout shared(bool landscape);
    // A document wider than the imageable width w (D > w) is laid out on a frame of
    // (D / 1.2, (D × h / w) / 1.2) and printed at the zoom 1 / 1.2 on paper of that frame plus
    // the margins; a narrower one keeps the paper at zoom 1.
    static KXReportPageLayout adjusted(const KXReportPageLayout& layout, double documentWidth, double* zoom);
};
